// The busy window: shown by its first message, busy cursor only while a
// message was shown, back to normal when it closes.
#include "Uflog.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

bool busyCursorShown()
{
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

TEST(BusyWindow, MessageShowsTheWindowAndTheBusyCursor)
{
    TfLog log;
    EXPECT_FALSE(log.isVisible());
    log.LogMessage(QStringLiteral("Scheduling..."));
    EXPECT_TRUE(log.isVisible());
    EXPECT_EQ(log.text(), "Scheduling...");
    EXPECT_EQ(log.findChild<QLabel *>("lLog")->text(), "Scheduling...");
    EXPECT_TRUE(busyCursorShown());
    log.LogMessage(QStringLiteral("step 2"));  // only the text changes
    EXPECT_TRUE(log.isVisible());
    EXPECT_EQ(log.text(), "step 2");
    log.HideLog();
    EXPECT_FALSE(log.isVisible());
    EXPECT_FALSE(busyCursorShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BusyWindow, ShowLogAloneLeavesTheCursorAndEmptiesTheText)
{
    TfLog log;
    log.LogMessage(QStringLiteral("old"));
    log.HideLog();
    log.ShowLog();
    EXPECT_TRUE(log.isVisible());
    EXPECT_TRUE(log.text().isEmpty());
    EXPECT_FALSE(busyCursorShown());
    log.HideLog();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BusyWindow, DesignedShape)
{
    TfLog log;
    EXPECT_EQ(log.size(), QSize(409, 90));
    EXPECT_TRUE(log.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(log.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NE(log.findChild<QWidget *>("animator"), nullptr);
}

} // namespace
