// The post editor's widget-free side: its texts, the leave decision and the
// statements for tags, categories and deleting a post.
#include "Database.h"
#include "PostStore.h"
#include "WpCategory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// With position -1 and a count of 0 the counter shows "Article 0 of 0"; the other texts insert the
// given title or reason as it is.
TEST(PostStoreText, CounterAndMessages)
{
    EXPECT_EQ(PostStore::counterText(-1, 0), "Article 0 of 0");
    EXPECT_EQ(PostStore::counterText(3, 7), "Article 3 of 7");
    // The title keeps its own double quotes inside the outer pair: nothing in it is escaped or
    // doubled.
    EXPECT_EQ(PostStore::deletedText("A \"b\""), "Post \"A \"b\"\" has been deleted");
    // The reason is appended after a colon and a space, as in the refresh text below.
    EXPECT_EQ(PostStore::deleteTagsErrorText("locked"), "Unable to delete tags for the currrent post: locked");
    EXPECT_EQ(PostStore::refreshErrorText("x"), "Unable To refresh categories: x");
}

// Each row of the table pairs a row mode, whether any field was set, the stored body and the
// editor's body with the expected choice on leaving the post.
TEST(PostStoreLeave, DecisionTable)
{
    using PostStore::Leave;
    using PostStore::RowMode;
    // One row of the decision table; stored and editor are HTML texts compared as documents, where
    // the spelling of tags does not count but the case of text does.
    struct Case {
        RowMode mode;
        bool fieldsSet;
        const char *stored, *editor;
        Leave expected;
    } cases[] = {
        {RowMode::Browse, false, "<p>a</p>", "<p>a</p>", Leave::Nothing},
        {RowMode::Browse, false, "<P>a</P>", "<p>a</p>", Leave::Nothing},  // same document, other spelling
        {RowMode::Browse, false, "<p>a</p>", "<p>A</p>", Leave::Ask},  // letter case counts
        {RowMode::Browse, false, "", "<p>a</p>", Leave::Ask},
        {RowMode::Edit, true, "<p>a</p>", "<p>a</p>", Leave::Save},  // a title typed
        {RowMode::Edit, true, "<p>a</p>", "<p>b</p>", Leave::Ask},
        {RowMode::Edit, false, "<p>a</p>", "<p>a</p>", Leave::Nothing},  // nothing set, nothing to store
        {RowMode::Insert, false, "", "", Leave::Nothing},  // New, then left untouched
        {RowMode::Insert, false, "", "<p>typed</p>", Leave::Ask},  // text the row has not seen yet
        {RowMode::Insert, true, "", "", Leave::Save},  // a title only
        {RowMode::Insert, true, "", "<p>typed</p>", Leave::Ask},
    };
    for (const Case &c : cases) {
        // Labels a failing expectation with the case's two bodies and the mode's number, so the
        // failing row of the table can be found.
        SCOPED_TRACE(std::string(c.stored) + " / " + c.editor + " mode " + std::to_string(int(c.mode)));
        EXPECT_EQ(PostStore::leaveDecision(c.mode, c.fieldsSet, c.stored, c.editor), c.expected);
        // isChanged must agree with leaveDecision: true when the decision is Save or Ask, false
        // for Nothing.
        EXPECT_EQ(PostStore::isChanged(c.mode, c.fieldsSet, c.stored, c.editor), c.expected != Leave::Nothing);
    }
}

// Row names are matched to node names ignoring case; a name present in several nodes checks only
// the first of them.
TEST(PostStoreCategories, RowsMatchTheFirstNodeOfTheSameNameInAnyCase)
{
    const QStringList nodes{"Parent Category", "Child Category", "Uncategorized", "child category"};
    // Traced: row 1 "CHILD category" and row 5 "Child Category" both land on node 1, not node 3,
    // and node 1 is listed once; row 4 lands on node 2; rows 2 and 3 match nothing, so their ids
    // are reported.
    const PostStore::Marks marks = PostStore::matchCategories(
        {{1, "CHILD category"}, {2, "gone"}, {3, "also gone"}, {4, "uncategorized"}, {5, "Child Category"}}, nodes);
    EXPECT_EQ(marks.checkedNodes, QVector<int>({1, 2}));
    EXPECT_EQ(marks.unmatchedRows, QVector<qint64>({2, 3}));  // two missing in a row: both
}

// Each CRLF-ended line gives one entry whose level is its count of leading tabs; blank lines give
// none.
TEST(PostStoreCategories, TreeTextLines)
{
    // Levels trace as 0, 1, 2, 0; the final empty line adds no entry.
    EXPECT_EQ(PostStore::parseTreeText("A\r\n\tB\r\n\t\tC\r\nD\r\n\r\n"),
              QVector<PostStore::TreeLine>({{0, "A"}, {1, "B"}, {2, "C"}, {0, "D"}}));
    EXPECT_TRUE(PostStore::parseTreeText("").isEmpty());
    // A name that begins with tabs cannot make a tree deeper than it shows.
    EXPECT_EQ(PostStore::parseTreeText("A\r\n" + QString(100000, '\t') + "Deep\r\n"),
              QVector<PostStore::TreeLine>({{0, "A"}, {WpCategory::MaxTreeDepth, "Deep"}}));
    // What the writer folds in a name reads back as the same single line:
    // a name's own breaks and tabs never make lines or levels.
    const QString name = QString::fromUtf8("Two\n\t\tInjected\r\tx\xE2\x80\xA8y\vz");
    // lineName turns each line break, tab and other separator in a name into one space, so the
    // name fits on one line of the tree text.
    const QString line = WpCategory::lineName(name);
    // Traced: the newline and two tabs give three spaces, the carriage return and tab give two,
    // and each of the last two separators gives one.
    EXPECT_EQ(line, QStringLiteral("Two   Injected  x y z"));
    // Indented one tab under Top, the folded name reads back at level 1 with its spaces unchanged.
    EXPECT_EQ(PostStore::parseTreeText("Top\r\n\t" + line + "\r\n"), QVector<PostStore::TreeLine>({{0, "Top"}, {1, line}}));
    // Separators inside a raw line also become spaces: the tab after the escaped separator is no
    // level, so B and C stay one name, "B  C ", and the vertical tab ends it with a space.
    EXPECT_EQ(PostStore::parseTreeText(QString::fromUtf8("A\r\n\tB\xE2\x80\xA8\tC\x0b\r\n")),
              QVector<PostStore::TreeLine>({{0, "A"}, {1, "B  C "}}));
}

// Each test gets a fresh sandbox database, opened before the test and closed after it.
class PostStoreDb : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }
    void TearDown() override { Db::closeAll(); }
    // Inserts a (post id, text) row; the table name is spliced into the statement while both
    // values are bound.
    static void add(const char *table, int postId, const QString &text)
    {
        Db::Query(QStringLiteral("insert into %1 values (?, ?)").arg(QLatin1String(table)), {postId, text}).exec();
    }
    // Returns the first value of the query's result as an int.
    static int count(const QString &sql) { return Db::scalar(sql).toInt(); }
    TestSupport::Sandbox box;
};

// Post 5 gets four category rows and post 6 one, so dropping can be checked against a post that
// must stay untouched.
TEST_F(PostStoreDb, MarkingDropsRowsOnlyForATreeFromTheBlog)
{
    for (const char *name : {"Gone", "parent category", "Gone too", "Kept elsewhere"})
        add("categories", 5, name);
    add("categories", 6, "Gone");
    const QStringList nodes{"Parent Category", "Child Category"};

    // a tree that did not come from the blog: nothing checked, nothing dropped
    EXPECT_TRUE(PostStore::markPostCategories(5, nodes, false).isEmpty());
    // Four rows of post 5 plus the one of post 6.
    EXPECT_EQ(count("select count(*) from categories"), 5);

    // With true, "parent category" matches node 0 ignoring case and that index is returned; the
    // other three rows of post 5 match no node and are removed.
    EXPECT_EQ(PostStore::markPostCategories(5, nodes, true), QVector<int>{0});
    EXPECT_EQ(PostStore::postCategories(5), QStringList{"parent category"});
    EXPECT_EQ(PostStore::postCategories(6), QStringList{"Gone"});  // another post's rows stay
}

// Replacing sets exactly the given names for post 5; an empty list leaves it with none.
TEST_F(PostStoreDb, ReplacingCategoriesTouchesOnlyThePost)
{
    add("categories", 5, "Old");
    add("categories", 6, "Other post");
    PostStore::replacePostCategories(5, {"A", "B"});
    EXPECT_EQ(PostStore::postCategories(5), QStringList({"A", "B"}));
    PostStore::replacePostCategories(5, {});
    EXPECT_TRUE(PostStore::postCategories(5).isEmpty());
    EXPECT_EQ(PostStore::postCategories(6), QStringList{"Other post"});
}

TEST_F(PostStoreDb, TagsAndDeletingAPost)
{
    // A tag made only of spaces and tabs is refused.
    EXPECT_FALSE(PostStore::addTag(5, " \t "));
    // The tag is stored trimmed and as literal text: the quote, semicolon and dashes come back
    // unchanged.
    EXPECT_TRUE(PostStore::addTag(5, "  o'brien; drop table tags -- "));
    EXPECT_TRUE(PostStore::addTag(5, "x"));
    EXPECT_TRUE(PostStore::addTag(6, "y"));
    EXPECT_EQ(PostStore::postTags(5), QStringList({"o'brien; drop table tags --", "x"}));
    // The first flag's message wins when both are set; with both flags false no refusal is
    // returned.
    EXPECT_EQ(PostStore::tagRefusal(true, true), QString("Please, add a post first"));
    EXPECT_EQ(PostStore::tagRefusal(false, true), QString("Please, save the post before to start adding tags"));
    EXPECT_FALSE(PostStore::tagRefusal(false, false));

    // Post 5 belongs to blog 1 and post 6 to blog 2, so the blog id passed to deletePostRow must
    // match the post's.
    Db::Query("insert into articles (Article_id, Blog_id, Title) values (5, 1, 'a'), (6, 2, 'b')").exec();
    PostStore::deletePostTags(5);
    PostStore::deletePostRow(2, 5);  // not this blog's post: stays
    EXPECT_EQ(count("select count(*) from articles"), 2);
    PostStore::deletePostRow(1, 5);
    EXPECT_EQ(count("select count(*) from articles"), 1);
    // Post 5's tags were removed by deletePostTags, while post 6's tag stays.
    EXPECT_TRUE(PostStore::postTags(5).isEmpty());
    EXPECT_EQ(PostStore::postTags(6), QStringList{"y"});
}
