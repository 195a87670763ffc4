// The news line wired into the main window's foot.
#include "InstallNews.h"
#include "MainWindowHarness.h"
#include "Peer.h"
#include "Settings.h"
#include "Shell.h"
#include "Udmnews.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(InstallNews, StartShowsTheNewsOnTheMainWindow)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    TestSupport::Peer peer(QStringLiteral("news_server.py"),
                           {QStringLiteral("--reply"), QStringLiteral("[Fresh news|http://127.0.0.1/fresh]")});
    Settings::set(QLatin1String(Settings::NewsServiceUrl), QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()));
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
        EXPECT_FALSE(main.pNewsletter->isHidden());
        EXPECT_FALSE(main.lNewsletter->isHidden());
        EXPECT_EQ(main.lNewsletter->text(), QStringLiteral("Fresh news"));
        EXPECT_EQ(main.findChildren<TDMNews *>().size(), 1);
        QTest::mouseClick(main.lNewsletter, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1/fresh")});
        EXPECT_TRUE(harness.errors.isEmpty()) << harness.errorText().toStdString();
    }
    Shell::setOpener(previousOpener);
}

}
