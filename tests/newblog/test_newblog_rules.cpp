// The wizard's rules without widgets: page checks, roads, the blog address
// built for WordPress, the discovery document and the detection's messages,
// and the remembered entries.
#include "EmailTest.h"
#include "Error.h"
#include "NetSettings.h"
#include "Protect.h"
#include "RecordingFeedback.h"
#include "RememberedEntries.h"
#include "Settings.h"
#include "Peer.h"
#include "TestSupport.h"
#include "WizardRules.h"
#include "WpDiscovery.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace NewBlog;

namespace {

using Boxes = TestSupport::RecordingFeedback;

// ------------------------------------------------------------- checks

struct CheckCase {
    const char *name;
    std::function<Check()> run;
    QString message;  // empty: accepted
    QString field;
};

class PageChecks : public ::testing::TestWithParam<CheckCase> {};

// Check behaves like an optional: empty means the page is accepted, and a refusal carries the
// message, caption, icon and the name of the field to focus.
TEST_P(PageChecks, RefusesWithMessageAndField)
{
    const CheckCase &c = GetParam();
    const Check result = c.run();
    if (c.message.isEmpty()) {
        // The streamed text is only built when the assertion fails, that is when result holds a
        // refusal, so result is only dereferenced then.
        EXPECT_FALSE(result) << result->message.toStdString();
        return;
    }
    // ASSERT stops the test here, so the two comparisons below never dereference an empty result.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->message, c.message);
    EXPECT_EQ(result->field, c.field);
}

// goodEmail passes checkEmailPage (case EmailGood), so each case made with email() differs from a
// valid page in exactly one field and the refusal can be pinned to that field.
const EmailPage goodEmail{"blog.post@example.test", "me@example.test", "me", "pw", "smtp.example.test", "25"};
// Copies goodEmail, lets the lambda change one field and returns the copy, leaving the shared
// constant untouched for the other cases.
EmailPage email(std::function<void(EmailPage &)> change)
{
    EmailPage p = goodEmail;
    change(p);
    return p;
}
// Every field of goodFtp passes, as FtpUrlHttps shows by changing only fullUrl and still being
// accepted; ftp() below varies one field at a time on a copy.
const FtpPage goodFtp{"ftp.example.test", "21", "/img", "http://example.test/img", "me", "pw"};
FtpPage ftp(std::function<void(FtpPage &)> change)
{
    FtpPage p = goodFtp;
    change(p);
    return p;
}

// The last lambda turns each case's name into the test's name, so a failure reads as, for example,
// Wizard/PageChecks.RefusesWithMessageAndField/FtpPortText.
INSTANTIATE_TEST_SUITE_P(
    Wizard, PageChecks,
    ::testing::Values(
        CheckCase{"NoBlogType", [] { return checkBlogType(-1); }, "Please, select a blog type", ""},
        CheckCase{"BlogTypeChosen", [] { return checkBlogType(1); }, "", ""},
        CheckCase{"NoMethod", [] { return checkPublishMethod(-1); }, "Please, choose a Publish Method", ""},
        CheckCase{"WpHostBlank", [] { return checkWordPressSettings(" \t", "/x", "80"); }, "Property Host can't be empty",
                  "eWPHost"},
        CheckCase{"WpPageBlank", [] { return checkWordPressSettings("h", " ", "80"); }, "Property Page can't be empty",
                  "eWPPage"},
        CheckCase{"WpPortText", [] { return checkWordPressSettings("h", "/x", "8o"); },
                  "Property Port must be a valid integer value", "eWPPort"},
        CheckCase{"WpPortBlank", [] { return checkWordPressSettings("h", "/x", ""); },
                  "Property Port must be a valid integer value", "eWPPort"},
        CheckCase{"WpPortPadded", [] { return checkWordPressSettings("h", "/x", " 8080 "); }, "", ""},
        CheckCase{"UserBlank", [] { return checkLogin("  ", "pw"); }, "Username cannot be empty", "eUsername"},
        CheckCase{"PasswordBlank", [] { return checkLogin("me", " "); }, "Password cannot be empty", "ePassword"},
        CheckCase{"NoBlogChosen", [] { return checkBlogChoice(-1); }, "Please, select a Blog", ""},
        CheckCase{"PostEmailBlank", [] { return checkEmailPage(email([](EmailPage &p) { p.postEmail = " "; })); },
                  "The email address where to send posts can't be empty", "ePostEmail"},
        // The "@" test comes before every other field of the page.
        CheckCase{"PostEmailNoAt",
                  [] {
                      // The post address is not blank but has no "@", and every other field is
                      // empty, yet the refusal still names ePostEmail.
                      return checkEmailPage(EmailPage{"blog.example.test", "", "", "", "", ""});
                  },
                  "Please, type a valid email address where to send posts.", "ePostEmail"},
        CheckCase{"SenderBlank", [] { return checkEmailPage(email([](EmailPage &p) { p.address = ""; })); },
                  "The email address to use to send posts can't be empty", "eEmailAddress"},
        CheckCase{"SmtpUserBlank", [] { return checkEmailPage(email([](EmailPage &p) { p.username = ""; })); },
                  "The Username can't be empty", "eEmailUsername"},
        CheckCase{"SmtpPasswordBlank", [] { return checkEmailPage(email([](EmailPage &p) { p.password = " "; })); },
                  "The Password can't be empty", "eEmailPassword"},
        CheckCase{"SmtpHostBlank", [] { return checkEmailPage(email([](EmailPage &p) { p.host = ""; })); },
                  "The SMTP Host can't be empty", "eEmailHost"},
        CheckCase{"SmtpPortBlank", [] { return checkEmailPage(email([](EmailPage &p) { p.port = " "; })); },
                  "The Port property can't be empty", "eEmailPort"},
        CheckCase{"SmtpPortText", [] { return checkEmailPage(email([](EmailPage &p) { p.port = "2x5"; })); },
                  "The Port property is not a valid integer value", "eEmailPort"},
        CheckCase{"EmailGood", [] { return checkEmailPage(goodEmail); }, "", ""},
        CheckCase{"FtpHostBlank", [] { return checkFtpPage(ftp([](FtpPage &p) { p.host = " "; })); },
                  "The property FTP Host can't be empty", "eFTPHost"},
        CheckCase{"FtpPortText", [] { return checkFtpPage(ftp([](FtpPage &p) { p.port = "x"; })); },
                  "Invalid integer value for the property Port", "eFTPPort"},
        CheckCase{"FtpFolderBlank", [] { return checkFtpPage(ftp([](FtpPage &p) { p.remoteFolder = ""; })); },
                  "The property Remote Folder can't be empty", "eFTPRemoteFolder"},
        CheckCase{"FtpUrlBlank", [] { return checkFtpPage(ftp([](FtpPage &p) { p.fullUrl = " "; })); },
                  "The property Full URL can't be empty", "eFTPFullURL"},
        // Case counts for the full FTP address.
        CheckCase{"FtpUrlUpperScheme",
                  [] { return checkFtpPage(ftp([](FtpPage &p) { p.fullUrl = "HTTP://example.test/img"; })); },
                  "The property Full URL should start with http://", "eFTPFullURL"},
        CheckCase{"FtpUrlHttps",
                  [] { return checkFtpPage(ftp([](FtpPage &p) { p.fullUrl = "https://example.test/img"; })); }, "", ""},
        CheckCase{"FtpUserBlank", [] { return checkFtpPage(ftp([](FtpPage &p) { p.username = ""; })); },
                  "The property FTP Username can't be empty", "eFTPUsername"},
        CheckCase{"FtpPasswordBlank", [] { return checkFtpPage(ftp([](FtpPage &p) { p.password = ""; })); },
                  "The property FTP Password can't be empty", "eFTPPassword"},
        CheckCase{"PingEmpty", [] { return checkPing(true, " \n "); }, "Please, add at least a ping URL", ""},
        CheckCase{"PingOffEmpty", [] { return checkPing(false, ""); }, "", ""},
        CheckCase{"TitleBlank",
                  [] {
                      // The initializer is positional; a title of only a space counts as blank
                      // because the title is trimmed first.
                      return checkAdditional({true, " ", true, "http://b.example"});
                  },
                  "Please, give the blog a title", "eBlogTitle"},
        CheckCase{"UrlBlank",
                  [] {
                      return checkAdditional({true, "T", true, ""});
                  },
                  "Please, type the blog URL", "eBlogURL"},
        CheckCase{"UrlNoScheme",
                  [] {
                      return checkAdditional({true, "T", true, "www.b.example"});
                  },
                  "The blog URL must start with http://", "eBlogURL"},
        // The blog address is lower-cased before its test.
        CheckCase{"UrlUpperScheme",
                  [] {
                      return checkAdditional({true, "T", true, "HTTP://b.example"});
                  },
                  "", ""},
        CheckCase{"UrlHttps",
                  [] {
                      return checkAdditional({true, "T", true, "https://b.example"});
                  },
                  "", ""},
        CheckCase{"DisabledNotTested",
                  [] {
                      // With both flags false, neither the blank title nor the blank URL is
                      // refused.
                      return checkAdditional({false, "", false, ""});
                  },
                  "", ""},
        CheckCase{"TestButtonNoScheme", [] { return checkBlogUrlForTest("ftp://b.example"); },
                  "The blog URL must start with http://", "eBlogURL"}),
    [](const auto &info) { return std::string(info.param.name); });

// A refused WordPress page keeps the caption "Warning" but shows the error icon, while the login
// page's refusal shows the warning icon.
TEST(WizardRules, WordPressSettingsRefusalsUseTheErrorIcon)
{
    const Check c = checkWordPressSettings("", "/x", "80");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->caption, "Warning");
    EXPECT_EQ(c->icon, MsgIcon::Error);
    // Both fields are blank, so the username refusal comes first; only its icon is compared.
    EXPECT_EQ(checkLogin("", "")->icon, MsgIcon::Warning);
}

// toInteger trims nothing: " 21" and "21a" give no value, and "99999999999" is refused because it
// is past the range of an int. The ports of the WordPress page are trimmed before this conversion,
// so " 8080 " is accepted there.
TEST(WizardRules, IntegersAsTyped)
{
    EXPECT_EQ(toInteger("21"), 21);
    EXPECT_EQ(toInteger("-5"), -5);
    EXPECT_FALSE(toInteger(""));
    EXPECT_FALSE(toInteger(" 21"));
    EXPECT_FALSE(toInteger("21a"));
    EXPECT_FALSE(toInteger("99999999999"));
    // trimText strips tabs, carriage returns and line feeds as well as spaces.
    EXPECT_EQ(trimText(QStringLiteral("\t x \r\n")), "x");
}

// ------------------------------------------------------------- roads

TEST(WizardRules, NextAndPrevFollowTheFourRoads)
{
    // For blog type BL both publish methods lead to the login page; for WP, XMLRPC leads to the
    // WordPress settings and EMAIL leads to the e-mail page.
    EXPECT_EQ(afterPublishMethod("BL", "XMLRPC"), Page::Login);
    EXPECT_EQ(afterPublishMethod("BL", "EMAIL"), Page::Login);
    EXPECT_EQ(afterPublishMethod("WP", "XMLRPC"), Page::WPSettings);
    EXPECT_EQ(afterPublishMethod("WP", "EMAIL"), Page::Email);
    // After the blog list, e-mail publishing goes to the e-mail page and XMLRPC goes to the FTP
    // page.
    EXPECT_EQ(afterBlogList("EMAIL"), Page::Email);
    EXPECT_EQ(afterBlogList("XMLRPC"), Page::FTP);
    // Only a WP blog publishing by XMLRPC reaches the ping page after FTP; the other two roads go
    // straight to the additional page.
    EXPECT_EQ(afterFtp("WP", "XMLRPC"), Page::Ping);
    EXPECT_EQ(afterFtp("WP", "EMAIL"), Page::Additional);
    EXPECT_EQ(afterFtp("BL", "XMLRPC"), Page::Additional);

    // Going back from the login page depends on the blog type, because only WP passes through the
    // WordPress settings page.
    EXPECT_EQ(previousPage(Page::Login, "WP", "XMLRPC"), Page::WPSettings);
    EXPECT_EQ(previousPage(Page::Login, "BL", "XMLRPC"), Page::PublishMethod);
    // The last page skips the FTP and ping pages.
    EXPECT_EQ(previousPage(Page::Additional, "BL", "EMAIL"), Page::Email);
    // For BL with XMLRPC the page before the last is the blog list, while for WP with XMLRPC it is
    // the login page.
    EXPECT_EQ(previousPage(Page::Additional, "BL", "XMLRPC"), Page::BloggerBlogs);
    EXPECT_EQ(previousPage(Page::Additional, "WP", "XMLRPC"), Page::Login);
    // Going back from FTP on WP with EMAIL returns to the e-mail page, the page that led there.
    EXPECT_EQ(previousPage(Page::FTP, "WP", "EMAIL"), Page::Email);
    EXPECT_EQ(previousPage(Page::Ping, "WP", "XMLRPC"), Page::FTP);
}

TEST(WizardRules, WordPressAddresses)
{
    EXPECT_EQ(wordPressBlogLink("blog.example", "/wp/xmlrpc.php", false), "http://blog.example/wp/");
    EXPECT_EQ(wordPressBlogLink("blog.example", "/rpc", false), "http://blog.example/rpc");
    EXPECT_EQ(wordPressBlogLink("blog.example:8443", "/xmlrpc.php", true), "https://blog.example:8443/");
    EXPECT_EQ(wordPressTestAddress("blog.example", "/wp/xmlrpc.php", false), "http://blog.example/wp");
}

// ------------------------------------------------------------- discovery

struct LinkCase {
    const char *name;
    QString apiLink;
    QString host, page;
    // port and ssl stay empty when the address has no scheme to take them from.
    std::optional<int> port;
    std::optional<bool> ssl;
};

class ApiLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ApiLinks, GiveHostPagePortAndScheme)
{
    const LinkCase &c = GetParam();
    // endpointFromApiLink splits the api link from a discovery document into the fields the
    // WordPress settings page uses.
    const WpEndpoint e = endpointFromApiLink(c.apiLink);
    EXPECT_EQ(e.host, c.host);
    EXPECT_EQ(e.page, c.page);
    EXPECT_EQ(e.port, c.port);
    EXPECT_EQ(e.useSsl, c.ssl);
}

INSTANTIATE_TEST_SUITE_P(
    Rsd, ApiLinks,
    ::testing::Values(
        LinkCase{"Plain", "http://blog.example/xmlrpc.php", "blog.example", "/xmlrpc.php", 80, false},
        LinkCase{"SubFolder", "http://blog.example/wp/xmlrpc.php", "blog.example", "/wp/xmlrpc.php", 80, false},
        // No host "h:443": the port and TLS come from the address.
        LinkCase{"HttpsDefaultPort", "https://blog.example:443/xmlrpc.php", "blog.example", "/xmlrpc.php", 443, true},
        LinkCase{"HttpsNoPort", "https://blog.example/xmlrpc.php", "blog.example", "/xmlrpc.php", 443, true},
        LinkCase{"OtherPort", "http://127.0.0.1:8080/xmlrpc.php", "127.0.0.1:8080", "/xmlrpc.php", 8080, false},
        LinkCase{"QuoteInPath", "http://blog.example/w\"p/xmlrpc.php", "blog.example", "/wp/xmlrpc.php", 80, false},
        LinkCase{"NoScheme", "blog.example/xmlrpc.php", "blog.example", "/xmlrpc.php", std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Builds a discovery document whose service > apis element holds the given api entries, so each
// test only writes the entries it is about.
QString rsd(const QString &apis)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<rsd version=\"1.0\" xmlns=\"http://archipelago.phrasewise.com/rsd\">\n"
                          "<service><engineName>WordPress</engineName><apis>%1</apis></service></rsd>")
        .arg(apis);
}

TEST(Rsd, TakesTheFirstMetaWeblogEntryWhateverTheCaseOfItsName)
{
    // The WordPress entry is skipped; "metaweblog" matches despite its case and comes before
    // "MetaWeblog", so the first match, b.example, wins.
    const auto e = parseRsd(rsd("<api name=\"WordPress\" apiLink=\"http://a.example/one.php\"/>"
                                "<api name=\"metaweblog\" apiLink=\"http://b.example/xmlrpc.php\"/>"
                                "<api name=\"MetaWeblog\" apiLink=\"http://c.example/xmlrpc.php\"/>"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->host, "b.example");
}

TEST(Rsd, NoEntryAndBrokenDocuments)
{
    // Blank lines before the XML declaration are tolerated and the entry is still found.
    EXPECT_TRUE(parseRsd("\n\n" + rsd("<api name=\"MetaWeblog\" apiLink=\"http://a.example/x.php\"/>")))
        << "blank lines before the declaration";
    // Only a MetaWeblog entry counts; a document holding only Blogger gives no endpoint rather
    // than an error.
    EXPECT_FALSE(parseRsd(rsd("<api name=\"Blogger\" apiLink=\"http://a.example/x.php\"/>")));
    // An entry outside service > apis does not count.
    EXPECT_FALSE(parseRsd("<rsd><apis><api name=\"MetaWeblog\" apiLink=\"http://a/x\"/></apis></rsd>"));
    // A document that is not well formed throws Error instead of returning an empty result, and so
    // does an HTML page with a mismatched tag.
    EXPECT_THROW(parseRsd("<rsd><service>"), Error);
    EXPECT_THROW(parseRsd("<html><body>Not found</p></body></html>"), Error);
}

TEST(HttpErrors, TextByStatus)
{
    // The text is the given first line, a blank line, "Error Code: N", a reason phrase for 404 and
    // 403, a blank line and then a hint chosen by the status.
    EXPECT_EQ(httpErrorText(404, "First"),
              "First\r\n\r\nError Code: 404 - Not Found\r\n\r\nIs the url correct? Please, verify your url and retry");
    EXPECT_EQ(httpErrorText(403, "First"),
              "First\r\n\r\nError Code: 403 - Forbidden\r\n\r\nPlease, verify that you "
              "are allowed to read data from your blog");
    // 11001 gets no reason phrase, only the code and the domain-name hint.
    EXPECT_EQ(httpErrorText(11001, "F"),
              "F\r\n\r\nError Code: 11001\r\n\r\nThe domain name is not correct: check it and retry");
    // -1 gets no reason phrase but the same permission hint as 403.
    EXPECT_EQ(httpErrorText(-1, "F"),
              "F\r\n\r\nError Code: -1\r\n\r\nPlease, verify that you are allowed to read data from your blog");
}

// A detection against canned answers: url -> (result, body).
struct Detection {
    // Maps each URL to the result code the fake fetch returns and the body it hands back.
    QMap<QString, QPair<int, QString>> answers;
    // fetched keeps every URL asked for, in order; statuses and shortened keep what the detection
    // reports through its hooks.
    QStringList fetched, statuses, shortened;
    // Counts calls of the done hook, so tests can check that each run ends exactly once, on
    // success and on failure alike.
    int closed = 0;
    Boxes boxes;
    std::optional<WpEndpoint> found;

    bool run(const QString &typed)
    {
        DetectionHooks hooks;
        hooks.fetch = [this](const QString &url, QString &body) {
            fetched << url;
            // A URL without an answer returns -1 with the body "no answer", like a fetch that
            // failed without an HTTP status.
            const auto a = answers.value(url, {-1, QStringLiteral("no answer")});
            // The body is only filled for 200 or -1; other codes leave it as the caller passed it.
            if (a.first == 200 || a.first == -1)
                body = a.second;
            return a.first;
        };
        hooks.status = [this](const QString &t) { statuses << t; };
        hooks.done = [this] { ++closed; };
        hooks.shortened = [this](const QString &a) { shortened << a; };
        // Returns whether detection succeeded; found is only set when a MetaWeblog entry was
        // found.
        return detectWordPress(typed, boxes, hooks, found);
    }
};

TEST(Detection, FindsTheInterfaceFromTheLowerCasedAddress)
{
    Detection d;
    d.answers["http://blog.example/wp"] = {200, "<html/>"};
    d.answers["http://blog.example/wp/xmlrpc.php?rsd"] = {
        200, rsd("<api name=\"MetaWeblog\" apiLink=\"http://blog.example/wp/xmlrpc.php\"/>")};
    ASSERT_TRUE(d.run("HTTP://Blog.Example/WP"));
    EXPECT_EQ(d.fetched, QStringList({"http://blog.example/wp", "http://blog.example/wp/xmlrpc.php?rsd"}));
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.found->page, "/wp/xmlrpc.php");
    EXPECT_EQ(d.statuses, QStringList({"Checking your blog...", "Checking your blog Remote Control settings..."}));
    EXPECT_EQ(d.closed, 1);
    EXPECT_TRUE(d.boxes.texts.isEmpty());
}

TEST(Detection, RetriesWithoutWwwOnlyForOtherFailures)
{
    Detection d;
    d.answers["https://blog.example/"] = {200, "ok"};
    d.answers["https://blog.example/xmlrpc.php?rsd"] = {200, rsd("")};
    EXPECT_TRUE(d.run("https://www.blog.example/"));
    EXPECT_EQ(d.shortened, QStringList{"https://blog.example/"});
    // An empty apis element is still a successful run: run returns true and found stays empty.
    EXPECT_FALSE(d.found) << "no MetaWeblog entry: true, nothing found";

    Detection unresolved;
    unresolved.answers["http://www.nowhere.example"] = {11001, {}};
    EXPECT_FALSE(unresolved.run("http://www.nowhere.example"));
    EXPECT_TRUE(unresolved.shortened.isEmpty());
    ASSERT_EQ(unresolved.boxes.texts.size(), 1);
    EXPECT_EQ(unresolved.boxes.texts[0], httpErrorText(11001, "Error Retrieving data from your Blog URL"));
    // done is called once even though detection failed.
    EXPECT_EQ(unresolved.closed, 1);
}

TEST(Detection, RefusalsAndFailedDiscovery)
{
    struct Case {
        QString typed;
        QString message;
    };
    for (const Case &c :
         {Case{" http:// ", "Please, type your blog url first"}, Case{"https://", "Please, type your blog url first"},
          Case{"blog.example", "Please, your blog URL should start with http://"}}) {
        Detection d;
        EXPECT_FALSE(d.run(c.typed));
        ASSERT_EQ(d.boxes.texts.size(), 1);
        EXPECT_EQ(d.boxes.texts[0], c.message);
        EXPECT_TRUE(d.fetched.isEmpty());
    }

    Detection missing;
    missing.answers["http://blog.example"] = {200, "ok"};
    // A 404 for the discovery document is reported with its own first line, apart from a failure
    // to reach the blog itself.
    missing.answers["http://blog.example/xmlrpc.php?rsd"] = {404, {}};
    EXPECT_FALSE(missing.run("http://blog.example"));
    EXPECT_EQ(missing.boxes.texts.value(0),
              httpErrorText(404, "Error Retrieving Remote Control settings from your Blog URL"));

    Detection broken;
    broken.answers["http://blog.example"] = {200, "ok"};
    // The truncated document makes parseRsd throw; detection catches it and shows "An error
    // occurred: " with the Error caption, and done still runs once.
    broken.answers["http://blog.example/xmlrpc.php?rsd"] = {200, "<rsd><service>"};
    EXPECT_FALSE(broken.run("http://blog.example"));
    ASSERT_EQ(broken.boxes.texts.size(), 1);
    EXPECT_TRUE(broken.boxes.texts[0].startsWith("An error occurred: "));
    EXPECT_TRUE(broken.boxes.texts[0].endsWith("\r\n\r\nPlease, check your blog url and retry."));
    EXPECT_EQ(broken.boxes.captions[0], "Error");
    EXPECT_EQ(broken.closed, 1);
}

TEST(Detection, UnresolvedHostFromTheRealFetch)
{
    QString body;
    // The real fetch returns 11001 for a host that cannot be resolved, 10061 when nothing listens
    // on the port, and -1 for an address it cannot use.
    EXPECT_EQ(fetchUrl("http://no-such-host.invalid/", body), 11001);
    const int refused = fetchUrl(QStringLiteral("http://127.0.0.1:%1/").arg(TestSupport::unusedPort()), body);
    EXPECT_EQ(refused, 10061);
    EXPECT_EQ(fetchUrl("xx http://127.0.0.1/", body), -1);
}

// ------------------------------------------------------------- e-mail account test

TEST(EmailAccountTest, TlsAccountTrustedOnlyWithAVerifiedCertificate)
{
    // The sandbox keeps these settings away from the user's own; the CA file set next is the one
    // the account test verifies server certificates against.
    TestSupport::Sandbox box(false);
    const TestSupport::Certificates &certs = TestSupport::certificates();
    Settings::set(NetSettings::CaFile, certs.caFile);
    struct Case {
        QString cert, key;
        bool works;
    };
    // Only the server certificate signed by the configured CA passes; the certificate from another
    // CA and the wrong-host certificate both make the test fail.
    for (const Case &c : {Case{certs.serverCert, certs.serverKey, true}, Case{certs.otherCaCert, certs.otherCaKey, false},
                          Case{certs.wrongHostCert, certs.wrongHostKey, false}}) {
        // A local SMTP peer offering STARTTLS with the given certificate and requiring the user
        // "poster" with password "pw".
        TestSupport::Peer smtp(
            QStringLiteral("smtp_server.py"),
            {"--tls", "starttls", "--cert", c.cert, "--key", c.key, "--auth-user", "poster", "--auth-password", "pw"});
        EmailAccount account;
        account.EMEmailAddress = "poster@example.test";
        account.EMUsername = "poster";
        account.EMPassword = "pw";
        account.EMHost = "127.0.0.1";
        account.EMPort = smtp.port();
        // EMUseSSL is set against a STARTTLS peer, so the account test upgrades the plain
        // connection rather than opening TLS at once.
        account.EMUseSSL = true;
        Boxes boxes;
        QStringList statuses;
        // testEmailAccount returns whether the account works, reports progress through the
        // callback and shows its result in a box.
        EXPECT_EQ(testEmailAccount(account, boxes, [&](const QString &t) { statuses << t; }), c.works)
            << c.cert.toStdString();
        // Exactly one box appears whether the test passes or fails.
        ASSERT_EQ(boxes.texts.size(), 1);
        if (c.works) {
            EXPECT_EQ(boxes.texts[0], "Your email account poster@example.test is working correctly");
            EXPECT_EQ(boxes.captions[0], "Info");
            EXPECT_EQ(statuses.last(), "Checking poster@example.test [OK]");
        } else {
            EXPECT_TRUE(boxes.texts[0].startsWith("Failed to loging to the email account: "));
            EXPECT_EQ(boxes.captions[0], "Error");
            EXPECT_EQ(statuses.last(), "Checking poster@example.test [FAILED]");
        }
        // The first status is always "Starting..."; the last one says [OK] or [FAILED].
        EXPECT_EQ(statuses.first(), "Starting...");
    }
}

// ------------------------------------------------------------- remembered entries

TEST(RememberedEntriesTest, PasswordsNeverStoredInClear)
{
    TestSupport::Sandbox box(false);
    // The key file lives inside the sandbox, so the protected passwords depend only on this test's
    // key.
    Settings::set(Protect::KeyFile, box.file("key.bin"));
    RememberedEntries e;
    e.cbEmailUseSSL = true;
    e.eEmailHost = "smtp.example.test";
    e.eEmailPassword = "mail-secret-1";
    e.eFTPPassword = "ftp-secret-2";
    e.eFTPPort = "2121";
    e.save();

    // The raw settings file is read directly: neither password appears in clear text, and the
    // entries are stored in the [fNewBlog] section.
    const QString file = TestSupport::readFile(box.settingsFile());
    EXPECT_FALSE(file.contains("mail-secret-1"));
    EXPECT_FALSE(file.contains("ftp-secret-2"));
    EXPECT_TRUE(file.contains("[fNewBlog]"));

    // Loading with empty defaults gives back the saved values, passwords decrypted with the same
    // key.
    const RememberedEntries back = RememberedEntries::load({});
    EXPECT_TRUE(back.cbEmailUseSSL);
    EXPECT_EQ(back.eEmailHost, "smtp.example.test");
    EXPECT_EQ(back.eEmailPassword, "mail-secret-1");
    EXPECT_EQ(back.eFTPPassword, "ftp-secret-2");
    EXPECT_EQ(back.eFTPPort, "2121");

    // A password protected under another key is forgotten, not shown.
    Settings::set(Protect::KeyFile, box.file("other-key.bin"));
    // Reading under another key file gives an empty password.
    EXPECT_EQ(RememberedEntries::load({}).eEmailPassword, "");

    RememberedEntries defaults;
    defaults.eFTPPort = "21";
    TestSupport::Sandbox fresh(false);
    // In a fresh sandbox with nothing saved, load returns the defaults it is given, here FTP port
    // "21".
    EXPECT_EQ(RememberedEntries::load(defaults).eFTPPort, "21");
}

}
