// The update road through the built programs, in the layouts the README
// gives: scripts/run.sh starts quillora from its own folder in a copy of the
// repository's layout, the program finds a newer version, the updater beside
// it installs the signed file and starts the program again, and the new copy
// opens the user's database with its blogs. `cmake --install` puts the
// delivered database beside the installed program and keeps a user's one.
#include "CheckUpdate.h"
#include "NewsLine.h"
#include "Peer.h"
#include "Settings.h"
#include "Signing.h"
#include "TestSupport.h"

#include "CodeSignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Processes whose program file is `program` (as it is now or as it was
// before it was replaced).
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(program).absoluteFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        exe.remove(QStringLiteral(" (deleted)"));
        if (exe == wanted)
            found << pid;
    }
    return found;
}

void endAll(const QString &program)
{
    for (qint64 pid : processesOf(program))
        ::kill(pid_t(pid), SIGTERM);
    if (!waitFor([&] { return processesOf(program).isEmpty(); }, 15000))
        for (qint64 pid : processesOf(program))
            ::kill(pid_t(pid), SIGKILL);
}

// A copy of the delivered database with blogs of the given titles.
void makeUserDatabase(const QString &file, const QStringList &titles)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(QFile::copy(TestSupport::databaseTemplate(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("userdb"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        for (const QString &title : titles) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('WP', ?, 'EMAIL')"));
            q.addBindValue(title);
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("userdb"));
}

// The first value the statement reads from the file (invalid when none).
QVariant valueIn(const QString &file, const QString &sql)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readdb"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(sql, db);
            if (q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("readdb"));
    return value;
}

int blogCount(const QString &file)
{
    const QVariant count = valueIn(file, QStringLiteral("select count(*) from blogs"));
    return count.isValid() ? count.toInt() : -1;
}

// What each start of the program reported (QUILLORA_STARTUP_PROBE): its
// process id, blog counter and database file, in the order of the starts.
struct Start {
    qint64 pid;
    QString counter;
    QString database;
};
QList<Start> startsIn(const QString &stderrFile)
{
    static const QRegularExpression line(QStringLiteral("^STARTUP-PROBE \\d+ \\d+ (\\d+) (\\(\\d+ of \\d+\\)) (.*)$"),
                                         QRegularExpression::MultilineOption);
    QList<Start> starts;
    auto it = line.globalMatch(TestSupport::readFile(stderrFile));
    while (it.hasNext()) {
        const auto m = it.next();
        starts.append({m.captured(1).toLongLong(), m.captured(2), m.captured(3)});
    }
    return starts;
}

QProcessEnvironment programEnvironment(const TestSupport::Sandbox &box)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("BUILD_DIR"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("XDG_RUNTIME_DIR", box.file(QStringLiteral("runtime")));
    env.insert("QUILLORA_SETTINGS", box.settingsFile());
    // Every box answers by itself with its default button: Yes to the update.
    env.insert("QUILLORA_BOX_TIMEOUT_MS", "300");
    // Each start reports its blog counter and database, and goes on.
    env.insert("QUILLORA_STARTUP_PROBE", "report");
    return env;
}

// The first blog of the file posts by e-mail through the server on port and
// has one queued post.
void queueMailPost(const QString &file, int port)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maildb"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery blog(db);
        blog.prepare(QStringLiteral("update blogs set EMHost = '127.0.0.1', EMPort = ?, EMUsername = 'poster',"
                                    " EMPassword = '', EMEmailAddress = 'me@example.test',"
                                    " EMPostEmail = 'blog@example.test', EMUseSSL = 0 where Blog_id = 1"));
        blog.addBindValue(port);
        ASSERT_TRUE(blog.exec());
        QSqlQuery post(db);
        ASSERT_TRUE(post.exec(QStringLiteral("insert into articles (Blog_id, Title, Body, Status)"
                                             " values (1, 'Sent during the update', '<p>body</p>', 'R')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maildb"));
}

QString postStatus(const QString &file)
{
    return valueIn(file, QStringLiteral("select Status from articles where Title = 'Sent during the update'")).toString();
}

// Clicks the control the program reported as shown (QUILLORA_PROBE_WIDGETS)
// on its VNC screen, once its place is in the program's standard error.
bool clickReported(const QString &stderrFile, const QString &name, int vncPort)
{
    const QRegularExpression line(QStringLiteral("^WIDGET-PROBE %1 (\\d+) (\\d+)$").arg(name),
                                  QRegularExpression::MultilineOption);
    QRegularExpressionMatch m;
    if (!waitFor([&] { return (m = line.match(TestSupport::readFile(stderrFile))).hasMatch(); }, 60000))
        return false;
    QProcess click;
    click.start(TestSupport::python(),
                {TestSupport::fixturesDir() + QStringLiteral("/vnc_input.py"), QString::number(vncPort), m.captured(1),
                 m.captured(2), QString()});
    return click.waitForFinished(30000) && click.exitCode() == 0;
}

void makeRuntimeFolder(const TestSupport::Sandbox &box)
{
    QDir(box.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(box.file(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

TEST(UpdateRoad, UpdatedProgramComesBackOnTheUsersDatabaseInTheRunLayout)
{
    // The build leaves both programs in one folder.
    const QFileInfo program(QStringLiteral(QUILLORA_BINARY));
    ASSERT_TRUE(QFileInfo::exists(program.absolutePath() + QStringLiteral("/update")))
        << "no updater beside " << program.absoluteFilePath().toStdString();

    // A copy of the repository's layout: scripts/run.sh, the build's
    // programs and delivered database, and the user's database where an
    // earlier run.sh kept it (run/Database/: it moves beside the program).
    TestSupport::Sandbox box(false);
    makeRuntimeFolder(box);
    const QString bin = box.file(QStringLiteral("build/bin"));
    QDir().mkpath(bin);
    QDir().mkpath(box.file(QStringLiteral("scripts")));
    QDir().mkpath(box.file(QStringLiteral("build/Database")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLORA_RUN_SCRIPT), box.file(QStringLiteral("scripts/run.sh"))));
    ASSERT_TRUE(QFile::copy(program.absoluteFilePath(), bin + QStringLiteral("/quillora")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLORA_UPDATER), bin + QStringLiteral("/update")));
    ASSERT_TRUE(QFile::copy(TestSupport::databaseTemplate(), box.file(QStringLiteral("build/Database/quilloraDB.abs"))));
    makeUserDatabase(box.file(QStringLiteral("run/Database/quilloraDB.abs")), {"First", "Second", "Third"});
    const QString userDatabase = bin + QStringLiteral("/Database/quilloraDB.abs");
    // The first blog's mail server answers a message 10 seconds after it has
    // stored it: the engine, started before the update comes, holds the old
    // copy until then.
    QDir(box.path()).mkpath(QStringLiteral("mail"));
    TestSupport::Peer smtp(QStringLiteral("smtp_server.py"),
                           {"--maildir", box.file(QStringLiteral("mail")), "--reply-delay", "10"});
    queueMailPost(box.file(QStringLiteral("run/Database/quilloraDB.abs")), smtp.port());

    // The new version: the built program (bytes after its end change
    // nothing), signed by the trusted publisher.
    const Signing &signing = Signing::instance();
    const QByteArray newProgram = fileBytes(program.absoluteFilePath()) + QByteArray("\nversion 9.9.9.9\n");
    writeFile(box.file(QStringLiteral("site/quillora-new")), newProgram);
    writeFile(box.file(QStringLiteral("site/quillora-new.sig")), signing.sign(newProgram, signing.publisher));
    const QString log = box.file(QStringLiteral("requests.log"));
    const QString reply = box.file(QStringLiteral("reply.txt"));
    // The service holds its answer until the test writes it.
    TestSupport::Peer peer(
        QStringLiteral("update_server.py"),
        {"--root", box.file(QStringLiteral("site")), "--reply", reply, "--reply-wait", "60", "--log", log});
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
    Settings::set(TDMCheckUpdate::ServiceUrlKey, site);
    Settings::set(NewsLine::ServiceUrlKey, site);
    Settings::set(CodeSignature::TrustedPublisherKey, QStringLiteral("Quillora Publisher"));
    Settings::set(CodeSignature::PublisherCaFileKey, signing.caFile);

    const QString output = box.file(QStringLiteral("stderr.txt"));
    QProcess run;
    // On a screen the test can click on; the program says where its Poster
    // Engine button and Start are.
    const int vncPort = TestSupport::unusedPort();
    QProcessEnvironment env = programEnvironment(box);
    env.insert("QT_QPA_PLATFORM", QStringLiteral("vnc:size=1280x800:port=%1").arg(vncPort));
    env.insert("QUILLORA_PROBE_WIDGETS", "btnQueue,btnSend");
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(box.path());
    run.setStandardErrorFile(output, QIODevice::Append);  // the restarted copy writes here as well
    run.start(QStringLiteral("/bin/bash"), {box.file(QStringLiteral("scripts/run.sh"))});
    ASSERT_TRUE(run.waitForStarted());

    // The user starts the engine, which hands the post to the mail server...
    const auto endOnFailure = qScopeGuard([&] {
        endAll(bin + QStringLiteral("/quillora"));
        endAll(bin + QStringLiteral("/update"));
    });
    ASSERT_TRUE(clickReported(output, QStringLiteral("btnQueue"), vncPort)) << TestSupport::readFile(output).toStdString();
    ASSERT_TRUE(clickReported(output, QStringLiteral("btnSend"), vncPort)) << TestSupport::readFile(output).toStdString();
    ASSERT_TRUE(waitFor([&] { return TestSupport::receivedMail(box.file(QStringLiteral("mail"))).size() == 1; }, 60000));
    // ...and while its answer is still to come, the update is offered.
    writeFile(reply, ("[9.9.9.9|" + site + "/quillora-new]").toUtf8());

    // The start-up check asks, the answer Yes closes the program, which ends
    // once the engine has its answer...
    const bool ended = run.waitForFinished(60000);
    if (!ended)
        run.kill();
    ASSERT_TRUE(ended) << TestSupport::readFile(output).toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    // ...the updater beside it fetches the file and its signature...
    const bool fetched = waitFor([&] { return TestSupport::readFile(log).contains(QStringLiteral(".sig")); }, 60000);
    // (the copy that comes back finds no newer version)
    QFile::remove(reply);
    ASSERT_TRUE(fetched) << TestSupport::readFile(log).toStdString();
    QStringList requests = TestSupport::readFile(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    requests.removeAll(QStringLiteral("/demo/news.php?p=quillora"));  // the news line's, 5 s after the start
    EXPECT_EQ(requests, QStringList({"/demo/update.php?p=quillora", "/quillora-new", "/quillora-new.sig"}));

    // ...installs it and starts it again once the old copy has ended, which
    // opens the user's database; the post went out once.
    const bool back = waitFor([&] { return startsIn(output).size() >= 2; }, 60000);
    const QList<Start> starts = startsIn(output);
    endAll(bin + QStringLiteral("/quillora"));
    endAll(bin + QStringLiteral("/update"));
    EXPECT_EQ(TestSupport::receivedMail(box.file(QStringLiteral("mail"))).size(), 1);
    EXPECT_EQ(postStatus(userDatabase), QStringLiteral("P"));
    EXPECT_FALSE(TestSupport::readFile(output).contains(QStringLiteral("The software is already active")));
    ASSERT_TRUE(back) << TestSupport::readFile(output).toStdString();
    ASSERT_EQ(starts.size(), 2) << TestSupport::readFile(output).toStdString();
    EXPECT_NE(starts[0].pid, starts[1].pid);
    for (const Start &start : starts) {
        EXPECT_EQ(start.counter, QStringLiteral("(1 of 3)"));
        EXPECT_EQ(start.database, userDatabase);
    }
    EXPECT_EQ(fileBytes(bin + QStringLiteral("/quillora")), newProgram);
    EXPECT_EQ(blogCount(userDatabase), 3);
    EXPECT_FALSE(QFile::exists(box.file(QStringLiteral("run/Database/quilloraDB.abs"))));
}

TEST(UpdateRoad, InstallingPutsTheDatabaseBesideTheProgramAndKeepsTheUsersOne)
{
    TestSupport::Sandbox box(false);
    makeRuntimeFolder(box);
    const QString prefix = box.file(QStringLiteral("installed"));
    const auto install = [&] {
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral("cmake"), {"--install", QStringLiteral(QUILLORA_BUILD_DIR), "--prefix", prefix});
        const bool done = cmake.waitForFinished(120000);
        EXPECT_TRUE(done && cmake.exitCode() == 0) << cmake.readAll().toStdString();
    };
    install();
    const QString bin = prefix + QStringLiteral("/bin");
    const QString database = bin + QStringLiteral("/Database/quilloraDB.abs");
    ASSERT_TRUE(QFileInfo::exists(bin + QStringLiteral("/quillora")));
    ASSERT_TRUE(QFileInfo::exists(bin + QStringLiteral("/update")));
    EXPECT_EQ(fileBytes(database), fileBytes(TestSupport::databaseTemplate()));

    // The installed program starts from its own folder on that database.
    const auto start = [&] {
        const QString output = box.file(QStringLiteral("stderr.txt"));
        QFile::remove(output);
        QProcess quillora;
        QProcessEnvironment env = programEnvironment(box);
        env.insert("QUILLORA_STARTUP_PROBE", "1");
        quillora.setProcessEnvironment(env);
        quillora.setWorkingDirectory(bin);
        quillora.setStandardErrorFile(output);
        quillora.start(bin + QStringLiteral("/quillora"), {});
        if (!quillora.waitForFinished(60000))
            quillora.kill();
        return startsIn(output);
    };
    QList<Start> starts = start();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].counter, QStringLiteral("(0 of 0)"));
    EXPECT_EQ(starts[0].database, database);

    // Installing again keeps the user's database with its blogs.
    QFile::remove(database);
    makeUserDatabase(database, {"Mine"});
    install();
    EXPECT_EQ(blogCount(database), 1);
    starts = start();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].counter, QStringLiteral("(1 of 1)"));
}
