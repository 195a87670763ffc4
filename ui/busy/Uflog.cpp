#include "Uflog.h"

#include "WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

TfLog *fLog = nullptr;

namespace {
// The running strip along the bottom: a block that moves endlessly.
class Strip : public QWidget {
public:
    explicit Strip(QWidget *parent) : QWidget(parent) {}
    int step = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(Qt::gray, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const int w = qMax(20, width() / 6);
        const int x = (step * 6) % (width() + w) - w;
        p.fillRect(QRect(x, 3, w, height() - 6), QColor(0, 0, 255));
    }
};
}

TfLog::TfLog(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fLog"));
    setFixedSize(409, 90);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Shape1"));
    frame->setStyleSheet(QStringLiteral("#Shape1 { border: 3px solid black; background: white; }"));
    auto *inner = new QVBoxLayout(frame);
    lLog = new QLabel(frame);
    lLog->setObjectName(QStringLiteral("lLog"));
    lLog->setAlignment(Qt::AlignCenter);
    lLog->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    QFont font(QStringLiteral("Verdana"), 15);
    font.setBold(true);
    lLog->setFont(font);
    inner->addWidget(lLog);
    layout->addWidget(frame, 1);

    auto *strip = new Strip(this);
    strip->setObjectName(QStringLiteral("animator"));
    strip->setFixedHeight(19);
    animator = strip;
    layout->addWidget(strip);

    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(60);
    connect(m_frameTimer, &QTimer::timeout, this, [strip] {
        ++strip->step;
        strip->update();
    });
}

QString TfLog::text() const
{
    return lLog->text();
}

void TfLog::animatorStart()
{
    QCoreApplication::processEvents();
}

void TfLog::ShowLog()
{
    lLog->clear();
    if (!isVisible()) {
        centreOnOwner(this);
        show();
        raise();
        m_frameTimer->start();
        animatorStart();
    }
    QCoreApplication::processEvents();
}

void TfLog::LogMessage(const QString &text)
{
    if (!isVisible()) {
        centreOnOwner(this);
        show();
        raise();
        m_frameTimer->start();
    }
    lLog->setText(text);
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    QCoreApplication::processEvents();
}

void TfLog::HideLog()
{
    close();
}

void TfLog::restoreCursor()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

void TfLog::FormClose()
{
    m_frameTimer->stop();
    restoreCursor();
    QCoreApplication::processEvents();
}

void TfLog::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    FormClose();
}

void TfLog::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frameTimer->stop();
    restoreCursor();
}
