/*
 * Tests the blog title search. likeMatches applies LIKE wildcards with case folding beyond ASCII,
 * patternFor wraps typed text in "%", and BlogMatches is a cursor over the matches. The cursor's
 * matches come either from a given list or from the blogs table. BlogMatches must be opened before
 * it yields ids; closed, or open with no match, it gives id 0 and refuses to move either way.
 */
#include "BlogSearch.h"

#include "Database.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// One table row: a pattern, a title, and whether likeMatches must accept that title.
struct LikeCase {
    const char *pattern;
    const char *text;
    bool matches;
};

class LikeMatches : public testing::TestWithParam<LikeCase> {};

TEST_P(LikeMatches, FollowsLikeRulesIgnoringCase)
{
    const LikeCase &c = GetParam();
    EXPECT_EQ(BlogSearch::likeMatches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.matches)
        << c.pattern << " ~ " << c.text;
}

// Worked cases: "_" takes exactly one character, so "%a_c%" fails on "xxACxx"; "%_%" fails on the
// empty title; "%x_%" accepts "x" plus an emoji that is two UTF-16 units, so "_" takes the whole
// character. Without "%", the pattern must cover the whole text, so the empty pattern matches only
// the empty title.
INSTANTIATE_TEST_SUITE_P(
    Cases, LikeMatches,
    testing::Values(
        // piece of a title, either case on either side
        LikeCase{"%cook%", "My Cooking Blog", true}, LikeCase{"%COOK%", "my cooking blog", true},
        LikeCase{"%cook%", "MY COOKING BLOG", true}, LikeCase{"%bake%", "My Cooking Blog", false},
        // letters outside ASCII fold too
        LikeCase{"%ÉTÉ%", "Un été à Paris", true}, LikeCase{"%müller%", "BEI MÜLLER", true},
        LikeCase{"%москва%", "Блог МОСКВА", true}, LikeCase{"%ΣΟΦΙΑ%", "σοφια", true}, LikeCase{"%ß%", "Straße", true},
        // a quote is a character like any other
        LikeCase{"%joe's%", "Joe's Diner", true}, LikeCase{"%\"x\"%", "the \"X\" files", true},
        // "%" and "_" keep their wildcard meaning
        LikeCase{"%a_c%", "xxABCxx", true}, LikeCase{"%a_c%", "xxACxx", false}, LikeCase{"%100%%", "100 recipes", true},
        LikeCase{"%a%c%", "abbbbbc", true}, LikeCase{"%_%", "", false}, LikeCase{"%x_%", "x😀", true},
        // the empty search matches everything, the empty title too
        LikeCase{"%%", "", true}, LikeCase{"%%", "Anything", true},
        // no "%": the whole text
        LikeCase{"abc", "ABC", true}, LikeCase{"abc", "abcd", false}, LikeCase{"", "", true}, LikeCase{"", "a", false}));

TEST(BlogSearch, PatternWrapsTheTypedText)
{
    // The typed text is not escaped: an "_" the user types stays a wildcard inside the pattern.
    EXPECT_EQ(BlogSearch::patternFor(QStringLiteral("a_b")), QStringLiteral("%a_b%"));
    EXPECT_EQ(BlogSearch::patternFor(QString()), QStringLiteral("%%"));
}

// Ids are not consecutive, and two titles hold "Garden" (ids 1 and 5), so a cursor over that
// search must skip id 2.
QVector<BlogMatches::Match> sample()
{
    return {{1, QStringLiteral("Garden")},
            {2, QStringLiteral("Kitchen")},
            {5, QStringLiteral("Garden Tools")},
            {9, QStringLiteral("Travel")}};
}

TEST(BlogMatches, CursorStopsAtBothEnds)
{
    BlogMatches m;
    EXPECT_FALSE(m.isOpen());
    // "GARDEN" picks "Garden" and "Garden Tools" from the list, in list order, which gives two
    // records.
    m.open(QStringLiteral("GARDEN"), sample());
    ASSERT_TRUE(m.isOpen());
    ASSERT_EQ(m.recordCount(), 2);
    EXPECT_EQ(m.blogId(), 1);
    // At the first match prior() returns false and leaves the cursor where it was.
    EXPECT_FALSE(m.prior());
    EXPECT_EQ(m.blogId(), 1);
    EXPECT_TRUE(m.next());
    EXPECT_EQ(m.blogId(), 5);
    EXPECT_EQ(m.title(), QStringLiteral("Garden Tools"));
    EXPECT_FALSE(m.next());
    EXPECT_EQ(m.blogId(), 5);  // stays on the last match
    EXPECT_TRUE(m.prior());
    EXPECT_EQ(m.blogId(), 1);

    m.close();
    EXPECT_FALSE(m.isOpen());
    // Once closed, the cursor reports id 0 and neither direction moves.
    EXPECT_EQ(m.blogId(), 0);
    EXPECT_FALSE(m.next());
    EXPECT_FALSE(m.prior());
}

TEST(BlogMatches, NoMatchIsOpenAndEmpty)
{
    BlogMatches m;
    m.open(QStringLiteral("zzz"), sample());
    // A search with no match still counts as open; isOpen and isEmpty answer different questions.
    EXPECT_TRUE(m.isOpen());
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.blogId(), 0);
    EXPECT_FALSE(m.next());
    EXPECT_FALSE(m.prior());
}

TEST(BlogMatches, ReadsTheBlogsTableInBlogIdOrder)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    // Titles stored out of alphabetical order, one without a title.
    for (const char *title : {"Zeta ÉCOLE", "alpha école", "Beta"})
        Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', 'XMLRPC', ?)"),
                  {QString::fromUtf8(title)})
            .exec();
    // A blog without a title: the "École" search must not pick it, but the empty search does.
    Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia) values ('BL', 'XMLRPC')")).exec();
    QList<int> ids;
    Db::Query all(QStringLiteral("select Blog_id from blogs order by Blog_id"));
    for (all.exec(); all.next();)
        ids << all.value(0).toInt();
    ASSERT_EQ(ids.size(), 4);

    BlogMatches m;
    // "École" matches "Zeta ÉCOLE" and "alpha école" through case folding. The first match is the
    // lower Blog_id, not the title that comes first in the alphabet.
    m.open(QStringLiteral("École"));
    ASSERT_EQ(m.recordCount(), 2);
    EXPECT_EQ(m.blogId(), ids[0]);
    m.next();
    EXPECT_EQ(m.blogId(), ids[1]);

    m.open(QString());
    // Four records means the row with no title is taken as well.
    EXPECT_EQ(m.recordCount(), 4);  // the empty search walks every blog
}

}
