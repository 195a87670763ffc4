/*
 * Passes a worker's status texts and message boxes to the callbacks it was given, each through the
 * thread's synchronize call.
 */
#include "WorkerFeedback.h"

#include "WorkerThread.h"

WorkerFeedback::WorkerFeedback(WorkerThread &thread, std::function<Feedback &()> boxes,
                               std::function<void(const QString &)> status)
    : m_thread(thread), m_boxes(std::move(boxes)), m_status(std::move(status))
{
}

void WorkerFeedback::status(const QString &text)
{
    // Without a status callback, status texts are dropped.
    if (m_status)
        m_thread.synchronize([this, &text] { m_status(text); });
}

int WorkerFeedback::message(const QString &text, const QString &caption, MsgIcon icon, int buttons)
{
    // The answer stays MsgOk unless the box call sets it.
    int answer = MsgOk;
    m_thread.synchronize([&] { answer = m_boxes().message(text, caption, icon, buttons); });
    return answer;
}
