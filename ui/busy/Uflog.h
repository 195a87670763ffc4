#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The "please wait" window: one line of text over a running strip, on top of
// everything, shown around long operations on the main thread. Every change
// lets pending events run so the window stays painted while the caller works.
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
    QTimer *m_frameTimer;
    bool m_cursorSet = false;
};

extern TfLog *fLog;
