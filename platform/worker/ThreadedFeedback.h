#pragma once

#include "Feedback.h"

#include <QPointer>
#include <functional>

class QObject;

// A Feedback for code that may run on a worker thread (the connectors while
// the Poster Engine sends, the searches' workers): every status text, message
// box and opened document is handed to the thread of `anchor` (the main
// window, or the worker component owned by a window) and the caller waits for
// it. Without a status function status texts are dropped. Once the program
// is closing nothing is handed over any more: texts and documents are
// dropped and a box answers as one closed without a button would
// (unansweredButton), so a window waiting for the worker never waits on a box.
class ThreadedFeedback : public Feedback {
public:
    using StatusFn = std::function<void(const QString &)>;
    // status: sets the status control; boxes: shows the message boxes.
    ThreadedFeedback(QObject *anchor, StatusFn status, std::function<Feedback &()> boxes);

    void status(const QString &text) override;
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override;
    void openDocument(const QString &path) override;

private:
    QPointer<QObject> m_anchor;
    StatusFn m_status;
    std::function<Feedback &()> m_boxes;
};
