/*
 * Tests the search helpers, first on fixed strings and then against a local search server script.
 * They cover building the feed request for a page, splitting a feed into complete media:group
 * blocks, and reading one block into title, description, player address and thumbnail. They also
 * cover checking a typed watch address and building the embed element. Unreadable input comes out
 * as Error with a message. The server test starts a fresh server for each case, because each case
 * passes its own options, and runs the whole reply through BreakAfterTags and mediaBlocks before
 * reading blocks.
 */
#include "SearchLogic.h"

#include "Error.h"
#include "HttpClient.h"
#include "Myutility.h"
#include "Peer.h"
#include "TestSupport.h"
#include "XmlDepth.h"

#include <gtest/gtest.h>

using namespace Search;

TEST(VideoSearchRules, FeedRequestAsksTenResultsFromThePage)
{
    const struct {
        int page;
        const char *request;
    } cases[] = {
        {1, "http://h/feeds/api/videos?q=a+b&start-index=1&max-results=10"},
        {2, "http://h/feeds/api/videos?q=a+b&start-index=11&max-results=10"},
        {3, "http://h/feeds/api/videos?q=a+b&start-index=21&max-results=10"},
    };
    // start-index is (page - 1) * 10 + 1, so page 3 starts at 21. The query is passed through as
    // given.
    for (const auto &c : cases)
        EXPECT_EQ(videoFeedRequest(QStringLiteral("http://h"), QStringLiteral("a+b"), c.page), QLatin1String(c.request));
}

TEST(VideoSearchRules, OneMediaBlockGivesItsVideo)
{
    const YoutubeVideo video(
        QStringLiteral("<media:group><media:title type='plain'>Old</media:title><media:title>Cats &amp; dogs</media:title>"
                       "<media:description>About</media:description>"
                       "<media:player url='http://v.example/watch?v=abc'/>"
                       "<media:thumbnail url=\"'http://i.example/1.jpg'\"/><media:thumbnail url='http://i.example/2.jpg'/>"
                       "</media:group>"));
    // The second title is the one kept, with &amp; decoded to &.
    EXPECT_EQ(video.videoTitle, QLatin1String("Cats & dogs"));
    EXPECT_EQ(video.videoDescription, QLatin1String("About"));
    EXPECT_EQ(video.playerUrl, QLatin1String("http://v.example/watch?v=abc"));
    // The quotes inside the first thumbnail's url value are removed, and that first thumbnail is
    // kept over the second.
    EXPECT_EQ(video.thumbnailUrl, QLatin1String("http://i.example/1.jpg"));

    // An empty first thumbnail does not win.
    const YoutubeVideo second(
        QStringLiteral("<media:group><media:thumbnail/><media:thumbnail url='http://i.example/2.jpg'/></media:group>"));
    // A thumbnail with no url is skipped, and a block without a title gives an empty title.
    EXPECT_EQ(second.thumbnailUrl, QLatin1String("http://i.example/2.jpg"));
    EXPECT_TRUE(second.videoTitle.isEmpty());
}

TEST(VideoSearchRules, EmptyOrBrokenBlocksAreRefused)
{
    try {
        // A block holding only whitespace counts as empty.
        YoutubeVideo video(QStringLiteral("  \r\n "));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QLatin1String("Unable to create a Youtube Video object from an empty xml"));
    }
    // A title that is never closed makes the block unreadable.
    EXPECT_THROW(YoutubeVideo(QStringLiteral("<media:group><media:title>x</media:group>")), Error);
}

TEST(VideoSearchRules, MediaBlocksOfTheFeed)
{
    // The first block is taken out of its entry, and the last, never closed, is dropped.
    const QStringList blocks = mediaBlocks(
        QStringLiteral("<feed><entry><media:group><a/></media:group></entry><media:group>b</media:group><media:group>open"));
    EXPECT_EQ(
        blocks,
        (QStringList{QStringLiteral("<media:group><a/></media:group>"), QStringLiteral("<media:group>b</media:group>")}));
}

TEST(VideoSearchRules, TypedWatchAddresses)
{
    const QString prefix = QStringLiteral("http://www.video.example/watch?v=");
    const struct {
        const char *typed;
        bool accepted;
    } cases[] = {
        {"http://www.video.example/watch?v=abc", true},
        {"  HTTP://WWW.VIDEO.EXAMPLE/WATCH?V=ABC  ", true},
        {"http://www.video.example/v/abc", false},
        {"https://www.video.example/watch?v=abc", false},
        {"", false},
    };
    // Surrounding spaces and letter case are ignored, but the scheme and the watch path must match
    // the prefix.
    for (const auto &c : cases)
        EXPECT_EQ(isWatchAddress(QLatin1String(c.typed), prefix), c.accepted) << c.typed;
}

TEST(VideoSearchRules, EmbedElementUsesThePlayerAddress)
{
    const QString tail = QStringLiteral("\" width=\"425\" height=\"350\" type=\"application/x-shockwave-flash\"/>");
    const struct {
        const char *link, *src;
    } cases[] = {
        {"http://v.example/watch?v=abc&x=1", "http://v.example/v/abc&amp;x=1"},
        {"http://v.example/v/abc", "http://v.example/v/abc"},
        // Without "watch" in lower case nothing is converted.
        {"HTTP://V.EXAMPLE/WATCH?V=ABC", "HTTP://V.EXAMPLE/WATCH?V=ABC"},
        {"http://v.example/v/a\"onload=\"x", "http://v.example/v/a&quot;onload=&quot;x"},
    };
    // watch?v= becomes /v/, & is written as &amp;, and a double quote becomes &quot;, so the
    // address stays inside the src value.
    for (const auto &c : cases)
        EXPECT_EQ(embedElement(QLatin1String(c.link)), QStringLiteral("<embed src=\"") + QLatin1String(c.src) + tail)
            << c.link;
    // A javascript: address, a file: address or an empty one gives no element at all.
    for (const char *refused : {"javascript:alert(1)//watch?v=", "", "file:///tmp/x.swf"})
        EXPECT_TRUE(embedElement(QLatin1String(refused)).isEmpty()) << refused;
}

// The feed of the loopback service as it comes over the wire, including a
// feed cut off in its last block, thumbnails whose addresses hold escaped
// references, more blocks than the window shows, and a title nested deep
// (read within the limit, refused beyond it without reaching Qt's
// recursive text reader).
TEST(VideoSearchPeerReplies, BlocksAreCompleteReadOnceAndCapped)
{
    TestSupport::Sandbox box{false};
    // The limit in the message is MaxXmlDepth.
    const QString refused = QStringLiteral("The reply is nested deeper than %1 levels; it was refused").arg(MaxXmlDepth);
    const struct {
        QStringList arguments;
        int videos;
        const char *thumbnail;  // of the first video, after "http://127.0.0.1:<port>"; null when it is refused
    } cases[] = {
        {{}, 3, "/img/p0.jpg"},
        {{"--cut"}, 2, "/img/p0.jpg"},
        {{"--refs"}, 3, "/img/p0.jpg?x=1&y=2"},
        {{"--count", "70"}, 50, "/img/p0.jpg"},  // the built-in result limit
        {{"--deep", "200"}, 3, "/img/p0.jpg"},
        {{"--deep", "200000"}, 3, nullptr},
    };
    for (const auto &c : cases) {
        TestSupport::Peer peer{QStringLiteral("search_server.py"), c.arguments};
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
        HttpClient client;
        // The feed is fetched once, and every block comes from that single body.
        const QString feed = QString::fromUtf8(client.get(QUrl(base + QStringLiteral("/feeds/api/videos?q=x"))).body);
        const QStringList blocks = Search::mediaBlocks(BreakAfterTags(feed));
        const std::string what = c.arguments.join(' ').toStdString();
        // With --cut, the unfinished last block is dropped and two remain. With --count 70, only
        // 50 are kept.
        ASSERT_EQ(blocks.size(), c.videos) << what;
        // A null thumbnail marks the case whose first block is nested too deep.
        if (!c.thumbnail) {
            try {
                Search::YoutubeVideo first(blocks.first());
                ADD_FAILURE() << what << ": read";
            } catch (const Error &e) {
                EXPECT_EQ(e.message(), refused) << what;
            }
            // The refusal applies to one block only, so the next block still reads.
            EXPECT_EQ(Search::YoutubeVideo(blocks.at(1)).videoTitle, QLatin1String("Video 1")) << what;
            continue;
        }
        const Search::YoutubeVideo first(blocks.first());
        EXPECT_EQ(first.thumbnailUrl, base + QLatin1String(c.thumbnail)) << what;
        EXPECT_EQ(first.videoTitle, QLatin1String("Video 0")) << what;
    }
}
