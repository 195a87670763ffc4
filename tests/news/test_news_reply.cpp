/*
 * Checks how NewsLine reads a news reply, how it tells web addresses from other addresses, and how
 * it builds the service address from a setting. Each ReplyCase pairs a reply body with whether
 * news should come out and, if it does, the text and link expected. The parameterised test runs
 * every case through parseReply. The other two tests call isWebAddress and serviceAddress
 * directly, and the second one changes the setting inside a sandbox between calls.
 */
#include "NewsLine.h"

#include "Settings.h"
#include "TestSupport.h"
#include "WebAddress.h"

#include <gtest/gtest.h>

namespace {

// text and link are compared only when shown is true; refused cases leave them empty.
struct ReplyCase {
    const char *body;
    bool shown;
    const char *text;
    const char *link;
};

class NewsReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(NewsReply, IsReadLikeTheUpdateReply)
{
    const ReplyCase &c = GetParam();
    // The body is read as UTF-8, so that non-ASCII text such as "Größer" reaches the parser
    // intact.
    const std::optional<NewsLine::News> news = NewsLine::parseReply(QString::fromUtf8(c.body));
    ASSERT_EQ(news.has_value(), c.shown) << c.body;
    if (news) {
        EXPECT_EQ(news->text, QString::fromUtf8(c.text));
        EXPECT_EQ(news->link, QString::fromUtf8(c.link));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewsReply,
    testing::Values(
        ReplyCase{"[Version 3 is out|http://example.test/news]", true, "Version 3 is out", "http://example.test/news"},
        ReplyCase{"[  Sale today|https://example.test/sale]", true, "  Sale today", "https://example.test/sale"},
        ReplyCase{"[Größer & schöner|http://example.test/a?b=1|c]", true, "Größer & schöner", "http://example.test/a?b=1|c"},
        // the last character goes, whatever it is
        ReplyCase{"[Text|http://example.test/news", true, "Text", "http://example.test/new"},
        ReplyCase{"[   |http://example.test/news]", false, "", ""}, ReplyCase{"[|http://example.test/news]", false, "", ""},
        ReplyCase{"[News|example.test/news]", false, "", ""}, ReplyCase{"[News|file:///etc/passwd]", false, "", ""},
        ReplyCase{"[News|javascript://alert(1)]", false, "", ""}, ReplyCase{"[News|http://]", false, "", ""},
        ReplyCase{"News|http://example.test/news]", false, "", ""},
        ReplyCase{" [News|http://example.test/news]", false, "", ""}, ReplyCase{"[News without a link]", false, "", ""},
        ReplyCase{"", false, "", ""}, ReplyCase{"[", false, "", ""}));

TEST(NewsLine, OpensOnlyWebAddresses)
{
    EXPECT_TRUE(isWebAddress(QStringLiteral("http://example.test/")));
    EXPECT_TRUE(isWebAddress(QStringLiteral("HTTPS://example.test/x")));
    EXPECT_FALSE(isWebAddress(QStringLiteral("ftp://example.test/x")));
    EXPECT_FALSE(isWebAddress(QStringLiteral("file:///tmp/x")));
    EXPECT_FALSE(isWebAddress(QStringLiteral("/usr/bin/xterm")));
    EXPECT_FALSE(isWebAddress(QString()));
}

TEST(NewsLine, ServiceAddressFromTheSetting)
{
    TestSupport::Sandbox box(false);
    const Settings::Key &key = NewsLine::ServiceUrlKey;
    Settings::set(key, QStringLiteral("http://news.example.test"));
    // A setting without a path gets "/demo/news.php" added; one with a path keeps it. Both get
    // "?p=quillora", and a port survives.
    EXPECT_EQ(NewsLine::serviceAddress(), QStringLiteral("http://news.example.test/demo/news.php?p=quillora"));
    Settings::set(key, QStringLiteral("http://news.example.test:8080/"));
    EXPECT_EQ(NewsLine::serviceAddress(), QStringLiteral("http://news.example.test:8080/demo/news.php?p=quillora"));
    Settings::set(key, QStringLiteral("http://news.example.test/other/news.php"));
    EXPECT_EQ(NewsLine::serviceAddress(), QStringLiteral("http://news.example.test/other/news.php?p=quillora"));
}

}
