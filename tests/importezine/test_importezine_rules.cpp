// The article import without widgets: its requests, the hits of a reply,
// cutting an article out of its publisher page, and the program's page
// fetch against tests/fixtures/ezine_server.py.
#include "Database.h"
#include "Error.h"
#include "HttpClient.h"
#include "EzineImport.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>

using namespace EzineImport;

namespace {

// Checks the import's helpers without widgets: the request builders, the hit list of a search
// reply, article ids, cutting an article out of a publisher page, the ready question and the set
// of known addresses. It also checks the page fetch against a local Python peer. cutError runs
// cutArticle and returns the message of the Error it throws, or an empty string when it returns,
// so failure cases can be compared as text. The PageFetch fixture starts a peer and builds its
// base address from the peer's port.
QString cutError(const QString &page)
{
    try {
        cutArticle(page);
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

// In the good case below, the article HTML comes after this opening tag and ends at </textarea>;
// the failure cases also use it to isolate one missing part.
const QString Area = QStringLiteral(R"(<textarea rows="15" name="formatted" cols="50" wrap="physical">)");

}

TEST(EzineImportRules, RequestsAndTheDirectoryHost)
{
    TestSupport::Sandbox box{false};
    Settings::set(ArticleDirectoryService, QStringLiteral("http://dir.example:8080/"));
    // The stored service address loses its trailing slash.
    EXPECT_EQ(Settings::serviceAddress(ArticleDirectoryService), QStringLiteral("http://dir.example:8080"));
    // Only the host name is kept, without scheme or port.
    EXPECT_EQ(directoryHost(), QStringLiteral("dir.example"));
    // The keyword is used as given, so "+red+car+" followed by "+site:dir.example" yields
    // "++site". The excluded inurl terms follow, and start carries the offset 8.
    EXPECT_EQ(searchRequest(QStringLiteral("http://s"), QStringLiteral("+red+car+"), QStringLiteral("dir.example"), 8),
              QStringLiteral("http://s/ajax/services/search/web?v=1.0&q=+red+car++site:dir.example"
                             "+-inurl:opt+-inurl:expert_bio+-inurl:comment.php+-inurl:ezinepublisher=+-inurl:expert="
                             "+-inurl:viewtopic.php&start=8"));
    // The keyword is not encoded again: a%26b stays as it is, and the excluded terms come in a
    // different order than in the search request.
    EXPECT_EQ(viewSearchAddress(QStringLiteral("http://g"), QStringLiteral("a%26b"), QStringLiteral("dir.example")),
              QStringLiteral("http://g/search?q=a%26b+site:dir.example+-inurl:opt+-inurl:comment.php"
                             "+-inurl:ezinepublisher=+-inurl:expert=+-inurl:expert_bio+-inurl:viewtopic.php"));
    EXPECT_EQ(publisherPageRequest(QStringLiteral("http://d"), QStringLiteral("42")),
              QStringLiteral("http://d/ezinepublisher/?id=42"));
}

TEST(EzineImportRules, HitsAndArticleIds)
{
    // Only the values of the lowercase "url" key are taken, in reply order; "unescapedUrl" and
    // "URL" are skipped.
    EXPECT_EQ(
        searchHits(QStringLiteral(R"({"unescapedUrl":"u1","url":"h1","visibleUrl":"v"},{"URL":"x","url":"h2","t":""})")),
        QStringList({QStringLiteral("h1"), QStringLiteral("h2")}));
    // The id is everything after the first "id%3D", so the third row keeps "1&id%3D2". A plain
    // "id=" names an article but yields no id, and the uppercase "ID%3D" matches neither.
    const struct {
        const char *url;
        bool names;
        const char *id;  // nullptr: none
    } cases[] = {
        {"http://d/?Title&id%3D123", true, "123"}, {"http://d/?id=77", true, nullptr},
        {"http://d/?cat=Health", false, nullptr},  {"http://d/?a&id%3D1&id%3D2", true, "1&id%3D2"},
        {"http://d/?ID%3D5", false, nullptr},
    };
    for (const auto &c : cases) {
        const QString url = QString::fromLatin1(c.url);
        EXPECT_EQ(namesArticle(url), c.names) << c.url;
        const std::optional<QString> id = articleId(url);
        EXPECT_EQ(id.has_value(), c.id != nullptr) << c.url;
        // The value is compared only when both sides have one; a presence mismatch has already
        // failed above.
        if (id && c.id)
            EXPECT_EQ(*id, QLatin1String(c.id)) << c.url;
    }
}

TEST(EzineImportRules, CutsTheArticleOrNamesWhatIsMissing)
{
    // A good page: the title comes from <title>. The body drops the text before the textarea, the
    // first paragraph ("By me") and the "Article Source:" paragraph.
    const QString good = QStringLiteral("<h1>x</h1>") + Area
        + QStringLiteral("<html><head><title>My title</title></head><body><p>By me</p><p>Text.</p>"
                         "<p>Article Source: http://d/?id=1</p></body></html></textarea>");
    const Article article = cutArticle(good);
    EXPECT_EQ(article.title, QStringLiteral("My title"));
    EXPECT_EQ(article.body, QStringLiteral("<html><head><title>My title</title></head><body><p>Text.</p></body></html>"));

    // A page with no paragraphs reports "<p></p>". With paragraphs but no complete "Article
    // Source:" paragraph, the message names an empty text, which leaves the double space.
    const struct {
        QString page, error;
    } failures[] = {
        {QString(), QStringLiteral("I cannot find <p></p> into the script")},
        {Area + QStringLiteral("<body>no paragraphs</body></textarea>"),
         QStringLiteral("I cannot find <p></p> into the script")},
        {Area + QStringLiteral("<body><p>a</p><p>b</p></body></textarea>"),
         QStringLiteral("I cannot find  into the script")},
        {Area + QStringLiteral("<body><p>a</p><p>Article Source:</body></textarea>"),
         QStringLiteral("I cannot find  into the script")},
    };
    for (const auto &f : failures)
        EXPECT_EQ(cutError(f.page), f.error) << f.page.toStdString();
    // An empty paragraph is the first one removed.
    EXPECT_EQ(cutArticle(Area + QStringLiteral("<body><p></p><p>Article Source: s</body></textarea>")).body,
              QStringLiteral("<body></body>"));

    // Only the first match is replaced: "a b a" becomes " b a".
    QString text = QStringLiteral("a b a");
    ReplaceFirstOrThrow(text, QStringLiteral("a"), QString());
    EXPECT_EQ(text, QStringLiteral(" b a"));
    // An empty search text throws.
    EXPECT_THROW(ReplaceFirstOrThrow(text, QString(), QString()), Error);
}

// WP blogs name "Categories" and BL blogs name "Tags". An empty list reads "none"; otherwise CRLF
// follows and each name ends with CRLF, before the closing "\r\n\r\nContinue?".
TEST(EzineImportRules, ReadyQuestionNamesTheChoiceOfTheBlogsKind)
{
    const struct {
        const char *type;
        QStringList names;
        const char *question;
    } cases[] = {
        {"WP", {}, "You are about to import 3 files into the blog: B\r\nCategories: none\r\n\r\nContinue?"},
        {"WP",
         {"News", "Tech"},
         "You are about to import 3 files into the blog: B\r\nCategories: \r\nNews\r\nTech\r\n\r\nContinue?"},
        {"BL", {}, "You are about to import 3 files into the blog: B\r\nTags: none\r\n\r\nContinue?"},
        {"BL", {"t"}, "You are about to import 3 files into the blog: B\r\nTags: \r\nt\r\n\r\nContinue?"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readyQuestion(QStringLiteral("3"), QStringLiteral("B"), QLatin1String(c.type), c.names),
                  QLatin1String(c.question));
}

TEST(EzineImportRules, KnownAddressesIgnoreCaseBeyondAscii)
{
    // This sandbox opens a database, because loadStored reads the Source column of the stored
    // articles.
    TestSupport::Sandbox box;
    box.openDatabase();
    Db::Query(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('BL', 'b', 'XMLRPC')")).exec();
    Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Source) values (1, 't', ?)"),
              {QStringLiteral("http://d/ÄRGER?id%3D1")})
        .exec();
    KnownAddresses known;
    known.loadStored();
    // The match ignores case beyond ASCII (Ä against ä) and in the percent escape (%3D against
    // %3d).
    EXPECT_TRUE(known.contains(QStringLiteral("http://D/ärger?ID%3d1")));
    EXPECT_FALSE(known.contains(QStringLiteral("http://d/other?id%3D1")));
    // add makes an address known without storing an article.
    known.add(QStringLiteral("http://d/other?id%3D1"));
    EXPECT_TRUE(known.contains(QStringLiteral("HTTP://D/OTHER?ID%3D1")));
    Db::closeAll();
}

// Members are initialized in declaration order, so the peer is running before base reads its port.
class PageFetch : public testing::Test {
protected:
    TestSupport::Sandbox box{false};
    TestSupport::Peer peer{QStringLiteral("ezine_server.py"), {}};
    QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
    TestSupport::RecordingFeedback feedback;
};

// Each id names a server page that declares its encoding in a different way. Latin-1 pages must
// show "EUR5" and the others "€5", and no page may contain U+FFFD, so a wrong decoding fails even
// where the words look close.
TEST_F(PageFetch, DecodesThePageByItsDeclaredEncoding)
{
    const struct {
        const char *id;
        QString text;
    } cases[] = {
        {"header-latin1", QStringLiteral("<p>café crème EUR5</p>")},
        {"meta-latin1", QStringLiteral("<p>café crème EUR5</p>")},
        {"http-equiv", QStringLiteral("<p>café crème €5</p>")},
        {"header-wins", QStringLiteral("<p>café crème €5</p>")},
        {"mixed", QStringLiteral("<p>café crème €5</p>")},
    };
    for (const auto &c : cases) {
        QString page;
        ASSERT_TRUE(GetWebPage(page, base + QStringLiteral("/ezinepublisher/?id=enc-") + QLatin1String(c.id), feedback))
            << c.id;
        EXPECT_TRUE(page.contains(c.text)) << c.id << ": " << page.toStdString();
        EXPECT_FALSE(page.contains(QChar(0xFFFD))) << c.id;
    }
    // Successful fetches record no message.
    EXPECT_TRUE(feedback.texts.isEmpty());
}

TEST_F(PageFetch, ReadsThePageOrReportsTheFailure)
{
    QString page;
    EXPECT_TRUE(GetWebPage(page, base + QStringLiteral("/ezinepublisher/?id=7"), feedback));
    EXPECT_TRUE(page.contains(QLatin1String("<title>Article 7</title>")));
    EXPECT_TRUE(feedback.texts.isEmpty());

    // Preset so the last check proves that a failed fetch leaves the output untouched.
    page = QStringLiteral("kept");
    // Each address must fail with exactly one message in the fixed frame and caption "Error". Only
    // the missing page names a reason ("404"); an empty reason checks the frame alone.
    const struct {
        QString address;
        const char *reason;
    } failures[] = {
        {base + QStringLiteral("/ezinepublisher/?id=missing"), "404"},
        {QStringLiteral("http://127.0.0.1:%1/").arg(TestSupport::unusedPort()), ""},
        // Redirects go to http(s) only, and only a few of them.
        {base + QStringLiteral("/ezinepublisher/?id=to-ftp"), ""},
        {base + QStringLiteral("/ezinepublisher/?id=loop"), ""},
        {QStringLiteral("file:///etc/hostname"), ""},
        // Beyond the page size limit (set to 100 KB below).
        {base + QStringLiteral("/ezinepublisher/?id=long"), ""},
    };
    // The page limit is set before the loop, so the "long" page exceeds 100 KB.
    Settings::set(HttpClient::limitKey(ReplyKind::Page), 100000);
    for (const auto &f : failures) {
        // Cleared for each address, so the size check counts only that address's messages.
        feedback.texts.clear();
        EXPECT_FALSE(GetWebPage(page, f.address, feedback)) << f.address.toStdString();
        ASSERT_EQ(feedback.texts.size(), 1) << f.address.toStdString();
        const QString text = feedback.texts[0];
        EXPECT_TRUE(text.startsWith(QLatin1String("Unable to retrieve data from internet: "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QLatin1String("\r\n\r\nPlease, check your internet connection and retry")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(f.reason))) << text.toStdString();
        EXPECT_EQ(feedback.captions.last(), QStringLiteral("Error"));
    }
    EXPECT_EQ(page, QLatin1String("kept"));
}
