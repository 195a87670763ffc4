#pragma once

// A headless host for the Poster Engine: records what the engine shows and
// runs it on a real worker thread over a sandbox copy of the database.

#include "Database.h"
#include "PosterEngine.h"
#include "RecordingFeedback.h"
#include "TestSupport.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>

using TestSupport::RecordingFeedback;

class TestHost : public EngineHost {
public:
    QStringList log;
    int refreshes = 0;
    QStringList titlesPrepared;
    RecordingFeedback feedback;

    void ShowEngineStatus(const QString &text) override { log << text; }
    void RefreshQueueView() override { ++refreshes; }
    QString PrepareWpTitle(const QString &title) override
    {
        titlesPrepared << title;
        return QStringLiteral("[norm]") + title;
    }
    Feedback &EngineFeedback() override { return feedback; }

    int count(const QString &line) const { return int(log.count(line)); }
};

// Runs the engine until the condition holds (checked on the main thread
// while it serves the worker's calls), then stops it and waits.
class EngineRun {
public:
    TestHost host;
    WorkerThread worker;
    PosterEngine engine{host, worker};

    EngineRun(int pauseMs = 200)
    {
        engine.passPauseMs = pauseMs;
        worker.setOnExecute([this](WorkerThread &w) { engine.threadExecute(w); });
    }

    // True when the condition became true within the time.
    bool runUntil(const std::function<bool()> &condition, int timeoutMs = 15000)
    {
        worker.start();
        QElapsedTimer t;
        t.start();
        bool met = false;
        while (t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (condition()) {
                met = true;
                break;
            }
            if (!worker.isRunning())
                break;
        }
        worker.stop();
        worker.waitFor(10000);
        return met || condition();
    }

    // Runs until the engine stops by itself.
    bool runToStop(int timeoutMs = 15000)
    {
        return runUntil([this] { return !worker.isRunning(); }, timeoutMs) && !worker.isRunning();
    }

    bool passes(int n)
    {
        return runUntil([this, n] { return host.count("Nothing to do") >= n; });
    }
};

// Rows for the sandbox database.
namespace Rows {
int blog(const QString &type, const QString &postVia, const QString &title = QStringLiteral("Blog"));
int post(int blogId, const QString &title, const QString &status = QStringLiteral("R"), const QDate &publishOn = {});
QString status(int articleId);
QDate publishOn(int articleId);
}

// A second Poster Engine over the same database file in a process of its own
// (program: tests/engine/engine_child), for `passes` passes; its log lines
// come on its standard output.
std::unique_ptr<QProcess> startChildEngine(const QString &program, const QString &databaseFile, int passes);
