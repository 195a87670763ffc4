#include "ActivityLog.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ActivityLog;

namespace {

int lineCount(const QString &path)
{
    const QString text = TestSupport::readFile(path);
    return int(text.count(QStringLiteral("\r\n")));
}

TEST(ActivityLog, StampIsYearDayMonth)
{
    EXPECT_EQ(stampedLine(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), "text"), QString("[2026/05/03 14:07:09 ] - text"));
    EXPECT_EQ(stampedLine(QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0)), ""), QString("[2026/31/12 00:00:00 ] - "));
}

TEST(ActivityLog, ViewDropsThe801OldestPastAThousand)
{
    QStringList view;
    for (int i = 0; i < 1000; ++i)
        appendToView(view, QString::number(i));
    appendToView(view, "1000");
    EXPECT_EQ(view.size(), 1001);  // 1000 before: nothing removed
    appendToView(view, "new");
    ASSERT_EQ(view.size(), 201);
    EXPECT_EQ(view.first(), "801");
    EXPECT_EQ(view.at(200), "new");
}

TEST(LogFileWriter, FilesTakeTurnsEvery1001Lines)
{
    QTemporaryDir dir;
    const QString log1 = dir.filePath("log1.txt"), log2 = dir.filePath("log2.txt");
    {
        LogFileWriter w(dir.path());
        for (int i = 1; i <= 1001; ++i)
            w.write(QStringLiteral("line %1").arg(i));
        EXPECT_EQ(lineCount(log1), 1001);
        EXPECT_EQ(lineCount(log2), 0);
        w.write("line 1002");
        EXPECT_EQ(lineCount(log2), 1);
        EXPECT_TRUE(TestSupport::readFile(log2).endsWith("] - line 1002\r\n"));
        for (int i = 1003; i <= 2003; ++i)
            w.write(QStringLiteral("line %1").arg(i));
        // line 2003 emptied log1.txt and is its first line
        EXPECT_EQ(lineCount(log1), 1);
        EXPECT_TRUE(TestSupport::readFile(log1).contains("] - line 2003\r\n"));
        EXPECT_EQ(lineCount(log2), 1001);
    }
    // a new run empties both files at its first line
    LogFileWriter second(dir.path());
    second.write("first of run 2");
    EXPECT_EQ(lineCount(log1), 1);
    EXPECT_EQ(lineCount(log2), 0);
}

TEST(LogFileWriter, MultiLineTextCountsAsOneEntry)
{
    QTemporaryDir dir;
    LogFileWriter w(dir.path());
    for (int i = 0; i < 1001; ++i)
        w.write(QStringLiteral("error\r\nThis error may occur ..."));
    EXPECT_EQ(lineCount(dir.filePath("log1.txt")), 2002);
    w.write("next");
    EXPECT_EQ(lineCount(dir.filePath("log2.txt")), 1);
}

// The files belong to one running copy: a second writer on the same folder
// leaves them alone while the first lives, and once the first has ended it
// writes there at its next batch, the lines it kept first, without emptying
// what the first wrote. Batched lines reach the file at flush().
TEST(LogFileWriter, OneCopyOwnsTheFilesAndAnotherWritesOnceTheyAreFree)
{
    QTemporaryDir dir;
    const QString log1 = dir.filePath("log1.txt");
    auto first = std::make_unique<LogFileWriter>(dir.path());
    first->setBatched(true);
    first->write("of the first copy");
    first->write("second line");
    EXPECT_EQ(lineCount(log1), 0);
    first->flush();
    EXPECT_EQ(lineCount(log1), 2);
    {
        LogFileWriter other(dir.path());
        other.setBatched(true);
        other.write("of another copy");
        other.flush();
        EXPECT_EQ(lineCount(log1), 2);
        EXPECT_FALSE(TestSupport::readFile(log1).contains("another copy"));

        first.reset();  // the first copy ends
        other.write("after the first copy ended");
        EXPECT_EQ(lineCount(log1), 2);  // at the end of the batch
        other.flush();
        const QString text = TestSupport::readFile(log1);
        EXPECT_EQ(lineCount(log1), 4) << text.toStdString();
        const qsizetype a = text.indexOf("] - of the first copy\r\n"), b = text.indexOf("] - second line\r\n"),
                        c = text.indexOf("] - of another copy\r\n"), d = text.indexOf("] - after the first copy ended\r\n");
        EXPECT_TRUE(a >= 0 && a < b && b < c && c < d) << text.toStdString();
        other.setBatched(false);
        other.write("one line at a time");
        EXPECT_EQ(lineCount(log1), 5);
        EXPECT_EQ(lineCount(dir.filePath("log2.txt")), 0);
    }
    LogFileWriter next(dir.path());  // a new run empties them
    next.write("of the next run");
    EXPECT_EQ(lineCount(log1), 1);
}

TEST(LogFileWriter, UnwritableFolderIsSkipped)
{
    LogFileWriter w(QStringLiteral("/proc/no-such-folder"));
    EXPECT_NO_THROW(w.write("nowhere"));
}

}  // namespace
