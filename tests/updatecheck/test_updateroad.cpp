// The update road through the built programs: quillora as the build leaves
// it finds a newer version, starts the updater that lies beside it, and the
// updater fetches the new file (which it refuses: nobody signed it).
#include "Peer.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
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

// The updaters started for this test: processes of the built updater whose
// environment names this test's settings file.
QList<qint64> updatersOf(const QString &settingsFile)
{
    QList<qint64> found;
    const QString updater = QFileInfo(QStringLiteral(QUILLORA_UPDATER)).canonicalFilePath();
    const QByteArray marker = "QUILLORA_SETTINGS=" + settingsFile.toLocal8Bit();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != updater)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            found << pid;
    }
    return found;
}

} // namespace

TEST(UpdateRoad, BuiltProgramStartsTheUpdaterBesideIt)
{
    // The build leaves both programs in one folder.
    const QFileInfo program(QStringLiteral(QUILLORA_BINARY));
    ASSERT_TRUE(QFileInfo::exists(program.absolutePath() + QStringLiteral("/update")))
        << "no updater beside " << program.absoluteFilePath().toStdString();

    TestSupport::Sandbox box;
    QDir(box.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(box.file(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(box.path()).mkpath(QStringLiteral("site"));
    const QByteArray newProgram = QByteArray("#!/bin/sh\necho new program\n") + QByteArray(4096, 'n');
    {
        QFile f(box.file(QStringLiteral("site/quillora-new")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(newProgram);
    }
    const QString log = box.file(QStringLiteral("requests.log"));
    const QString reply = box.file(QStringLiteral("reply.txt"));
    TestSupport::Peer peer(QStringLiteral("update_server.py"),
                           {"--root", box.file(QStringLiteral("site")), "--reply", reply, "--log", log});
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
    {
        QFile f(reply);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[9.9.9.9|" + site + "/quillora-new]").toUtf8());
    }
    Settings::set(QString::fromLatin1(Settings::UpdateServiceUrl), site);
    Settings::set(QString::fromLatin1(Settings::NewsServiceUrl), site);
    const QByteArray builtProgram = fileHash(program.absoluteFilePath());

    QProcess quillora;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", box.file(QStringLiteral("runtime")));
    env.insert("QUILLORA_SETTINGS", box.settingsFile());
    // Every box answers by itself with its default button: Yes to the update.
    env.insert("QUILLORA_BOX_TIMEOUT_MS", "300");
    quillora.setProcessEnvironment(env);
    quillora.setWorkingDirectory(box.path());
    quillora.start(program.absoluteFilePath(), {});
    ASSERT_TRUE(quillora.waitForStarted());

    // The start-up check asks, the answer Yes closes the program...
    const bool ended = quillora.waitForFinished(60000);
    if (!ended)
        quillora.kill();
    ASSERT_TRUE(ended) << quillora.readAllStandardError().toStdString();
    EXPECT_EQ(quillora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillora.exitCode(), 0);

    // ...and the updater beside it downloads the address of the reply.
    const bool fetched = waitFor([&] { return TestSupport::readFile(log).contains(QStringLiteral("/quillora-new")); },
                                 30000);
    const bool updaterEnded = waitFor([&] { return updatersOf(box.settingsFile()).isEmpty(); }, 30000);
    for (qint64 pid : updatersOf(box.settingsFile()))
        ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(fetched) << TestSupport::readFile(log).toStdString();
    // the check's request, then the updater's: the file and its signature
    EXPECT_EQ(TestSupport::readFile(log), QStringLiteral("/demo/update.php?p=quillora\n/quillora-new\n/quillora-new.sig\n"));
    EXPECT_TRUE(updaterEnded);
    // An unsigned file is never installed: the built program is as it was.
    EXPECT_EQ(fileHash(program.absoluteFilePath()), builtProgram);
}
