#pragma once

#include "Feedback.h"

#include <QList>
#include <QStringList>
#include <QThread>
#include <deque>
#include <functional>

namespace TestSupport {

// Records the status texts, message boxes and opened documents of an
// operation. Each box takes the next of `answers` while there are any (with
// `queueForQuestionsOnly`, only a box offering Yes or No takes one), then
// asks `answer` when set; otherwise it is answered Yes when it asks, OK when
// it does not.
//
// `onStatus` and `onBox` run as each status text or box comes (after it is
// recorded), so that a test can act at that moment or note the state the
// user would see then (a file present, a row written).
class RecordingFeedback : public Feedback {
public:
    struct Box {
        QString text;
        QString caption;
        MsgIcon icon;
        int buttons;  // the buttons it offered
        QThread *thread;  // the thread it was shown on
    };

    QStringList statuses;
    QList<Box> boxes;  // every box, in order
    QStringList texts;  // the boxes' texts, in order
    QStringList captions;  // their captions
    QStringList messages;  // caption + ": " + text of each box
    QList<MsgIcon> icons;  // their icons
    QStringList opened;  // the documents opened, in order
    std::deque<int> answers;
    bool queueForQuestionsOnly = false;
    std::function<int(const QString &text, const QString &caption, MsgIcon icon, int buttons)> answer;
    std::function<void(const QString &text)> onStatus;
    std::function<void(const Box &box)> onBox;

    RecordingFeedback() = default;
    // Answers as answerWith(button) does.
    explicit RecordingFeedback(int button) { answerWith(button); }

    // Answers every later box with `button` when the box offers it, OK when
    // it does not (the queue still comes first).
    void answerWith(int button)
    {
        answer = [button](const QString &, const QString &, MsgIcon, int buttons) {
            return (buttons & button) ? button : int(MsgOk);
        };
    }

    // The last box's text; empty when there was none.
    QString lastText() const { return texts.isEmpty() ? QString() : texts.last(); }

    // Forgets what was recorded; the answers still queued and the hooks stay.
    void clear()
    {
        statuses.clear();
        boxes.clear();
        texts.clear();
        captions.clear();
        messages.clear();
        icons.clear();
        opened.clear();
    }

    void status(const QString &text) override
    {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        boxes.append({text, caption, icon, buttons, QThread::currentThread()});
        texts << text;
        captions << caption;
        messages << caption + QStringLiteral(": ") + text;
        icons << icon;
        if (onBox)
            onBox(boxes.last());
        const bool asks = buttons & (MsgYes | MsgNo);
        if (!answers.empty() && (asks || !queueForQuestionsOnly)) {
            const int next = answers.front();
            answers.pop_front();
            return next;
        }
        if (answer)
            return answer(text, caption, icon, buttons);
        return (buttons & MsgYes) ? MsgYes : MsgOk;
    }
    void openDocument(const QString &path) override { opened << path; }
};

}
