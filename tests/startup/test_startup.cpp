// The program's start: one running copy, a stale lock, a failed first
// showing, and exceptions leaving event handlers.
#include "Application.h"
#include "Error.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Runs the built program in a sandbox with a private runtime folder (where
// its lock lives), the offscreen platform and self-closing boxes.
class ProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir(box.path()).mkpath("runtime");
        QFile::setPermissions(box.file("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        for (auto &p : running) {
            p->kill();
            p->waitForFinished();
        }
    }

    std::unique_ptr<QProcess> start()
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", box.file("runtime"));
        env.insert("QUILLORA_SETTINGS", box.settingsFile());
        env.insert("QUILLORA_BOX_TIMEOUT_MS", "300");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(box.path());
        p->start(QStringLiteral(QUILLORA_BINARY), {});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    QString lockFile() const { return box.file("runtime/quillora.lock"); }

    // True once the program holds its lock (it is past the single-copy test).
    bool holdsLock(const QProcess &p, int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QFile f(lockFile());
            if (f.open(QIODevice::ReadOnly) && f.readLine().trimmed().toLongLong() == p.processId())
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    TestSupport::Sandbox box;
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(ProgramTest, SecondCopyIsRefusedWithExitCodeOne)
{
    running.push_back(start());
    QProcess &first = *running.back();
    ASSERT_TRUE(holdsLock(first));
    QThread::msleep(500);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    auto second = start();
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->readAllStandardError().contains("The software is already active"));
    // the first copy goes on
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramTest, LockOfACrashedCopyDoesNotBlockTheNextStart)
{
    {
        auto crashed = start();
        ASSERT_TRUE(holdsLock(*crashed));
        ::kill(pid_t(crashed->processId()), SIGKILL);
        ASSERT_TRUE(crashed->waitForFinished());
    }
    ASSERT_TRUE(QFile::exists(lockFile()));  // left behind
    running.push_back(start());
    EXPECT_TRUE(holdsLock(*running.back()));
    QThread::msleep(500);
    EXPECT_EQ(running.back()->state(), QProcess::Running);
}

TEST_F(ProgramTest, MissingDatabaseEndsTheStartAfterOneBox)
{
    QFile::remove(box.databaseFile());
    auto p = start();
    ASSERT_TRUE(p->waitForFinished(15000));
    EXPECT_EQ(p->exitCode(), 0);
    // and the lock is free again for the next start
    running.push_back(start());
    EXPECT_TRUE(holdsLock(*running.back()));
}

// The system ends the program (SIGTERM, or SIGINT from a terminal): the
// program shuts down the normal way and gives its lock back, so the next
// start is not refused.
TEST_F(ProgramTest, TermAndIntEndTheRunTheNormalWay)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        auto p = start();
        ASSERT_TRUE(holdsLock(*p));
        QThread::msleep(1500);  // past the first showing
        ASSERT_EQ(p->state(), QProcess::Running) << p->readAllStandardError().toStdString();
        ::kill(pid_t(p->processId()), sig);
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "killed by the signal instead of shutting down";
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_FALSE(QFile::exists(lockFile()));
    }
}

// An object whose event handler throws.
class Thrower : public QObject {
public:
    int seen = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User) {
            ++seen;
            throw Error(QStringLiteral("handler failed"));
        }
        return QObject::event(e);
    }
};

TEST(Application, ExceptionLeavingAnEventHandlerIsShownAndTheLoopGoesOn)
{
    QStringList shown;
    const auto previous = ExceptionBox::setShower([&](const QString &m) { shown << m; });
    Thrower t;
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    ExceptionBox::setShower(previous);
    EXPECT_EQ(t.seen, 2);
    EXPECT_EQ(shown, (QStringList{"handler failed", "handler failed"}));
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QuilloraApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
