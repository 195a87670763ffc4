#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (the system or the user ending the program) into
// one call on the main thread's event loop, so that the program shuts down
// the normal way instead of being killed in the middle of a send or a save.
// The signal handler only writes a byte to a pipe; the call runs when the
// loop reads it. A second signal of either kind while shutting down takes
// the system's default action (SIGTERM then SIGINT ends the program at
// once). One instance at a time; it restores the previous handlers when
// destroyed.
class ShutdownSignals : public QObject {
public:
    explicit ShutdownSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
    ~ShutdownSignals() override;
    ShutdownSignals(const ShutdownSignals &) = delete;
    ShutdownSignals &operator=(const ShutdownSignals &) = delete;

private:
    void readSignal();

    std::function<void(int)> m_onSignal;
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
