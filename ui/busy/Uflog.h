#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The "please wait" window: one line of text over a running strip, on top of
// everything, shown around long operations on the main thread. Every change
// lets pending events run so the window stays painted while the caller works.
// While a message box is shown the window steps aside (it would cover the
// box) and comes back after it, unless it was closed meanwhile.
class TfLog : public QWidget {
    Q_OBJECT
public:
    explicit TfLog(QWidget *owner = nullptr);

    // Shows the window (not modally) with an empty text.
    void ShowLog();
    // Shows the window when hidden, sets the text and the busy cursor. The
    // text is shown whole: wrapped, and the window made larger when needed.
    void LogMessage(const QString &text);
    // Closes the window; closing restores the cursor.
    void HideLog();

    QString text() const;
    bool busyCursor() const { return m_cursorSet; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FormClose();
    void animatorStart();
    void restoreCursor();
    void fitText();

    QLabel *lLog;
    QWidget *animator;
    void stepAside(bool aside);

    QTimer *m_frameTimer;
    bool m_cursorSet = false;
    bool m_aside = false;  // hidden for a box, to come back after it
};

extern TfLog *fLog;
