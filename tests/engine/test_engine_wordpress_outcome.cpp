// The WordPress road when the blog's answer is late or lost after the post
// was created: a slow XML-RPC peer on loopback (tests/fixtures/
// slow_xmlrpc_server.py) keeps every request it gets, so the tests count
// the posts the blog received.
#include "EngineHarness.h"
#include "Peer.h"
#include "Protect.h"
#include "Settings.h"
#include "WordPress.h"

#include <QDir>
#include <gtest/gtest.h>

using TestSupport::Peer;
using TestSupport::Sandbox;

namespace {

class WordPressOutcomeTest : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }

    std::unique_ptr<Peer> startPeer(const QStringList &mode)
    {
        QDir(box.file("posts")).removeRecursively();
        return std::make_unique<Peer>(QStringLiteral("slow_xmlrpc_server.py"),
                                      QStringList{"--store", box.file("posts")} + mode);
    }
    int received() const { return int(QDir(box.file("posts")).entryList({"*.xml"}, QDir::Files).size()); }

    // A WordPress blog on the peer with two queued posts; the connector is
    // the program's own.
    struct Blog {
        int id, first, second;
        std::unique_ptr<TdmWordPress> connector;
    };
    Blog blogOn(const Peer &peer)
    {
        Db::Query(QStringLiteral("delete from articles")).exec();
        Blog b;
        b.id = Rows::blog("WP", "XMLRPC", "Slow blog");
        b.first = Rows::post(b.id, "first");
        b.second = Rows::post(b.id, "second");
        b.connector = std::make_unique<TdmWordPress>(b.id, QStringLiteral("127.0.0.1:%1").arg(peer.port()),
                                                     QStringLiteral("/xmlrpc.php"), peer.port(), false, quiet);
        return b;
    }

    Sandbox box;
    SilentFeedback quiet;
};

// Stop pressed while the blog holds back its answer: the request is not cut,
// the answer comes, the post is marked posted and the next one is not sent.
TEST_F(WordPressOutcomeTest, StopWhileTheBlogAnswersDoesNotCutTheRequest)
{
    auto peer = startPeer({"--reply-delay", "1.5"});
    Blog blog = blogOn(*peer);
    EngineRun run;
    run.engine.wordpress = {blog.connector.get()};
    bool stopped = false;
    ASSERT_TRUE(run.runUntil([&] {
        if (!stopped && received() == 1) {
            run.worker.stop();
            stopped = true;
        }
        return stopped && !run.worker.isRunning();
    }));
    EXPECT_EQ(Rows::status(blog.first), "P") << run.host.log.join('\n').toStdString();
    EXPECT_EQ(Rows::status(blog.second), "R");
    EXPECT_EQ(received(), 1);
    EXPECT_EQ(run.host.count("Post OK!"), 1);
    EXPECT_EQ(run.host.log.last(), "Stopped - 2");
}

// The request went out and no answer came (the time-out ran out, or the
// connection closed): the post may be on the blog. The engine stops with a
// message naming it, within the request time-out, and sends nothing again.
TEST_F(WordPressOutcomeTest, NoAnswerStopsTheEngineWithoutSendingAgain)
{
    Settings::set(TdmWordPress::RequestTimeoutKey, 2);
    for (const char *mode : {"--stall", "--drop"}) {
        SCOPED_TRACE(mode);
        auto peer = startPeer({mode});
        Blog blog = blogOn(*peer);
        EngineRun run(100);
        run.engine.wordpress = {blog.connector.get()};
        ASSERT_TRUE(run.runToStop(20000));
        EXPECT_EQ(received(), 1);
        EXPECT_EQ(Rows::status(blog.first), "R");
        EXPECT_EQ(Rows::status(blog.second), "R");
        EXPECT_EQ(run.host.count("Sending..."), 1);
        const QString line = run.host.log.value(run.host.log.size() - 2);
        EXPECT_TRUE(line.startsWith("The post \"first\" may have been published on the blog \"Slow blog\" ("))
            << line.toStdString();
        EXPECT_EQ(run.host.log.last(), "Stopped - 2");
    }
}

// Closing the window while the blog is silent: the engine ends within the
// request time-out, not later, and the post is left for the user to check.
TEST_F(WordPressOutcomeTest, StopDuringASilentRequestEndsWithinTheTimeOut)
{
    Settings::set(TdmWordPress::RequestTimeoutKey, 3);
    auto peer = startPeer({"--stall"});
    Blog blog = blogOn(*peer);
    EngineRun run;
    run.engine.wordpress = {blog.connector.get()};
    QElapsedTimer sinceStop;
    ASSERT_TRUE(run.runUntil([&] {
        if (!sinceStop.isValid() && received() == 1) {
            run.worker.stop();
            sinceStop.start();
        }
        return sinceStop.isValid() && !run.worker.isRunning();
    }));
    EXPECT_LT(sinceStop.elapsed(), 3000 + 2000);  // the time-out and some slack, not the peer's hour
    EXPECT_EQ(received(), 1);
    EXPECT_EQ(Rows::status(blog.first), "R");
    EXPECT_EQ(run.host.count("Post OK!"), 0);
}

}  // namespace
