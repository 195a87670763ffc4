// The main window: start-up, current blog, creating, editing, removing and
// emptying blogs, Poster Engine page, help keys.
#include "Application.h"
#include "BlogStore.h"
#include "BloggerFixture.h"
#include "Balloon.h"
#include "Clock.h"
#include "Database.h"
#include "EngineHarness.h"
#include "Error.h"
#include "InDoubt.h"
#include "NewBlogPages.h"
#include "Peer.h"
#include "Protect.h"
#include "SampleBlog.h"
#include "Settings.h"
#include "Shell.h"
#include "TestSupport.h"
#include "Umain.h"
#include "Ureshow.h"
#include "TPlanningChart.h"
#include "TPostEditor.h"
#include "Ufinterval.h"
#include "Unewblog.h"
#include "THTMLed.h"
#include "EditorPageDriver.h"
#include "WorkerThread.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QJsonObject>
#include <QListWidget>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include "DataControls.h"
#include "DataGrid.h"
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <QToolButton>
#include <QTreeWidget>
#include "ShutdownSignals.h"

#include <QScopeGuard>
#include <chrono>
#include <csignal>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <gtest/gtest.h>

using TestSupport::Sandbox;

namespace {

// The editor's WebEngine page wants shared GL contexts before the
// application object exists.
const bool sharedContexts = [] {
    // Runs while namespace-scope objects are initialised, before main can build the application
    // object; Qt only honours this attribute when it is set before that object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The value only makes the lambda run at that moment; nothing in this file reads it.
    return true;
}();

// Runs events until the condition holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one already true returns at once without
    // running events.
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // At most 20 ms of events per pass, so signals queued by worker threads and timers are
        // delivered between two tests of the condition.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Every window test runs on a sandbox database, with the help site on a loopback port where
// nothing listens. The opener and the exception box are replaced by recorders, so opened and
// errorBoxes hold what the window would have opened or shown.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        box.openDatabase();
        Settings::set(Shell::HelpSiteUrl, QStringLiteral("http://127.0.0.1:1/site/"));
        // The previous opener is kept so TearDown can put it back; the hook is set through a
        // static call and would otherwise stay for the next test.
        previousOpener = Shell::setOpener([this](const QString &a) { opened << a; });
        previousBox = ExceptionBox::setShower([this](const QString &m) { errorBoxes << m; });
    }
    void TearDown() override
    {
        // The window goes first, while the recorders are still installed, so anything it opens or
        // reports as it is destroyed still lands in this fixture's lists.
        window.reset();
        Shell::setOpener(previousOpener);
        ExceptionBox::setShower(previousBox);
        // The connector factory and the clock are static; clearing them keeps one test's fakes out
        // of the next.
        TfMain::connectorFactory = {};
        Clock::setNowFunction({});
    }

    // Makes the window, lets `prepare` set its hooks, and shows it.
    TfMain &show(const std::function<void(TfMain &)> &prepare = {})
    {
        window = std::make_unique<TfMain>();
        // prepare runs on the built window before it is shown, so hooks and sizes it sets are in
        // place for whatever the window does when it first shows.
        if (prepare)
            prepare(*window);
        // Message boxes go to boxes, which records their texts and answers them with whatever a
        // test has set.
        window->setFeedback(&boxes);
        // Log files such as log1.txt are written into the sandbox folder, where the engine tests
        // read them back.
        window->setLogFolder(box.path());
        window->engine.passPauseMs = 200;
        window->show();
        // EXPECT, not ASSERT: a gtest ASSERT cannot be used in a function that returns a
        // reference, and the window is handed back either way.
        EXPECT_FALSE(window->startupError());
        return *window;
    }

    // A blog row. A WordPress blog's address is a closed loopback port: the
    // window's category fetch for it fails at once with its error box.
    static int blog(const QString &type, const QString &postVia, const QString &title, const QString &ftpHost = {})
    {
        const int id = Rows::blog(type, postVia, title);
        // FTPHost may stay empty. FTPUsername 'f' is what the configuration test expects in FTP2,
        // and BlogLink is a loopback address ending in the title, which the view commands open.
        Db::Query(QStringLiteral("update blogs set FTPHost = ?, FTPUsername = 'f', BlogLink = ?, WPHost = ?,"
                                 " WPPage = '/xmlrpc.php' where Blog_id = ?"),
                  {ftpHost, QStringLiteral("http://127.0.0.1/") + title,
                   QStringLiteral("127.0.0.1:%1").arg(TestSupport::unusedPort()), id})
            .exec();
        return id;
    }

    // The error boxes of failed category fetches (one per WordPress blog loaded).
    int categoryFetches() const
    {
        // filter matches the text anywhere in a message, so every login error box is counted
        // whatever its lead-in.
        return int(boxes.messages.filter(QStringLiteral("Error logging in your WP Account")).size());
    }

    template <typename W = QWidget>
    W *child(const char *name)
    {
        // findChild searches the window's whole tree of children by object name.
        W *w = window->findChild<W *>(QLatin1String(name));
        // A missing control only records a failure and null comes back, so a caller that uses it
        // must check first, as the F1 test does.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Both read the queue grid through its model: column 0 is the blog's title, 1 the post's
    // title, 2 how it is posted, and InDoubtColumn the doubt reason.
    int gridRows() const { return window->DBGrid1->model()->rowCount(); }
    QString cell(int r, int c) const { return window->DBGrid1->model()->index(r, c).data().toString(); }
    // The queue grid's row of the post with that title (-1: none).
    int rowOf(const QString &title) const
    {
        // The first row whose title matches wins, so the tests give every queued post a title of
        // its own.
        for (int r = 0; r < gridRows(); ++r)
            if (cell(r, 1) == title)
                return r;
        return -1;
    }
    // This column's header reads "In Doubt", as the doubt test checks.
    static constexpr int InDoubtColumn = 4;
    // A blog "Mail blog" that posts by e-mail through the server on port.
    static int mailBlog(int port)
    {
        const int id = Rows::blog("WP", "EMAIL", "Mail blog");
        // An empty password and SSL off match the loopback SMTP peers this file starts with only a
        // mail folder and no login options.
        Db::Query(QStringLiteral("update blogs set EMHost = '127.0.0.1', EMPort = ?, EMUsername = 'poster',"
                                 " EMPassword = '', EMEmailAddress = 'me@example.test',"
                                 " EMPostEmail = 'blog@example.test', EMUseSSL = 0 where Blog_id = ?"),
                  {port, id})
            .exec();
        return id;
    }

    // Empty pieces are dropped, so a trailing line break adds no empty line.
    QStringList logLines() const { return window->mLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    bool logged(const QString &text) const
    {
        // Each log line ends with " ] - " and its message; requiring the lead-in makes text match
        // a whole message, not the tail of a longer one.
        for (const QString &l : logLines())
            if (l.endsWith(QStringLiteral(" ] - ") + text))
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so window, declared after the sandbox, also goes
    // before the sandbox's database apart from the reset in TearDown.
    Sandbox box;
    RecordingFeedback boxes;
    QStringList opened, errorBoxes;
    // Held by pointer so a test can destroy the window and build another, as the split and close
    // tests do.
    std::unique_ptr<TfMain> window;
    Shell::Opener previousOpener;
    ExceptionBox::Shower previousBox;
};

// --- start-up ---------------------------------------------------------------

TEST_F(MainWindowTest, EmptyDatabaseHidesTheBlogPagesAndPointsAtNew)
{
    // With no blog stored, the blog pages are hidden, Label24 stands in for them, and ball2 points
    // below the middle of the add button for 15000 ms.
    TfMain &w = show();
    EXPECT_TRUE(w.pgBlogs->isHidden());
    EXPECT_FALSE(w.Label24->isHidden());
    EXPECT_TRUE(w.ball2->isVisible());
    EXPECT_EQ(w.ball2->control(), w.btnAddBlog);
    EXPECT_EQ(w.ball2->text(), "Click here to configure a new blog and start to using Quillora");
    EXPECT_EQ(w.ball2->title(), "Info");
    EXPECT_EQ(w.ball2->duration(), 15000);
    EXPECT_EQ(w.ball2->anchor(), TBalloon::Anchor::BelowMiddle);
    EXPECT_EQ(w.windowTitle(), "Quillora Zavo- v. " + Shell::programVersion());
    // With no blog both the position and the total read 0.
    EXPECT_EQ(w.stTitle->text(), "(0 of 0)");
    EXPECT_TRUE(w.pgMain->tabBar()->isHidden());
    EXPECT_TRUE(w.pgBlogs->tabBar()->isHidden());
    EXPECT_EQ(w.lCount->text(), "0 posts in queue");

    // A try block so the Error's text can be compared; ADD_FAILURE, unlike FAIL, lets the rest of
    // the test run if nothing is thrown.
    try {
        w.GetCurrentBlog();
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "No blogs available: please configure a new blog first");
    }
    // An id with no row is an Error too, not an empty record.
    EXPECT_THROW(w.LoadBlogRecord(12345), Error);

    // the introductory video link of the empty window
    w.Label24Click();
    EXPECT_EQ(opened, QStringList{"http://127.0.0.1:1/site/video2/quillora2.html"});

    // the first stored blog replaces the empty page
    w.tbBlogs.append();
    w.tbBlogs.setValue("BlogTitle", QStringLiteral("New one"));
    w.tbBlogs.setValue("BlogType", QStringLiteral("WP"));
    w.tbBlogs.setValue("PostVia", QStringLiteral("XMLRPC"));
    // Posting the appended row is enough: without a reload the blog pages replace Label24 and the
    // bound DBEdit1 shows the new title.
    w.tbBlogs.post();
    EXPECT_FALSE(w.pgBlogs->isHidden());
    EXPECT_TRUE(w.Label24->isHidden());
    EXPECT_EQ(w.DBEdit1->text(), "New one");
}

TEST_F(MainWindowTest, WithBlogsTheFirstIsLoadedOnThePostsPage)
{
    const int first = blog("WP", "XMLRPC", "First");
    const int second = blog("BL", "XMLRPC", "Second");
    // Only "mine" is expected in the editor: its list holds the current blog's N posts, not queued
    // ones or another blog's.
    const int mine = Rows::post(first, "mine", "N");
    Rows::post(first, "queued", "R");
    Rows::post(second, "other", "N");
    TfMain &w = show();

    EXPECT_FALSE(w.pgBlogs->isHidden());
    EXPECT_TRUE(w.Label24->isHidden());
    EXPECT_FALSE(w.ball2->isVisible());
    EXPECT_EQ(w.pgMain->currentWidget(), w.tabMainBlog);
    EXPECT_EQ(w.pgBlogs->currentWidget(), w.tsPosts);
    EXPECT_EQ(w.DBEdit1->text(), "First");
    // The counter reads the current blog's position, then the number of blogs.
    EXPECT_EQ(w.stTitle->text(), "(1 of 2)");
    EXPECT_EQ(w.mnuCurrentBlog->title(), "First");
    // The category fetch runs in the background; waiting for its end makes sure its error box is
    // already in boxes before it is counted.
    ASSERT_TRUE(waitUntil([&] { return !w.postEditor->refreshingCategories(); }));
    EXPECT_EQ(categoryFetches(), 1);  // a WordPress blog is asked for its categories
    ASSERT_EQ(w.postEditor->tbArticles.recordCount(), 1);
    EXPECT_EQ(w.postEditor->tbArticles.value("Article_id").toInt(), mine);
    EXPECT_EQ(w.postEditor->DBEdit7->text(), "mine");
    // The expected body shows that Rows::post gives each post a body made from its title.
    EXPECT_EQ(w.postEditor->HTMLed2->DocumentHTML(), "<p>body of mine</p>");
    EXPECT_EQ(w.GetCurrentBlog()->Blog_id, first);

    // Next, and next again on the last blog, keeps the last one.
    w.SpeedButton5Click();
    EXPECT_EQ(w.DBEdit1->text(), "Second");
    EXPECT_EQ(w.stTitle->text(), "(2 of 2)");
    EXPECT_EQ(w.postEditor->tbArticles.recordCount(), 1);
    EXPECT_EQ(w.postEditor->tbArticles.text("Title"), "other");
    w.SpeedButton5Click();
    EXPECT_EQ(w.GetCurrentBlog()->Blog_id, second);
    // Previous twice from the second blog reaches the first and stays there.
    w.SpeedButton4Click();
    w.SpeedButton4Click();
    EXPECT_EQ(w.GetCurrentBlog()->Blog_id, first);
    ASSERT_TRUE(waitUntil([&] { return !w.postEditor->refreshingCategories(); }));
    // Back on the WordPress blog it is asked for its categories again, so two error boxes; the
    // Blogger blog was asked for none.
    EXPECT_EQ(categoryFetches(), 2);
}

// The first blog's XML-RPC page takes the category request and never
// answers: the window is in use at once (its events run while the request
// waits, Next moves on), the move drops the request, and closing does not
// wait for it. A request held on the window's thread would hold the window
// for the request's whole time-out (120 s): the bounds on the start and the
// close stay far below it, so a loaded machine does not trip them.
TEST_F(MainWindowTest, ASilentBlogAtStartNeverHoldsTheWindow)
{
    TestSupport::Peer silent(QStringLiteral("slow_xmlrpc_server.py"),
                             {QStringLiteral("--store"), box.file(QStringLiteral("silent")), QStringLiteral("--stall")});
    const int first = blog("WP", "XMLRPC", "Silent");
    const int second = blog("BL", "XMLRPC", "Second");
    // Pointing the first blog's WPHost at the peer replaces the unused port blog() gave it, so
    // this blog's request waits instead of failing.
    Db::Query(QStringLiteral("update blogs set WPHost = ? where Blog_id = ?"),
              {QStringLiteral("127.0.0.1:%1").arg(silent.port()), first})
        .exec();
    constexpr int NotHeldMs = 20000;
    QElapsedTimer clock;
    clock.start();
    TfMain &w = show();
    EXPECT_LT(clock.elapsed(), NotHeldMs);
    TPostEditor &e = *w.postEditor;
    // show() has returned while the request still waits, and the pRefresh indicator is shown.
    EXPECT_TRUE(e.refreshingCategories());
    EXPECT_FALSE(e.pRefresh->isHidden());
    // A timer of the window's thread fires again and again while the request
    // is still waiting.
    EXPECT_GE(TestSupport::ticksWhile([&] { return e.refreshingCategories(); }, 20, NotHeldMs), 10);
    // Still waiting after those ticks: the timer ran because the window's thread was free, not
    // because the request had ended.
    EXPECT_TRUE(e.refreshingCategories());
    // The QPointer turns null once the worker object is deleted; that is how the wait below sees
    // the worker go.
    const QPointer<WorkerThread> dropped = TestSupport::runningWorker<WorkerThread>(e);
    ASSERT_TRUE(dropped);

    // Next drops the request: the refreshing state and its indicator are cleared at once, before
    // the worker has gone.
    w.SpeedButton5Click();
    EXPECT_EQ(w.GetCurrentBlog()->Blog_id, second);
    EXPECT_FALSE(e.refreshingCategories());
    EXPECT_TRUE(e.pRefresh->isHidden());
    // The move stops the request; its worker goes once the request has
    // ended, and nothing of it reached the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dropped; }, NotHeldMs));
    // The dropped request left no login error box and no other box.
    EXPECT_EQ(categoryFetches(), 0);
    EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join(QLatin1Char('\n')).toStdString();

    // Back to the silent blog, then the window goes while it waits.
    w.SpeedButton4Click();
    // Moving back starts a new request to the silent blog, so the window is destroyed with a
    // request pending.
    EXPECT_TRUE(e.refreshingCategories());
    clock.restart();
    window.reset();
    EXPECT_LT(clock.elapsed(), NotHeldMs);
}

TEST_F(MainWindowTest, BlogListMovesToTheChosenBlog)
{
    const int one = blog("BL", "XMLRPC", "One");
    const int two = blog("WP", "EMAIL", "Two");
    std::optional<int> choice;
    // pickBlog stands in for the list dialog: an empty optional is a cancel, an id is the chosen
    // blog. prepare sets it before the window shows.
    TfMain &w = show([&](TfMain &m) { m.hooks.pickBlog = [&] { return choice; }; });
    // Called directly here and through the action's trigger below; both must move the same way.
    w.ViewBlogListExecute();  // cancelled
    EXPECT_EQ(w.DBEdit1->text(), "One");
    // text written into the empty list of One is offered for saving before the move
    w.postEditor->HTMLed2->setDocumentHTML("<p>unsaved</p>");
    choice = two;
    w.ViewBlogList->trigger();
    EXPECT_EQ(w.DBEdit1->text(), "Two");
    EXPECT_EQ(w.stTitle->text(), "(2 of 2)");
    EXPECT_FALSE(w.pEmail->isHidden());
    // boxes' default answer leads to a save: the check below finds the new post stored under One,
    // the blog that was left.
    EXPECT_EQ(boxes.messages, QStringList{"Warning: Current post has been modified. Do you want to save it?"});
    EXPECT_EQ(
        Db::scalar(QStringLiteral("select count(*) from articles where Blog_id = ? and Body = '<p>unsaved</p>'"), {one})
            .toInt(),
        1);
    // The list is Two's own; One's new post is not carried over.
    EXPECT_EQ(w.postEditor->tbArticles.recordCount(), 0);  // Two has no posts
    // An id with no blog behind it leaves the current blog and its page as they were.
    choice = 4711;  // removed meanwhile: the current blog stays
    w.ViewBlogListExecute();
    EXPECT_EQ(w.DBEdit1->text(), "Two");
}

TEST_F(MainWindowTest, ReshowShowsTheMainWindowOnceAfterASecond)
{
    // Built without show(): TfReshow has to bring the window up.
    window = std::make_unique<TfMain>();
    window->setFeedback(&boxes);
    window->setLogFolder(box.path());
    TfReshow reshow(window.get());
    // The timer runs as soon as TfReshow is made, with a one-second interval, and the window is
    // not visible yet.
    EXPECT_TRUE(reshow.Timer1->isActive());
    EXPECT_EQ(reshow.Timer1->interval(), 1000);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 20000));
    // Once the window shows, the timer is inactive, so it shows only once, and TfReshow itself
    // never appears.
    EXPECT_FALSE(reshow.Timer1->isActive());
    EXPECT_FALSE(reshow.isVisible());
}

// Expected state of the configuration panel for one blog kind: visible panels, the FTP tick and
// both tooltips.
struct PanelCase {
    const char *type, *postVia, *ftpHost;
    bool wp, email, categories, tags, ftp;
    const char *typeHint, *postHint;
};

// The blogs are made in case order and the loop walks them with Next, so case i is checked on the
// i-th blog; the last Next has nowhere to go.
TEST_F(MainWindowTest, ConfigurationPanelPerBlogKind)
{
    const PanelCase cases[] = {
        {"WP", "XMLRPC", "", true, false, true, true, false, "Blog Type: WORDPRESS", "Post via: REMOTE CONTROL"},
        {"WP", "EMAIL", "ftp.example", false, true, false, false, true, "Blog Type: WORDPRESS", "Post via: EMAIL"},
        {"BL", "XMLRPC", "ftp.example", false, false, false, true, true, "Blog Type: BLOGGER", "Post via: REMOTE CONTROL"},
        {"BL", "EMAIL", "", false, true, false, false, false, "Blog Type: BLOGGER", "Post via: EMAIL"},
    };
    for (const PanelCase &c : cases)
        blog(c.type, c.postVia, QStringLiteral("%1 %2").arg(c.type, c.postVia), c.ftpHost);
    TfMain &w = show();
    w.BlogViewSettingsExecute();
    EXPECT_EQ(w.pgBlogs->currentWidget(), w.tabBlogConfiguration);
    for (const PanelCase &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.postVia);
        EXPECT_EQ(w.DBEdit1->text(), QStringLiteral("%1 %2").arg(c.type, c.postVia));
        EXPECT_EQ(!w.pWP->isHidden(), c.wp);
        EXPECT_EQ(!w.pEmail->isHidden(), c.email);
        EXPECT_EQ(!w.postEditor->pCategories->isHidden(), c.categories);
        EXPECT_EQ(!w.postEditor->pAllTags->isHidden(), c.tags);
        EXPECT_EQ(w.cbFTP->isChecked(), c.ftp);
        EXPECT_EQ(w.FTP1->styleSheet().isEmpty(), c.ftp);  // grey without an FTP account
        EXPECT_EQ(w.imgBlogType->toolTip(), c.typeHint);
        EXPECT_EQ(w.imgBlogPost->toolTip(), c.postHint);
        // Item 1 of the radio group for EMAIL, item 0 for any other way of posting.
        EXPECT_EQ(w.DBRadioGroup1->checkedItem(), QLatin1String(c.postVia) == "EMAIL" ? 1 : 0);
        // FTP2 shows the FTPUsername that blog() stores for every blog, whether or not FTP is
        // ticked.
        EXPECT_EQ(w.FTP2->text(), "f");
        const auto record = w.GetCurrentBlog();
        // The record has an e-mail account only for blogs posting by e-mail, and an FTP account
        // only for those with an FTP host.
        EXPECT_EQ(record->emailAccount != nullptr, c.email);
        EXPECT_EQ(record->ftpAccount != nullptr, c.ftp);
        w.SpeedButton5Click();
    }
}

TEST_F(MainWindowTest, PasswordsOfTheCurrentBlogComeBackInClear)
{
    const int id = blog("BL", "EMAIL", "secret blog");
    // Both passwords are stored in protected form.
    Db::Query(QStringLiteral("update blogs set Password = ?, EMPassword = ? where Blog_id = ?"),
              {Protect::protect("pw1"), Protect::protect("pw2"), id})
        .exec();
    TfMain &w = show();
    const auto record = w.GetCurrentBlog();
    // GetCurrentBlog hands them back in clear.
    EXPECT_EQ(record->Password, "pw1");
    ASSERT_TRUE(record->emailAccount);
    EXPECT_EQ(record->emailAccount->EMPassword, "pw2");
    // no password is shown anywhere on the window
    for (QLineEdit *e : w.findChildren<QLineEdit *>())
        EXPECT_FALSE(e->text().contains("pw") || e->text().contains(Protect::Marker)) << e->objectName().toStdString();
}

// --- creating, editing, removing and emptying blogs -----------------------------

const QString SmtpUser = QStringLiteral("poster");
// The same user and password start the SMTP peer and fill the wizard's e-mail page.
const QString SmtpPassword = QStringLiteral("mail-pw 7");

// The suite shares one SMTP peer in a static: SetUpTestSuite starts it before the first test,
// TearDownTestSuite stops it after the last, and every test reads its port there.
class BlogCommandsTest : public MainWindowTest {
protected:
    static void SetUpTestSuite()
    {
        smtp = std::make_unique<TestSupport::Peer>(QStringLiteral("smtp_server.py"),
                                                   QStringList{"--auth-user", SmtpUser, "--auth-password", SmtpPassword});
    }
    static void TearDownTestSuite() { smtp.reset(); }

    // Drives the wizard the window shows modally once it is up, then runs
    // the command. A wizard the drive leaves open is closed without a question.
    void withWizard(QAction *command, const std::function<void(TfNewBlog &)> &drive)
    {
        bool driven = false;
        // The command opens its wizard modally, so trigger() does not return until the wizard
        // closes; a timer of this thread still fires inside the wizard's loop, and the drive runs
        // there.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *w = qobject_cast<TfNewBlog *>(QApplication::activeModalWidget());
            // Until the wizard is up and visible a tick does nothing and polling goes on.
            if (!w || !w->isVisible())
                return;
            // Stopped before the drive, so a drive that runs events cannot enter this handler a
            // second time.
            poll.stop();
            driven = true;
            drive(*w);
            // done(Rejected) ends the modal loop without the close question, so trigger() can
            // return.
            if (w->isVisible())
                w->done(QDialog::Rejected);
        });
        poll.start();
        command->trigger();
        // driven stays false when trigger() returned without showing a wizard.
        EXPECT_TRUE(driven) << "no wizard was shown";
    }

    // click() runs the button's clicked handlers as a user's click would.
    static void choose(QButtonGroup *group, int index) { group->button(index)->click(); }

    // The e-mail page with the loopback SMTP account.
    static void fillEmail(TfNewBlog &w, const QString &postAddress)
    {
        TestSupport::fillEmailPage(w, postAddress, SmtpUser, SmtpPassword, smtp->port());
    }

    // WordPress by e-mail, without FTP, through to OK.
    static void wordPressByEmail(TfNewBlog &w, const QString &title)
    {
        // Index 1 of the type group gives a "WP" row and index 1 of the posting group "EMAIL"; the
        // Blogger test takes index 0 of both.
        choose(w.rgBlogTypeItems, 1);
        w.AdvGlowButton7->click();
        choose(w.rgPostViaItems, 1);
        w.AdvGlowButton11->click();
        fillEmail(w, QStringLiteral("blog.post@example.test"));
        w.AdvGlowButton8->click();
        // An ASSERT in this void helper ends only the helper; the caller's checks still run and
        // fail on what was left undone.
        ASSERT_EQ(w.currentPage(), NewBlog::Page::FTP);
        w.btnFinish->click();
        ASSERT_EQ(w.currentPage(), NewBlog::Page::Additional);
        w.eBlogTitle->setText(title);
        w.eBlogURL->setText(QStringLiteral("http://mail.blog.example/"));
        w.eDescription->setText(QStringLiteral("about mail"));
        w.AdvGlowButton9->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }

    static int count(const QString &sql) { return Db::scalar(sql).toInt(); }
    static int count(const QString &sql, int id) { return Db::scalar(sql, {id}).toInt(); }
    static int blogCount() { return count(QStringLiteral("select count(*) from blogs")); }

    // A blog with posts of every status, their tags and categories, links and
    // synonym terms with replacement words.
    int filledBlog(const QString &type, const QString &postVia, const QString &title)
    {
        // Each of the three posts, one per status, gets two tags and one category: 3 articles, 6
        // tags and 3 categories, plus one link, one replace row and one replacewith row.
        const int id = blog(type, postVia, title);
        for (const char *status : {"N", "R", "P"}) {
            const int post = Rows::post(id, title + QLatin1String(status), QString::fromLatin1(status));
            Db::Query(QStringLiteral("insert into tags (post_id, tag) values (?, 'one'), (?, 'two')"), {post, post}).exec();
            Db::Query(QStringLiteral("insert into categories (post_id, category) values (?, 'cat')"), {post}).exec();
        }
        Db::Query(QStringLiteral("insert into links (Blog_id, anchor, link) values (?, 'a', 'http://x.test')"), {id}).exec();
        // The replace row's id, from lastInsertId, ties the replacewith row to it.
        Db::Query t(QStringLiteral("insert into replace (Blog_id, term) values (?, 'term')"), {id});
        t.exec();
        Db::Query(QStringLiteral("insert into replacewith (replace_id, replace) values (?, 'w1')"), {t.lastInsertId()})
            .exec();
        return id;
    }

    // How many rows of each kind belong to the blog.
    QList<int> belongings(int id)
    {
        // The clause picks the blog's posts through a subselect, so the tag count binds only the
        // blog's id.
        const QString ofPosts = QStringLiteral(" where post_id in (select Article_id from articles where Blog_id = ?)");
        // Counts in order: blogs, articles, tags, links, replace, replacewith; a filledBlog gives
        // {1, 3, 6, 1, 1, 1}. Categories are left out; the remove test checks them apart and
        // expects their rows to stay.
        return {count(QStringLiteral("select count(*) from blogs where Blog_id = ?"), id),
                count(QStringLiteral("select count(*) from articles where Blog_id = ?"), id),
                count(QStringLiteral("select count(*) from tags") + ofPosts, id),
                count(QStringLiteral("select count(*) from links where Blog_id = ?"), id),
                count(QStringLiteral("select count(*) from replace where Blog_id = ?"), id),
                count(QStringLiteral("select count(*) from replacewith where replace_id in"
                                     " (select replace_id from replace where Blog_id = ?)"),
                      id)};
    }

    static std::unique_ptr<TestSupport::Peer> smtp;
};
std::unique_ptr<TestSupport::Peer> BlogCommandsTest::smtp;

TEST_F(BlogCommandsTest, NewBlogByEmailIsStoredProtectedAndBecomesCurrent)
{
    TfMain &w = show();
    // The window starts with no blog, so the new one is also the first.
    ASSERT_TRUE(w.pgBlogs->isHidden());
    withWizard(w.CreateBlog, [](TfNewBlog &wiz) { wordPressByEmail(wiz, QStringLiteral("Mail Blog")); });
    // ASSERT with the error texts joined: a failed wizard shows why, and the row checks are
    // skipped.
    ASSERT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join(" | ").toStdString();
    ASSERT_EQ(blogCount(), 1);

    // With a single row, this scalar is the new blog's id.
    const int id = count(QStringLiteral("select Blog_id from blogs"));
    Db::Query q(QStringLiteral("select * from blogs where Blog_id = ?"), {id});
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("BlogType").toString(), "WP");
    EXPECT_EQ(q.value("PostVia").toString(), "EMAIL");
    EXPECT_EQ(q.value("BlogTitle").toString(), "Mail Blog");
    EXPECT_EQ(q.value("Description").toString(), "about mail");
    EXPECT_EQ(q.value("EMPostEmail").toString(), "blog.post@example.test");
    EXPECT_EQ(q.value("EMUsername").toString(), SmtpUser);
    // The stored password is in protected form and holds no trace of the clear text.
    EXPECT_TRUE(Protect::isProtected(q.value("EMPassword").toString()));
    EXPECT_FALSE(q.value("EMPassword").toString().contains(SmtpPassword));
    EXPECT_EQ(q.value("EMPort").toInt(), smtp->port());
    EXPECT_EQ(q.value("FTPHost").toString(), "");

    // the main window shows it
    EXPECT_FALSE(w.pgBlogs->isHidden());
    EXPECT_TRUE(w.Label24->isHidden());
    EXPECT_EQ(w.DBEdit1->text(), "Mail Blog");
    EXPECT_EQ(w.stTitle->text(), "(1 of 1)");
    EXPECT_EQ(w.mnuCurrentBlog->title(), "Mail Blog");
    EXPECT_EQ(w.imgBlogPost->toolTip(), "Post via: EMAIL");
    EXPECT_FALSE(w.pEmail->isHidden());
    EXPECT_EQ(w.eEMPostEmail->text(), "blog.post@example.test");
    EXPECT_EQ(w.postEditor->blogId(), id);
    const auto record = w.GetCurrentBlog();
    EXPECT_EQ(record->Blog_id, id);
    ASSERT_TRUE(record->emailAccount);
    EXPECT_EQ(record->emailAccount->EMPassword, SmtpPassword);
    EXPECT_TRUE(boxes.messages.contains("Success: You have correctly configured a new Blog"));

    const QString out = TestSupport::screenshotFolder();
    // An empty screenshot folder ends the test here; pictures are made only when one is given.
    if (out.isEmpty())
        return;
    w.resize(1200, 760);
    w.BlogViewSettingsExecute();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(out + "/main-newblog-config.png"));
    w.ViewPostsExecute();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(out + "/main-newblog-posts.png"));
}

TEST_F(BlogCommandsTest, NewBloggerBlogPostingRemotely)
{
    BloggerTesting::BloggerServer server(box);
    blog("BL", "EMAIL", "Earlier");
    TfMain &w = show();
    withWizard(w.CreateBlog, [](TfNewBlog &wiz) {
        choose(wiz.rgBlogTypeItems, 0);
        wiz.AdvGlowButton7->click();
        choose(wiz.rgPostViaItems, 0);
        wiz.AdvGlowButton11->click();
        wiz.eUsername->setText(BloggerTesting::kUser);
        wiz.ePassword->setText(BloggerTesting::kPassword);
        wiz.AdvGlowButton4->click();
        ASSERT_EQ(wiz.currentPage(), NewBlog::Page::BloggerBlogs);
        // Row 1 of the server's blog list is chosen; its stored row is found by title below, and
        // its post address is compared with the one the server gives.
        wiz.lbBlogs->setCurrentRow(1);
        wiz.AdvGlowButton1->click();
        wiz.btnFinish->click();
        ASSERT_EQ(wiz.currentPage(), NewBlog::Page::Additional);
        wiz.AdvGlowButton9->click();
    });
    // The earlier blog plus the new one, which becomes current, second of two.
    ASSERT_EQ(blogCount(), 2);
    Db::Query q(QStringLiteral("select * from blogs where BlogTitle = 'Second Blog'"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("BlogType").toString(), "BL");
    EXPECT_EQ(q.value("PostVia").toString(), "XMLRPC");
    EXPECT_EQ(q.value("BlogPostURL").toString(), server.postUrl(1002));
    EXPECT_TRUE(Protect::isProtected(q.value("Password").toString()));
    // Unprotecting the column gives back the password typed into the wizard.
    EXPECT_EQ(Protect::unprotect(q.value("Password").toString()), BloggerTesting::kPassword);

    EXPECT_EQ(w.DBEdit1->text(), "Second Blog");
    EXPECT_EQ(w.stTitle->text(), "(2 of 2)");
    EXPECT_EQ(w.imgBlogType->toolTip(), "Blog Type: BLOGGER");
    EXPECT_EQ(w.imgBlogPost->toolTip(), "Post via: REMOTE CONTROL");
    EXPECT_TRUE(w.pEmail->isHidden());
    EXPECT_EQ(w.postEditor->blogId(), q.value("Blog_id").toInt());
}

TEST_F(BlogCommandsTest, NewBlogThatCannotBeStoredLeavesNoHalfMadeRow)
{
    const int earlier = blog("BL", "EMAIL", "Earlier");
    // A temp trigger aborts every insert into blogs with its own message, so storing the wizard's
    // blog fails inside the database.
    Db::Query(QStringLiteral("create temp trigger refuse_blog before insert on blogs"
                             " begin select raise(abort, 'disk says no'); end"))
        .exec();
    TfMain &w = show();
    withWizard(w.CreateBlog, [](TfNewBlog &wiz) { wordPressByEmail(wiz, QStringLiteral("Lost")); });
    // Dropped before the checks so the second wizard can store its blog.
    Db::Query(QStringLiteral("drop trigger refuse_blog")).exec();
    ASSERT_EQ(errorBoxes.size(), 1);
    // The single error box carries the database's message.
    EXPECT_TRUE(errorBoxes[0].contains("disk says no")) << errorBoxes[0].toStdString();
    EXPECT_EQ(blogCount(), 1);
    // The table is back in Browse with its one row and no half-made one open, and the earlier blog
    // stays current.
    EXPECT_EQ(w.tbBlogs.state(), Data::State::Browse);
    EXPECT_EQ(w.tbBlogs.rowCount(), 1);
    EXPECT_EQ(w.GetCurrentBlog()->Blog_id, earlier);
    // the window goes on: the next blog is stored
    withWizard(w.CreateBlog, [](TfNewBlog &wiz) { wordPressByEmail(wiz, QStringLiteral("Stored")); });
    EXPECT_EQ(blogCount(), 2);
    EXPECT_EQ(w.DBEdit1->text(), "Stored");
}

TEST_F(BlogCommandsTest, CancelledWizardLeavesTheTableAndThePreviousBlog)
{
    // The current blog is neither the first nor the last.
    blog("WP", "EMAIL", "First");
    const int earlier = blog("BL", "EMAIL", "Earlier");
    blog("WP", "EMAIL", "Last");
    // This body must survive, because the save question is answered No.
    const int post = Rows::post(earlier, "kept", "N");
    RecordingFeedback answers;
    // answerWith holds for every box until changed, so the save question asked before the wizard
    // gets No.
    answers.answerWith(MsgNo);
    TfMain &w = show();
    w.SpeedButton5Click();
    ASSERT_EQ(w.stTitle->text(), "(2 of 3)");
    w.setFeedback(&answers);
    // a changed post is offered for saving once, before the wizard
    w.postEditor->HTMLed2->setDocumentHTML("<p>changed</p>");
    withWizard(w.CreateBlog, [&](TfNewBlog &wiz) {
        // Changed inside the drive, so only the wizard's close question gets Yes.
        answers.answerWith(MsgYes);  // "close?" of the wizard
        // Escape brings up the wizard's close question; Yes then closes it.
        QTest::keyClick(&wiz, Qt::Key_Escape);
        EXPECT_FALSE(wiz.isVisible());
    });
    // Two boxes in order: the save question before the wizard opens, then the wizard's close
    // question.
    EXPECT_EQ(answers.messages,
              (QStringList{"Warning: Current post has been modified. Do you want to save it?",
                           "Warning: Would you like to close? The changes will not be saved."}));
    EXPECT_EQ(blogCount(), 3);
    EXPECT_EQ(w.tbBlogs.state(), Data::State::Browse);
    // Cancelling leaves the blog that was current, second of three.
    EXPECT_EQ(w.DBEdit1->text(), "Earlier");
    EXPECT_EQ(w.stTitle->text(), "(2 of 3)");
    EXPECT_EQ(w.GetCurrentBlog()->Blog_id, earlier);
    EXPECT_EQ(w.postEditor->tbArticles.text("Title"), "kept");
    EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {post}).toString(),
              "<p>body of kept</p>");
    EXPECT_TRUE(errorBoxes.isEmpty());
}

TEST_F(BlogCommandsTest, CancelledWizardWithoutAnyBlogEndsInTheNoBlogBox)
{
    TfMain &w = show();
    withWizard(w.CreateBlog, [](TfNewBlog &wiz) { QTest::keyClick(&wiz, Qt::Key_Escape); });
    EXPECT_EQ(blogCount(), 0);
    // With no blog after the cancel, the window reports it through the exception box.
    EXPECT_EQ(errorBoxes, QStringList{"No blogs available: please configure a new blog first"});
    EXPECT_EQ(w.tbBlogs.state(), Data::State::Browse);
    EXPECT_EQ(w.stTitle->text(), "(0 of 0)");
    EXPECT_TRUE(w.pgBlogs->isHidden());
    // with no blog there is nothing to edit
    errorBoxes.clear();
    // Triggered outside withWizard: a modal wizard would keep trigger() from returning, so
    // returning at all shows Edit refused before opening one.
    w.EditBlog->trigger();
    EXPECT_EQ(errorBoxes, QStringList{"No blogs available: please configure a new blog first"});
    EXPECT_EQ(blogCount(), 0);
}

TEST_F(BlogCommandsTest, EditChangesTheRowAndSwitchingFtpOffKeepsItsColumns)
{
    // Stored straight through Blogs::insertBlog, not through the wizard.
    BlogRecord r;
    TestSupport::sampleEmailBlog(r, smtp->port(), SmtpUser, SmtpPassword);
    r.emailAccount->EMPostEmail = "blog.post@example.test";
    r.ftpAccount->FTPUsername = "fu";
    r.ftpAccount->FTPPassword = "ftp-secret";
    r.ftpAccount->FTPRemoteFolder = "/img";
    const int id = Blogs::insertBlog(r);
    // SQLite's || gives NULL if any part is NULL, so a cleared column turns the whole text empty
    // and no longer matches.
    const auto ftpColumns = [id] {
        return Db::scalar(QStringLiteral("select FTPHost || '|' || FTPPort || '|' || FTPUsername || '|' || FTPPassword"
                                         " || '|' || FTPRemoteFolder from blogs where Blog_id = ?"),
                          {id})
            .toString();
    };
    const QString storedFtp = ftpColumns();
    TfMain &w = show();
    ASSERT_TRUE(w.cbFTP->isChecked());

    // cancelling changes nothing
    withWizard(w.EditBlog, [](TfNewBlog &wiz) {
        // The wizard is filled from the stored blog, the e-mail password in clear.
        EXPECT_EQ(wiz.eFTPHost->text(), "ftp.example");
        EXPECT_EQ(wiz.eEmailPassword->text(), SmtpPassword);
        QTest::keyClick(&wiz, Qt::Key_Escape);
    });
    EXPECT_EQ(w.tbBlogs.state(), Data::State::Browse);
    EXPECT_EQ(w.DBEdit1->text(), "Old Title");

    withWizard(w.EditBlog, [](TfNewBlog &wiz) {
        wiz.AdvGlowButton7->click();
        // The posting method chosen again is e-mail, as stored.
        choose(wiz.rgPostViaItems, 1);
        wiz.AdvGlowButton11->click();
        wiz.AdvGlowButton8->click();
        ASSERT_EQ(wiz.currentPage(), NewBlog::Page::FTP);
        // FTP is switched off in the wizard; the checks below still find the FTP columns unchanged
        // and the box ticked.
        wiz.cbUseFTP->setChecked(false);
        wiz.btnFinish->click();
        ASSERT_EQ(wiz.currentPage(), NewBlog::Page::Additional);
        wiz.eBlogTitle->setText("New Title");
        wiz.eBlogURL->setText("http://new.example/");
        wiz.AdvGlowButton9->click();
    });
    ASSERT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join(" | ").toStdString();
    EXPECT_EQ(w.tbBlogs.state(), Data::State::Browse);
    EXPECT_EQ(blogCount(), 1);
    EXPECT_EQ(Db::scalar(QStringLiteral("select BlogTitle from blogs where Blog_id = ?"), {id}).toString(), "New Title");
    EXPECT_EQ(Db::scalar(QStringLiteral("select BlogLink from blogs where Blog_id = ?"), {id}).toString(),
              "http://new.example/");
    EXPECT_EQ(ftpColumns(), storedFtp);
    // After the edit the password is stored protected again.
    EXPECT_TRUE(
        Protect::isProtected(Db::scalar(QStringLiteral("select EMPassword from blogs where Blog_id = ?"), {id}).toString()));
    // the bound controls show the new values at once, the blog keeps its FTP account
    EXPECT_EQ(w.DBEdit1->text(), "New Title");
    EXPECT_EQ(w.DBEdit11->text(), "http://new.example/");
    EXPECT_EQ(w.mnuCurrentBlog->title(), "New Title");
    EXPECT_TRUE(w.cbFTP->isChecked());
    EXPECT_EQ(w.GetCurrentBlog()->ftpAccount->FTPPassword, "ftp-secret");
}

TEST_F(BlogCommandsTest, EditThatChangesThePostingMethodShowsTheNewPanels)
{
    BloggerTesting::BloggerServer server(box);
    // A Blogger blog posting remotely, changed below to posting by e-mail.
    const int id = blog("BL", "XMLRPC", "Remote");
    TfMain &w = show();
    ASSERT_TRUE(w.pEmail->isHidden());
    ASSERT_EQ(w.imgBlogPost->toolTip(), "Post via: REMOTE CONTROL");
    withWizard(w.EditBlog, [](TfNewBlog &wiz) {
        wiz.AdvGlowButton7->click();
        choose(wiz.rgPostViaItems, 1);
        wiz.AdvGlowButton11->click();
        wiz.eUsername->setText(BloggerTesting::kUser);
        wiz.ePassword->setText(BloggerTesting::kPassword);
        // For a Blogger blog the login and the blog list come before the e-mail page, even when
        // posting by e-mail.
        wiz.AdvGlowButton4->click();
        ASSERT_EQ(wiz.currentPage(), NewBlog::Page::BloggerBlogs);
        wiz.lbBlogs->setCurrentRow(0);
        wiz.AdvGlowButton1->click();
        ASSERT_EQ(wiz.currentPage(), NewBlog::Page::Email);
        fillEmail(wiz, QStringLiteral("to@post.example"));
        wiz.AdvGlowButton8->click();
        ASSERT_EQ(wiz.currentPage(), NewBlog::Page::FTP);
        wiz.btnFinish->click();
        // No title is typed: the stored title is the chosen server blog's, which replaces
        // "Remote".
        wiz.AdvGlowButton9->click();
    });
    ASSERT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join(" | ").toStdString();
    EXPECT_EQ(Db::scalar(QStringLiteral("select PostVia from blogs where Blog_id = ?"), {id}).toString(), "EMAIL");
    EXPECT_EQ(w.DBEdit1->text(), "First & Best");
    EXPECT_EQ(w.eEMPostEmail->text(), "to@post.example");
    // the panels follow the new posting method at once
    EXPECT_FALSE(w.pEmail->isHidden());
    EXPECT_EQ(w.imgBlogPost->toolTip(), "Post via: EMAIL");
    EXPECT_EQ(w.postEditor->blogId(), id);
}

TEST_F(BlogCommandsTest, RemoveDeletesOnlyThatBlogAndLoadsTheNextOne)
{
    const int a = filledBlog("WP", "EMAIL", "A");
    const int b = filledBlog("BL", "XMLRPC", "B");
    // Counted before removal: both blogs' categories, expected unchanged afterwards.
    const int aCategories = count(QStringLiteral("select count(*) from categories"));
    RecordingFeedback answers;
    TfMain &w = show();
    w.setFeedback(&answers);
    ASSERT_EQ(w.GetCurrentBlog()->Blog_id, a);
    ASSERT_EQ(gridRows(), 2);

    // No to the question deletes nothing of A.
    answers.answerWith(MsgNo);
    w.RemoveBlog->trigger();
    EXPECT_EQ(answers.messages,
              QStringList{"Warning: You are about to delete the blog: A\r\n\r\nThe blog and all the "
                          "related informations (including posts) will be definitely deleted."
                          "\r\n\r\nContinue?"});
    EXPECT_EQ(belongings(a), (QList<int>{1, 3, 6, 1, 1, 1}));

    answers.answerWith(MsgYes);
    answers.messages.clear();
    w.RemoveBlog->trigger();
    // The question, then the success box.
    ASSERT_EQ(answers.messages.size(), 2);
    EXPECT_EQ(answers.messages[1], "Success: Blog deleted!");
    EXPECT_EQ(belongings(a), (QList<int>{0, 0, 0, 0, 0, 0}));
    // B keeps everything it had.
    EXPECT_EQ(belongings(b), (QList<int>{1, 3, 6, 1, 1, 1}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from categories")), aCategories) << "categories rows stay";

    // the remaining blog is loaded as after a move
    EXPECT_EQ(w.GetCurrentBlog()->Blog_id, b);
    EXPECT_EQ(w.DBEdit1->text(), "B");
    EXPECT_EQ(w.stTitle->text(), "(1 of 1)");
    EXPECT_EQ(w.mnuCurrentBlog->title(), "B");
    EXPECT_EQ(w.imgBlogType->toolTip(), "Blog Type: BLOGGER");
    EXPECT_EQ(w.postEditor->blogId(), b);
    EXPECT_EQ(w.postEditor->tbArticles.recordCount(), 1);
    EXPECT_EQ(w.postEditor->tbArticles.text("Title"), "BN");
    EXPECT_EQ(gridRows(), 1);
    // The queue view still lists B's queued post, named by its blog.
    EXPECT_EQ(cell(0, 0), "B") << "the queue view names the blog";

    // the last blog: the counter shows (0 of 0), the post list is empty
    w.RemoveBlog->trigger();
    // With the answer still Yes, the last blog goes too.
    EXPECT_EQ(blogCount(), 0);
    EXPECT_EQ(w.stTitle->text(), "(0 of 0)");
    EXPECT_EQ(w.postEditor->tbArticles.recordCount(), 0);
    EXPECT_EQ(gridRows(), 0);
    // Unlike an empty start, the blog pages stay on show, emptied.
    EXPECT_FALSE(w.pgBlogs->isHidden());
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join(" | ").toStdString();
    // and nothing of the removed blog shows: toolbar, menu, panels
    EXPECT_EQ(w.DBEdit1->text(), "");
    EXPECT_EQ(w.mnuCurrentBlog->title(), "current blog");
    for (QLabel *picture : {w.imgBlogType, w.imgBlogPost}) {
        EXPECT_TRUE(picture->pixmap().isNull()) << picture->objectName().toStdString();
        EXPECT_EQ(picture->toolTip(), "") << picture->objectName().toStdString();
    }
    for (QWidget *panel :
         {static_cast<QWidget *>(w.pWP), static_cast<QWidget *>(w.pEmail), static_cast<QWidget *>(w.postEditor->pCategories),
          static_cast<QWidget *>(w.postEditor->pAllTags), static_cast<QWidget *>(w.postEditor->pTags)})
        EXPECT_TRUE(panel->isHidden()) << panel->objectName().toStdString();
    EXPECT_EQ(w.postEditor->TV->topLevelItemCount(), 0);
    EXPECT_EQ(w.postEditor->blogId(), 0);
    // nothing left to remove
    w.RemoveBlog->trigger();
    // errorBoxes was empty up to here, so this is the only error.
    EXPECT_EQ(errorBoxes, QStringList{"No blogs available: please configure a new blog first"});
}

TEST_F(BlogCommandsTest, EmptyRemovesPostsOfEveryStatusAndTheQueueForgetsThem)
{
    const int a = filledBlog("BL", "XMLRPC", "A");
    const int b = filledBlog("BL", "XMLRPC", "B");
    RecordingFeedback answers;
    TfMain &w = show();
    w.setFeedback(&answers);
    ASSERT_EQ(gridRows(), 2);
    ASSERT_EQ(w.postEditor->tbArticles.recordCount(), 1);

    answers.answerWith(MsgNo);
    w.EmptyPost->trigger();
    EXPECT_EQ(answers.messages,
              QStringList{"Warning: All the articles related to the current blog will be deleted. Continue?"});
    // After No the blog still has its three articles.
    EXPECT_EQ(belongings(a)[1], 3);

    answers.answerWith(MsgYes);
    // The button runs the same command as the action, now answered Yes.
    w.btnEmpty->click();
    // Emptying removes articles and their tags but keeps the blog row, its link and its
    // replacement terms.
    EXPECT_EQ(belongings(a), (QList<int>{1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(belongings(b), (QList<int>{1, 3, 6, 1, 1, 1}));
    EXPECT_EQ(w.postEditor->tbArticles.recordCount(), 0);
    // Only B's queued post is left in the queue view.
    ASSERT_EQ(gridRows(), 1);
    EXPECT_EQ(cell(0, 0), "B");
    // One question per trigger, nothing more.
    EXPECT_EQ(answers.messages.size(), 2) << "no message after emptying";
}

TEST_F(BlogCommandsTest, EmptyWithoutABlogSaysWhy)
{
    TfMain &w = show();
    w.EmptyPostExecute();
    // With no blog the command fails; its error box is the second message recorded.
    ASSERT_EQ(boxes.messages.size(), 2);
    // The lead-in is fixed and the cause follows it.
    EXPECT_TRUE(boxes.messages[1].startsWith("Error: Unable to delete all the posts for the currrent blog: "))
        << boxes.messages[1].toStdString();
}

// --- Poster Engine page -------------------------------------------------------

struct EngineState {
    // Expected enabled state of Start, Stop and both Don't Post buttons, and the image index shown
    // by the LED and the queue button: 19 stopped, 18 running.
    bool send, stop, noPost;
    int image;
};

// noPost covers both Don't Post buttons; the trace names the step in a failure.
void expectState(TfMain &w, const EngineState &s, const char *where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(w.btnSend->isEnabled(), s.send);
    EXPECT_EQ(w.btnStop->isEnabled(), s.stop);
    EXPECT_EQ(w.btnNoPost->isEnabled(), s.noPost);
    EXPECT_EQ(w.btnNoPostAll->isEnabled(), s.noPost);
    EXPECT_EQ(w.btnLed->property("imageIndex").toInt(), s.image);
    EXPECT_EQ(w.btnQueue->property("imageIndex").toInt(), s.image);
}

TEST_F(MainWindowTest, StartRunStopStatesAndLog)
{
    TfMain &w = show();
    w.btnQueueClick();
    EXPECT_EQ(w.pgMain->currentWidget(), w.tabMainPoster);
    // Stopped: every button is enabled, Stop included.
    expectState(w, {true, true, true, 19}, "stopped at start");

    // Stop with no engine only logs its line.
    w.btnStopClick();
    // Stop with no engine writes its line and changes no button.
    EXPECT_TRUE(logged("Sender stopped by user request"));
    expectState(w, {true, true, true, 19}, "stop without engine");

    // A real mouse click, not a call of the handler.
    QTest::mouseClick(w.btnSend, Qt::LeftButton);
    // Running: Start and both Don't Post buttons are disabled; Stop stays enabled.
    expectState(w, {false, true, false, 18}, "running");
    EXPECT_TRUE(logged("Sender Started"));
    ASSERT_TRUE(waitUntil([&] { return logged("Nothing to do"); }));
    // The engine's status text also reaches status panel 1 and the tray hint.
    EXPECT_EQ(w.statusPanelText(1), "Nothing to do");
    EXPECT_EQ(w.trayHint(), "Nothing to do");

    QTest::mouseClick(w.btnStop, Qt::LeftButton);
    // Right after Stop the buttons keep the running state; they go back only once the engine has
    // ended.
    expectState(w, {false, true, false, 18}, "stop requested");
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
    expectState(w, {true, true, true, 19}, "stopped");
    EXPECT_TRUE(logged("Stopped - 1"));
    EXPECT_TRUE(logged("Sender Stopped"));

    // the log file of the run got the same lines
    const QString file = TestSupport::readFile(box.file("log1.txt"));
    // The run's lines are in log1.txt in the sandbox, each ended by CR LF.
    EXPECT_TRUE(file.contains(" ] - Sender Started\r\n"));
    EXPECT_TRUE(file.contains(" ] - Nothing to do\r\n"));

    // back to the blog page that was shown
    w.AdvGlowButton22Click();
    // AdvGlowButton22 returns to the blog page and its posts tab, where the test started.
    EXPECT_EQ(w.pgMain->currentWidget(), w.tabMainBlog);
    EXPECT_EQ(w.pgBlogs->currentWidget(), w.tsPosts);
}

TEST_F(MainWindowTest, StartBuildsOneConnectorPerBlogOfItsType)
{
    blog("BL", "XMLRPC", "b1");
    blog("WP", "XMLRPC", "w1");
    blog("WP", "EMAIL", "w2");
    blog("XX", "XMLRPC", "odd");
    // Each call of the Blogger factory records its blog id here.
    QStringList made;
    // The fake is always logged in and returns 1 for every post, so it needs no server.
    struct FakeBlogger : BloggerConnector {
        int id;
        explicit FakeBlogger(int i) : id(i) {}
        int GetBlogId() const override { return id; }
        bool IsLogged() const override { return true; }
        bool Login(const QString &, const QString &) override { return true; }
        int PostEntry(const QString &, const QString &, const QString &, const QStringList &, const QDate &) override
        {
            return 1;
        }
    };
    TfMain::connectorFactory.blogger = [&](int id, Feedback &) -> std::unique_ptr<BloggerConnector> {
        made << QStringLiteral("BL %1").arg(id);
        return std::make_unique<FakeBlogger>(id);
    };
    TfMain &w = show();
    w.btnSendClick();
    // Only the "BL" blog gets a connector: no WordPress factory is set, and "XX" matches neither
    // kind.
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(w.engine.bloggers.size(), 1u);
    EXPECT_EQ(w.engine.wordpress.size(), 0u);  // no WordPress factory installed
    w.btnStopClick();
    // The engine is stopped and waited for so it does not outlive the window.
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
}

TEST_F(MainWindowTest, DontPostSelectedAndAll)
{
    const int a = blog("WP", "XMLRPC", "A");
    const int b = blog("BL", "XMLRPC", "B");
    const int r1 = Rows::post(a, "a1", "R");
    const int r2 = Rows::post(b, "b1", "R");
    const int r3 = Rows::post(b, "b2", "R");
    const int p = Rows::post(a, "done", "P");
    TfMain &w = show();
    w.btnQueueClick();
    EXPECT_EQ(w.lCount->text(), "3 posts in queue");
    // Three queued posts; the posted one is not in the queue.
    ASSERT_EQ(gridRows(), 3);
    EXPECT_EQ(cell(0, 0), "A");
    EXPECT_EQ(cell(0, 2), "XMLRPC");

    // select the second row in the grid, then Don't Post Selected
    w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(1, 1));
    // Choosing a grid row moves tbViewArticles to its post; row 1 here is r2.
    const int selected = w.tbViewArticles.value("Article_id").toInt();
    EXPECT_EQ(selected, r2);
    // Only the chosen post goes back to the editor.
    QTest::mouseClick(w.btnNoPost, Qt::LeftButton);
    EXPECT_EQ(Rows::status(r2), "N");
    EXPECT_EQ(Rows::status(r1), "R");
    EXPECT_EQ(w.lCount->text(), "2 posts in queue");

    // Don't Post All answered No changes nothing; Yes takes all back
    boxes.messages.clear();
    // A second recorder answering No, swapped in for this command only.
    RecordingFeedback sayNo;
    sayNo.answerWith(MsgNo);
    w.setFeedback(&sayNo);
    w.btnNoPostAllClick();
    EXPECT_EQ(sayNo.messages, QStringList{"Warning: All the posts will be placed in the editor again.\r\n\r\nContinue?"});
    EXPECT_EQ(Rows::status(r1), "R");
    // boxes answers Yes, so this time Don't Post All runs.
    w.setFeedback(&boxes);
    w.btnNoPostAllClick();
    EXPECT_EQ(Rows::status(r1), "N");
    EXPECT_EQ(Rows::status(r3), "N");
    // Posted posts stay posted.
    EXPECT_EQ(Rows::status(p), "P");
    EXPECT_EQ(w.lCount->text(), "0 posts in queue");
    EXPECT_EQ(gridRows(), 0);
    // the editor's list of the current blog got its post back
    EXPECT_EQ(w.postEditor->tbArticles.recordCount(), 1);

    // with an empty queue Don't Post Selected does nothing
    w.SpeedButton6Click();
    // With the queue empty SpeedButton6 finds no post to take back.
    EXPECT_EQ(Rows::status(r1), "N");
}

// Posts in doubt (they may be on their blogs) show their reason in the
// queue view's "In Doubt" column and are named in a box at Start; the user
// decides for each: published, sent again, or out of the queue.
TEST_F(MainWindowTest, PostsInDoubtAreShownAndWaitForTheUsersDecision)
{
    const int a = blog("XX", "XMLRPC", "A");  // no connector: the engine sends nothing
    const int published = Rows::post(a, "on the blog", "R");
    const int again = Rows::post(a, "not on the blog", "R");
    const int out = Rows::post(a, "not wanted", "R");
    const int plain = Rows::post(a, "plain", "R");
    // Each of three posts is claimed for the blog, then held with a reason, which puts it in
    // doubt; plain stays an ordinary queued post.
    for (int id : {published, again, out}) {
        ASSERT_TRUE(InDoubt::claim(id, a));
        InDoubt::hold(id, QStringLiteral("no answer after the message"));
    }
    TfMain &w = show();
    w.btnQueueClick();
    ASSERT_EQ(gridRows(), 4);
    const int doubt = InDoubtColumn;
    EXPECT_EQ(w.DBGrid1->model()->headerData(doubt, Qt::Horizontal).toString(), "In Doubt");
    // The reason given to hold fills the In Doubt cell; an ordinary post's cell is empty.
    EXPECT_EQ(cell(rowOf("on the blog"), doubt), "no answer after the message");
    EXPECT_EQ(cell(rowOf("plain"), doubt), "");

    // Start names them, then runs; they stay held.
    QTest::mouseClick(w.btnSend, Qt::LeftButton);
    ASSERT_FALSE(boxes.messages.isEmpty());
    // The last box recorded is Start's warning.
    const QString startBox = boxes.messages.last();
    EXPECT_TRUE(startBox.startsWith("Warning: These posts may already be on their blogs. They are not sent until you "
                                    "decide (Mark Published, Send Again or Don't Post Selected):"));
    // Each post in doubt is named on its own line with its title and blog; the rest of the line is
    // not compared.
    for (const char *title : {"on the blog", "not on the blog", "not wanted"})
        EXPECT_TRUE(startBox.contains(QStringLiteral("\r\n\"%1\" (blog \"A\", sent ").arg(QLatin1String(title)))) << title;
    EXPECT_FALSE(startBox.contains("plain"));
    ASSERT_TRUE(waitUntil([&] { return logged("Nothing to do"); }));
    // While the engine runs the decision buttons are disabled.
    EXPECT_FALSE(w.btnMarkPublished->isEnabled());
    EXPECT_FALSE(w.btnSendAgain->isEnabled());
    w.btnStopClick();
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
    EXPECT_TRUE(w.btnMarkPublished->isEnabled());
    // The run did not release them: all three are still in doubt.
    EXPECT_EQ(InDoubt::list().size(), 3u);
    EXPECT_EQ(Rows::status(plain), "R");  // a type without a connector sends nothing

    // ASSERT in this lambda leaves only the lambda; the checks after it still run.
    const auto select = [&](const QString &title) {
        const int r = rowOf(title);
        ASSERT_GE(r, 0) << title.toStdString();
        w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(r, 1));
    };
    select("on the blog");
    QTest::mouseClick(w.btnMarkPublished, Qt::LeftButton);
    // Mark Published sets status P, dates the post today by Clock, and takes it out of the queue
    // view.
    EXPECT_EQ(Rows::status(published), "P");
    EXPECT_EQ(Rows::publishOn(published), Clock::today());
    EXPECT_EQ(gridRows(), 3);

    select("not on the blog");
    QTest::mouseClick(w.btnSendAgain, Qt::LeftButton);
    // Send Again leaves the post queued and clears its In Doubt cell.
    EXPECT_EQ(Rows::status(again), "R");
    EXPECT_EQ(cell(rowOf("not on the blog"), doubt), "");

    select("not wanted");
    QTest::mouseClick(w.btnNoPost, Qt::LeftButton);
    // Don't Post Selected on a post in doubt puts it back to N and ends its doubt.
    EXPECT_EQ(Rows::status(out), "N");
    EXPECT_TRUE(InDoubt::list().empty());
    // With all three decided, no row is left in the sending table.
    EXPECT_EQ(Db::scalar("select count(*) from sending").toInt(), 0);

    // a post that is not in doubt: nothing changes, the box says why
    select("plain");
    boxes.messages.clear();
    QTest::mouseClick(w.btnMarkPublished, Qt::LeftButton);
    EXPECT_EQ(boxes.messages, QStringList{"Info: The selected post is not in doubt."});
    EXPECT_EQ(Rows::status(plain), "R");
    // Mark Published logged a line naming the post and its blog.
    EXPECT_TRUE(logged("The post \"on the blog\" of the blog \"A\" was marked published"));
}

// Another copy of the program sends on the same file (both run where the
// lock beside the database cannot be made): a post it has claimed is being
// sent, not in doubt. This copy's queue shows it so, Start's box does not
// name it, and Send Again, Mark Published and Don't Post Selected on it are
// refused with a box that says another copy is sending it; Don't Post All
// leaves it queued. Once that copy is gone (killed with the message on the
// server), the post is in doubt like any other, and it reached the server
// once.
TEST_F(MainWindowTest, APostAnotherCopyIsSendingIsShownAsBeingSentAndLeftAlone)
{
    // The peer stores each message in the mail folder and then stalls instead of answering.
    QDir(box.path()).mkpath("mail");
    TestSupport::Peer smtp(QStringLiteral("smtp_server.py"), {"--maildir", box.file("mail"), "--stall-after-store"});
    const int id = mailBlog(smtp.port());
    const int sent = Rows::post(id, "sent elsewhere");
    // startChildEngine runs the other copy's engine as a child process on the same database file.
    auto other = startChildEngine(QStringLiteral(ENGINE_CHILD), box.databaseFile(), 100);
    // The other copy has claimed it and handed it to the server, whose answer does not come.
    ASSERT_TRUE(waitUntil([&] { return TestSupport::receivedMail(box.file("mail")).size() == 1; }, 20000));
    const int queued = Rows::post(id, "queued here", "R", QDate(2099, 1, 1));  // not due: nobody sends it

    TfMain &w = show();
    w.btnQueueClick();
    ASSERT_EQ(gridRows(), 2);
    const int doubt = InDoubtColumn;
    // A post another copy holds reads "being sent" in the In Doubt column.
    EXPECT_EQ(cell(rowOf("sent elsewhere"), doubt), "being sent");
    EXPECT_EQ(cell(rowOf("queued here"), doubt), "");

    const QString refusal = QStringLiteral("Warning: The post \"sent elsewhere\" is being sent by another copy of the"
                                           " program right now: it cannot be changed until it has been sent.");
    // Each decision button on that post is refused with the same box and changes nothing: status
    // R, still listed as being sent.
    for (QPushButton *button : {w.btnSendAgain, w.btnMarkPublished, w.btnNoPost}) {
        SCOPED_TRACE(button->text().toStdString());
        w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(rowOf("sent elsewhere"), 1));
        boxes.messages.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(boxes.messages, QStringList{refusal});
        EXPECT_EQ(Rows::status(sent), "R");
        ASSERT_TRUE(InDoubt::find(sent));
        EXPECT_TRUE(InDoubt::find(sent)->beingSent);
    }
    boxes.messages.clear();
    w.btnNoPostAllClick();  // answered Yes
    EXPECT_EQ(Rows::status(queued), "N");
    EXPECT_EQ(Rows::status(sent), "R");
    // The last box counts the posts left queued because another copy is sending them.
    EXPECT_EQ(boxes.messages.last(),
              "Warning: 1 posts are being sent by another copy of the program: they stay in the queue.");

    // Start names no post in doubt, and this copy's engine leaves the post alone.
    boxes.messages.clear();
    w.btnSendClick();
    ASSERT_TRUE(waitUntil([&] { return logged("Nothing to do"); }));
    w.btnStopClick();
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
    // No box at Start, and nothing in doubt for this copy.
    EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join('\n').toStdString();
    EXPECT_TRUE(InDoubt::list().empty());

    // The other copy ends without an answer: now the post is in doubt.
    other->kill();
    ASSERT_TRUE(other->waitForFinished(10000));
    // Reread so the view picks up the state after the other copy has gone; the post now shows the
    // interrupted reason.
    w.RefreshQueueView();
    EXPECT_EQ(cell(rowOf("sent elsewhere"), doubt), InDoubt::interruptedReason());
    ASSERT_EQ(InDoubt::list().size(), 1u);
    w.btnSendClick();
    ASSERT_FALSE(boxes.messages.isEmpty());
    // Now Start names it among the posts in doubt.
    EXPECT_TRUE(boxes.messages.first().contains("\r\n\"sent elsewhere\" (blog \"Mail blog\", sent "));
    w.btnStopClick();
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
    // Still one message on the peer: the post in doubt was not sent again.
    EXPECT_EQ(TestSupport::receivedMail(box.file("mail")).size(), 1);
}

TEST_F(MainWindowTest, QueueCommandsOfferAChangedPostBeforeTheListIsReadAgain)
{
    const int a = blog("BL", "XMLRPC", "A");
    const int mine = Rows::post(a, "mine", "N");
    Rows::post(a, "q1", "R");
    Rows::post(a, "q2", "R");
    TfMain &w = show();
    // Each row names a queue command and runs it; both read the editor's list again afterwards.
    const struct {
        const char *name;
        std::function<void()> run;
    } commands[] = {
        {"Don't Post Selected", [&] { w.SpeedButton6Click(); }},
        {"Don't Post All", [&] { w.btnNoPostAllClick(); }},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        const QString text = QStringLiteral("<p>changed before %1</p>").arg(QLatin1String(command.name));
        w.postEditor->HTMLed2->setDocumentHTML(text);
        // A fresh recorder per command holds only that command's boxes; its default answer leads
        // to a save, as the stored body shows.
        RecordingFeedback yes;
        w.setFeedback(&yes);
        command.run();
        w.setFeedback(&boxes);
        EXPECT_TRUE(yes.messages.contains("Warning: Current post has been modified. Do you want to save it?"))
            << yes.messages.join(" / ").toStdString();
        EXPECT_EQ(Db::scalar("select Body from articles where Article_id = ?", {mine}).toString(), text);
        // After the list is read again the same post stays current, with the saved text in the
        // editor.
        EXPECT_EQ(w.postEditor->tbArticles.value("Article_id").toInt(), mine) << "the post stays current";
        EXPECT_EQ(w.postEditor->HTMLed2->DocumentHTML(), text);
    }
}

TEST_F(MainWindowTest, QueueCommandsAreRefusedWhileTheEngineRuns)
{
    const int a = blog("WP", "XMLRPC", "A");
    // Dated far ahead, so the post is not due during the run.
    const int r1 = Rows::post(a, "a1", "R", QDate(2099, 1, 1));
    // a WordPress blog without a connector would stop the engine: give it one that waits
    struct SlowWp : WordPressConnector {
        int id;
        explicit SlowWp(int i) : id(i) {}
        int GetBlogId() const override { return id; }
        int NewPost(const QString &, const QString &, const QString &, const QString &, const QStringList &,
                    const QStringList &, const QStringList *, const QDate &) override
        {
            return 0;
        }
    };
    Db::Query(QStringLiteral("update blogs set PostVia = 'EMAIL' where Blog_id = ?"), {a}).exec();  // never due
    TfMain &w = show();
    w.btnSendClick();
    // The engine runs, so every command below must be refused.
    ASSERT_TRUE(w.engineRunning());
    w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(0, 0));
    w.SpeedButton6Click();
    w.btnNoPostAllClick();
    EXPECT_EQ(Rows::status(r1), "R");
    // removing or emptying a blog is refused the same way; each refusal says which command
    bool removed = false, emptied = false;
    // The hooks show whether removing or emptying would have run; a refused command must not reach
    // them.
    w.hooks.removeBlog = [&] { removed = true; };
    w.hooks.emptyPosts = [&] { emptied = true; };
    w.RemoveBlog->trigger();
    w.EmptyPost->trigger();
    EXPECT_FALSE(removed);
    EXPECT_FALSE(emptied);
    const QString running = QStringLiteral("Warning: The Poster Engine is running: stop it before ");
    // Four refusals, one per command in the order run, each naming its command.
    EXPECT_EQ(boxes.messages,
              (QStringList{running + "taking the selected post out of the queue.",
                           running + "taking all the posts out of the queue.", running + "removing the blog.",
                           running + "emptying the posts of the blog."}));
    w.btnStopClick();
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
    w.RemoveBlog->trigger();
    // Once the engine has stopped, removing is allowed and reaches its hook.
    EXPECT_TRUE(removed);
}

TEST_F(MainWindowTest, CounterWithThreeHundredQueuedPosts)
{
    const int a = blog("WP", "EMAIL", "A");
    {
        // One transaction around the 300 inserts, written with a single commit.
        Db::Transaction t;
        for (int i = 0; i < 300; ++i)
            Rows::post(a, QStringLiteral("p%1").arg(i), "R", QDate(2099, 1, 1));
        t.commit();
    }
    TfMain &w = show();
    // Counter and grid show all 300 rows right after start.
    EXPECT_EQ(w.lCount->text(), "300 posts in queue");
    EXPECT_EQ(gridRows(), 300);
    // A reread gives the same count.
    w.RefreshQueueView();
    EXPECT_EQ(w.lCount->text(), "300 posts in queue");
}

TEST_F(MainWindowTest, PublishAndQueueBlogPosts)
{
    const int a = blog("BL", "XMLRPC", "A");
    const int n1 = Rows::post(a, "first", "N");
    const int n2 = Rows::post(a, "second", "N");
    TfMain &w = show();
    TPostEditor &e = *w.postEditor;
    ASSERT_EQ(e.tbArticles.recordCount(), 2);

    // Publish stores what the editor holds first
    e.HTMLed2->setDocumentHTML("<p>edited first</p>");
    // Publish stores what the editor holds first, then queues the post.
    w.btnPubClick();
    EXPECT_EQ(Rows::status(n1), "R");
    EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {n1}).toString(),
              "<p>edited first</p>");
    // The queued post leaves the editor's list.
    EXPECT_EQ(e.tbArticles.recordCount(), 1);
    EXPECT_EQ(w.lCount->text(), "1 posts in queue");
    EXPECT_EQ(w.ballLog->control(), e.btnPubLittle);
    EXPECT_EQ(w.ballLog->pos(), e.btnPubLittle->mapToGlobal(QPoint(0, 0)));  // at its left and top
    EXPECT_EQ(w.ballLog->title(), "Info");
    EXPECT_EQ(w.ballLog->text(), "Post + \"first\" has been sent to the queue for publishing");

    // Queues the blog's remaining N posts, one here, and reports the count in a balloon at Post
    // All.
    EXPECT_TRUE(w.QueueBlogPosts(a));
    EXPECT_EQ(Rows::status(n2), "R");
    EXPECT_EQ(w.ballLog->control(), w.btnPublishAll);
    EXPECT_EQ(w.ballLog->text(), "1 posts have been queued");
    EXPECT_EQ(e.tbArticles.recordCount(), 0);
    EXPECT_EQ(w.lCount->text(), "2 posts in queue");

    // a failing status change: its error box, then the error balloon
    Rows::post(a, "third", "N");
    // setBlog reloads the editor's list, which brings in "third".
    e.setBlog(a);
    // The trigger refuses only updates that change Status, so storing the body works while
    // queueing fails.
    Db::Query(QStringLiteral("create temp trigger refuse before update on articles when new.Status <> old.Status"
                             " begin select raise(abort, 'locked'); end"))
        .exec();
    w.btnPubClick();
    // One error box for the failed status change, then the balloon turns to Error and names the
    // post.
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_TRUE(boxes.messages[0].startsWith("Error: Unable to change status for the currrent post: "));
    EXPECT_EQ(w.ballLog->title(), "Error");
    EXPECT_EQ(w.ballLog->text(), "Unable to queue post \"third\"");
    EXPECT_EQ(e.tbArticles.recordCount(), 1);
    // QueueBlogPosts reports the failure by returning false, after one more error box.
    EXPECT_FALSE(w.QueueBlogPosts(a));
    EXPECT_EQ(boxes.messages.size(), 2);
}

// --- the post editor page, end to end -------------------------------------------

TEST_F(MainWindowTest, PostWrittenInTheEditorIsTaggedQueuedAndSentByMail)
{
    QDir(box.path()).mkpath("mail");
    TestSupport::Peer smtp(QStringLiteral("smtp_server.py"), {"--maildir", box.file("mail")});
    blog("BL", "XMLRPC", "Other blog");
    const int id = blog("WP", "EMAIL", "Mail blog");
    // Like mailBlog, but made second, after a Blogger blog, so Next moves to it.
    Db::Query(QStringLiteral("update blogs set EMHost = '127.0.0.1', EMPort = ?, EMUsername = 'poster',"
                             " EMPassword = '', EMEmailAddress = 'me@example.test',"
                             " EMPostEmail = 'blog@example.test', EMUseSSL = 0 where Blog_id = ?"),
              {smtp.port(), id})
        .exec();
    TfMain &w = show();
    TPostEditor &e = *w.postEditor;
    EXPECT_EQ(w.pgBlogs->currentWidget(), w.tsPosts);
    // The posts page is the editor widget itself.
    EXPECT_EQ(w.tsPosts, static_cast<QWidget *>(&e));
    w.SpeedButton5Click();
    ASSERT_EQ(w.currentBlogId(), id);
    // The e-mail blog has no posts yet.
    EXPECT_EQ(e.lArtCount->text(), "Article 0 of 0");

    // New post: title typed, body written, saved with the button
    QTest::mouseClick(e.AdvGlowButton15, Qt::LeftButton);
    QTest::keyClicks(e.DBEdit7, "Hello from the editor");
    e.HTMLed2->setDocumentHTML("<p>Written in <b>Quillora</b></p>");
    QTest::mouseClick(e.SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(e.tbArticles.recordCount(), 1);
    // The new row's id, read from the editor's list, is used by every check below.
    const int post = e.tbArticles.value("Article_id").toInt();
    EXPECT_EQ(Db::scalar(QStringLiteral("select Blog_id from articles where Article_id = ?"), {post}).toInt(), id);
    EXPECT_EQ(Db::scalar(QStringLiteral("select Title from articles where Article_id = ?"), {post}).toString(),
              "Hello from the editor");
    EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {post}).toString(),
              "<p>Written in <b>Quillora</b></p>");
    EXPECT_EQ(Rows::status(post), "N");
    EXPECT_EQ(e.lArtCount->text(), "Article 1 of 1");

    // a tag typed into the tag entry
    e.eTag->setText("greetings");
    // Return in the tag entry stores the tag at once and lists it.
    QTest::keyClick(e.eTag, Qt::Key_Return);
    EXPECT_EQ(Db::scalar(QStringLiteral("select tag from tags where post_id = ?"), {post}).toString(), "greetings");
    ASSERT_EQ(e.lTags->count(), 1);
    EXPECT_EQ(e.lTags->item(0)->text(), "greetings");

    // Publish: out of the editor's list and into the queue grid
    QTest::mouseClick(e.btnPubLittle, Qt::LeftButton);
    // btnPubLittle queued the post: status R, gone from the editor's list.
    EXPECT_EQ(Rows::status(post), "R");
    EXPECT_EQ(e.tbArticles.recordCount(), 0);
    EXPECT_EQ(w.ballLog->text(), "Post + \"Hello from the editor\" has been sent to the queue for publishing");
    w.btnQueueClick();
    ASSERT_EQ(gridRows(), 1);
    EXPECT_EQ(cell(0, 0), "Mail blog");
    EXPECT_EQ(cell(0, 1), "Hello from the editor");
    EXPECT_EQ(cell(0, 2), "EMAIL");
    EXPECT_EQ(w.lCount->text(), "1 posts in queue");

    // Start sends it by mail and marks it posted
    QTest::mouseClick(w.btnSend, Qt::LeftButton);
    // The wait ends only once the post is posted and the queue grid is empty again.
    ASSERT_TRUE(waitUntil([&] { return Rows::status(post) == "P" && gridRows() == 0; }, 20000));
    EXPECT_TRUE(logged("Message Sent! Post Done :)"));
    w.btnStopClick();
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
    const auto mails = TestSupport::receivedMail(box.file("mail"));
    ASSERT_EQ(mails.size(), 1);
    // receivedMail gives each stored message with a parsed part: subject is the post's title, body
    // holds its text.
    const QJsonObject parsed = mails[0]["parsed"].toObject();
    EXPECT_EQ(parsed["subject"].toString(), "Hello from the editor");
    EXPECT_TRUE(parsed["body"].toString().contains("Quillora")) << parsed["body"].toString().toStdString();
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join("\n").toStdString();
    // No box at all for the whole run.
    EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join("\n").toStdString();
}

TEST_F(MainWindowTest, PostAllQueuesTheBlogsEditorPostsFromThePostsPage)
{
    const int id = blog("BL", "XMLRPC", "Blogger blog");
    const int other = blog("BL", "XMLRPC", "Second blog");
    const int p1 = Rows::post(id, "one", "N");
    const int p2 = Rows::post(id, "two", "N");
    const int p3 = Rows::post(other, "elsewhere", "N");
    TfMain &w = show();
    TPostEditor &e = *w.postEditor;
    // For a Blogger blog the editor shows the tag panel but not the category panel.
    EXPECT_FALSE(e.pAllTags->isHidden());  // a Blogger blog takes tags
    EXPECT_TRUE(e.pCategories->isHidden());
    // the blog's commands sit in the editor's toolbar
    EXPECT_TRUE(e.isAncestorOf(w.btnPublishAll));
    // The blog's commands sit in the editor's toolbar; Schedule and Shuffle take their actions.
    EXPECT_EQ(w.btnPublishAll->text(), "Post All");
    EXPECT_EQ(w.btnSchedule->defaultAction(), w.SchedulaPost);
    EXPECT_EQ(w.btnShuffle->defaultAction(), w.ShufflePosts);

    // Post All queues only this blog's N posts.
    QTest::mouseClick(w.btnPublishAll, Qt::LeftButton);
    EXPECT_EQ(Rows::status(p1), "R");
    EXPECT_EQ(Rows::status(p2), "R");
    EXPECT_EQ(Rows::status(p3), "N");
    EXPECT_EQ(e.tbArticles.recordCount(), 0);
    EXPECT_EQ(w.ballLog->text(), "2 posts have been queued");
    EXPECT_EQ(w.lCount->text(), "2 posts in queue");
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join("\n").toStdString();

    // the deletion command removes one post of one blog
    EXPECT_TRUE(w.DeletePost(other, p3));
    // DeletePost takes the blog and the post, and the row is gone.
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from articles where Article_id = ?"), {p3}).toInt(), 0);
}

TEST_F(MainWindowTest, ScheduleActionDatesTheBlogsPostsThroughTheProgramsIntervalDialog)
{
    const int id = blog("BL", "XMLRPC", "Scheduled blog");
    const int other = blog("BL", "XMLRPC", "Untouched blog");
    const int p1 = Rows::post(id, "one", "N");
    const int p2 = Rows::post(id, "two", "N");
    const int p3 = Rows::post(id, "three", "N");
    const int elsewhere = Rows::post(other, "elsewhere", "N");
    TfMain &w = show();
    // A real interval dialog, built with the recorder, replaces the editor's own through
    // fInterval.
    TfInterval dialog(boxes);
    w.postEditor->fInterval = &dialog;
    const QDate start = QDate::currentDate().addDays(10);
    // Queued for the event loop, so it runs once the action's dialog is up and waiting: one post
    // every one day from start, then Apply.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.postfrom->setValue(1);
        dialog.postto->setValue(1);
        dialog.giornifrom->setValue(1);
        dialog.giornito->setValue(1);
        dialog.date->setDate(start);
        dialog.btnApplyClick();
    });
    w.SchedulaPost->trigger();
    // The dialog names the current blog.
    EXPECT_TRUE(dialog.lBlog->text().contains("Scheduled blog")) << dialog.lBlog->text().toStdString();
    QSet<QDate> days;
    for (const int post : {p1, p2, p3}) {
        const QDate day = Rows::publishOn(post);
        ASSERT_TRUE(day.isValid()) << post;
        EXPECT_GE(day, start);
        days << day;
    }
    // One post a day from start gives three different days, none before it.
    EXPECT_EQ(days.size(), 3);  // one post a day
    // Another blog's posts get no date.
    EXPECT_FALSE(Rows::publishOn(elsewhere).isValid());
    // the editor's list shows the new dates
    EXPECT_EQ(w.postEditor->tbArticles.value("PublishOn").toDate(), Rows::publishOn(p1));
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join("\n").toStdString();
}

TEST_F(MainWindowTest, PlanningPageShowsTheCurrentBlogsChart)
{
    const int id = blog("BL", "XMLRPC", "Planned");
    // A post due later and one posted earlier give the chart points to draw.
    Rows::post(id, "a", "N", QDate::currentDate().addDays(2));
    Rows::post(id, "b", "P", QDate::currentDate().addDays(-2));
    TfMain &w = show();
    w.btnViewPlanning->click();
    EXPECT_EQ(w.pgBlogs->currentWidget(), w.tabPlanning);
    EXPECT_EQ(w.planning->parentWidget(), w.tabPlanning);
    // At least one series has points and the average label is filled.
    EXPECT_GT(w.planning->Series1->count() + w.planning->Series2->count(), 0);
    EXPECT_FALSE(w.planning->lAverage->text().isEmpty());
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join("\n").toStdString();
}

TEST_F(MainWindowTest, BalloonTitlesByIconCode)
{
    TfMain &w = show();
    // 16, 48 and 64 give Error, Warning and Info; any other code, such as 7, gives Info.
    const std::tuple<int, BalloonIcon, const char *> cases[] = {{16, BalloonIcon::Error, "Error"},
                                                                {48, BalloonIcon::Warning, "Warning"},
                                                                {64, BalloonIcon::Info, "Info"},
                                                                {7, BalloonIcon::Info, "Info"}};
    for (const auto &[code, icon, title] : cases) {
        // Each call shows the balloon again at btnSend for 4000 ms.
        w.ShowBalloon(w.btnSend, "text", static_cast<BalloonIcon>(code));
        EXPECT_EQ(w.ballLog->icon(), icon) << code;
        EXPECT_EQ(w.ballLog->title(), title);
        EXPECT_EQ(w.ballLog->duration(), 4000);
        EXPECT_TRUE(w.ballLog->isVisible());
    }
}

TEST_F(MainWindowTest, EmailPostIsSentAndTheGridEmpties)
{
    QDir(box.path()).mkpath("mail");
    TestSupport::Peer smtp(QStringLiteral("smtp_server.py"), {"--maildir", box.file("mail")});
    // A blog that posts by e-mail through the peer.
    const int id = mailBlog(smtp.port());
    // With only a title Rows::post makes a queued post, as the single grid row shows.
    const int post = Rows::post(id, "Hello by mail");
    TfMain &w = show();
    w.btnQueueClick();
    ASSERT_EQ(gridRows(), 1);
    EXPECT_EQ(w.lCount->text(), "1 posts in queue");
    w.btnSendClick();
    // Waits for the post to be posted and the queue grid to empty.
    ASSERT_TRUE(waitUntil([&] { return Rows::status(post) == "P" && gridRows() == 0; }, 20000));
    EXPECT_EQ(w.lCount->text(), "0 posts in queue");
    EXPECT_TRUE(logged("Message Sent! Post Done :)"));
    w.btnStopClick();
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
    const auto mails = TestSupport::receivedMail(box.file("mail"));
    ASSERT_EQ(mails.size(), 1);
    // The peer got exactly one message, with the post's title as subject.
    EXPECT_EQ(mails[0]["parsed"].toObject()["subject"].toString(), "Hello by mail");
}

TEST_F(MainWindowTest, ConnectorStatusTextsReachTheLogFromTheWorker)
{
    const int a = blog("WP", "XMLRPC", "WP blog");
    Rows::post(a, "wp post", "R");
    // From inside NewPost, on the engine's worker, this connector sets a status text and shows a
    // box through the Feedback it was given, then returns 1.
    struct TalkingWp : WordPressConnector {
        int id;
        Feedback &fb;
        TalkingWp(int i, Feedback &f) : id(i), fb(f) {}
        int GetBlogId() const override { return id; }
        int NewPost(const QString &, const QString &, const QString &title, const QString &, const QStringList &,
                    const QStringList &, const QStringList *, const QDate &) override
        {
            fb.status(QStringLiteral("Posting ") + title);
            fb.message(QStringLiteral("a box from the worker"), QStringLiteral("Info"), MsgIcon::Information, MsgOk);
            return 1;
        }
    };
    // Every WordPress blog gets this connector; the factory's other arguments are ignored.
    TfMain::connectorFactory.wordpress = [](int id, const QString &, const QString &, int, bool,
                                            Feedback &fb) -> std::unique_ptr<WordPressConnector> {
        return std::make_unique<TalkingWp>(id, fb);
    };
    TfMain &w = show();
    w.btnSendClick();
    // The wait ends once the log shows the post went through.
    ASSERT_TRUE(waitUntil([&] { return logged("Post OK!"); }));
    // The status text set on the worker reaches eStatus and the log.
    EXPECT_EQ(w.eStatus->text(), "Posting wp post");
    EXPECT_TRUE(logged("Posting wp post"));
    EXPECT_EQ(boxes.messages.size() - categoryFetches(), 1);  // the blog's category fetch at start failed
    EXPECT_EQ(boxes.messages.last(), "Info: a box from the worker");
    w.btnStopClick();
    ASSERT_TRUE(waitUntil([&] { return !w.engineRunning(); }));
}

TEST_F(MainWindowTest, ClosingWhileTheWorkerWaitsOnTheWindowEndsCleanly)
{
    const int a = blog("WP", "XMLRPC", "WP blog");
    Rows::post(a, "wp post", "R");
    // inCall: the worker is inside NewPost; closing: the window has begun to go, which lets the
    // worker leave its loop.
    std::atomic<bool> inCall{false};
    std::atomic<bool> closing{false};
    // Whatever happens below, the worker is let go.
    const auto letGo = qScopeGuard([&] { closing = true; });
    struct BlockingWp : WordPressConnector {
        int id;
        Feedback &fb;
        std::atomic<bool> &flag;
        std::atomic<bool> &closing;
        BlockingWp(int i, Feedback &f, std::atomic<bool> &b, std::atomic<bool> &c) : id(i), fb(f), flag(b), closing(c) {}
        int GetBlogId() const override { return id; }
        int NewPost(const QString &, const QString &, const QString &, const QString &, const QStringList &,
                    const QStringList &, const QStringList *, const QDate &) override
        {
            // Marks entry, so the test knows the worker is inside the call.
            flag = true;
            // A synchronised call made once the window has begun to go: only
            // the window's going can serve it.
            while (!closing)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Reached only after closing is set, while the window is being destroyed.
            fb.status(QStringLiteral("waiting for the window"));
            return 1;
        }
    };
    TfMain::connectorFactory.wordpress = [&](int id, const QString &, const QString &, int, bool,
                                             Feedback &fb) -> std::unique_ptr<WordPressConnector> {
        return std::make_unique<BlockingWp>(id, fb, inCall, closing);
    };
    TfMain &w = show();
    w.btnSendClick();
    ASSERT_TRUE(waitUntil([&] { return inCall.load(); }));  // the worker is inside the connector
    w.close();
    // Set after close() and before reset(), so the worker's status call arrives while the window
    // goes.
    closing = true;
    QElapsedTimer t;
    t.start();
    window.reset();  // the destruction serves the call and waits for the worker
    // Ten seconds bound the whole destruction: the call served and the worker ended.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_TRUE(errorBoxes.isEmpty());
}

TEST_F(MainWindowTest, CloseAsksToSaveAChangedPostOnce)
{
    // For each answer to the save question, whether the changed body ends up stored.
    const struct {
        int answer;
        bool saved;
    } cases[] = {{MsgYes, true}, {MsgNo, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved ? "Yes" : "No");
        // Each round starts from a clean table of blogs; show() below replaces the previous
        // round's window.
        Db::Query(QStringLiteral("delete from blogs")).exec();
        const int id = blog("BL", "XMLRPC", "A");
        const int post = Rows::post(id, "kept", "N");
        RecordingFeedback answers;
        answers.answerWith(c.answer);
        TfMain &w = show();
        w.setFeedback(&answers);
        // an unchanged post closes without a question
        EXPECT_FALSE(w.postEditor->isModified());
        w.postEditor->HTMLed2->setDocumentHTML("<p>changed before closing</p>");
        window->close();
        // Exactly one question at close.
        EXPECT_EQ(answers.messages, QStringList{"Warning: Current post has been modified. Do you want to save it?"});
        // Destroying the window asks nothing more.
        window.reset();
        EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {post}).toString(),
                  c.saved ? "<p>changed before closing</p>" : "<p>body of kept</p>");
        // Either way the post keeps status N.
        EXPECT_EQ(Rows::status(post), "N");
    }
}

// SIGTERM while a post is changed and the engine runs: nobody can answer
// the close question, so the post is stored as its Yes would, the engine is
// stopped and the shut-down reaches the log file. A save that fails then is
// logged (no box waits for an answer) and the program still ends.
TEST_F(MainWindowTest, TermSignalStoresTheChangedPostAndStopsTheEngine)
{
    // The same run twice: once with a save that works, once with one the database refuses.
    for (const bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails ? "the save fails" : "the save works");
        Db::Query(QStringLiteral("delete from blogs")).exec();
        const int id = blog("BL", "XMLRPC", "A");
        const int post = Rows::post(id, "kept", "N");
        TfMain &w = show();
        bool ended = false;
        // ShutdownSignals runs this handler on SIGTERM while events are processed: the window
        // closes unattended and ended lets the loop below stop.
        ShutdownSignals shutdown([&](int) {
            w.CloseUnattended();
            ended = true;
        });
        w.btnSendClick();
        ASSERT_TRUE(w.engineRunning());
        w.postEditor->HTMLed2->setDocumentHTML("<p>typed before the end</p>");
        ASSERT_TRUE(w.postEditor->isModified());
        // A trigger refusing every update of articles makes the unattended save fail.
        if (saveFails)
            Db::Query(QStringLiteral("create temp trigger refuse before update on articles"
                                     " begin select raise(abort, 'disk full'); end"))
                .exec();
        ::kill(::getpid(), SIGTERM);
        // Events then run until the handler has ended or ten seconds have passed; the handler only
        // runs during event processing.
        QElapsedTimer t;
        t.start();
        while (!ended && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(boxes.messages.isEmpty());  // no question
        EXPECT_TRUE(errorBoxes.isEmpty());  // and no error box
        EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {post}).toString(),
                  saveFails ? "<p>body of kept</p>" : "<p>typed before the end</p>");
        // The close stopped the engine's thread.
        EXPECT_TRUE(w.thread->terminated());
        EXPECT_FALSE(w.isVisible());
        window.reset();  // waits for the worker
        const QString log = TestSupport::readFile(box.file("log1.txt"));
        EXPECT_TRUE(log.contains("The program was asked to end: shutting down"));
        // The failed save is logged only in the round where it fails.
        EXPECT_EQ(log.contains("The changed post could not be stored: disk full"), saveFails);
        // Dropped so the trigger does not stay behind in the database.
        if (saveFails)
            Db::Query(QStringLiteral("drop trigger temp.refuse")).exec();
    }
}

// Resident memory of this process (the browser's own part included).
qint64 residentBytes()
{
    // residentKib gives kibibytes; times 1024 gives bytes.
    return TestSupport::residentKib() * 1024;
}

// A close while Save waits for the keys typed into a long post (SIGTERM, or
// the program told to quit): the wait ends within seconds, memory stays
// bounded, the keys are stored and the program ends.
TEST_F(MainWindowTest, ACloseWhileSaveWaitsForThePageEndsWithTheKeysStored)
{
    QString body;
    // The body grows paragraph by paragraph until it holds at least 2 MiB of text.
    for (int i = 0; body.size() < 2 * 1024 * 1024; ++i)
        body += QStringLiteral("<p>Paragraph %1 of a long post, with a few more words.</p>").arg(i);
    // Forty letters to type at the end of the post.
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghijklmn");
    // Two ways the program is told to end: the signal, or quit() queued on the application.
    const struct {
        const char *name;
        std::function<void(TfMain &)> close;
    } closes[] = {
        {"SIGTERM", [](TfMain &) { ::kill(::getpid(), SIGTERM); }},
        {"quit()", [](TfMain &) { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }},
    };
    for (const auto &c : closes) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from blogs")).exec();
        const int id = blog("BL", "XMLRPC", "A");
        const int post = Rows::post(id, "long", "N");
        Db::Query(QStringLiteral("update articles set Body = ? where Article_id = ?"), {body, post}).exec();
        TfMain &w = show();
        // The signal's handler closes the window unattended.
        ShutdownSignals shutdown([&](int) { w.CloseUnattended(); });
        THTMLed &editor = *w.postEditor->HTMLed2;
        // Waits up to 30 s for the editor's page unless it is ready already.
        ASSERT_TRUE(editor.isPageReady() || QSignalSpy(&editor, &THTMLed::pageReady).wait(30000));
        TestSupport::EditorPageDriver page(editor);
        ASSERT_TRUE(page.caretAtEnd(60000)) << "the page does not show the post";
        // The keys go to the page's key target once the caret is at the end.
        QTest::keyClicks(page.keyTarget(), letters);
        const qint64 before = residentBytes();
        qint64 peak = before;
        QTimer sampler;
        // Samples resident memory every 50 ms while the close goes on, keeping the highest value.
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
        sampler.start(50);
        QElapsedTimer t;
        // Queued so it runs inside the loop started below: the close comes first, t starts, then
        // Save is clicked.
        QTimer::singleShot(0, &w, [&] {
            // The close comes in while the Save waits for the page.
            c.close(w);
            t.start();
            w.postEditor->SpeedButton1->click();
        });
        // Runs the program's loop until the close ends it.
        QCoreApplication::exec();
        const qint64 took = t.elapsed();
        peak = std::max(peak, residentBytes());
        // The close must end well before the page's own time limit.
        EXPECT_LT(took, 60000) << "the close waited as long as the page's time limit";
        // Growth over the sample taken before the close stays under 1 GiB.
        EXPECT_LT(peak - before, qint64(1) << 30) << "memory grew while the close waited";
        EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join(" / ").toStdString();
        const QString stored =
            Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {post}).toString();
        // The typed letters are stored at the end of the last paragraph, before its closing tag.
        EXPECT_TRUE(stored.endsWith(QStringLiteral("with a few more words.") + letters + QStringLiteral("</p>")))
            << stored.right(120).toStdString();
        EXPECT_FALSE(w.isVisible());
        window.reset();
        // Printed so each run shows how long a close took and how many MiB it added.
        std::printf("%s: %lld ms, %lld MiB more\n", c.name, qlonglong(took), qlonglong((peak - before) >> 20));
    }
}

// SIGTERM while the new-blog wizard is open: nobody can answer its close
// question, so the wizard goes as Cancel without saving would leave it (no
// blog stored, nothing asked) and the program's loop ends.
TEST_F(MainWindowTest, TermSignalWithTheNewBlogWizardOpenEndsTheProgram)
{
    blog("BL", "XMLRPC", "A");
    TfMain &w = show();
    ShutdownSignals shutdown([&](int) { w.CloseUnattended(); });
    // The QPointer turns null once the wizard is deleted, which the end checks.
    QPointer<TfNewBlog> wizard;
    // In the program's loop: New opens the wizard, and the signal comes while it is shown.
    QTimer::singleShot(0, &w, [&] { w.CreateBlog->trigger(); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<TfNewBlog *>(top); shown && shown->isVisible() && !wizard) {
                wizard = shown;
                ::kill(::getpid(), SIGTERM);
            }
    });
    watch.start(20);
    QTimer bound;  // should the loop not end
    bound.setSingleShot(true);
    // exit(1) ends a loop the signal failed to end, with a code the check below rejects.
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(30000);
    // 0 means the signal's close ended the loop.
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the loop did not end";
    watch.stop();
    bound.stop();
    EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join('\n').toStdString();
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join('\n').toStdString();
    EXPECT_TRUE(wizard.isNull()) << "the wizard is still there";
    EXPECT_FALSE(w.isVisible());
    // Still one blog: nothing from the wizard was stored.
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from blogs")).toInt(), 1);
    window.reset();
    EXPECT_TRUE(TestSupport::readFile(box.file("log1.txt")).contains("The program was asked to end: shutting down"));
}

TEST_F(MainWindowTest, CloseWithAnUnchangedPostAsksNothing)
{
    const int id = blog("BL", "XMLRPC", "A");
    Rows::post(id, "kept", "N");
    show();
    window->close();
    // A post that was not changed closes with no box.
    EXPECT_TRUE(boxes.messages.isEmpty());
}

TEST_F(MainWindowTest, LogViewKeepsItsLastLines)
{
    TfMain &w = show();
    for (int i = 1; i <= 1001; ++i)
        w.AddLogLine(QStringLiteral("line %1").arg(i));
    // 1001 lines are all kept.
    EXPECT_EQ(w.mLog->document()->blockCount(), 1001);
    w.AddLogLine(QStringLiteral("the next"));
    EXPECT_EQ(w.mLog->document()->blockCount(), 201);
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.first().endsWith(" ] - line 802"));
    EXPECT_TRUE(lines.last().endsWith(" ] - the next"));

    // connector status texts are logged as they change
    w.eStatus->setText(QStringLiteral("Connecting..."));
    // Setting the status text writes it to the log at once.
    EXPECT_TRUE(logged("Connecting..."));
}

TEST_F(MainWindowTest, HandlerExceptionsGoToTheErrorBox)
{
    TfMain &w = show();
    // A throwing handler does not end the program: the Error's text goes to the exception box and
    // the window stays up.
    w.hooks.createBlog = [] { throw Error(QStringLiteral("wizard failed")); };
    w.CreateBlog->trigger();
    EXPECT_EQ(errorBoxes, QStringList{"wizard failed"});
    EXPECT_TRUE(w.isVisible());
}

struct HelpCase {
    // A control's object name and the help page F1 on it must open.
    const char *control;
    const char *page;
};

TEST_F(MainWindowTest, F1OpensTheHelpPageOfEachControl)
{
    blog("WP", "XMLRPC", "A");
    TfMain &w = show();
    const HelpCase cases[] = {
        {"DBEdit1", "Overview.htm"},
        {"btnViewOnline", "Overview.htm"},
        {"SpeedButton4", "Overview.htm"},
        {"btnAddBlog", "Overview.htm"},
        {"btnQueue", "Overview.htm"},
        {"DBEdit8", "Configuration%20Panel.htm"},
        {"DBEdit11", "Configuration%20Panel.htm"},
        {"FTP5", "Configuration%20Panel.htm"},
        {"cbFTP", "Configuration%20Panel.htm"},
        {"DBGrid1", "Poster_Engine_Panel.htm"},
        {"btnSend", "Poster_Engine_Panel.htm"},
        {"btnStop", "Poster_Engine_Panel.htm"},
        {"mLog", "Poster_Engine_Panel.htm"},
        {"AdvGlowButton22", "Poster_Engine_Panel.htm"},
        {"btnNoPost", "Poster_Engine_Panel.htm"},
        {"btnNoPostAll", "Poster_Engine_Panel.htm"},
        {"AdvGlowButton17", "Scheduled_Posts_Panel.htm"},
        {"btnSchedule", "Posts_Panel.htm"},
        {"btnShuffle", "Posts_Panel.htm"},
        {"btnPublishAll", "Posts_Panel.htm"},
        {"btnEmpty", "Posts_Panel.htm"},
        {"DBEdit7", "Posts_Panel.htm"},
        {"RxDBGrid1", "Posts_Panel.htm"},
    };
    for (const HelpCase &c : cases) {
        opened.clear();
        QWidget *control = child(c.control);
        ASSERT_NE(control, nullptr);
        QTest::keyClick(control, Qt::Key_F1, Qt::ShiftModifier);  // any modifier
        // Each page opens as the help index with the page after "#page="; spaces in page names
        // appear as %20.
        EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:1/site/help/index.htm#page=") + c.page}) << c.control;
    }
    // the radio group and the View button have no help key
    opened.clear();
    // F1 on the radio group opens nothing.
    QTest::keyClick(w.DBRadioGroup1, Qt::Key_F1);
    EXPECT_TRUE(opened.isEmpty());

    opened.clear();
    w.HelpIndex1Click();
    // The help index opens with an empty page.
    EXPECT_EQ(opened, QStringList{"http://127.0.0.1:1/site/help/index.htm#page="});
    opened.clear();
    w.ViewBlogUrl->trigger();
    w.AdvGlowButton18Click();
    // Both commands open the BlogLink that blog() made from the title.
    EXPECT_EQ(opened, (QStringList{"http://127.0.0.1/A", "http://127.0.0.1/A"}));
}

TEST_F(MainWindowTest, SidePanelShowsWholeCategoryNamesAndKeepsTheUsersSplit)
{
    blog("BL", "XMLRPC", "A");
    // the window's size when it first shows (the program opens it maximized)
    const auto sized = [](TfMain &m) { m.resize(1330, 800); };
    // The size is set before the window shows, through show()'s prepare step, and again for the
    // second window.
    TfMain &w = show(sized);
    QCoreApplication::processEvents();
    QTreeWidget *tree = w.postEditor->TV;
    // The tree is refilled by hand with three levels of category names.
    tree->clear();
    auto *top = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Uncategorized")});
    auto *child = new QTreeWidgetItem(top, QStringList{QStringLiteral("Programming")});
    auto *grandChild = new QTreeWidgetItem(child, QStringList{QStringLiteral("Embedded devices")});
    tree->expandAll();
    w.postEditor->pTags->show();
    w.postEditor->pCategories->show();
    QCoreApplication::processEvents();
    for (QTreeWidgetItem *item : {top, child, grandChild}) {
        item->setCheckState(0, Qt::Unchecked);
        // The width the item's text needs in the tree's font.
        const int needed = tree->fontMetrics().horizontalAdvance(item->text(0));
        // the text's room: the item's rectangle less the check box and its margins
        EXPECT_GE(tree->visualItemRect(item).width() - 2 * tree->style()->pixelMetric(QStyle::PM_IndicatorWidth), needed)
            << item->text(0).toStdString();
    }
    // The tag entry is wide enough for the longest name, in lower case.
    EXPECT_GE(w.postEditor->eTag->width(),
              w.postEditor->eTag->fontMetrics().horizontalAdvance(QStringLiteral("embedded devices")));

    // the user widens the panel; the next window shows the same split
    QSplitter *split = w.postEditor->pSplitter;
    QList<int> sizes = split->sizes();
    // Three panes; 100 pixels go from the middle pane to the last.
    ASSERT_EQ(sizes.size(), 3);
    sizes[1] -= 100;
    sizes[2] += 100;
    split->setSizes(sizes);
    // setSizes does not emit splitterMoved, so the test emits it as a drag of handle 2 would, at
    // the sum of the first two panes.
    emit split->splitterMoved(sizes[0] + sizes[1], 2);
    const QList<int> chosen = split->sizes();
    window.reset();
    TfMain &again = show(sized);
    QCoreApplication::processEvents();
    // The new window shows the split the first one had.
    EXPECT_EQ(again.postEditor->pSplitter->sizes(), chosen);
}

TEST_F(MainWindowTest, ToolbarCommandsCarryTheirHints)
{
    TfMain &w = show();
    struct Hint {
        const char *button;
        const char *hint;
    };
    const Hint hints[] = {
        {"btnViewOnline", "View the current blog into your brower"},
        {"btnBlogList", "Find Blogs from list"},
        {"btnEditBlog", "Edit the current Blog settings"},
        {"btnAddBlog", "Configure a new Blog"},
        {"btnRemoveBlog", "Remove the current Blog"},
        {"btnViewPlanning", "Open the graph showing the Posts plan for the current blog"},
        {"AdvGlowButton22", "Close the Sender interface and go back to the blogs config"},
    };
    // Each button's tooltip is looked up by its object name.
    for (const Hint &h : hints)
        EXPECT_EQ(child(h.button)->toolTip(), QLatin1String(h.hint)) << h.button;
}

TEST_F(MainWindowTest, OnlyWebAddressesOfABlogAreOpened)
{
    const int id = blog("BL", "XMLRPC", "A");
    TfMain &w = show();
    struct Case {
        const char *link;
        bool opens;
    };
    // http and https in any case, with spaces around, are opened trimmed; any other scheme, no
    // scheme, or an address without a host is refused.
    const Case cases[] = {
        {"http://127.0.0.1/blog", true},
        {"HTTPS://blog.example.test/a?b=1", true},
        {" https://blog.example.test/ ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://127.0.0.1/x", false},
        {"smb://host/share", false},
        {"blog.example.test", false},
        {"http://", false},
    };
    for (const Case &c : cases) {
        Db::Query(QStringLiteral("update blogs set BlogLink = ? where Blog_id = ?"), {QString::fromLatin1(c.link), id})
            .exec();
        // refresh rereads the row changed behind the window's back.
        w.tbBlogs.refresh();
        // Both the View action and AdvGlowButton18 are tried for each link.
        for (const std::function<void()> &view : std::initializer_list<std::function<void()>>{
                 [&] { w.ViewBlogUrl->trigger(); }, [&] { w.AdvGlowButton18->click(); }}) {
            opened.clear();
            boxes.messages.clear();
            view();
            if (c.opens) {
                EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.link).trimmed()}) << c.link;
                EXPECT_TRUE(boxes.messages.isEmpty()) << c.link;
            } else {
                EXPECT_TRUE(opened.isEmpty()) << c.link;
                // The refusal quotes the link as stored, spaces and all.
                EXPECT_EQ(boxes.messages,
                          QStringList{QStringLiteral("Warning: The blog address is not a web address (http or https) "
                                                     "and is not opened:\r\n\r\n")
                                      + QString::fromLatin1(c.link)})
                    << c.link;
            }
        }
    }
}

TEST_F(MainWindowTest, ViewOnlineOfABlogWithoutAddressSaysNothing)
{
    const int id = blog("BL", "XMLRPC", "A");
    // An empty BlogLink opens nothing and shows no box, not even the refusal.
    Db::Query(QStringLiteral("update blogs set BlogLink = '' where Blog_id = ?"), {id}).exec();
    TfMain &w = show();
    w.ViewBlogUrlExecute();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(boxes.messages.isEmpty());
    EXPECT_TRUE(errorBoxes.isEmpty());
}

TEST_F(MainWindowTest, ScreenshotOfTheWindow)
{
    const int a = blog("WP", "XMLRPC", "My WordPress blog");
    blog("BL", "EMAIL", "Mail blog");
    Rows::post(a, "Queued post", "R");
    TfMain &w = show();
    w.resize(1200, 760);
    const QString out = TestSupport::screenshotFolder();
    // GTEST_SKIP ends the test here when no folder is set.
    if (out.isEmpty())
        GTEST_SKIP() << "QUILLORA_SCREENSHOT_DIR not set";
    w.BlogViewSettingsExecute();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(out + "/main-config.png"));
    w.ViewPostsExecute();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(out + "/main-posts.png"));
    w.ViewBlogPostPlanningExecute();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(out + "/main-planning.png"));
    w.btnQueueClick();
    w.AddLogLine("Sender Started");
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(out + "/main-engine.png"));
}

}  // namespace
