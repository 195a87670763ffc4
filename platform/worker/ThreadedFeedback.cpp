#include "ThreadedFeedback.h"

#include "ProgramClosing.h"
#include "WorkerThread.h"

ThreadedFeedback::ThreadedFeedback(QObject *anchor, StatusFn status, std::function<Feedback &()> boxes)
    : m_anchor(anchor),
      m_status(std::move(status)),
      m_boxes(std::move(boxes))
{
}

// Tested before the hand-over and again on the window's thread: the closing
// may begin while the hand-over waits to be served.
void ThreadedFeedback::status(const QString &text)
{
    if (m_anchor && m_status && !ProgramClosing::closing())
        runOnThreadOf(m_anchor, [&] {
            if (!ProgramClosing::closing())
                m_status(text);
        });
}

int ThreadedFeedback::message(const QString &text, const QString &caption, MsgIcon icon, int buttons)
{
    int result = unansweredButton(buttons);
    if (m_anchor && !ProgramClosing::closing())
        runOnThreadOf(m_anchor, [&] {
            if (!ProgramClosing::closing())
                result = m_boxes().message(text, caption, icon, buttons);
        });
    return result;
}

void ThreadedFeedback::openDocument(const QString &path)
{
    if (m_anchor && !ProgramClosing::closing())
        runOnThreadOf(m_anchor, [&] {
            if (!ProgramClosing::closing())
                m_boxes().openDocument(path);
        });
}
