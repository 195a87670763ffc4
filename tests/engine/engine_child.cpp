// A second Poster Engine in a process of its own, for the tests of two
// engines on one database and of an engine killed mid-send:
//   engine_child DATABASE PASSES
// runs the engine over the file until PASSES passes have ended (or it is
// killed), each log line printed to stdout as it comes.
#include "PosterEngine.h"
#include "Schema.h"
#include "Feedback.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {
class ChildHost : public EngineHost {
public:
    int passes = 0;
    void ShowEngineStatus(const QString &text) override
    {
        if (text == QLatin1String("Nothing to do"))
            ++passes;
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    }
    void RefreshQueueView() override {}
    QString PrepareWpTitle(const QString &title) override { return title; }
    Feedback &EngineFeedback() override { return feedback; }
    SilentFeedback feedback;
};
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    Db::open(QString::fromLocal8Bit(argv[1]));
    const int passes = std::atoi(argv[2]);
    ChildHost host;
    WorkerThread worker;
    PosterEngine engine(host, worker);
    engine.passPauseMs = 100;
    worker.setOnExecute([&](WorkerThread &w) { engine.threadExecute(w); });
    worker.start();
    QElapsedTimer t;
    t.start();
    while (host.passes < passes && worker.isRunning() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.stop();
    worker.waitFor(10000);
    return 0;
}
