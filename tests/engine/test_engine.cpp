/*
 * Tests the PosterEngine end to end on a real worker thread over the sandbox database, with fake
 * connectors in place of the two remote blog kinds. FakeBlogger and FakeWordPress record every
 * call and return a configurable result. They run an optional onPost hook inside the send, which
 * tests use to throw, to stop the worker or to change the database mid-send. EngineTest opens the
 * database for each test and restores the real clock afterwards, so a setToday lasts only one
 * test. Most tests drive an EngineRun until some passes end or the engine stops, then check the
 * log, article statuses, feedback messages and in-doubt claims.
 */
#include "Clock.h"
#include "EngineHarness.h"
#include "InDoubt.h"
#include "TestSupport.h"

#include "NetError.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using TestSupport::Sandbox;

namespace {

// Answers for the blog id it was built with: Login records the credentials and sets logged to
// loginResult, and PostEntry records the call, runs onPost, then returns postResult or reports a
// rate limit.
class FakeBlogger : public BloggerConnector {
public:
    explicit FakeBlogger(int id) : id(id) {}
    int id;
    bool logged = false;
    bool loginResult = true;
    int postResult = 1;
    bool limitOnPost = false;
    int logins = 0;
    struct Call {
        QString url, title, content;
        QStringList labels;
        QDate date;
    };
    std::vector<Call> posts;

    int GetBlogId() const override { return id; }
    bool IsLogged() const override { return logged; }
    bool Login(const QString &email, const QString &password) override
    {
        ++logins;
        lastEmail = email;
        lastPassword = password;
        logged = loginResult;
        return loginResult;
    }
    int PostEntry(const QString &url, const QString &title, const QString &content, const QStringList &labels,
                  const QDate &date) override
    {
        posts.push_back({url, title, content, labels, date});
        if (onPost)
            onPost();
        // Marks the connector rate-limited for Clock::today and returns 0, which the engine reads
        // as the daily limit rather than as a plain failure.
        if (limitOnPost) {
            rateLimited = true;
            rateLimitDate = Clock::today();
            return 0;
        }
        return postResult;
    }
    QString lastEmail, lastPassword;
    std::function<void()> onPost;  // runs inside each send (may throw)
};

// Records whether a ping list was passed at all in hasPings, so a test can tell no list from an
// empty one.
class FakeWordPress : public WordPressConnector {
public:
    explicit FakeWordPress(int id) : id(id) {}
    int id;
    int result = 1;
    struct Call {
        QString user, password, title, content;
        QStringList labels, categories;
        bool hasPings;
        QStringList pings;
        QDate date;
    };
    std::vector<Call> posts;
    int GetBlogId() const override { return id; }
    int NewPost(const QString &user, const QString &password, const QString &title, const QString &content,
                const QStringList &labels, const QStringList &categories, const QStringList *pingUrls,
                const QDate &date) override
    {
        posts.push_back({user, password, title, content, labels, categories, pingUrls != nullptr,
                         pingUrls ? *pingUrls : QStringList(), date});
        if (onPost)
            onPost();
        return result;
    }
    std::function<void()> onPost;  // runs inside each send (may throw)
};

class EngineTest : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }
    // Restores the real clock, so a day set by setToday cannot leak into the next test.
    void TearDown() override { Clock::setNowFunction({}); }
    static void setToday(const QDate &d)
    {
        // Fixes "now" at noon of the given day, keeping the date clear of midnight.
        Clock::setNowFunction([d] { return QDateTime(d, QTime(12, 0)); });
    }
    Sandbox box;
};

TEST_F(EngineTest, QueueSelectsDueEmailPostsAndEveryRemotePost)
{
    const QDate today(2026, 3, 5);
    const int mail = Rows::blog("WP", "EMAIL");
    const int remote = Rows::blog("BL", "XMLRPC");
    // The lowercase value matches neither EMAIL nor XMLRPC, because PostVia is compared with case.
    const int other = Rows::blog("BL", "email");  // neither value: never selected
    const int undated = Rows::post(mail, "undated");
    const int dueToday = Rows::post(mail, "today", "R", today);
    const int past = Rows::post(mail, "past", "R", today.addDays(-3));
    Rows::post(mail, "tomorrow", "R", today.addDays(1));
    Rows::post(mail, "not queued", "N");
    Rows::post(mail, "posted", "P", today);
    const int future = Rows::post(remote, "remote future", "R", today.addDays(30));
    const int remoteUndated = Rows::post(remote, "remote undated");
    Rows::post(other, "other kind");

    std::vector<int> ids;
    // Expected, in insert order: email posts that are undated or due today or earlier, and every
    // remote post whatever its date; N, P, tomorrow's and other-kind posts stay out.
    for (const QueueRow &r : PosterEngine::selectQueue(today))
        ids.push_back(r.articleId);
    EXPECT_EQ(ids, (std::vector<int>{undated, dueToday, past, future, remoteUndated}));
    // the next day the post of tomorrow is due
    EXPECT_EQ(PosterEngine::selectQueue(today.addDays(1)).size(), 6u);
}

TEST_F(EngineTest, EmptyQueueLogsTwoLinesAPass)
{
    EngineRun run(100);
    // An empty pass logs two lines, so two passes give four; after the stop the last line is
    // "Stopped - 1".
    ASSERT_TRUE(run.passes(2));
    ASSERT_GE(run.host.log.size(), 4);
    EXPECT_EQ(run.host.log.mid(0, 4), QStringList({"Sending...", "Nothing to do", "Sending...", "Nothing to do"}));
    EXPECT_EQ(run.host.log.last(), "Stopped - 1");
}

TEST_F(EngineTest, StopDuringTheWaitEndsQuickly)
{
    // A long pause between passes: a stop during it must end the worker within a second, so the
    // pause has to check the stop flag as it waits.
    EngineRun run(3000);
    ASSERT_TRUE(run.runUntil([&] { return run.host.count("Nothing to do") == 1; }));
    QElapsedTimer t;
    t.start();
    run.worker.stop();
    run.worker.waitFor(5000);
    EXPECT_LT(t.elapsed(), 1000);  // a few hundred ms, with room for a loaded machine
    EXPECT_EQ(run.host.log.last(), "Stopped - 1");
}

TEST_F(EngineTest, BloggerBlogLogsInOnceAndSendsLabelsInOrder)
{
    const int blog = Rows::blog("BL", "XMLRPC", "My Blogger");
    const int first = Rows::post(blog, "first", "R", QDate(2030, 1, 2));
    const int second = Rows::post(blog, "second");
    // The tags go in out of alphabetical order, and the labels must come out in that same
    // insertion order.
    for (const char *tag : {"zeta", "alpha", "mid"})
        Db::Query(QStringLiteral("insert into tags (post_id, tag) values (?, ?)"), {first, QString(tag)}).exec();

    EngineRun run;
    FakeBlogger blogger(blog);
    run.engine.bloggers = {&blogger};
    // Both posts are sent within one login; the first keeps its date and the undated one gets
    // today's on being marked posted.
    ASSERT_TRUE(run.passes(2));
    EXPECT_EQ(blogger.logins, 1);
    EXPECT_EQ(blogger.lastEmail, "user");
    EXPECT_EQ(blogger.lastPassword, "secret");
    ASSERT_EQ(blogger.posts.size(), 2u);
    EXPECT_EQ(blogger.posts[0].labels, QStringList({"zeta", "alpha", "mid"}));
    EXPECT_EQ(blogger.posts[0].date, QDate(2030, 1, 2));
    EXPECT_EQ(blogger.posts[0].url, "https://post.url/feed");
    EXPECT_TRUE(blogger.posts[1].labels.isEmpty());
    EXPECT_FALSE(blogger.posts[1].date.isValid());
    EXPECT_EQ(Rows::status(first), "P");
    EXPECT_EQ(Rows::status(second), "P");
    EXPECT_EQ(Rows::publishOn(first), QDate(2030, 1, 2));  // kept
    EXPECT_EQ(Rows::publishOn(second), Clock::today());  // undated: today
    const QStringList expected{"Sending...", "BL Posting \"first\" via remote control...", "Message Sent! Post Done :)",
                               "Saving status in db..", "Post OK!"};
    EXPECT_EQ(run.host.log.mid(0, 5), expected);
}

TEST_F(EngineTest, RateLimitedBloggerBlogIsSkippedUntilALaterDay)
{
    setToday(QDate(2026, 6, 1));
    const int blog = Rows::blog("BL", "XMLRPC", "Limited");
    const int post = Rows::post(blog, "p");
    FakeBlogger blogger(blog);
    // Every send reports the limit: the blog is tried once, then skipped on each later pass that
    // day, with the skip logged each time.
    blogger.limitOnPost = true;
    {
        EngineRun run;
        run.engine.bloggers = {&blogger};
        ASSERT_TRUE(run.passes(3));
        EXPECT_EQ(blogger.posts.size(), 1u);  // tried once, then skipped
        EXPECT_GE(run.host.count("Blogger Exceeded daily limit, skipping post for blog 'Limited'"), 3);
        // The worker ended through the harness's stop, not by an error of its own.
        EXPECT_TRUE(run.worker.terminated());  // only by our stop
        EXPECT_EQ(Rows::status(post), "R");
    }
    // The next day the same connector, whose limit date is still the old day, is tried again and
    // the post goes out.
    setToday(QDate(2026, 6, 2));
    blogger.limitOnPost = false;
    EngineRun run;
    run.engine.bloggers = {&blogger};
    ASSERT_TRUE(run.passes(1));
    EXPECT_EQ(blogger.posts.size(), 2u);
    EXPECT_EQ(Rows::status(post), "P");
}

TEST_F(EngineTest, FailedRemotePostStopsTheEngine)
{
    const int blog = Rows::blog("BL", "XMLRPC", "Broken");
    const int post = Rows::post(blog, "p");
    Rows::post(blog, "q");
    FakeBlogger blogger(blog);
    // A plain failure (0, no rate limit) stops the engine after the first post, so the second is
    // never tried and both stay R.
    blogger.postResult = 0;
    EngineRun run;
    run.engine.bloggers = {&blogger};
    ASSERT_TRUE(run.runToStop());
    EXPECT_EQ(blogger.posts.size(), 1u);
    EXPECT_EQ(Rows::status(post), "R");
    const QStringList tail = run.host.log.mid(run.host.log.size() - 3);
    EXPECT_EQ(tail,
              QStringList({"Unable to post via remote control for the blog \"Broken\"", "Nothing to do", "Stopped - 1"}));
}

TEST_F(EngineTest, FailedLoginStopsTheEngine)
{
    const int blog = Rows::blog("BL", "XMLRPC", "NoLogin");
    Rows::post(blog, "p");
    FakeBlogger blogger(blog);
    // A refused login stops the engine before any post is sent.
    blogger.loginResult = false;
    EngineRun run;
    run.engine.bloggers = {&blogger};
    ASSERT_TRUE(run.runToStop());
    EXPECT_TRUE(blogger.posts.empty());
    EXPECT_EQ(run.host.log.mid(run.host.log.size() - 2), QStringList({"Error logging in to blog 'NoLogin'", "Stopped - 2"}));
}

TEST_F(EngineTest, BlogWithoutConnectorStopsTheEngine)
{
    // A BL blog with no matching entry in bloggers stops the engine; the second half does the same
    // for a WP blog missing from wordpress.
    const int bl = Rows::blog("BL", "XMLRPC");
    Rows::post(bl, "p");
    EngineRun run;
    ASSERT_TRUE(run.runToStop());
    EXPECT_EQ(run.host.log.mid(run.host.log.size() - 2),
              QStringList({QStringLiteral("Unable to find the blog id %1 in bloggers vector").arg(bl), "Stopped - 2"}));

    // Clearing articles leaves only the WP post queued for the second run.
    Db::Query(QStringLiteral("delete from articles")).exec();
    const int wp = Rows::blog("WP", "XMLRPC");
    Rows::post(wp, "p");
    EngineRun run2;
    ASSERT_TRUE(run2.runToStop());
    EXPECT_EQ(run2.host.log.mid(run2.host.log.size() - 2),
              QStringList({QStringLiteral("Unable to find the blog id %1 in wordpress vector").arg(wp), "Stopped - 2"}));
}

TEST_F(EngineTest, WordPressPostGetsNormalisedTitleCategoriesAndPings)
{
    const int blog = Rows::blog("WP", "XMLRPC", "WP blog");
    // Ping URLs are CRLF-separated with a trailing separator; the engine sends exactly the two
    // non-empty lines.
    Db::Query(QStringLiteral("update blogs set pingURL = ? where Blog_id = ?"),
              {QStringLiteral("http://ping.one/\r\nhttp://ping.two/\r\n"), blog})
        .exec();
    const int withCats = Rows::post(blog, "Tom & Jerry", "R", QDate(2020, 2, 3));
    for (const char *c : {"News", "Sport"})
        Db::Query(QStringLiteral("insert into categories (post_id, category) values (?, ?)"), {withCats, QString(c)}).exec();
    const int blanksBlog = Rows::blog("WP", "XMLRPC", "No pings");
    // Lines of only spaces give no ping list at all, so hasPings is false for that blog.
    Db::Query(QStringLiteral("update blogs set pingURL = ' \r\n ' where Blog_id = ?"), {blanksBlog}).exec();
    Rows::post(blanksBlog, "plain");

    FakeWordPress wp(blog), wp2(blanksBlog);
    EngineRun run;
    run.engine.wordpress = {&wp, &wp2};
    ASSERT_TRUE(run.passes(1));
    ASSERT_EQ(wp.posts.size(), 1u);
    const auto &c = wp.posts[0];
    // The title passes through the host's PrepareWpTitle, whose test version adds the [norm]
    // prefix; the body is not changed.
    EXPECT_EQ(c.title, "[norm]Tom & Jerry");
    EXPECT_EQ(c.content, "<p>body of Tom & Jerry</p>");  // the body goes as stored
    EXPECT_EQ(c.categories, QStringList({"News", "Sport"}));
    EXPECT_TRUE(c.hasPings);
    EXPECT_EQ(c.pings, QStringList({"http://ping.one/", "http://ping.two/"}));
    EXPECT_EQ(c.date, QDate(2020, 2, 3));
    EXPECT_EQ(c.password, "secret");
    ASSERT_EQ(wp2.posts.size(), 1u);
    EXPECT_FALSE(wp2.posts[0].hasPings);
    EXPECT_EQ(run.host.titlesPrepared, QStringList({"Tom & Jerry", "plain"}));
    EXPECT_EQ(Rows::status(withCats), "P");
}

TEST_F(EngineTest, RemoteBlogOfAnotherTypeIsLeftQueuedSilently)
{
    // The type is neither BL nor WP: the post stays queued and each pass still logs only the
    // empty-pass lines.
    const int blog = Rows::blog("XX", "XMLRPC");
    const int post = Rows::post(blog, "p");
    EngineRun run;
    ASSERT_TRUE(run.passes(2));
    EXPECT_EQ(Rows::status(post), "R");
    EXPECT_EQ(run.host.log.mid(0, 4), QStringList({"Sending...", "Nothing to do", "Sending...", "Nothing to do"}));
}

TEST_F(EngineTest, FailedStatusWriteAfterDeliveryStopsInsteadOfPostingTwice)
{
    const int blog = Rows::blog("BL", "XMLRPC", "B");
    const int post = Rows::post(blog, "p");
    // The trigger aborts any change of Status to P, so delivery succeeds but marking the post as
    // posted fails.
    Db::Query(QStringLiteral("create trigger fail_posted before update of Status on articles"
                             " when new.Status = 'P' begin select raise(abort, 'disk is full'); end"))
        .exec();
    FakeBlogger blogger(blog);
    EngineRun run;
    run.engine.bloggers = {&blogger};
    ASSERT_TRUE(run.runToStop());
    EXPECT_EQ(blogger.posts.size(), 1u);
    EXPECT_EQ(Rows::status(post), "R");
    ASSERT_EQ(run.host.feedback.messages.size(), 1);
    EXPECT_TRUE(
        run.host.feedback.messages[0].startsWith("Error: Unable to change status for the currrent post: disk is full"));
    // Only one pass: the engine stops instead of picking the still-queued post up again and
    // sending it twice.
    EXPECT_EQ(run.host.count("Sending..."), 1);  // no second pass
    EXPECT_EQ(run.host.log.last(), "Stopped - 1");

    // The post is in doubt, saying why, and the next Start does not send it.
    const auto held = InDoubt::find(post);
    // The failed post is claimed and in doubt with its reason.
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->reason.startsWith("it was published, but its status could not be stored: disk is full"))
        << held->reason.toStdString();
    // With the trigger gone, a new run still does not resend it: the claim keeps it out of the
    // queue, and its status stays R.
    Db::Query(QStringLiteral("drop trigger fail_posted")).exec();
    EngineRun again;
    again.engine.bloggers = {&blogger};
    ASSERT_TRUE(again.passes(2));
    EXPECT_EQ(blogger.posts.size(), 1u);
    EXPECT_EQ(Rows::status(post), "R");
}

// The queue row was read, but its blog or post is gone (or no longer
// queued) by the time the engine gets to it: the engine stops and sends
// nothing for the row.
TEST_F(EngineTest, RowWhoseBlogOrPostVanishedStopsTheEngine)
{
    struct Case {
        const char *name;
        // Each change runs on the second blog and post and returns the log line the engine should
        // end with, built from their ids.
        std::function<QString(int blog, int post)> change;  // returns the expected log line
    } cases[] = {
        {"blog removed",
         [](int blog, int) {
             Db::Query(QStringLiteral("delete from blogs where Blog_id = ?"), {blog}).exec();
             return QStringLiteral("Unable to find the blog id: %1").arg(blog);
         }},
        {"post taken out of the queue",
         [](int blog, int post) {
             Db::Query(QStringLiteral("update articles set Status = 'N' where Article_id = ?"), {post}).exec();
             return QStringLiteral("Unable to find the article id - blog id %1 - %2").arg(post).arg(blog);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from articles")).exec();
        const int first = Rows::blog("BL", "XMLRPC", "First");
        const int second = Rows::blog("BL", "XMLRPC", "Second");
        const int firstPost = Rows::post(first, "one");
        const int secondPost = Rows::post(second, "two");
        FakeBlogger a(first), b(second);
        QString expected;
        // While the first post is sent, the second row changes under the engine.
        a.onPost = [&] { expected = c.change(second, secondPost); };
        EngineRun run;
        run.engine.bloggers = {&a, &b};
        ASSERT_TRUE(run.runToStop());
        // The first post is still marked posted, and the second connector is never called.
        EXPECT_EQ(Rows::status(firstPost), "P");
        EXPECT_TRUE(b.posts.empty());
        EXPECT_EQ(run.host.log.mid(run.host.log.size() - 2), QStringList({expected, "Stopped - 2"}));
    }
}

TEST_F(EngineTest, FailedReadOfTheQueueIsLoggedAndTriedAgainNextPass)
{
    const int blog = Rows::blog("WP", "XMLRPC", "W");
    const int post = Rows::post(blog, "p");
    Db::Query(QStringLiteral("alter table blogs rename to blogs_away")).exec();
    FakeWordPress wp(blog);
    EngineRun run(100);
    run.engine.wordpress = {&wp};
    bool restored = false;
    ASSERT_TRUE(run.runUntil([&] {
        if (!restored && run.host.count("Nothing to do") >= 2) {
            Db::Query(QStringLiteral("alter table blogs_away rename to blogs")).exec();
            restored = true;
        }
        return restored && Rows::status(post) == "P";
    }));
    // each failed pass: "Sending...", the database's message, "Nothing to do"
    const int i = int(run.host.log.indexOf("Sending..."));
    EXPECT_TRUE(run.host.log.value(i + 1).contains("blogs")) << run.host.log.value(i + 1).toStdString();
    EXPECT_EQ(run.host.log.value(i + 2), "Nothing to do");
    EXPECT_EQ(wp.posts.size(), 1u);
}

// What a connector's send can end in besides 1 and 0. An Error of the
// connector's is a refusal (the request never left, or the blog said no):
// the post is queued and not in doubt, and the next run sends it. Only what
// may have reached the blog holds the post.
TEST_F(EngineTest, ConnectorExceptionsEndTheRowWithoutASecondSend)
{
    struct Case {
        const char *name;
        std::function<void()> raise;
        QStringList tail;  // the end of the log
        // True when the outcome may have reached the blog, so the post is held rather than left
        // queued.
        bool inDoubt;  // held for the user (the request may have gone out)
    } cases[] = {
        {"an error of the connector: refused or never sent",
         [] { throw Error(QStringLiteral("disk full")); },
         {"Unable to post via remote control for the blog \"W\": disk full", "Nothing to do", "Stopped - 1"},
         false},
        {"a network error before the request went out",
         [] { throw NetError(QStringLiteral("Socket Error # 10061 Connection refused"), 7); },
         {"Unable to post via remote control for the blog \"W\": Socket Error # 10061 Connection refused", "Nothing to do",
          "Stopped - 1"},
         false},
        {"no answer after the request went out",
         [] { throw UnknownOutcomeError(QStringLiteral("Operation timed out"), 28); },
         {"The post \"p\" may have been published on the blog \"W\" (Operation timed out): it is held until you"
          " decide; check the blog, then mark it published, send it again or take it out of the queue",
          "Stopped - 2"},
         true},
        {"an exception that is no Error: the worker ends",
         [] { throw std::runtime_error("out of order"); },
         {"WP Posting \"p\" via remote control...", "Sender error: out of order"},
         true},
        {"Stop before the request went out",
         [] { throw StoppedError(QStringLiteral("Stopped"), 42); },
         {"WP Posting \"p\" via remote control...", "Stopped - 2"},
         false},
    };
    // articles and sending are cleared before each case, so a claim left by an earlier case cannot
    // change the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from articles")).exec();
        Db::Query(QStringLiteral("delete from sending")).exec();
        const int blog = Rows::blog("WP", "XMLRPC", "W");
        const int post = Rows::post(blog, "p");
        FakeWordPress wp(blog);
        {
            EngineRun run;
            run.engine.wordpress = {&wp};
            // In the Stop case, the worker is stopped before StoppedError is thrown, as when Stop
            // comes before the request goes out.
            wp.onPost = [&] {
                if (QString(c.name).startsWith("Stop"))
                    run.worker.stop();
                c.raise();
            };
            ASSERT_TRUE(run.runToStop());
            EXPECT_EQ(wp.posts.size(), 1u);
            EXPECT_EQ(Rows::status(post), "R");
            EXPECT_EQ(run.host.count("Sending..."), 1);
            EXPECT_EQ(run.host.log.mid(run.host.log.size() - c.tail.size()), c.tail);
            EXPECT_TRUE(run.host.feedback.messages.isEmpty());
            // A post is claimed exactly when the case expects it held.
            EXPECT_EQ(InDoubt::isClaimed(post), c.inDoubt);
        }
        if (c.inDoubt) {
            const auto held = InDoubt::find(post);
            ASSERT_TRUE(held);
            // The held reason describes this failure, not the generic interrupted one.
            EXPECT_NE(held->reason, InDoubt::interruptedReason());
            continue;
        }
        // The next run sends it, once.
        wp.onPost = nullptr;
        EngineRun again;
        again.engine.wordpress = {&wp};
        ASSERT_TRUE(again.passes(1));
        EXPECT_EQ(wp.posts.size(), 2u);
        EXPECT_EQ(Rows::status(post), "P");
    }
}

TEST_F(EngineTest, ConnectorsGetTheEnginesStopFlag)
{
    const int blog = Rows::blog("BL", "XMLRPC");
    FakeBlogger blogger(blog);
    FakeWordPress wp(blog + 1);
    EngineRun run(100);
    run.engine.bloggers = {&blogger};
    run.engine.wordpress = {&wp};
    ASSERT_TRUE(run.passes(1));
    // Each connector holds the worker's stop flag, so a send in progress can see Stop.
    EXPECT_EQ(blogger.stopFlag(), run.worker.stopFlag());
    EXPECT_EQ(wp.stopFlag(), run.worker.stopFlag());
}

// Another connection holds a write transaction for longer than the busy
// time-out while a delivered post is marked posted: the write is tried
// again until it goes through, and the post is not sent twice.
TEST_F(EngineTest, StatusWriteOutlastsAWriteLockHeldElsewhere)
{
    // A short busy time-out makes the status write meet the busy limit many times while the lock
    // is held.
    Settings::set(Db::BusyTimeoutKey, 100);
    const int blog = Rows::blog("BL", "XMLRPC", "B");
    const int post = Rows::post(blog, "p");
    FakeBlogger blogger(blog);
    EngineRun run;
    run.engine.bloggers = {&blogger};
    std::unique_ptr<Db::Transaction> held;
    blogger.onPost = [&] {
        // Runs on the worker: the main thread takes the write lock now and
        // keeps it for two seconds, twenty times the busy time-out.
        QMetaObject::invokeMethod(
            &run.worker,
            [&] {
                // Runs on the thread that owns the worker object, which the blocking call waits
                // for, so the lock is taken before the send returns and the status write must wait
                // for it.
                held = std::make_unique<Db::Transaction>();
                Db::Query(QStringLiteral("update blogs set BlogTitle = 'held' where Blog_id = ?"), {blog}).exec();
                // The lock is released two seconds later by committing and dropping the
                // transaction.
                QTimer::singleShot(2000, &run.worker, [&] {
                    held->commit();
                    held.reset();
                });
            },
            Qt::BlockingQueuedConnection);
    };
    // Waits both for the lock to be released and for the post to be marked P, so a status written
    // before the release would not be missed.
    ASSERT_TRUE(run.runUntil([&] { return !held && Rows::status(post) == "P"; }));
    EXPECT_EQ(blogger.posts.size(), 1u);
    EXPECT_TRUE(run.host.feedback.messages.isEmpty());
    // The wait is announced once, however many times the write is retried, and the post is sent
    // once.
    EXPECT_EQ(run.host.count("The database is busy: waiting to store the status of the post..."), 1);
    EXPECT_EQ(run.host.count("Post OK!"), 1);
}

// The post is on the blog and its status cannot be stored: the log says so
// and does not go on with "Post OK!"; it says the post is held only when its
// row is still there.
TEST_F(EngineTest, PublishedPostThatCannotBeMarkedIsNotReportedOk)
{
    const struct {
        const char *name;
        const char *whileSent;  // SQL run while the post is being sent
        const char *logLine;
    } cases[] = {
        {"the status write fails",
         "create trigger refuse before update on articles begin select raise(abort, 'disk full'); end",
         "The post \"p\" was published but could not be marked as posted: it is held until you decide;"
         " mark it published (\"Mark Published\") before starting the engine again"},
        {"the row was deleted", "delete from articles",
         "The post \"p\" was published; it was deleted from the database while it was sent, so it is no longer in"
         " the queue"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops a trigger left by the previous case, so it cannot refuse the next case's writes.
        Db::Query(QStringLiteral("drop trigger if exists refuse")).exec();
        Db::Query(QStringLiteral("delete from articles")).exec();
        const int blog = Rows::blog("BL", "XMLRPC", "B");
        Rows::post(blog, "p");
        FakeBlogger blogger(blog);
        EngineRun run;
        run.engine.bloggers = {&blogger};
        blogger.onPost = [&] {
            // The SQL runs on the main thread while the send waits, so it lands between delivery
            // and the status write.
            QMetaObject::invokeMethod(
                &run.worker, [&] { Db::Query(QString::fromLatin1(c.whileSent)).exec(); }, Qt::BlockingQueuedConnection);
        };
        ASSERT_TRUE(run.runToStop()) << run.host.log.join('\n').toStdString();
        EXPECT_EQ(blogger.posts.size(), 1u);
        EXPECT_EQ(run.host.count("Post OK!"), 0) << run.host.log.join('\n').toStdString();
        EXPECT_EQ(run.host.count(QString::fromLatin1(c.logLine)), 1) << run.host.log.join('\n').toStdString();
        // Each case also gives exactly one feedback message.
        EXPECT_EQ(run.host.feedback.messages.size(), 1);
    }
    Db::Query(QStringLiteral("drop trigger if exists refuse")).exec();
}

TEST_F(EngineTest, SetPostStatusDatesUndatedPostsAndFailsWhenNothingChanged)
{
    setToday(QDate(2026, 12, 24));
    const int blog = Rows::blog("WP", "EMAIL");
    const int undated = Rows::post(blog, "u");
    const int dated = Rows::post(blog, "d", "R", QDate(2026, 1, 1));
    TestHost host;
    WorkerThread thread;
    PosterEngine engine(host, thread);
    // SetPostStatus is called directly, without starting the worker.
    EXPECT_TRUE(engine.SetPostStatus(blog, undated, 'P'));
    EXPECT_TRUE(engine.SetPostStatus(blog, dated, 'P'));
    EXPECT_EQ(Rows::publishOn(undated), QDate(2026, 12, 24));  // the local day, not UTC
    EXPECT_EQ(Rows::publishOn(dated), QDate(2026, 1, 1));
    const int queued = Rows::post(blog, "q", "N");
    EXPECT_TRUE(engine.SetPostStatus(blog, queued, 'R'));
    // Setting R leaves an undated post undated; only marking it P gives it a date.
    EXPECT_FALSE(Rows::publishOn(queued).isValid());

    EXPECT_FALSE(engine.SetPostStatus(blog + 1, undated, 'N'));  // wrong blog: no row
    EXPECT_EQ(Rows::status(undated), "P");
    // Only the wrong-blog call fails, and it reports through the host's feedback.
    ASSERT_EQ(host.feedback.messages.size(), 1);
    EXPECT_TRUE(host.feedback.messages[0].startsWith("Error: Unable to change status for the currrent post: "));
}

TEST(WaitOrTerminated, SleepsInStepsOf100ms)
{
    QElapsedTimer t;
    t.start();
    // Without a thread, 250 ms is slept in 100 ms steps rounded up to three, so about 300 ms pass,
    // and the result is false because nothing ended it.
    EXPECT_FALSE(PosterEngine::WaitOrTerminated(250, nullptr));
    EXPECT_GE(t.elapsed(), 290);  // three sleeps
    t.restart();
    // A zero wait returns at once, with no sleep.
    EXPECT_FALSE(PosterEngine::WaitOrTerminated(0, nullptr));
    EXPECT_LT(t.elapsed(), 90);  // no sleep

    WorkerThread worker;
    std::atomic<bool> result{false};
    std::atomic<qint64> took{0};
    worker.setOnExecute([&](WorkerThread &w) {
        // Stopping first means the wait sees the stop after its first step and returns true.
        w.stop();
        QElapsedTimer inner;
        inner.start();
        result = PosterEngine::WaitOrTerminated(3000, &w);
        took = inner.elapsed();
    });
    worker.start();
    worker.waitFor(5000);
    EXPECT_TRUE(result);
    EXPECT_LT(took, 1000);  // after the first sleep, not the whole 3000 ms
}

TEST(ExplainNetError, LastMatchingHintWins)
{
    struct Case {
        const char *message, *hint;
    } cases[] = {
        {"Socket Error # 11001 Host not found", "Host"},
        {"Socket Error # 10060 Connection timed out", "Port"},
        {"535 credentials rejected", "User and/or the Password"},
        {"11001 and 10060", "Port"},
        {"something else", nullptr},
    };
    // A message matching two hints gets the later one, as the mixed case shows; one matching none
    // gets an empty string.
    for (const Case &c : cases) {
        const QString hint = PosterEngine::ExplainNetError(c.message);
        if (!c.hint) {
            EXPECT_TRUE(hint.isEmpty());
            continue;
        }
        // A hint starts with a line break, so it can be appended to the error message.
        EXPECT_TRUE(hint.startsWith("\r\nThis error may occur if the ")) << c.message;
        EXPECT_TRUE(hint.contains(c.hint)) << c.message;
    }
}

}  // namespace
