// The main window's widget-free rules: blog view per kind, balloon titles,
// queue statements and help addresses.
#include "BalloonIcon.h"
#include "BlogView.h"
#include "Database.h"
#include "Error.h"
#include "QueueCommands.h"
#include "Settings.h"
#include "Shell.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Expected output of BlogView::of for one blog kind: which pictures and panels show and whether
// FTP is ticked.
struct ViewCase {
    const char *type, *postVia, *ftpHost;
    bool blogger, emailPicture, email, wp, categories, tags, ftp;
};

// Only "BL" gets the Blogger picture, hint and menu image 12; every other type, "XX" too, gets the
// WordPress hint and image 11. E-mail posting shows the e-mail picture and panel. The WordPress
// panel and categories show only for "WP" over XMLRPC, and tags for any method but e-mail. FTP is
// ticked for any non-empty host, even a single space.
TEST(BlogView, WhatEachKindShows)
{
    const ViewCase cases[] = {
        {"WP", "XMLRPC", "", false, false, false, true, true, true, false},
        {"BL", "XMLRPC", "ftp.example", true, false, false, false, false, true, true},
        {"WP", "EMAIL", "", false, true, true, false, false, false, false},
        {"BL", "EMAIL", " ", true, true, true, false, false, false, true},
        {"XX", "OTHER", "", false, false, false, false, false, true, false},
    };
    for (const ViewCase &c : cases) {
        // The trace puts type and method into every failure inside the loop.
        SCOPED_TRACE(std::string(c.type) + "/" + c.postVia);
        const BlogView v = BlogView::of(c.type, c.postVia, c.ftpHost);
        EXPECT_EQ(v.bloggerPicture, c.blogger);
        EXPECT_EQ(v.typeHint, c.blogger ? "Blog Type: BLOGGER" : "Blog Type: WORDPRESS");
        EXPECT_EQ(v.menuImage, c.blogger ? 12 : 11);
        EXPECT_EQ(v.emailPicture, c.emailPicture);
        EXPECT_EQ(v.postHint, c.emailPicture ? "Post via: EMAIL" : "Post via: REMOTE CONTROL");
        EXPECT_EQ(v.showEmail, c.email);
        EXPECT_EQ(v.showWordPress, c.wp);
        EXPECT_EQ(v.showCategories, c.categories);
        EXPECT_EQ(v.showTags, c.tags);
        EXPECT_EQ(v.ftpTicked, c.ftp);
    }
}

// 16, 48 and 64 give Error, Warning and Info; every other code, 0 and 32 here, falls back to Info.
// The cast lets codes with no enumerator of their own be passed.
TEST(BlogView, BalloonIconAndTitleByIconCode)
{
    const std::tuple<int, BalloonIcon, const char *> cases[] = {{16, BalloonIcon::Error, "Error"},
                                                                {48, BalloonIcon::Warning, "Warning"},
                                                                {64, BalloonIcon::Info, "Info"},
                                                                {0, BalloonIcon::Info, "Info"},
                                                                {32, BalloonIcon::Info, "Info"}};
    for (const auto &[code, shown, title] : cases) {
        EXPECT_EQ(shownIcon(static_cast<BalloonIcon>(code)), shown) << code;
        EXPECT_EQ(balloonTitle(static_cast<BalloonIcon>(code)), title) << code;
    }
}

TEST(QueueCommands, Texts)
{
    // Zero and large counts use the same wording.
    EXPECT_EQ(QueueCommands::counterText(0), "0 posts in queue");
    EXPECT_EQ(QueueCommands::counterText(300), "300 posts in queue");
    EXPECT_EQ(QueueCommands::blogCounterText(2, 5), "(2 of 5)");
}

class QueueStatements : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }
    // Inserts a minimal blog and returns its new id; post does the same for an article with the
    // given status.
    int blog()
    {
        Db::Query q(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', 'XMLRPC', 'b')"));
        return q.exec().lastInsertId().toInt();
    }
    int post(int blogId, const char *status)
    {
        Db::Query q(QStringLiteral("insert into articles (Blog_id, Title, Status) values (?, 't', ?)"),
                    {blogId, QString::fromLatin1(status)});
        return q.exec().lastInsertId().toInt();
    }
    QString status(int id)
    {
        return Db::scalar(QStringLiteral("select Status from articles where Article_id = ?"), {id}).toString();
    }
    TestSupport::Sandbox box;
};

// queueBlogPosts turns only the given blog's N posts into R and returns how many changed, 2 here;
// posted posts and other blogs' posts stay, and queuedCount counts R posts over all blogs.
TEST_F(QueueStatements, QueueOnlyTheBlogsEditorPosts)
{
    const int a = blog(), b = blog();
    const int n1 = post(a, "N"), n2 = post(a, "N"), p = post(a, "P"), other = post(b, "N");
    EXPECT_EQ(QueueCommands::queueBlogPosts(a), 2);
    EXPECT_EQ(status(n1), "R");
    EXPECT_EQ(status(n2), "R");
    EXPECT_EQ(status(p), "P");
    EXPECT_EQ(status(other), "N");
    EXPECT_EQ(QueueCommands::queuedCount(), 2);
}

TEST_F(QueueStatements, TakeBackOneOrAllQueuedPosts)
{
    const int a = blog(), b = blog();
    const int r1 = post(a, "R"), r2 = post(b, "R"), p = post(a, "P");
    // unqueuePost takes the post and the blog it must belong to and returns rows changed: 0 for
    // another blog's post or one not queued, 1 when an R post goes back to N.
    EXPECT_EQ(QueueCommands::unqueuePost(r1, b), 0);  // not that blog's post
    EXPECT_EQ(QueueCommands::unqueuePost(p, a), 0);  // a posted post stays posted
    EXPECT_EQ(QueueCommands::unqueuePost(r1, a), 1);
    EXPECT_EQ(status(r1), "N");
    EXPECT_EQ(status(r2), "R");
    post(a, "R");
    // unqueueAll takes back queued posts of every blog: r2 and the one just added, so 2.
    EXPECT_EQ(QueueCommands::unqueueAll(), 2);
    EXPECT_EQ(status(p), "P");
    EXPECT_EQ(QueueCommands::queuedCount(), 0);
}

TEST_F(QueueStatements, FailureIsAnError)
{
    // With every connection closed the statement fails, and the failure comes out as an Error, not
    // a count.
    Db::closeAll();
    EXPECT_THROW(QueueCommands::queueBlogPosts(1), Error);
}

TEST(ShellAddresses, HelpAndVideoFollowTheSetting)
{
    TestSupport::Sandbox box(false);
    // The site's address as the built-in value writes it, with a closing
    // "/", and without one.
    for (const char *site : {"http://127.0.0.1:9/site/", "http://127.0.0.1:9/site"}) {
        SCOPED_TRACE(site);
        Settings::set(Shell::HelpSiteUrl, QString::fromLatin1(site));
        // The page goes after "#page=" of the help index, with one slash after the site whether or
        // not the setting ends in one.
        EXPECT_EQ(Shell::helpPageAddress("Overview.htm"), "http://127.0.0.1:9/site/help/index.htm#page=Overview.htm");
        EXPECT_EQ(Shell::helpPageAddress(""), "http://127.0.0.1:9/site/help/index.htm#page=");
        EXPECT_EQ(Shell::introVideoAddress(), "http://127.0.0.1:9/site/video2/quillora2.html");
    }
    QStringList opened;
    // setOpener returns the opener it replaces, so it can be put back for the code that runs
    // afterwards.
    const Shell::Opener previous = Shell::setOpener([&](const QString &a) { opened << a; });
    Shell::open(QStringLiteral("http://127.0.0.1/x"));
    Shell::open(QString());  // an empty address opens nothing and says nothing
    Shell::setOpener(previous);
    EXPECT_EQ(opened, QStringList{"http://127.0.0.1/x"});
    EXPECT_FALSE(Shell::programVersion().isEmpty());
}

}  // namespace
