// The Poster Engine sends the queued posts of a WordPress blog through a real
// TdmWordPress to a real WordPress and marks them posted.
#include "EngineHarness.h"
#include "InDoubt.h"
#include "NetSettings.h"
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
        Settings::set(TdmWordPress::RequestTimeoutKey, 20);
    }

    int wordPressBlog(const QString &password, const QString &pings, const QString &host = WordPressPeer::host())
    {
        const int id = Rows::blog("WP", "XMLRPC", "Engine blog");
        Db::Query(QStringLiteral("update blogs set Username = ?, Password = ?, WPHost = ?, WPPage = '/xmlrpc.php',"
                                 " WPPort = 80, WPUseSSL = 0, pingURL = ? where Blog_id = ?"),
                  {User, Protect::protect(password), host, pings, id})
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
                                   " where p.post_type = 'post' and p.post_title like '%"
                                   + marker
                                   + "%'"
                                     " order by p.ID");
    ASSERT_EQ(rows.size(), 2);
    const QStringList a = rows[0].split('\t'), b = rows[1].split('\t');
    EXPECT_EQ(
        a,
        QStringList({"[norm]First " + marker, "publish", "2021-05-06", "http://127.0.0.1:9/engine-ping", "Child Category"}));
    ASSERT_EQ(b.size(), 5);
    EXPECT_EQ(b[0], "[norm]Second " + marker);
    EXPECT_EQ(b[1], "publish");
    EXPECT_EQ(b[4], "Parent Category");
}

// A post whose request never reached the blog (nobody on the port, no such
// host, a certificate not trusted) or that the blog refused (404 and 403
// answers, an XML-RPC fault) is not in doubt: it stays queued without a
// claim, the log says why, and the engine stops. Against the working blog
// the next run sends it once.
TEST_F(WordPressEngineTest, RefusedOrNeverSentIsNotInDoubt)
{
    RawServer forbidden("HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nForbidden");
    const QString refused = QStringLiteral("Unable to post via remote control for the blog \"Engine blog\"");
    struct Case {
        const char *name;
        QString host, page;
        bool useSsl;
        QString password;
        QString line;  // the refusal line
    } cases[] = {
        {"nobody on the port", QStringLiteral("127.0.0.1:%1").arg(TestSupport::unusedPort()), "/xmlrpc.php", false, Password,
         refused + ": Socket Error # 10061 Connection refused"},
        {"no such host", "no-such-host.invalid", "/xmlrpc.php", false, Password,
         refused + ": Socket Error # 11001 Host not found"},
        {"certificate not trusted", WordPressPeer::tlsHost(), "/xmlrpc.php", true, Password,
         refused + ": The server's certificate was not accepted"},
        {"404 from the blog", WordPressPeer::host(), "/no-such-page.php", false, Password,
         refused + ": HTTP 404 from http://" + WordPressPeer::host() + "/no-such-page.php"},
        {"403 from the blog", QStringLiteral("127.0.0.1:%1").arg(forbidden.port()), "/xmlrpc.php", false, Password,
         refused + QStringLiteral(": HTTP 403 from http://127.0.0.1:%1/xmlrpc.php").arg(forbidden.port())},
        {"a fault: the password refused", WordPressPeer::host(), "/xmlrpc.php", false, "wrong password", refused},
    };
    Settings::set(NetSettings::CaFile, QString());  // the blog's TLS certificate is not trusted
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from articles")).exec();
        const QString marker = QUuid::createUuid().toString(QUuid::Id128).left(10);
        const int blog = wordPressBlog(c.password, QString(), c.host);
        const int post = Rows::post(blog, "Refused " + marker);
        TestSupport::RecordingFeedback statuses;
        {
            EngineRun run;
            TdmWordPress wp(blog, c.host, c.page, 80, c.useSsl, statuses);
            run.engine.wordpress.push_back(&wp);
            ASSERT_TRUE(run.runToStop(60000)) << run.host.log.join('\n').toStdString();
            EXPECT_EQ(Rows::status(post), "R");
            EXPECT_FALSE(InDoubt::isClaimed(post));
            const QStringList &log = run.host.log;
            ASSERT_GE(log.size(), 3);
            EXPECT_TRUE(log[log.size() - 3].startsWith(c.line)) << log.join('\n').toStdString();
            EXPECT_EQ(log.mid(log.size() - 2), QStringList({"Nothing to do", "Stopped - 1"}));
            EXPECT_EQ(log.filter("may have been published").size(), 0);
        }
        if (c.password != Password)
            EXPECT_TRUE(statuses.statuses.contains("Please check file wp-fault.log"));

        // The blog takes it now: sent once.
        const QString wanted =
            QStringLiteral("select count(*) from wp_posts where post_type = 'post' and post_title like '%") + marker + "%'";
        EXPECT_EQ(query(wanted), QStringList{"0"});
        Db::Query(QStringLiteral("update blogs set Password = ? where Blog_id = ?"), {Protect::protect(Password), blog})
            .exec();
        EngineRun again;
        TdmWordPress wp(blog, WordPressPeer::host(), "/xmlrpc.php", 80, false, connectorFeedback);
        again.engine.wordpress.push_back(&wp);
        ASSERT_TRUE(again.runUntil([&] { return Rows::status(post) == "P"; }, 60000))
            << again.host.log.join('\n').toStdString();
        EXPECT_EQ(query(wanted), QStringList{"1"});
    }
}

// A gateway between the program and the blog forwards the post, the blog
// creates it, and the answer that comes back does not say so: a "504
// Gateway Timeout", or the blog's reply cut short on a closing connection.
// The post is in doubt: the engine stops without marking it and says so,
// and the blog has the post once.
TEST_F(WordPressEngineTest, PostBehindAGatewayThatLosesTheAnswerIsInDoubt)
{
    const struct {
        const char *name;
        const char *mode;
    } cases[] = {{"504 after forwarding", "504"}, {"reply cut short", "cut"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from articles")).exec();
        const QString marker = QUuid::createUuid().toString(QUuid::Id128).left(10);
        const QString forwarded = box.file(QStringLiteral("gateway-%1.log").arg(c.mode));
        TestSupport::Peer gateway(QStringLiteral("wp_gateway.py"),
                                  {"--upstream", WordPressPeer::host(), "--mode", c.mode, "--log", forwarded});
        const QString gatewayHost = QStringLiteral("127.0.0.1:%1").arg(gateway.port());
        const int blog = wordPressBlog(Password, QString(), gatewayHost);
        const int post = Rows::post(blog, "Gateway " + marker);
        EngineRun run;
        TdmWordPress wp(blog, gatewayHost, "/xmlrpc.php", 80, false, connectorFeedback);
        run.engine.wordpress.push_back(&wp);
        ASSERT_TRUE(run.runToStop(60000)) << run.host.log.join('\n').toStdString();
        EXPECT_EQ(run.host.count("Post OK!"), 0);
        EXPECT_NE(Rows::status(post), "P");
        EXPECT_FALSE(run.host.log.filter("may have been published").isEmpty()) << run.host.log.join('\n').toStdString();
        EXPECT_EQ(TestSupport::readFile(forwarded).count('\n'), 1) << "the post went to the blog again";
        EXPECT_EQ(query("select count(*) from wp_posts where post_type = 'post' and post_title like '%" + marker + "%'"),
                  QStringList{"1"});
    }
}

}  // namespace
