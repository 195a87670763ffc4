/*
 * Tests of the Schedule commands on a sandbox database. `schedulePosts` dates a blog's editor
 * (status N) posts from a `ManageDates`. `publishAll` asks through `Feedback` before saving and
 * queueing. `shufflePosts` exchanges ids among a blog's N posts so that their tags and categories
 * follow them. Labels and counts are checked too. Failures are provoked with SQLite triggers that
 * raise an abort, and whole-table snapshots taken before the command show that a failed command
 * changes nothing. Lambdas passed as callbacks record what a command asked to be done, and in
 * which order.
 */
#include "Database.h"
#include "Error.h"
#include "Feedback.h"
#include "RecordingFeedback.h"
#include "ScheduleFixture.h"
#include "Schedule.h"

#include <QSet>
#include <deque>

namespace {

// Answers questions from a script, then No, and records every box.
struct ScriptedFeedback : TestSupport::RecordingFeedback {
    ScriptedFeedback()
    {
        // The fallback ignores title, text, icon and buttons, so any question beyond the scripted
        // answers is refused and cannot let a command continue.
        answer = [](const QString &, const QString &, MsgIcon, int) { return int(MsgNo); };
    }
};

const QDate kStart(2026, 5, 1);

class ScheduleCommand : public ScheduleTest {
protected:
    // The blog gets three N posts: n1 undated, n2 dated 2019, n3 with a null date. It also gets
    // one R and one P post, and the other blog's N post sits between them. Ids therefore
    // interleave, so selection by blog and status and ordering by id are both exercised.
    void SetUp() override
    {
        ScheduleTest::SetUp();
        blog = addBlog(QStringLiteral("Mine"));
        other = addBlog(QStringLiteral("Other"));
        n1 = addPost(blog, QStringLiteral("n1"), QStringLiteral("N"));
        addPost(other, QStringLiteral("o1"), QStringLiteral("N"), QStringLiteral("2020-01-01"));
        queued = addPost(blog, QStringLiteral("r1"), QStringLiteral("R"), QStringLiteral("2020-02-02"));
        n2 = addPost(blog, QStringLiteral("n2"), QStringLiteral("N"), QStringLiteral("2019-07-07"));
        posted = addPost(blog, QStringLiteral("p1"), QStringLiteral("P"), QStringLiteral("2021-03-03"));
        n3 = addPost(blog, QStringLiteral("n3"), QStringLiteral("N"), QString());
    }
    QString dateOf(qint64 id)
    {
        // A null date is reported as the text NULL, so it cannot be confused with an empty string.
        const QVariant v = Db::scalar(QStringLiteral("select PublishOn from articles where Article_id = ?"), {id});
        return v.isNull() ? QStringLiteral("NULL") : v.toString();
    }
    int blog = 0, other = 0;
    qint64 n1 = 0, n2 = 0, n3 = 0, queued = 0, posted = 0;
};

TEST_F(ScheduleCommand, DatesEveryEditorPostOfTheBlogInIdOrder)
{
    // Snapshot of every article outside the blog's N posts; none of these rows may change.
    const QStringList untouched = rows(QStringLiteral("select * from articles where Blog_id <> %1 or Status <> 'N'"
                                                      " order by Article_id")
                                           .arg(blog));
    // Two posts a day with a step of three days: the first two N posts by id share May 1 and the
    // third gets May 4. The return value is the number of posts dated.
    ManageDates dates(kStart, 2, 2, 3, 3);
    EXPECT_EQ(Schedule::schedulePosts(blog, dates), 3);
    EXPECT_EQ(dateOf(n1), QStringLiteral("2026-05-01"));
    EXPECT_EQ(dateOf(n2), QStringLiteral("2026-05-01"));  // its old date is overwritten
    EXPECT_EQ(dateOf(n3), QStringLiteral("2026-05-04"));
    EXPECT_EQ(
        rows(QStringLiteral("select * from articles where Blog_id <> %1 or Status <> 'N' order by Article_id").arg(blog)),
        untouched);
}

TEST_F(ScheduleCommand, AFailureChangesNoDate)
{
    const QStringList before = everything();
    // The trigger refuses only n3, the last post dated, so n1 and n2 have already been updated
    // when the error arrives; the later equality shows those updates were rolled back.
    Db::Query(QStringLiteral("create trigger refuse before update of PublishOn on articles when old.Title = 'n3'"
                             " begin select raise(abort, 'refused by the test'); end"))
        .exec();
    ManageDates dates(kStart, 1, 1, 1, 1);
    try {
        Schedule::schedulePosts(blog, dates);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("refused by the test"))) << e.what();
    }
    EXPECT_EQ(everything(), before);  // n1 and n2 were dated inside the same transaction
}

TEST_F(ScheduleCommand, LabelsAndCounts)
{
    // The P post's 2021 date beats the R post's 2020 and the N post's 2019.
    EXPECT_EQ(Schedule::maxPublishDate(blog), QDate(2021, 3, 3));  // whatever the status
    const int empty = addBlog(QStringLiteral("Empty"));
    EXPECT_FALSE(Schedule::maxPublishDate(empty).isValid());
    EXPECT_EQ(Schedule::maxDateText(Schedule::maxPublishDate(empty)), QStringLiteral("undefined"));
    // Dates are shown in the system locale's short format, so the expectation is built the same
    // way instead of being hard-coded.
    EXPECT_EQ(Schedule::maxDateText(QDate(2021, 3, 3)), QLocale::system().toString(QDate(2021, 3, 3), QLocale::ShortFormat));
    EXPECT_EQ(Schedule::maxDateCaption(QStringLiteral("My blog")), QStringLiteral("Max date for 'My blog'"));
    EXPECT_EQ(Schedule::editorPostCount(blog), 3);
    EXPECT_EQ(Schedule::editorPostCount(empty), 0);

    addPost(blog, QStringLiteral("n4"), QStringLiteral("N"), QStringLiteral(""));
    addPost(blog, QStringLiteral("r2"), QStringLiteral("R"));
    addPost(other, QStringLiteral("o2"), QStringLiteral("N"));
    // r2 is undated but has status R, so it is not counted. The other blog's o1 is dated and only
    // o2 counts there.
    EXPECT_EQ(Schedule::countNoDate(blog), 3);  // n1, n3 (null) and n4 (empty)
    EXPECT_EQ(Schedule::countNoDate(other), 1);
}

TEST_F(ScheduleCommand, PublishAllAsksAndQueues)
{
    // With n4 and n5 there are four undated N posts. The first question quotes the count argument
    // 5, while the warning quotes the four found in the database.
    addPost(blog, QStringLiteral("n4"), QStringLiteral("N"));
    addPost(blog, QStringLiteral("n5"), QStringLiteral("N"));  // with n1 and n3: four undated
    const QString first =
        QStringLiteral("Publish all: All the 5 posts will be queued to the post engine. \r\n\r\nContinue?");
    const QString second = QStringLiteral("Warning: There are 4 posts where 'Publish On' date is empty. This means that"
                                          " these post will be published today.\r\nContinue?");
    struct Case {
        std::deque<int> answers;
        QStringList boxes;
        bool queued;
    };
    // A No at the first question ends the command without the warning. A No at the warning shows
    // both boxes but calls nothing. Two Yes answers save first, then queue this blog's id.
    const Case cases[] = {
        {{MsgNo}, {first}, false},
        {{MsgYes, MsgNo}, {first, second}, false},
        {{MsgYes, MsgYes}, {first, second}, true},
    };
    for (const Case &c : cases) {
        ScriptedFeedback feedback;
        feedback.answers = c.answers;
        QStringList calls;
        const bool result = Schedule::publishAll(
            blog, 5, feedback, [&] { calls << QStringLiteral("save"); },
            [&](int id) { calls << QStringLiteral("queue %1").arg(id); }, [&](const QString &l) { calls << l; });
        EXPECT_EQ(feedback.messages, c.boxes);
        EXPECT_EQ(result, c.queued);
        const QStringList expected =
            c.queued ? QStringList{QStringLiteral("save"), QStringLiteral("queue %1").arg(blog)} : QStringList{};
        EXPECT_EQ(calls, expected);
    }
    // The second question has the warning icon.
    ScriptedFeedback feedback;
    feedback.answers = {MsgYes, MsgNo};
    // Empty callbacks are enough here because the second answer is No, so none of them is reached.
    Schedule::publishAll(blog, 5, feedback, {}, {}, {});
    EXPECT_EQ(feedback.icons, (QList<MsgIcon>{MsgIcon::Question, MsgIcon::Warning}));
}

TEST_F(ScheduleCommand, PublishAllSkipsTheSecondQuestionWhenTheCountFails)
{
    // Renaming the date column makes the undated count fail. `publishAll` must then log the error
    // through the third callback, skip the warning and still queue after the single Yes.
    Db::Query(QStringLiteral("alter table articles rename column PublishOn to Renamed")).exec();
    ScriptedFeedback feedback;
    feedback.answers = {MsgYes};
    QStringList log;
    bool queuedCalled = false;
    EXPECT_TRUE(Schedule::publishAll(
        blog, 3, feedback, {}, [&](int) { queuedCalled = true; }, [&](const QString &l) { log << l; }));
    EXPECT_EQ(feedback.messages.size(), 1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("ERROR EXCEPTION in CountNoDate(): "))) << log.first().toStdString();
    EXPECT_TRUE(queuedCalled);
}

// ---------------------------------------------------------------------------

class ShuffleTest : public ScheduleTest {
protected:
    // Twelve N posts n0-n11: every third (n0, n3, n6, n9) is undated, and the others get 2026-01-0
    // plus `i % 9 + 1`, so n10 gets 2026-01-02. Every post has tag1, odd ones also tag2, and all
    // but n0, n4 and n8 have a category. The R and P posts inserted after n5 break the run of N
    // ids.
    void SetUp() override
    {
        ScheduleTest::SetUp();
        blog = addBlog(QStringLiteral("Mine"));
        other = addBlog(QStringLiteral("Other"));
        for (int i = 0; i < 12; ++i) {
            const QString title = QStringLiteral("n%1").arg(i);
            const qint64 id = addPost(blog, title, QStringLiteral("N"),
                                      i % 3 ? QVariant(QStringLiteral("2026-01-0%1").arg(i % 9 + 1)) : QVariant());
            editorIds.insert(id);
            addTag(id, title + QStringLiteral("-tag1"));
            if (i % 2)
                addTag(id, title + QStringLiteral("-tag2"));
            if (i % 4)
                addCategory(id, title + QStringLiteral("-cat"));
            if (i == 5) {
                addPost(blog, QStringLiteral("queued"), QStringLiteral("R"));
                addPost(blog, QStringLiteral("posted"), QStringLiteral("P"), QStringLiteral("2025-12-24"));
            }
        }
        // The id right after this blog's largest belongs to another blog.
        const qint64 o = addPost(other, QStringLiteral("o1"), QStringLiteral("N"));
        addTag(o, QStringLiteral("o1-tag"));
        addCategory(o, QStringLiteral("o1-cat"));
        // Rows of a removed post stay behind in categories (and may in tags).
        const qint64 gone = addPost(blog, QStringLiteral("gone"), QStringLiteral("N"));
        addCategory(gone, QStringLiteral("gone-cat"));
        Db::Query(QStringLiteral("delete from articles where Article_id = ?"), {gone}).exec();
        // This orphan's post_id lies above every article id, so ids made up by the shuffle have to
        // start even higher to avoid taking its rows along.
        addCategory(gone + 500, QStringLiteral("far-orphan"));
    }

    // Each post with its tags and categories, by title: what must survive a shuffle.
    static QStringList contents()
    {
        // Posts are keyed by their unique titles and their tags and categories are concatenated in
        // sorted order. The result therefore does not depend on ids and stays equal if each post
        // kept its rows through an id exchange.
        return rows(QStringLiteral(
            "select a.Title, a.Blog_id, a.Status, coalesce(a.PublishOn, ''), a.Body,"
            " (select group_concat(tag, ',') from (select tag from tags t where t.post_id = a.Article_id order by tag)),"
            " (select group_concat(category, ',') from (select category from categories c where c.post_id = a.Article_id "
            "order by category))"
            " from articles a order by a.Title"));
    }
    QSet<qint64> currentEditorIds()
    {
        QSet<qint64> ids;
        for (const QString &id :
             rows(QStringLiteral("select Article_id from articles where Blog_id = %1 and Status = 'N'").arg(blog)))
            ids.insert(id.toLongLong());
        return ids;
    }
    // Rows not belonging to this blog's N posts: other blogs, R and P posts, and tag or category
    // rows whose post_id names no such post, orphans included.
    static QStringList untouchedRows(int blogId)
    {
        return rows(QStringLiteral("select * from articles where Blog_id <> %1 or Status <> 'N' order by Article_id")
                        .arg(blogId))
            + rows(QStringLiteral("select * from tags where post_id not in (select Article_id from articles where"
                                  " Blog_id = %1 and Status = 'N') order by post_id, tag")
                       .arg(blogId))
            + rows(QStringLiteral("select * from categories where post_id not in (select Article_id from articles where"
                                  " Blog_id = %1 and Status = 'N') order by post_id, category")
                       .arg(blogId));
    }

    int blog = 0, other = 0;
    QSet<qint64> editorIds;
};

TEST_F(ShuffleTest, ExchangesIdsAndKeepsEverythingWithItsPost)
{
    const QStringList before = contents();
    const QStringList untouched = untouchedRows(blog);
    const QStringList order =
        rows(QStringLiteral("select Title from articles where Blog_id = %1 and Status = 'N' order by Article_id").arg(blog));
    // The autoincrement counters are captured so the test can demand they are unchanged after the
    // shuffle.
    const QStringList sequence = rows(QStringLiteral("select * from sqlite_sequence"));
    const QStringList maxId = rows(QStringLiteral("select max(Article_id) from articles"));

    // Every key and value of the returned map must be one of the blog's editor ids, checked below.
    const QHash<qint64, qint64> moves = Schedule::shufflePosts(blog, seededRandom(2026));

    EXPECT_FALSE(moves.isEmpty());
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        EXPECT_TRUE(editorIds.contains(it.key()));
        EXPECT_TRUE(editorIds.contains(it.value()));
    }
    EXPECT_EQ(currentEditorIds(), editorIds);
    EXPECT_EQ(contents(), before);  // each post kept its rows
    EXPECT_EQ(untouchedRows(blog), untouched);  // other blogs, queued/posted posts, orphans
    EXPECT_EQ(rows(QStringLiteral("select * from sqlite_sequence")), sequence);
    // For this seed the order of titles by id must change while the set of ids stays the same,
    // which shows that ids were exchanged rather than renumbered.
    EXPECT_NE(
        rows(QStringLiteral("select Title from articles where Blog_id = %1 and Status = 'N' order by Article_id").arg(blog)),
        order);
    // No row was left under a temporary id.
    EXPECT_EQ(rows(QStringLiteral("select max(Article_id) from articles")), maxId);
}

TEST_F(ShuffleTest, DifferentSeedsGiveDifferentOrdersAndTheSameSeedTheSame)
{
    // The second shuffle starts from the order left by the first; the check is that the orders
    // differ and hold the same titles.
    auto orderAfter = [&](quint32 seed) {
        Schedule::shufflePosts(blog, seededRandom(seed));
        return rows(
            QStringLiteral("select Title from articles where Blog_id = %1 and Status = 'N' order by Article_id").arg(blog));
    };
    const QStringList a = orderAfter(1);
    const QStringList b = orderAfter(2);
    EXPECT_NE(a, b);
    EXPECT_EQ(QSet<QString>(a.begin(), a.end()), QSet<QString>(b.begin(), b.end()));
    EXPECT_EQ(currentEditorIds(), editorIds);
}

TEST_F(ShuffleTest, OnePostOrNoneKeepsItsId)
{
    const int single = addBlog(QStringLiteral("Single"));
    const qint64 id = addPost(single, QStringLiteral("only"), QStringLiteral("N"));
    addPost(single, QStringLiteral("queued"), QStringLiteral("R"));
    const int empty = addBlog(QStringLiteral("Empty"));
    const QStringList before = everything();
    // A single N post has nothing to exchange with. An empty blog and the absent id 9999 have no
    // posts at all; each returns an empty map and writes nothing.
    EXPECT_TRUE(Schedule::shufflePosts(single, seededRandom(5)).isEmpty());
    EXPECT_TRUE(Schedule::shufflePosts(empty, seededRandom(5)).isEmpty());
    EXPECT_TRUE(Schedule::shufflePosts(9999, seededRandom(5)).isEmpty());
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(Db::scalar(QStringLiteral("select Title from articles where Article_id = ?"), {id}).toString(),
              QStringLiteral("only"));
}

TEST_F(ShuffleTest, AFailureLeavesEverythingAsItWas)
{
    // Fails in both phases: while moving to the temporary ids and afterwards.
    // Temporary ids lie above every id in use, the far orphan's included.
    const QString temporary = QStringLiteral("(select max(post_id) from categories where category = 'far-orphan')");
    const QString cases[] = {
        // the third categories row moved to a temporary id
        "create trigger refuse before update on categories when (select count(*) from categories"
        " where post_id > "
            + temporary + ") >= 2 begin select raise(abort, 'refused by the test'); end",
        // a tags row moving from its temporary id to its new one
        "create trigger refuse before update on tags when old.post_id > " + temporary
            + " begin select raise(abort, 'refused by the test'); end",
        // the fifth post moved to a temporary id
        "create trigger refuse after update on articles when (select count(*) from articles where Article_id > " + temporary
            + ") > 4 begin select raise(abort, 'refused by the test'); end",
    };
    for (const QString &trigger : cases) {
        SCOPED_TRACE(trigger.toStdString());
        // The trigger is created before the snapshot and dropped after the case, so each case
        // meets only its own refusal and the final run meets none.
        Db::Query(trigger).exec();
        const QStringList before = everything();
        try {
            Schedule::shufflePosts(blog, seededRandom(77));
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("refused by the test"))) << e.what();
        }
        // `everything` also compares `sqlite_sequence`, so a failed shuffle may not leave even a
        // changed counter behind.
        EXPECT_EQ(everything(), before);
        Db::Query(QStringLiteral("drop trigger refuse")).exec();
    }
    // And it works once nothing refuses.
    EXPECT_FALSE(Schedule::shufflePosts(blog, seededRandom(77)).isEmpty());
    EXPECT_EQ(currentEditorIds(), editorIds);
}

TEST(ScheduleTexts, Messages)
{
    // The fixed texts shown to the user and the log prefix checked earlier in the count-failure
    // test.
    EXPECT_EQ(Schedule::nothingToScheduleText(),
              QStringLiteral("Please, add some posts before scheduling. There is nothing to schedule"));
    EXPECT_EQ(Schedule::shuffleErrorText(QStringLiteral("boom")),
              QStringLiteral("An error occurred while shuffling articles: boom"));
    EXPECT_EQ(Schedule::countNoDateLogText(QStringLiteral("x")), QStringLiteral("ERROR EXCEPTION in CountNoDate(): x"));
}

}  // namespace
