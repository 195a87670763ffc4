#include "ProgramClosing.h"

#include <QEvent>
#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> g_closing{false};

// The registered flags; a flag is set under the lock, so it is never set
// after its registration ended.
struct Registry {
    std::mutex lock;
    std::vector<std::atomic<bool> *> flags;
};

Registry &registry()
{
    static Registry r;
    return r;
}

}  // namespace

namespace ProgramClosing {

void begin()
{
    Registry &r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    g_closing = true;
    for (std::atomic<bool> *flag : r.flags)
        *flag = true;
}

bool closing()
{
    return g_closing.load();
}

void reset()
{
    Registry &r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    g_closing = false;
}

}  // namespace ProgramClosing

StopOnClosing::StopOnClosing(std::atomic<bool> &flag) : m_flag(flag)
{
    Registry &r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.flags.push_back(&m_flag);
    if (g_closing)
        m_flag = true;
}

StopOnClosing::~StopOnClosing()
{
    Registry &r = registry();
    const std::lock_guard<std::mutex> hold(r.lock);
    // The latest registration of the flag goes (a flag may be registered twice).
    const auto found = std::find(r.flags.rbegin(), r.flags.rend(), &m_flag);
    if (found != r.flags.rend())
        r.flags.erase(std::next(found).base());
}

RequestStop::RequestStop(QObject *window)
{
    if (!window)
        return;
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this] { stop(); });
}

RequestStop::~RequestStop() = default;

bool RequestStop::eventFilter(QObject *watched, QEvent *event)
{
    // Closed (or hidden) by the program, not minimised by the window system.
    if (event->type() == QEvent::Hide && !event->spontaneous())
        stop();
    return QObject::eventFilter(watched, event);
}
