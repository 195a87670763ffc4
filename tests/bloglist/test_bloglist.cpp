/*
 * Tests the blog-list search window against a sandbox database holding five blogs. Their titles
 * differ in case, contain an apostrophe, an accent and a percent sign. The fixture builds the
 * window with recording message boxes and a help callback, swaps its beep for a counter and shows
 * it. Each test then drives the title box and the Find Next, Find Previous, Select and Cancel
 * controls, and reads the result from the Blog_id of the grid's current row, the beep count, the
 * recorded messages and the window's newSearch and query state. Execute is tested by queuing
 * clicks with zero-delay timers that fire inside its event loop.
 */
#include "Ubloglist.h"

#include "DataGrid.h"
#include "DataLink.h"
#include "Database.h"
#include "Feedback.h"
#include "RecordingFeedback.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Boxes = TestSupport::RecordingFeedback;

class BlogList : public testing::Test {
protected:
    void SetUp() override
    {
        box.openDatabase();
        for (const char *title : {"garden notes", "KITCHEN TALES", "Joe's Garden", "Über Reisen", "Travel 100% Free"})
            ids << addBlog(QString::fromUtf8(title));
        // The help callback records the control each help request names, and the beep counter lets
        // tests count failed steps without sound.
        list = std::make_unique<TfBlogList>(boxes, [this](QWidget *control) { helpFor << control; });
        list->beep = [this] { ++beeps; };
        // FormShow is called again in one test, as a new showing of the window.
        list->FormShow();
    }

    int addBlog(const QString &title)
    {
        Db::Query q(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', 'XMLRPC', ?)"), {title});
        q.exec();
        // lastInsertId gives the new Blog_id, so ids[i] belongs to the i-th title in insertion
        // order.
        return q.lastInsertId().toInt();
    }

    int current() const { return list->tbBlogs.value(QStringLiteral("Blog_id")).toInt(); }

    // Types the text, then clicks Find Next, as a user would.
    void search(const QString &text)
    {
        list->eBlogTitle->setText(text);
        list->btnNext->click();
    }

    TestSupport::Sandbox box;
    Boxes boxes;
    QList<int> ids;
    int beeps = 0;
    QList<QWidget *> helpFor;
    std::unique_ptr<TfBlogList> list;
};

TEST_F(BlogList, WindowAsDescribed)
{
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Blog's list"));
    EXPECT_EQ(list->btnNext->text(), QStringLiteral("Find Next"));
    EXPECT_EQ(list->btnPrev->text(), QStringLiteral("Find Previous"));
    EXPECT_EQ(list->AdvGlowButton1->text(), QStringLiteral("Select"));
    const QList<Data::GridColumn> columns = list->RxDBGrid2->datasetModel()->columns();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].title, QStringLiteral("Blog Title"));
    EXPECT_EQ(columns[1].field, QStringLiteral("BlogType"));
    // One grid row for each of the five blogs added in SetUp.
    EXPECT_EQ(list->RxDBGrid2->model()->rowCount(), 5);
}

TEST_F(BlogList, EmptyTextWalksEveryBlogThenBeeps)
{
    // With empty text, each Next visits the blogs in insertion order. A Next past the last blog
    // only beeps, and Previous then steps back one.
    list->btnNext->click();
    EXPECT_EQ(current(), ids[0]);
    for (int i = 1; i < ids.size(); ++i) {
        list->btnNext->click();
        EXPECT_EQ(current(), ids[i]);
    }
    EXPECT_EQ(beeps, 0);
    list->btnNext->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(current(), ids.last());  // the grid stays where it is
    list->btnPrev->click();
    EXPECT_EQ(current(), ids[ids.size() - 2]);
    EXPECT_TRUE(boxes.messages.isEmpty());
}

TEST_F(BlogList, SearchIgnoresCaseAndFindsQuotesAndAccents)
{
    // "GARDEN" matches "garden notes" first, then skips KITCHEN TALES to reach "Joe's Garden", so
    // the match ignores case and keeps grid order.
    search(QStringLiteral("GARDEN"));
    EXPECT_EQ(current(), ids[0]);
    list->btnNext->click();
    EXPECT_EQ(current(), ids[2]);

    search(QStringLiteral("kitchen"));
    EXPECT_EQ(current(), ids[1]);

    search(QStringLiteral("joe's"));
    EXPECT_EQ(current(), ids[2]);

    search(QStringLiteral("über"));
    EXPECT_EQ(current(), ids[3]);

    // "%" keeps its wildcard meaning: "100%" matches "100% Free" like "100 x".
    search(QStringLiteral("100%free"));
    EXPECT_EQ(current(), ids[4]);
    EXPECT_TRUE(boxes.messages.isEmpty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(BlogList, NoMatchSaysSoAndSearchesAgain)
{
    // After a search with no match, one warning box appears, the query is closed and newSearch is
    // set again.
    list->tbBlogs.moveTo(2);
    search(QStringLiteral("nothing like this"));
    ASSERT_EQ(boxes.messages, QStringList{QStringLiteral("Info: No Record Found")});
    EXPECT_EQ(boxes.icons.value(0), MsgIcon::Warning);
    EXPECT_FALSE(list->query.isOpen());
    EXPECT_TRUE(list->newSearch);
    // Previous after a failed search only beeps.
    list->btnPrev->click();
    EXPECT_EQ(beeps, 1);
    // The next Find Next searches again (and says so again).
    list->btnNext->click();
    EXPECT_EQ(boxes.messages.size(), 2);
}

TEST_F(BlogList, PreviousBeforeAnySearchOnlyBeeps)
{
    list->tbBlogs.moveTo(3);
    list->btnPrev->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(current(), ids[3]);
    EXPECT_TRUE(boxes.messages.isEmpty());
}

TEST_F(BlogList, ChangingTheTextStartsAgainAndJumpsToTheFirstBlog)
{
    // The search for "e" moves off the first blog. Editing the text then resets at once, and
    // "tales" finds only KITCHEN TALES, so the next Next beeps.
    search(QStringLiteral("e"));
    list->btnNext->click();
    list->btnNext->click();
    ASSERT_NE(current(), ids[0]);
    list->eBlogTitle->setText(QStringLiteral("tales"));
    EXPECT_EQ(current(), ids[0]);  // at once, before any search
    EXPECT_TRUE(list->newSearch);
    list->btnNext->click();
    EXPECT_EQ(current(), ids[1]);
    list->btnNext->click();
    EXPECT_EQ(beeps, 1);
}

TEST_F(BlogList, EveryShowingStartsANewSearchAndListsNewBlogs)
{
    search(QStringLiteral("garden"));
    list->btnNext->click();
    ASSERT_EQ(current(), ids[2]);
    const int added = addBlog(QStringLiteral("Garden Party"));
    list->FormShow();
    EXPECT_TRUE(list->eBlogTitle->text().isEmpty());
    EXPECT_TRUE(list->newSearch);
    EXPECT_EQ(current(), ids[0]);  // emptying the text went to the first blog
    // Six rows shows that FormShow reads the blog table again and picks up the blog added after
    // the first showing.
    EXPECT_EQ(list->RxDBGrid2->model()->rowCount(), 6);
    // With no text to empty, the grid keeps its blog.
    list->tbBlogs.moveTo(3);
    list->FormShow();
    EXPECT_EQ(current(), ids[3]);
    search(QStringLiteral("party"));
    EXPECT_EQ(current(), added);
}

TEST_F(BlogList, SelectReturnsTheGridsBlogCancelNothing)
{
    list->tbBlogs.moveTo(3);
    // Execute blocks, so the click is queued to run inside its event loop. Select needs no prior
    // search and returns the blog the grid is on.
    QTimer::singleShot(0, list.get(), [this] { list->AdvGlowButton1->click(); });
    EXPECT_EQ(list->Execute(), std::optional<int>(ids[3]));  // no search needed

    // Cancel (AdvGlowButton2) returns nothing, even though the search found a blog.
    QTimer::singleShot(0, list.get(), [this] {
        search(QStringLiteral("kitchen"));
        list->AdvGlowButton2->click();
    });
    EXPECT_EQ(list->Execute(), std::nullopt);

    // A double-click on the grid returns the found blog, just as Select does.
    QTimer::singleShot(0, list.get(), [this] {
        search(QStringLiteral("kitchen"));
        list->RxDBGrid2DblClick();
    });
    EXPECT_EQ(list->Execute(), std::optional<int>(ids[1]));
}

TEST_F(BlogList, EnterInTheTitleSearchesAndKeepsTheWindowOpen)
{
    list->show();
    QTest::keyClicks(list->eBlogTitle, QStringLiteral("travel"));
    // Return in the title box runs the search and does not close the window.
    QTest::keyClick(list->eBlogTitle, Qt::Key_Return);
    EXPECT_EQ(current(), ids[4]);
    EXPECT_TRUE(list->isVisible());
    list->hide();
}

TEST_F(BlogList, F1OnEveryControlOpensTheTitlesHelp)
{
    for (QWidget *w : QList<QWidget *>{list->eBlogTitle, list->btnNext, list->btnPrev, list->RxDBGrid2, list->AdvGlowButton1,
                                       list->AdvGlowButton2})
        QTest::keyClick(w, Qt::Key_F1);
    // F1 on each of the six controls calls the help callback, always naming the title box.
    ASSERT_EQ(helpFor.size(), 6);
    for (QWidget *w : helpFor)
        EXPECT_EQ(w, list->eBlogTitle);
}

TEST_F(BlogList, DatabaseErrorIsReportedAndTheWindowGoesOn)
{
    QStringList reported;
    Data::setErrorReporter([&](const QString &message) { reported << message; });
    // Renaming the table makes the search query fail. The failure goes once to the error reporter,
    // with no box and no beep.
    Db::Query(QStringLiteral("alter table blogs rename to blogs_gone")).exec();
    search(QStringLiteral("kitchen"));
    Data::setErrorReporter({});
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(boxes.messages.isEmpty());
    Db::Query(QStringLiteral("alter table blogs_gone rename to blogs")).exec();
    // With the table back, the same Next runs the search again and finds "KITCHEN TALES".
    list->btnNext->click();  // the failed search is run again
    EXPECT_EQ(current(), ids[1]);
    EXPECT_EQ(beeps, 0);
}

TEST(BlogListEmpty, SelectWithoutBlogsGivesNothing)
{
    // This test has no fixture: an empty database and no help callback. Find Next shows "No Record
    // Found", and Select then returns nothing.
    TestSupport::Sandbox box;
    box.openDatabase();
    Boxes boxes;
    TfBlogList list(boxes);
    int beeps = 0;
    list.beep = [&] { ++beeps; };
    QTimer::singleShot(0, &list, [&] {
        list.btnNext->click();
        list.AdvGlowButton1->click();
    });
    EXPECT_EQ(list.Execute(), std::nullopt);
    EXPECT_EQ(boxes.messages, QStringList{QStringLiteral("Info: No Record Found")});
}

}
