#pragma once

#include "ProgramClosing.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// The worker-thread component. start() does nothing while a worker runs;
// otherwise it runs the start event on the calling thread and then begins
// the worker, which runs the execute event. stop() only sets the stop flag,
// which the program's closing sets as well (a worker started once it has
// begun is stopped from the start).
// After the execute event returns, the terminate event runs on the thread
// that owns the component (the main thread). synchronize() runs a function
// on that thread while the worker waits. Destroying the component asks the
// worker to stop and waits for it while processing events, so a worker
// blocked in synchronize() is served and no deadlock can happen.
class WorkerThread : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(WorkerThread &)>;

    explicit WorkerThread(QObject *parent = nullptr);
    ~WorkerThread() override;

    void setOnStart(Handler h) { m_onStart = std::move(h); }
    void setOnExecute(Handler h) { m_onExecute = std::move(h); }
    void setOnTerminate(Handler h) { m_onTerminate = std::move(h); }

    bool start();
    void stop();
    // The worker's terminate flag.
    bool terminated() const { return m_stop.load(); }
    const std::atomic<bool> *stopFlag() const { return &m_stop; }
    // True from start() until the terminate event has run.
    bool isRunning() const { return m_running; }

    // Runs fn on the owner's thread and waits for it; called on the owner's
    // thread it runs at once. An exception thrown by fn is rethrown here.
    void synchronize(const std::function<void()> &fn);
    // Hands fn to the owner's thread without waiting; functions posted from
    // one thread run in the order posted, and before any later synchronize()
    // call of that thread. Called on the owner's thread it runs at once.
    void post(std::function<void()> fn);

    // Waits until the worker has ended and the terminate event ran,
    // processing events meanwhile. Returns false on time-out (ms < 0: no limit).
    bool waitFor(int ms = -1);

    // The exception that ended the last execute event, if any.
    std::exception_ptr lastError() const { return m_lastError; }

signals:
    void finishedRun();

private:
    class Thread;
    void onThreadFinished();

    Handler m_onStart, m_onExecute, m_onTerminate;
    std::unique_ptr<Thread> m_thread;
    std::atomic<bool> m_stop{false};
    StopOnClosing m_stopOnClosing{m_stop};
    bool m_running = false;
    bool m_finishing = false;
    std::exception_ptr m_lastError;
};

// Runs fn on obj's thread and waits (directly when already there).
void runOnThreadOf(QObject *obj, const std::function<void()> &fn);
