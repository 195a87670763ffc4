#pragma once

#include <QObject>
#include <atomic>

// The end of the program as the requests that run off the window's thread
// see it. Once begin() ran (File > Exit, a signal, the main window closed)
// every stop flag registered through StopOnClosing is set, so a request
// under way ends at once, and the workers' hand-overs to the windows (the
// boxes and status texts of ThreadedFeedback) are dropped, so no wait of the
// window's thread for a worker can wait on one.
namespace ProgramClosing {
void begin();
bool closing();
// Back to a running program (a test process closes the program many times).
void reset();
}

// Sets flag when the program begins closing (at once when it has) for as
// long as the object lives.
class StopOnClosing {
public:
    explicit StopOnClosing(std::atomic<bool> &flag);
    ~StopOnClosing();
    StopOnClosing(const StopOnClosing &) = delete;
    StopOnClosing &operator=(const StopOnClosing &) = delete;

private:
    std::atomic<bool> &m_flag;
};

// The stop flag of one request that runs off the window's thread: set by
// stop(), by the closing of the window the request belongs to (closed or
// hidden by the program, or destroyed) and when the program begins closing.
class RequestStop : public QObject {
public:
    // window: the window whose closing stops the request (none: only stop()
    // and the program's end do).
    explicit RequestStop(QObject *window = nullptr);
    ~RequestStop() override;

    void stop() { m_flag = true; }
    bool stopped() const { return m_flag.load(); }
    const std::atomic<bool> &flag() const { return m_flag; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::atomic<bool> m_flag{false};
    StopOnClosing m_closing{m_flag};
};
