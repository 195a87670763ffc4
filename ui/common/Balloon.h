#pragma once

#include "BalloonIcon.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QTimer;

// A balloon hint: a small window with a title and a text that points at a
// control with the arrow at its own top left, and hides itself after its
// duration. Its icon gives its title.
class TBalloon : public QFrame {
    Q_OBJECT
public:
    // Where the arrow points: the control's left and top corner, or the
    // middle of its bottom edge.
    enum class Anchor { LeftTop, BelowMiddle };

    explicit TBalloon(QWidget *owner, int durationMs);

    void setControl(QWidget *control) { m_control = control; }
    QWidget *control() const { return m_control; }
    // The icon and with it the title ("Error", "Warning", "Info"); a code
    // that is none of the three shows as Info.
    void setIcon(BalloonIcon icon);
    BalloonIcon icon() const { return m_icon; }
    QString title() const;
    void setText(const QString &text);
    QString text() const;
    int duration() const { return m_duration; }
    void setAnchor(Anchor anchor) { m_anchor = anchor; }
    Anchor anchor() const { return m_anchor; }

    // Shows the balloon at its control (or at the owner when none) for the duration.
    void showBalloon();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_control;
    QLabel *m_title;
    QLabel *m_text;
    QTimer *m_timer;
    BalloonIcon m_icon = BalloonIcon::Info;
    Anchor m_anchor = Anchor::LeftTop;
    int m_duration;
};
