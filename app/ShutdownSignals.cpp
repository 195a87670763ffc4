#include "ShutdownSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_writeFd = -1;
struct sigaction g_previous[2];
const int kSignals[2] = {SIGTERM, SIGINT};
// Set by the first signal. The signals of the process may be handled on
// two threads at once, so the test and the set are one step.
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

void defaultAction(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void onSignal(int signal)
{
    // Only async-signal-safe work here.
    const int saved = errno;
    if (g_received.exchange(1)) {
        // A second signal of either kind, delivered before the first one's
        // handler took the handlers away: the system's default action, at
        // once (the signal is raised again once this handler returns).
        defaultAction(signal);
        ::raise(signal);
        errno = saved;
        return;
    }
    // From now on both signals end the program at once.
    for (const int s : kSignals)
        defaultAction(s);
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_writeFd >= 0)
        (void)::write(g_writeFd, &byte, 1);
    errno = saved;
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<void(int)> callback, QObject *parent)
    : QObject(parent),
      m_onSignal(std::move(callback))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
        return;  // no pipe: the signals keep their default action
    ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
    g_writeFd = m_fds[1];
    g_received = 0;
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
    for (int i = 0; i < 2; ++i) {
        struct sigaction action = {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        // The first signal gives both back to the system: a second one of
        // either kind while the shut-down runs ends the program at once.
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

ShutdownSignals::~ShutdownSignals()
{
    if (m_fds[0] < 0)
        return;
    for (int i = 0; i < 2; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeFd = -1;
    delete m_notifier;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void ShutdownSignals::readSignal()
{
    unsigned char byte = 0;
    int signal = 0;
    while (::read(m_fds[0], &byte, 1) == 1)
        signal = byte;
    if (signal && m_onSignal)
        m_onSignal(signal);
}
