#include "RunAway.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <thread>

void runAway(const std::function<void()> &step)
{
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        // Queued to the loop's thread: delivered by exec() even when it
        // comes before exec() started.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    // The loop also ends when the program quits (every event loop ends
    // then). The step may be waiting for this thread (a box it hands over):
    // its events go on being served until it is done, and its stop flag,
    // which the program's closing set, ends the request it runs.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void runAwayPumping(const std::function<void()> &step, const std::function<void()> &pump)
{
    // The future's destructor waits for the step, also when pump throws.
    std::future<void> done = std::async(std::launch::async, step);
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (pump)
            pump();
    done.get();
}
