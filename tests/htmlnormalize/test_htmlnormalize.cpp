#include "HtmlNormalize.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    const char *input;
    const char *expected;
};

// Every case is also checked for idempotence below.
const Case normalCases[] = {
    {"empty", "", ""},
    {"plain_text", "Just a title", "Just a title"},
    {"entities", "Tom &amp; Jerry &copy; 2024 &lt;b&gt; &quot;q&quot; &nbsp;x &#65;&#x42; &bogus;",
     "Tom &amp; Jerry \xC2\xA9 2024 &lt;b&gt; \"q\" &nbsp;x AB &amp;bogus;"},
    {"stray_brackets", "a < b > c & d", "a &lt; b &gt; c &amp; d"},
    {"tag_case", "<P CLASS=Intro>Hi<BR/>there</P><IMG SRC='a.png' ALT=\"\">",
     "<p class=\"Intro\">Hi<br>there</p><img src=\"a.png\" alt=\"\">"},
    {"unclosed_tags", "<ul><li>one<li>two</ul><p>open<p>next", "<ul><li>one</li><li>two</li></ul><p>open</p><p>next</p>"},
    {"misnested", "<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
    {"iframe_kept",
     "<iframe width=560 height=315 src=\"https://www.example.com/embed/abc?a=1&amp;b=2\" "
     "frameborder=0 allowfullscreen></iframe>",
     "<iframe width=\"560\" height=\"315\" src=\"https://www.example.com/embed/abc?a=1&amp;b=2\" "
     "frameborder=\"0\" allowfullscreen=\"\"></iframe>"},
    {"object_embed_kept",
     "<object width=\"425\"><param name=\"movie\" value=\"http://x.example/v.swf\">"
     "<embed src=\"http://x.example/v.swf\" type=\"application/x-shockwave-flash\"></embed></object>",
     "<object width=\"425\"><param name=\"movie\" value=\"http://x.example/v.swf\">"
     "<embed src=\"http://x.example/v.swf\" type=\"application/x-shockwave-flash\"></object>"},
    {"non_ascii", "Caf\xC3\xA9 \xE2\x80\x93 \xC3\xBCn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
     "Caf\xC3\xA9 \xE2\x80\x93 \xC3\xBCn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
    {"attribute_escaping", "<a href=\"?a=1&b=2\" title='say \"hi\" <now>'>x</a>",
     "<a href=\"?a=1&amp;b=2\" title=\"say &quot;hi&quot; &lt;now&gt;\">x</a>"},
    {"raw_text_elements", "<style>p > a { color: red }</style><script>if (a < b && c) {}</script>",
     "<style>p > a { color: red }</style><script>if (a < b && c) {}</script>"},
    {"comments", "a<!-- note & <b> -->b", "a<!-- note & <b> -->b"},
    {"comment_left_open", "a<!-- runs <b>to</b> the end", "a<!-- runs <b>to</b> the end-->"},
    {"comment_closed_the_other_way", "a<!--b--!>c", "a<!--b-->c"},
    {"pre_leading_newline", "<pre>\n\nline</pre><textarea>\nx</textarea>", "<pre>\n\nline</pre><textarea>x</textarea>"},
    {"svg_names", "<svg viewbox=\"0 0 10 10\"><foreignobject></foreignobject><linearGradient/></svg>",
     "<svg viewBox=\"0 0 10 10\"><foreignObject></foreignObject><linearGradient></linearGradient></svg>"},
    {"document_wrapper", "<html><head></head><body><p>x</p></body></html>", "<p>x</p>"},
    {"unknown_elements_and_classes", "<div class=\"wp-caption\"><Custom-Tag data-x=1>t</Custom-Tag></div>",
     "<div class=\"wp-caption\"><custom-tag data-x=\"1\">t</custom-tag></div>"},
    {"line_breaks", "a\r\nb\rc", "a\nb\nc"},
    {"table_gets_body", "<table><tr><td>1</td></tr></table>", "<table><tbody><tr><td>1</td></tr></tbody></table>"},
    {"event_attributes_kept", "<img src=x onerror=\"alert(1)\">", "<img src=\"x\" onerror=\"alert(1)\">"},
    // The structures an asserting parser aborted on, and the form the old
    // normaliser gave the second one.
    {"foreign_frame_tags", "<math><html><mi><table></table><head></head><body></body></mi></html></math>",
     "<math><mi><table></table></mi></math>"},
    {"foreign_unclosed", "<math><html><mi><table></table>", "<math><mi><table></table></mi></math>"},
    {"form_keeps_its_text", "<form>b</form>", "<form>b</form>"},
    {"leading_blank_line_kept", "<pre>\n\nline</pre><textarea>\n\nx</textarea>",
     "<pre>\n\nline</pre><textarea>\n\nx</textarea>"},
    {"html5_void_elements", "<video><source src=a><source src=b></video>a<wbr>b",
     "<video><source src=\"a\"><source src=\"b\"></video>a<wbr>b"},
    {"text_after_the_document", "a</body>b</html>c", "a<p>b</p><p>c</p>"},
    {"head_elements_stay_in_place", "<title>T</title><h1>Head", "<title>T</title><h1>Head</h1>"},
    {"processing_instruction", "<?php echo 1; ?>x", "<!--?php echo 1; ?-->x"},
    {"control_characters",
     "a\x01"
     "b\x0C"
     "c",
     "a\xEF\xBF\xBD"
     "b c"},
    // Names with a prefix keep it, and the parser takes them for what they
    // are: unknown elements, not the element after the colon.
    {"prefixed_names", "<O:P></O:P><st1:place w:st=\"on\">Paris</st1:place><v:shape id=s1><v:fill/></v:shape>",
     "<o:p></o:p><st1:place w:st=\"on\">Paris</st1:place><v:shape id=\"s1\"><v:fill></v:fill></v:shape>"},
    {"word_paragraph", "<p class=MsoNormal>First line<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p>",
     "<p class=\"MsoNormal\">First line<o:p></o:p></p><p class=\"MsoNormal\"><o:p>&nbsp;</o:p></p>"},
    // "<!-->" and "<!--->" are empty comments to an HTML reader.
    {"abrupt_comment", "<p>a<!-->b</p><p>c</p>", "<p>a<!---->b</p><p>c</p>"},
    {"abrupt_comment_with_dash", "<p>a<!--->b</p><p>c</p>", "<p>a<!---->b</p><p>c</p>"},
    {"abrupt_comment_as_text_kept", "<script>a<!-->b</script><p title=\"<!-->\">c<!-- d <!--> e",
     "<script>a<!-->b</script><p title=\"&lt;!--&gt;\">c<!-- d <!--> e</p>"},
};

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

// Inputs whose exact form is the parser's business, but which must still
// settle after one pass.
TEST(NormalForm, IsIdempotentOnAwkwardInput)
{
    const char *inputs[] = {
        "<table>x<tr><td>a<td>b</table>",
        "<p><div>block in p</div></p>",
        "<a href=1><a href=2>nested</a></a>",
        "<noscript><b>no script</b></noscript>",
        "<template><li>t</template>",
        "<div><plaintext>a</div><b>",
        "<select><option>1<option>2</select>",
        "<math><mi>x</mi><annotation-xml encoding=\"text/html\"><p>q</p></annotation-xml></math>",
        "<svg><![CDATA[a<b]]><title>t</title></svg>",
        "<p>&nbsp;&nbsp;</p><br/><hr/>",
        "<b><p>x</b>y</p>",
        "<!DOCTYPE html><title>T</title><h1>Head",
        "</p></br></div>",
        "\xC3\x28 broken \xFF utf8",
        "<a href=\"x\" href=\"y\" HREF=z>dup</a>",
        // found by bench/normalize/fuzz_normalize
        "\x0B"
        "<marquee><nav value=\"https://example.com/a?b=1&amp;c=2\"/>\x0C",
        "<video></html><STRONG><p =x>a > b\x0B"
        "<details><pre>&#xD800;<BODY>\n\x0C"
        "</nav></tr><font>\x09"
        "<map></embed><textarea><option><!-- a -- b --><noscript>",
        "&#x110000;</body><STRONG>&amp;<object></plaintext></textarea></annotation-xml><form>b</form>\x7F"
        "&bogus;<listing>\n\x0D"
        "<body>&nbsp;</LEGEND><?<script>if (a < b) {}</script><fieldset\nonerror="
        "'https://example.com/a?b=1&amp;c=2' content=\"a\nb\"><a type=\"javascript:alert(1)\"><select>&gt;"
        "<script>if (a < b) {}</script><OPTION></hr>\xE6\x97\xA5<ol http-equiv=&lt;&gt;&amp;&quot; class "
        "alt='say \"hi\"'><!----></link></textarea><OPTION><?xml version=\"1.0\"?>",
        "<BASE>\"< p><rp><FIGURE>&amp</desc></body><a>\x09"
        "&#xD800;<custom-tag><HR><html/><u><select>"
        "<option>1<option>2</select></LI><body><p a=\"unclosed><sup>\x01"
        "</p></p>",
        "</tfoot><a href=1><a href=2>n</a></a><a <b><RP></body></tr></title><tr checked='' "
        "data-quillora-off-onclick=\"&nbsp;\" onerror='&bogus;' _x></optgroup>\xC2\x85/?<keygen></svg>\x01"
        "<figure><h3>&lt;\xE6\x97\xA5<VIDEO>?<TEMPLATE data-x='a\nb' width=data:text/html,<b>x</b> src><b>"
        "<!</tfoot><body a.b='<'><p a=\"unclosed></p>?",
    };
    for (const char *input : inputs) {
        const QString once = HtmlNormalize::normalize(QString::fromUtf8(input));
        EXPECT_EQ(HtmlNormalize::normalize(once), once) << "input: " << input;
    }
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
    QString deep;
    for (int i = 0; i < 20000; ++i)
        deep += QStringLiteral("<div>");
    deep += QStringLiteral("x");
    const QString once = HtmlNormalize::normalize(deep);
    EXPECT_TRUE(once.endsWith(QStringLiteral("</div>")));
    EXPECT_EQ(HtmlNormalize::normalize(once), once);
}

// Texts whose tags would keep the parser busy for long are kept as text.
TEST(NormalForm, TextsTooCostlyToParseAreKeptAsText)
{
    QString deepAndUnmatched;
    for (int i = 0; i < 30000; ++i)
        deepAndUnmatched += QStringLiteral("<div>");
    for (int i = 0; i < 30000; ++i)
        deepAndUnmatched += QStringLiteral("</x>");
    const QString once = HtmlNormalize::normalize(deepAndUnmatched);
    EXPECT_EQ(once, deepAndUnmatched.toHtmlEscaped());
    EXPECT_EQ(HtmlNormalize::normalize(once), once);
    EXPECT_EQ(HtmlNormalize::plainText(once), deepAndUnmatched);
}

// Texts that make the parser slow by their names or the attributes of one
// tag keep their markup, and their normal form is one.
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
