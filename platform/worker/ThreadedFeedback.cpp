#include "ThreadedFeedback.h"

#include "WorkerThread.h"

ThreadedFeedback::ThreadedFeedback(QObject *anchor, StatusFn status, std::function<Feedback &()> boxes)
    : m_anchor(anchor),
      m_status(std::move(status)),
      m_boxes(std::move(boxes))
{
}

void ThreadedFeedback::status(const QString &text)
{
    if (m_anchor && m_status)
        runOnThreadOf(m_anchor, [&] { m_status(text); });
}

int ThreadedFeedback::message(const QString &text, const QString &caption, MsgIcon icon, int buttons)
{
    int result = MsgOk;
    if (m_anchor)
        runOnThreadOf(m_anchor, [&] { result = m_boxes().message(text, caption, icon, buttons); });
    return result;
}

void ThreadedFeedback::openDocument(const QString &path)
{
    if (m_anchor)
        runOnThreadOf(m_anchor, [&] { m_boxes().openDocument(path); });
}
