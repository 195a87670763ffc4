// The news line wired into the main window's foot.
#include "InstallNews.h"
#include "MainWindowHarness.h"
#include "NewsLine.h"
#include "Peer.h"
#include "Settings.h"
#include "Shell.h"
#include "Udmnews.h"

#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A sandbox whose addresses opened by the program are recorded, not opened.
class InstallNews : public testing::Test {
protected:
    // Opens the sandbox's database, then swaps in an opener that only records addresses, so a
    // click on the news line fills `opened` and launches nothing.
    void SetUp() override
    {
        box.openDatabase();
        // setOpener hands back the opener it replaced; TearDown puts it back, so later tests in
        // the process get the previous opener again.
        previousOpener = Shell::setOpener([this](const QString &address) { opened << address; });
    }
    void TearDown() override { Shell::setOpener(previousOpener); }

    // Starts the news service on loopback answering reply, as the program's.
    void serve(const QString &reply)
    {
        // Each call replaces any earlier peer, and the old process is destroyed with its
        // unique_ptr.
        peer = std::make_unique<TestSupport::Peer>(QStringLiteral("news_server.py"),
                                                   QStringList{QStringLiteral("--reply"), reply});
        Settings::set(NewsLine::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1/").arg(peer->port()));
    }

    TestSupport::Sandbox box;
    std::unique_ptr<TestSupport::Peer> peer;
    // Every address the program asked to open, in the order asked.
    QStringList opened;
    Shell::Opener previousOpener;
    SilentFeedback boxes;
};

TEST_F(InstallNews, StartShowsTheNewsOnTheMainWindow)
{
    // The reply uses the [text|link] form that parseReply reads, here giving the text "Fresh news"
    // and the loopback link.
    serve(QStringLiteral("[Fresh news|http://127.0.0.1/fresh]"));
    {
        // The inner block destroys the harness before TearDown restores the opener.
        TestSupport::MainWindowHarness harness(box, boxes, installNews);
        TfMain &main = *harness.main;
        ASSERT_FALSE(main.startupError());
        EXPECT_TRUE(main.pNewsletter->isHidden());
        // installNews must have set the hook, otherwise the news could never start.
        ASSERT_TRUE(main.hooks.startNews);
        // What the main window runs 5 seconds after its first showing.
        main.hooks.startNews();
        // qWaitFor keeps processing events for up to 10000 ms, which gives the asynchronous fetch
        // from the peer time to finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main.pNewsletter->isHidden(); }, 10000));
        EXPECT_FALSE(main.lNewsletter->isHidden());
        EXPECT_EQ(main.lNewsletter->text(), QStringLiteral("Fresh news"));
        // Exactly one TDMNews under the window, so starting the news adds a single one.
        EXPECT_EQ(main.findChildren<TDMNews *>().size(), 1);
        QTest::mouseClick(main.lNewsletter, Qt::LeftButton);
        // The click went through Shell's opener and was only recorded.
        EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1/fresh")});
        EXPECT_TRUE(harness.errors.isEmpty()) << harness.errorText().toStdString();
    }
}

TEST_F(InstallNews, ALongNewsLineLeavesTheWindowWithinTheScreen)
{
    // 10 characters of prefix plus 560 'n' gives 570, which the next line checks.
    const QString text = QStringLiteral("Big news: ") + QString(560, QLatin1Char('n'));
    ASSERT_EQ(text.size(), 570);
    serve(QLatin1Char('[') + text + QStringLiteral("|http://127.0.0.1/big]"));
    {
        TestSupport::MainWindowHarness harness(box, boxes, installNews);
        TfMain &main = *harness.main;
        ASSERT_FALSE(main.startupError());
        // The window's width is what it was before the news, whatever the
        // line's length; its foot holds the whole label.
        const int screenWidth = main.screen()->availableGeometry().width();
        // Measured before the news starts, so the checks below compare against the window as it
        // was without it.
        const int width = main.width();
        const int minimumWidth = main.minimumSizeHint().width();
        main.hooks.startNews();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main.pNewsletter->isHidden(); }, 10000));
        // Leaves 100 ms for the layout to settle after the panel appears.
        QTest::qWait(100);
        EXPECT_EQ(main.width(), width);
        EXPECT_EQ(main.minimumSizeHint().width(), minimumWidth);
        // Proves the text really is wider than the screen, so the elision checks below are not met
        // by a short line.
        EXPECT_GT(main.lNewsletter->fontMetrics().horizontalAdvance(text), screenWidth);
        EXPECT_LE(main.lNewsletter->width(), main.width());
        // The label's right edge, mapped into window coordinates, lies inside the window.
        EXPECT_LE(main.lNewsletter->mapTo(&main, QPoint(main.lNewsletter->width(), 0)).x(), main.width());
        EXPECT_EQ(main.lNewsletter->toolTip(), QStringLiteral("<p>") + text + QStringLiteral("</p>"));
        EXPECT_NE(main.lNewsletter->text(), text);
        // U+2026 is the horizontal ellipsis, so the shown text is cut and ends in it, while the
        // tooltip keeps the full line.
        EXPECT_TRUE(main.lNewsletter->text().endsWith(QChar(0x2026))) << main.lNewsletter->text().toStdString();
        QTest::mouseClick(main.lNewsletter, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1/big")});
    }
}

}
