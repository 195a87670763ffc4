// The new-blog wizard driven headless: the four roads against loopback peers
// (Blogger fixture, real WordPress, SMTP), the refusals with their focus,
// "<< Prev" from every page, the close question, help, the remembered entries
// and editing an existing blog.
#include "BlogRow.h"
#include "BlogStore.h"
#include "BloggerFixture.h"
#include "Database.h"
#include "NetSettings.h"
#include "Peer.h"
#include "Protect.h"
#include "RecordingFeedback.h"
#include "RunAway.h"
#include "SampleBlog.h"
#include "Settings.h"
#include "Shell.h"
#include "SmtpClient.h"
#include "TestSupport.h"
#include "Ufftp.h"
#include "Uflog.h"
#include "Unewblog.h"
#include "NewBlogPages.h"
#include "WordPressPeer.h"
#include "XmlDepth.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using NewBlog::Page;
using TestSupport::Peer;

namespace {

// These are the credentials the shared SMTP peer is started with and fillEmail types. PostAddress
// is the blog's address for posts by e-mail, which the record keeps apart from the account's own
// address.
const QString SmtpUser = QStringLiteral("poster");
const QString SmtpPassword = QStringLiteral("mail-pw 7");
const QString PostAddress = QStringLiteral("blog.post@example.test");

// Gives the object name of the wizard's focus widget, or an empty string when nothing has focus.
// The refusal cases compare it with the control names they expect.
QString focusName(const TfNewBlog &w)
{
    const QWidget *f = w.focusWidget();
    return f ? f->objectName() : QString();
}

// Fixture for every wizard test. It has one SMTP peer for the whole suite, and per test a sandbox,
// a recording feedback for boxes, and a Shell opener that only records the addresses it is given.
class WizardTest : public ::testing::Test {
public:
    // Started once per suite rather than per test. Its user and password are the ones fillEmail
    // types, so an e-mail page filled by fillEmail passes the account check.
    static void SetUpTestSuite()
    {
        smtp = std::make_unique<Peer>(QStringLiteral("smtp_server.py"),
                                      QStringList{"--auth-user", SmtpUser, "--auth-password", SmtpPassword});
    }
    static void TearDownTestSuite() { smtp.reset(); }

    void SetUp() override
    {
        // Points the password protection key into this test's sandbox.
        Settings::set(Protect::KeyFile, box.file("key.bin"));
        // Help addresses are built from this site. The opener below only records them, so nothing
        // is fetched from it.
        Settings::set(Shell::HelpSiteUrl, QStringLiteral("http://127.0.0.1:9/site/"));
        // The previous opener is kept and put back in TearDown, so the capture does not reach
        // later tests.
        previousOpener = Shell::setOpener([this](const QString &a) { opened << a; });
    }
    void TearDown() override { Shell::setOpener(previousOpener); }

    // Makes a wizard whose boxes go to boxes and whose FTP account test is replaced. The
    // replacement records the host it was given, runs duringFtpTest when set, and returns
    // ftpWorks. The wizard is shown because the focus and visibility checks need a visible window.
    std::unique_ptr<TfNewBlog> wizard()
    {
        auto w = std::make_unique<TfNewBlog>(nullptr, &boxes);
        w->setFtpAccountTest([this](const FTPAccount &a, Feedback &, const FtpTransfer::StepRunner &) {
            ftpTested << a.FTPHost;
            if (duringFtpTest)
                duringFtpTest();
            return ftpWorks;
        });
        w->show();
        return w;
    }

    // Clicks the button at index. In the type group 0 is Blogger and 1 WordPress; in the method
    // group 0 posts remotely and 1 by e-mail, as the stored records show.
    static void choose(QButtonGroup *group, int index) { group->button(index)->click(); }

    // Blog type and posting method, then Next on both pages.
    static void start(TfNewBlog &w, int type, int method)
    {
        choose(w.rgBlogTypeItems, type);
        w.AdvGlowButton7->click();
        choose(w.rgPostViaItems, method);
        w.AdvGlowButton11->click();
    }

    static void fillEmail(TfNewBlog &w) { TestSupport::fillEmailPage(w, PostAddress, SmtpUser, SmtpPassword, smtp->port()); }

    // The host is typed with blanks around it, and the records expect it trimmed. The port is
    // rewritten where a real FTP peer is used.
    static void fillFtp(TfNewBlog &w)
    {
        w.cbUseFTP->setChecked(true);
        w.eFTPHost->setText(QStringLiteral(" 127.0.0.1 "));
        w.eFTPPort->setText(QStringLiteral("2121"));
        w.eFTPRemoteFolder->setText(QStringLiteral("/images"));
        w.eFTPFullURL->setText(QStringLiteral("http://pictures.example/images"));
        w.eFTPUsername->setText(QStringLiteral("ftpuser"));
        w.eFTPPassword->setText(QStringLiteral("ftp-pw"));
    }

    // WordPress by e-mail up to the FTP page.
    void toFtpByEmail(TfNewBlog &w)
    {
        // AdvGlowButton8 tests the e-mail account against the shared SMTP peer. The ASSERT only
        // leaves this helper, so callers go on after a failure here; its message lists every box
        // shown.
        start(w, 1, 1);
        fillEmail(w);
        w.AdvGlowButton8->click();
        ASSERT_EQ(w.currentPage(), Page::FTP) << boxes.texts.join(" | ").toStdString();
    }

    // WordPress remote with typed settings up to the login page.
    static void toLoginManually(TfNewBlog &w, const QString &host = QStringLiteral("127.0.0.1:1"))
    {
        // The port goes inside the host text. The slow-peer test relies on the login reaching a
        // peer given this way.
        start(w, 1, 0);
        w.lManualClick();
        w.eWPHost->setText(host);
        w.eWPPage->setText(QStringLiteral("/xmlrpc.php"));
        w.eWPPort->setText(QStringLiteral("80"));
        w.AdvGlowButton3->click();
    }

    TestSupport::Sandbox box{false};
    TestSupport::RecordingFeedback boxes;
    QStringList opened;
    // These are the values the replaced FTP test works with: ftpTested gathers each host it was
    // asked about, ftpWorks is its answer, and duringFtpTest runs while it is under way.
    QStringList ftpTested;
    bool ftpWorks = true;
    std::function<void()> duringFtpTest;
    Shell::Opener previousOpener;
    // Shared by every test of the suite; it is started in SetUpTestSuite and stopped in
    // TearDownTestSuite.
    static std::unique_ptr<Peer> smtp;
};
std::unique_ptr<Peer> WizardTest::smtp;

// ------------------------------------------------------------- the four roads

TEST_F(WizardTest, BloggerRemoteRoad)
{
    // The blogs, ids and post addresses checked below come from this fixture server.
    BloggerTesting::BloggerServer server(box);
    auto w = wizard();
    start(*w, 0, 0);
    ASSERT_EQ(w->currentPage(), Page::Login);
    // Prev on the login page goes back to the posting method, and Next there comes straight back
    // to the login page.
    w->AdvGlowButton5->click();
    EXPECT_EQ(w->currentPage(), Page::PublishMethod);
    w->AdvGlowButton11->click();

    w->eUsername->setText(BloggerTesting::kUser);
    w->ePassword->setText(BloggerTesting::kPassword);
    // Login fetches the account's blogs. Two come back, and the busy window is hidden again once
    // the request is over.
    w->AdvGlowButton4->click();
    ASSERT_EQ(w->currentPage(), Page::BloggerBlogs) << boxes.texts.join(" | ").toStdString();
    ASSERT_EQ(w->lbBlogs->count(), 2);
    EXPECT_EQ(w->lbBlogs->item(0)->text(), "First & Best");
    EXPECT_FALSE(w->busyWindow->isVisible());

    // Prev from the blog list returns to the login page. Logging in again rebuilds the list before
    // the second blog is taken.
    w->AdvGlowButton6->click();
    EXPECT_EQ(w->currentPage(), Page::Login);
    w->AdvGlowButton4->click();
    w->lbBlogs->setCurrentRow(1);
    w->AdvGlowButton1->click();
    ASSERT_EQ(w->currentPage(), Page::FTP);
    // The header shows the chosen blog's title on the FTP page.
    EXPECT_EQ(w->stTitle->text(), "Second Blog");
    // Prev from the FTP page returns to the blog list, not to the login page.
    w->AdvGlowButton10->click();
    EXPECT_EQ(w->currentPage(), Page::BloggerBlogs);
    w->AdvGlowButton1->click();

    // Nothing was typed on the FTP page, and Next goes on without an FTP account. A Blogger blog
    // skips the ping page and lands on the last page.
    w->btnFinish->click();
    ASSERT_EQ(w->currentPage(), Page::Additional);
    // For Blogger the title and address come from the chosen blog, so the title cannot be edited,
    // and focus starts on the description.
    EXPECT_FALSE(w->eBlogTitle->isEnabled());
    EXPECT_EQ(w->eBlogURL->text(), "http://blog1002.blogspot.example/");
    EXPECT_EQ(focusName(*w), "eDescription");
    // The test button hands the blog address to the opener. Prev from the last page goes back to
    // the blog list, the page before the FTP page on this road.
    w->AdvGlowButton15->click();
    EXPECT_EQ(opened, QStringList{"http://blog1002.blogspot.example/"});
    w->AdvGlowButton14->click();
    EXPECT_EQ(w->currentPage(), Page::BloggerBlogs);
    w->AdvGlowButton1->click();
    w->btnFinish->click();

    w->eDescription->setText(QStringLiteral("my notes"));
    // OK accepts the dialog and shows one success box with its caption.
    w->AdvGlowButton9->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(boxes.lastText(), "You have correctly configured a new Blog");
    EXPECT_EQ(boxes.boxes.last().caption, "Success");

    // The record carries the account as typed and the blog's id, link and post address from the
    // server. It has no e-mail, FTP, WordPress or ping data.
    const BlogRecord &r = *w->blogRecord;
    EXPECT_EQ(r.BlogType, "BL");
    EXPECT_EQ(r.PostVia, "XMLRPC");
    EXPECT_EQ(r.Username, BloggerTesting::kUser);
    EXPECT_EQ(r.Password, BloggerTesting::kPassword);
    EXPECT_EQ(r.BlogTitle, "Second Blog");
    EXPECT_EQ(r.BlogID, "tag:blogger.com,1999:user-1.blog-1002");
    EXPECT_EQ(r.BlogLink, "http://blog1002.blogspot.example/");
    EXPECT_EQ(r.BlogPostURL, server.postUrl(1002));
    EXPECT_EQ(r.Description, "my notes");
    EXPECT_FALSE(r.emailAccount);
    EXPECT_FALSE(r.ftpAccount);
    EXPECT_EQ(r.WPHost, "");
    EXPECT_EQ(r.pingURL, "");
}

TEST_F(WizardTest, BloggerByEmailRoad)
{
    BloggerTesting::BloggerServer server(box);
    auto w = wizard();
    start(*w, 0, 1);
    // Typed with blanks: Blogger keeps the account as typed.
    w->eUsername->setText(BloggerTesting::kUser);
    w->ePassword->setText(BloggerTesting::kPassword);
    w->AdvGlowButton4->click();
    // When posting by e-mail, choosing a blog leads to the e-mail page instead of the FTP page.
    w->lbBlogs->setCurrentRow(0);
    w->AdvGlowButton1->click();
    ASSERT_EQ(w->currentPage(), Page::Email);
    // Prev from the e-mail page goes back to the posting method, so the login and the blog choice
    // have to be done again.
    w->AdvGlowButton13->click();
    EXPECT_EQ(w->currentPage(), Page::PublishMethod);
    w->AdvGlowButton11->click();
    w->AdvGlowButton4->click();
    w->lbBlogs->setCurrentRow(0);
    w->AdvGlowButton1->click();

    fillEmail(*w);
    // The e-mail test's success is reported both in a box and in the busy window's last line, each
    // naming the account's address.
    w->AdvGlowButton8->click();
    ASSERT_EQ(w->currentPage(), Page::FTP) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(boxes.lastText(), "Your email account poster@example.test is working correctly");
    EXPECT_EQ(w->busyWindow->text(), "Checking poster@example.test [OK]");
    // Prev from the FTP page returns to the e-mail page, and its Next tests the account again.
    w->AdvGlowButton10->click();
    EXPECT_EQ(w->currentPage(), Page::Email);
    w->AdvGlowButton8->click();

    // The filled FTP settings are tested once, at the final Next, with the host trimmed. The
    // record keeps the e-mail account, the FTP account and the post URL of the first blog.
    fillFtp(*w);
    w->btnFinish->click();
    ASSERT_EQ(w->currentPage(), Page::Additional);
    w->AdvGlowButton9->click();
    ASSERT_EQ(w->result(), QDialog::Accepted);

    const BlogRecord &r = *w->blogRecord;
    EXPECT_EQ(r.BlogType, "BL");
    EXPECT_EQ(r.PostVia, "EMAIL");
    EXPECT_EQ(r.BlogTitle, "First & Best");
    EXPECT_EQ(r.BlogPostURL, server.postUrl(1001));
    ASSERT_TRUE(r.emailAccount);
    EXPECT_EQ(r.emailAccount->EMPostEmail, PostAddress);
    EXPECT_EQ(r.emailAccount->EMEmailAddress, "poster@example.test");
    EXPECT_EQ(r.emailAccount->EMUsername, SmtpUser);
    EXPECT_EQ(r.emailAccount->EMPassword, SmtpPassword);
    EXPECT_EQ(r.emailAccount->EMPort, smtp->port());
    EXPECT_FALSE(r.emailAccount->EMUseSSL);
    ASSERT_TRUE(r.ftpAccount);
    EXPECT_EQ(r.ftpAccount->FTPHost, "127.0.0.1");
    EXPECT_EQ(r.ftpAccount->FTPPort, 2121);
    EXPECT_EQ(r.ftpAccount->FTPRemoteFolder, "/images");
    EXPECT_EQ(r.ftpAccount->FTPFullURL, "http://pictures.example/images");
    EXPECT_EQ(r.ftpAccount->FTPUsername, "ftpuser");
    EXPECT_EQ(r.ftpAccount->FTPPassword, "ftp-pw");
    EXPECT_EQ(ftpTested, QStringList{"127.0.0.1"});
}

TEST_F(WizardTest, WordPressRemoteRoad)
{
    QString host;
    try {
        // host() throws when the WordPress peer cannot be started; the test is then skipped rather
        // than failed.
        host = WordPressPeer::host();
    } catch (const std::exception &e) {
        GTEST_SKIP() << "the WordPress peer did not start: " << e.what();
    }
    auto w = wizard();
    start(*w, 1, 0);
    // WordPress posting remotely goes from the posting method to the address page, whose Prev goes
    // back.
    ASSERT_EQ(w->currentPage(), Page::WPSettings);
    w->AdvGlowButton2->click();
    EXPECT_EQ(w->currentPage(), Page::PublishMethod);
    w->AdvGlowButton11->click();

    // An address under which the blog has no discovery document.
    w->eWPTest->setText(QStringLiteral("http://") + host + QStringLiteral("/no-such-blog/"));
    // Discovery under an address without a discovery document fails with a 404. The wizard keeps
    // the page and shows the text httpErrorText builds for that status.
    w->AdvGlowButton3->click();
    EXPECT_EQ(w->currentPage(), Page::WPSettings);
    EXPECT_EQ(boxes.lastText(), NewBlog::httpErrorText(404, "Error Retrieving Remote Control settings from your Blog URL"));

    // An upper-case scheme is accepted here, and the host and XML-RPC page are filled in from the
    // blog.
    w->eWPTest->setText(QStringLiteral("HTTP://") + host + QStringLiteral("/"));
    w->AdvGlowButton3->click();
    ASSERT_EQ(w->currentPage(), Page::Login) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(w->eWPHost->text(), host);
    EXPECT_EQ(w->eWPPage->text(), "/xmlrpc.php");
    // Prev from the login page returns to the address page, and Next runs discovery again.
    w->AdvGlowButton5->click();
    EXPECT_EQ(w->currentPage(), Page::WPSettings);
    w->AdvGlowButton3->click();

    // The user has leading blanks and the password is wrong, so the login stays on its page. With
    // the right password plus a trailing blank it passes, and the record keeps both values
    // trimmed.
    w->eUsername->setText(QStringLiteral("  ") + WordPressPeer::User);
    w->ePassword->setText(QStringLiteral("wrong"));
    w->AdvGlowButton4->click();
    EXPECT_EQ(w->currentPage(), Page::Login);
    w->ePassword->setText(WordPressPeer::Password + QStringLiteral(" "));
    w->AdvGlowButton4->click();
    ASSERT_EQ(w->currentPage(), Page::FTP) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(w->stTitle->text(), WordPressPeer::BlogName);

    w->btnFinish->click();
    ASSERT_EQ(w->currentPage(), Page::Ping);
    EXPECT_EQ(w->eBlogURL->text(), QStringLiteral("http://") + host + QStringLiteral("/"));
    // Prev on the ping page returns to the FTP page.
    w->AdvGlowButton17->click();
    EXPECT_EQ(w->currentPage(), Page::FTP);
    w->btnFinish->click();
    // Unticked, the list is kept all the same.
    w->mPing->setPlainText(QStringLiteral("http://ping.one.example\nhttp://ping.two.example/rpc/"));
    w->AdvGlowButton16->click();
    ASSERT_EQ(w->currentPage(), Page::Additional);
    // Prev from the last page returns to the login page, the page before the FTP page on this
    // road. Going forward logs in again, and the ping list typed earlier reaches the record.
    w->AdvGlowButton14->click();
    EXPECT_EQ(w->currentPage(), Page::Login);
    w->AdvGlowButton4->click();
    w->btnFinish->click();
    w->AdvGlowButton16->click();
    w->AdvGlowButton9->click();
    ASSERT_EQ(w->result(), QDialog::Accepted);

    const BlogRecord &r = *w->blogRecord;
    EXPECT_EQ(r.BlogType, "WP");
    EXPECT_EQ(r.PostVia, "XMLRPC");
    EXPECT_EQ(r.Username, WordPressPeer::User);
    EXPECT_EQ(r.Password, WordPressPeer::Password);
    EXPECT_EQ(r.BlogID, "1");
    EXPECT_EQ(r.BlogTitle, WordPressPeer::BlogName);
    EXPECT_EQ(r.WPHost, host);
    EXPECT_EQ(r.WPPage, "/xmlrpc.php");
    // This is the peer's own port, not the default 80 the page shows.
    EXPECT_EQ(r.WPPort, WordPressPeer::peer().port());
    EXPECT_FALSE(r.WPUseSSL);
    EXPECT_EQ(r.BlogLink, QStringLiteral("http://") + host + QStringLiteral("/"));
    EXPECT_EQ(r.pingURL, "http://ping.one.example\nhttp://ping.two.example/rpc/");
    EXPECT_FALSE(r.emailAccount);
    EXPECT_FALSE(r.ftpAccount);
}

TEST_F(WizardTest, WordPressByEmailRoad)
{
    auto w = wizard();
    start(*w, 1, 1);
    ASSERT_EQ(w->currentPage(), Page::Email);
    fillEmail(*w);
    // With a wrong SMTP password, two boxes come: the login failure, then the note that posting by
    // e-mail needs a working account. The busy window's line keeps the failure although the window
    // is hidden.
    w->eEmailPassword->setText(QStringLiteral("wrong"));
    w->AdvGlowButton8->click();
    EXPECT_EQ(w->currentPage(), Page::Email);
    ASSERT_GE(boxes.boxes.size(), 2);
    EXPECT_TRUE(boxes.boxes[boxes.boxes.size() - 2].text.startsWith("Failed to loging to the email account: "));
    EXPECT_EQ(boxes.lastText(), "Without a valid email account it's not possible to make posts via email");
    EXPECT_EQ(w->busyWindow->text(), "Checking poster@example.test [FAILED]");
    EXPECT_FALSE(w->busyWindow->isVisible());
    EXPECT_FALSE(w->blogRecord->emailAccount) << "a failed account is dropped";

    // With the right password the same Next passes to the FTP page.
    w->eEmailPassword->setText(SmtpPassword);
    w->AdvGlowButton8->click();
    ASSERT_EQ(w->currentPage(), Page::FTP);
    w->btnFinish->click();
    ASSERT_EQ(w->currentPage(), Page::Additional);
    // Nothing is fetched for a WordPress blog by e-mail, so the title and address are both typed
    // on the last page. The title is copied into the header as it is typed.
    EXPECT_TRUE(w->eBlogTitle->isEnabled());
    EXPECT_TRUE(w->eBlogURL->isEnabled());
    w->eBlogTitle->setText(QStringLiteral("Mail Blog"));
    EXPECT_EQ(w->stTitle->text(), "Mail Blog");
    // An upper-case HTTPS scheme passes the last page's check and is stored as typed.
    w->eBlogURL->setText(QStringLiteral("HTTPS://mail.blog.example/"));
    w->AdvGlowButton9->click();
    ASSERT_EQ(w->result(), QDialog::Accepted) << boxes.texts.join(" | ").toStdString();

    const BlogRecord &r = *w->blogRecord;
    EXPECT_EQ(r.BlogType, "WP");
    EXPECT_EQ(r.PostVia, "EMAIL");
    EXPECT_EQ(r.BlogTitle, "Mail Blog");
    EXPECT_EQ(r.BlogLink, "HTTPS://mail.blog.example/");
    // No login took place, so the user and blog id stay empty.
    EXPECT_EQ(r.Username, "");
    EXPECT_EQ(r.BlogID, "");
    ASSERT_TRUE(r.emailAccount);
    EXPECT_EQ(r.emailAccount->EMPassword, SmtpPassword);
    EXPECT_FALSE(r.ftpAccount);
}

// ------------------------------------------------------------- refusals

struct RefusalCase {
    const char *name;
    std::function<void(WizardTest &, TfNewBlog &)> reach;  // up to the page, fields filled
    std::function<void(TfNewBlog &)> change;  // the faulty input
    // reach, change and next each take the wizard, whose controls exist only once it is made. next
    // gives the button whose click must be refused.
    std::function<QPushButton *(TfNewBlog &)> next;
    QString message;
    QString focus;  // empty: not checked
};

// Parameterized on RefusalCase. toFtp and toLast make the fixture's helpers reachable from the
// free reach functions, which receive the fixture as WizardTest and cast it back. The cast holds
// because every instance of this suite is a WizardRefusals.
class WizardRefusals : public WizardTest, public ::testing::WithParamInterface<RefusalCase> {
public:
    void toFtp(TfNewBlog &w) { toFtpByEmail(w); }
    // Title and address are filled so that, on the last page, only the case's change can trip a
    // check.
    void toLast(TfNewBlog &w)
    {
        toFtpByEmail(w);
        w.btnFinish->click();
        w.eBlogTitle->setText(QStringLiteral("T"));
        w.eBlogURL->setText(QStringLiteral("http://t.example/"));
    }
};

// Clearing the boxes after the page is reached leaves only the refusal's box, so lastText is its
// text, and the page must not change.
TEST_P(WizardRefusals, ShowTheMessageAndFocusTheField)
{
    const RefusalCase &c = GetParam();
    auto w = wizard();
    c.reach(*this, *w);
    const Page page = w->currentPage();
    c.change(*w);
    boxes.clear();
    c.next(*w)->click();
    EXPECT_EQ(boxes.lastText(), c.message);
    EXPECT_EQ(w->currentPage(), page) << "the wizard stays on its page";
    if (!c.focus.isEmpty()) {
        EXPECT_EQ(focusName(*w), c.focus);
    }
}

// Where a refusal case starts, with the page's fields filled.
void reachWordPress(WizardTest &, TfNewBlog &w)
{
    WizardTest::start(w, 1, 0);
}
void reachLogin(WizardTest &, TfNewBlog &w)
{
    WizardTest::toLoginManually(w);
}
void reachEmail(WizardTest &, TfNewBlog &w)
{
    WizardTest::start(w, 1, 1);
    WizardTest::fillEmail(w);
}
// The cast is valid because only WizardRefusals cases use these functions.
void reachFtp(WizardTest &t, TfNewBlog &w)
{
    static_cast<WizardRefusals &>(t).toFtp(w);
    WizardTest::fillFtp(w);
}
void reachLast(WizardTest &t, TfNewBlog &w)
{
    static_cast<WizardRefusals &>(t).toLast(w);
}
// Used by cases that start on the first page or need no change; for NoBlogType, having no blog
// type chosen is itself the faulty input.
auto none = [](WizardTest &, TfNewBlog &) {};
auto noChange = [](TfNewBlog &) {};

// Each test is named after its case's name, so names must stay unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, WizardRefusals,
    ::testing::Values(
        RefusalCase{"NoBlogType", none, noChange, [](TfNewBlog &w) { return w.AdvGlowButton7; },
                    "Please, select a blog type", ""},
        RefusalCase{"WpAddressNotTyped", reachWordPress, noChange, [](TfNewBlog &w) { return w.AdvGlowButton3; },
                    "Please, type your blog url first", ""},
        RefusalCase{"WpAddressNoScheme", reachWordPress, [](TfNewBlog &w) { w.eWPTest->setText("blog.example"); },
                    [](TfNewBlog &w) { return w.AdvGlowButton3; }, "Please, your blog URL should start with http://", ""},
        RefusalCase{"WpManualHostBlank",
                    [](WizardTest &, TfNewBlog &w) {
                        // The page is typed so that only the host, a single blank, is wrong; a
                        // blank host counts as empty.
                        WizardTest::start(w, 1, 0);
                        w.lManualClick();
                        w.eWPPage->setText("/xmlrpc.php");
                    },
                    [](TfNewBlog &w) { w.eWPHost->setText(" "); }, [](TfNewBlog &w) { return w.AdvGlowButton3; },
                    "Property Host can't be empty", "eWPHost"},
        RefusalCase{"WpManualPortText",
                    [](WizardTest &, TfNewBlog &w) {
                        // Host and page are typed so that the port, text that is not an integer,
                        // is the only fault.
                        WizardTest::start(w, 1, 0);
                        w.lManualClick();
                        w.eWPHost->setText("h");
                        w.eWPPage->setText("/xmlrpc.php");
                    },
                    [](TfNewBlog &w) { w.eWPPort->setText("eighty"); }, [](TfNewBlog &w) { return w.AdvGlowButton3; },
                    "Property Port must be a valid integer value", "eWPPort"},
        RefusalCase{"LoginUserBlank", reachLogin, [](TfNewBlog &w) { w.ePassword->setText("pw"); },
                    [](TfNewBlog &w) { return w.AdvGlowButton4; }, "Username cannot be empty", "eUsername"},
        RefusalCase{"LoginPasswordBlank", reachLogin,
                    [](TfNewBlog &w) {
                        // A password of blanks counts as empty, and focus goes to the password
                        // field.
                        w.eUsername->setText("me");
                        w.ePassword->setText("  ");
                    },
                    [](TfNewBlog &w) { return w.AdvGlowButton4; }, "Password cannot be empty", "ePassword"},
        RefusalCase{"PostEmailWithoutAt", reachEmail,
                    [](TfNewBlog &w) {
                        // The SMTP host is cleared too, yet the refusal names the post address, so
                        // the post address is checked before the host.
                        w.ePostEmail->setText("blog.example.test");
                        w.eEmailHost->clear();
                    },
                    [](TfNewBlog &w) { return w.AdvGlowButton8; }, "Please, type a valid email address where to send posts.",
                    "ePostEmail"},
        RefusalCase{"SmtpPortText", reachEmail, [](TfNewBlog &w) { w.eEmailPort->setText("2 5"); },
                    [](TfNewBlog &w) { return w.AdvGlowButton8; }, "The Port property is not a valid integer value",
                    "eEmailPort"},
        RefusalCase{"SmtpHostBlank", reachEmail, [](TfNewBlog &w) { w.eEmailHost->setText(" "); },
                    [](TfNewBlog &w) { return w.AdvGlowButton8; }, "The SMTP Host can't be empty", "eEmailHost"},
        RefusalCase{"FtpUrlUpperScheme", reachFtp, [](TfNewBlog &w) { w.eFTPFullURL->setText("HTTP://pictures.example/"); },
                    [](TfNewBlog &w) { return w.btnFinish; }, "The property Full URL should start with http://",
                    "eFTPFullURL"},
        RefusalCase{"FtpFolderBlank", reachFtp, [](TfNewBlog &w) { w.eFTPRemoteFolder->clear(); },
                    [](TfNewBlog &w) { return w.btnFinish; }, "The property Remote Folder can't be empty",
                    "eFTPRemoteFolder"},
        RefusalCase{"FtpPasswordBlank", reachFtp, [](TfNewBlog &w) { w.eFTPPassword->clear(); },
                    [](TfNewBlog &w) { return w.btnFinish; }, "The property FTP Password can't be empty", "eFTPPassword"},
        RefusalCase{"TitleBlank", reachLast, [](TfNewBlog &w) { w.eBlogTitle->setText(" "); },
                    [](TfNewBlog &w) { return w.AdvGlowButton9; }, "Please, give the blog a title", "eBlogTitle"},
        RefusalCase{"BlogUrlNoScheme", reachLast, [](TfNewBlog &w) { w.eBlogURL->setText("www.t.example"); },
                    [](TfNewBlog &w) { return w.AdvGlowButton9; }, "The blog URL must start with http://", "eBlogURL"},
        RefusalCase{"TestButtonNoScheme", reachLast, [](TfNewBlog &w) { w.eBlogURL->setText("t.example"); },
                    [](TfNewBlog &w) { return w.AdvGlowButton15; }, "The blog URL must start with http://", "eBlogURL"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WizardTest, PingPageAndABlogWithoutName)
{
    auto w = wizard();
    toFtpByEmail(*w);
    // The ping page follows the FTP page of a WordPress blog posting
    // remotely; the record stands in for the login that road needs, one
    // whose blog name came back empty.
    w->blogRecord->PostVia = "XMLRPC";
    w->blogRecord->BlogTitle = "";
    w->blogRecord->WPHost = "blog.example";
    w->blogRecord->WPPage = "/wp/xmlrpc.php";
    w->btnFinish->click();
    ASSERT_EQ(w->currentPage(), Page::Ping);
    // Ticking the box turns the list on. A list of only blanks and a line break counts as no
    // address.
    w->ckPing->click();
    EXPECT_TRUE(w->mPing->isEnabled());
    w->mPing->setPlainText(" \n");
    w->AdvGlowButton16->click();
    EXPECT_EQ(boxes.lastText(), "Please, add at least a ping URL");
    EXPECT_EQ(w->currentPage(), Page::Ping);

    // The title field stays off before the last page. There it is on because the name came back
    // empty, while the address, built from host and page, stays off.
    EXPECT_FALSE(w->eBlogTitle->isEnabled());
    w->mPing->setPlainText("http://ping.example");
    w->AdvGlowButton16->click();
    ASSERT_EQ(w->currentPage(), Page::Additional);
    EXPECT_TRUE(w->eBlogTitle->isEnabled()) << "a blank name can be typed on the last page";
    EXPECT_FALSE(w->eBlogURL->isEnabled());
    // OK with the blank title is refused, and focus goes to the title field.
    w->AdvGlowButton9->click();
    EXPECT_EQ(boxes.lastText(), "Please, give the blog a title");
    EXPECT_EQ(focusName(*w), "eBlogTitle");
    w->eBlogTitle->setText("Typed Title");
    w->AdvGlowButton9->click();
    ASSERT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->blogRecord->BlogTitle, "Typed Title");
    EXPECT_EQ(w->blogRecord->BlogLink, "http://blog.example/wp/") << "the address stays the built one";
    EXPECT_EQ(w->blogRecord->pingURL, "http://ping.example");
}

TEST_F(WizardTest, BloggerLoginFailureAndAccountWithoutBlogs)
{
    BloggerTesting::BloggerServer server(box);
    auto w = wizard();
    start(*w, 0, 0);
    w->eUsername->setText(BloggerTesting::kUser);
    w->ePassword->setText(QStringLiteral("wrong"));
    w->AdvGlowButton4->click();
    EXPECT_EQ(w->currentPage(), Page::Login);
    // A wrong password keeps the login page, shows the failure under the caption Unable to login,
    // focuses the user field and hides the busy window.
    EXPECT_EQ(boxes.boxes.last().caption, "Unable to login");
    EXPECT_EQ(focusName(*w), "eUsername");
    EXPECT_FALSE(w->busyWindow->isVisible());

    // The blog list is replaced by an Atom feed with no entries. The page still advances to the
    // blog list, with a box saying none was found, and its Next refuses without a selection.
    server.setAnswer(QStringLiteral("/feeds/default/blogs"), 200,
                     QStringLiteral("<feed xmlns='http://www.w3.org/2005/Atom'><title>none</title></feed>"), {},
                     QStringLiteral("application/atom+xml"));
    w->ePassword->setText(BloggerTesting::kPassword);
    w->AdvGlowButton4->click();
    ASSERT_EQ(w->currentPage(), Page::BloggerBlogs);
    EXPECT_EQ(boxes.lastText(), "No blogs found for the selected account. Please, go back and select another account");
    w->AdvGlowButton1->click();
    EXPECT_EQ(boxes.lastText(), "Please, select a Blog");
    EXPECT_EQ(w->currentPage(), Page::BloggerBlogs);
}

// ------------------------------------------------------------- FTP page

TEST_F(WizardTest, FtpAccountIsDroppedWhenItFailsOrIsSwitchedOff)
{
    auto w = wizard();
    toFtpByEmail(*w);
    fillFtp(*w);
    // The replaced FTP test now fails; the hook below samples the wizard while that test is under
    // way.
    ftpWorks = false;
    // While the test runs only its Next waits; Prev stays live.
    bool nextEnabled = true;
    bool prevEnabled = false;
    duringFtpTest = [&] {
        nextEnabled = w->btnFinish->isEnabled();
        prevEnabled = w->AdvGlowButton10->isEnabled() && w->pg->isEnabled();
        EXPECT_TRUE(w->busyWindow->isVisible());
    };
    w->btnFinish->click();
    // Cleared so the later clicks do not run the sampling hook again.
    duringFtpTest = nullptr;
    EXPECT_FALSE(nextEnabled);
    EXPECT_TRUE(prevEnabled);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->btnFinish->isEnabled());
    EXPECT_EQ(w->currentPage(), Page::FTP);
    // A failed test keeps the FTP page, drops the account and turns Next back on, and the wizard
    // stays open.
    EXPECT_FALSE(w->blogRecord->ftpAccount);
    EXPECT_FALSE(w->busyWindow->isVisible());

    // With the test passing, the account is kept and the last page comes.
    ftpWorks = true;
    w->btnFinish->click();
    ASSERT_EQ(w->currentPage(), Page::Additional);
    EXPECT_TRUE(w->blogRecord->ftpAccount);

    w->AdvGlowButton14->click();  // back to the e-mail page, then forward again
    w->AdvGlowButton8->click();
    ASSERT_EQ(w->currentPage(), Page::FTP);
    // Unticking turns the FTP fields off. Next then goes on, and the account kept before is
    // dropped.
    w->cbUseFTP->setChecked(false);
    EXPECT_FALSE(w->eFTPHost->isEnabled());
    w->btnFinish->click();
    EXPECT_EQ(w->currentPage(), Page::Additional);
    EXPECT_FALSE(w->blogRecord->ftpAccount);
}

TEST_F(WizardTest, FtpAccountTestedAgainstAnFtpServer)
{
    // The FTP peer accepts the user and password fillFtp types, and its home holds images, the
    // remote folder fillFtp gives.
    QDir(box.path()).mkpath(QStringLiteral("ftphome/images"));
    Peer ftp(QStringLiteral("ftp_server.py"),
             {"--user", "ftpuser", "--password", "ftp-pw", "--home", box.file(QStringLiteral("ftphome"))});
    // Made without wizard(), so the wizard's own FTP account test runs against the peer.
    auto w = std::make_unique<TfNewBlog>(nullptr, &boxes);  // the wizard's own FTP test
    w->show();
    toFtpByEmail(*w);
    fillFtp(*w);
    // Only the port differs from fillFtp, pointing the test at the peer; the record keeps that
    // port.
    w->eFTPPort->setText(QString::number(ftp.port()));
    w->btnFinish->click();
    ASSERT_EQ(w->currentPage(), Page::Additional) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(w->busyWindow->text(), "Checking directory...[OK]");
    EXPECT_FALSE(w->busyWindow->isVisible());
    ASSERT_TRUE(w->blogRecord->ftpAccount);
    EXPECT_EQ(w->blogRecord->ftpAccount->FTPPort, ftp.port());
    EXPECT_EQ(w->findChildren<TfFtp *>().size(), 1) << "one transfer window per test, owned by the wizard";
}

// ------------------------------------------------------------- Prev, close, help

TEST_F(WizardTest, PrevFromTheFirstPagesClearsThePostingMethod)
{
    auto w = wizard();
    start(*w, 1, 1);
    EXPECT_EQ(w->blogRecord->PostVia, "EMAIL");
    // Prev from the e-mail page, then Prev from the posting method, returns to the blog type and
    // clears the posting method that start set.
    w->AdvGlowButton13->click();
    EXPECT_EQ(w->currentPage(), Page::PublishMethod);
    w->AdvGlowButton12->click();
    EXPECT_EQ(w->currentPage(), Page::BlogType);
    EXPECT_EQ(w->blogRecord->PostVia, "");

    // Choosing again works after that. From the login page Prev goes to the address page, and from
    // there to the posting method.
    toLoginManually(*w);
    ASSERT_EQ(w->currentPage(), Page::Login);
    w->AdvGlowButton5->click();
    EXPECT_EQ(w->currentPage(), Page::WPSettings);
    w->AdvGlowButton2->click();
    EXPECT_EQ(w->currentPage(), Page::PublishMethod);
}

TEST_F(WizardTest, ClosingAsksUnlessFinished)
{
    auto w = wizard();
    // Every close asks. Answering No keeps the wizard open, and Escape asks the same question
    // again, so two boxes are recorded.
    boxes.answerWith(MsgNo);
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(boxes.lastText(), "Would you like to close? The changes will not be saved.");
    EXPECT_EQ(boxes.boxes.last().caption, "Warning");
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(boxes.boxes.size(), 2);

    // With the answer Yes, Escape closes the wizard, which is then rejected.
    boxes.answerWith(MsgYes);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);

    // After Finish nothing is asked.
    auto done = wizard();
    toFtpByEmail(*done);
    done->btnFinish->click();
    done->eBlogTitle->setText("T");
    done->eBlogURL->setText("http://t.example/");
    const qsizetype before = boxes.boxes.size();
    done->AdvGlowButton9->click();
    EXPECT_FALSE(done->isVisible());
    EXPECT_EQ(boxes.boxes.size(), before + 1) << "only the success box";
}

// ------------------------------------------------------------- slow peers

// Every request of the wizard against a peer that drips its answer (2 bytes a
// second, under the low-speed rule), takes the connection and says nothing,
// or answers well but late. While it runs the wizard's events go on (a timer
// fires on time and keeps firing, a click is taken); left alone it ends by
// the overall time-out with its failure box, or with the late answer's
// outcome; Prev or closing end it at once and drop its outcome, also when
// the answer would have come later.
TEST_F(WizardTest, SlowPeersLeaveTheWizardLiveAndEndInTime)
{
    // These say which of the wizard's requests the case runs, how its peer behaves, and whether
    // the wizard is left by Prev, by closing, or not at all.
    enum class Request { Detection, BloggerLogin, WordPressLogin, EmailTest, FtpTest };
    // QuitUnanswered: an FTP server that answers everything but QUIT.
    enum class Mode { Drip, Silent, Late, QuitUnanswered };
    enum class Leave { No, Prev, Close };
    const struct {
        const char *name;
        Request request;
        Mode peer;
        Leave leave;
    } cases[] = {
        {"detection, dripping page", Request::Detection, Mode::Drip, Leave::No},
        {"detection, silent page", Request::Detection, Mode::Silent, Leave::No},
        {"Blogger login, dripping", Request::BloggerLogin, Mode::Drip, Leave::No},
        {"Blogger login, silent", Request::BloggerLogin, Mode::Silent, Leave::No},
        {"WordPress login, dripping", Request::WordPressLogin, Mode::Drip, Leave::No},
        {"WordPress login, silent", Request::WordPressLogin, Mode::Silent, Leave::No},
        {"WordPress login, late answer", Request::WordPressLogin, Mode::Late, Leave::No},
        {"e-mail test, dripping greeting", Request::EmailTest, Mode::Drip, Leave::No},
        {"e-mail test, silent server", Request::EmailTest, Mode::Silent, Leave::No},
        {"FTP test, silent server", Request::FtpTest, Mode::Silent, Leave::No},
        {"FTP test, QUIT never answered", Request::FtpTest, Mode::QuitUnanswered, Leave::No},
        {"detection, Prev while it drips", Request::Detection, Mode::Drip, Leave::Prev},
        {"Blogger login, Prev while it drips", Request::BloggerLogin, Mode::Drip, Leave::Prev},
        {"WordPress login, Prev while it drips", Request::WordPressLogin, Mode::Drip, Leave::Prev},
        {"WordPress login, Prev before its late answer", Request::WordPressLogin, Mode::Late, Leave::Prev},
        {"e-mail test, Prev while it drips", Request::EmailTest, Mode::Drip, Leave::Prev},
        {"FTP test, Prev while the server is silent", Request::FtpTest, Mode::Silent, Leave::Prev},
        {"detection, closing while it drips", Request::Detection, Mode::Drip, Leave::Close},
        {"Blogger login, closing while it drips", Request::BloggerLogin, Mode::Drip, Leave::Close},
        {"WordPress login, closing while it drips", Request::WordPressLogin, Mode::Drip, Leave::Close},
        {"e-mail test, closing while it drips", Request::EmailTest, Mode::Drip, Leave::Close},
        {"FTP test, closing while the server is silent", Request::FtpTest, Mode::Silent, Leave::Close},
        {"FTP test, closing while QUIT waits", Request::FtpTest, Mode::QuitUnanswered, Leave::Close},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Left alone a request ends by its time-out; one that is left must
        // end long before it.
        const int timeout = c.leave == Leave::No ? 3 : 60;
        Settings::set(NetSettings::RequestTimeout, timeout);
        // Boxes are cleared per case, so each case sees only its own.
        boxes = {};
        // Each case starts only the peer it needs. The peers are declared before w, so at the end
        // of each pass the wizard is destroyed before its peer.
        std::unique_ptr<BloggerTesting::BloggerServer> web;
        std::unique_ptr<TestSupport::Peer> mail;
        std::unique_ptr<TestSupport::Peer> blog;
        std::unique_ptr<TestSupport::Peer> ftp;
        // How long the late peer waits before its (good) answer.
        constexpr int LateMs = 1500;
        auto w = wizard();
        QPushButton *next = nullptr;
        QPushButton *prev = nullptr;
        Page page = Page::BlogType;
        switch (c.request) {
        case Request::Detection:
            // Discovery runs against the fixture server, whose page at / drips or gets a late
            // answer with 3600; the cases use the second only for Silent.
            web = std::make_unique<BloggerTesting::BloggerServer>(box, BloggerTesting::BloggerServer::Certificate::Plain,
                                                                  QStringList{}, false);
            if (c.peer == Mode::Drip)
                web->setDripAnswer(QStringLiteral("/"));
            else
                web->setLateAnswer(QStringLiteral("/"), 3600);
            start(*w, 1, 0);
            w->eWPTest->setText(web->baseUrl() + QLatin1Char('/'));
            next = w->AdvGlowButton3;
            prev = w->AdvGlowButton2;
            page = Page::WPSettings;
            break;
        case Request::BloggerLogin:
            // Blogger login runs against the fixture's ClientLogin path, dripped or given a late
            // answer with 3600.
            web = std::make_unique<BloggerTesting::BloggerServer>(box);
            if (c.peer == Mode::Drip)
                web->setDripAnswer(QStringLiteral("/accounts/ClientLogin"));
            else
                web->setLateAnswer(QStringLiteral("/accounts/ClientLogin"), 3600);
            start(*w, 0, 0);
            w->eUsername->setText(BloggerTesting::kUser);
            w->ePassword->setText(BloggerTesting::kPassword);
            next = w->AdvGlowButton4;
            prev = w->AdvGlowButton5;
            page = Page::Login;
            break;
        case Request::WordPressLogin: {
            // The XML-RPC peer is told how to be slow: dripping, stalling, or a good reply after
            // LateMs, passed in seconds, so 1500 ms becomes 1.5.
            QStringList options{QStringLiteral("--store"), box.file(QStringLiteral("slow-blog"))};
            if (c.peer == Mode::Drip)
                options << QStringLiteral("--drip") << QStringLiteral("0.5");
            else if (c.peer == Mode::Silent)
                options << QStringLiteral("--stall");
            else
                options << QStringLiteral("--reply-delay") << QString::number(LateMs / 1000.0);
            blog = std::make_unique<TestSupport::Peer>(QStringLiteral("slow_xmlrpc_server.py"), options);
            // The peer's port goes in the host text, as toLoginManually allows.
            toLoginManually(*w, QStringLiteral("127.0.0.1:%1").arg(blog->port()));
            w->eUsername->setText(QStringLiteral("author"));
            w->ePassword->setText(QStringLiteral("author-pw"));
            next = w->AdvGlowButton4;
            prev = w->AdvGlowButton5;
            page = Page::Login;
            break;
        }
        case Request::FtpTest:
            // The transfer window's own test, its box recorded instead of shown: a server that
            // takes the connection and never greets.
            w->setFtpAccountTest([this](const FTPAccount &a, Feedback &status, const FtpTransfer::StepRunner &runner) {
                FtpTransfer transfer(boxes);
                transfer.runStep = &runAway;
                return transfer.TestAccount(a.FTPHost, a.FTPPort, a.FTPUsername, a.FTPPassword, a.FTPRemoteFolder, status,
                                            runner);
            });
            // The FTP peer accepts fillFtp's login and home folder. It either answers everything
            // except QUIT, or delays its greeting by 3600.
            QDir(box.path()).mkpath(QStringLiteral("ftphome/images"));
            ftp = std::make_unique<TestSupport::Peer>(
                QStringLiteral("ftp_server.py"),
                QStringList{"--user", "ftpuser", "--password", "ftp-pw", "--home", box.file(QStringLiteral("ftphome"))}
                    + (c.peer == Mode::QuitUnanswered ? QStringList{"--silent-quit"}
                                                      : QStringList{"--greeting-delay", "3600"}));
            toFtpByEmail(*w);
            boxes = {};  // the e-mail test's success
            fillFtp(*w);
            w->eFTPPort->setText(QString::number(ftp->port()));
            next = w->btnFinish;
            prev = w->AdvGlowButton10;
            page = Page::FTP;
            break;
        case Request::EmailTest:
            // A separate SMTP peer that drips or stays silent; the port field is pointed at it
            // after fillEmail.
            mail = std::make_unique<TestSupport::Peer>(
                QStringLiteral("smtp_server.py"),
                QStringList{c.peer == Mode::Drip ? QStringLiteral("--drip") : QStringLiteral("--silent")});
            start(*w, 1, 1);
            fillEmail(*w);
            w->eEmailPort->setText(QString::number(mail->port()));
            next = w->AdvGlowButton8;
            prev = w->AdvGlowButton13;
            page = Page::Email;
            break;
        }
        ASSERT_EQ(w->currentPage(), page);

        // The header before the request, kept to show afterwards that a dropped outcome changed
        // nothing.
        const QString title = w->stTitle->text();
        QElapsedTimer clock;
        clock.start();
        bool returned = false;
        // A timer of the window's thread fires again and again while the
        // request waits.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!returned)
                ++ticks;
        });
        // At one tick every 20 ms, the ten ticks checked later need about 200 ms of the event loop
        // running while the request waits.
        tick.start(20);
        qint64 firedAt = -1;
        bool nextWaited = false;
        bool leftAtOnce = false;
        // Fires only when the window's thread runs its events during the request.
        QTimer::singleShot(500, w.get(), [&] {
            if (returned)
                return;
            firedAt = clock.elapsed();
            // Next must be off while its request is running.
            nextWaited = !next->isEnabled();
            if (c.leave == Leave::Prev) {
                prev->click();
                // Leaving is checked in the same callback, so Prev or close has to take effect
                // before it returns, not when the request ends.
                leftAtOnce = w->currentPage() != page;
            } else if (c.leave == Leave::Close) {
                w->close();
                leftAtOnce = !w->isVisible();
            }
        });
        // Frees the test from a request that would never end.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the request never ends, closing the wizard after 60 seconds is the way out.
        QObject::connect(&watchdog, &QTimer::timeout, [&] { w->close(); });
        watchdog.start(60000);
        // Returns only once the request is over, while the window's events go on in the meantime.
        next->click();
        // From here on the tick and single-shot callbacks do nothing, also during the later wait.
        returned = true;
        const qint64 took = clock.elapsed();
        watchdog.stop();

        EXPECT_GE(firedAt, 0) << "the window's events did not run during the request";
        // The single shot was due at 500 ms; firing before 2500 ms shows the events were not held
        // up.
        EXPECT_LT(firedAt, 2500) << "the window's events waited for the request";
        EXPECT_GE(ticks, 10) << "the window's events stopped during the request";
        EXPECT_TRUE(nextWaited) << "Next stays off while its request runs";
        // Whatever the ending, the busy window is hidden and Next is on again.
        EXPECT_FALSE(w->busyWindow->isVisible());
        EXPECT_TRUE(next->isEnabled());
        switch (c.leave) {
        case Leave::No:
            if (c.peer == Mode::QuitUnanswered) {
                // The account works; its QUIT is given a few seconds.
                EXPECT_LT(took, (FtpClient::QuitTimeoutSeconds + 5) * 1000);
                EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
                EXPECT_EQ(w->currentPage(), Page::Additional);
                EXPECT_TRUE(w->blogRecord->ftpAccount);
                break;
            }
            if (c.peer == Mode::Late) {
                // The late answer is taken as a prompt one would be.
                EXPECT_GE(took, LateMs);
                EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
                EXPECT_EQ(w->currentPage(), Page::FTP);
                EXPECT_EQ(w->stTitle->text(), "Slow Blog");
                EXPECT_EQ(w->blogRecord->BlogTitle, "Slow Blog");
                break;
            }
            // Ended by the time-out (with a wide margin), failing on its page.
            EXPECT_LT(took, 30000);
            // The failure keeps the page and shows at least one box, whose text depends on the
            // request.
            EXPECT_EQ(w->currentPage(), page);
            EXPECT_FALSE(boxes.texts.isEmpty());
            if (!boxes.texts.isEmpty() && c.request == Request::Detection)
                EXPECT_TRUE(boxes.texts.first().startsWith("Error Retrieving data from your Blog URL"))
                    << boxes.texts.first().toStdString();
            if (!boxes.texts.isEmpty() && c.request == Request::EmailTest)
                EXPECT_EQ(boxes.lastText(), "Without a valid email account it's not possible to make posts via email");
            if (c.request == Request::BloggerLogin)
                EXPECT_EQ(boxes.captions.last(), "Unable to login");
            if (!boxes.texts.isEmpty() && c.request == Request::FtpTest) {
                EXPECT_TRUE(boxes.texts.first().startsWith(FtpTransfer::TestErrorBox)) << boxes.texts.first().toStdString();
                EXPECT_FALSE(w->blogRecord->ftpAccount);
            }
            if (!boxes.texts.isEmpty() && c.request == Request::WordPressLogin) {
                EXPECT_TRUE(boxes.texts.first().startsWith("Error logging in your WP Account: "))
                    << boxes.texts.first().toStdString();
                EXPECT_EQ(boxes.captions.last(), "Error");
                EXPECT_EQ(w->stTitle->text(), title);
            }
            break;
        case Leave::Prev:
        case Leave::Close:
            EXPECT_TRUE(leftAtOnce);
            // The stop ends the request at once, far within its time-out.
            EXPECT_LT(took, 20000);
            // Past the time a late answer would have come, still nothing of it.
            if (c.peer == Mode::Late)
                QTest::qWait(LateMs + 500);
            // Neither the header nor the record's title took anything from the dropped request.
            EXPECT_EQ(w->stTitle->text(), title);
            EXPECT_TRUE(w->blogRecord->BlogTitle.isEmpty());
            // Nothing of the dropped outcome is shown (closing asked its question).
            EXPECT_EQ(boxes.texts,
                      c.leave == Leave::Close ? QStringList{"Would you like to close? The changes will not be saved."}
                                              : QStringList{});
            if (c.leave == Leave::Prev)
                EXPECT_NE(w->currentPage(), page);
            else
                EXPECT_FALSE(w->isVisible());
            if (c.request == Request::EmailTest)
                EXPECT_FALSE(w->blogRecord->emailAccount) << "an untested account is not kept";
            if (c.request == Request::FtpTest)
                EXPECT_FALSE(w->blogRecord->ftpAccount) << "an untested account is not kept";
            break;
        }
    }
    // Unsets the time-out for later tests.
    Settings::set(NetSettings::RequestTimeout, QVariant());
}

// An account test that fails with a box while the wizard's busy window shows
// its last line: the busy window, which stays on top of everything, steps
// aside while the box is up, so the box's text and OK are not covered.
TEST_F(WizardTest, TheBusyWindowStepsAsideForTheAccountTestsBox)
{
    // No feedback is passed, so the wizard shows real message boxes, which the probe below has to
    // find and dismiss.
    TfNewBlog w(nullptr, nullptr);  // the wizard's own boxes
    w.show();
    start(w, 1, 1);
    fillEmail(w);
    w.eEmailPort->setText(QString::number(TestSupport::unusedPort()));  // nobody answers there
    QStringList seen;
    QStringList busyLines;  // the busy window's line while each box was up
    bool busyShownWithABox = false;
    QTimer probe;
    // Every 10 ms, when a message box is the active modal widget, this records its text and the
    // busy window's line and notes whether the busy window was visible with it. It then clicks the
    // default button so the test goes on.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible())
            return;
        seen << shown->text();
        busyLines << w.busyWindow->text();
        busyShownWithABox = busyShownWithABox || w.busyWindow->isVisible();
        shown->defaultButton()->click();
    });
    probe.start(10);
    w.AdvGlowButton8->click();
    // Exactly two boxes came: the login failure, then the note that posting by e-mail needs a
    // working account.
    ASSERT_EQ(seen.size(), 2) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen[0].startsWith("Failed to loging to the email account: ")) << seen[0].toStdString();
    EXPECT_EQ(seen[1], "Without a valid email account it's not possible to make posts via email");
    EXPECT_EQ(busyLines.value(0), "Checking poster@example.test [FAILED]");
    EXPECT_FALSE(busyShownWithABox);
    EXPECT_FALSE(w.busyWindow->isVisible());
    EXPECT_EQ(w.currentPage(), Page::Email);
}

// The discovery document is outside input: one nested deeper than any honest
// reply is refused before it is read.
TEST_F(WizardTest, DeepDiscoveryDocumentIsRefused)
{
    // The fixture server answers / with a plain page and /xmlrpc.php?rsd with the deep document;
    // the refusal text shows discovery reaches the second.
    BloggerTesting::BloggerServer web(box, BloggerTesting::BloggerServer::Certificate::Plain, {}, false);
    web.setAnswer(QStringLiteral("/"), 200, QStringLiteral("<html>blog</html>"));
    // 200000 opening a elements inside one another, then as many closings.
    const int depth = 200000;
    web.setAnswer(QStringLiteral("/xmlrpc.php?rsd"), 200,
                  QStringLiteral("<rsd><service><apis>") + QStringLiteral("<a>").repeated(depth)
                      + QStringLiteral("</a>").repeated(depth) + QStringLiteral("</apis></service></rsd>"),
                  {}, QStringLiteral("text/xml"));
    auto w = wizard();
    start(*w, 1, 0);
    w->eWPTest->setText(web.baseUrl() + QLatin1Char('/'));
    w->AdvGlowButton3->click();
    EXPECT_EQ(w->currentPage(), Page::WPSettings);
    // A single box comes, with the depth refusal wrapped in the wizard's own words and line
    // breaks.
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(boxes.texts[0],
              QStringLiteral("An error occurred: The reply is nested deeper than %1 levels; it was "
                             "refused\r\n\r\nPlease, check your blog url and retry.")
                  .arg(MaxXmlDepth));
}

TEST_F(WizardTest, HelpOpensTheWizardsPage)
{
    auto w = wizard();
    // F1 on a text field, F1 on a blog type button, and a click on a help label's link each open
    // the same help page once.
    QTest::keyClick(w->eEmailHost, Qt::Key_F1);
    QTest::keyClick(w->rgBlogTypeItems->button(0), Qt::Key_F1);
    emit w->helpLabels.at(4)->linkActivated(QStringLiteral("help"));
    // The help site set in SetUp, followed by the wizard's page in the help index.
    const QString page = QStringLiteral("http://127.0.0.1:9/site/help/index.htm#page=New_Blog.htm");
    EXPECT_EQ(opened, QStringList({page, page, page}));
    EXPECT_EQ(w->helpLabels.size(), 9);
    EXPECT_EQ(w->helpLabels.first()->objectName(), "Label23");
    EXPECT_EQ(w->helpLabels.last()->objectName(), "Label31");
}

TEST_F(WizardTest, ControlsCarryTheirNames)
{
    auto w = wizard();
    // Controls are found by object name, the names that the refusal and focus checks depend on.
    for (const char *name : {"pg",
                             "tabBlogType",
                             "tabPublishMethod",
                             "tabEmail",
                             "tabWPSettings",
                             "tabLogin",
                             "tabBloggerBlogs",
                             "tabFTP",
                             "tabPing",
                             "tabAdditional",
                             "rgBlogType",
                             "rgPostVia",
                             "ePostEmail",
                             "eEmailAddress",
                             "eEmailUsername",
                             "eEmailPassword",
                             "eEmailHost",
                             "eEmailPort",
                             "cbEmailUseSSL",
                             "eWPTest",
                             "AdvGlowButton18",
                             "lManual",
                             "gManual",
                             "eWPHost",
                             "eWPPage",
                             "eWPPort",
                             "cbWPUseSSL",
                             "eUsername",
                             "ePassword",
                             "lbBlogs",
                             "cbUseFTP",
                             "eFTPHost",
                             "eFTPPort",
                             "eFTPRemoteFolder",
                             "eFTPFullURL",
                             "eFTPUsername",
                             "eFTPPassword",
                             "ckPing",
                             "mPing",
                             "eBlogTitle",
                             "eBlogURL",
                             "eDescription",
                             "AdvGlowButton15",
                             "AdvGlowButton9",
                             "btnFinish",
                             "stTitle",
                             "imgTopBlog",
                             "imgTopPost"})
        EXPECT_TRUE(w->findChild<QWidget *>(QLatin1String(name))) << name;
    EXPECT_EQ(w->windowTitle(), "Configure a new Blog");
    EXPECT_EQ(w->mPing->toPlainText().split('\n').size(), 5) << "the default ping addresses";
    EXPECT_EQ(w->eFTPPort->text(), "21");
    EXPECT_EQ(w->eWPPort->text(), "80");
}

TEST_F(WizardTest, WpAddressChangesEmptyHostAndPage)
{
    auto w = wizard();
    start(*w, 1, 0);
    // The link switches between manual and automatic set-up, its text naming the other mode, and
    // manual turns the address field off.
    w->lManualClick();
    EXPECT_EQ(w->lManual->text(), "Configure Automatically");
    EXPECT_FALSE(w->eWPTest->isEnabled());
    w->lManualClick();
    EXPECT_EQ(w->lManual->text(), "Configure Manually");
    w->eWPHost->setText("h");
    w->eWPPage->setText("/p");
    // Typing a new blog address empties the host and page typed before.
    w->eWPTest->setText("http://other.example/");
    EXPECT_EQ(w->eWPHost->text(), "");
    EXPECT_EQ(w->eWPPage->text(), "");
    // AdvGlowButton18 hands the typed address to the opener.
    w->AdvGlowButton18->click();
    EXPECT_EQ(opened, QStringList{"http://other.example/"});
}

// ------------------------------------------------------------- remembered entries, editing

TEST_F(WizardTest, RemembersEntriesWithPasswordsProtected)
{
    {
        // Kept in its own scope so the wizard is gone before the settings file is read; closing
        // with Yes still keeps the typed entries.
        auto w = wizard();
        fillEmail(*w);
        fillFtp(*w);
        boxes.answerWith(MsgYes);
        w->close();  // abandoned: the entries are remembered all the same
    }
    const QString file = TestSupport::readFile(box.settingsFile());
    // Entries are kept in the fNewBlog group with neither password in plain text, yet a new wizard
    // shows both.
    EXPECT_TRUE(file.contains("[fNewBlog]"));
    EXPECT_FALSE(file.contains(SmtpPassword));
    EXPECT_FALSE(file.contains("ftp-pw"));

    auto again = wizard();
    EXPECT_EQ(again->eEmailPassword->text(), SmtpPassword);
    EXPECT_EQ(again->eFTPPassword->text(), "ftp-pw");
    EXPECT_EQ(again->eEmailHost->text(), "127.0.0.1");
    EXPECT_EQ(again->eFTPPort->text(), "2121");
    EXPECT_EQ(again->ePostEmail->text(), "") << "the post address is not remembered";
}

TEST_F(WizardTest, EditShowsTheRecordAndWalksAgain)
{
    // Made without wizard(): the FTP test is replaced with one that always passes, and ShowRecord
    // fills the pages from a record prepared beforehand.
    auto w = std::make_unique<TfNewBlog>(nullptr, &boxes);
    BlogRecord &r = *w->blogRecord;
    TestSupport::sampleEmailBlog(r, smtp->port(), SmtpUser, SmtpPassword);
    r.WPHost = "old.example";
    r.WPPage = "/wp/xmlrpc.php";
    r.WPPort = 8080;
    r.Description = "desc";
    r.pingURL = "http://ping.example";
    r.emailAccount->EMPostEmail = "secret.word@post.example";
    w->setFtpAccountTest([](const FTPAccount &, Feedback &, const FtpTransfer::StepRunner &) { return true; });
    w->ShowRecord();
    w->show();

    EXPECT_TRUE(w->rgBlogTypeItems->button(1)->isChecked());
    EXPECT_TRUE(w->rgPostViaItems->button(1)->isChecked());
    EXPECT_EQ(w->eWPTest->text(), "http://old.example/wp");
    EXPECT_EQ(w->eWPHost->text(), "old.example");
    EXPECT_EQ(w->eWPPage->text(), "/wp/xmlrpc.php");
    EXPECT_EQ(w->eWPPort->text(), "8080");
    EXPECT_EQ(w->ePostEmail->text(), "secret.word@post.example");
    EXPECT_TRUE(w->cbUseFTP->isChecked());
    EXPECT_TRUE(w->eFTPHost->isEnabled());
    EXPECT_EQ(w->eFTPHost->text(), "ftp.example");
    EXPECT_EQ(w->mPing->toPlainText(), "http://ping.example");
    EXPECT_EQ(w->eDescription->text(), "desc");
    EXPECT_EQ(w->currentPage(), Page::BlogType);

    // Next is clicked on the blog type, the posting method and the e-mail page; the last tests the
    // account against the shared peer.
    w->AdvGlowButton7->click();
    w->AdvGlowButton11->click();
    w->AdvGlowButton8->click();  // the stored address passes the "@" test unchanged
    ASSERT_EQ(w->currentPage(), Page::FTP) << boxes.texts.join(" | ").toStdString();
    w->eFTPRemoteFolder->setText("/img");
    w->eFTPFullURL->setText("http://old.example/img");
    w->eFTPUsername->setText("u");
    w->eFTPPassword->setText("p");
    w->btnFinish->click();
    ASSERT_EQ(w->currentPage(), Page::Additional);
    // A WordPress blog by e-mail types its title and address again.
    EXPECT_EQ(w->eBlogTitle->text(), "");
    EXPECT_EQ(w->eBlogURL->text(), "");
    w->eBlogTitle->setText("New Title");
    w->eBlogURL->setText("http://new.example/");
    w->AdvGlowButton9->click();
    ASSERT_EQ(w->result(), QDialog::Accepted);
    // Only the title changes; the WordPress host and port, the ping list and the post address come
    // through as shown.
    EXPECT_EQ(r.BlogTitle, "New Title");
    EXPECT_EQ(r.WPHost, "old.example") << "kept";
    EXPECT_EQ(r.WPPort, 8080);
    EXPECT_EQ(r.pingURL, "http://ping.example");
    EXPECT_EQ(r.emailAccount->EMPostEmail, "secret.word@post.example");
}

// What the main window does with the record: a new blogs row after OK, and
// the row back into a wizard to edit it.
TEST_F(WizardTest, RecordIntoTheBlogsRowAndBackForEditing)
{
    // A sandbox with a database. The key file is pointed into it, so the password stored in the
    // row is protected with the same key that reads it back.
    TestSupport::Sandbox db(true);
    Settings::set(Protect::KeyFile, db.file("key.bin"));
    db.openDatabase();

    auto w = wizard();
    toFtpByEmail(*w);
    fillFtp(*w);
    w->btnFinish->click();
    w->eBlogTitle->setText("Mail Blog");
    w->eBlogURL->setText("http://mail.blog.example/");
    w->eDescription->setText("about mail");
    w->AdvGlowButton9->click();
    ASSERT_EQ(w->result(), QDialog::Accepted);
    // insertBlog returns the new row's id, which is used to read the stored password and to load
    // the record back.
    const int id = Blogs::insertBlog(*w->blogRecord);
    w.reset();

    const QVariant stored = Db::scalar(QStringLiteral("select EMPassword from blogs where Blog_id = ?"), {id});
    // The e-mail password is stored protected, not as typed.
    EXPECT_TRUE(Protect::isProtected(stored.toString()));

    auto edit = std::make_unique<TfNewBlog>(nullptr, &boxes);
    // The loaded record replaces the new wizard's own, and ShowRecord shows the passwords readable
    // again.
    edit->blogRecord = Db::loadBlogRecord(id);
    ASSERT_TRUE(edit->blogRecord);
    edit->ShowRecord();
    EXPECT_EQ(edit->eEmailPassword->text(), SmtpPassword);
    EXPECT_EQ(edit->ePostEmail->text(), PostAddress);
    EXPECT_EQ(edit->eFTPHost->text(), "127.0.0.1");
    EXPECT_EQ(edit->eFTPPassword->text(), "ftp-pw");
    EXPECT_EQ(edit->eDescription->text(), "about mail");
    EXPECT_TRUE(edit->rgPostViaItems->button(1)->isChecked());
    EXPECT_EQ(edit->blogRecord->BlogTitle, "Mail Blog");
    EXPECT_EQ(edit->blogRecord->Blog_id, id);
}

}
