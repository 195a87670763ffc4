// TdmWordPress against a real WordPress on loopback (Debian's wordpress with
// MariaDB and PHP's server, tests/fixtures/wordpress_peer.py).
#include "NetSettings.h"
#include "WordPress.h"

#include "Clock.h"
#include "Error.h"
#include "Settings.h"
#include "ShownText.h"
#include "TestSupport.h"
#include "WordPressPeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

using namespace WordPressPeer;

namespace {

// The first 12 hex digits of a new UUID make titles unique per call, so postRow finds exactly one
// row in the blog's database, which every test shares.
QString unique()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

class WordPressTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Written before each test. Tests that need shorter waits call shortTimeOuts() afterwards
        // to override them.
        Settings::set(NetSettings::ConnectTimeout, 5);
        Settings::set(NetSettings::TransferTimeout, 3);
        Settings::set(TdmWordPress::RequestTimeoutKey, 5);
    }

    std::unique_ptr<TdmWordPress> connector(const QString &host, bool ssl = false,
                                            const QString &page = QStringLiteral("/xmlrpc.php"))
    {
        // Every connector made here reports to the fixture's one feedback object, so statuses and
        // boxes from several connectors in a test add up unless the test resets feedback.
        return std::make_unique<TdmWordPress>(7, host, page, 80, ssl, feedback);
    }
    std::unique_ptr<TdmWordPress> blog() { return connector(WordPressPeer::host()); }

    // The post with this marker in its title: ID, status, date, pings.
    QStringList postRow(const QString &marker)
    {
        // The marker goes into the LIKE pattern as it stands; unique() markers are hex, so it
        // needs no quoting. Any count of matches other than one gives an empty list, which fails
        // the callers' size checks.
        const QStringList rows = query("select ID, post_status, post_date, to_ping from wp_posts"
                                       " where post_type = 'post' and post_title like '%"
                                       + marker + "%'");
        return rows.size() == 1 ? rows.first().split('\t') : QStringList();
    }
    QStringList postCategories(const QString &id)
    {
        return query("select t.name from wp_terms t join wp_term_taxonomy tt on tt.term_id = t.term_id"
                     " join wp_term_relationships tr on tr.term_taxonomy_id = tt.term_taxonomy_id"
                     " where tt.taxonomy = 'category' and tr.object_id = "
                     + id + " order by t.name");
    }

    // For the peers that never answer: a short silence ends a request.
    static void shortTimeOuts()
    {
        // Static, and called at the start of a test body, so it overrides the values SetUp wrote.
        Settings::set(NetSettings::ConnectTimeout, 2);
        Settings::set(NetSettings::TransferTimeout, 1);
        Settings::set(TdmWordPress::RequestTimeoutKey, 2);
    }

    // The log files the tests read (fault.log, wp-fault.log, wp-log.txt) are looked up in this
    // sandbox.
    TestSupport::Sandbox box{false};
    TestSupport::RecordingFeedback feedback;
};

// The blog's own time-out, when set, and else the network's request
// time-out; a value of the blog's own that is no number above 0 is the
// built-in 120 s, not the network's.
TEST(WordPressSettings, TheRequestTimeOutFallsBackToTheNetworkOne)
{
    // A plain TEST has no fixture, so it makes its own sandbox.
    TestSupport::Sandbox box{false};
    // A null own value means the blog key is unset. Own 7 wins over network 45. Own 0 or "soon"
    // gives 120, not the network's 45. An unset own with network -1 also gives 120.
    const struct {
        const char *own;  // null: unset
        const char *network;
        qint64 seconds;
    } cases[] = {
        {nullptr, nullptr, 120}, {nullptr, "45", 45},    {"7", "45", 7},
        {"0", "45", 120},        {"soon", nullptr, 120}, {nullptr, "-1", 120},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.own ? c.own : "unset") + " / " + (c.network ? c.network : "unset"));
        // An empty QVariant leaves the key unset.
        Settings::set(TdmWordPress::RequestTimeoutKey, c.own ? QVariant(QString::fromLatin1(c.own)) : QVariant());
        Settings::set(NetSettings::RequestTimeout, c.network ? QVariant(QString::fromLatin1(c.network)) : QVariant());
        EXPECT_EQ(TdmWordPress::requestTimeoutSeconds(), c.seconds);
    }
}

TEST_F(WordPressTest, LoginWithTheRightPasswordGivesTheBlogName)
{
    auto wp = blog();
    QString name;
    ASSERT_TRUE(wp->Login(User, Password, name));
    EXPECT_EQ(name, BlogName);
    // The login step wraps the request step, and each step ends with its own [OK] line.
    EXPECT_EQ(feedback.statuses,
              QStringList({"Logging in ...", "Making request...", "Making request...[OK]", "Logging in ...[OK]"}));
    EXPECT_TRUE(feedback.boxes.isEmpty());
}

TEST_F(WordPressTest, LoginWithAWrongPasswordShowsTheFault)
{
    auto wp = blog();
    QString name = "unchanged";
    // A refused login leaves name untouched; the fault string is shown in an error box and also
    // written to fault.log.
    EXPECT_FALSE(wp->Login(User, "wrong", name));
    EXPECT_EQ(name, "unchanged");
    ASSERT_EQ(feedback.boxes.size(), 1);
    EXPECT_EQ(feedback.boxes[0].text, "Error logging in your WP Account: Incorrect username or password.");
    EXPECT_EQ(feedback.boxes[0].caption, "Error");
    EXPECT_EQ(feedback.boxes[0].icon, MsgIcon::Error);
    EXPECT_EQ(feedback.statuses.last(), "Logging in ...[ERROR]");
    EXPECT_TRUE(TestSupport::readFile(box.file("fault.log")).contains("Incorrect username or password."));
}

TEST_F(WordPressTest, APageThatIsNotTheXmlRpcInterfaceFailsTheLogin)
{
    // A page that answers with HTML fails in the response parser, and a missing page fails on its
    // HTTP status. Only the beginning of the box text is compared.
    const struct {
        const char *page;
        const char *expected;
    } cases[] = {
        {"/readme.html", "Error logging in your WP Account: Error in XmlRpcClient::parseResponse: Invalid response"},
        {"/no-such-page.php", "Error logging in your WP Account: HTTP 404"},
    };
    for (const auto &c : cases) {
        feedback.boxes.clear();
        auto wp = connector(WordPressPeer::host(), false, c.page);
        QString name;
        EXPECT_FALSE(wp->Login(User, Password, name)) << c.page;
        ASSERT_EQ(feedback.boxes.size(), 1) << c.page;
        EXPECT_TRUE(feedback.boxes[0].text.startsWith(c.expected)) << feedback.boxes[0].text.toStdString();
    }
}

TEST_F(WordPressTest, CategoriesGiveTheTreeTextWithTheChildIndented)
{
    auto wp = blog();
    QString tree;
    ASSERT_TRUE(wp->GetCategories(User, Password, tree));
    // Lines end in CR LF, and a child is indented one tab under its parent, while categories()
    // holds the same entries in another order, child first.
    EXPECT_EQ(tree, "Parent Category\r\n\tChild Category\r\nUncategorized\r\n");
    // WordPress sends the ids as integers.
    const auto &cats = wp->categories();
    ASSERT_EQ(cats.size(), 3u);
    // The child's description equals its name. Its parentId is the parent's id, a top-level
    // category has parent 0, and the integer ids are compared as text.
    EXPECT_EQ(cats[0].categoryName, "Child Category");
    EXPECT_EQ(cats[0].description, "Child Category");
    EXPECT_EQ(cats[0].parentId, cats[1].categoryId);
    EXPECT_EQ(cats[1].parentId, "0");
    EXPECT_TRUE(cats[0].htmlUrl.endsWith("cat=" + cats[0].categoryId)) << cats[0].htmlUrl.toStdString();
    // A second call lists every category once.
    ASSERT_TRUE(wp->GetCategories(User, Password, tree));
    EXPECT_EQ(tree, "Parent Category\r\n\tChild Category\r\nUncategorized\r\n");
    EXPECT_EQ(feedback.statuses.last(), "Making request...[OK]");

    feedback.boxes.clear();
    EXPECT_FALSE(wp->GetCategories(User, "wrong", tree));
    ASSERT_EQ(feedback.boxes.size(), 1);
    // A categories request refused for its password is reported in the login wording, with the
    // categories step marked ERROR.
    EXPECT_EQ(feedback.boxes[0].text, "Error logging in your WP Account: Incorrect username or password.");
    EXPECT_EQ(feedback.statuses.last(), "Getting categories' list ...[ERROR]");
}

TEST_F(WordPressTest, NewPostWithCategoriesPingsAndAPastDatePublishes)
{
    auto wp = blog();
    const QString marker = unique();
    // The title holds a right single quotation mark, which the stored title keeps as the &rsquo;
    // entity.
    const QString title = "It" + QString(QChar(0x2019)) + "s past " + marker;
    const QString body = "<p>Body of " + marker + "</p>\n<p>second line &amp; more</p>";
    const QStringList pings{"http://127.0.0.1:9/ping-one", "http://127.0.0.1:9/ping-two"};
    const QDate date(2020, 3, 4);
    // NewPost returns 1 on success. The two ping addresses on port 9 are checked only as stored in
    // to_ping.
    ASSERT_EQ(wp->NewPost(User, Password, title, body, {"label"}, {"Parent Category", "Child Category"}, &pings, date), 1);
    EXPECT_EQ(feedback.statuses, QStringList({"Making Post ...", "Making Post ...[OK]"}));

    const QStringList row = postRow(marker);
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[1], "publish");
    // The stored date must be the one given; the time is only bounded from above.
    const QDateTime stamp = QDateTime::fromString(row[2], "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(stamp.date(), date);
    EXPECT_LE(stamp.time(), QTime(22, 58, 58));
    EXPECT_TRUE(row[3].contains(pings[0]) && row[3].contains(pings[1])) << row[3].toStdString();
    EXPECT_EQ(postCategories(row[0]), QStringList({"Child Category", "Parent Category"}));
    const QStringList content = query("select post_content from wp_posts where ID = " + row[0]);
    ASSERT_FALSE(content.isEmpty());
    // A footer ending in a link is added to the body.
    EXPECT_TRUE(content.join('\n').contains("Quillora</a>")) << "footer missing";
    EXPECT_TRUE(query("select post_title from wp_posts where ID = " + row[0]).value(0).contains("&rsquo;s past"));
}

TEST_F(WordPressTest, NewPostIsScheduledOrPublishedByItsDate)
{
    // A date 40 days ahead schedules the post (status future), no date publishes at once, and a
    // date before 1990 counts as no date.
    const struct {
        const char *name;
        QDate date;
        const char *status;
    } cases[] = {
        {"future date", Clock::today().addDays(40), "future"},
        {"no date", QDate(), "publish"},
        {"a date before 1990 is no date", QDate(1985, 6, 1), "publish"},
    };
    for (const auto &c : cases) {
        auto wp = blog();
        const QString marker = unique();
        ASSERT_EQ(wp->NewPost(User, Password, "Dated " + marker, "Body", {}, {}, nullptr, c.date), 1) << c.name;
        const QStringList row = postRow(marker);
        ASSERT_EQ(row.size(), 4) << c.name;
        EXPECT_EQ(row[1], c.status) << c.name;
        // An invalid QDate has year 0, so the no-date case takes the else branch as well: the
        // stored date must be today, allowing one day back.
        if (c.date.year() >= 1990)
            EXPECT_EQ(QDateTime::fromString(row[2], "yyyy-MM-dd HH:mm:ss").date(), c.date) << c.name;
        else
            EXPECT_GE(QDateTime::fromString(row[2], "yyyy-MM-dd HH:mm:ss").date(), QDate::currentDate().addDays(-1));
        // A post given no categories lands in Uncategorized.
        EXPECT_EQ(postCategories(row[0]), QStringList{"Uncategorized"}) << c.name;
    }
}

TEST_F(WordPressTest, AFaultReplyToNewPostGivesZeroAndTheFaultFile)
{
    auto wp = blog();
    const QString marker = unique();
    // A refused NewPost returns 0 and reports only through status lines, with no box. The whole
    // fault reply goes to wp-fault.log, and no post is made.
    EXPECT_EQ(wp->NewPost(User, "wrong", "Refused " + marker, "Body", {}, {}, nullptr, {}), 0);
    EXPECT_EQ(feedback.statuses,
              QStringList({"Making Post ...", "Error 1 making post ...[type error]", "Please check file wp-fault.log"}));
    EXPECT_TRUE(feedback.boxes.isEmpty());
    const QString fault = TestSupport::readFile(box.file("wp-fault.log"));
    EXPECT_TRUE(fault.contains("<name>faultString</name><value>Incorrect username or password.</value>"))
        << fault.toStdString();
    EXPECT_TRUE(postRow(marker).isEmpty());
}

TEST_F(WordPressTest, RequestLogNeverHoldsThePassword)
{
    // Runs once with the right password and once with a wrong one. The wrong one is refused, but
    // the request log must still mask it.
    for (const QString &password : {Password, QStringLiteral("wrong-but-secret")}) {
        auto wp = blog();
        QFile::remove(box.file("wp-log.txt"));
        wp->NewPost(User, password, "Logged " + unique(), "Body", {}, {"Parent Category"}, nullptr, {});
        const QString log = TestSupport::readFile(box.file("wp-log.txt"));
        ASSERT_TRUE(log.contains("<methodName>metaWeblog.newPost</methodName>")) << log.toStdString();
        // The log keeps the call, with the password parameter replaced by asterisks.
        EXPECT_TRUE(log.contains("<param><value>" + User + "</value></param><param><value>********</value></param>"));
        // The password is checked as given and XML-encoded (it holds markup characters, so the two
        // forms differ), and its last word is checked both capitalised and in lower case.
        for (const QString &leak : {password, fromStd(XmlRpc::XmlRpcUtil::xmlEncode(toStd(password))),
                                    QStringLiteral("Secret"), QStringLiteral("secret")})
            EXPECT_FALSE(log.contains(leak)) << leak.toStdString();
    }
}

TEST_F(WordPressTest, ARefusedConnectionEndsWithAnError)
{
    // No service listens on this port, so the connection is refused.
    auto wp = connector(QStringLiteral("127.0.0.1:%1").arg(TestSupport::unusedPort()));
    QString name;
    EXPECT_FALSE(wp->Login(User, Password, name));
    ASSERT_EQ(feedback.boxes.size(), 1);
    EXPECT_TRUE(feedback.boxes[0].text.contains("Connection refused")) << feedback.boxes[0].text.toStdString();
    // NewPost reports the failure by throwing NetError rather than showing a box, and its status
    // never gets an OK or ERROR suffix.
    EXPECT_THROW(wp->NewPost(User, Password, "T", "B", {}, {}, nullptr, {}), NetError);
    EXPECT_EQ(feedback.statuses.last(), "Making Post ...");
}

TEST_F(WordPressTest, AServerThatNeverAnswersEndsWithAnErrorWithinTheTimeOut)
{
    shortTimeOuts();
    // A RawServer without answers accepts connections and never replies.
    RawServer silent;
    auto wp = connector(QStringLiteral("127.0.0.1:%1").arg(silent.port()));
    QElapsedTimer timer;
    timer.start();
    QString name;
    EXPECT_FALSE(wp->Login(User, Password, name));
    ASSERT_EQ(feedback.boxes.size(), 1);
    // The time-out is reported with the code 10060, both in the login box and in the NewPost
    // exception.
    EXPECT_TRUE(feedback.boxes[0].text.contains("10060")) << feedback.boxes[0].text.toStdString();
    try {
        wp->NewPost(User, Password, "T", "B", {}, {}, nullptr, {});
        FAIL() << "no error";
    } catch (const NetError &e) {
        EXPECT_TRUE(e.message().contains("10060")) << e.message().toStdString();
    }
    // Two requests, each ended by the time-out of 2 s.
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST_F(WordPressTest, ABlogSetToUseSslNeverSendsThePasswordInClear)
{
    shortTimeOuts();
    // The same silent server is used for plain and TLS connectors; its received bytes show what
    // went out on the wire.
    for (const bool ssl : {false, true}) {
        RawServer server;
        auto wp = connector(QStringLiteral("127.0.0.1:%1").arg(server.port()), ssl);
        QString name, tree;
        EXPECT_FALSE(wp->Login(User, Password, name));
        EXPECT_FALSE(wp->GetCategories(User, Password, tree));
        EXPECT_THROW(wp->NewPost(User, Password, "T", "B", {}, {}, nullptr, {}), NetError);
        const QByteArray received = server.received();
        ASSERT_FALSE(received.isEmpty());
        if (ssl) {
            // A first byte of 0x16 starts a TLS handshake record, and neither the password nor the
            // XML call appears in the clear.
            EXPECT_EQ(received.at(0), char(0x16)) << "a TLS handshake";
            EXPECT_FALSE(received.contains("Secret"));
            EXPECT_FALSE(received.contains("methodCall"));
        } else {
            // The same check sees the password of a plain request.
            EXPECT_TRUE(received.contains("Secret"));
            // Three POSTs, one for each of Login, GetCategories and NewPost.
            EXPECT_EQ(received.count("POST /xmlrpc.php"), 3);
        }
    }
}

TEST_F(WordPressTest, ABlogSetToUseSslWorksOverVerifiedTls)
{
    // The test CA makes the peer's certificate trusted.
    Settings::set(NetSettings::CaFile, TestSupport::certificates().caFile);
    auto wp = connector(WordPressPeer::tlsHost(), true);
    QString name, tree;
    ASSERT_TRUE(wp->Login(User, Password, name));
    EXPECT_EQ(name, BlogName);
    ASSERT_TRUE(wp->GetCategories(User, Password, tree));
    EXPECT_EQ(tree, "Parent Category\r\n\tChild Category\r\nUncategorized\r\n");
    const QString marker = unique();
    ASSERT_EQ(wp->NewPost(User, Password, "Over TLS " + marker, "Body", {}, {"Child Category"}, nullptr, {}), 1);
    const QStringList row = postRow(marker);
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[1], "publish");

    // Without the test CA the server is not trusted.
    Settings::set(NetSettings::CaFile, QString());
    feedback = {};
    EXPECT_FALSE(wp->Login(User, Password, name));
    ASSERT_EQ(feedback.boxes.size(), 1);
    EXPECT_TRUE(feedback.boxes[0].text.contains("certificate")) << feedback.boxes[0].text.toStdString();
    EXPECT_THROW(wp->NewPost(User, Password, "Untrusted " + unique(), "Body", {}, {}, nullptr, {}), NetError);
}

// Replies no real WordPress sends, from a loopback server.
TEST_F(WordPressTest, RepliesOfOtherShapes)
{
    // Builds a whole HTTP reply around an XML body; Connection: close ends each exchange.
    const auto http = [](const QByteArray &status, const QByteArray &body) {
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + body;
    };
    const QByteArray faultText = "<?xml version=\"1.0\"?><methodResponse><fault><value><string>Blog is closed"
                                 "</string></value></fault></methodResponse>";
    const QByteArray intId = "<?xml version=\"1.0\"?><methodResponse><params><param><value><int>77</int></value>"
                             "</param></params></methodResponse>";
    // A result of -1 means NewPost throws; the error text must then appear in the message, and
    // inDoubt says whether it is an UnknownOutcomeError. Redirects, 5xx, empty and unparsable
    // replies are in doubt, while a 403 is a refusal.
    const struct {
        const char *name;
        QByteArray answer;
        int result;  // -1: throws
        QString lastStatus, box, error;
        // Thrown as UnknownOutcomeError: the request went out and the reply
        // does not say what became of it. Otherwise the blog refused it.
        bool inDoubt = false;
    } cases[] = {
        {"a fault whose value is a text", http("200 OK", faultText), 0, "Making Post ...[ERROR]",
         "newPost returned fault: Blog is closed", ""},
        {"the new id as an integer", http("200 OK", intId), 1, "Making Post ...[OK]", "", ""},
        {"a redirect", http("301 Moved Permanently", "").replace("Content-Type: text/xml", "Location: https://127.0.0.1/x"),
         -1, "Making Post ...", "", "moved to https://127.0.0.1/x", true},
        {"a server error", http("500 Internal Server Error", "oops"), -1, "Making Post ...", "", "HTTP 500", true},
        {"a gateway's time-out", http("504 Gateway Timeout", "<html>504</html>"), -1, "Making Post ...", "", "HTTP 504",
         true},
        {"a refusal", http("403 Forbidden", "no"), -1, "Making Post ...", "", "HTTP 403", false},
        {"an empty reply", http("200 OK", ""), -1, "Making Post ...", "", "no methodResponse", true},
        {"an HTML page", http("200 OK", "<html><body>Hello</body></html>"), -1, "Making Post ...", "", "Invalid response",
         true},
        {"a value that is not the new id",
         http("200 OK",
              "<?xml version=\"1.0\"?><methodResponse><params><param>"
              "<value><struct><member><name>id</name><value><string>7</string>"
              "</value></member></struct></value></param></params>"
              "</methodResponse>"),
         -1, "Making Post ...", "", "Unexpected reply to metaWeblog.newPost", true},
    };
    for (const auto &c : cases) {
        feedback = {};
        RawServer server(c.answer);
        auto wp = connector(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // When NewPost throws, the EXPECT_EQ is skipped and the catch checks the case instead; the
        // last status is checked either way.
        try {
            EXPECT_EQ(wp->NewPost(User, Password, "T", "B", {}, {}, nullptr, {}), c.result) << c.name;
        } catch (const Error &e) {
            EXPECT_EQ(c.result, -1) << c.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.error)) << c.name << ": " << e.message().toStdString();
            EXPECT_EQ(dynamic_cast<const UnknownOutcomeError *>(&e) != nullptr, c.inDoubt) << c.name;
        }
        EXPECT_EQ(feedback.statuses.last(), c.lastStatus) << c.name;
        EXPECT_EQ(feedback.boxes.isEmpty() ? QString() : feedback.boxes[0].text, c.box) << c.name;
    }
}

TEST_F(WordPressTest, AServersLongFaultGivesAShortBoxAndTheWholeFaultInItsFile)
{
    // A 1 MiB fault. The box keeps ShownText::Limit characters and adds an ellipsis, while
    // fault.log keeps all of it.
    const QByteArray fault(1 << 20, 'F');
    const QString shown = QString(ShownText::Limit, u'F') + QChar(0x2026);
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n";
    {
        // For Login the fault is a struct holding faultString. Each block destroys its server
        // before the next one starts.
        RawServer server(head + "<methodResponse><fault><value><struct><member><name>faultString</name><value><string>"
                         + fault + "</string></value></member></struct></value></fault></methodResponse>");
        auto wp = connector(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QString name;
        EXPECT_FALSE(wp->Login(User, Password, name));
        ASSERT_EQ(feedback.boxes.size(), 1);
        EXPECT_EQ(feedback.boxes[0].text, "Error logging in your WP Account: " + shown);
        EXPECT_TRUE(TestSupport::readFile(box.file("fault.log")).contains(QString::fromLatin1(fault)));
    }
    {
        feedback = {};
        // A NewPost fault with a bare string value gives the same shortened text after its own
        // prefix.
        RawServer server(head + "<methodResponse><fault><value><string>" + fault
                         + "</string></value></fault></methodResponse>");
        auto wp = connector(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        EXPECT_EQ(wp->NewPost(User, Password, "T", "B", {}, {}, nullptr, {}), 0);
        ASSERT_EQ(feedback.boxes.size(), 1);
        EXPECT_EQ(feedback.boxes[0].text, "newPost returned fault: " + shown);
    }
}

TEST_F(WordPressTest, AFaultWithoutAStringElement)
{
    // The faultString value has no string element. The box shows the text checked below, and the
    // raw fault still goes to fault.log.
    RawServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<methodResponse><fault><value><struct><member>"
                     "<name>faultString</name><value>bare</value></member></struct></value></fault></methodResponse>");
    auto wp = connector(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QString name;
    EXPECT_FALSE(wp->Login(User, Password, name));
    ASSERT_EQ(feedback.boxes.size(), 1);
    EXPECT_EQ(feedback.boxes[0].text, "Error logging in your WP Account: myVeryNullNullString");
    EXPECT_TRUE(TestSupport::readFile(box.file("fault.log")).contains("<name>faultString</name>"));
}

}  // namespace

namespace {

// One hostile reply, then the blog answers properly again.
TEST_F(WordPressTest, HostileRepliesEndInAnErrorAndTheConnectorGoesOn)
{
    const auto http = [](const QByteArray &body, const QByteArray &headers = {}) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n" + headers + "\r\n" + body;
    };
    // The second answer of every server, for the login that shows the connector still works.
    const QByteArray goodLogin =
        http("<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data><value><struct><member>"
             "<name>blogName</name><value><string>Good Blog</string></value></member></struct></value></data>"
             "</array></value></param></params></methodResponse>");
    QByteArray deepFault = "<methodResponse><fault><value><struct><member><name>faultString</name><value>";
    // 100,000 nested elements inside the fault's value, far past the 256-level limit.
    deepFault += QByteArray("<a>").repeated(100000) + "x" + QByteArray("</a>").repeated(100000);
    QByteArray deepValue = "<methodResponse><params><param>";
    // 200,000 repeats of a 20-byte opening sequence make 4,000,000 bytes that are never closed, so
    // the depth limit must refuse the reply before its end.
    deepValue += QByteArray("<value><array><data>").repeated(200000);  // 4 MB
    // Five categories, one id repeated with itself as its parent.
    const auto category = [](const char *id, const char *parent, const char *name) {
        return QByteArray("<value><struct><member><name>categoryId</name><value><int>") + id
            + "</int></value></member><member><name>parentId</name><value><int>" + parent
            + "</int></value></member><member><name>categoryName</name><value><string>" + name
            + "</string></value></member></struct></value>";
    };
    // Ids 1 to 4, with 2 listed twice, the second time as its own parent. The expected tree puts
    // Top at no tab, B at one, B again and C at two and D at three, so the self-parented entry
    // hangs under the first 2 instead of looping.
    const QByteArray repeatedIds =
        http("<methodResponse><params><param><value><array><data>" + category("1", "0", "Top") + category("2", "1", "B")
             + category("2", "2", "B again") + category("3", "2", "C") + category("4", "3", "D")
             + "</data></array></value></param></params></methodResponse>");

    // Line breaks and tabs in names each become a space: Two, a newline, two tabs and Injected
    // shows as Two followed by three spaces. The escaped bytes after x likewise end up as one
    // space.
    const QByteArray brokenNames =
        http("<methodResponse><params><param><value><array><data>" + category("1", "0", "Top")
             + category("2", "1", "Two\n\t\tInjected") + category("3", "2", "Three\r\n\tx\xE2\x80\xA8")
             + "</data></array></value></param></params></methodResponse>");
    // The limits named in the messages: 16 MiB for a reply and 256 levels of nesting.
    const QString tooLarge = QStringLiteral("The reply from 127.0.0.1 is larger than the limit of 16 MiB "
                                            "(setting Network/MaxXmlRpcBytes); it was refused");
    const QString tooDeep = QStringLiteral("The reply is nested deeper than 256 levels; it was refused");
    enum Op { Login, Categories, Post };
    // An empty error means the operation succeeds, and tree is the expected categories text. The
    // cases also cover a Content-Length far past the limit, refused from the header, and endless
    // header lines against the 262144-byte header limit.
    const struct {
        const char *name;
        QByteArray answer;
        Op op;
        QString error;  // in the box, or of the exception NewPost throws; "" for success
        QString tree;
    } cases[] = {
        {"an endless body", RawServer::endless(http("<methodResponse>")), Login, tooLarge, {}},
        {"an endless body to a post", RawServer::endless(http("<methodResponse>")), Post, tooLarge, {}},
        {"a body announced larger than the limit",
         http("<x/>", "Content-Length: 100000000000\r\n"),
         Categories,
         tooLarge,
         {}},
        {"endless header lines",
         RawServer::endless("HTTP/1.1 200 OK\r\n", "X-Padding: y\r\n"),
         Login,
         QStringLiteral("The reply from 127.0.0.1 has more than 262144 bytes of headers; it was refused"),
         {}},
        {"a fault nested 100,000 deep", http(deepFault), Login, tooDeep, {}},
        {"a value nested 200,000 deep", http(deepValue), Categories, tooDeep, {}},
        {"a value nested 200,000 deep to a post", http(deepValue), Post, tooDeep, {}},
        {"repeated category ids", repeatedIds, Categories, {}, "Top\r\n\tB\r\n\t\tB again\r\n\t\tC\r\n\t\t\tD\r\n"},
        {"category names holding line breaks and tabs",
         brokenNames,
         Categories,
         {},
         "Top\r\n\tTwo   Injected\r\n\t\tThree   x \r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feedback = {};
        // The first request gets the hostile answer; the second and any later ones get goodLogin.
        RawServer server(QList<QByteArray>{c.answer, goodLogin});
        auto wp = connector(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QString name, tree;
        switch (c.op) {
        case Login:
            EXPECT_FALSE(wp->Login(User, Password, name));
            break;
        case Categories:
            // GetCategories succeeds exactly for the cases without an error.
            EXPECT_EQ(wp->GetCategories(User, Password, tree), c.error.isEmpty());
            EXPECT_EQ(tree, c.tree);
            break;
        case Post:
            try {
                wp->NewPost(User, Password, "T", "B", {}, {}, nullptr, {});
                ADD_FAILURE() << "no error";
            } catch (const Error &e) {
                // For posts the exception carries the bare message, without the login prefix.
                EXPECT_EQ(e.message(), c.error);
            }
            break;
        }
        if (c.op != Post) {
            ASSERT_EQ(feedback.boxes.size(), c.error.isEmpty() ? 0 : 1);
            if (!c.error.isEmpty()) {
                // For logins and categories alike, the box puts the login wording before the
                // message.
                EXPECT_EQ(feedback.boxes[0].text, "Error logging in your WP Account: " + c.error);
                EXPECT_EQ(feedback.boxes[0].caption, "Error");
                EXPECT_TRUE(feedback.statuses.last().endsWith("[ERROR]"));
            }
        }
        // The same connector goes on with the next reply.
        ASSERT_TRUE(wp->Login(User, Password, name));
        EXPECT_EQ(name, "Good Blog");
    }
}

}  // namespace
