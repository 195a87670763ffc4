// The single running copy's lock.
#include "SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A private runtime folder for the lock (what $XDG_RUNTIME_DIR is for a user).
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        old = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", old); }

    QTemporaryDir dir;
    QByteArray old;
};

TEST_F(SingleInstanceTest, OneHolderAtATimeAndFreeAgainAfterIt)
{
    auto first = std::make_unique<SingleInstance>();
    ASSERT_TRUE(first->acquire());
    EXPECT_EQ(QFileInfo(first->lockPath()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    SingleInstance second;
    EXPECT_FALSE(second.acquire());
    first.reset();
    SingleInstance third;
    EXPECT_TRUE(third.acquire());
}

TEST_F(SingleInstanceTest, LockOfAProcessThatIsGoneDoesNotBlock)
{
    // A lock written by a copy that crashed: its process no longer exists.
    QProcess gone;
    gone.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const QString path = QDir(dir.path()).filePath("quillora.lock");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(deadPid) + "\nquillora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    SingleInstance next;
    EXPECT_TRUE(next.acquire());
}

// A lock file that no running process holds is stale whatever it names: no
// owner (a copy died while writing it, a full disk), a live process of
// another host, machine or boot (a folder restored from a backup, moved
// after a crash), a live process of this one that is no copy of ours, or
// the very text of a live lock, copied along with its folder.
TEST_F(SingleInstanceTest, LockFileThatNoProcessHoldsIsStale)
{
    const QByteArray livePid = QByteArray::number(qint64(::getpid()));
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    SingleInstance live(QStringLiteral("live"), dir.path() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(live.acquire());
    struct Case {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"empty", ""},
        {"cut short", "4"},
        {"not a lock", QByteArray("\xff\xfe garbage\n\0\n", 13)},
        {"another host's live process", livePid + "\nquillora\nother-host\n0123456789abcdef\nboot-a\n"},
        {"another machine of this name", livePid + "\nquillora\n" + host + "\n0123456789abcdef\nboot-b\n"},
        {"a live process that is no copy", "1\nquillora\n" + host + "\n"},
        {"a live lock's copy",
         [&] {
             QFile f(live.lockPath());
             return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
         }()},
    };
    const QString path = QDir(dir.path()).filePath("quillora.lock");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
            f.flush();
            // left behind a while ago
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        }
        EXPECT_FALSE(SingleInstance::isHeld(path));
        auto next = std::make_unique<SingleInstance>();
        EXPECT_TRUE(next->acquire());
        EXPECT_TRUE(SingleInstance::isHeld(path));
        SingleInstance second;
        EXPECT_FALSE(second.acquire(0));  // the new holder's lock is a real one
        EXPECT_TRUE(second.heldElsewhere());
    }
    EXPECT_TRUE(SingleInstance::isHeld(live.lockPath()));
}

// A live copy whose lock file lost its content still refuses a second copy:
// the file is held, so it is not stale.
TEST_F(SingleInstanceTest, HeldLockFileWithoutAnOwnerStillRefuses)
{
    SingleInstance first;
    ASSERT_TRUE(first.acquire());
    {
        QFile f(first.lockPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    SingleInstance second;
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(QFile::exists(first.lockPath()));
}

TEST_F(SingleInstanceTest, LockFolderIsTheUsersOwn)
{
    EXPECT_EQ(SingleInstance::lockFolder(), dir.path());
    EXPECT_NE(SingleInstance::lockFolder(), QDir::tempPath());
}

}  // namespace
