// The Blogger connector against a Blogger-style HTTPS server on loopback.
#include "Blogger.h"
#include "BloggerFixture.h"
#include "BloggerPost.h"
#include "Clock.h"
#include "Error.h"
#include "Myutility.h"
#include "NetError.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace BloggerTesting;
using TestSupport::Sandbox;

namespace {

// Resolves a name against the current working directory, where the tests below look for
// postOK.html and error.html.
QString workFile(const QString &name)
{
    return QDir::current().filePath(name);
}

// One case's connector that already holds the server's token, with boxes of
// its own that answer No.
struct LoggedCase {
    // fb is declared before blogger because blogger is constructed with a reference to it. The
    // MsgNo argument is the answer each box gets.
    TestSupport::RecordingFeedback fb{MsgNo};
    TdmBlogger blogger{7, fb};
    // The token is set directly, so no login request is sent before the case's own request.
    LoggedCase() { blogger.authToken = kToken; }
};

class BloggerTest : public testing::Test {
protected:
    // Resets the clock function after tests that fix the current time, so a fixed date does not
    // leak into later tests.
    void TearDown() override { Clock::setNowFunction({}); }

    // A connector that already holds the server's token.
    std::unique_ptr<TdmBlogger> loggedConnector()
    {
        auto c = std::make_unique<TdmBlogger>(7, feedback);
        c->authToken = kToken;
        return c;
    }

    Sandbox box{false};
    TestSupport::RecordingFeedback feedback{MsgNo};
};

// ---------------------------------------------------------------- login

TEST_F(BloggerTest, LoginSendsTheExactFormAndKeepsTheTokenWithoutItsLineBreak)
{
    // Blanks around the password are part of it; & = + and the blank must
    // be encoded, non-ASCII goes as UTF-8.
    const QString password = QStringLiteral(" p&w=1+2 \u00FC\u20AC ");
    // The plus and at signs of the address must appear percent-encoded in the form body below.
    const QString email = QStringLiteral("jane+blog@example.test");
    // The server receives this exact user and password, so only this pair should yield the token.
    BloggerServer server(box, BloggerServer::Certificate::Trusted,
                         {QStringLiteral("--user"), email, QStringLiteral("--password"), password});
    // The source field of the form is taken from this setting, as the expected body shows.
    Settings::set(TdmBlogger::ApplicationIdKey, QStringLiteral("Acme-Quillora-2.1"));

    TdmBlogger blogger(-1, feedback);
    EXPECT_FALSE(blogger.IsLogged());
    ASSERT_TRUE(blogger.Login(email, password));
    EXPECT_TRUE(blogger.IsLogged());
    EXPECT_EQ(blogger.authToken, kToken);

    // Exactly one request is expected, so a successful login is a single POST.
    const QList<QJsonObject> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject &r = requests.first();
    EXPECT_EQ(r.value("method").toString(), "POST");
    EXPECT_EQ(r.value("path").toString(), "/accounts/ClientLogin");
    EXPECT_TRUE(r.value("tls").toBool());
    // The fields keep a fixed order, and logintoken and logincaptcha are sent empty. The
    // password's leading and trailing blanks are encoded as %20 rather than trimmed.
    EXPECT_EQ(r.value("body").toString(),
              "accountType=GOOGLE&Email=jane%2Bblog%40example.test"
              "&Passwd=%20p%26w%3D1%2B2%20%C3%BC%E2%82%AC%20"
              "&source=Acme-Quillora-2.1&service=blogger&logintoken=&logincaptcha=");
    EXPECT_EQ(headerValues(r, "Content-Type"), QStringList{"application/x-www-form-urlencoded"});
    EXPECT_EQ(headerValues(r, "User-Agent"), QStringList{"Mozilla/3.0"});
    EXPECT_EQ(headerValues(r, "Accept"), QStringList{"text/html, */*"});
    EXPECT_TRUE(feedback.boxes.isEmpty());
    // The status lines are given in order, and a successful login adds nothing after "Checking
    // Response".
    EXPECT_EQ(feedback.statuses, (QStringList{"Logging in to your account", "Checking Response"}));
}

TEST_F(BloggerTest, LoginNamesTheProgramAsItsSourceWhenNoneIsSet)
{
    // With no application id set, the source is built from the program name and the build-version
    // macro.
    BloggerServer server(box);
    TdmBlogger blogger(-1, feedback);
    ASSERT_TRUE(blogger.Login(kUser, kPassword));
    const QList<QJsonObject> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().value("body").toString().contains(
        QStringLiteral("&source=Quillora-Quillora-" QUILLORA_BUILD_VERSION "&")))
        << requests.first().value("body").toString().toStdString();
}

// One row of LoginAnswers: the fixed reply (status 0 leaves the server's own rules), the password
// sent, whether the login succeeds, the token expected, and whether the 403 box appears.
struct LoginCase {
    const char *name;
    int status;  // 0: no fixed answer, the server's own rules
    const char *body;
    const char *password;
    bool logged;
    const char *token;
    bool forbiddenBox;
};

TEST_F(BloggerTest, LoginAnswers)
{
    // A token is taken only when Auth= is on the last line, is non-empty and holds no control
    // character or tab. CR LF line ends are accepted, so "SID=1\nAuth=last" logs in with token
    // "last", while a line after Auth= rejects it.
    const LoginCase cases[] = {
        {"wrong password", 0, "", "wrong", false, "", true},
        {"forbidden", 403, "Error=BadAuthentication\n", "secret", false, "", true},
        {"server error", 500, "oops", "secret", false, "", false},
        {"redirect", 302, "", "secret", false, "", false},
        {"unauthorised", 401, "Auth=abc\n", "secret", false, "", false},
        {"200 without Auth=", 200, "SID=1\nLSID=2\n", "secret", false, "", false},
        {"200, one line without Auth=", 200, "SID=only", "secret", false, "", false},
        {"empty token", 200, "SID=1\nAuth=\n", "secret", false, "", false},
        {"token followed by another line", 200, "Auth=abc\nX-Other=1\n", "secret", false, "", false},
        {"token with a control character", 200,
         "Auth=ab\x01"
         "cd\n",
         "secret", false, "", false},
        {"token with a tab", 200, "Auth=ab\tcd", "secret", false, "", false},
        {"CR LF line ends", 200, "SID=1\r\nLSID=2\r\nAuth=xyz-9\r\n", "secret", true, "xyz-9", false},
        {"last line without a break", 200, "SID=1\nAuth=last", "secret", true, "last", false},
    };
    // One server serves every row, and clearAnswers before each row drops the previous row's fixed
    // reply.
    BloggerServer server(box);
    for (const LoginCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new feedback object per row keeps the box and status checks limited to that row.
        TestSupport::RecordingFeedback fb{MsgNo};
        server.clearAnswers();
        if (c.status)
            server.setAnswer("/accounts/ClientLogin", c.status, QString::fromLatin1(c.body));
        TdmBlogger blogger(-1, fb);
        EXPECT_EQ(blogger.Login(kUser, QString::fromLatin1(c.password)), c.logged);
        EXPECT_EQ(blogger.IsLogged(), c.logged);
        EXPECT_EQ(blogger.authToken, QString::fromLatin1(c.token));
        if (c.forbiddenBox) {
            ASSERT_EQ(fb.boxes.size(), 1);
            EXPECT_EQ(fb.boxes[0].text,
                      "403 Forbidden - Check your username and password\r\nUnable to login to your blog account");
            EXPECT_EQ(fb.boxes[0].caption, "Error");
            EXPECT_EQ(fb.boxes[0].icon, MsgIcon::Error);
        } else {
            EXPECT_TRUE(fb.boxes.isEmpty());
        }
        // Each failed login leaves "Finished" as its last status line, whether or not a box was
        // shown.
        if (!c.logged) {
            EXPECT_EQ(fb.statuses.last(), "Finished");
        }
    }
}

TEST_F(BloggerTest, FailedLoginKeepsAnEarlierToken)
{
    BloggerServer server(box);
    TdmBlogger blogger(-1, feedback);
    ASSERT_TRUE(blogger.Login(kUser, kPassword));
    // The second, failing login must not clear or replace the token from the first.
    EXPECT_FALSE(blogger.Login(kUser, "wrong"));
    EXPECT_EQ(blogger.authToken, kToken);
}

TEST_F(BloggerTest, LoginRefusesAnUntrustedServer)
{
    // One certificate is issued by a CA other than the configured one, and the other names a
    // different host. Both must fail verification.
    for (auto cert : {BloggerServer::Certificate::OtherCa, BloggerServer::Certificate::WrongHost}) {
        SCOPED_TRACE(int(cert));
        BloggerServer server(box, cert);
        TestSupport::RecordingFeedback fb{MsgNo};
        TdmBlogger blogger(-1, fb);
        EXPECT_FALSE(blogger.Login(kUser, kPassword));
        EXPECT_FALSE(blogger.IsLogged());
        // An empty log shows that verification failed before any request, and so before the form
        // with the password, was sent.
        EXPECT_TRUE(server.requests().isEmpty()) << "the password reached an unverified server";
        EXPECT_EQ(fb.statuses.last(), "Finished");
    }
}

TEST_F(BloggerTest, PasswordAndTokenNeverTravelOverPlainHttp)
{
    // The settings now point at an http base, so every call below must refuse before sending.
    BloggerServer plain(box, BloggerServer::Certificate::Plain);

    TdmBlogger blogger(-1, feedback);
    EXPECT_FALSE(blogger.Login(kUser, kPassword));

    // The token is set by hand after the refused login so that the blog-list and post paths are
    // reached too.
    blogger.authToken = kToken;
    EXPECT_FALSE(blogger.GetBlogList());
    // PostEntry reports the refusal by returning 0 and showing a box instead of throwing.
    EXPECT_EQ(blogger.PostEntry(plain.postUrl(), "Title", "Body", {}, QDate()), 0);

    EXPECT_TRUE(plain.requests().isEmpty());
    const auto boxes = feedback.boxes;
    // Two boxes are expected: one from GetBlogList and one from PostEntry. The refused login adds
    // none.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].text.startsWith("An error occurred: ")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[1].text.startsWith("An error Occurred in publishing Title\r\n\r\n")) << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.contains("https")) << boxes[1].text.toStdString();
}

TEST_F(BloggerTest, TokenWithALineBreakIsNeverPutIntoAHeader)
{
    BloggerServer server(box);
    auto blogger = loggedConnector();
    // A CR LF and an extra header line are appended to an otherwise valid token.
    blogger->authToken = kToken + "\r\nX-Injected: 1";
    EXPECT_EQ(blogger->PostEntry(server.postUrl(), "Title", "Body", {}, QDate()), 0);
    EXPECT_FALSE(blogger->GetBlogList());
    // Neither call reaches the server; each shows a box instead.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(feedback.boxes.size(), 2);
}

// ---------------------------------------------------------------- blogs feed

TEST_F(BloggerTest, BlogListNeedsALogin)
{
    BloggerServer server(box);
    TdmBlogger blogger(-1, feedback);
    // Without a token the call stops at once: one box, no request, and the lists stay null.
    EXPECT_FALSE(blogger.GetBlogList());
    ASSERT_EQ(feedback.boxes.size(), 1);
    EXPECT_EQ(feedback.boxes[0].text, "GetBlogList: You must be logged");
    EXPECT_EQ(feedback.boxes[0].caption, "Error");
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(blogger.blogTitles, nullptr);
}

TEST_F(BloggerTest, BlogListFillsAlignedListsAndASecondCallReplacesThem)
{
    BloggerServer server(box);
    TdmBlogger blogger(-1, feedback);
    ASSERT_TRUE(blogger.Login(kUser, kPassword));
    ASSERT_TRUE(blogger.GetBlogList());

    const QString base = server.baseUrl();
    // The four lists are aligned by index, one item per blog, in feed order.
    EXPECT_EQ(*blogger.blogTitles, (QStringList{"First & Best", "Second Blog"}));
    EXPECT_EQ(*blogger.blogIds,
              (QStringList{"tag:blogger.com,1999:user-1.blog-1001", "tag:blogger.com,1999:user-1.blog-1002"}));
    EXPECT_EQ(*blogger.postUrls,
              (QStringList{'"' + base + "/feeds/1001/posts/default\"", '"' + base + "/feeds/1002/posts/default\""}));
    EXPECT_EQ(*blogger.blogUrls, (QStringList{"http://blog1001.blogspot.example/", "http://blog1002.blogspot.example/"}));
    EXPECT_EQ(blogger.feedTitle, "Jane's Blogs");
    EXPECT_EQ(feedback.statuses.last(), "Retrieved 2 blogs");
    EXPECT_TRUE(feedback.statuses.contains("Connected!"));

    const QJsonObject feedRequest = server.requests().last();
    EXPECT_EQ(feedRequest.value("method").toString(), "GET");
    EXPECT_EQ(feedRequest.value("path").toString(), "/feeds/default/blogs");
    // The blog-list request carries the token in a single Authorization header.
    EXPECT_EQ(headerValues(feedRequest, "Authorization"), QStringList{"GoogleLogin auth=" + kToken});

    // A link can match both tests.
    server.setAnswer("/feeds/default/blogs", 200,
                     "<feed xmlns='http://www.w3.org/2005/Atom'><title>Other</title><entry>"
                     "<id>id-3</id><title>Third</title>"
                     "<link rel='alternate#post' href='https://x.example/3'/></entry></feed>");
    // The second call replaces the lists instead of appending, so only the one new blog remains.
    ASSERT_TRUE(blogger.GetBlogList());
    EXPECT_EQ(*blogger.blogTitles, QStringList{"Third"});
    EXPECT_EQ(*blogger.blogIds, QStringList{"id-3"});
    EXPECT_EQ(*blogger.postUrls, QStringList{"\"https://x.example/3\""});
    EXPECT_EQ(*blogger.blogUrls, QStringList{"https://x.example/3"});
    EXPECT_EQ(blogger.feedTitle, "Other");
}

TEST_F(BloggerTest, BlogFeedParseFailures)
{
    const struct {
        const char *name;
        const char *feed;
        const char *message;
    } cases[] = {
        {"title without post link",
         "<feed><entry><title>A</title><link rel='x#post' href='u'/></entry>"
         "<entry><title>B</title><link rel='alternate' href='v'/></entry></feed>",
         "Different number between titles and post url"},
        {"no blog", "<feed><title>Empty</title></feed>", "Wrong in parsing: 0 and 0"},
        {"names are case-sensitive", "<feed><Entry><Title>A</Title><link rel='x#POST' href='u'/></Entry></feed>",
         "Wrong in parsing: 0 and 0"},
        {"not XML", "<feed><entry><title>A</feed>", "Unable to read the blogs feed: "},
    };
    // Each row's setAnswer replaces the previous row's reply for the same path. These failures are
    // thrown as Error, not shown as boxes.
    BloggerServer server(box);
    auto blogger = loggedConnector();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer("/feeds/default/blogs", 200, QString::fromLatin1(c.feed));
        try {
            blogger->GetBlogList();
            ADD_FAILURE() << "no exception";
        } catch (const Error &e) {
            // Only the start of the message is compared because the not-XML case appends the
            // reader's own detail.
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
}

TEST_F(BloggerTest, BlogFeedRefusedShowsTheStatusLine)
{
    BloggerServer server(box);
    auto blogger = loggedConnector();
    // With a 404 reply, the box shows the full status line.
    server.setAnswer("/feeds/default/blogs", 404, "gone");
    EXPECT_FALSE(blogger->GetBlogList());
    server.clearAnswers();
    // After the fixed reply is cleared, the stale token makes the server answer 401.
    blogger->authToken = "stale";
    EXPECT_FALSE(blogger->GetBlogList());

    const auto boxes = feedback.boxes;
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, "Error in response: HTTP/1.1 404 Not Found");
    EXPECT_EQ(boxes[1].text, "Error in response: HTTP/1.1 401 Unauthorized");
    // Failed calls leave the lists null rather than empty.
    EXPECT_EQ(blogger->blogTitles, nullptr);
}

TEST_F(BloggerTest, BlogFeedWithoutAnswerSaysError)
{
    // Nothing listens on an unused port, so the connection itself fails and no HTTP status line
    // exists to show.
    Settings::set(TdmBlogger::BlogHostKey, QStringLiteral("https://127.0.0.1:%1").arg(TestSupport::unusedPort()));
    auto blogger = loggedConnector();
    EXPECT_FALSE(blogger->GetBlogList());
    EXPECT_EQ(feedback.statuses.last(), "Error!");
    ASSERT_EQ(feedback.boxes.size(), 1);
    EXPECT_TRUE(feedback.boxes[0].text.startsWith("An error occurred: "));
}

// ---------------------------------------------------------------- text cleaning

TEST(BloggerCleanText, ReplacesCharactersThenEscapesOnce)
{
    // The rows show the order of work: &nbsp; becomes a blank, each CR LF pair is removed while a
    // lone LF stays, curly quotes and accented vowels become plain quote or apostrophe forms, and
    // then the whole text is escaped once. So an existing &amp; becomes &amp;amp;.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"a&nbsp;b", "a b"},
        {"one\r\ntwo\nthree", "onetwo\nthree"},
        {QStringLiteral("\u201Cquoted\u201D it\u2019s"), "&quot;quoted&quot; it&apos;s"},
        {QStringLiteral("\u00F2\u00E8\u00E9\u00E0\u00F9\u00EC"), "o&apos;e&apos;e&apos;a&apos;u&apos;i&apos;"},
        {"<a href=\"x\">&amp;</a>", "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;"},
        {"Tom & Jerry's", "Tom &amp; Jerry&apos;s"},
        // Characters, not code-page bytes: U+0093 is no quotation mark, and
        // other letters pass untouched.
        {QStringLiteral("\u0093x\u00FC\u20AC\u00D2"), QStringLiteral("\u0093x\u00FC\u20AC\u00D2")},
        // Characters that XML cannot carry are dropped.
        {QStringLiteral("bell\u0007 nul") + QChar(0) + "!", "bell nul!"},
    };
    for (const auto &c : cases) {
        QString text = c.in;
        // CleanText changes its argument in place.
        TdmBlogger::CleanText(text);
        EXPECT_EQ(text, c.out) << c.in.toStdString();
    }
}

TEST(BloggerFooters, TwentyTwoLinkedFootersOneCentred)
{
    const QStringList &footers = BloggerFooters();
    ASSERT_EQ(footers.size(), 22);
    int centred = 0;
    for (const QString &f : footers) {
        EXPECT_TRUE(f.startsWith("<br><br>")) << f.toStdString();
        EXPECT_TRUE(f.endsWith("<br>")) << f.toStdString();
        EXPECT_TRUE(f.contains("<b><a href=")) << f.toStdString();
        // Each footer containing <center> adds one through bool-to-int conversion, and exactly one
        // footer may do so.
        centred += f.contains("<center>");
    }
    EXPECT_EQ(centred, 1);
}

// ---------------------------------------------------------------- posting

struct Entry {
    QString title;
    QString content;
    QString published;
    QStringList terms;
    QStringList schemes;
    QStringList order;  // element names under <entry>
};

// Reads a posted body with QXmlStreamReader. It checks the root name and namespace and the type
// attributes of title and content, and it records every child name in order. Mismatches are
// reported through EXPECT, and the partly filled Entry is still returned.
Entry parseEntry(const QString &text)
{
    Entry e;
    QXmlStreamReader xml(text);
    EXPECT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QLatin1String("entry"));
    EXPECT_EQ(xml.namespaceUri(), QLatin1String("http://www.w3.org/2005/Atom"));
    // Each child is either read to its end or skipped, so the loop visits only the direct children
    // of entry.
    while (xml.readNextStartElement()) {
        e.order.append(xml.name().toString());
        if (xml.name() == QLatin1String("title")) {
            EXPECT_EQ(xml.attributes().value("type"), QLatin1String("text"));
            e.title = xml.readElementText();
        } else if (xml.name() == QLatin1String("content")) {
            EXPECT_EQ(xml.attributes().value("type"), QLatin1String("html"));
            e.content = xml.readElementText();
        } else if (xml.name() == QLatin1String("published")) {
            e.published = xml.readElementText();
        } else if (xml.name() == QLatin1String("category")) {
            e.terms.append(xml.attributes().value("term").toString());
            e.schemes.append(xml.attributes().value("scheme").toString());
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << text.toStdString();
    return e;
}

TEST_F(BloggerTest, PostWithoutLoginThrows)
{
    TdmBlogger blogger(7, feedback);
    try {
        blogger.PostEntry("https://127.0.0.1:1/feeds/1/posts/default", "T", "B", {}, QDate());
        ADD_FAILURE() << "no exception";
    } catch (const Error &e) {
        // With no token, PostEntry throws, and the message names the target URL.
        EXPECT_EQ(e.message(), "Please, login before starting posting in https://127.0.0.1:1/feeds/1/posts/default");
    }
}

TEST_F(BloggerTest, PostedEntryIsWellFormedAndEscapedOnce)
{
    BloggerServer server(box);
    auto blogger = loggedConnector();
    // The expected results below show this title cleaned: &nbsp; becomes a blank and é becomes e
    // followed by an apostrophe.
    const QString title = QStringLiteral("Tom & \"Jerry\" <3&nbsp;caf\u00E9");
    const QString content = QStringLiteral("<p>\u201CHi\u201D it\u2019s</p>\r\n<p>a&amp;b</p>");
    const QStringList labels{"cats & dogs", "say \"hi\" <now>", "plain", QStringLiteral("\u00FCber")};

    // A return of 1 means the post was created.
    ASSERT_EQ(blogger->PostEntry(server.postUrl(), title, content, labels, QDate(2026, 12, 24)), 1);

    const QJsonObject r = server.requests().last();
    EXPECT_EQ(r.value("method").toString(), "POST");
    EXPECT_EQ(r.value("path").toString(), "/feeds/1001/posts/default");
    EXPECT_EQ(headerValues(r, "Content-Type"), QStringList{"application/atom+xml"});
    EXPECT_EQ(headerValues(r, "Authorization"), QStringList{"GoogleLogin auth=" + kToken});

    const QString body = r.value("body").toString();
    // The raw body is checked first to show the wire text is escaped exactly once. Parsing then
    // removes that one level.
    EXPECT_TRUE(body.startsWith("<entry xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"text\">"
                                "Tom &amp; &quot;Jerry&quot; &lt;3 cafe&apos;</title><content type=\"html\">"))
        << body.toStdString();
    const Entry e = parseEntry(body);
    EXPECT_EQ(e.title, "Tom & \"Jerry\" <3 cafe'");
    // The CR LF between paragraphs is gone, and the original a&amp;b survives parsing because it
    // was sent as a&amp;amp;b.
    EXPECT_TRUE(e.content.startsWith("<p>\"Hi\" it's</p><p>a&amp;b</p><br><br>")) << e.content.toStdString();
    // One of the first 21 footers, escaped with the rest of the content.
    bool footerFound = false;
    for (int i = 0; i < 21; ++i) {
        // The footer is compared as stored because parsing has undone the escaping applied to it.
        QString footer = BloggerFooters().at(i);
        footerFound |= e.content.endsWith(footer);
    }
    EXPECT_TRUE(footerFound) << e.content.toStdString();
    // The date is kept as given. The hour must be 01 to 23 and the minutes and seconds 01 to 58,
    // so 00 and 59 never appear in any of them.
    EXPECT_TRUE(QRegularExpression("^2026-12-24T(0[1-9]|1[0-9]|2[0-3]):(0[1-9]|[1-4][0-9]|5[0-8]):"
                                   "(0[1-9]|[1-4][0-9]|5[0-8])Z$")
                    .match(e.published)
                    .hasMatch())
        << e.published.toStdString();
    EXPECT_EQ(e.terms, labels);
    // Each label becomes one category whose scheme is the server's base URL followed by /atom/ns#.
    EXPECT_EQ(e.schemes, QStringList(4, server.baseUrl() + "/atom/ns#"));
    EXPECT_EQ(e.order, (QStringList{"title", "content", "published", "category", "category", "category", "category"}));
    EXPECT_TRUE(feedback.boxes.isEmpty());
}

TEST_F(BloggerTest, OnlyADatedPostCarriesPublished)
{
    BloggerServer server(box);
    auto blogger = loggedConnector();
    const struct {
        QDate date;
        const char *prefix;
    } cases[] = {{QDate(), nullptr}, {QDate(2027, 1, 5), "2027-01-05T"}, {QDate(1999, 11, 30), "1999-11-30T"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString().toStdString());
        ASSERT_EQ(blogger->PostEntry(server.postUrl(), "T", "B", {"x"}, c.date), 1);
        const Entry e = parseEntry(server.requests().last().value("body").toString());
        if (c.prefix) {
            EXPECT_TRUE(e.published.startsWith(QLatin1String(c.prefix))) << e.published.toStdString();
            EXPECT_EQ(e.order, (QStringList{"title", "content", "published", "category"}));
        } else {
            EXPECT_EQ(e.order, (QStringList{"title", "content", "category"}));
        }
    }
}

TEST_F(BloggerTest, CreatedPostWritesPostOk)
{
    BloggerServer server(box);
    auto blogger = loggedConnector();
    // The old file is removed first so the file read below must have come from this post.
    QFile::remove(workFile("postOK.html"));
    ASSERT_EQ(blogger->PostEntry(server.postUrl(1002), "Hello", "World", {}, QDate()), 1);

    QFile f(workFile("postOK.html"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // The file ends with a tag and one CR LF and has no blank lines.
    EXPECT_TRUE(written.endsWith(">\r\n"));
    EXPECT_FALSE(written.contains("\r\n\r\n"));
    // The reply with a line break after every tag.
    EXPECT_TRUE(written.contains("<title type=\"text\">\r\nHello</title>\r\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("<id>\r\ntag:blogger.com,1999:blog-1002.post-77</id>\r\n"));

    // The file is replaced by the next success.
    ASSERT_EQ(blogger->PostEntry(server.postUrl(1002), "Second", "World", {}, QDate()), 1);
    // The second success overwrites the file instead of appending, so the first title is gone.
    EXPECT_TRUE(TestSupport::readFile(workFile("postOK.html")).contains("\r\nSecond</title>"));
    EXPECT_FALSE(TestSupport::readFile(workFile("postOK.html")).contains("Hello"));
}

// "201 Created" is published whatever its body: empty, blank or unreadable.
TEST_F(BloggerTest, CreatedWithAnEmptyOrUnreadableReplyIsPublished)
{
    BloggerServer server(box);
    auto blogger = loggedConnector();
    for (const char *reply : {"", "  \r\n\t ", "<entry><title>half"}) {
        SCOPED_TRACE(reply);
        server.setAnswer("/feeds/1001/posts/default", 201, QString::fromLatin1(reply));
        EXPECT_EQ(blogger->PostEntry(server.postUrl(), "T", "B", {}, QDate()), 1);
    }
    EXPECT_TRUE(feedback.boxes.isEmpty());
    // The status line (the engine's log) says what the reply was.
    EXPECT_EQ(feedback.statuses
                  .filter("The post was created; its reply could not be read: Unable to create a "
                          "blogger post from an empty xml")
                  .size(),
              2);
}

TEST_F(BloggerTest, RateLimitReplySetsTheLimitOnlyWhenExact)
{
    // A fixed clock makes the stored rateLimitDate predictable as 2026-03-09.
    Clock::setNowFunction([] { return QDateTime(QDate(2026, 3, 9), QTime(10, 0)); });
    const struct {
        const char *name;
        int status;
        QString body;
        bool limited;
    } cases[] = {
        {"exact text", 400, kRateLimitText, true},
        {"exact text, other status", 403, kRateLimitText, true},
        {"trailing blank", 400, kRateLimitText + " ", false},
        {"trailing line break", 400, kRateLimitText + "\n", false},
        {"leading blank", 400, " " + kRateLimitText, false},
    };
    BloggerServer server(box);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh connector per row keeps one row's rateLimited flag from carrying into the next.
        LoggedCase logged;
        auto &[fb, blogger] = logged;
        server.setAnswer("/feeds/1001/posts/default", c.status, c.body);
        // PostEntry returns 0 in each row. Only the exact text sets the flag, whatever the status,
        // and then no box is shown. Any added blank or line break shows a box instead.
        EXPECT_EQ(blogger.PostEntry(server.postUrl(), "T", "B", {}, QDate()), 0);
        EXPECT_EQ(blogger.rateLimited, c.limited);
        EXPECT_EQ(blogger.rateLimitDate, c.limited ? QDate(2026, 3, 9) : QDate());
        EXPECT_EQ(fb.boxes.size(), c.limited ? 0 : 1);
    }
}

TEST_F(BloggerTest, RefusedPostAsksAndWritesErrorHtmlOnYes)
{
    BloggerServer server(box);
    server.setAnswer("/feeds/1001/posts/default", 400, "<html>boom</html>\nline two");
    // The same refused post is run once answering No and once answering Yes.
    for (int answer : {int(MsgNo), int(MsgYes)}) {
        SCOPED_TRACE(answer);
        QFile::remove(workFile("error.html"));
        TestSupport::RecordingFeedback fb{MsgNo};
        fb.answerWith(answer);
        QList<bool> errorFileAtBox;  // whether "error.html" was in the working folder when each box came up
        // onBox runs while the question is up and records whether error.html already exists at
        // that moment.
        fb.onBox = [&](const TestSupport::RecordingFeedback::Box &) {
            errorFileAtBox << QFile::exists(QDir::current().filePath(QStringLiteral("error.html")));
        };
        TdmBlogger blogger(7, fb);
        blogger.authToken = kToken;
        EXPECT_EQ(blogger.PostEntry(server.postUrl(), "A < B", "Body", {}, QDate()), 0);
        EXPECT_FALSE(blogger.rateLimited);

        const auto boxes = fb.boxes;
        ASSERT_EQ(boxes.size(), 1);
        const auto &question = boxes[0];
        // The title appears escaped (&lt;), followed by the status line and the question, with CR
        // LF pairs between parts.
        EXPECT_EQ(question.text,
                  "An error Occurred in publishing A &lt; B\r\n\r\nHTTP/1.1 400 Bad Request"
                  "\r\n\r\nWant to see the detailed error log? ");
        EXPECT_EQ(question.caption, "Error");
        EXPECT_EQ(question.icon, MsgIcon::Error);
        EXPECT_EQ(question.buttons, MsgYes | MsgNo);
        // error.html is not written before the question is answered.
        EXPECT_EQ(errorFileAtBox, QList<bool>{false});

        if (answer == MsgYes) {
            const QString entry = server.requests().last().value("body").toString();
            EXPECT_EQ(TestSupport::readFile(workFile("error.html")),
                      entry + "\r\n\r\n\r\nERROR RETURNED FROM BLOGGER\r\n<html>boom</html>\r\nline two\r\n");
            // After Yes, the file is opened through the feedback object rather than a real viewer.
            EXPECT_EQ(fb.opened, QStringList{workFile("error.html")});
        } else {
            EXPECT_FALSE(QFile::exists(workFile("error.html")));
            EXPECT_TRUE(fb.opened.isEmpty());
        }
    }
}

TEST_F(BloggerTest, PostWithoutAnswerIsNotPublishedAndAnotherAnswerIsInDoubt)
{
    auto blogger = loggedConnector();
    // Nothing listens on the unused port, so the request cannot be sent at all.
    const QString nowhere = QStringLiteral("https://127.0.0.1:%1/feeds/1/posts/default").arg(TestSupport::unusedPort());
    EXPECT_EQ(blogger->PostEntry(nowhere, "T&T", "B", {}, QDate()), 0);
    ASSERT_EQ(feedback.boxes.size(), 1);
    // With no reply there is nothing to show, so the box has only OK and no question.
    EXPECT_TRUE(feedback.boxes[0].text.startsWith("An error Occurred in publishing T&amp;T\r\n\r\n"));
    EXPECT_FALSE(feedback.boxes[0].text.contains("Want to see"));
    EXPECT_EQ(feedback.boxes[0].buttons, int(MsgOk));

    // Another success, a redirect or a gateway's 5xx does not say whether
    // the entry was created.
    BloggerServer server(box);
    TestSupport::RecordingFeedback quiet{MsgNo};
    TdmBlogger other(7, quiet);
    other.authToken = kToken;
    // Each of these statuses throws UnknownOutcomeError carrying that status instead of returning
    // 0 or 1.
    for (const int status : {200, 302, 500, 502, 504}) {
        SCOPED_TRACE(status);
        server.setAnswer("/feeds/1001/posts/default", status, "<entry/>");
        try {
            other.PostEntry(server.postUrl(), "T", "B", {}, QDate());
            ADD_FAILURE() << "no exception";
        } catch (const UnknownOutcomeError &e) {
            EXPECT_EQ(e.httpStatus(), status);
            EXPECT_TRUE(e.message().contains(QString::number(status))) << e.what();
        }
    }
    // The in-doubt outcomes show no box and write neither file.
    EXPECT_TRUE(quiet.boxes.isEmpty());
    EXPECT_FALSE(QFile::exists(workFile("postOK.html")));
    EXPECT_FALSE(QFile::exists(workFile("error.html")));
}

// ---------------------------------------------------------------- reply model

TEST(BloggerPostModel, ReadsTheCreatedEntry)
{
    const BloggerPost p = BloggerPost::fromXml(
        "<?xml version='1.0'?><entry xmlns='http://www.w3.org/2005/Atom'><id>tag:1</id>"
        "<published>2026-01-02T03:04:05Z</published><updated>2026-01-02T03:04:06Z</updated>"
        "<title type='text'>Hi</title>"
        "<link rel='self' type='application/atom+xml' href='https://b.example/feeds/1'/>"
        "<link rel='alternate' type='text/html' href=\"https://b.example/it's.html\" title='Hi'/>"
        "<author><name>Jane</name><uri>https://j.example</uri><email>j@example.test</email></author></entry>");
    EXPECT_EQ(p.id, "tag:1");
    EXPECT_EQ(p.published, "2026-01-02T03:04:05Z");
    EXPECT_EQ(p.updated, "2026-01-02T03:04:06Z");
    EXPECT_EQ(p.title, "Hi");
    // The alternate link's apostrophe is dropped from alternateUrl, while links keeps every link
    // with its attributes.
    EXPECT_EQ(p.alternateUrl, "https://b.example/its.html");
    ASSERT_EQ(p.links.size(), 2);
    EXPECT_EQ(p.links[0].rel, "self");
    EXPECT_EQ(p.links[1].type, "text/html");
    EXPECT_EQ(p.links[1].title, "Hi");
    EXPECT_EQ(p.author.name, "Jane");
    EXPECT_EQ(p.author.uri, "https://j.example");
    EXPECT_EQ(p.author.email, "j@example.test");
}

}  // namespace

// ---------------------------------------------------------------- hostile replies

namespace {

// One hostile reply, then the service answers properly again.
TEST_F(BloggerTest, HostileRepliesEndInAnErrorAndTheConnectorGoesOn)
{
    // The exact message expected when a reply passes the 16 MiB limit that the setting
    // Network/MaxFeedBytes controls.
    const QString tooLarge = QStringLiteral("The reply from 127.0.0.1 is larger than the limit of 16 MiB "
                                            "(setting Network/MaxFeedBytes); it was refused");
    // 100,000 nested <b> tags, far past the 256-level depth limit named in the expected message.
    const QString deepFeed = "<feed><entry><title>" + QStringLiteral("<b>").repeated(100000) + "deep"
        + QStringLiteral("</b>").repeated(100000) + "</title><link rel='x#post' href='u'/></entry></feed>";
    enum Op { Login, BlogList, Post };
    const struct {
        const char *name;
        const char *path;
        bool endless;
        QString body;
        Op op;
        QString box;  // start of the box shown; "" for none
    } cases[] = {
        {"an endless login reply", "/accounts/ClientLogin", true, "Auth=", Login, {}},
        {"an endless blogs feed", "/feeds/default/blogs", true, "<entry>", BlogList, "An error occurred: " + tooLarge},
        // Sent, and the answer cannot be read: in doubt, no box.
        {"an endless reply to a post", "/feeds/1001/posts/default", true, "<entry>", Post, {}},
        {"a feed nested 100,000 deep", "/feeds/default/blogs", false, deepFeed, BlogList,
         "The reply is nested deeper than 256 levels; it was refused"},
        {"a created entry nested 100,000 deep", "/feeds/1001/posts/default", false, deepFeed, Post, {}},
    };
    BloggerServer server(box);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoggedCase logged;
        auto &[fb, blogger] = logged;
        // An endless answer sends its piece again and again. The others are fixed replies: 201 for
        // posts and 200 for login and feed.
        if (c.endless)
            server.setEndlessAnswer(QLatin1String(c.path), c.body);
        else
            server.setAnswer(QLatin1String(c.path), c.op == Post ? 201 : 200, c.body);
        int posted = -1;
        switch (c.op) {
        case Login:
            // The token is cleared so the result depends only on this login.
            blogger.authToken.clear();
            EXPECT_FALSE(blogger.Login(kUser, kPassword));
            EXPECT_EQ(fb.statuses.last(), "Finished");
            break;
        case BlogList:
            // A refused feed is the request's error box, a feed too deep to
            // read an error to the caller.
            try {
                // The endless feed returns false with a box, while the too-deep feed throws Error
                // with the expected text.
                EXPECT_FALSE(blogger.GetBlogList());
                EXPECT_EQ(fb.statuses.last(), "Error!");
            } catch (const Error &e) {
                EXPECT_EQ(e.message(), c.box);
            }
            break;
        case Post:
            // The status decides: a created entry is published whatever its
            // reply; an endless 200 leaves it open.
            if (c.endless) {
                // An endless reply to a post leaves the outcome unknown, so it throws instead of
                // returning 0 or 1.
                EXPECT_THROW(blogger.PostEntry(server.postUrl(), "T", "B", {}, QDate()), UnknownOutcomeError);
            } else {
                posted = blogger.PostEntry(server.postUrl(), "T", "B", {}, QDate());
                EXPECT_EQ(posted, 1);
            }
            break;
        }
        const auto boxes = fb.boxes;
        // A box is expected only when a text is given and the case is not the non-endless feed,
        // whose text arrives as the thrown Error. So the endless feed shows a box and the deep
        // feed does not.
        const bool boxShown = !c.box.isEmpty() && (c.op != BlogList || c.endless);
        ASSERT_EQ(boxes.size(), boxShown ? 1 : 0);
        if (boxShown) {
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].caption, "Error");
        }
        // The same connector goes on once the service answers properly.
        server.clearAnswers();
        // The same connector must log in and read both blogs again, showing the failed call left
        // no state behind.
        ASSERT_TRUE(blogger.Login(kUser, kPassword));
        ASSERT_TRUE(blogger.GetBlogList());
        EXPECT_EQ(blogger.blogTitles->size(), 2);
    }
}

}  // namespace
