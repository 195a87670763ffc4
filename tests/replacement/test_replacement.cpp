// The replacement rules and a blog's lists applied to post HTML.
#include "Database.h"
#include "Replacement.h"
#include "TestSupport.h"
#include "WebAddress.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// One rule case: the test's name, the rule's word, its candidate replacements, the maximum (0
// replaces every occurrence, as the cases show) and the input with its expected output.
struct RuleCase {
    const char *name;
    QString word;
    QStringList candidates;
    int maximum;
    QString text;
    QString expected;
};

// Runs once for each RuleCase given to the instantiation below.
class RuleTest : public testing::TestWithParam<RuleCase> {};

// Builds a rule from the case and compares the output of one Apply call with the expected text.
TEST_P(RuleTest, Apply)
{
    const RuleCase &c = GetParam();
    const QStringList candidates = c.candidates;
    EXPECT_EQ(TReplacement(c.word, candidates, c.maximum).Apply(c.text), c.expected);
}

const QString Q = QStringLiteral("\"");

// Each case is named by its name field. Traced: "car_x" becomes "auto_x", so an underscore ends a
// word here; with maximum 1 the alt="car" inside the tag uses the only replacement and the outer
// car stays; an empty candidate removes "very" but leaves both spaces around it; a candidate equal
// to the word apart from case leaves the text as it was; the text between the <a> tags is
// rewritten while its title attribute is not.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleTest,
    testing::Values(
        RuleCase{"NoCandidates", "car", {}, 0, "a car here", "a car here"},
        RuleCase{"BlankText", "car", {"auto"}, 0, " \r\n\t ", " \r\n\t "},
        RuleCase{"OneCandidateCaseInsensitive", "car", {"auto"}, 0, "Car, car and CAR.", "auto, auto and auto."},
        RuleCase{"OnlyWholeWords", "car", {"auto"}, 0, "cars scar car_x car", "cars scar auto_x auto"},
        // The first occurrence inside a longer word does not stop the later ones.
        RuleCase{"LaterWholeWordAfterPart", "car", {"auto"}, 0, "carpet car", "carpet auto"},
        RuleCase{"SameWordOtherCase", "car", {"CAR"}, 0, "my car", "my car"},
        RuleCase{
            "EmptyReplacementRemoves", "very", {""}, 0, "<b title=\"very\">a very big</b>", "<b title=\"very\">a  big</b>"},
        RuleCase{"Maximum", "car", {"auto"}, 2, "car car car", "auto auto car"},
        // An occurrence inside a tag counts towards the maximum.
        RuleCase{"TagCountsTowardsMaximum", "car", {"auto"}, 1, "<img alt=\"car\"> car", "<img alt=\"car\"> car"},
        RuleCase{"LinkInsideTag",
                 "shop",
                 {"<a href=\"https://x.test\">shop</a>"},
                 0,
                 "<a title=\"shop\">shop</a>",
                 "<a title=\"shop\"><a href=\"https://x.test\">shop</a></a>"},
        RuleCase{"EmptyWord", "", {"x"}, 0, "abc", "abc"}),
    [](const testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

// Sixty occurrences of one word with three candidates: the output must hold more than one
// candidate, so a candidate is drawn per occurrence rather than once per text.
TEST(RuleTest, SeveralCandidatesDrawnPerOccurrence)
{
    const QStringList candidates{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
    const TReplacement rule(QStringLiteral("w"), candidates, 0);
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("w ");
    // Splitting on spaces and skipping empty parts drops the trailing space after the last word.
    const QStringList words = rule.Apply(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Every occurrence is replaced by exactly one word: none is dropped or merged with another.
    ASSERT_EQ(words.size(), 60);
    QSet<QString> seen(words.begin(), words.end());
    EXPECT_TRUE(seen.size() > 1) << "one draw for the whole text";
    for (const QString &w : seen)
        EXPECT_TRUE(candidates.contains(w)) << w.toStdString();
}

// --- a blog's lists in the database -----------------------------------------

class ListsTest : public testing::Test {
protected:
    // Two blogs are made so each test can check that one blog's lists never reach the other's
    // posts.
    void SetUp() override
    {
        box.openDatabase();
        blog = addBlog();
        other = addBlog();
    }
    void TearDown() override { Db::closeAll(); }

    // Inserts a blog row and returns its new Blog_id.
    static int addBlog()
    {
        Db::Query q(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('BL', 'Blog', 'XMLRPC')"));
        q.exec();
        return q.lastInsertId().toInt();
    }
    // Inserts the term, then one replacewith row per word linked by the term's new id, which it
    // returns.
    static int addTerm(int blogId, const QString &term, const QStringList &words)
    {
        Db::Query q(QStringLiteral("insert into replace (Blog_id, term) values (?, ?)"), {blogId, term});
        q.exec();
        const int id = q.lastInsertId().toInt();
        for (const QString &w : words)
            Db::Query(QStringLiteral("insert into replacewith (replace_id, replace) values (?, ?)"), {id, w}).exec();
        return id;
    }
    static void addLink(int blogId, const QString &anchor, const QString &link)
    {
        Db::Query(QStringLiteral("insert into links (Blog_id, anchor, link) values (?, ?, ?)"), {blogId, anchor, link})
            .exec();
    }

    TestSupport::Sandbox box;
    int blog = 0, other = 0;
};

TEST_F(ListsTest, SynonymsOfTheBlogOnly)
{
    addTerm(blog, QStringLiteral("car"), {QStringLiteral("auto")});
    addTerm(blog, QStringLiteral("red"), {});  // no words: nothing happens
    addTerm(other, QStringLiteral("house"), {QStringLiteral("home")});
    // "red" has no words and "house" belongs to the other blog, so only "car" changes.
    EXPECT_EQ(Replacement::applySynonyms(QStringLiteral("<p>red car, red house</p>"), blog, 0),
              QStringLiteral("<p>red auto, red house</p>"));
    // A maximum of 1 replaces only the first of the three occurrences.
    EXPECT_EQ(Replacement::applySynonyms(QStringLiteral("car car car"), blog, 1), QStringLiteral("auto car car"));
}

TEST_F(ListsTest, LaterRuleWorksOnEarlierOutput)
{
    addTerm(blog, QStringLiteral("car"), {QStringLiteral("fast auto")});
    addTerm(blog, QStringLiteral("auto"), {QStringLiteral("vehicle")});
    // "car" becomes "fast auto", then the "auto" rule rewrites that output, giving "fast vehicle".
    EXPECT_EQ(Replacement::applySynonyms(QStringLiteral("a car"), blog, 0), QStringLiteral("a fast vehicle"));
}

TEST_F(ListsTest, ListsReadOnceServeManyPosts)
{
    addTerm(blog, QStringLiteral("кот"), {QStringLiteral("пёс"), QStringLiteral("зверь")});
    addTerm(blog, QStringLiteral("copy"), {QStringLiteral("duplicate")});
    addLink(blog, QStringLiteral("Straße"), QStringLiteral("https://road.test"));
    // Both rewriters are built before the rows are deleted below and still work after, so they
    // keep their own copy of the lists.
    const WholeWord::Rewriter synonyms = Replacement::rules(Replacement::Page::Synonyms, blog, 0, seededRandom(3));
    const WholeWord::Rewriter links = Replacement::rules(Replacement::Page::Links, blog, 0);
    Db::Query(QStringLiteral("delete from replace")).exec();
    Db::Query(QStringLiteral("delete from links")).exec();

    // "который" starts with "кот" and "&copy;" contains "copy"; neither may change, since only
    // whole words outside entities are replaced.
    const QString post = QStringLiteral("<p>который кот &copy; copy</p>");
    // Applied three times to show that one rewriter serves several posts.
    for (int i = 0; i < 3; ++i) {
        const QString out = synonyms.apply(post);
        EXPECT_TRUE(out.startsWith(QStringLiteral("<p>который ")) && out.endsWith(QStringLiteral(" &copy; duplicate</p>")))
            << out.toStdString();
        // The standalone "кот" is always replaced by one of its two words.
        EXPECT_FALSE(out.contains(QStringLiteral(" кот "))) << out.toStdString();
    }
    // Only "straße" is linked: "STRASSE" is not taken as the same word, "Straßen" is a longer
    // word, and the link text is the stored anchor "Straße", not the post's spelling.
    EXPECT_EQ(links.apply(QStringLiteral("STRASSE Straßen straße")),
              QStringLiteral("STRASSE Straßen <a href=\"https://road.test\">Straße</a>"));
}

TEST_F(ListsTest, LinksOutsideTagsUpToTheMaximum)
{
    addLink(blog, QStringLiteral("shop"), QStringLiteral("https://shop.test/a?b=1"));
    addLink(other, QStringLiteral("news"), QStringLiteral("https://news.test"));
    const QString link = QStringLiteral("<a href=\"https://shop.test/a?b=1\">shop</a>");
    // With maximum 0 both outside occurrences are linked, while the alt text inside the img tag
    // and the other blog's "news" stay.
    EXPECT_EQ(Replacement::applyLinks(QStringLiteral("shop <img alt=\"shop\"> shop news"), blog, 0),
              link + QStringLiteral(" <img alt=\"shop\"> ") + link + QStringLiteral(" news"));
    // With maximum 2 the alt occurrence uses one of the two, so only the first outside "shop" is
    // linked.
    EXPECT_EQ(Replacement::applyLinks(QStringLiteral("<img alt=\"shop\"> shop shop"), blog, 2),
              QStringLiteral("<img alt=\"shop\"> ") + link + QStringLiteral(" shop"));
    // apply picks the list by page: Links uses the blog's links, Synonyms its terms, of which this
    // blog has none.
    EXPECT_EQ(Replacement::apply(Replacement::Page::Links, QStringLiteral("shop"), blog, 0), link);
    EXPECT_EQ(Replacement::apply(Replacement::Page::Synonyms, QStringLiteral("shop"), blog, 0), QStringLiteral("shop"));
}

TEST_F(ListsTest, QuoteInAddressStaysInTheAttribute)
{
    addLink(blog, QStringLiteral("shop"), QStringLiteral("https://x.test/?q=\"a\" onclick=\"b"));
    // Each double quote of the address is written as &quot;, so the whole address stays inside the
    // href value and adds no attribute.
    EXPECT_EQ(Replacement::applyLinks(QStringLiteral("shop"), blog, 0),
              QStringLiteral("<a href=\"https://x.test/?q=&quot;a&quot; onclick=&quot;b\">shop</a>"));
}

// termExists needs the whole term ignoring case, accented capitals included; similarTermExists
// needs only a part of one; both look at the given blog only.
TEST_F(ListsTest, ExistingTermsAndAnchors)
{
    addTerm(blog, QStringLiteral("Crème brûlée"), {});
    addTerm(blog, QStringLiteral("O'Neil"), {});
    addTerm(other, QStringLiteral("house"), {});
    addLink(blog, QStringLiteral("Shop"), QStringLiteral("https://x.test"));

    EXPECT_TRUE(Replacement::termExists(blog, QStringLiteral("CRÈME BRÛLÉE")));
    EXPECT_TRUE(Replacement::termExists(blog, QStringLiteral("o'neil")));
    EXPECT_FALSE(Replacement::termExists(blog, QStringLiteral("crème")));
    EXPECT_FALSE(Replacement::termExists(blog, QStringLiteral("house")));

    EXPECT_TRUE(Replacement::similarTermExists(blog, QStringLiteral("BRÛL")));
    EXPECT_TRUE(Replacement::similarTermExists(blog, QStringLiteral("'ne")));
    EXPECT_FALSE(Replacement::similarTermExists(blog, QStringLiteral("hous")));
    // Typed wildcard characters are plain characters.
    EXPECT_FALSE(Replacement::similarTermExists(blog, QStringLiteral("%")));
    EXPECT_FALSE(Replacement::similarTermExists(blog, QStringLiteral("C_ème")));

    // anchorExists needs the whole anchor ignoring case, within the given blog only.
    EXPECT_TRUE(Replacement::anchorExists(blog, QStringLiteral("shop")));
    EXPECT_FALSE(Replacement::anchorExists(blog, QStringLiteral("sho")));
    EXPECT_FALSE(Replacement::anchorExists(other, QStringLiteral("shop")));
}

TEST_F(ListsTest, RemovingATermRemovesItsWords)
{
    const int keep = addTerm(blog, QStringLiteral("a"), {QStringLiteral("x")});
    const int gone = addTerm(blog, QStringLiteral("b"), {QStringLiteral("y"), QStringLiteral("z")});
    // Only the removed term's two words go with it; the kept term keeps its one word.
    Replacement::removeTerm(gone);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from replace")).toInt(), 1);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from replacewith where replace_id = ?"), {gone}).toInt(), 0);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from replacewith where replace_id = ?"), {keep}).toInt(), 1);
}

TEST(ReplacementTexts, Questions)
{
    using Replacement::Page;
    // A count of 0 reads "all words" or "all anchors", a positive count "first N"; the flag
    // chooses ALL the posts of the blog or the current post.
    EXPECT_EQ(Replacement::applyQuestion(Page::Synonyms, 3, true),
              QStringLiteral("You are about to apply synonims replacement (first 3 word(s) in the post) to ALL the "
                             "posts of the current blog: \r\n\r\nContinue?"));
    EXPECT_EQ(Replacement::applyQuestion(Page::Synonyms, 0, false),
              QStringLiteral("You are about to apply synonims replacement (all words in the post) to the current "
                             "post: \r\n\r\nContinue?"));
    EXPECT_EQ(Replacement::applyQuestion(Page::Links, 7, false),
              QStringLiteral("You are about to apply links replacement (first 7 anchor(s) in the post) to the current "
                             "post: \r\n\r\nContinue?"));
    EXPECT_EQ(Replacement::applyQuestion(Page::Links, 0, true),
              QStringLiteral("You are about to apply links replacement (all anchors in the post) to ALL the posts of "
                             "the current blog: \r\n\r\nContinue?"));
    EXPECT_EQ(Replacement::similarPresent(QStringLiteral("car")),
              QStringLiteral("A replacement which contains the term caris already present. This may cause unespected "
                             "behaviour:\r\nContinue anyway?"));
}

TEST(ReplacementTexts, WebAddresses)
{
    EXPECT_TRUE(isWebAddress(QStringLiteral("  HTTPS://Example.test/ ")));
    EXPECT_TRUE(isWebAddress(QStringLiteral("http://a")));
    EXPECT_FALSE(isWebAddress(QStringLiteral("ftp://a")));
    EXPECT_FALSE(isWebAddress(QStringLiteral("www.example.test")));
    EXPECT_FALSE(isWebAddress(QString()));
}

}  // namespace
