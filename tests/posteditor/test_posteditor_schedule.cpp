// The interval dialog and the commands on all the blog's editor posts as the
// Posts page runs them: Schedule, Publish All and Shuffle.
#include "EditorFixture.h"

#include "DataControls.h"
#include "PostStore.h"
#include "Schedule.h"
#include "THTMLed.h"
#include "Ufinterval.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// One interval rule as typed into the dialog: a range of posts and a range of days, and a start
// date that is left invalid when the rule has no start date.
struct RuleInput {
    int postsFrom, postsTo, daysFrom, daysTo;
    QDate start;
};

// Writes a rule into the dialog's fields; the spin boxes take the values as they are, so the
// dialog's own checks decide what is accepted.
void fill(TfInterval &dialog, const RuleInput &r)
{
    dialog.postfrom->setValue(r.postsFrom);
    dialog.postto->setValue(r.postsTo);
    dialog.giornifrom->setValue(r.daysFrom);
    dialog.giornito->setValue(r.daysTo);
    // With no start date the field is set to its minimum date. The cases below that have no start
    // date expect the dialog to report the date as not chosen, so the minimum stands for "no
    // date".
    dialog.date->setDate(r.start.isValid() ? r.start : dialog.date->minimumDate());
}

// Answers the next modal interval dialog: fills it and presses Apply, or Cancel.
void answerDialog(const std::optional<RuleInput> &rule)
{
    // A zero-delay timer runs only once control is back in an event loop. Here that is the modal
    // loop that Execute or a Schedule command enters, so this must be called before the command
    // that opens the dialog, not after.
    QTimer::singleShot(0, [rule] {
        // The dialog just opened is the active modal widget. The ASSERT returns only from this
        // lambda, not from the test.
        auto *dialog = qobject_cast<TfInterval *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // No rule means the dialog is cancelled.
        if (!rule) {
            dialog->btnCancel->click();
            return;
        }
        fill(*dialog, *rule);
        dialog->btnApply->click();
    });
}
}

TEST(IntervalDialog, ChecksTheRuleInOrderAndStaysOpen)
{
    ScriptedFeedback boxes;
    QList<QWidget *> help;
    TfInterval dialog(boxes, [&](QWidget *w) { help << w; });
    EXPECT_EQ(dialog.windowTitle(), "Randomize Publishing Interval");
    EXPECT_EQ(dialog.postfrom->value(), 0);
    EXPECT_EQ(dialog.giornifrom->minimum(), 1);
    EXPECT_EQ(dialog.postto->maximum(), 100);
    EXPECT_FALSE(dialog.date->value().isValid());

    const QDate day(2026, 3, 10);
    // The checks run in a fixed order and only the first failure is shown. {3,2,…} fails on the
    // post order. {0,0,3,1,{}} breaks the zero-posts, days and date checks, yet only the
    // zero-posts message appears. So the order is: post order, zero posts, day order, then start
    // date.
    const struct {
        RuleInput rule;
        const char *message;  // nullptr: accepted
    } cases[] = {
        {{3, 2, 1, 1, day}, "To post must be greater or equal than From post"},
        {{0, 0, 1, 1, day}, "Can't publish 0 posts (From and To are zero)"},
        {{0, 0, 3, 1, {}}, "Can't publish 0 posts (From and To are zero)"},
        {{1, 2, 3, 2, day}, "To days must be greater or equal than From days"},
        {{1, 2, 1, 2, {}}, "Please, select the starting date"},
        {{0, 1, 1, 1, day}, nullptr},
        {{2, 2, 7, 7, day}, nullptr},
    };
    // The boxes and the result are reset for each case, so a result of 0 proves that a refused
    // rule left the dialog open rather than accepted.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "accepted");
        boxes.clear();
        dialog.setResult(0);
        fill(dialog, c.rule);
        // The Apply handler is called directly, so the checks run without a modal loop.
        dialog.btnApplyClick();
        if (c.message) {
            ASSERT_EQ(boxes.boxes.size(), 1);
            EXPECT_EQ(boxes.boxes[0].text, c.message);
            EXPECT_EQ(boxes.boxes[0].caption, "Error");
            EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Error);
            EXPECT_EQ(dialog.result(), 0);
            // A refused rule leaves the typed values in place for the user to correct.
            EXPECT_EQ(dialog.postfrom->value(), c.rule.postsFrom) << "fields stay as typed";
        } else {
            EXPECT_TRUE(boxes.boxes.isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }

    // F1 on any of its controls opens the page of epostfrom
    QTest::keyClick(dialog.btnCancel, Qt::Key_F1);
    // F1 on the date field, like F1 on the Cancel button, hands the help callback epostfrom, the
    // control that carries the help keyword.
    QTest::keyClick(dialog.date, Qt::Key_F1);
    EXPECT_EQ(help, QList<QWidget *>({dialog.epostfrom, dialog.epostfrom}));
    EXPECT_EQ(dialog.epostfrom->property("helpKeyword").toString(), "Schedule-Tool.htm");
}

TEST(IntervalDialog, ExecuteReturnsTheRuleOnApplyAndNothingOnCancel)
{
    ScriptedFeedback boxes;
    TfInterval dialog(boxes);
    // The -1 sentinels show whether Execute wrote the outputs. On Cancel it returns 2 and leaves
    // them and the start date as they were.
    int pf = -1, pt = -1, df = -1, dt = -1;
    QDate start(2000, 1, 1);
    answerDialog(std::nullopt);
    EXPECT_EQ(dialog.Execute(pf, pt, df, dt, start), 2);
    EXPECT_EQ(pf, -1);
    EXPECT_EQ(start, QDate(2000, 1, 1));

    answerDialog(RuleInput{1, 3, 2, 4, QDate(2026, 5, 1)});
    // On Apply, Execute returns 1 and copies all four values and the date out of the dialog.
    EXPECT_EQ(dialog.Execute(pf, pt, df, dt, start), 1);
    EXPECT_EQ(QList<int>({pf, pt, df, dt}), QList<int>({1, 3, 2, 4}));
    EXPECT_EQ(start, QDate(2026, 5, 1));
    // the values stay for the next use
    EXPECT_EQ(dialog.postto->value(), 3);
}

TEST_F(EditorTest, ScheduleDatesTheListAndKeepsTheCurrentPostAndItsText)
{
    auto &p = open();
    // With no posts on the blog the command only explains why and opens no dialog.
    p.SchedulaPostExecute();
    EXPECT_EQ(host.boxes.texts, QStringList{"Please, add some posts before scheduling. There is nothing to schedule"});

    const int a = addPost(host.blogId, "A", "<p>a</p>");
    const int b = addPost(host.blogId, "B", "<p>b</p>");
    const int c = addPost(host.blogId, "C", "<p>c</p>");
    // This post is already queued with status R and a date. Scheduling must not move it, and its
    // date becomes the blog's maximum date.
    const int queued = addPost(host.blogId, "Q", "<p>q</p>", "R");
    Db::Query("update articles set PublishOn = '2026-01-05' where Article_id = ?", {queued}).exec();
    p.setBlog(host.blogId);
    p.tbArticles.next();  // B is current
    // The current post gets unsaved text, which the command must neither store nor drop.
    p.HTMLed2->setDocumentHTML("<p>b, not yet saved</p>");
    host.boxes.clear();

    // cancelled: nothing changes
    answerDialog(std::nullopt);
    // The dialog's labels are filled in even when the rule is then cancelled: the latest existing
    // publish date and the blog's name.
    p.SchedulaPostExecute();
    EXPECT_EQ(count("select count(*) from articles where PublishOn is not null"), 1);
    EXPECT_EQ(p.fInterval->lMaxDate->text(), Schedule::maxDateText(QDate(2026, 1, 5)));
    EXPECT_EQ(p.fInterval->lBlog->text(), "Max date for 'Test blog'");
    EXPECT_FALSE(p.fInterval->lBlog->isHidden());

    // Two posts a day, one day apart, from 10 March: A and B fall on the 10th and C on the 11th.
    // The queued post keeps 5 January.
    answerDialog(RuleInput{2, 2, 1, 1, QDate(2026, 3, 10)});
    p.SchedulaPostExecute();
    EXPECT_EQ(field(a, "PublishOn").toString(), "2026-03-10");
    EXPECT_EQ(field(b, "PublishOn").toString(), "2026-03-10");
    EXPECT_EQ(field(c, "PublishOn").toString(), "2026-03-11");
    EXPECT_EQ(field(queued, "PublishOn").toString(), "2026-01-05");
    EXPECT_TRUE(host.boxes.boxes.isEmpty()) << host.boxes.texts.join(" / ").toStdString();

    // the editor still shows B with the user's text, and still offers it
    EXPECT_EQ(p.tbArticles.value("Article_id").toInt(), b);
    EXPECT_EQ(p.tbArticles.value("PublishOn").toString(), "2026-03-10");
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>b, not yet saved</p>");
    // The unsaved text is still offered on leaving the post, and the Yes answer stores it.
    host.boxes.answers = {MsgYes};
    p.tbArticles.next();
    EXPECT_EQ(field(b, "Body").toString(), "<p>b, not yet saved</p>");
}

TEST_F(EditorTest, ShuffleKeepsTheCurrentPostShownUnderItsNewId)
{
    QList<int> ids;
    for (int i = 0; i < 8; ++i)
        ids << addPost(host.blogId, QString("P%1").arg(i), QString("<p>body %1</p>").arg(i));
    // Each post gets one tag, so the test can check that tags follow a post when its id changes.
    for (int id : ids)
        Db::Query("insert into tags (post_id, tag) values (?, ?)", {id, QString("tag of %1").arg(id)}).exec();
    // A post on another blog, which Shuffle must leave as it is.
    const int otherBlogPost = addPost(addBlog("BL"), "Other", "<p>o</p>");
    auto &p = open();
    // The fourth post becomes current. Its title and first tag are kept for comparison after the
    // ids are shuffled.
    p.tbArticles.moveTo(3);
    const QString title = p.tbArticles.text("Title");
    const QString tag = PostStore::postTags(p.tbArticles.value("Article_id").toInt()).value(0);

    // After the shuffle the current row may carry another id. Title, body, tags and the tag list
    // must still belong to the same post, and all eight posts keep status N.
    p.ShufflePostsExecute();
    EXPECT_TRUE(host.boxes.boxes.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
    EXPECT_EQ(p.tbArticles.text("Title"), title);
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), p.tbArticles.text("Body"));
    EXPECT_EQ(PostStore::postTags(p.tbArticles.value("Article_id").toInt()), QStringList{tag});
    EXPECT_EQ(p.lTags->count(), 1);
    EXPECT_EQ(count("select count(*) from articles where Blog_id = ? and Status = 'N'", {host.blogId}), 8);
    EXPECT_EQ(field(otherBlogPost, "Title").toString(), "Other");
}

TEST_F(EditorTest, ShuffleOffersAChangedPostBeforeTheIdsMove)
{
    const int a = addPost(host.blogId, "A", "<p>a</p>");
    addPost(host.blogId, "B", "<p>b</p>");
    auto &p = open();
    // The shown post gets changed text before the shuffle. The save question must come first, so
    // the text is stored under A's id before the ids move.
    p.HTMLed2->setDocumentHTML("<p>a, changed</p>");
    host.boxes.answers = {MsgYes};
    p.ShufflePostsExecute();
    EXPECT_EQ(host.boxes.texts, QStringList{"Current post has been modified. Do you want to save it?"});
    EXPECT_EQ(count("select count(*) from articles where Body = '<p>a, changed</p>'"), 1);
    EXPECT_EQ(p.tbArticles.text("Title"), "A");
    (void)a;
}

TEST_F(EditorTest, PublishAllAsksOffersTheChangedPostAndQueues)
{
    const int a = addPost(host.blogId, "A", "<p>a</p>");
    addPost(host.blogId, "B", "<p>b</p>");
    auto &p = open();
    // Both posts lack a publish date, which the no-date question counts.
    EXPECT_EQ(p.CountNoDate(), 2);

    // Yes to publishing all but No to the no-date question cancels the command: no blog is queued.
    host.boxes.answers = {MsgYes, MsgNo};
    p.PublishAllactionExecute();
    EXPECT_EQ(host.boxes.texts, QStringList({Schedule::publishAllQuestion(2), Schedule::noDateQuestion(2)}));
    EXPECT_TRUE(host.queuedBlogs.isEmpty());

    host.boxes.clear();
    p.HTMLed2->setDocumentHTML("<p>a, changed</p>");
    // Three answers: the save question for the changed post, then the two publish questions.
    // Afterwards both posts carry status R and the editor's list holds none.
    host.boxes.answers = {MsgYes, MsgYes, MsgYes};
    p.PublishAllactionExecute();
    EXPECT_EQ(host.boxes.boxes.size(), 3);
    EXPECT_EQ(field(a, "Body").toString(), "<p>a, changed</p>");
    EXPECT_EQ(host.queuedBlogs, QList<int>{host.blogId});
    EXPECT_EQ(count("select count(*) from articles where Status = 'R'"), 2);
    EXPECT_EQ(p.tbArticles.recordCount(), 0);
}

TEST_F(EditorTest, EveryListCommandKeepsANewPostWholeAndOnItsBlog)
{
    const struct {
        const char *name;
        std::function<void(TPostEditor &)> run;
        // Only Delete removes the new post. Every other command must store it once, whole, on the
        // current blog.
        bool keepsTheNewPost;
    } commands[] = {
        {"Schedule",
         [](TPostEditor &p) {
             answerDialog(RuleInput{1, 1, 1, 1, QDate(2026, 3, 10)});
             p.SchedulaPostExecute();
         },
         true},
        {"Shuffle", [](TPostEditor &p) { p.ShufflePostsExecute(); }, true},
        {"Publish All", [](TPostEditor &p) { p.PublishAllactionExecute(); }, true},
        {"the list read again (queue commands, imports)", [](TPostEditor &p) { p.reloadPosts(); }, true},
        {"Publish", [](TPostEditor &p) { p.btnPubClick(); }, true},
        {"Delete", [](TPostEditor &p) { p.AdvGlowButton3Click(); }, false},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        // Each command starts from a fresh page and an empty table, so leftovers from one command
        // cannot satisfy the next.
        page.reset();
        Db::Query(QStringLiteral("delete from articles")).exec();
        host.boxes = ScriptedFeedback();
        const int a = addPost(host.blogId, "A", "<p>a</p>");
        const int b = addPost(host.blogId, "B", "<p>b</p>");
        TPostEditor &p = open();
        // New starts an inserted post. The title is typed into its field, and the body is set and
        // announced through documentEdited so the editor counts it as changed.
        p.AdvGlowButton15->click();
        QTest::keyClicks(p.DBEdit7, "Fresh");
        p.HTMLed2->setDocumentHTML("<p>fresh body</p>");
        emit p.HTMLed2->documentEdited();
        // Four Yes answers cover whatever questions a command asks, including the save question.
        host.boxes.answers = {MsgYes, MsgYes, MsgYes, MsgYes};

        command.run(p);

        // No post may end up without a blog or on another blog.
        EXPECT_EQ(count("select count(*) from articles where Blog_id is null or Blog_id <> ?", {host.blogId}), 0)
            << snapshot().join("\n").toStdString();
        EXPECT_EQ(count("select count(*) from articles where Title = 'Fresh' and Body = '<p>fresh body</p>'"
                        " and Blog_id = ?",
                        {host.blogId}),
                  command.keepsTheNewPost ? 1 : 0)
            << snapshot().join("\n").toStdString();
        EXPECT_EQ(count("select count(*) from articles where Title = 'Fresh'"), command.keepsTheNewPost ? 1 : 0);
        // Both existing bodies must survive, which shows the new text was not written over A or B.
        EXPECT_EQ(count("select count(*) from articles where Body = '<p>a</p>' or Body = '<p>b</p>'"), 2)
            << "the new post's text went over another post";
        // What the editor shows is the current post as stored.
        EXPECT_FALSE(p.isModified()) << p.HTMLed2->DocumentHTML().toStdString();
        (void)a;
        (void)b;
    }
}
