/*
 * Builds and drives the program's main window: the menus and buttons, the blog page (configuration
 * panel, post editor, planning chart), the poster-engine page (queue grid, engine controls,
 * activity log) and the datasets behind them. A move in tbBlogs runs its scroll callbacks into
 * showCurrentBlog, which sets the pictures, the panels and the editor's blog. The first showing
 * opens the database and tables and triggers the update check and the news through hooks that
 * other windows install; some commands prefer a hook and otherwise fall back to a built-in
 * handler. Closing runs closeEvent, then FormCloseQuery (store a changed post, stop the worker),
 * then FormClose (mark the program closing, quit the loop).
 */
#include "Umain.h"

#include "ActivityLog.h"
#include "Application.h"
#include "Balloon.h"
#include "BlogRow.h"
#include "BlogStore.h"
#include "BlogView.h"
#include "Blogrecord.h"
#include "Clock.h"
#include "DataControls.h"
#include "DataGrid.h"
#include "Named.h"
#include "ProgramClosing.h"
#include "Schema.h"
#include "HandlerGuard.h"
#include "HelpKey.h"
#include "Error.h"
#include "Guarded.h"
#include "THTMLed.h"
#include "TPlanningChart.h"
#include "TPostEditor.h"
#include "Pickers.h"
#include "PostStore.h"
#include "Ufinterval.h"
#include "Uftags.h"
#include "Uimportezine.h"
#include "Uimporttxt.h"
#include "Unewblog.h"
#include "QueueCommands.h"
#include "Shell.h"
#include "WebAddress.h"
#include "WidgetFeedback.h"
#include "WorkerThread.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <QScreen>
#include <QGuiApplication>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>

// The destructor clears this only if it still points at the window being destroyed.
TfMain *fMain = nullptr;
ConnectorFactory TfMain::connectorFactory;

namespace {

// The text of the Error thrown by GetCurrentBlog, LoadBlogRecord, EditBlogExecute and
// RemoveBlogExecute when there is no usable blog.
const QString kNoBlog = QStringLiteral("No blogs available: please configure a new blog first");

QLineEdit *readOnlyEdit(QWidget *parent, const char *name)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    return e;
}

// A read-only edit showing one column of a data source's current row.
Data::DataEdit *boundEdit(QWidget *parent, const char *name, Data::DataSource *source, const char *field)
{
    auto *e = named(new Data::DataEdit(parent), name);
    e->setReadOnly(true);
    // Bound to the named column of the source, so the edit follows that source's current row.
    e->bind(source, QLatin1String(field));
    return e;
}

struct BoundRow {
    const char *label;
    const char *name;
    const char *field;
};

// One labelled read-only edit per row, in a form layout of `parent`.
QList<Data::DataEdit *> boundRows(QFormLayout *form, QWidget *parent, Data::DataSource *source,
                                  std::initializer_list<BoundRow> rows)
{
    QList<Data::DataEdit *> edits;
    for (const BoundRow &r : rows) {
        // The edits come back in the order of the rows, which lets callers take e[0], e[1] and so
        // on by position.
        edits << boundEdit(parent, r.name, source, r.field);
        form->addRow(QLatin1String(r.label), edits.last());
    }
    return edits;
}

Data::DataCheckBox *boundCheck(const QString &caption, QWidget *parent, const char *name, Data::DataSource *source,
                               const char *field)
{
    auto *c = named(new Data::DataCheckBox(caption, parent), name);
    c->setReadOnly(true);
    c->bind(source, QLatin1String(field));
    return c;
}

// The pictures of the blog kinds (0 Blogger, 1 WordPress, 2 remote control, 3 e-mail).
QPixmap blogTypePicture(int index)
{
    // The picture is a 32 by 32 transparent square with a rounded coloured tile and a centred
    // white letter.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor colours[] = {QColor(255, 119, 0), QColor(33, 117, 155), QColor(60, 140, 60), QColor(120, 80, 160)};
    static const char *letters[] = {"B", "W", "R", "@"};
    // index must be 0 to 3: both tables have four entries and are indexed without a check.
    p.setBrush(colours[index]);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QLatin1String(letters[index]));
    return pm;
}

}  // namespace

void runHandler(const std::function<void()> &handler)
{
    // Every user command goes through this: the handler runs under guarded, with a reporter that
    // shows a message as an error box.
    guarded([](const QString &message) { ExceptionBox::showText(message); }, handler);
}

// --- construction -----------------------------------------------------------

TfMain::TfMain(QWidget *owner)
    : QMainWindow(owner),
      thread(new WorkerThread(this)),
      engine(*this, *thread),
      m_connectorFeedback(
          this, [this](const QString &text) { eStatus->setText(text); }, [this]() -> Feedback & { return feedback(); })
{
    // The constructor's initialisers run in member declaration order, and engine is given *thread,
    // so thread must be declared before engine in the class.
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Quillora Zavo"));
    thread->setObjectName(QStringLiteral("thread"));
    // The context object for the first showing's timers. Deleting it first in the destructor
    // cancels a timer that has not fired yet.
    m_showingTimers = new QObject(this);
    // The fallback feedback, used by feedback() while no m_boxes is set.
    m_widgetBoxes = std::make_unique<WidgetFeedback>(this);
    // Log files go to the program's folder until setLogFolder changes it.
    m_logFolder = QCoreApplication::applicationDirPath();

    buildMenus();
    pgMain = named(new QTabWidget(this), "pgMain");
    tabMainBlog = buildBlogPage();
    tabMainPoster = buildPosterPage();
    pgMain->addTab(tabMainBlog, QStringLiteral("Blogs"));
    pgMain->addTab(tabMainPoster, QStringLiteral("Poster Engine"));
    setCentralWidget(pgMain);

    auto *bar = named(new QStatusBar(this), "StatusBar1");
    StatusBar1Panel0 = named(new QLabel(bar), "StatusBar1Panel0");
    StatusBar1Panel0->setFixedWidth(400);
    StatusBar1Panel1 = named(new QLabel(bar), "StatusBar1Panel1");
    StatusBar1Panel1->setMinimumWidth(50);
    bar->addWidget(StatusBar1Panel0);
    bar->addWidget(StatusBar1Panel1, 1);
    setStatusBar(bar);

    // The tray icon starts with the stopped-engine picture, as btnQueue and btnLed do.
    TrayIcon1 = named(new QSystemTrayIcon(engineImage(EngineImage::Stopped), this), "TrayIcon1");
    // Without a notification area the hint is kept and shown nowhere.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon1->show();

    ballLog = named(new TBalloon(this, 4000), "ballLog");
    ball2 = named(new TBalloon(this, 15000), "ball2");
    ball2->setAnchor(TBalloon::Anchor::BelowMiddle);

    // The tables' callbacks and lookups are set up after all pages exist, because the callbacks
    // update controls made above.
    buildDatasets();
    attachHelpKeys();

    // The worker thread's start, execute and terminate steps run the window's and the engine's
    // code.
    thread->setOnStart([this](WorkerThread &) { threadStart(); });
    thread->setOnExecute([this](WorkerThread &w) { engine.threadExecute(w); });
    thread->setOnTerminate([this](WorkerThread &) { threadTerminate(); });

    // The one seed of the run's random choices.
    std::srand(unsigned(QDateTime::currentMSecsSinceEpoch()));
    // The designed size, within the screen.
    QSize size(1100, 720);
    // The size is clipped to the available screen area. An available 1024x600 area gives 1024x600;
    // 1920x1040 keeps 1100x720.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
}

TfMain::~TfMain()
{
    // Deleting the timer context first cancels a pending news timer, so it cannot fire into a
    // half-destroyed window.
    delete m_showingTimers;
    // The windows this one owns (the searches, the pickers, the imports) go
    // while it is whole: a worker of theirs that winds down is waited for
    // with events running, and those may reach this window.
    QList<QPointer<QWidget>> windows;
    // The child windows are collected as QPointers before any is deleted. If deleting one takes
    // another with it, that pointer becomes null and deleting null does nothing.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            windows << child;
    for (const QPointer<QWidget> &window : windows)
        delete window.data();  // one may have taken another with it
    // The worker uses the connectors and reaches this window through
    // synchronised calls: let it end (serving those calls) before anything goes.
    thread->stop();
    thread->waitFor();
    clearConnectors();
    // The controls go before the datasets they show.
    delete takeCentralWidget();
    if (fMain == this)
        fMain = nullptr;
}

Feedback &TfMain::feedback()
{
    // A set m_boxes takes precedence over the window's own widget boxes.
    return m_boxes ? *m_boxes : *m_widgetBoxes;
}

void TfMain::setLogFolder(const QString &folder)
{
    m_logFolder = folder;
    // Dropping the writer closes the current file; WriteLogFile opens a new one in the new folder
    // on the next line.
    m_logFile.reset();
}

void TfMain::buildMenus()
{
    auto *menu = named(new QMenuBar(this), "MainMenu1");
    setMenuBar(menu);
    // Each action made here sends its trigger through runHandler, so an exception from a command
    // shows an error box instead of reaching the event loop.
    auto action = [this](const QString &text, const char *name, std::function<void()> fn) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [fn] { runHandler(fn); });
        return a;
    };
    ViewBlogUrl = action(QStringLiteral("View Online"), "ViewBlogUrl", [this] { ViewBlogUrlExecute(); });
    ViewBlogUrl->setToolTip(QStringLiteral("View the current blog into your brower"));
    actPreviousBlog = action(QStringLiteral("Previous Blog"), "actPreviousBlog", [this] { SpeedButton4Click(); });
    actNextBlog = action(QStringLiteral("Next Blog"), "actNextBlog", [this] { SpeedButton5Click(); });
    ViewBlogList = action(QStringLiteral("List Blogs"), "ViewBlogList", [this] { ViewBlogListExecute(); });
    ViewBlogList->setToolTip(QStringLiteral("Find Blogs from list"));
    EditBlog = action(QStringLiteral("Edit Configuration"), "EditBlog", [this] {
        // An installed hook takes precedence over the built-in handler.
        if (hooks.editBlog)
            hooks.editBlog();
        else
            EditBlogExecute();
    });
    EditBlog->setToolTip(QStringLiteral("Edit the current Blog settings"));
    CreateBlog = action(QStringLiteral("New"), "CreateBlog", [this] {
        if (hooks.createBlog)
            hooks.createBlog();
        else
            CreateBlogExecute();
    });
    CreateBlog->setToolTip(QStringLiteral("Configure a new Blog"));
    // Removing and emptying change the tables the engine reads on its worker.
    RemoveBlog = action(QStringLiteral("Remove"), "RemoveBlog", [this] {
        // Checked before the hook or the built-in handler runs. When this returns true, nothing is
        // removed.
        if (refuseWhileEngineRuns(QStringLiteral("removing the blog")))
            return;
        if (hooks.removeBlog)
            hooks.removeBlog();
        else
            RemoveBlogExecute();
    });
    RemoveBlog->setToolTip(QStringLiteral("Remove the current Blog"));
    BlogViewSettings =
        action(QStringLiteral("View Blog Settings"), "BlogViewSettings", [this] { BlogViewSettingsExecute(); });
    ViewPosts = action(QStringLiteral("View Posts"), "ViewPosts", [this] { ViewPostsExecute(); });
    ViewBlogPostPlanning =
        action(QStringLiteral("View Blog Post Planning"), "ViewBlogPostPlanning", [this] { ViewBlogPostPlanningExecute(); });
    ViewBlogPostPlanning->setToolTip(QStringLiteral("Open the graph showing the Posts plan for the current blog"));
    SchedulaPost = action(QStringLiteral("Schedule"), "SchedulaPost", [this] { SchedulaPostExecute(); });
    SchedulaPost->setToolTip(QStringLiteral("Schedule the publishing of the Posts"));
    PublishAllaction = action(QStringLiteral("Publish All"), "PublishAllaction", [this] { PublishAllactionExecute(); });
    PublishAllaction->setToolTip(QStringLiteral("Send all the posts to the queue for posting"));
    ShufflePosts = action(QStringLiteral("Shuffle"), "ShufflePosts", [this] { ShufflePostsExecute(); });
    ShufflePosts->setToolTip(QStringLiteral("Reorganize the posts in a random sequence"));
    EmptyPost = action(QStringLiteral("Empty Posts"), "EmptyPost", [this] {
        if (refuseWhileEngineRuns(QStringLiteral("emptying the posts of the blog")))
            return;
        if (hooks.emptyPosts)
            hooks.emptyPosts();
        else
            EmptyPostExecute();
    });
    actPosterEngine = action(QStringLiteral("Poster Engine"), "actPosterEngine", [this] { btnQueueClick(); });
    for (QAction *a : {BlogViewSettings, ViewPosts, ViewBlogPostPlanning})
        a->setCheckable(true);
    // The three view actions are checkable and exclusive: checking one unchecks the others. Posts
    // is the one checked at start.
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    for (QAction *a : {BlogViewSettings, ViewPosts, ViewBlogPostPlanning})
        group->addAction(a);
    ViewPosts->setChecked(true);

    QMenu *file = named(menu->addMenu(QStringLiteral("&File")), "File1");
    file->addSeparator();
    file->addAction(action(QStringLiteral("&Exit"), "Exit1", [this] { Exit1Click(); }));

    QMenu *blogs = named(menu->addMenu(QStringLiteral("&Blogs")), "Blogs1");
    blogs->addAction(CreateBlog);
    blogs->addAction(ViewBlogList);
    mnuCurrentBlog = named(blogs->addMenu(QStringLiteral("current blog")), "mnuCurrentBlog");
    for (QAction *a : {ViewPosts, EditBlog, RemoveBlog, PublishAllaction, EmptyPost})
        mnuCurrentBlog->addAction(a);

    QMenu *help = named(menu->addMenu(QStringLiteral("&Help")), "Help1");
    // This entry only carries the hint text; triggering it does nothing.
    help->addAction(action(QStringLiteral("Press F1 to activate the help on any window"), "PressF11", [] {}));
    help->addSeparator();
    help->addAction(action(QStringLiteral("Help Index..."), "HelpIndex1", [this] { HelpIndex1Click(); }));
    help->addAction(action(QStringLiteral("Check for Updates..."), "CheckforUpdates1", [this] {
        // true marks the menu's check, which reports every outcome; the first showing passes
        // false.
        if (hooks.checkForUpdates)
            hooks.checkForUpdates(true);
    }));
    help->addSeparator();
    help->addAction(action(QStringLiteral("About..."), "About1", [this] {
        if (hooks.about)
            hooks.about();
    }));
}

QWidget *TfMain::buildBlogPage()
{
    auto *page = named(new QWidget(pgMain), "tabMainBlog");
    auto *layout = new QVBoxLayout(page);
    pToolbar = named(new QFrame(page), "pToolbar");
    auto *rows = new QVBoxLayout(pToolbar);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    auto *bar = new QHBoxLayout;
    auto *pageButtons = new QHBoxLayout;
    rows->addLayout(bar);
    rows->addLayout(pageButtons);
    imgBlogType = named(new QLabel(pToolbar), "imgBlogType");
    imgBlogPost = named(new QLabel(pToolbar), "imgBlogPost");
    DBEdit1 = boundEdit(pToolbar, "DBEdit1", &dsBlogs, "BlogTitle");
    DBEdit1->setMinimumWidth(220);
    // The counter's text until tbBlogsAfterOpen sets it from the table.
    stTitle = named(new QLabel(QStringLiteral("(0 of 0)"), pToolbar), "stTitle");
    bar->addWidget(imgBlogType);
    bar->addWidget(imgBlogPost);
    bar->addWidget(DBEdit1);
    bar->addWidget(stTitle);
    // The blog commands sit in a tool bar: on a narrow screen the ones that
    // do not fit are reached through its extension button instead of being
    // cut off. The page buttons have a row of their own below, so that the
    // commands (New above all, for a first blog) fit on a common screen.
    auto *buttons = named(new QToolBar(pToolbar), "tbBlogCommands");
    buttons->setMovable(false);
    buttons->setFloatable(false);
    bar->addWidget(buttons, 1);
    // The four page-switching actions go in the second row, which is a plain layout. The other
    // commands go into the tool bar, which may hide them behind its extension button.
    auto tool = [this, pageButtons, buttons](QAction *a, const char *name) {
        auto *b = named(new QToolButton(pToolbar), name);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (a == BlogViewSettings || a == ViewPosts || a == ViewBlogPostPlanning || a == actPosterEngine)
            pageButtons->addWidget(b);
        else
            buttons->addWidget(b);
        return b;
    };
    btnViewOnline = tool(ViewBlogUrl, "btnViewOnline");
    SpeedButton4 = tool(actPreviousBlog, "SpeedButton4");
    SpeedButton5 = tool(actNextBlog, "SpeedButton5");
    btnBlogList = tool(ViewBlogList, "btnBlogList");
    btnEditBlog = tool(EditBlog, "btnEditBlog");
    btnAddBlog = tool(CreateBlog, "btnAddBlog");
    btnRemoveBlog = tool(RemoveBlog, "btnRemoveBlog");
    btnView = tool(BlogViewSettings, "btnView");
    btnViewPosts = tool(ViewPosts, "btnViewPosts");
    btnViewPlanning = tool(ViewBlogPostPlanning, "btnViewPlanning");
    btnQueue = tool(actPosterEngine, "btnQueue");
    btnQueue->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnQueue->setIcon(engineImage(EngineImage::Stopped));
    // The imageIndex property records which engine picture the button shows.
    btnQueue->setProperty("imageIndex", int(EngineImage::Stopped));
    pageButtons->addStretch(1);
    layout->addWidget(pToolbar);

    pgBlogs = named(new QTabWidget(page), "pgBlogs");
    tabBlogConfiguration = buildConfigPanel();
    tsPosts = buildPostsPage();
    tabPlanning = named(new QWidget(pgBlogs), "tabPlanning");
    {
        auto *l = new QVBoxLayout(tabPlanning);
        l->setContentsMargins(0, 0, 0, 0);
        planning = named(new TPlanningChart(*this, tabPlanning), "planning");
        l->addWidget(planning);
    }
    TabSheet4 = named(new QWidget(pgBlogs), "TabSheet4");
    pgBlogs->addTab(tabBlogConfiguration, QStringLiteral("Configuration"));
    pgBlogs->addTab(tsPosts, QStringLiteral("Posts"));
    pgBlogs->addTab(tabPlanning, QStringLiteral("Planning"));
    // The fourth page has no caption; the tab bar is hidden after the first showing in any case.
    pgBlogs->addTab(TabSheet4, QString());
    layout->addWidget(pgBlogs, 1);

    Label24 =
        named(new QLabel(QStringLiteral("<a href=\"#\">Click here to watch the Introductory Video</a>"), page), "Label24");
    Label24->setAlignment(Qt::AlignCenter);
    connect(Label24, &QLabel::linkActivated, this, [this] { runHandler([this] { Label24Click(); }); });
    layout->addWidget(Label24, 1);
    // Label24 starts hidden; tbBlogsAfterPost shows it exactly when there is no blog.
    Label24->hide();

    pNewsletter = named(new QFrame(page), "pNewsletter");
    auto *news = new QHBoxLayout(pNewsletter);
    news->setContentsMargins(4, 2, 4, 2);
    lNewsletter = named(new QLabel(pNewsletter), "lNewsletter");
    // Plain text, so fetched news text is never read as rich text.
    lNewsletter->setTextFormat(Qt::PlainText);
    news->addWidget(lNewsletter, 1);
    layout->addWidget(pNewsletter);
    pNewsletter->hide();
    return page;
}

QWidget *TfMain::buildConfigPanel()
{
    auto *page = named(new QWidget(pgBlogs), "tabBlogConfiguration");
    auto *outer = new QVBoxLayout(page);
    auto *general = new QFormLayout;
    DBEdit8 = boundEdit(page, "DBEdit8", &dsBlogs, "Description");
    HelpKey::setKeyword(DBEdit8, QStringLiteral("Configuration%20Panel.htm"));
    DBEdit10 = boundEdit(page, "DBEdit10", &dsBlogs, "Username");
    DBEdit11 = boundEdit(page, "DBEdit11", &dsBlogs, "BlogLink");
    AdvGlowButton18 = named(new QPushButton(QStringLiteral("View"), page), "AdvGlowButton18");
    connect(AdvGlowButton18, &QPushButton::clicked, this, [this] { runHandler([this] { AdvGlowButton18Click(); }); });
    auto *urlRow = new QHBoxLayout;
    urlRow->addWidget(DBEdit11, 1);
    urlRow->addWidget(AdvGlowButton18);
    DBRadioGroup1 = named(new Data::DataRadioGroup(page), "DBRadioGroup1");
    DBRadioGroup1->setTitle(QStringLiteral("Post By: "));
    // The radio group is read-only and stores PostWay::Remote or PostWay::Email in the PostVia
    // column.
    DBRadioGroup1->setItems({QStringLiteral("Remote Control"), QStringLiteral("Email")},
                            {QString(PostWay::Remote), QString(PostWay::Email)}, 2);
    DBRadioGroup1->setReadOnly(true);
    DBRadioGroup1->bind(&dsBlogs, QStringLiteral("PostVia"));
    general->addRow(QStringLiteral("Description:"), DBEdit8);
    general->addRow(QStringLiteral("Username: "), DBEdit10);
    general->addRow(QStringLiteral("Blog URL:"), urlRow);
    outer->addLayout(general);
    outer->addWidget(DBRadioGroup1);

    pWP = named(new QGroupBox(QStringLiteral("   WordPress Settings"), page), "pWP");
    {
        auto *f = new QFormLayout(pWP);
        const auto e =
            boundRows(f, pWP, &dsBlogs,
                      {{"Host:", "eWPHost", "WPHost"}, {"Page:", "eWPPage", "WPPage"}, {"Port:", "eWPPort", "WPPort"}});
        // The rows come back in the order listed: host, page, then port.
        eWPHost = e[0], eWPPage = e[1], eWPPort = e[2];
        cbWPUseSSL = boundCheck(QStringLiteral("Use SSL"), pWP, "cbWPUseSSL", &dsBlogs, "WPUseSSL");
        f->addRow(cbWPUseSSL);
    }
    pEmail = named(new QGroupBox(QStringLiteral("   Email Settings"), page), "pEmail");
    {
        auto *f = new QFormLayout(pEmail);
        eEMPostEmail = boundRows(f, pEmail, &dsBlogs, {{"Post to:", "eEMPostEmail", "EMPostEmail"}})[0];
        auto *sender = named(new QGroupBox(QStringLiteral(" - Email Sender Config - "), pEmail), "gbEmailSender");
        auto *s = new QFormLayout(sender);
        const auto e = boundRows(s, sender, &dsBlogs,
                                 {{"Username", "eEMUsername", "EMUsername"},
                                  {"SMTP Host:", "eEMHost", "EMHost"},
                                  {"Port:", "eEMPort", "EMPort"}});
        eEMUsername = e[0], eEMHost = e[1], eEMPort = e[2];
        cbEMUseSSL = boundCheck(QStringLiteral("Use SSL"), sender, "cbEMUseSSL", &dsBlogs, "EMUseSSL");
        s->addRow(cbEMUseSSL);
        f->addRow(sender);
    }
    pFTP = named(new QGroupBox(QStringLiteral("   FTP Settings"), page), "pFTP");
    {
        auto *f = new QFormLayout(pFTP);
        const auto e = boundRows(f, pFTP, &dsBlogs,
                                 {{"Host:", "FTP1", "FTPHost"},
                                  {"Username:", "FTP2", "FTPUsername"},
                                  {"Port:", "FTP3", "FTPPort"},
                                  {"Remote Dir:", "FTP4", "FTPRemoteFolder"},
                                  {"Full URL:", "FTP5", "FTPFullURL"}});
        FTP1 = e[0], FTP2 = e[1], FTP3 = e[2], FTP4 = e[3], FTP5 = e[4];
        // Set by the window for each blog, never by the user.
        cbFTP = named(new QCheckBox(QStringLiteral(" Use FTP to store local images"), pFTP), "cbFTP");
        // The user cannot change it; showCurrentBlog ticks it from the blog's view.
        cbFTP->setEnabled(false);
        f->addRow(cbFTP);
    }
    auto *groups = new QHBoxLayout;
    groups->addWidget(pWP);
    groups->addWidget(pEmail);
    groups->addWidget(pFTP);
    outer->addLayout(groups);
    outer->addStretch(1);
    return page;
}

QWidget *TfMain::buildPostsPage()
{
    postEditor = new TPostEditor(*this, pgBlogs);
    // The blog's commands on all its posts, beside the editor's own buttons.
    const auto command = [this](QAction *action, const char *name, const QString &caption) {
        auto *b = named(new QToolButton(postEditor), name);
        b->setDefaultAction(action);
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        postEditor->addToolbarButton(b);
        return b;
    };
    btnSchedule = command(SchedulaPost, "btnSchedule", QStringLiteral("Schedule"));
    btnShuffle = command(ShufflePosts, "btnShuffle", QStringLiteral("Shuffle"));
    btnPublishAll = command(PublishAllaction, "btnPublishAll", QStringLiteral("Post All"));
    btnEmpty = command(EmptyPost, "btnEmpty", QStringLiteral("Empty"));
    const auto step = [this](const char *name, const QString &caption, const QString &hint, void (TfMain::*handler)()) {
        auto *b = named(new QPushButton(caption, postEditor), name);
        b->setToolTip(hint);
        // A one-character caption needs no full-size button: the row stays
        // narrow enough for the editor beside the side panel on a small screen.
        b->setFixedWidth(std::max(32, b->fontMetrics().horizontalAdvance(caption) * 3 + 16));
        connect(b, &QPushButton::clicked, this, [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
        postEditor->addToolbarButton(b);
        return b;
    };
    AdvGlowButton21 =
        step("AdvGlowButton21", QStringLiteral("<"), QStringLiteral("Previous Post"), &TfMain::AdvGlowButton21Click);
    AdvGlowButton4 = step("AdvGlowButton4", QStringLiteral(">"), QStringLiteral("Next Post"), &TfMain::AdvGlowButton4Click);
    // The editor's article-import request opens the e-zine import for the current blog.
    postEditor->openArticleImport = [this] { ImportfromeZineArticles1Click(); };
    // Ctrl+J, U, K, Y and W of the editor (pictures, translation, video) do
    // nothing until the windows that serve them register their handlers.
    for (EditorCommand command : {EditorCommand::LocalPicture, EditorCommand::PictureByAddress, EditorCommand::PictureSearch,
                                  EditorCommand::Translation, EditorCommand::Video})
        postEditor->setEditorCommand(command, [] {});
    return postEditor;
}

QWidget *TfMain::buildPosterPage()
{
    auto *page = named(new QWidget(pgMain), "tabMainPoster");
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    AdvGlowButton20 = named(new QPushButton(QStringLiteral("Poster Engine"), page), "AdvGlowButton20");
    // This button is always disabled and serves as the page's heading.
    AdvGlowButton20->setEnabled(false);
    AdvGlowButton22 = named(new QPushButton(QStringLiteral("Back    X"), page), "AdvGlowButton22");
    AdvGlowButton22->setToolTip(QStringLiteral("Close the Sender interface and go back to the blogs config"));
    connect(AdvGlowButton22, &QPushButton::clicked, this, [this] { runHandler([this] { AdvGlowButton22Click(); }); });
    top->addWidget(AdvGlowButton20, 1);
    top->addWidget(AdvGlowButton22);
    layout->addLayout(top);

    DBGrid1 = named(new Data::DataGrid(page), "DBGrid1");
    // Each column is given as a field name, a header and a width in pixels; the last section
    // stretches to fill the grid.
    DBGrid1->setColumns({{QStringLiteral("BlogTitle"), QStringLiteral("Blog Title"), 220},
                         {QStringLiteral("Title"), QStringLiteral("Title"), 380},
                         {QStringLiteral("PostVia"), QStringLiteral("Post Via"), 90},
                         {QStringLiteral("PublishOn"), QStringLiteral("Publish On"), 100},
                         {QStringLiteral("InDoubt"), QStringLiteral("In Doubt"), 240}});
    DBGrid1->setReadOnly(true);
    DBGrid1->setSource(&dsPublishing);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    HelpKey::setKeyword(DBGrid1, QStringLiteral("Poster_Engine_Panel.htm"));
    layout->addWidget(DBGrid1, 2);

    auto *queueRow = new QHBoxLayout;
    lCount = named(new QLabel(QStringLiteral("Posts in queue"), page), "lCount");
    btnNoPost = named(new QPushButton(QStringLiteral("Don't Post Selected"), page), "btnNoPost");
    btnNoPostAll = named(new QPushButton(QStringLiteral("Don't Post All"), page), "btnNoPostAll");
    connect(btnNoPost, &QPushButton::clicked, this, [this] { runHandler([this] { SpeedButton6Click(); }); });
    connect(btnNoPostAll, &QPushButton::clicked, this, [this] { runHandler([this] { btnNoPostAllClick(); }); });
    btnMarkPublished = named(new QPushButton(QStringLiteral("Mark Published"), page), "btnMarkPublished");
    btnMarkPublished->setToolTip(QStringLiteral("The selected post in doubt is on its blog: mark it published"));
    btnSendAgain = named(new QPushButton(QStringLiteral("Send Again"), page), "btnSendAgain");
    btnSendAgain->setToolTip(QStringLiteral("The selected post in doubt is not on its blog: send it again"));
    connect(btnMarkPublished, &QPushButton::clicked, this, [this] { runHandler([this] { btnMarkPublishedClick(); }); });
    connect(btnSendAgain, &QPushButton::clicked, this, [this] { runHandler([this] { btnSendAgainClick(); }); });
    queueRow->addWidget(lCount, 1);
    queueRow->addWidget(btnMarkPublished);
    queueRow->addWidget(btnSendAgain);
    queueRow->addWidget(btnNoPost);
    queueRow->addWidget(btnNoPostAll);
    layout->addLayout(queueRow);

    auto *engineRow = new QHBoxLayout;
    btnLed = named(new QToolButton(page), "btnLed");
    btnLed->setIconSize(QSize(24, 24));
    btnLed->setIcon(engineImage(EngineImage::Stopped));
    btnLed->setProperty("imageIndex", int(EngineImage::Stopped));
    btnSend = named(new QPushButton(QStringLiteral("Start"), page), "btnSend");
    btnStop = named(new QPushButton(QStringLiteral("Stop"), page), "btnStop");
    connect(btnSend, &QPushButton::clicked, this, [this] { runHandler([this] { btnSendClick(); }); });
    connect(btnStop, &QPushButton::clicked, this, [this] { runHandler([this] { btnStopClick(); }); });
    eStatus = readOnlyEdit(page, "eStatus");
    // Every change of the status text, including text set through the connector feedback, runs
    // eStatusChange.
    connect(eStatus, &QLineEdit::textChanged, this, [this] { runHandler([this] { eStatusChange(); }); });
    engineRow->addWidget(btnLed);
    engineRow->addWidget(btnSend);
    engineRow->addWidget(btnStop);
    engineRow->addWidget(eStatus, 1);
    layout->addLayout(engineRow);

    mLog = named(new QPlainTextEdit(page), "mLog");
    mLog->setReadOnly(true);
    mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: lime; }"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mLog->setFont(mono);
    layout->addWidget(mLog, 3);
    return page;
}

void TfMain::buildDatasets()
{
    tbBlogs.setObjectName(QStringLiteral("tbBlogs"));
    // findKey in ViewBlogListExecute locates a blog by this key, Blog_id.
    tbBlogs.setKeyFields(QStringLiteral("Blog_id"));
    tbBlogs.afterOpen = [this](Data::TableDataset &) { tbBlogsAfterOpen(); };
    tbBlogs.afterScroll = [this](Data::TableDataset &) { tbBlogsAfterScroll(); };
    tbBlogs.beforeScroll = [this](Data::TableDataset &) { tbBlogsBeforeScroll(); };
    tbBlogs.afterPost = [this](Data::TableDataset &) { tbBlogsAfterPost(); };

    tbViewArticles.setObjectName(QStringLiteral("tbViewArticles"));
    tbViewArticles.setKeyFields(QStringLiteral("Blog_id;PublishOn"));
    // The queue view shows only the articles whose Status is 'R'.
    tbViewArticles.setFilter(QStringLiteral("Status = 'R'"));
    tbViewArticles.setLazyFields(QStringLiteral("Body;Source"));
    // BlogTitle and PostVia are read from tbBlogs by Blog_id, so tbBlogs must be open when this
    // table opens or reopens.
    tbViewArticles.addLookup(QStringLiteral("BlogTitle"), &tbBlogs, QStringLiteral("Blog_id"), QStringLiteral("Blog_id"),
                             QStringLiteral("BlogTitle"), 30);
    tbViewArticles.addLookup(QStringLiteral("PostVia"), &tbBlogs, QStringLiteral("Blog_id"), QStringLiteral("Blog_id"),
                             QStringLiteral("PostVia"), 10);
    tbInDoubt.setObjectName(QStringLiteral("tbInDoubt"));
    tbInDoubt.setKeyFields(QStringLiteral("Article_id"));
    // The In Doubt column comes from tbInDoubt through claimShown, for the claim row matching the
    // article's Article_id.
    tbViewArticles.addLookup(QStringLiteral("InDoubt"), &tbInDoubt, QStringLiteral("Article_id"),
                             QStringLiteral("Article_id"),
                             [this](const Data::TableDataset &claims, int row) { return claimShown(claims, row); });
    // The queue counter is redrawn after every open, refresh, insert and delete, so lCount matches
    // the rows shown.
    const auto counter = [this](Data::TableDataset &) { updateQueueCounter(); };
    tbViewArticles.afterOpen = counter;
    tbViewArticles.afterRefresh = counter;
    tbViewArticles.afterInsert = counter;
    tbViewArticles.afterDelete = counter;

    tbPubBlogs.setObjectName(QStringLiteral("tbPubBlogs"));
    tbPubBlogs.setKeyFields(QStringLiteral("Blog_id"));
}

void TfMain::attachHelpKeys()
{
    // Help requests also go through runHandler, so a failure to open the page becomes an error
    // box.
    const auto show = [this](QWidget *control) { runHandler([this, control] { ShowHelpPage(control); }); };
    HelpKey::setKeyword(DBEdit1, QStringLiteral("Overview.htm"));
    // Each group is attached together with a control that has a keyword set (DBEdit1 here, DBEdit8
    // and DBGrid1 in the page builders).
    HelpKey::attach({DBEdit1, btnViewOnline, SpeedButton4, SpeedButton5, btnBlogList, btnEditBlog, btnAddBlog, btnRemoveBlog,
                     btnView, btnViewPosts, btnViewPlanning, btnQueue},
                    DBEdit1, show);
    HelpKey::attach({DBEdit8, DBEdit10, DBEdit11, eWPHost, eWPPage, eWPPort, cbWPUseSSL, eEMPostEmail, eEMUsername, eEMHost,
                     eEMPort, cbEMUseSSL, FTP1, FTP2, FTP3, FTP4, FTP5, cbFTP},
                    DBEdit8, show);
    HelpKey::attach({DBGrid1, lCount, btnMarkPublished, btnSendAgain, btnNoPost, btnNoPostAll, btnLed, btnSend, btnStop,
                     eStatus, mLog, AdvGlowButton22, AdvGlowButton20},
                    DBGrid1, show);
    HelpKey::setKeyword(planning->AdvGlowButton17, QStringLiteral("Scheduled_Posts_Panel.htm"));
    HelpKey::attach({planning->AdvGlowButton17}, planning->AdvGlowButton17, show);
}

// --- first showing and shut-down ---------------------------------------------

void TfMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first showing runs FormShow; later showings, such as restoring a minimized window,
    // return here.
    if (m_shown)
        return;
    m_shown = true;
    try {
        FormShow();
    } catch (...) {
        // The stored exception makes startupError() true, and the start-up code then skips the
        // event loop.
        m_startupError = std::current_exception();
        ExceptionBox::show(m_startupError);
    }
}

void TfMain::FormShow()
{
    // The database is opened only if it is not already open, so a caller that opened it first is
    // not disturbed.
    if (!Db::isOpen())
        Db::open();
    tbBlogs.open();
    // The editor's post list (and its tags and categories) opens for the
    // first blog when that blog is loaded below; without a blog it is empty.
    if (tbBlogs.isEmpty())
        postEditor->setBlog(0);
    // The in-doubt claims open before the queue view, whose InDoubt lookup reads them.
    openInDoubt();
    tbViewArticles.open();
    tbPubBlogs.open();
    if (hooks.openReplacementTables)
        hooks.openReplacementTables();

    // Opening does not itself load the first blog's panels and posts, so it is loaded here as
    // after a move.
    if (!tbBlogs.isEmpty())
        tbBlogsAfterScroll();

    // Both tab bars are hidden; pages are switched only through the actions and buttons.
    pgMain->tabBar()->hide();
    pgMain->setCurrentWidget(tabMainBlog);
    pgBlogs->tabBar()->hide();
    pgBlogs->setCurrentWidget(tsPosts);

    // The update check asks its service once, 3 seconds from now (the check
    // waits by itself); the news line fetches once, 5 seconds from now.
    runHandler([this] {
        if (hooks.checkForUpdates)
            hooks.checkForUpdates(false);
    });
    // The 5-second timer has m_showingTimers as its context, so it is cancelled if the window is
    // destroyed first.
    QTimer::singleShot(5000, m_showingTimers, [this] {
        runHandler([this] {
            if (hooks.startNews)
                hooks.startNews();
        });
    });

    setWindowTitle(QStringLiteral("Quillora Zavo- v. ") + Shell::programVersion());

    // Shows the blog pages when there are blogs, and the introductory-video link when there are
    // none.
    tbBlogsAfterPost();
    if (tbBlogs.isEmpty()) {
        // The balloon points at New, or at the tool bar's extension button when New is in its
        // overflow.
        ball2->setControl(newBlogControl());
        ball2->setIcon(BalloonIcon::Info);
        ball2->setText(QStringLiteral("Click here to configure a new blog and start to using Quillora"));
        ball2->showBalloon();
    }
}

bool TfMain::FormCloseQuery()
{
    // Asks only when there is a blog and the editor's post has changed. An unattended close stores
    // without asking; a No leaves the change unsaved and the close goes on.
    if (!tbBlogs.isEmpty() && postEditor->isModified()) {
        if (m_unattendedClose
            || feedback().ask(QLatin1String(PostStore::ModifiedQuestion), QLatin1String(PostStore::WarningCaption),
                              MsgIcon::Warning))
            postEditor->saveOnClose();
    }
    // Only the stop flag: the window's destruction waits for the worker.
    thread->stop();
    return true;
}

void TfMain::CloseUnattended()
{
    // Repeated shutdown requests do nothing after the first.
    if (m_unattendedClose)
        return;
    m_unattendedClose = true;
    AddLogLine(QStringLiteral("The program was asked to end: shutting down"));
    // Nobody can answer the wizard's close question: it goes as Cancel
    // without saving would leave it.
    if (m_wizard)
        m_wizard->closeUnasked();
    // close() goes through closeEvent, where m_unattendedClose makes the changed post be stored
    // without a question.
    close();
}

void TfMain::FormClose()
{
    // Every request under way ends now and hands nothing more to a window,
    // so that no wait below the event loop outlasts the program.
    ProgramClosing::begin();
    QCoreApplication::quit();
}

void TfMain::closeEvent(QCloseEvent *event)
{
    bool allowed = false;
    try {
        allowed = FormCloseQuery();
    } catch (...) {
        // An attended close shows the error, and allowed stays false, so the window stays open and
        // the user can act. An unattended close logs the error, stops the worker and lets the
        // window close.
        if (!m_unattendedClose) {
            ExceptionBox::show(std::current_exception());
        } else {
            // Nobody can answer a box now: the log says it, and the program ends.
            QString message;
            try {
                // Rethrows the exception being handled, only to read its message; a non-std
                // exception leaves the message empty.
                throw;
            } catch (const std::exception &e) {
                message = exceptionMessage(e);
            } catch (...) {
            }
            AddLogLine(QStringLiteral("The changed post could not be stored: ") + message);
            thread->stop();
            allowed = true;
        }
    }
    if (!allowed) {
        event->ignore();
        return;
    }
    event->accept();
    // Reached only after the close was accepted, so the loop quits only when the window really
    // closes.
    FormClose();
}

void TfMain::Exit1Click()
{
    close();
}

// --- current blog -----------------------------------------------------------

std::unique_ptr<BlogRecord> TfMain::GetCurrentBlog()
{
    // Throws kNoBlog when the table is closed, empty or has no current row; otherwise the record
    // is loaded fresh from the database by Blog_id.
    if (!tbBlogs.isOpen() || tbBlogs.isEmpty() || tbBlogs.currentRow() < 0)
        throw Error(kNoBlog);
    return LoadBlogRecord(tbBlogs.value(QStringLiteral("Blog_id")).toInt());
}

int TfMain::currentBlogId()
{
    // Returns 0 instead of throwing, also while a new row is being inserted, since that row has no
    // stored id yet.
    if (!tbBlogs.isOpen() || tbBlogs.isEmpty() || tbBlogs.currentRow() < 0 || tbBlogs.state() == Data::State::Insert)
        return 0;
    return tbBlogs.value(QStringLiteral("Blog_id")).toInt();
}

std::unique_ptr<BlogRecord> TfMain::LoadBlogRecord(int blogId)
{
    std::unique_ptr<BlogRecord> record = Db::loadBlogRecord(blogId);
    // A null record means the id has no stored blog; that is reported as kNoBlog too.
    if (!record)
        throw Error(kNoBlog);
    return record;
}

void TfMain::tbBlogsAfterOpen()
{
    const int count = tbBlogs.recordCount();
    // A non-positive record number is shown as position 0.
    const int position = tbBlogs.recNo() > 0 ? tbBlogs.recNo() : 0;
    stTitle->setText(QueueCommands::blogCounterText(position, count));
}

void TfMain::tbBlogsAfterPost()
{
    const bool any = !tbBlogs.isEmpty();
    // pgBlogs and Label24 are always shown opposite to each other, depending on whether any blog
    // exists.
    pgBlogs->setVisible(any);
    Label24->setVisible(!any);
}

void TfMain::tbBlogsBeforeScroll()
{
    // Lets the editor deal with its current post before the blog changes.
    postEditor->tbArticlesBeforeScroll();
}

void TfMain::tbBlogsAfterScroll()
{
    // A row being inserted is not a blog yet: it is loaded once stored.
    if (tbBlogs.state() == Data::State::Insert)
        return;
    showCurrentBlog(true);
}

void TfMain::showCurrentBlog(bool reloadPosts)
{
    const QString type = tbBlogs.text(QStringLiteral("BlogType"));
    const QString postVia = tbBlogs.text(QStringLiteral("PostVia"));
    // The blog's type, posting method and FTP host decide which pictures, hints and panels follow.
    const BlogView view = BlogView::of(type, postVia, tbBlogs.text(QStringLiteral("FTPHost")));

    mnuCurrentBlog->setTitle(tbBlogs.text(QStringLiteral("BlogTitle")));
    // Picture 0 or 1 shows the blog type; picture 3 or 2 below shows the posting method (e-mail or
    // remote control).
    imgBlogType->setPixmap(blogTypePicture(view.bloggerPicture ? 0 : 1));
    imgBlogType->setToolTip(view.typeHint);
    mnuCurrentBlog->setProperty("imageIndex", view.menuImage);
    imgBlogPost->setPixmap(blogTypePicture(view.emailPicture ? 3 : 2));
    imgBlogPost->setToolTip(view.postHint);

    pEmail->setVisible(view.showEmail);
    // These two panels are set for the time the posts reload; their final visibility is set
    // further down from the view.
    postEditor->pCategories->setVisible(!view.showEmail);
    postEditor->pAllTags->setVisible(false);

    cbFTP->setChecked(view.ftpTicked);
    // Without FTP ticked, the five FTP fields are shaded grey; an empty style sheet restores the
    // default look.
    for (QLineEdit *e : {FTP1, FTP2, FTP3, FTP4, FTP5})
        e->setStyleSheet(view.ftpTicked ? QString() : QStringLiteral("QLineEdit { background: rgb(227, 227, 227); }"));

    tbBlogsAfterOpen();

    if (reloadPosts)
        postEditor->setBlog(GetCurrentBlog()->Blog_id);

    pWP->setVisible(view.showWordPress);
    postEditor->pCategories->setVisible(view.showCategories);
    if (view.showCategories) {
        QCoreApplication::processEvents();
        // Categories are fetched only for blogs whose view shows them.
        postEditor->RefreshWpCategories(postEditor->TV, postEditor->pRefresh);
    }
    postEditor->pAllTags->setVisible(view.showTags);
    postEditor->pTags->setVisible(view.showCategories || view.showTags);

    // The planning chart is refreshed only when it is the page on show;
    // ViewBlogPostPlanningExecute refreshes it when it is opened.
    if (pgBlogs->currentWidget() == tabPlanning)
        planning->RefreshPlanning();
}

void TfMain::ViewBlogListExecute()
{
    if (!hooks.pickBlog)
        return;
    // Does nothing when the picker was cancelled or gone (nullopt); otherwise it moves tbBlogs to
    // that Blog_id, which runs the scroll callbacks.
    if (const std::optional<int> id = hooks.pickBlog())
        tbBlogs.findKey({*id});
}

// --- creating, editing, removing and emptying blogs ----------------------------

QWidget *TfMain::newBlogControl() const
{
    // On a narrow screen "New" may lie in the tool bar's overflow: the
    // button that opens it is the one to point at.
    if (btnAddBlog->isVisibleTo(const_cast<TfMain *>(this)))
        return btnAddBlog;
    // qt_toolbar_ext_button is the object name Qt gives a tool bar's extension button. If New is
    // visible it is returned above; if neither is visible, New is still the fallback.
    if (auto *bar = findChild<QToolBar *>(QStringLiteral("tbBlogCommands")))
        if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
            if (more->isVisibleTo(const_cast<TfMain *>(this)))
                return more;
    return btnAddBlog;
}

void TfMain::CreateBlogExecute()
{
    // Appending runs the before-scroll question about a changed post; the
    // row being inserted shows nothing until it is stored.
    tbBlogs.append();
    tbBlogsAfterInsert();
}

void TfMain::tbBlogsAfterInsert()
{
    // Goes on only if the table actually entered insert state.
    if (tbBlogs.state() != Data::State::Insert)
        return;
    // nullptr asks the wizard for a new blog instead of editing one.
    const std::unique_ptr<BlogRecord> record = runNewBlogWizard(nullptr);
    if (!record) {
        // Back to the previous blog (with no blog at all, its loading says so).
        // The changed-post question was answered when the insert began.
        Data::HandlerGuard quiet(tbBlogs, {Data::Event::BeforeScroll});
        tbBlogs.cancel();
        return;
    }
    // postWizardRecord removes the inserted row itself if storing fails, then rethrows.
    postWizardRecord(*record);
    // Stored: the new row is current; load it as after a move.
    tbBlogsAfterScroll();
}

void TfMain::EditBlogExecute()
{
    // Without a blog there is nothing to edit (editing would insert a row).
    if (currentBlogId() == 0)
        throw Error(kNoBlog);
    tbBlogs.edit();
    tbBlogsAfterEdit();
}

void TfMain::tbBlogsAfterEdit()
{
    if (tbBlogs.state() != Data::State::Edit)
        return;
    std::unique_ptr<BlogRecord> record;
    try {
        // If loading the record or the wizard throws, the edit is cancelled before the exception
        // goes on, so the table is not left in edit state.
        record = runNewBlogWizard(LoadBlogRecord(tbBlogs.value(QStringLiteral("Blog_id")).toInt()));
    } catch (...) {
        tbBlogs.cancel();
        throw;
    }
    if (!record) {
        tbBlogs.cancel();
        return;
    }
    postWizardRecord(*record);
    // The bound controls show the stored row at once; the pictures and
    // panels follow the blog's kind and method, which the edit may have
    // changed. The post list is the same blog's and stays as it is.
    showCurrentBlog(false);
}

std::unique_ptr<BlogRecord> TfMain::runNewBlogWizard(std::unique_ptr<BlogRecord> existing)
{
    // m_wizard lets CloseUnattended close the wizard without its question while it runs.
    TfNewBlog wizard(this, m_boxes);
    m_wizard = &wizard;
    bool accepted = false;
    if (existing) {
        wizard.blogRecord = std::move(existing);
        accepted = wizard.EditBlog();
    } else {
        accepted = wizard.exec() == QDialog::Accepted;
    }
    // Only an accepted wizard hands back its record; cancel gives nullptr.
    return accepted ? std::move(wizard.blogRecord) : nullptr;
}

void TfMain::postWizardRecord(const BlogRecord &record)
{
    try {
        // Each column of the record is written into the row being edited or inserted, then the row
        // is stored in one post.
        Blogs::writeRecord(record,
                           [this](const QString &column, const QVariant &value) { tbBlogs.setValue(column, value); });
        tbBlogs.post();
    } catch (...) {
        // Nothing stored: leave no half-made row behind the error box.
        if (tbBlogs.isEditing()) {
            // Both scroll events are silenced, so cancelling the half-made row neither asks about
            // a changed post nor reloads a blog.
            Data::HandlerGuard quiet(tbBlogs, {Data::Event::BeforeScroll, Data::Event::AfterScroll});
            tbBlogs.cancel();
        }
        throw;
    }
}

void TfMain::RemoveBlogExecute()
{
    const int blogId = currentBlogId();
    if (blogId == 0)
        throw Error(kNoBlog);
    // The user may say No, and then nothing is closed or reread.
    if (!Blogs::removeBlogAsked(blogId, tbBlogs.text(QStringLiteral("BlogTitle")), feedback()))
        return;
    // Every dataset that may hold the removed blog's rows reads again; the
    // engine is stopped (the command is refused while it runs).
    postEditor->tbArticles.close();
    tbPubBlogs.close();
    tbViewArticles.close();
    tbBlogs.close();
    tbBlogs.open();
    tbViewArticles.open();
    tbPubBlogs.open();
    // The first remaining blog is loaded as after a move; without one the
    // post list is empty.
    if (!tbBlogs.isEmpty())
        tbBlogsAfterScroll();
    else
        showNoBlog();
}

void TfMain::showNoBlog()
{
    // Undoes what showCurrentBlog set: menu title and picture, type pictures, panels, the FTP tick
    // and the editor's blog.
    mnuCurrentBlog->setTitle(QStringLiteral("current blog"));
    mnuCurrentBlog->setProperty("imageIndex", QVariant());
    for (QLabel *picture : {imgBlogType, imgBlogPost}) {
        picture->clear();
        picture->setToolTip(QString());
    }
    pWP->setVisible(false);
    pEmail->setVisible(false);
    cbFTP->setChecked(false);
    postEditor->setBlog(0);
    postEditor->TV->clear();
    for (QWidget *panel : {postEditor->pCategories, postEditor->pAllTags, postEditor->pTags})
        panel->setVisible(false);
    tbBlogsAfterOpen();
}

void TfMain::EmptyPostExecute()
{
    // Without a current blog the id text is empty, and emptyPostsAsked gets it as it is.
    const QString blogIdText = currentBlogId() ? tbBlogs.text(QStringLiteral("Blog_id")) : QString();
    // The deletion is all or nothing: after a No or a failure the lists are
    // still right (and a changed post in the editor stays as it is).
    if (!Blogs::emptyPostsAsked(blogIdText, feedback()))
        return;
    // The post list and the engine's queue view no longer show the posts.
    reopen(postEditor->tbArticles);
    reopen(tbViewArticles);
}

// --- navigation ---------------------------------------------------------------

void TfMain::SpeedButton4Click()
{
    // prior and next run the table's scroll callbacks, which ask about a changed post and load the
    // new blog.
    tbBlogs.prior();
}

void TfMain::SpeedButton5Click()
{
    tbBlogs.next();
}

void TfMain::ViewPostsExecute()
{
    pgBlogs->setCurrentWidget(tsPosts);
    ViewPosts->setChecked(true);
}

void TfMain::BlogViewSettingsExecute()
{
    pgMain->setCurrentWidget(tabMainBlog);
    pgBlogs->setCurrentWidget(tabBlogConfiguration);
    BlogViewSettings->setChecked(true);
}

void TfMain::ViewBlogPostPlanningExecute()
{
    pgMain->setCurrentWidget(tabMainBlog);
    pgBlogs->setCurrentWidget(tabPlanning);
    ViewBlogPostPlanning->setChecked(true);
    planning->RefreshPlanning();
}

void TfMain::btnQueueClick()
{
    pgMain->setCurrentWidget(tabMainPoster);
    // Stores the blog sub-page that was on show, so Back can return to it.
    m_rememberedBlogPage = pgBlogs->currentWidget();
}

void TfMain::AdvGlowButton22Click()
{
    pgMain->setCurrentWidget(tabMainBlog);
    // Without a remembered page, pgBlogs keeps whatever page it shows.
    if (m_rememberedBlogPage)
        pgBlogs->setCurrentWidget(m_rememberedBlogPage);
}

// --- help, balloons, links ------------------------------------------------------

void TfMain::ShowHelpPage(QWidget *control)
{
    // The help page comes from the keyword set for the control through HelpKey.
    Shell::open(Shell::helpPageAddress(HelpKey::keyword(control)));
}

void TfMain::ShowBalloon(QWidget *control, const QString &text, BalloonIcon icon)
{
    ballLog->setControl(control);
    ballLog->setText(text);
    ballLog->setIcon(icon);
    ballLog->showBalloon();
}

void TfMain::HelpIndex1Click()
{
    Shell::open(Shell::helpPageAddress(QString()));
}

void TfMain::ViewBlogUrlExecute()
{
    // Does nothing when the table is closed or has no current row.
    if (!tbBlogs.isOpen() || tbBlogs.currentRow() < 0)
        return;
    // The address may come from a blog service's reply: only web addresses
    // go to the desktop's opener.
    const QString link = tbBlogs.text(QStringLiteral("BlogLink")).trimmed();
    if (link.isEmpty())
        return;
    // Only http and https links are opened; any other link gets a warning box, and an empty link
    // is ignored above.
    if (!isWebAddress(link)) {
        feedback().message(QStringLiteral("The blog address is not a web address (http or https) and is not opened:\r\n\r\n")
                               + link,
                           QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return;
    }
    Shell::open(link);
}

void TfMain::AdvGlowButton18Click()
{
    ViewBlogUrlExecute();
}

void TfMain::Label24Click()
{
    Shell::open(Shell::introVideoAddress());
}

// --- posts page --------------------------------------------------------------

void TfMain::btnPubClick()
{
    postEditor->btnPubClick();
}

void TfMain::AdvGlowButton21Click()
{
    // Previous and next post do nothing while the editor's post table is closed.
    if (postEditor->tbArticles.isOpen())
        postEditor->tbArticles.prior();
}

void TfMain::AdvGlowButton4Click()
{
    if (postEditor->tbArticles.isOpen())
        postEditor->tbArticles.next();
}

void TfMain::ImportfromeZineArticles1Click()
{
    // Throws kNoBlog before anything else when there is no current blog.
    const std::unique_ptr<BlogRecord> blog = GetCurrentBlog();
    if (!fImportEzine)
        return;
    // Settles the editor's current post before the import adds posts to the list.
    postEditor->settleCurrentPost();  // offers to save a changed post
    // The category and tag pickers are given the editor's WordPress category refresh; the import
    // is then given them as fCat and fTags.
    createPickers(
        *this, [this](QTreeWidget *tree, QWidget *busyPanel) { postEditor->RefreshWpCategories(tree, busyPanel); }, this);
    // Uses the editor's interval window when it has one, and the global one otherwise.
    fImportEzine->setContext(this, postEditor->fInterval ? postEditor->fInterval : fInterval, fCat, fTags);
    fImportEzine->reopenPostList = [this] {
        // The program closing (the window went with it) has nothing to show again.
        if (!ProgramClosing::closing())
            postEditor->reloadPosts();
    };
    // Detach clears the callback however ImportForBlog ends, including by an exception, so the
    // import keeps no lambda that points at this window.
    struct Detach {
        ~Detach()
        {
            if (fImportEzine)
                fImportEzine->reopenPostList = nullptr;
        }
    } detach;
    fImportEzine->ImportForBlog(blog->Blog_id, blog->BlogTitle);
}

void TfMain::SchedulaPostExecute()
{
    postEditor->SchedulaPostExecute();
}

void TfMain::PublishAllactionExecute()
{
    postEditor->PublishAllactionExecute();
}

void TfMain::ShufflePostsExecute()
{
    postEditor->ShufflePostsExecute();
}

bool TfMain::DeletePost(int blogId, int articleId)
{
    return postEditor->DeletePost(blogId, articleId);
}

// --- activity log and status --------------------------------------------------

void TfMain::ShowEngineStatus(const QString &text)
{
    StatusBar1Panel1->setText(text);
    // The same text goes to the status panel, the tray icon's tooltip (kept in m_trayHint) and the
    // activity log.
    m_trayHint = text;
    TrayIcon1->setToolTip(text);
    AddLogLine(text);
}

void TfMain::RefreshQueueView()
{
    reopen(tbViewArticles);
}

QString TfMain::PrepareWpTitle(const QString &title)
{
    // Runs on the main thread (the engine's synchronised call): the title
    // reaches the blog in the form the editor control itself produces.
    wpTitle = TfImportTxt::instance()->NormalizeHTML(title);
    return wpTitle;
}

QString TfMain::statusPanelText(int panel) const
{
    // Panel 0 gives the first panel; any other number gives the second.
    return panel == 0 ? StatusBar1Panel0->text() : StatusBar1Panel1->text();
}

void TfMain::AddLogLine(const QString &text)
{
    const QString line = ActivityLog::stampedLine(Clock::now(), text);
    QTextDocument *doc = mLog->document();
    // An empty document still has one block, so it counts as 0 lines.
    const int lines = doc->isEmpty() ? 0 : doc->blockCount();
    // When ActivityLog asks for trimming, the text from the start up to the start of block number
    // trim is removed: trim 3 drops the first three lines.
    if (const int trim = ActivityLog::linesToTrim(lines)) {
        QTextCursor cursor(doc);
        cursor.setPosition(0);
        cursor.setPosition(doc->findBlockByNumber(trim).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // The file gets the text without the time stamp; only the shown line carries it.
    WriteLogFile(text);
    mLog->appendPlainText(line);
}

void TfMain::FlushLog()
{
    if (m_logFile)
        m_logFile->flush();
}

void TfMain::WriteLogFile(const QString &text)
{
    // The writer is created on the first line after start-up or after setLogFolder, in the current
    // log folder.
    if (!m_logFile)
        m_logFile = std::make_unique<ActivityLog::LogFileWriter>(m_logFolder);
    m_logFile->write(text);
}
