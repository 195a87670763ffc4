#pragma once

#include <QString>

// What an operation tells the user while it runs: a status text (the status
// control the caller passes in) and message boxes. The widget side shows
// them; tests record them; code on a worker thread wraps them so that they
// run on the main thread.
enum class MsgIcon { None, Error, Warning, Information, Question };

enum MsgButton : int { MsgOk = 1, MsgYes = 2, MsgNo = 4, MsgCancel = 8 };

// The answer of a box closed without a button: Cancel when offered, else
// No, else Ok.
inline int unansweredButton(int buttons)
{
    return (buttons & MsgCancel) ? MsgCancel : (buttons & MsgNo) ? MsgNo : MsgOk;
}

class Feedback {
public:
    virtual ~Feedback() = default;
    virtual void status(const QString &text) = 0;
    // Returns the button that closed the box.
    virtual int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) = 0;
    // Opens a file in the user's viewer for its type (the shell's "open");
    // the result is not checked. Does nothing unless the side that shows
    // the boxes provides it.
    virtual void openDocument(const QString &path) {}

    void error(const QString &text, const QString &caption = QStringLiteral("Error"))
    {
        message(text, caption, MsgIcon::Error, MsgOk);
    }
    bool ask(const QString &text, const QString &caption, MsgIcon icon = MsgIcon::Question)
    {
        return message(text, caption, icon, MsgYes | MsgNo) == MsgYes;
    }
};

// Says nothing and answers every question with its first button.
class SilentFeedback : public Feedback {
public:
    void status(const QString &) override {}
    int message(const QString &, const QString &, MsgIcon, int buttons) override
    {
        for (int b : {MsgOk, MsgYes, MsgNo, MsgCancel})
            if (buttons & b)
                return b;
        return MsgOk;
    }
};
