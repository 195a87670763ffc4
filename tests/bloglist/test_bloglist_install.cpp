// The blog list wired into the main window.
#include "Database.h"
#include "InstallBlogList.h"
#include "MainWindowHarness.h"
#include "Settings.h"
#include "Shell.h"
#include "Ubloglist.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "RecordingFeedback.h"

namespace {

using Boxes = TestSupport::RecordingFeedback;

TEST(InstallBlogList, PickedBlogBecomesCurrentAndF1OpensItsHelp)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    Settings::set(Shell::HelpSiteUrl, QStringLiteral("http://127.0.0.1:9/site/"));
    QStringList opened;
    // Shell::setOpener hands back the opener it replaces, which is put back at the end so later
    // tests get it again; this lambda only records each address instead of opening it.
    const auto previousOpener = Shell::setOpener([&](const QString &address) { opened << address; });
    QList<int> ids;
    for (const char *title : {"First", "Second", "Third"}) {
        Db::Query q(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('BL', ?, 'EMAIL')"),
                    {QString::fromLatin1(title)});
        q.exec();
        ids << q.lastInsertId().toInt();
    }

    Boxes boxes;
    {
        TestSupport::MainWindowHarness harness(box, boxes, installBlogList);
        TfMain *main = harness.main.get();
        ASSERT_FALSE(main->startupError());
        ASSERT_NE(fBlogList, nullptr);
        // Right after startup the main window's blogs dataset sits on the first blog inserted, the
        // lowest id.
        ASSERT_EQ(main->tbBlogs.value(QStringLiteral("Blog_id")).toInt(), ids[0]);

        // A zero-delay timer fires only once the event loop runs, so this lambda drives the blog
        // list from inside trigger() below, and the checks after trigger() see what it did.
        QTimer::singleShot(0, [&] {
            // Upper-case "THIRD" finds the blog titled "Third", so the search ignores case.
            fBlogList->eBlogTitle->setText(QStringLiteral("THIRD"));
            fBlogList->btnNext->click();
            QTest::keyClick(fBlogList->btnNext, Qt::Key_F1);
            fBlogList->AdvGlowButton1->click();
        });
        main->ViewBlogList->trigger();
        EXPECT_EQ(main->tbBlogs.value(QStringLiteral("Blog_id")).toInt(), ids[2]);
        // The help site setting, then "help/index.htm#page=", then the page name with its space
        // written as %20.
        EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:9/site/help/index.htm#page=Find%20Blogs.htm")});

        // A search without match says so through the main window's boxes;
        // Cancel leaves the current blog.
        QTimer::singleShot(0, [&] {
            fBlogList->eBlogTitle->setText(QStringLiteral("nothing"));
            fBlogList->btnNext->click();
            fBlogList->AdvGlowButton2->click();
        });
        main->ViewBlogList->trigger();
        EXPECT_EQ(main->tbBlogs.value(QStringLiteral("Blog_id")).toInt(), ids[2]);
        EXPECT_TRUE(boxes.texts.contains(QStringLiteral("No Record Found")));
        EXPECT_TRUE(harness.errors.isEmpty()) << harness.errorText().toStdString();
    }
    // Destroying the harness at the end of the block sets fBlogList back to null.
    EXPECT_EQ(fBlogList, nullptr);
    Shell::setOpener(previousOpener);
}

}
