#pragma once

#include "Feedback.h"

#include <QList>
#include <QString>

// Message boxes of the update tests: records every box and answers from a
// script (the first button of the box when the script is used up).
class BoxRecorder : public Feedback {
public:
    struct Box {
        QString text;
        QString caption;
        MsgIcon icon;
        int buttons;
    };
    QList<Box> boxes;
    QList<int> answers;

    void status(const QString &) override {}
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        boxes.append({text, caption, icon, buttons});
        if (!answers.isEmpty())
            return answers.takeFirst();
        for (int b : {MsgOk, MsgYes, MsgNo, MsgCancel})
            if (buttons & b)
                return b;
        return MsgOk;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Box &b : boxes)
            out << b.text;
        return out;
    }
};
