#include "Error.h"
#include "RecordingFeedback.h"
#include "RunAway.h"
#include "ThreadedFeedback.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

TEST(WorkerThread, EventsRunOnTheRightThreads)
{
    WorkerThread worker;
    QThread *startThread = nullptr, *executeThread = nullptr, *terminateThread = nullptr, *syncThread = nullptr;
    worker.setOnStart([&](WorkerThread &) { startThread = QThread::currentThread(); });
    worker.setOnExecute([&](WorkerThread &w) {
        executeThread = QThread::currentThread();
        w.synchronize([&] { syncThread = QThread::currentThread(); });
    });
    worker.setOnTerminate([&](WorkerThread &) { terminateThread = QThread::currentThread(); });
    ASSERT_TRUE(worker.start());
    EXPECT_EQ(startThread, QThread::currentThread());  // before start() returned
    ASSERT_TRUE(worker.waitFor(5000));
    EXPECT_NE(executeThread, QThread::currentThread());
    EXPECT_EQ(syncThread, QThread::currentThread());
    EXPECT_EQ(terminateThread, QThread::currentThread());
    EXPECT_FALSE(worker.isRunning());
}

TEST(WorkerThread, StartDoesNothingWhileRunningAndStopOnlySetsTheFlag)
{
    WorkerThread worker;
    std::atomic<int> runs{0};
    int starts = 0, terminates = 0;
    worker.setOnStart([&](WorkerThread &) { ++starts; });
    worker.setOnTerminate([&](WorkerThread &) { ++terminates; });
    worker.setOnExecute([&](WorkerThread &w) {
        ++runs;
        while (!w.terminated())
            QThread::msleep(5);
    });
    ASSERT_TRUE(worker.start());
    EXPECT_FALSE(worker.start());
    worker.stop();  // returns at once
    EXPECT_TRUE(worker.terminated());
    ASSERT_TRUE(worker.waitFor(5000));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(terminates, 1);
    // a second run after the first fully ended, with a fresh flag
    ASSERT_TRUE(worker.start());
    EXPECT_FALSE(worker.terminated());
    worker.stop();
    ASSERT_TRUE(worker.waitFor(5000));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(terminates, 2);
}

TEST(WorkerThread, SynchronizeBlocksTheWorkerAndCarriesExceptions)
{
    WorkerThread worker;
    std::atomic<bool> mainRan{false};
    bool sawFlagAfterSync = false;
    QString caught;
    worker.setOnExecute([&](WorkerThread &w) {
        w.synchronize([&] {
            QThread::msleep(50);
            mainRan = true;
        });
        sawFlagAfterSync = mainRan;
        try {
            w.synchronize([] { throw Error(QStringLiteral("from main")); });
        } catch (const Error &e) {
            caught = e.message();
        }
    });
    worker.start();
    ASSERT_TRUE(worker.waitFor(5000));
    EXPECT_TRUE(sawFlagAfterSync);
    EXPECT_EQ(caught, "from main");
}

TEST(WorkerThread, AnExceptionEndsTheWorkerAndIsKept)
{
    WorkerThread worker;
    bool terminated = false;
    worker.setOnExecute([](WorkerThread &) { throw Error(QStringLiteral("boom")); });
    worker.setOnTerminate([&](WorkerThread &) { terminated = true; });
    worker.start();
    ASSERT_TRUE(worker.waitFor(5000));
    EXPECT_TRUE(terminated);
    ASSERT_TRUE(worker.lastError());
}

TEST(WorkerThread, DestructionServesAWorkerBlockedInSynchronize)
{
    std::atomic<int> syncs{0};
    QElapsedTimer timer;
    {
        WorkerThread worker;
        worker.setOnExecute([&](WorkerThread &w) {
            while (!w.terminated()) {
                w.synchronize([&] { ++syncs; });
                QThread::msleep(1);
            }
            // one more call after the stop request: the destructor must serve it
            w.synchronize([&] { ++syncs; });
        });
        worker.start();
        while (syncs < 3)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        timer.start();
    }  // ~WorkerThread: stop, wait while processing events
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_GE(syncs, 4);
}

// The calling thread pumps while the step runs elsewhere (the step here
// ends only once it was pumped), and what the step throws comes back.
TEST(RunAwayPumping, PumpsUntilTheStepEndsAndCarriesItsException)
{
    std::atomic<int> pumped{0};
    QThread *stepThread = nullptr;
    runAwayPumping(
        [&] {
            stepThread = QThread::currentThread();
            QElapsedTimer clock;
            clock.start();
            while (pumped < 3 && clock.elapsed() < 5000)
                QThread::msleep(5);
        },
        [&] { ++pumped; });
    EXPECT_GE(pumped, 3);
    EXPECT_NE(stepThread, QThread::currentThread());

    bool ran = false;
    runAwayPumping([&] { ran = true; }, {});
    EXPECT_TRUE(ran);
    try {
        runAwayPumping([] { throw Error(QStringLiteral("step failed")); }, [] {});
        ADD_FAILURE() << "no exception";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("step failed"));
    }
}

TEST(ThreadedFeedback, WorkerTextsAndBoxesRunOnTheMainThread)
{
    TestSupport::RecordingFeedback boxes{MsgNo};
    QStringList texts;  // the status texts and boxes, in the order they came
    QList<QThread *> threads;  // the thread each ran on
    boxes.onStatus = [&](const QString &t) {
        texts << t;
        threads << QThread::currentThread();
    };
    boxes.onBox = [&](const TestSupport::RecordingFeedback::Box &b) {
        texts << b.text;
        threads << b.thread;
    };
    QObject anchor;
    ThreadedFeedback fb(
        &anchor, [&](const QString &t) { boxes.status(t); }, [&]() -> Feedback & { return boxes; });
    int answer = 0;
    QThread *worker = QThread::create([&] {
        fb.status(QStringLiteral("working"));
        answer = fb.message(QStringLiteral("really?"), QStringLiteral("Q"), MsgIcon::Question, MsgYes | MsgNo);
    });
    worker->start();
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker->wait();
    delete worker;
    EXPECT_EQ(texts, (QStringList{"working", "really?"}));
    for (QThread *t : threads)
        EXPECT_EQ(t, QThread::currentThread());
    EXPECT_EQ(answer, MsgNo);
}

}  // namespace
