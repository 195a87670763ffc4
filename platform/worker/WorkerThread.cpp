/*
 * Runs one handler at a time on a QThread and reports back on the owner's thread. start() runs the
 * start handler here, then Thread::run calls the execute handler and keeps any exception.
 * QThread::finished is queued back to onThreadFinished, which waits for the thread and delivers
 * earlier post() calls. It then clears m_running and runs the terminate handler.
 */
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

class WorkerThread::Thread : public QThread {
public:
    explicit Thread(WorkerThread &owner) : m_owner(owner) {}

protected:
    void run() override
    {
        // No exception may leave run(): it is kept and the worker ends.
        try {
            if (m_owner.m_onExecute)
                m_owner.m_onExecute(m_owner);
        } catch (...) {
            m_owner.m_lastError = std::current_exception();
        }
    }

private:
    WorkerThread &m_owner;
};

WorkerThread::WorkerThread(QObject *parent) : QObject(parent)
{
}

WorkerThread::~WorkerThread()
{
    m_onTerminate = nullptr;
    stop();
    waitFor();
}

bool WorkerThread::start()
{
    if (m_running)
        return false;
    if (m_thread)
        m_thread->wait();  // the previous run has fully ended
    // Reset on each start, so one stop() does not carry over to the next run.
    m_stop = ProgramClosing::closing();
    m_lastError = nullptr;
    m_running = true;
    if (m_onStart)
        m_onStart(*this);
    m_thread = std::make_unique<Thread>(*this);
    connect(m_thread.get(), &QThread::finished, this, &WorkerThread::onThreadFinished, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void WorkerThread::stop()
{
    if (m_running)
        m_stop = true;
}

void WorkerThread::onThreadFinished()
{
    // waitFor may call this directly before the queued finished signal arrives; m_running and
    // m_finishing make the later or nested call return.
    if (!m_running || m_finishing)
        return;
    m_finishing = true;
    if (m_thread)
        m_thread->wait();
    // What the worker posted before it ended comes before the terminate event.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_finishing = false;
    // Cleared before the terminate handler, so that handler may start the next run.
    m_running = false;
    if (m_onTerminate)
        m_onTerminate(*this);
    emit finishedRun();
}

void WorkerThread::synchronize(const std::function<void()> &fn)
{
    runOnThreadOf(this, fn);
}

void WorkerThread::post(std::function<void()> fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool WorkerThread::waitFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (m_running) {
        if (m_thread && m_thread->isFinished()) {
            onThreadFinished();
            break;
        }
        if (ms >= 0 && timer.elapsed() > ms)
            return false;
        // Serves the worker's synchronised calls while we wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (m_thread)
            m_thread->wait(5);
    }
    return true;
}

void runOnThreadOf(QObject *obj, const std::function<void()> &fn)
{
    // A blocking queued call to one's own thread would deadlock, hence the direct call.
    if (QThread::currentThread() == obj->thread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        obj,
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}
