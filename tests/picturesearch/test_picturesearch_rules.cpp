/*
 * Checks the picture-search rules in SearchLogic, first as pure functions and then against a
 * loopback search_server.py peer. pictureRequest builds the request from a provider, a base
 * address, a keyword and a page. parsePictureReply turns a reply into links, plus titles for some
 * providers. fullSizeLink and imageElement turn a chosen thumbnail into the element that gets
 * inserted. Settings written inside a sandbox supply the service address and the result limit.
 * Each peer case starts its own server, so arguments such as --refs or --cut affect only that
 * case.
 */
#include "SearchLogic.h"

#include "HttpClient.h"

#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace Search;

// Each provider maps the page number its own way. GoogleImages adds nothing on page 1 and
// start=8*(page-1) after it, so page 3 gives start=16. TinyPic adds page=n from page 2 on. Flickr
// appends a #page=n fragment instead of a query parameter. The keyword arrives already joined with
// "+".
TEST(PictureSearchRules, RequestsOfEveryProviderAndPage)
{
    // The base has no closing "/", and every expected request shows a single "/" between the base
    // and the path.
    const QString h = QStringLiteral("http://h");
    const struct {
        int provider, page;
        const char *request;
    } cases[] = {
        {GoogleImages, 1, "http://h/ajax/services/search/images?v=1.0&rsz=large&q=red+car"},
        {GoogleImages, 2, "http://h/ajax/services/search/images?v=1.0&rsz=large&q=red+car&start=8"},
        {GoogleImages, 3, "http://h/ajax/services/search/images?v=1.0&rsz=large&q=red+car&start=16"},
        {TinyPic, 1, "http://h/search.php?type=images&tag=red+car"},
        {TinyPic, 2, "http://h/search.php?type=images&tag=red+car&page=2"},
        {Flickr, 1, "http://h/search/?mt=photos&q=red+car"},
        {Flickr, 4, "http://h/search/?mt=photos&q=red+car#page=4"},
    };
    // The provider and page are printed on failure so a failing row can be told apart from the
    // others.
    for (const auto &c : cases)
        EXPECT_EQ(pictureRequest(c.provider, h, QStringLiteral("red+car"), c.page), QLatin1String(c.request))
            << c.provider << " page " << c.page;
}

TEST(PictureSearchRules, RepliesOfEveryProvider)
{
    const QString google =
        QStringLiteral(R"({"results":[{"contentNoFormatting":"First","tbUrl":"http://t0.example/images?q\u003dtbn:AAA"},)"
                       R"({"contentNoFormatting":"Second","tbUrl":"http://t1.example/i?q\u003dB\u003dC"}]})");
    // An empty prefix is passed here; only the Flickr case below passes one.
    PictureReply r = parsePictureReply(GoogleImages, google, QString());
    EXPECT_EQ(
        r.links,
        (QStringList{QStringLiteral("http://t0.example/images?q=tbn:AAA"), QStringLiteral("http://t1.example/i?q=B=C")}));
    // Titles come from contentNoFormatting, in reply order, one per link.
    EXPECT_EQ(r.titles, (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));

    // Only the part between the browse markers counts.
    const QString tinypic = QStringLiteral(
        R"(<img src="http://out/x.jpg" alt="" /></a><div class="browse"><a><img src="http://i.example/a_th.jpg" alt="" /></a>)"
        R"(<a><img src="http://i.example/b_th.jpg" alt="" /></a><br class="clear" /><img src="http://out/y.jpg" alt="" /></a>)");
    // The image before the browse div and the one after the clear break are dropped, leaving two
    // of the four sources. TinyPic gives no titles.
    r = parsePictureReply(TinyPic, tinypic, QString());
    EXPECT_EQ(r.links,
              (QStringList{QStringLiteral("http://i.example/a_th.jpg"), QStringLiteral("http://i.example/b_th.jpg")}));
    EXPECT_TRUE(r.titles.isEmpty());

    const QString flickr = QStringLiteral(
        R"(<img src="http://farm9.x/before_t.jpg"><div class="ResultsThumbs" id="t"><img src="http://farm3.x/1/abc_t.jpg">)"
        R"(<img src="http://other.x/zzz_t.jpg"><img src="http://farm4.x/2/def_t.jpg"><div class="Paginator">)");
    r = parsePictureReply(Flickr, flickr, QStringLiteral("http://farm"));
    EXPECT_EQ(r.links,
              (QStringList{QStringLiteral("http://farm3.x/1/abc_t.jpg"), QStringLiteral("http://farm4.x/2/def_t.jpg")}));

    // An empty reply gives an empty link list for each provider rather than an error.
    for (int provider : {GoogleImages, TinyPic, Flickr})
        EXPECT_TRUE(parsePictureReply(provider, QString(), QStringLiteral("http://farm")).links.isEmpty());
}

TEST(PictureSearchRules, FullSizeAddressAndElement)
{
    EXPECT_EQ(fullSizeLink(GoogleImages, QStringLiteral("http://t0.example/images?q=tbn:img.example/p.jpg")),
              QLatin1String("http://img.example/p.jpg"));
    // TinyPic removes one "_th", so a_th_th.jpg becomes a_th.jpg, and a name without "_th" stays
    // unchanged.
    EXPECT_EQ(fullSizeLink(TinyPic, QStringLiteral("http://i.example/a_th_th.jpg")),
              QLatin1String("http://i.example/a_th.jpg"));
    EXPECT_EQ(fullSizeLink(TinyPic, QStringLiteral("http://i.example/a.jpg")), QLatin1String("http://i.example/a.jpg"));
    // Flickr drops the "_t" before the extension.
    EXPECT_EQ(fullSizeLink(Flickr, QStringLiteral("http://farm3.x/1/abc_t.jpg")), QLatin1String("http://farm3.x/1/abc.jpg"));

    EXPECT_EQ(imageElement(QStringLiteral("http://i.example/a.jpg")),
              QLatin1String(R"(<img src="http://i.example/a.jpg"/>)"));
    // Addresses cut out of a reply never break out of the attribute.
    EXPECT_EQ(imageElement(QStringLiteral(R"(https://i.example/a.jpg?x="><script>&y)")),
              QLatin1String(R"(<img src="https://i.example/a.jpg?x=&quot;&gt;&lt;script&gt;&amp;y"/>)"));
    for (const char *refused : {"javascript:alert(1)", "file:///etc/passwd", "data:image/png;base64,AA", "", "http://"})
        EXPECT_TRUE(imageElement(QLatin1String(refused)).isEmpty()) << refused;
}

// Members are built in declaration order, so peer must stay above base, which reads peer.port().
// The stop flag starts clear for each test.
class PictureSearchPeer : public testing::Test {
protected:
    TestSupport::Sandbox box{false};
    TestSupport::Peer peer{QStringLiteral("search_server.py"), {QStringLiteral("--count"), QStringLiteral("2")}};
    QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
    TestSupport::RecordingFeedback feedback;
    std::atomic<bool> stop{false};
};

TEST_F(PictureSearchPeer, ThumbnailLandsInTheTemporaryFolderUnderANumberedName)
{
    // The empty last argument is the pump callback; the stop test below passes one that counts its
    // calls.
    const QString file = downloadThumbnail(base + QStringLiteral("/img/p0.jpg"), feedback, stop, {});
    ASSERT_FALSE(file.isEmpty());
    const QFileInfo info(file);
    // The file is expected directly in the system temporary folder, under a number from 1000 to
    // 2999 with the .jpg suffix kept. QImage loading it shows the bytes form a readable picture.
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    const int number = info.completeBaseName().toInt();
    EXPECT_GE(number, 1000);
    EXPECT_LE(number, 2999);
    EXPECT_EQ(info.suffix(), QLatin1String("jpg"));
    EXPECT_FALSE(QImage(file).isNull());
    EXPECT_TRUE(feedback.texts.isEmpty());
    // Removing the file keeps repeated runs from piling up files in the temporary folder.
    QFile::remove(file);
}

TEST_F(PictureSearchPeer, FailedThumbnailDownloadWarnsAndLeavesNoFile)
{
    // The three links are a path the peer is not expected to serve, a file: address and a port
    // with nothing listening. Each one must give an empty name and exactly one Warning box whose
    // text embeds the link.
    for (const QString &link : {base + QStringLiteral("/img/missing1.jpg"), QStringLiteral("file:///etc/hostname"),
                                QStringLiteral("http://127.0.0.1:%1/x.jpg").arg(TestSupport::unusedPort())}) {
        // Clearing per link makes the size check count only this link's box.
        feedback.texts.clear();
        EXPECT_TRUE(downloadThumbnail(link, feedback, stop, {}).isEmpty()) << link.toStdString();
        ASSERT_EQ(feedback.texts.size(), 1);
        EXPECT_EQ(feedback.texts[0],
                  QStringLiteral("Error in downloading image: ") + link
                      + QStringLiteral(" \r\nWrong URL or you are not connected to internet"));
        EXPECT_EQ(feedback.captions.last(), QLatin1String("Warning"));
    }
}

TEST(PictureSearchRules, ServiceAddressesAreSettings)
{
    TestSupport::Sandbox box{false};
    EXPECT_FALSE(Settings::serviceAddress(ImageSearchService).isEmpty());
    // A base address written with a closing "/" asks the same request.
    Settings::set(ImageSearchService, QStringLiteral("http://127.0.0.1:9/"));
    // Only the request text is built, so nothing contacts this address. The written "/" is not
    // doubled in front of the path.
    EXPECT_EQ(pictureRequest(GoogleImages, Settings::serviceAddress(ImageSearchService), QStringLiteral("x"), 1),
              QLatin1String("http://127.0.0.1:9/ajax/services/search/images?v=1.0&rsz=large&q=x"));
}

// Replies of the loopback services as they come over the wire, including
// the odd ones: addresses holding escaped references, a reply cut off in
// its last result, more results than the window shows.
TEST(PictureSearchPeerReplies, LinksAreReadOnceDroppedWhenCutAndCapped)
{
    TestSupport::Sandbox box{false};
    const struct {
        QStringList arguments;
        int provider;
        int links;
        const char *firstLink;  // after "http://127.0.0.1:<port>"
    } cases[] = {
        {{"--refs"}, TinyPic, 3, "/img/p0_th.jpg?x=1&y=2"},
        {{"--refs"}, GoogleImages, 3, "/img/p0.jpg?size=1&y=2"},
        // The page parts of these two lose their end markers too: nothing.
        {{"--cut"}, TinyPic, 0, nullptr},
        {{"--cut"}, GoogleImages, 2, "/img/p0.jpg?size=1"},
        {{"--cut"}, Flickr, 0, nullptr},
        {{"--count", "80"}, GoogleImages, 50, "/img/p0.jpg?size=1"},  // the built-in result limit
    };
    // The array is indexed by provider value, so it relies on GoogleImages, TinyPic and Flickr
    // being 0, 1 and 2 in that order.
    const QString paths[] = {QStringLiteral("/ajax/services/search/images?q=x"), QStringLiteral("/search.php?tag=x"),
                             QStringLiteral("/search/?q=x")};
    for (const auto &c : cases) {
        TestSupport::Peer peer{QStringLiteral("search_server.py"), c.arguments};
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
        HttpClient client;
        const QString reply = QString::fromUtf8(client.get(QUrl(base + paths[c.provider])).body);
        // The prefix base + "/img/p" is what lets the peer's Flickr thumbnails pass the filter.
        const PictureReply parsed = parsePictureReply(c.provider, reply, base + QStringLiteral("/img/p"));
        const std::string what = c.arguments.join(' ').toStdString() + " provider " + std::to_string(c.provider);
        // Expected counts: --refs gives 3 links, --cut keeps 2 whole GoogleImages results, and
        // --count 80 is held to 50.
        ASSERT_EQ(parsed.links.size(), c.links) << what;
        if (c.links == 0)
            continue;
        EXPECT_EQ(parsed.links.first(), base + QLatin1String(c.firstLink)) << what;
        for (const QString &link : parsed.links)
            EXPECT_FALSE(link.isEmpty()) << what;
        // GoogleImages titles stay paired with links even when results are cut or capped.
        if (c.provider == GoogleImages)
            EXPECT_EQ(parsed.titles.size(), parsed.links.size()) << what;
        // The element escapes each character once.
        if (c.arguments.contains(QStringLiteral("--refs")))
            EXPECT_TRUE(imageElement(parsed.links.first()).endsWith(QLatin1String("&amp;y=2\"/>")))
                << imageElement(parsed.links.first()).toStdString();
    }
    // With ResultLimit set to 2, a five-result TinyPic reply yields two links, so the cap comes
    // from the setting.
    Settings::set(ResultLimit, 2);
    TestSupport::Peer peer{QStringLiteral("search_server.py"), {QStringLiteral("--count"), QStringLiteral("5")}};
    HttpClient client;
    // The path has no query; the peer is expected to answer a bare /search.php with its TinyPic
    // page.
    const QString reply =
        QString::fromUtf8(client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/search.php").arg(peer.port()))).body);
    EXPECT_EQ(parsePictureReply(TinyPic, reply, QString()).links.size(), 2);
}

TEST_F(PictureSearchPeer, StopEndsARunningThumbnailDownloadWithoutABox)
{
    TestSupport::Peer slow{QStringLiteral("search_server.py"), {QStringLiteral("--delay"), QStringLiteral("30")}};
    // The delay holds searches and feeds only: ask for a search reply as a thumbnail.
    const QString link = QStringLiteral("http://127.0.0.1:%1/search.php?x.jpg").arg(slow.port());
    int pumped = 0;
    // The callback runs repeatedly while the download waits. On its fifth call it sets stop, and
    // the download must return an empty name without any warning box. The check of at least 5
    // calls allows calls made before the flag is noticed.
    const QString file = downloadThumbnail(link, feedback, stop, [&] {
        if (++pumped == 5)
            stop = true;
    });
    EXPECT_TRUE(file.isEmpty());
    EXPECT_GE(pumped, 5);
    EXPECT_TRUE(feedback.texts.isEmpty()) << feedback.texts.join('|').toStdString();
}
