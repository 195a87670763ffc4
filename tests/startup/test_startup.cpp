// The program's start: one running copy, a stale lock, a failed first
// showing, and exceptions leaving event handlers.
#include "Application.h"
#include "Database.h"
#include "Error.h"
#include "Peer.h"
#include "ProgramProcess.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

using Program = TestSupport::ProgramProcess;

// Runs the built program in a sandbox with a private runtime folder (where
// its lock lives), the offscreen platform and self-closing boxes.
class ProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A second runtime folder over the same database.
        QDir(box.path()).mkpath("runtime2");
        QFile::setPermissions(box.file("runtime2"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // platform: the Qt platform the program shows its windows on.
    // runtime: the runtime folder (the single-copy lock's place).
    // extra: more of the program's environment.
    // program and folder: the program file and its working folder (the
    // built program in the sandbox).
    std::unique_ptr<Program> start(const QString &platform = QStringLiteral("offscreen"),
                                   const QString &runtime = QStringLiteral("runtime"), const QProcessEnvironment &extra = {},
                                   const QString &program = QStringLiteral(QUILLORA_BINARY), const QString &folder = {})
    {
        auto p = std::make_unique<Program>(box, program, platform, runtime, extra, folder);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    // Started so that it reports on its standard error once its first
    // showing is over and the window's events run.
    std::unique_ptr<Program> startReporting(const QString &runtime = QStringLiteral("runtime"),
                                            const QString &program = QStringLiteral(QUILLORA_BINARY),
                                            const QString &folder = {})
    {
        QProcessEnvironment env;
        env.insert("QUILLORA_STARTUP_PROBE", "report");
        return start(QStringLiteral("offscreen"), runtime, env, program, folder);
    }

    // The program is past its first showing and its window's events run.
    bool pastFirstShowing(Program &p, int timeoutMs = 60000) { return p.waitForError("STARTUP-PROBE ", timeoutMs); }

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
    std::vector<std::unique_ptr<Program>> running;
};

TEST_F(ProgramTest, SecondCopyIsRefusedWithExitCodeOne)
{
    running.push_back(startReporting());
    Program &first = *running.back();
    ASSERT_TRUE(holdsLock(first));
    ASSERT_TRUE(pastFirstShowing(first)) << first.errors().toStdString();
    ASSERT_EQ(first.state(), QProcess::Running) << first.errors().toStdString();

    // The same runtime folder, and another one over the same database: the
    // lock beside the database file refuses that copy too.
    for (const char *runtime : {"runtime", "runtime2"}) {
        SCOPED_TRACE(runtime);
        auto second = start(QStringLiteral("offscreen"), QLatin1String(runtime));
        ASSERT_TRUE(second->waitForFinished(15000));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 1);
        EXPECT_TRUE(second->readAllStandardError().contains("The software is already active"));
        // the first copy goes on
        EXPECT_EQ(first.state(), QProcess::Running);
    }
    EXPECT_TRUE(QFile::exists(box.file("Database/quilloraDB.abs.lock")));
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
    running.push_back(startReporting());
    EXPECT_TRUE(holdsLock(*running.back()));
    EXPECT_TRUE(pastFirstShowing(*running.back())) << running.back()->errors().toStdString();
    EXPECT_EQ(running.back()->state(), QProcess::Running);
}

// Lock files that no running process holds do not block the start, whatever
// they name: the database's and the log's, naming a live process of another
// host, machine and boot (a folder restored from a backup made while the
// program ran), or a database folder copied while the program runs, its
// live lock file along with it. The program starts there and writes its log.
TEST_F(ProgramTest, LocksThatNoProcessHoldsDoNotBlockTheStart)
{
    // The program in a folder of the sandbox, so that its log lies there.
    QDir(box.path()).mkpath("bin");
    const QString program = box.file("bin/quillora");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLORA_BINARY), program));
    const QByteArray foreign =
        QByteArray::number(qint64(::getpid())) + "\nquillora\nanother-host\n0123456789abcdef\nanother-boot\n";
    for (const QString &lock : {box.file("Database/quilloraDB.abs.lock"), box.file("bin/log.lock")}) {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(foreign);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    running.push_back(startReporting(QStringLiteral("runtime"), program));
    Program &first = *running.back();
    ASSERT_TRUE(pastFirstShowing(first)) << first.errors().toStdString();
    EXPECT_EQ(TestSupport::readFile(box.file("Database/quilloraDB.abs.lock")).section('\n', 0, 0).toLongLong(),
              first.processId());
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(TestSupport::readFile(box.file("bin/log1.txt")).contains("The program was asked to end: shutting down"));

    // A running copy's database folder, copied elsewhere with its live lock:
    // a copy started there opens the copy.
    running.push_back(startReporting(QStringLiteral("runtime"), program));
    Program &original = *running.back();
    ASSERT_TRUE(pastFirstShowing(original)) << original.errors().toStdString();
    QDir(box.path()).mkpath("copy/Database");
    for (const char *name : {"quilloraDB.abs", "quilloraDB.abs.lock"})
        ASSERT_TRUE(
            QFile::copy(box.file(QStringLiteral("Database/") + name), box.file(QStringLiteral("copy/Database/") + name)));
    running.push_back(startReporting(QStringLiteral("runtime2"), program, box.file("copy")));
    Program &copy = *running.back();
    EXPECT_TRUE(pastFirstShowing(copy)) << copy.errors().toStdString();
    EXPECT_TRUE(copy.errors().contains(box.file("copy/Database/quilloraDB.abs").toUtf8())) << copy.errors().toStdString();
    EXPECT_EQ(original.state(), QProcess::Running);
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
        auto p = startReporting();
        ASSERT_TRUE(holdsLock(*p));
        ASSERT_TRUE(pastFirstShowing(*p)) << p->errors().toStdString();
        ASSERT_EQ(p->state(), QProcess::Running) << p->errors().toStdString();
        ::kill(pid_t(p->processId()), sig);
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "killed by the signal instead of shutting down";
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_FALSE(QFile::exists(lockFile()));
    }
}

// A second signal of the other kind while the first one's shut-down runs
// ends the program at once (killed by the signal, not a normal exit). The
// program is held (SIGSTOP) while both are sent, so that the second surely
// meets the first one's shut-down; the kernel hands both over on SIGCONT.
TEST_F(ProgramTest, SecondSignalOfTheOtherKindEndsTheProgramAtOnce)
{
    const std::pair<int, int> orders[] = {{SIGTERM, SIGINT}, {SIGINT, SIGTERM}};
    for (const auto &[first, second] : orders) {
        SCOPED_TRACE(first == SIGTERM ? "SIGTERM, then SIGINT" : "SIGINT, then SIGTERM");
        auto p = startReporting();
        ASSERT_TRUE(holdsLock(*p));
        ASSERT_TRUE(pastFirstShowing(*p)) << p->errors().toStdString();
        ASSERT_EQ(p->state(), QProcess::Running) << p->errors().toStdString();
        const pid_t pid = pid_t(p->processId());
        ::kill(pid, SIGSTOP);
        ::kill(pid, first);
        ::kill(pid, second);
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit) << "the second signal did not end the program";
    }
}

// A post typed into the editor of the running program, then SIGTERM: nobody
// can answer the close question, so the post is stored as its Yes would.
// The program shows its window on Qt's VNC platform, where a test can click
// into the editor and type like a user.
TEST_F(ProgramTest, TermSignalStoresThePostTypedIntoTheEditor)
{
    {
        box.openDatabase();
        Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('BL', 'XMLRPC', 'Blog')")).exec();
        Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status) values (1, 'T', '<p>hello</p>', 'N')"))
            .exec();
        Db::closeAll();
    }
    const int port = TestSupport::unusedPort();
    // The editor tells when its page shows the post and how many keys it has
    // handed to the page.
    QProcessEnvironment editorLog;
    editorLog.insert("QT_LOGGING_RULES", "quillora.editor.debug=true");
    editorLog.insert("QT_FORCE_STDERR_LOGGING", "1");
    auto p = start(QStringLiteral("vnc:size=1280x800:port=%1").arg(port), QStringLiteral("runtime"), editorLog);
    ASSERT_TRUE(holdsLock(*p));
    // Keys sent before the page shows the post have nowhere to go; a loaded
    // machine takes its time for it.
    ASSERT_TRUE(p->waitForError("HTMLed2 page shows the document", 90000)) << p->errors().toStdString();
    // The middle of the editor, then the keys.
    const QString typed = QStringLiteral("typed");
    QProcess typist;
    typist.start(TestSupport::python(),
                 {TestSupport::fixturesDir() + QStringLiteral("/vnc_input.py"), QString::number(port), "640", "500", typed});
    ASSERT_TRUE(typist.waitForFinished(30000));
    ASSERT_EQ(typist.exitCode(), 0) << typist.readAllStandardError().toStdString();
    // Every key has reached the editor (the page may not have shown them yet).
    ASSERT_TRUE(p->waitForError("HTMLed2 keys handed to the page: " + QByteArray::number(typed.size()) + '\n', 30000))
        << p->errors().toStdString();
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFile::exists(lockFile()));
    box.openDatabase();
    EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles")).toString(), QStringLiteral("<p>hellotyped</p>"));
    Db::closeAll();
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

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QuilloraApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
