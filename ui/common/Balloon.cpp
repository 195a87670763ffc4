/*
 * A tooltip-style frame with a bold title label and a wrapped text label. showBalloon sizes it,
 * places it at its control or owner, shows it and starts a single-shot timer that hides it; a
 * click hides it sooner. setIcon normalises the icon and takes the title from it.
 */
#include "Balloon.h"

#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TBalloon::TBalloon(QWidget *owner, int durationMs)
    : QFrame(owner, Qt::ToolTip | Qt::FramelessWindowHint),
      m_duration(durationMs)
{
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("TBalloon { background: #ffffe1; border: 1px solid #767676; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 16, 10, 8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setWordWrap(true);
    // Long texts wrap at 360 px, so the balloon grows taller instead of wider.
    m_text->setMaximumWidth(360);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void TBalloon::setIcon(BalloonIcon icon)
{
    // The normalised icon is stored, so icon() gives the one the balloon shows.
    m_icon = shownIcon(icon);
    m_title->setText(balloonTitle(m_icon));
}

QString TBalloon::title() const
{
    return m_title->text();
}

void TBalloon::setText(const QString &text)
{
    m_text->setText(text);
}

QString TBalloon::text() const
{
    return m_text->text();
}

void TBalloon::showBalloon()
{
    adjustSize();
    // m_control is a QPointer, so once the control is destroyed the balloon falls back to its
    // owner.
    QWidget *anchor = m_control ? m_control.data() : parentWidget();
    if (anchor)
        move(
            anchor->mapToGlobal(m_anchor == Anchor::LeftTop ? QPoint(0, 0) : QPoint(anchor->width() / 2, anchor->height())));
    show();
    raise();
    // Restarted at every showing, so a balloon shown again gets its full duration.
    m_timer->start(m_duration);
}

void TBalloon::mousePressEvent(QMouseEvent *)
{
    hide();
}
