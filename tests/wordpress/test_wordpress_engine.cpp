// The Poster Engine sends the queued posts of a WordPress blog through a real
// TdmWordPress to a real WordPress and marks them posted.
#include "EngineHarness.h"
#include "Protect.h"
#include "Settings.h"
#include "WordPress.h"
#include "WordPressPeer.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace WordPressPeer;

namespace {

class WordPressEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        box.openDatabase();
        Settings::set(QLatin1String(TdmWordPress::RequestTimeoutKey), 20);
    }

    int wordPressBlog(const QString &password, const QString &pings)
    {
        const int id = Rows::blog("WP", "XMLRPC", "Engine blog");
        Db::Query(QStringLiteral("update blogs set Username = ?, Password = ?, WPHost = ?, WPPage = '/xmlrpc.php',"
                                 " WPPort = 80, WPUseSSL = 0, pingURL = ? where Blog_id = ?"),
                  {User, Protect::protect(password), WordPressPeer::host(), pings, id})
            .exec();
        return id;
    }

    static void addCategory(int post, const QString &name)
    {
        Db::Query(QStringLiteral("insert into categories (post_id, category) values (?, ?)"), {post, name}).exec();
    }

    TestSupport::Sandbox box;
    TestSupport::RecordingFeedback connectorFeedback;
};

TEST_F(WordPressEngineTest, TwoQueuedPostsAreSentAndMarkedPosted)
{
    const QString marker = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const int blog = wordPressBlog(Password, "http://127.0.0.1:9/engine-ping\r\n  ");
    const int first = Rows::post(blog, "First " + marker, "R", QDate(2021, 5, 6));
    const int second = Rows::post(blog, "Second " + marker, "R");
    addCategory(first, "Child Category");
    addCategory(second, "Parent Category");

    EngineRun run;
    TdmWordPress wp(blog, WordPressPeer::host(), "/xmlrpc.php", 80, false, connectorFeedback);
    run.engine.wordpress.push_back(&wp);
    ASSERT_TRUE(run.runUntil([&] { return Rows::status(first) == "P" && Rows::status(second) == "P"; }, 60000))
        << run.host.log.join('\n').toStdString();
    EXPECT_EQ(run.host.count("Post OK!"), 2);
    EXPECT_EQ(run.host.titlesPrepared, QStringList({"First " + marker, "Second " + marker}));
    EXPECT_EQ(Rows::publishOn(first), QDate(2021, 5, 6));
    EXPECT_EQ(connectorFeedback.statuses.count("Making Post ...[OK]"), 2);

    // In WordPress: the normalised titles, dates, categories and the blog's ping address.
    const QStringList rows = query("select p.post_title, p.post_status, date(p.post_date), p.to_ping, t.name"
                                   " from wp_posts p join wp_term_relationships tr on tr.object_id = p.ID"
                                   " join wp_term_taxonomy tt on tt.term_taxonomy_id = tr.term_taxonomy_id"
                                   " and tt.taxonomy = 'category' join wp_terms t on t.term_id = tt.term_id"
                                   " where p.post_type = 'post' and p.post_title like '%" + marker + "%'"
                                   " order by p.ID");
    ASSERT_EQ(rows.size(), 2);
    const QStringList a = rows[0].split('\t'), b = rows[1].split('\t');
    EXPECT_EQ(a, QStringList({"[norm]First " + marker, "publish", "2021-05-06", "http://127.0.0.1:9/engine-ping",
                              "Child Category"}));
    ASSERT_EQ(b.size(), 5);
    EXPECT_EQ(b[0], "[norm]Second " + marker);
    EXPECT_EQ(b[1], "publish");
    EXPECT_EQ(b[4], "Parent Category");
}

TEST_F(WordPressEngineTest, AFaultStopsTheEngineAndLeavesThePostQueued)
{
    const int blog = wordPressBlog("wrong password", QString());
    const int post = Rows::post(blog, "Refused post");

    EngineRun run;
    TdmWordPress wp(blog, WordPressPeer::host(), "/xmlrpc.php", 80, false, connectorFeedback);
    run.engine.wordpress.push_back(&wp);
    ASSERT_TRUE(run.runToStop(60000)) << run.host.log.join('\n').toStdString();
    EXPECT_EQ(Rows::status(post), "R");
    EXPECT_EQ(run.host.count("Unable to post via remote control for the blog \"Engine blog\""), 1);
    EXPECT_TRUE(connectorFeedback.statuses.contains("Please check file wp-fault.log"));
}

} // namespace
