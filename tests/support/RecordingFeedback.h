#pragma once

#include "Feedback.h"

#include <QStringList>
#include <functional>

namespace TestSupport {

// Records the status texts and message boxes of an operation. Every box is
// answered Yes when it asks, OK otherwise, unless answer is set.
class RecordingFeedback : public Feedback {
public:
    QStringList statuses;
    QStringList texts;     // the boxes' texts, in order
    QStringList captions;  // their captions
    std::function<int(const QString &text, const QString &caption, MsgIcon icon, int buttons)> answer;

    void status(const QString &text) override { statuses << text; }
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        texts << text;
        captions << caption;
        if (answer)
            return answer(text, caption, icon, buttons);
        return (buttons & MsgYes) ? MsgYes : MsgOk;
    }
};

}
