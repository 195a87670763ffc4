#include "HtmlNormalize.h"
#include "NormalFormCases.h"
#include "TagSoup.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

namespace {

using NormalFormCases::awkwardInputs;
using NormalFormCases::Case;
using NormalFormCases::normalCases;

// How a browser reads an original and its normal form: html5lib, which
// implements the browsers' parsing algorithm (tests/fixtures/html_reading.py).
struct Reading {
    bool read = false;  // html5lib read both texts
    bool outside = false;  // not read: a document puts a node of it outside its body
    bool same = false;
    bool representable = false;  // some trees come only from misnested markup
    std::string original;  // the trees, one node per line
    std::string normal;
};

std::vector<Reading> browserReadings(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    QJsonArray request;
    for (const auto &[original, normal] : pairs)
        request.append(QJsonArray{QString::fromLatin1(QByteArray::fromStdString(original).toHex()),
                                  QString::fromLatin1(QByteArray::fromStdString(normal).toHex())});
    QProcess oracle;
    oracle.start(TestSupport::python(), {TestSupport::fixturesDir() + QStringLiteral("/html_reading.py")});
    EXPECT_TRUE(oracle.waitForStarted(30000));
    oracle.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    oracle.closeWriteChannel();
    EXPECT_TRUE(oracle.waitForFinished(300000));
    const QByteArray reply = oracle.readAllStandardOutput();
    EXPECT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
    std::vector<Reading> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(reply).array()) {
        const QJsonObject o = v.toObject();
        out.push_back({o.value("read").toBool(), o.value("outside").toBool(), o.value("same").toBool(),
                       o.value("representable").toBool(), o.value("original").toString().toStdString(),
                       o.value("normal").toString().toStdString()});
    }
    EXPECT_EQ(out.size(), pairs.size()) << "the oracle did not answer for every text";
    out.resize(pairs.size());
    return out;
}

// What the editing page hands back for a display copy: its parser drops one
// line feed right after <pre>, <textarea> and <listing>, and its serialiser
// does not write it again.
QString pageCopy(QString display)
{
    static const QRegularExpression leadingNewline(QStringLiteral("(<(pre|textarea|listing)\\b[^>]*>)\n"));
    return display.replace(leadingNewline, QStringLiteral("\\1"));
}

class NormalFormTest : public testing::TestWithParam<Case> {};

TEST_P(NormalFormTest, GivesTheNormalForm)
{
    const Case &c = GetParam();
    const QString once = HtmlNormalize::normalize(QString::fromUtf8(c.input));
    EXPECT_EQ(once, QString::fromUtf8(c.expected));
    EXPECT_EQ(HtmlNormalize::normalize(once), once) << "not idempotent";
    EXPECT_EQ(HtmlNormalize::fromDisplay(pageCopy(HtmlNormalize::toDisplay(once))), once) << "changed by the page's copy";
}

INSTANTIATE_TEST_SUITE_P(Table, NormalFormTest, testing::ValuesIn(normalCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(NormalForm, IsIdempotentOnAwkwardInput)
{
    for (const char *input : awkwardInputs) {
        const QString once = HtmlNormalize::normalize(QString::fromUtf8(input));
        EXPECT_EQ(HtmlNormalize::normalize(once), once) << "input: " << input;
    }
}

// What html5lib reads otherwise than browsers do (see
// tests/fixtures/html_reading.py): texts holding these are read by the
// browser page instead (test_htmlnormalize_page).
constexpr std::string_view html5libGaps[] = {"<main",
                                             "</main",
                                             "<summary",
                                             "</summary",
                                             "<figcaption",
                                             "</figcaption",
                                             "<hgroup",
                                             "</hgroup",
                                             "<keygen",
                                             "</keygen",
                                             "<source",
                                             "</source",
                                             "<track",
                                             "</track",
                                             "<command",
                                             "</command",
                                             "<isindex",
                                             "</isindex",
                                             "<template",
                                             "</template",
                                             "<pre",
                                             "</pre",
                                             "<textarea",
                                             "</textarea",
                                             "<listing",
                                             "</listing",
                                             "</foreignobject",
                                             "</lineargradient",
                                             "<html",
                                             "</html",
                                             "<frameset",
                                             "</frameset",
                                             std::string_view("<\0", 2)};

// CDATA is a gap only where an integration point may be open: html5lib reads
// a CDATA section there, browsers a comment.
constexpr std::string_view integrationPoints[] = {
    "<foreignobject", "<desc", "<title", "<annotation-xml", "<mi", "<mo", "<mn", "<ms", "<mtext"};

bool inHtml5libGaps(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    const auto holds = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
    return std::any_of(std::begin(html5libGaps), std::end(html5libGaps), holds)
        || (holds("<![cdata[") && std::any_of(std::begin(integrationPoints), std::end(integrationPoints), holds));
}

// A browser reads the normal form as it reads the original: the rows of the
// tables, checked against the browsers' parsing algorithm. A tree that only
// misnested markup gives (a form in a form, a link in a link) has no text
// that reads as it; there the normal form reads as its own normal form.
TEST(NormalForm, ReadsAsTheBrowserReadsTheOriginal)
{
    // The rows where browsers read otherwise than HTML 4 readers: each of
    // them is compared here.
    constexpr std::string_view browserRows[] = {"italics_around_paragraphs",
                                                "bold_around_a_paragraph",
                                                "formatting_around_blocks",
                                                "word_list_conditionals",
                                                "cdata_in_html",
                                                "cdata_in_svg",
                                                "windows_1252_references",
                                                "legacy_entities",
                                                "legacy_entities_in_attributes",
                                                "stray_body_tags"};
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Case &c : normalCases) {
        const bool browserRow = std::find(std::begin(browserRows), std::end(browserRows), c.name) != std::end(browserRows);
        EXPECT_TRUE(!browserRow || !inHtml5libGaps(c.input)) << c.name << " is not compared";
        if (!inHtml5libGaps(c.input))
            pairs.emplace_back(c.input, c.expected);
    }
    for (const char *input : awkwardInputs)
        if (!inHtml5libGaps(input))
            pairs.emplace_back(input, HtmlNormalize::normalizeUtf8(input));
    ASSERT_GT(pairs.size(), std::size(normalCases) * 3 / 4);
    const std::vector<Reading> readings = browserReadings(pairs);
    for (size_t i = 0; i < readings.size(); ++i) {
        const Reading &r = readings[i];
        EXPECT_TRUE(r.read) << "input: " << pairs[i].first << ": " << (r.outside ? "outside the body" : r.original);
        EXPECT_TRUE(r.same || !r.representable)
            << "input: " << pairs[i].first << "\nnormal form: " << pairs[i].second << "\nthe original reads as\n"
            << r.original << "\nthe normal form as\n"
            << r.normal;
    }
}

// Random tag soup (tests/support/TagSoup.h): every normal form settles at
// once and reads as its original.
TEST(NormalForm, RandomTagSoupSettlesAndReadsAsTheOriginal)
{
    constexpr long Inputs = 3000;
    std::vector<std::pair<std::string, std::string>> pairs;
    int unstable = 0;
    for (long i = 0; i < Inputs; ++i) {
        std::string input = TagSoup::input(7, i, html5libGaps);
        std::string once = HtmlNormalize::normalizeUtf8(input);
        if (HtmlNormalize::normalizeUtf8(once) != once && ++unstable <= 5)
            ADD_FAILURE() << "not idempotent: " << input << "\nonce:  " << once
                          << "\ntwice: " << HtmlNormalize::normalizeUtf8(once);
        if (!inHtml5libGaps(input))
            pairs.emplace_back(std::move(input), std::move(once));
    }
    const std::vector<Reading> readings = browserReadings(pairs);
    int differ = 0;
    int unrepresentable = 0;
    int outside = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        const Reading &r = readings[i];
        if (r.outside) {
            ++outside;
            continue;
        }
        EXPECT_TRUE(r.read) << "input: " << pairs[i].first << ": " << r.original;
        unrepresentable += r.same ? 0 : !r.representable;
        if (!r.same && r.representable && ++differ <= 5)
            ADD_FAILURE() << "input: " << pairs[i].first << "\nnormal form: " << pairs[i].second
                          << "\nthe original reads as\n"
                          << r.original << "\nthe normal form as\n"
                          << r.normal;
    }
    EXPECT_EQ(differ, 0) << "of " << Inputs << " inputs";
    EXPECT_LT(unrepresentable, Inputs / 10) << "inputs whose tree no text reads as";
    EXPECT_GT(readings.size() - size_t(outside), size_t(Inputs * 9 / 10)) << "inputs compared";
}

// The text arrives as a browser decodes it: each malformed UTF-8 sequence
// one U+FFFD, line breaks as line feeds; a NUL is dropped from text and
// replaced everywhere else.
TEST(NormalForm, ReadsTheTextAsABrowserDecodesIt)
{
    const char raw[] = "a\0b<p title=\"\0\">c\r\nd\re</p><!--\0--><svg>\0</svg>\xE6\x97x\xFFy";
    const std::string input(raw, sizeof raw - 1);
    EXPECT_EQ(HtmlNormalize::normalizeUtf8(input),
              "ab<p title=\"\xEF\xBF\xBD\">c\nd\ne</p><!--\xEF\xBF\xBD-->"
              "<svg>\xEF\xBF\xBD</svg>\xEF\xBF\xBDx\xEF\xBF\xBDy");
}

TEST(NormalForm, CallsDoNotInfluenceEachOther)
{
    EXPECT_EQ(HtmlNormalize::normalize("<b>open <i>and more"), "<b>open <i>and more</i></b>");
    EXPECT_EQ(HtmlNormalize::normalize("plain"), "plain");
    EXPECT_EQ(HtmlNormalize::normalize("<table><tr><td>cell"), "<table><tbody><tr><td>cell</td></tr></tbody></table>");
    EXPECT_EQ(HtmlNormalize::normalize("after"), "after");
}

TEST(NormalForm, DeepNestingDoesNotExhaustTheStack)
{
    for (const QString &open : {QStringLiteral("<div>"), QStringLiteral("<template>"), QStringLiteral("<table><td>"),
                                QStringLiteral("<svg><desc>"), QStringLiteral("<b><p>")}) {
        SCOPED_TRACE(open.toStdString());
        QString deep;
        for (int i = 0; i < 100000; ++i)
            deep += open;
        deep += QStringLiteral("x");
        const QString once = HtmlNormalize::normalize(deep);
        EXPECT_TRUE(once.endsWith(QStringLiteral(">"))) << once.right(40).toStdString();
        EXPECT_EQ(HtmlNormalize::normalize(once), once);
    }
}

// Deep nesting with very many end tags that look through it costs no more
// than its length, and keeps its markup.
TEST(NormalForm, DeepNestingWithUnmatchedEndTagsKeepsItsMarkup)
{
    QString input;
    QString expected;
    for (int i = 0; i < 30000; ++i)
        input += QStringLiteral("<div>");
    expected = input;
    for (int i = 0; i < 30000; ++i) {
        input += QStringLiteral("</x>");
        expected += QStringLiteral("</div>");
    }
    EXPECT_EQ(HtmlNormalize::normalize(input), expected);
}

// A tree that would grow far past its text (formatting that misnested markup
// makes anew in every block) is not built: the text is kept as text.
TEST(NormalForm, TextsWhoseTreeOutgrowsThemAreKeptAsText)
{
    QString costly = QStringLiteral("<div>");
    for (int i = 0; i < 3000; ++i)
        costly += QStringLiteral("<b class=c%1>").arg(i);
    costly += QStringLiteral("</div>");
    for (int i = 0; i < 3000; ++i)
        costly += QStringLiteral("<div>x</div>");
    const QString once = HtmlNormalize::normalize(costly);
    EXPECT_EQ(once, costly.toHtmlEscaped());
    EXPECT_EQ(HtmlNormalize::normalize(once), once);
    EXPECT_EQ(HtmlNormalize::plainText(once), costly);
}

// Texts that make the parser slow by their names, the attributes of one tag
// or one formatting tag opened again and again keep their markup, and their
// normal form is one.
TEST(NormalForm, TextsWithVeryManyNamesOrAttributesKeepTheirMarkup)
{
    struct Large {
        const char *name;
        QString input;
        QString expected;
    };
    std::vector<Large> cases;
    {
        Large c{"distinct_names_nested", {}, {}};
        QString ends;
        for (int i = 0; i < 5000; ++i) {
            c.input += QStringLiteral("<e%1>").arg(i);
            ends.prepend(QStringLiteral("</e%1>").arg(i));
        }
        c.input += QStringLiteral("x");
        c.expected = c.input + ends;
        cases.push_back(c);
    }
    {
        Large c{"distinct_names_closed_and_stray", {}, {}};
        for (int i = 0; i < 5000; ++i) {
            c.input += QStringLiteral("<N%1 Class=c%1>t</N%1></stray%1><o:p></o:p>").arg(i);
            c.expected += QStringLiteral("<n%1 class=\"c%1\">t</n%1><o:p></o:p>").arg(i);
        }
        cases.push_back(c);
    }
    {
        // Attributes without blanks between them; repeats (in any case)
        // keep the first value.
        Large c{"attributes_without_blanks", QStringLiteral("<p "), QStringLiteral("<p")};
        for (int i = 0; i < 3000; ++i) {
            c.input += QStringLiteral("a%1=\"v&amp;%1\"").arg(i);
            c.expected += QStringLiteral(" a%1=\"v&amp;%1\"").arg(i);
        }
        c.input += QStringLiteral("A7=\"again\"a8='x'b>x</p>");
        c.expected += QStringLiteral(" b=\"\">x</p>");
        cases.push_back(c);
    }
    {
        Large c{"attributes_with_blanks", QStringLiteral("<p"), QStringLiteral("<p")};
        for (int i = 0; i < 9000; ++i) {
            c.input += QStringLiteral(" a%1=1").arg(i);
            c.expected += QStringLiteral(" a%1=\"1\"").arg(i);
        }
        c.input += QStringLiteral(">x & y</p>");
        c.expected += QStringLiteral(">x &amp; y</p>");
        cases.push_back(c);
    }
    {
        // Each fourth <b> drops the earliest of the three before it from the
        // formatting elements, not from the open ones.
        Large c{"one_formatting_tag_repeated", QStringLiteral("<b>").repeated(300000) + QStringLiteral("x"), {}};
        c.expected = c.input + QStringLiteral("</b>").repeated(300000);
        cases.push_back(c);
    }
    for (const Large &c : cases) {
        SCOPED_TRACE(c.name);
        const QString once = HtmlNormalize::normalize(c.input);
        EXPECT_EQ(once, c.expected);
        EXPECT_EQ(HtmlNormalize::normalize(once), once) << "not idempotent";
        EXPECT_EQ(HtmlNormalize::fromDisplay(pageCopy(HtmlNormalize::toDisplay(once))), once)
            << "changed by the page's copy";
    }
}

TEST(NormalForm, GivesTheSameResultsFromManyThreads)
{
    QStringList inputs;
    for (int i = 0; i < 400; ++i)
        inputs << QString::fromUtf8(normalCases[i % std::size(normalCases)].input) + QString::number(i);
    QStringList expected;
    for (const QString &in : inputs)
        expected << HtmlNormalize::normalize(in);
    const QStringList parallel = QtConcurrent::blockingMapped(inputs, &HtmlNormalize::normalize);
    EXPECT_EQ(parallel, expected);
}

// The live editing page gets a copy in which nothing can run or navigate;
// the way back restores the document unchanged.
struct DisplayCase {
    const char *name;
    const char *input;
    const char *display;
};

const DisplayCase displayCases[] = {
    {"event_handler", "<img src=x onerror=\"alert(1)\" OnLoad=go()>",
     "<img src=\"x\" data-quillora-off-onerror=\"alert(1)\" data-quillora-off-onload=\"go()\">"},
    {"script_url", "<a href=\" JaVa&#x09;Script:alert(1)\">x</a>",
     "<a data-quillora-off-href=\" JaVa\tScript:alert(1)\">x</a>"},
    {"vbscript_url", "<form action=\"vbscript:x\"></form>", "<form data-quillora-off-action=\"vbscript:x\"></form>"},
    {"data_url_in_frame", "<iframe src=\"data:text/html,<script>x</script>\"></iframe>",
     "<iframe data-quillora-off-src=\"data:text/html,&lt;script&gt;x&lt;/script&gt;\"></iframe>"},
    {"srcdoc", "<iframe srcdoc=\"<b>x</b>\"></iframe>",
     "<iframe data-quillora-off-srcdoc=\"&lt;b&gt;x&lt;/b&gt;\"></iframe>"},
    {"meta_refresh", "<meta http-equiv=refresh content=\"0;url=http://x.example\">",
     "<meta data-quillora-off-http-equiv=\"refresh\" content=\"0;url=http://x.example\">"},
    {"svg_link", "<svg><a xlink:href=\"javascript:x\">t</a></svg>",
     "<svg><a data-quillora-off-xlink:href=\"javascript:x\">t</a></svg>"},
    {"users_own_inert_named_attribute", "<p data-quillora-off-x=\"1\" data-quillora-off-onclick=\"y\">t</p>",
     "<p data-quillora-off-data-quillora-off-x=\"1\" data-quillora-off-data-quillora-off-onclick=\"y\">t</p>"},
    {"harmless_untouched",
     "<a href=\"https://x.example/?q=1\">l</a><img src=\"data:image/png;base64,AAAA\"><iframe "
     "src=\"https://v.example/e/1\"></iframe>",
     "<a href=\"https://x.example/?q=1\">l</a><img src=\"data:image/png;base64,AAAA\"><iframe "
     "src=\"https://v.example/e/1\"></iframe>"},
};

class DisplayFormTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayFormTest, NeutralisesAndRestores)
{
    const DisplayCase &c = GetParam();
    const QString input = QString::fromUtf8(c.input);
    const QString display = HtmlNormalize::toDisplay(input);
    EXPECT_EQ(display, QString::fromUtf8(c.display));
    EXPECT_EQ(HtmlNormalize::fromDisplay(display), HtmlNormalize::normalize(input));
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayFormTest, testing::ValuesIn(displayCases),
                         [](const testing::TestParamInfo<DisplayCase> &info) { return std::string(info.param.name); });

TEST(DisplayForm, LiveAttributeWinsOverParkedOne)
{
    EXPECT_EQ(HtmlNormalize::fromDisplay("<a data-quillora-off-href=\"javascript:x\" href=\"https://new.example\">l</a>"),
              "<a href=\"https://new.example\">l</a>");
}

TEST(PlainText, KeepsTheReadableText)
{
    EXPECT_EQ(HtmlNormalize::plainText(""), "");
    EXPECT_EQ(HtmlNormalize::plainText("<p>Hello   <b>world</b>\n</p><p>Second&nbsp;line<br>third</p>"
                                       "<script>var x;</script><style>p{}</style>"),
              QString::fromUtf8("Hello world\nSecond\xC2\xA0line\nthird"));
    EXPECT_EQ(HtmlNormalize::plainText("<ul><li>a</li><li>b</li></ul>after"), "a\nb\nafter");
    EXPECT_EQ(HtmlNormalize::plainText("<pre>  keep\n  this</pre>"), "  keep\n  this");
    EXPECT_EQ(HtmlNormalize::plainText("<table><tr><td>1</td><td>2</td></tr></table>"), "1\t2");
}

}  // namespace
