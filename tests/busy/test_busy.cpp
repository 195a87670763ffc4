// The busy window: shown by its first message, busy cursor only while a
// message was shown, back to normal when it closes.
#include "Uflog.h"
#include "WidgetFeedback.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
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

// Whatever font stands in for the designed one, every text shows whole: the
// label holds its wrapped lines and lies inside the window.
TEST(BusyWindow, TheLabelHoldsItsWholeText)
{
    const QString texts[] = {
        QStringLiteral("Checking your blog Remote Control settings..."),
        QStringLiteral("Scheduling..."),
        QStringLiteral("Checking the WordPress blog at the address you typed, then its XML-RPC interface, "
                       "then the account with the user name and password you gave..."),
        QStringLiteral("https://a-rather-long-host-name.example.test/wordpress/xmlrpc.php"),
    };
    TfLog log;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        log.LogMessage(text);
        QCoreApplication::processEvents();
        const QLabel *label = log.findChild<QLabel *>("lLog");
        const QRect room = label->contentsRect();
        const int flags = Qt::AlignCenter | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = QFontMetrics(label->font()).boundingRect(room, flags, text);
        EXPECT_TRUE(room.contains(needed))
            << "needs " << needed.width() << "x" << needed.height() << ", has " << room.width() << "x" << room.height();
        EXPECT_TRUE(log.rect().contains(QRect(label->mapTo(&log, QPoint(0, 0)), label->size())));
        EXPECT_GE(log.width(), 409);
        EXPECT_GE(log.height(), 90);
        EXPECT_TRUE(log.screen()->availableGeometry().contains(log.frameGeometry()));
    }
    log.HideLog();
}

// The busy window stays on top of everything: while a box is shown it steps
// aside and comes back after it, unless it was closed meanwhile.
TEST(BusyWindow, StepsAsideWhileABoxIsShown)
{
    for (const bool closedDuringTheBox : {false, true}) {
        SCOPED_TRACE(closedDuringTheBox ? "closed during the box" : "left open");
        TfLog log;
        log.LogMessage(QStringLiteral("Checking..."));
        ASSERT_TRUE(log.isVisible());
        bool hiddenDuringTheBox = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            hiddenDuringTheBox = !log.isVisible();
            log.LogMessage(QStringLiteral("Checking... [FAILED]"));  // a late status stays behind the box
            hiddenDuringTheBox = hiddenDuringTheBox && !log.isVisible();
            if (closedDuringTheBox)
                log.HideLog();
            box->defaultButton()->click();
        });
        probe.start(10);
        WidgetFeedback(nullptr).error(QStringLiteral("The account test failed"));
        EXPECT_TRUE(hiddenDuringTheBox);
        EXPECT_EQ(log.isVisible(), !closedDuringTheBox);
        EXPECT_EQ(log.text(), QStringLiteral("Checking... [FAILED]"));
    }
}

}  // namespace
