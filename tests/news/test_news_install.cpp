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

TEST(InstallNews, StartShowsTheNewsOnTheMainWindow)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    TestSupport::Peer peer(QStringLiteral("news_server.py"),
                           {QStringLiteral("--reply"), QStringLiteral("[Fresh news|http://127.0.0.1/fresh]")});
    Settings::set(NewsLine::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()));
    QStringList opened;
    const auto previousOpener = Shell::setOpener([&](const QString &address) { opened << address; });
    SilentFeedback boxes;
    {
        TestSupport::MainWindowHarness harness(box, boxes, installNews);
        TfMain &main = *harness.main;
        ASSERT_FALSE(main.startupError());
        EXPECT_TRUE(main.pNewsletter->isHidden());
        ASSERT_TRUE(main.hooks.startNews);
        // What the main window runs 5 seconds after its first showing.
        main.hooks.startNews();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main.pNewsletter->isHidden(); }, 10000));
        EXPECT_FALSE(main.lNewsletter->isHidden());
        EXPECT_EQ(main.lNewsletter->text(), QStringLiteral("Fresh news"));
        EXPECT_EQ(main.findChildren<TDMNews *>().size(), 1);
        QTest::mouseClick(main.lNewsletter, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1/fresh")});
        EXPECT_TRUE(harness.errors.isEmpty()) << harness.errorText().toStdString();
    }
    Shell::setOpener(previousOpener);
}

TEST(InstallNews, ALongNewsLineLeavesTheWindowWithinTheScreen)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    const QString text = QStringLiteral("Big news: ") + QString(560, QLatin1Char('n'));
    ASSERT_EQ(text.size(), 570);
    TestSupport::Peer peer(QStringLiteral("news_server.py"),
                           {QStringLiteral("--reply"), QLatin1Char('[') + text + QStringLiteral("|http://127.0.0.1/big]")});
    Settings::set(NewsLine::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()));
    QStringList opened;
    const auto previousOpener = Shell::setOpener([&](const QString &address) { opened << address; });
    SilentFeedback boxes;
    {
        TestSupport::MainWindowHarness harness(box, boxes, installNews);
        TfMain &main = *harness.main;
        ASSERT_FALSE(main.startupError());
        // The window's width is what it was before the news, whatever the
        // line's length; its foot holds the whole label.
        const int screenWidth = main.screen()->availableGeometry().width();
        const int width = main.width();
        const int minimumWidth = main.minimumSizeHint().width();
        main.hooks.startNews();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main.pNewsletter->isHidden(); }, 10000));
        QTest::qWait(100);
        EXPECT_EQ(main.width(), width);
        EXPECT_EQ(main.minimumSizeHint().width(), minimumWidth);
        EXPECT_GT(main.lNewsletter->fontMetrics().horizontalAdvance(text), screenWidth);
        EXPECT_LE(main.lNewsletter->width(), main.width());
        EXPECT_LE(main.lNewsletter->mapTo(&main, QPoint(main.lNewsletter->width(), 0)).x(), main.width());
        EXPECT_EQ(main.lNewsletter->toolTip(), text);
        EXPECT_NE(main.lNewsletter->text(), text);
        EXPECT_TRUE(main.lNewsletter->text().endsWith(QChar(0x2026))) << main.lNewsletter->text().toStdString();
        QTest::mouseClick(main.lNewsletter, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1/big")});
    }
    Shell::setOpener(previousOpener);
}

}
