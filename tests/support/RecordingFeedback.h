#pragma once

#include "Feedback.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

namespace TestSupport {

// Records the status texts and message boxes of an operation. Each box takes
// the next of `answers` while there are any, then asks `answer` when set;
// otherwise it is answered Yes when it asks, OK when it does not.
class RecordingFeedback : public Feedback {
public:
    QStringList statuses;
    QStringList texts;     // the boxes' texts, in order
    QStringList captions;  // their captions
    QStringList messages;  // caption + ": " + text of each box
    QList<MsgIcon> icons;  // their icons
    std::deque<int> answers;
    std::function<int(const QString &text, const QString &caption, MsgIcon icon, int buttons)> answer;

    void status(const QString &text) override { statuses << text; }
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        texts << text;
        captions << caption;
        messages << caption + QStringLiteral(": ") + text;
        icons << icon;
        if (!answers.empty()) {
            const int next = answers.front();
            answers.pop_front();
            return next;
        }
        if (answer)
            return answer(text, caption, icon, buttons);
        return (buttons & MsgYes) ? MsgYes : MsgOk;
    }
};

}
