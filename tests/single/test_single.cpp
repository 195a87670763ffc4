// The single running copy's lock.
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST_F(SingleInstanceTest, LockFolderIsTheUsersOwn)
{
    EXPECT_EQ(SingleInstance::lockFolder(), dir.path());
    EXPECT_NE(SingleInstance::lockFolder(), QDir::tempPath());
}

} // namespace
