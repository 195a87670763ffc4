/*
 * Runs the busy window: a bold wrapped label in a black-framed box above a Strip whose block a 60
 * ms timer moves. ShowLog and LogMessage show it centred on its owner and start the timer, and
 * LogMessage also sets the wait cursor. Any hide or close stops the timer and restores the cursor.
 * The window registers with giveWayToBoxes: a shown window hides with stepAside(true) and sets
 * m_aside, and stepAside(false) brings it back only while m_aside is still set.
 */
#include "Uflog.h"

#include "ModalBox.h"
#include "ShownText.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TfLog *fLog = nullptr;

namespace {
// The smallest size; fitText never makes the window smaller than this.
constexpr QSize DesignedSize(409, 90);
constexpr int StripHeight = 19;
constexpr int FrameWidth = 3;
constexpr int TextMargin = 6;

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
        // The block moves 6 px per tick and wraps over width + w, starting fully hidden at x = -w.
        // At width 409, w is 68 and the period is 477, so step 80 gives 480 % 477 - 68 = -65.
        const int x = (step * 6) % (width() + w) - w;
        p.fillRect(QRect(x, 3, w, height() - 6), QColor(0, 0, 255));
    }
};
}

TfLog::TfLog(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fLog"));
    setFixedSize(DesignedSize);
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
    inner->setContentsMargins(TextMargin, TextMargin, TextMargin, TextMargin);
    lLog = new QLabel(frame);
    lLog->setObjectName(QStringLiteral("lLog"));
    lLog->setAlignment(Qt::AlignCenter);
    // A text wider than the window wraps; the window grows to hold it.
    lLog->setWordWrap(true);
    lLog->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    QFont font(QStringLiteral("Verdana"), 15);
    font.setBold(true);
    lLog->setFont(font);
    inner->addWidget(lLog);
    layout->addWidget(frame, 1);

    auto *strip = new Strip(this);
    strip->setObjectName(QStringLiteral("animator"));
    strip->setFixedHeight(StripHeight);
    animator = strip;
    layout->addWidget(strip);

    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(60);
    // Each tick advances the block and repaints it. The strip and the timer are both children of
    // this window.
    connect(m_frameTimer, &QTimer::timeout, this, [strip] {
        ++strip->step;
        strip->update();
    });
    giveWayToBoxes(this, [this](bool aside) { stepAside(aside); });
}

void TfLog::stepAside(bool aside)
{
    if (aside) {
        // Only a window that is shown at the time steps aside, and m_aside marks it to come back.
        if (!isVisible())
            return;
        m_aside = true;
        // Hiding runs hideEvent, which stops the timer and restores the cursor. The return
        // restarts the timer, while the cursor waits for the next LogMessage.
        hide();
        return;
    }
    // Nothing comes back if the window was not shown when the box came or if HideLog ran
    // meanwhile.
    if (!m_aside)
        return;
    m_aside = false;
    show();
    raise();
    m_frameTimer->start();
}

QString TfLog::text() const
{
    return lLog->text();
}

void TfLog::animatorStart()
{
    // Lets the strip paint its first frame before the caller's work goes on.
    QCoreApplication::processEvents();
}

void TfLog::ShowLog()
{
    lLog->clear();
    // While aside the window is not shown; it comes back when the last box closes.
    if (!isVisible() && !m_aside) {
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
    if (!isVisible() && !m_aside) {
        centreOnOwner(this);
        show();
        raise();
        m_frameTimer->start();
    }
    // A status may carry a server's text: a box's worth of it at most.
    lLog->setText(ShownText::bounded(text));
    fitText();
    // No wait cursor while aside, so the box keeps the normal cursor.
    if (!m_cursorSet && !m_aside) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    QCoreApplication::processEvents();
}

void TfLog::fitText()
{
    // Fonts differ between desktops (the designed one may be missing and
    // its stand-in wider): the designed size is the least, a longer text
    // makes the window taller, a word longer than its width makes it wider,
    // both within the screen.
    QRect screen(0, 0, 1 << 14, 1 << 14);
    if (QScreen *s = this->screen())
        screen = s->availableGeometry();
    // The frame and text margins on both sides: 2 * (3 + 6) = 18 px.
    const int chrome = 2 * (FrameWidth + TextMargin);
    const QFontMetrics metrics(lLog->font());
    int widest = 0;
    for (const QString &word : lLog->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // The widest word decides the width. A 500 px word gives 500 + 18 + 2 = 520, clamped between
    // 409 and the screen width.
    const int width = std::clamp(widest + chrome + 2, DesignedSize.width(), std::max(DesignedSize.width(), screen.width()));
    // The wrapped label's height at the inner width, plus the margins and the strip, gives the
    // height.
    const int textHeight = lLog->heightForWidth(width - chrome);
    const int height = std::clamp(textHeight + chrome + StripHeight, DesignedSize.height(),
                                  std::max(DesignedSize.height(), screen.height()));
    // An unchanged size is left alone, so the window does not move.
    if (size() == QSize(width, height))
        return;
    setFixedSize(width, height);
    if (isVisible())
        centreOnOwner(this);
}

void TfLog::HideLog()
{
    // Closed while a box is shown: it stays away after the box.
    m_aside = false;
    // close() runs closeEvent and FormClose, and hideEvent as well.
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
    // Letting events run makes the restored cursor appear before the caller goes on.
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
    // Also reached through stepAside's hide, which closeEvent alone would miss.
    m_frameTimer->stop();
    restoreCursor();
}
