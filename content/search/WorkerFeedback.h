#pragma once

#include "Feedback.h"

#include <functional>

class WorkerThread;

// The message boxes of a window, for code running on its worker: each box
// is shown on the main thread through the worker's synchronised call while
// the worker waits. Status texts go to the given function the same way.
class WorkerFeedback : public Feedback {
public:
    WorkerFeedback(WorkerThread &thread, std::function<Feedback &()> boxes,
                   std::function<void(const QString &)> status = {});
    void status(const QString &text) override;
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override;

private:
    WorkerThread &m_thread;
    std::function<Feedback &()> m_boxes;
    std::function<void(const QString &)> m_status;
};
