#include "RunAway.h"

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
