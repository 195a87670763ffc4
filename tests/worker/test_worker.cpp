#include "Error.h"
#include "ProgramClosing.h"
#include "RecordingFeedback.h"
#include "RunAway.h"
#include "ThreadedFeedback.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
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

// A worker thread shows the status "working" and asks "really?" through fb
// while this thread serves its events; the answer it got.
int askFromAWorker(ThreadedFeedback &fb)
{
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
    return answer;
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
    const int answer = askFromAWorker(fb);
    EXPECT_EQ(texts, (QStringList{"working", "really?"}));
    for (QThread *t : threads)
        EXPECT_EQ(t, QThread::currentThread());
    EXPECT_EQ(answer, MsgNo);
}

// The program's end: every flag registered then (and every one registered
// later) is set, a flag no longer registered is left alone, a worker started
// afterwards is stopped from its start, and no box or text is handed over
// any more.
TEST(ProgramClosing, SetsTheRegisteredFlagsAndEndsTheHandOvers)
{
    std::atomic<bool> registered{false}, left{false}, later{false};
    auto leaves = std::make_unique<StopOnClosing>(left);
    leaves.reset();
    {
        const StopOnClosing closing(registered);
        ProgramClosing::begin();
        EXPECT_TRUE(registered);
        EXPECT_FALSE(left);
        const StopOnClosing afterwards(later);
        EXPECT_TRUE(later);
    }
    WorkerThread worker;
    bool stoppedFromTheStart = false;
    worker.setOnExecute([&](WorkerThread &w) { stoppedFromTheStart = w.terminated(); });
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(worker.waitFor(5000));
    EXPECT_TRUE(stoppedFromTheStart);

    TestSupport::RecordingFeedback boxes;
    QStringList texts;
    QObject anchor;
    ThreadedFeedback fb(
        &anchor, [&](const QString &t) { texts << t; }, [&]() -> Feedback & { return boxes; });
    const int answer = askFromAWorker(fb);
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(answer, MsgNo);  // as a box closed without a button
    ProgramClosing::reset();
}

// The window's thread waits for a step (runAway) that will hand a box over
// when the program quits: the wait no longer ends in a join that waits for
// the step while the step waits for the window's thread. The step's stop
// flag, set by the closing, ends it; its box is dropped.
TEST(ProgramClosing, QuittingWhileAStepWaitsEndsTheWait)
{
    std::atomic<bool> stop{false};
    const StopOnClosing closing(stop);
    TestSupport::RecordingFeedback boxes;
    QObject anchor;
    ThreadedFeedback fb(&anchor, nullptr, [&]() -> Feedback & { return boxes; });
    QTimer::singleShot(100, [] {
        ProgramClosing::begin();
        QCoreApplication::quit();
    });
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    runAway([&] {
        // A request that only its stop flag ends, then the box of its failure.
        while (!stop && clock.elapsed() < 20000)
            QThread::msleep(5);
        stopped = stop;
        QThread::msleep(200);  // the window's loop has ended meanwhile
        fb.error(QStringLiteral("Error logging in your WP Account"));
    });
    EXPECT_TRUE(stopped);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(boxes.texts.isEmpty());
    // The quit ended every event loop of this thread for good: a loop of the
    // application's own runs once to take it back.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    ProgramClosing::reset();
}

// A request's stop flag follows the window it belongs to: hidden by the
// program (closed) or destroyed.
TEST(RequestStop, TheWindowsClosingStopsTheRequest)
{
    auto window = std::make_unique<QObject>();
    RequestStop onHide(window.get());
    QEvent other(QEvent::Show);
    QCoreApplication::sendEvent(window.get(), &other);
    EXPECT_FALSE(onHide.stopped());
    QEvent hidden(QEvent::Hide);
    QCoreApplication::sendEvent(window.get(), &hidden);
    EXPECT_TRUE(onHide.stopped());

    RequestStop onDestroy(window.get());
    window.reset();
    EXPECT_TRUE(onDestroy.stopped());
    RequestStop byHand;
    EXPECT_FALSE(byHand.stopped());
    byHand.stop();
    EXPECT_TRUE(byHand.stopped());
}

}  // namespace
