/*
 * Unit tests for the text helpers. They cover cutting text between markers, URL form encoding,
 * HTML reference and JSON string decoding, charset detection, link collection, replacing text and
 * whole words, and trimming blanks. Most tests are tables of input and expected output, either run
 * through parameterised suites or looped over with the case's text added to any failure message.
 * Cases that should throw check the Error's message text.
 */
#include "Error.h"
#include "Mylinks.h"
#include "Myutility.h"
#include "WebText.h"

#include <gtest/gtest.h>

namespace {

// `expected` is empty when the text holds no complete start-to-end piece.
struct BetweenCase {
    const char *text, *start, *end, *expected;
};

class TextBetweenTest : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, CutsBetweenMarkers)
{
    const auto &c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.start, c.end), QString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBetweenTest,
                         testing::Values(BetweenCase{"a [x] b", "[", "]", "x"},
                                         // an end marker before the start marker is passed over
                                         BetweenCase{"] a [inner] b", "[", "]", "inner"},
                                         BetweenCase{"x</b> y <b>bold</b> z", "<b>", "</b>", "bold"},
                                         // no end marker after the start marker
                                         BetweenCase{"a [x b", "[", "]", ""}, BetweenCase{"] ] [x", "[", "]", ""},
                                         BetweenCase{"a |x| b", "|", "|", ""},  // same start and end marker
                                         BetweenCase{"no markers", "[", "]", ""},
                                         BetweenCase{"[]", "[", "]", ""},  // markers touch
                                         BetweenCase{"abc", "", "c", ""},  // empty marker occurs nowhere
                                         BetweenCase{"Auth=TOKEN\nrest", "Auth=", "\n", "TOKEN"}));

// The last argument decides whether each piece is returned with its markers around it or without
// them.
TEST(ExtractBetween, PiecesInOrderWithAndWithoutMarkers)
{
    const QString text = QStringLiteral("x <b>one</b> y <b>two</b> z");
    EXPECT_EQ(ExtractBetween(text, "<b>", "</b>", false), QStringList({"one", "two"}));
    EXPECT_EQ(ExtractBetween(text, "<b>", "</b>", true), QStringList({"<b>one</b>", "<b>two</b>"}));
}

// A start marker with no end after it still yields a piece, and that piece is empty. An empty
// start marker yields no pieces at all.
TEST(ExtractBetween, StartWithoutEndGivesEmptyPiece)
{
    EXPECT_EQ(ExtractBetween("a <b> c", "<b>", "</b>", true), QStringList({"<b></b>"}));
    EXPECT_EQ(ExtractBetween("a <b> c", "<b>", "</b>", false), QStringList({""}));
    EXPECT_TRUE(ExtractBetween("nothing", "<b>", "</b>", false).isEmpty());
    EXPECT_TRUE(ExtractBetween("nothing", "", "</b>", false).isEmpty());
}

TEST(ExtractBetween, EndMarkersBeforeStartAreDropped)
{
    EXPECT_EQ(ExtractBetween("</b></b><b>x</b>", "<b>", "</b>", false), QStringList({"x"}));
}

// Spaces become '+', and the characters in the third case are kept as they are. Every other
// character is percent-encoded in lower-case hex, byte by byte of its UTF-8 form.
TEST(WebText, FormUrlEncodeKeepsTheSafeCharactersOnly)
{
    const struct {
        const char *typed, *encoded;
    } cases[] = {
        {"red car", "red+car"},
        {"  two  ", "++two++"},
        {"a*b@c.d_e-f$g!h'i(j)", "a*b@c.d_e-f$g!h'i(j)"},
        {"x&y=z/?#", "x%26y%3dz%2f%3f%23"},
        {"\xc3\xa9t\xc3\xa9", "%c3%a9t%c3%a9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormUrlEncode(QString::fromUtf8(c.typed)), QLatin1String(c.encoded)) << c.typed;
}

TEST(WebText, DecodeHtmlReferences)
{
    // Default rules are strict: a bare '&', a hex reference, a reference with no ';' or an unknown
    // name such as "&AMP;" throws. Lenient rules accept 'x' or 'X' hex references, and a number
    // without ';' ends at its first non-digit, so "&#66xyz;" gives "B" followed by "xyz;". With
    // keepUnknown, references that cannot be decoded stay as written.
    const HtmlReferenceRules strict;
    const HtmlReferenceRules lenient{.keepUnknown = false, .lenientNumbers = true};
    const HtmlReferenceRules keep{.keepUnknown = true, .lenientNumbers = true};
    const struct {
        const char *text;
        HtmlReferenceRules rules;
        const char *decoded;  // nullptr: throws "Error in html converting"
    } cases[] = {
        {"http://d.test/a?x=1&amp;y=2", strict, "http://d.test/a?x=1&y=2"},
        {"&lt;b&gt; &quot;q&quot; &#65;&#233;", strict, "<b> \"q\" A\xc3\xa9"},
        {"&#8364;&#128512;", strict, "\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"&amp;amp;", strict, "&amp;"},  // one pass: a made "&" is not read again
        {"id=1&id2=2", strict, nullptr},
        {"&#x41;", strict, nullptr},  // decimal only
        {"&#65 x", strict, nullptr},  // no ";"
        {"tail &", strict, nullptr},
        {"&AMP;", strict, nullptr},
        {"&#x41;&#X42;&#$43;", lenient, "ABC"},
        {"Tom &#39s car; fine", lenient, "Tom 's car; fine"},
        {"&#66xyz;!", lenient, "Bxyz;!"},
        {"&#;z", lenient, nullptr},
        {"&#0;&#xD800;&#99999999999;", lenient, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"Tom & Jerry &nbsp; &#;", keep, "Tom & Jerry &nbsp; &#;"},
        {"a &amp b &lt;", keep, "a &amp b <"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // A null `decoded` means the text must throw. ADD_FAILURE records a missing throw and lets
        // the remaining cases still run.
        if (!c.decoded) {
            try {
                DecodeHtmlReferences(text, c.rules);
                ADD_FAILURE() << c.text;
            } catch (const Error &e) {
                EXPECT_EQ(e.message(), QStringLiteral("Error in html converting")) << c.text;
            }
            continue;
        }
        EXPECT_EQ(DecodeHtmlReferences(text, c.rules), QString::fromUtf8(c.decoded)) << c.text;
    }
}

TEST(WebText, DeclaredCharsetAndPageDecoding)
{
    // The reply's charset wins over the page's meta tag, and the charset name comes back in lower
    // case.
    EXPECT_EQ(DeclaredCharset("text/html; charset=\"ISO-8859-1\"", "<meta charset=utf-8>"), "iso-8859-1");
    EXPECT_EQ(DeclaredCharset("text/html", "<html><META CHARSET='Windows-1252'/>"), "windows-1252");
    EXPECT_EQ(
        DeclaredCharset("text/html", "<meta name=x><meta http-equiv=content-type content=\"text/html;charset=koi8-r\">"),
        "koi8-r");
    // A meta tag after 5000 leading spaces is not found, so only the start of the page is
    // searched.
    EXPECT_EQ(DeclaredCharset("text/html", QByteArray(5000, ' ') + "<meta charset=koi8-r>"), "");
    // A name nobody knows gives way to the page's own, then to UTF-8.
    EXPECT_EQ(DecodeWebPage("text/html; charset=x-unknown", "<meta charset=iso-8859-1>caf\xe9"),
              QStringLiteral("<meta charset=iso-8859-1>café"));
    EXPECT_EQ(DecodeWebPage("text/html; charset=x-unknown", "caf\xc3\xa9 cr\xe8me \xf0\x9f\x98\x80"),
              QStringLiteral("café crème \U0001F600"));
    EXPECT_EQ(DecodeWebPage("text/html; charset=koi8-r", "\xf0\xd2\xc9"), QStringLiteral("При"));
    // The browser's order: a byte order mark beats the reply's charset (and
    // is dropped); a meta tag inside a comment or an attribute value declares
    // nothing, the real one after it does.
    EXPECT_EQ(DecodeWebPage("text/html; charset=iso-8859-1",
                            "\xEF\xBB\xBF"
                            "caf\xC3\xA9"),
              QStringLiteral("café"));
    const QByteArray hidden = "<!-- <meta charset=koi8-r> --><a title='<meta charset=koi8-r>'>"
                              "<meta charset=windows-1252>caf\xe9";
    EXPECT_EQ(DeclaredCharset("text/html", hidden), "windows-1252");
    EXPECT_TRUE(DecodeWebPage("text/html", hidden).endsWith(QStringLiteral("café")));
}

TEST(WebText, DecodeJsonString)
{
    const struct {
        const char *json, *text;
    } cases[] = {
        {R"(say \"hi\" \\ a\/b)", "say \"hi\" \\ a/b"},
        {R"(caf\u00e9 \u003d \u0026#39;)", "caf\xc3\xa9 = &#39;"},
        {R"(line\nnext\r\ttab\b\f)", "line\nnext\r\ttab\b\f"},
        {R"(\ud83d\ude00 lone \ud83d x \u12)", "\xf0\x9f\x98\x80 lone \xef\xbf\xbd x \\u12"},
        {R"(\q stays, end \)", "\\q stays, end \\"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeJsonString(QString::fromUtf8(c.json)), QString::fromUtf8(c.text)) << c.json;
}

TEST(ExtractBetween, ManyPiecesAndOddMarkers)
{
    // Pieces whose text also stands between them, touching markers, and a
    // start marker inside a piece.
    EXPECT_EQ(ExtractBetween("a a[a]a [a] [][b", "[", "]", false), QStringList({"a", "a", "", ""}));
    // The inner "<b>" lies inside the first piece, so it does not start a new one.
    EXPECT_EQ(ExtractBetween("<b>x<b>y</b>", "<b>", "</b>", false), QStringList({"x<b>y"}));
    // After the last end marker every start marker gives an empty piece.
    EXPECT_EQ(ExtractBetween("[a] [b [c] [d [e", "[", "]", false), QStringList({"a", "b [c", "", ""}));
    EXPECT_EQ(ExtractBetween("[a [b", "[", "]", true), QStringList({"[]", "[]"}));
    QString many;
    // Builds 20000 adjacent pieces, where each end marker is followed directly by the next start
    // marker.
    for (int i = 0; i < 20000; ++i)
        many += QStringLiteral("url\":\"http://h/%1\",\"").arg(i);
    const QStringList hits = ExtractBetween(many, QStringLiteral("url\":\""), QStringLiteral("\",\""), false);
    ASSERT_EQ(hits.size(), 20000);
    EXPECT_EQ(hits.last(), QStringLiteral("http://h/19999"));
}

// Each piece between the markers becomes a link, with an empty text.
TEST(CollectLinks, LinksWithEmptyTexts)
{
    auto links = CollectLinks("<loc>u1</loc> x <loc>u2</loc>", "<loc>", "</loc>");
    ASSERT_EQ(links->LinkCount(), 2);
    EXPECT_EQ(links->GetLink(0), "u1");
    EXPECT_EQ(links->GetLink(1), "u2");
    EXPECT_EQ(links->texts, QStringList({"", ""}));
}

TEST(MyLinks, IndexChecks)
{
    myLinks links;
    links.Add("a", "t");
    links.SetLink(0, "b");
    EXPECT_EQ(links.GetLink(0), "b");
    // With one link stored, both -1 and 1 are out of range. The error names the bad index, and
    // SetLink rejects it as well.
    for (int bad : {-1, 1}) {
        try {
            links.GetLink(bad);
            FAIL() << "no exception for " << bad;
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Index %1 of links not valid").arg(bad));
        }
        EXPECT_THROW(links.SetLink(bad, "x"), Error);
    }
}

struct ReplaceCase {
    const char *name;
    // Both replace functions share this signature, so one table can drive them.
    QString (*fn)(QString, const QString &, const QString &);
    const char *text, *oldText, *newText, *expected;
};

class ReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, Replaces)
{
    const auto &c = GetParam();
    EXPECT_EQ(c.fn(c.text, c.oldText, c.newText), QString(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTest,
                         testing::Values(ReplaceCase{"all", &ReplaceAll, "a-a-a", "a", "bb", "bb-bb-bb"},
                                         ReplaceCase{"all, inserted text not searched again", &ReplaceAll, "aa", "a", "aa",
                                                     "aaaa"},
                                         ReplaceCase{"all, empty pattern", &ReplaceAll, "abc", "", "x", "abc"},
                                         ReplaceCase{"first", &ReplaceFirst, "a-a", "a", "b", "b-a"},
                                         ReplaceCase{"first, same text", &ReplaceFirst, "a-a", "a", "a", "a-a"},
                                         ReplaceCase{"first, empty pattern", &ReplaceFirst, "abc", "", "x", "abc"}));

TEST(BreakAfterTags, LineBreakAfterEveryGreaterThan)
{
    // A CR LF pair follows every '>', including one inside the text.
    EXPECT_EQ(BreakAfterTags("<p>a > b</p>"), QString("<p>\r\na >\r\n b</p>\r\n"));
}

TEST(ReplaceBetween, ReplacesEveryCopyOfEachPiece)
{
    const struct {
        const char *text, *start, *end, *with, *expected;
    } cases[] = {
        {"x<!--a-->y<!--b-->z<!--a-->", "<!--", "-->", "", "xyz"},
        {"no end <!-- here", "<!--", "-->", "X", "no end <!-- here"},
        {"no start --> here", "<!--", "-->", "X", "no start --> here"},
        {"--> a <!--b--> c <!-- d", "<!--", "-->", "X", "--> a X c <!-- d"},
        {"<c>a<c>b</c>c</c>", "<c>", "</c>", "", "c</c>"},
        {"[][x]", "[", "]", "-", "--"},
        {"<content type='html'>&lt;p&gt;</content>\r\n<id>1</id>", "<content", "</content>", "", "\r\n<id>1</id>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplaceBetween(c.text, c.start, c.end, c.with), QString(c.expected)) << c.text;
}

TEST(ReplaceBetween, ManyPiecesInOnePass)
{
    QString text, expected;
    // 200000 pieces, each removed together with its markers, leaving only the "<eN>" tags between
    // them.
    for (int i = 0; i < 200000; ++i) {
        text += QStringLiteral("<e%1><content>body %1</content>").arg(i);
        expected += QStringLiteral("<e%1>").arg(i);
    }
    EXPECT_EQ(ReplaceBetween(text, QStringLiteral("<content"), QStringLiteral("</content>"), QString()), expected);
}

TEST(IsOutsideTag, ScansAfterTheWord)
{
    // The text after the word is scanned: reaching '<' or the end first means the word is outside
    // a tag, while reaching '>' first means it is inside one.
    EXPECT_TRUE(IsOutsideTag("word and <b>", "word"));
    EXPECT_FALSE(IsOutsideTag("word\">text</a>", "word"));
    EXPECT_TRUE(IsOutsideTag("word", "word"));
}

struct WordCase {
    const char *name, *text, *word, *replacement;
    bool caseSensitive;
    int maximum;
    const char *expected;
};

class ReplaceWordTest : public testing::TestWithParam<WordCase> {};

TEST_P(ReplaceWordTest, ReplacesWholeWordsOutsideTags)
{
    const auto &c = GetParam();
    EXPECT_EQ(ReplaceWord(c.text, c.word, c.replacement, c.caseSensitive, c.maximum), QString(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceWordTest,
    testing::Values(WordCase{"attribute kept, link text replaced", R"(<a title="cat" href="x">cat</a>)", "cat", "dog", true,
                             0, R"(<a title="cat" href="x">dog</a>)"},
                    WordCase{"maximum 1", "cat cat", "cat", "dog", true, 1, "dog cat"},
                    WordCase{"no limit", "cat, cat.", "cat", "dog", true, 0, "dog, dog."},
                    WordCase{"case-insensitive finds a capital", "Cat here", "cat", "dog", false, 0, "dog here"},
                    WordCase{"replacement equal in upper case", "cat here", "cat", "CAT", false, 0, "cat here"},
                    WordCase{"case-sensitive misses a capital", "Cat here", "cat", "dog", true, 0, "Cat here"},
                    // whole words only, also after a part-word occurrence
                    WordCase{"part of a longer word first", "concat cat", "cat", "dog", true, 0, "concat dog"},
                    WordCase{"part of a longer word later", "cat cats", "cat", "dog", true, 0, "dog cats"},
                    WordCase{"underscore separates words, accented letters join them", "_cat_ écaté", "cat", "dog", true, 0,
                             "_dog_ écaté"},
                    WordCase{"occurrence in a tag counts to the maximum", R"(<i class="cat">cat</i> cat)", "cat", "dog",
                             true, 1, R"(<i class="cat">cat</i> cat)"},
                    WordCase{"empty word", "cat", "", "dog", true, 0, "cat"}));

TEST(ReplaceWordRandom, DrawsFromTheCandidates)
{
    // Each of the three words outside the tag becomes one of the candidates, while the attribute's
    // word stays as it is.
    const QStringList candidates{"dog", "cow"};
    const QString out = ReplaceWordRandom("cat cat cat <b title=\"cat\">", "cat", candidates, true, 0);
    const QStringList words = out.split(' ');
    ASSERT_EQ(words.size(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(candidates.contains(words[i])) << out.toStdString();
    EXPECT_TRUE(out.endsWith("title=\"cat\">"));
    // an empty list changes nothing instead of failing
    EXPECT_EQ(ReplaceWordRandom("cat", "cat", {}, true, 0), QString("cat"));
}

TEST(TrimBlanks, RemovesBlanksAndControlCharacters)
{
    // Spaces, tabs, line breaks and control characters are removed from both ends only; the blank
    // between the words stays.
    EXPECT_EQ(TrimBlanks(QStringLiteral(" \t\x01 a b\r\n\x02")), QString("a b"));
    EXPECT_TRUE(TrimBlanks(QStringLiteral(" \n ")).isEmpty());
}

}  // namespace
