// The "HTML Format" clipboard text, the HTML references and the img elements
// of the picture commands (widget-free).
#include "Error.h"
#include "HtmlClipText.h"
#include "PictureTags.h"
#include "WebAddress.h"

#include <gtest/gtest.h>

namespace {

// Gives back the message of the Error that HTMLDecode throws, or an empty string when the text
// decodes.
QString decodeError(const QString &text)
{
    try {
        HTMLDecode(text);
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

}

TEST(HtmlFormatText, HeaderAndOffsets)
{
    const QByteArray empty = HtmlClip::formatText(QString());
    // Offsets are padded to six digits and StartHTML and EndHTML stay -1. The header is 81 bytes,
    // so an empty fragment ends at 81 + 0 + 2 for the closing CRLF = 83.
    EXPECT_EQ(empty,
              QByteArray("Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\n"
                         "StartFragment:000081\r\nEndFragment:000083\r\n\r\n"));
    EXPECT_EQ(empty.size(), 83);

    const QByteArray ten = HtmlClip::formatText(QStringLiteral("<b>x</b>ab"));
    // 81 header bytes + 10 fragment bytes + 2 for CRLF = 93.
    EXPECT_EQ(ten.size(), 93);
    EXPECT_TRUE(ten.contains("EndFragment:000093\r\n"));
    EXPECT_EQ(ten.indexOf("<b>"), 81);
    EXPECT_TRUE(ten.endsWith("<b>x</b>ab\r\n"));
}

TEST(HtmlFormatText, CountsBytesNotCharactersAndGrowsPastSixDigits)
{
    // The é takes two bytes in UTF-8, so the end is 81 + 2 + 2 = 85 and not 84.
    const QByteArray text = HtmlClip::formatText(QStringLiteral("\u00e9"));  // two bytes in UTF-8
    EXPECT_TRUE(text.contains("EndFragment:000085\r\n"));
    EXPECT_EQ(text.size(), 85);

    const QByteArray big = HtmlClip::formatText(QString(1000000, u'a'));
    // A fragment of a million bytes needs more than six digits for its end, and EndFragment still
    // equals the total size.
    EXPECT_TRUE(big.contains(QByteArray("EndFragment:") + QByteArray::number(big.size()) + "\r\n"));
    EXPECT_TRUE(big.contains("StartFragment:000081\r\n"));
}

TEST(HtmlReferences, Decode)
{
    // Named references for lt, gt and amp, and decimal and hex numeric references.
    EXPECT_EQ(HTMLDecode(QStringLiteral("a &lt;b&gt; &amp; &#65;&#x42;")), QStringLiteral("a <b> & AB"));
    // A number beyond Latin-1 is its own character, not its low eight bits.
    EXPECT_EQ(HTMLDecode(QStringLiteral("&quot;&#X43;&#$44;&#321;")), QStringLiteral("\"CD\u0141"));
    // A numeric reference without ";" is still decoded at the end of the text.
    EXPECT_EQ(HTMLDecode(QStringLiteral("x &#65")), QStringLiteral("x A"));
    // Without ";" the number ends at its last digit and takes nothing more.
    EXPECT_EQ(HTMLDecode(QStringLiteral("Tom &#39s car; fine")), QStringLiteral("Tom 's car; fine"));
    // "&#" without digits is no reference (and never a NUL character).
    for (const char *bad : {"&nbsp;", "&apos;", "a &", "&AMP;", "&ap;", "&q", "&#;z", "&#x;"})
        EXPECT_EQ(decodeError(QString::fromLatin1(bad)), QStringLiteral("Error in html converting")) << bad;
}

TEST(HtmlReferences, Encode)
{
    // Encoding escapes <, >, & and the double quote, but leaves the apostrophe as it is.
    EXPECT_EQ(HTMLEncode(QStringLiteral("a <b> & \"tag\" it's")), QStringLiteral("a &lt;b&gt; &amp; &quot;tag&quot; it's"));
}

TEST(PictureElements, FtpFileKeepsItsNameAndEscapesMarkup)
{
    // The folder address and the file name are joined with "/", and the space in the name stays as
    // it is.
    EXPECT_EQ(PictureTags::ftpImageTag(QStringLiteral("http://blog.test/img"), QStringLiteral("my pic.png")),
              QStringLiteral("<img src=\"http://blog.test/img/my pic.png\"/>"));
    // The quote, & and < in the file name become references, so the name cannot leave the src
    // value.
    EXPECT_EQ(PictureTags::ftpImageTag(QStringLiteral("https://b.test"), QStringLiteral("a\"onerror=x&<.png")),
              QStringLiteral("<img src=\"https://b.test/a&quot;onerror=x&amp;&lt;.png\"/>"));
    // A folder address that is not a web address, or that is empty, throws Error.
    EXPECT_THROW(PictureTags::ftpImageTag(QStringLiteral("javascript:alert(1)//"), QStringLiteral("a.png")), Error);
    EXPECT_THROW(PictureTags::ftpImageTag(QString(), QStringLiteral("a.png")), Error);
}

TEST(PictureElements, TypedAddress)
{
    // The typed address keeps its surrounding spaces and gets an empty alt.
    EXPECT_EQ(PictureTags::addressImageTag(QStringLiteral(" http://x.test/a b.png ")),
              QStringLiteral("<img src=\" http://x.test/a b.png \" alt=\"\" >"));
    EXPECT_EQ(PictureTags::addressImageTag(QStringLiteral("HTTPS://x.test/?a=1&b=\"2\"")),
              QStringLiteral("<img src=\"HTTPS://x.test/?a=1&amp;b=&quot;2&quot;\" alt=\"\" >"));
    // Rejected: an address with no host, schemes other than http and https, a line break, and an
    // address with no scheme.
    for (const char *bad : {"http://", "javascript://x.test/%0aalert(1)", "ftp://x.test/a.png", "data://x.y",
                            "http://x.test/\nb", "x.test/a.png"})
        EXPECT_FALSE(isWebAddress(QString::fromLatin1(bad))) << bad;
}

TEST(PictureFileNames, NameOfAPathAndPlainNames)
{
    // The name is cut after the last separator, and both "/" and "\" count as separators.
    EXPECT_EQ(PictureTags::fileNameOf(QStringLiteral("/home/u/My Pictures/a b.png")), QStringLiteral("a b.png"));
    EXPECT_EQ(PictureTags::fileNameOf(QStringLiteral("C:\\pics\\c.jpg")), QStringLiteral("c.jpg"));
    EXPECT_EQ(PictureTags::fileNameOf(QStringLiteral("plain.gif")), QStringLiteral("plain.gif"));
    EXPECT_TRUE(PictureTags::isPlainFileName(QStringLiteral("a b.png")));
    // Not plain names: the empty name, "." and "..", names with either separator, and names with a
    // tab.
    for (const char *bad : {"", ".", "..", "a/b.png", "a\\b.png", "a\tb.png"})
        EXPECT_FALSE(PictureTags::isPlainFileName(QString::fromLatin1(bad))) << bad;
}
