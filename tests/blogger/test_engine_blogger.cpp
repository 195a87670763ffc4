// The Poster Engine's Blogger road with a real connector against the
// Blogger-style HTTPS server on loopback.
#include "Blogger.h"
#include "BloggerFixture.h"
#include "Clock.h"
#include "EngineHarness.h"
#include "InDoubt.h"
#include "NetSettings.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "ThreadedFeedback.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using BloggerTesting::BloggerServer;
using TestSupport::Sandbox;

namespace {

// Each test gets its own sandbox with an open database and a loopback Blogger-style server built
// on that sandbox. The server's recorded requests outlive the loop cases inside a test, so those
// tests compare counts against a saved size.
class BloggerEngineTest : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }
    // Clearing the now function undoes the fixed dates set in the rate-limit test, so later tests
    // read the real clock again.
    void TearDown() override { Clock::setNowFunction({}); }

    // A Blogger blog whose post address is the server's.
    int bloggerBlog(const QString &title, const QString &password = BloggerTesting::kPassword)
    {
        // The row is made as type "BL" via "XMLRPC" and then given the server's user, a password
        // and the server's post address. Passing another password lets a test make the login fail.
        const int id = Rows::blog("BL", "XMLRPC", title);
        Db::Query(QStringLiteral("update blogs set Username = ?, Password = ?, BlogPostURL = ? where Blog_id = ?"),
                  {BloggerTesting::kUser, password, server.postUrl(), id})
            .exec();
        return id;
    }

    // Keeps the server's recorded requests whose path matches, in the order the server recorded
    // them.
    QList<QJsonObject> requestsTo(const QString &path) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : server.requests())
            if (r.value("path").toString() == path)
                out << r;
        return out;
    }
    // Every login goes to ClientLogin. Every entry is posted to feed 1001's default posts path,
    // which is the address each blog made here points at.
    QList<QJsonObject> logins() const { return requestsTo("/accounts/ClientLogin"); }
    QList<QJsonObject> entries() const { return requestsTo("/feeds/1001/posts/default"); }

    // Runs with one real connector for the blog.
    struct Run {
        // The members are built in declaration order: run, recorded, feedback, blogger. So the
        // recording feedback exists before the threaded feedback's lambdas can reach it, and the
        // connector is built on a finished feedback. The constructor body then makes this
        // connector the engine's only Blogger connector.
        Run(int blogId)
            : feedback(
                &run.worker, [this](const QString &text) { recorded.status(text); },
                [this]() -> Feedback & { return recorded; }),
              blogger(blogId, feedback)
        {
            run.engine.bloggers = {&blogger};
        }
        EngineRun run;
        TestSupport::RecordingFeedback recorded{MsgNo};
        ThreadedFeedback feedback;
        TdmBlogger blogger;
    };

    Sandbox box;
    // Declared after box, so the sandbox is already built when the server is constructed on it.
    BloggerServer server{box};
};

// Collects the term attribute of each category element in document order. The loop steps into the
// entry element instead of skipping it, so categories inside the entry are found. Any other
// element is skipped whole. For example, "<entry><title>x</title><category term=\"a\"/></entry>"
// gives ["a"]. The reader decodes entities, so "m &amp; m" comes back as "m & m".
QStringList terms(const QString &entry)
{
    QStringList out;
    QXmlStreamReader xml(entry);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("category")) {
            out << xml.attributes().value("term").toString();
            xml.skipCurrentElement();
        } else if (xml.name() != QLatin1String("entry")) {
            xml.skipCurrentElement();
        }
    }
    return out;
}

TEST_F(BloggerEngineTest, TwoPostsOfOneBlogLogInOnceAndCarryTheirLabels)
{
    const int blog = bloggerBlog("My Blogger");
    // The first post gets three tags, in an order that is not sorted. The test checks that the
    // labels go out in insertion order and that the ampersand survives escaping.
    const int first = Rows::post(blog, "first");
    // Only the second post is given a date. So only its entry is expected to carry a published
    // element, and the first entry must have none.
    const int second = Rows::post(blog, "second", "R", QDate(2030, 1, 2));
    for (const char *tag : {"zeta", "alpha", "m & m"})
        Db::Query(QStringLiteral("insert into tags (post_id, tag) values (?, ?)"), {first, QString(tag)}).exec();

    Run r(blog);
    ASSERT_TRUE(r.run.passes(2));
    EXPECT_EQ(Rows::status(first), "P");
    EXPECT_EQ(Rows::status(second), "P");
    // Two posts to the same blog share one ClientLogin request.
    EXPECT_EQ(logins().size(), 1);
    const auto posted = entries();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(terms(posted[0].value("body").toString()), QStringList({"zeta", "alpha", "m & m"}));
    EXPECT_TRUE(terms(posted[1].value("body").toString()).isEmpty());
    EXPECT_FALSE(posted[0].value("body").toString().contains("<published>"));
    EXPECT_TRUE(posted[1].value("body").toString().contains("<published>2030-01-02T"));
    EXPECT_EQ(r.run.host.count("Post OK!"), 2);
    EXPECT_TRUE(r.recorded.boxes.isEmpty());
    EXPECT_TRUE(r.recorded.statuses.contains("Logging in to your account"));
}

TEST_F(BloggerEngineTest, RateLimitedBlogIsSkippedTodayAndTriedOnALaterDay)
{
    // Fixing the clock at noon on one day makes the rate-limit date predictable.
    Clock::setNowFunction([] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0)); });
    const QString skip = QStringLiteral("Blogger Exceeded daily limit, skipping post for blog 'Limited'");
    const int blog = bloggerBlog("Limited");
    const int post = Rows::post(blog, "p");
    // Until clearAnswers, every entry is answered 400 with the rate-limit text.
    server.setAnswer("/feeds/1001/posts/default", 400, BloggerTesting::kRateLimitText);

    Run r(blog);
    int triedToday = -1;
    // The predicate is polled repeatedly. Once the same-day skip line has been logged three times,
    // it saves how many entries reached the server, drops the canned answer and moves the clock to
    // just after midnight of the next day. The run ends at the first "Post OK!".
    const bool done = r.run.runUntil([&] {
        if (triedToday < 0 && r.run.host.count(skip) >= 3) {
            // Three skips in one day; then the next day comes.
            triedToday = int(entries().size());
            server.clearAnswers();
            Clock::setNowFunction([] { return QDateTime(QDate(2026, 6, 2), QTime(0, 1)); });
        }
        return r.run.host.count("Post OK!") >= 1;
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(triedToday, 1);  // refused once, then skipped without asking the service
    // Two entries in all: the one refused on the first day and the one accepted on the next.
    EXPECT_EQ(entries().size(), 2);
    EXPECT_EQ(Rows::status(post), "P");
    // The connector keeps the day of the refusal as its limit date, even after the next day's
    // success.
    EXPECT_EQ(r.blogger.rateLimitDate, QDate(2026, 6, 1));
    EXPECT_TRUE(r.recorded.boxes.isEmpty());
    EXPECT_EQ(logins().size(), 1);
}

// An entry that never reached the service (nobody on the port, no such
// host, a certificate not trusted, so no login) or that the service refused
// (400, 403 and 404 answers) is not in doubt: the post stays queued without
// a claim, the log says so, and the engine stops. Against the working
// service the next run posts it once.
TEST_F(BloggerEngineTest, RefusedOrNeverSentIsNotInDoubt)
{
    const QString refused = QStringLiteral("Unable to post via remote control for the blog \"Refused\"");
    const QString caFile = Settings::text(NetSettings::CaFile);
    const QString entryPath = QStringLiteral("/feeds/1001/posts/default");
    struct Case {
        const char *name;
        QString postUrl;  // empty: the service's
        int status;  // the service's answer to the entry (0: as usual)
        bool trusted;  // the service's certificate
        QStringList tail;  // the end of the log
        const char *box;  // the start of the one box shown, or of the status that says why
    } cases[] = {
        {"nobody on the port",
         QStringLiteral("https://127.0.0.1:%1/feeds/1001/posts/default").arg(TestSupport::unusedPort()),
         0,
         true,
         {refused, "Nothing to do", "Stopped - 1"},
         "An error Occurred in publishing p\r\n\r\nSocket Error # 10061 Connection refused"},
        {"no such host",
         "https://no-such-host.invalid/feeds/1001/posts/default",
         0,
         true,
         {refused, "Nothing to do", "Stopped - 1"},
         "An error Occurred in publishing p\r\n\r\nSocket Error # 11001"},
        {"certificate not trusted",
         {},
         0,
         false,
         {"Error logging in to blog 'Refused'", "Stopped - 2"},
         "Logging in failed: The server's certificate was not accepted"},
        {"400 from the service",
         {},
         400,
         true,
         {refused, "Nothing to do", "Stopped - 1"},
         "An error Occurred in publishing p\r\n\r\n"},
        {"403 from the service",
         {},
         403,
         true,
         {refused, "Nothing to do", "Stopped - 1"},
         "An error Occurred in publishing p\r\n\r\nHTTP/1.1 403"},
        {"404 from the service",
         {},
         404,
         true,
         {refused, "Nothing to do", "Stopped - 1"},
         "An error Occurred in publishing p\r\n\r\nHTTP/1.1 404"},
    };
    // Each case starts over: articles deleted, canned answers cleared, CA file set or emptied, and
    // a fresh blog row. Older blog rows stay, so entry counts are taken relative to before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from articles")).exec();
        server.clearAnswers();
        if (c.status)
            server.setAnswer(entryPath, c.status, "refused");
        // An empty CA file setting leaves the loopback server's certificate untrusted, so the
        // login fails. The trusted cases put back the saved path.
        Settings::set(NetSettings::CaFile, c.trusted ? caFile : QString());
        const int blog = bloggerBlog("Refused");
        // Only the two unreachable cases replace the post address. One uses a port from
        // unusedPort; the other uses a host under .invalid, which never resolves.
        if (!c.postUrl.isEmpty())
            Db::Query(QStringLiteral("update blogs set BlogPostURL = ? where Blog_id = ?"), {c.postUrl, blog}).exec();
        const int post = Rows::post(blog, "p");
        // The second post shows that the engine stops after the first failure, leaving both posts
        // queued as "R".
        const int other = Rows::post(blog, "q");
        const qsizetype before = entries().size();
        {
            Run r(blog);
            ASSERT_TRUE(r.run.runToStop());
            EXPECT_EQ(Rows::status(post), "R");
            EXPECT_EQ(Rows::status(other), "R");
            EXPECT_FALSE(InDoubt::isClaimed(post));
            const QStringList &log = r.run.host.log;
            // Compares only the last tail.size() log lines. A failed login ends on "Stopped - 2",
            // while a failed entry ends on "Nothing to do" and "Stopped - 1".
            EXPECT_EQ(log.mid(log.size() - c.tail.size()), c.tail);
            // Trusted cases must show exactly one box starting with the case's text. The untrusted
            // case shows no box, so exactly one status line must start with that text. It is
            // escaped so the apostrophe and colon match literally, and anchored with ^.
            if (c.trusted) {
                ASSERT_EQ(r.recorded.boxes.size(), 1);
                EXPECT_TRUE(r.recorded.boxes[0].text.startsWith(QLatin1String(c.box)))
                    << r.recorded.boxes[0].text.toStdString();
            } else {
                // a failed login says why in the status line (and so the log)
                EXPECT_TRUE(r.recorded.boxes.isEmpty());
                EXPECT_EQ(r.recorded.statuses.filter(QRegularExpression("^" + QRegularExpression::escape(c.box))).size(), 1)
                    << r.recorded.statuses.join('\n').toStdString();
            }
        }
        // Only the cases with a canned status reached the service, each with one entry. For
        // example, 403 adds 1 and "nobody on the port" adds 0.
        EXPECT_EQ(entries().size() - before, c.status ? 1 : 0);

        // The service takes it now: posted once.
        server.clearAnswers();
        Settings::set(NetSettings::CaFile, caFile);
        Db::Query(QStringLiteral("update blogs set BlogPostURL = ? where Blog_id = ?"), {server.postUrl(), blog}).exec();
        Run again(blog);
        ASSERT_TRUE(again.run.runUntil([&] { return Rows::status(post) == "P" && Rows::status(other) == "P"; }));
        EXPECT_EQ(entries().size() - before, (c.status ? 1 : 0) + 2);
    }
}

TEST_F(BloggerEngineTest, RefusedLoginStopsTheEngine)
{
    // The wrong password makes the login fail. No entry is sent, the post stays "R", the log ends
    // with the login error and "Stopped - 2", and the single box starts with "403 Forbidden".
    const int blog = bloggerBlog("NoLogin", QStringLiteral("wrong"));
    const int post = Rows::post(blog, "p");

    Run r(blog);
    ASSERT_TRUE(r.run.runToStop());
    EXPECT_EQ(Rows::status(post), "R");
    EXPECT_TRUE(entries().isEmpty());
    const QStringList &log = r.run.host.log;
    EXPECT_EQ(log.mid(log.size() - 2), QStringList({"Error logging in to blog 'NoLogin'", "Stopped - 2"}));
    ASSERT_EQ(r.recorded.boxes.size(), 1);
    EXPECT_TRUE(r.recorded.boxes[0].text.startsWith("403 Forbidden"));
}

// The entry went out and its answer is late or lost. A late answer is
// waited for even after Stop; a lost one stops the engine as an unknown
// outcome, and the entry is never posted a second time by the engine.
TEST_F(BloggerEngineTest, EntryWithoutAnAnswerIsNeverPostedTwice)
{
    // The request time-out is 2, so the 5.0 delay runs past it while the 1.0 delay does not.
    Settings::set(NetSettings::RequestTimeout, 2);
    struct Case {
        const char *name;
        double delay;
        bool drop;
        bool stopWhileWaiting;
        const char *status;
    } cases[] = {
        {"answer after Stop", 1.0, false, true, "P"},
        {"no answer within the time-out", 5.0, false, false, "R"},
        {"connection closed without an answer", 0, true, false, "R"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from articles")).exec();
        server.clearAnswers();
        // The entry is answered only after the delay, or its connection is closed without an
        // answer when drop is set.
        server.setLateAnswer("/feeds/1001/posts/default", c.delay, c.drop);
        const qsizetype before = entries().size();
        const int blog = bloggerBlog("Slow");
        const int post = Rows::post(blog, "p");
        Rows::post(blog, "q");
        Run r(blog);
        bool stopped = false;
        // In the stop case, Stop is asked for once, as soon as the server has recorded the entry.
        // Every case ends when the worker is no longer running, with 20000 as the run's limit.
        ASSERT_TRUE(r.run.runUntil(
            [&] {
                if (c.stopWhileWaiting && !stopped && entries().size() > before) {
                    r.run.worker.stop();
                    stopped = true;
                }
                return !r.run.worker.isRunning();
            },
            20000));
        // In every case exactly one entry reaches the server and "Sending..." is logged once. The
        // second post q is never sent because the engine stops first.
        EXPECT_EQ(entries().size(), before + 1);
        EXPECT_EQ(Rows::status(post), c.status) << r.run.host.log.join('\n').toStdString();
        EXPECT_EQ(r.run.host.count("Sending..."), 1);
        EXPECT_TRUE(r.recorded.boxes.isEmpty());
        const QStringList &log = r.run.host.log;
        // For a post left "R", the line before the final "Stopped - 2" names the post and blog as
        // maybe published.
        if (QString(c.status) == "R")
            EXPECT_TRUE(
                log.value(log.size() - 2).startsWith("The post \"p\" may have been published on the blog \"Slow\" ("))
                << log.value(log.size() - 2).toStdString();
        EXPECT_EQ(log.last(), "Stopped - 2");
    }
}

// The service's answer to an entry decides: "201 Created" is published
// whatever its body holds; a 200 or a gateway's 502 does not say whether the
// entry was created, so the post is in doubt: the engine stops and says so.
TEST_F(BloggerEngineTest, CreatedIsPublishedAndAnyOtherSuccessOrGatewayErrorIsInDoubt)
{
    // A 201 counts as published even with an empty body or cut-off XML. A 200 or a 502 leaves the
    // outcome unknown.
    struct Case {
        const char *name;
        int status;
        const char *body;
        bool published;
    } cases[] = {
        {"201 without a body", 201, "", true},
        {"201 with a body that is not an entry", 201, "<entry><title>cut sh", true},
        {"200", 200, "<entry/>", false},
        {"502 from a gateway", 502, "<html>Bad Gateway</html>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from articles")).exec();
        server.clearAnswers();
        server.setAnswer("/feeds/1001/posts/default", c.status, QString::fromLatin1(c.body));
        const qsizetype before = entries().size();
        const int blog = bloggerBlog("Answers");
        const int post = Rows::post(blog, "p");
        {
            Run r(blog);
            // Published cases wait for one "Post OK!". The others run to the stop and require a
            // "may have been published" log line with the post not "P".
            if (c.published) {
                ASSERT_TRUE(r.run.runUntil([&] { return r.run.host.count("Post OK!") == 1; }))
                    << r.run.host.log.join('\n').toStdString();
                EXPECT_EQ(Rows::status(post), "P");
            } else {
                ASSERT_TRUE(r.run.runToStop()) << r.run.host.log.join('\n').toStdString();
                EXPECT_NE(Rows::status(post), "P");
                EXPECT_EQ(r.run.host.count("Post OK!"), 0);
                EXPECT_FALSE(r.run.host.log.filter("may have been published").isEmpty())
                    << r.run.host.log.join('\n').toStdString();
            }
            EXPECT_TRUE(r.recorded.boxes.isEmpty());
            // Either way exactly one entry was sent, so an unclear answer is never retried within
            // the run.
            EXPECT_EQ(entries().size(), before + 1);
        }
    }
}

}  // namespace
