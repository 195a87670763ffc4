#include "ThreadedFeedback.h"

#include "ProgramClosing.h"
#include "WorkerThread.h"

namespace {

// Runs step on the thread of anchor and waits, unless the program is closing.
// Tested before the hand-over and again on that thread: the closing may
// begin while the hand-over waits to be served.
void handOver(QObject *anchor, const std::function<void()> &step)
{
    if (anchor && !ProgramClosing::closing())
        runOnThreadOf(anchor, [&] {
            if (!ProgramClosing::closing())
                step();
        });
}

}  // namespace

ThreadedFeedback::ThreadedFeedback(QObject *anchor, StatusFn status, std::function<Feedback &()> boxes)
    : m_anchor(anchor),
      m_status(std::move(status)),
      m_boxes(std::move(boxes))
{
}

void ThreadedFeedback::status(const QString &text)
{
    if (m_status)
        handOver(m_anchor, [&] { m_status(text); });
}

int ThreadedFeedback::message(const QString &text, const QString &caption, MsgIcon icon, int buttons)
{
    int result = unansweredButton(buttons);
    handOver(m_anchor, [&] { result = m_boxes().message(text, caption, icon, buttons); });
    return result;
}

void ThreadedFeedback::openDocument(const QString &path)
{
    handOver(m_anchor, [&] { m_boxes().openDocument(path); });
}
