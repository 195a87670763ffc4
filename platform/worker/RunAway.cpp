#include "RunAway.h"

#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <exception>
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
