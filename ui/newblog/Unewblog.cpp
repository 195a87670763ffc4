/*
 * Runs a wizard dialog that builds a blog record page by page in a tab widget whose tab bar is
 * hidden. Each Next handler validates its page with a check function, reports a refusal through
 * refuse(), stores the values in blogRecord and asks a routing helper for the next page; the Prev
 * handlers only move back. Logins, blog lists, WordPress detection and the email and FTP tests run
 * away from the window's thread through runOffThread, while an OffThread guard disables the page's
 * Next and shows the busy window. m_visit is a visit counter: movedOn() bumps it on every page
 * change and in done(), and sets the running request's stop flag, so results and messages from a
 * page the user has left are dropped. The remembered email and FTP entries are loaded into the
 * edits at construction and saved on every close.
 */
#include "Unewblog.h"

#include "Blogger.h"
#include "EmailTest.h"
#include "Error.h"
#include "HelpKey.h"
#include "RememberedEntries.h"
#include "RunAway.h"
#include "Settings.h"
#include "Shell.h"
#include "ProgramClosing.h"
#include "ThreadedFeedback.h"
#include "Uflog.h"
#include "Ufftp.h"
#include "WidgetFeedback.h"
#include "WordPress.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <vector>

using namespace NewBlog;

namespace {

// Gives the position of the checked radio item, because radioPage gives each button its position
// as its id; it returns -1 while no item is checked.
int itemIndex(const QButtonGroup *group)
{
    return group->checkedId();
}

// Checks the item whose id is index; an id with no button, such as -1, clears the group instead.
void setItemIndex(QButtonGroup *group, int index)
{
    if (QAbstractButton *b = group->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group will not let its checked button be unchecked, so exclusivity is switched
    // off while every button is cleared, then switched back on.
    group->setExclusive(false);
    for (QAbstractButton *b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

// The pictures of the blog types and posting methods: 0 Blogger, 1 WordPress,
// 2 remote control, 3 e-mail.
QPixmap picture(const QColor &colour, const QString &mark)
{
    QPixmap pm(60, 60);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    // Rounded square inset 2 pixels on each side of the 60-pixel picture, with the mark drawn in
    // white over it.
    p.drawRoundedRect(QRectF(2, 2, 56, 56), 12, 12);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // Marks of two or more characters, such as "RC", get 22-pixel text so they fit the square;
    // single characters get 34.
    f.setPixelSize(mark.size() > 1 ? 22 : 34);
    p.setFont(f);
    p.drawText(QRect(0, 0, 60, 60), Qt::AlignCenter, mark);
    return pm;
}

// Bold label; the object name is optional and is only set when given.
QLabel *boldCaption(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
}

// Status texts of the connectors and tests into the wizard's busy window;
// their boxes to the wizard's own.
class TfNewBlog::BusyFeedback : public Feedback {
public:
    explicit BusyFeedback(TfNewBlog &wizard) : m_wizard(wizard) {}
    void status(const QString &text) override { m_wizard.busyWindow->LogMessage(text); }
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        // Boxes go to the wizard's feedback, which is either the one passed in or its own message
        // box over the wizard.
        return m_wizard.boxes().message(text, caption, icon, buttons);
    }

private:
    TfNewBlog &m_wizard;
};

// While a request of a page runs away from the window's thread: the page's
// "Next >>" waits (a second click would start a second request over the
// first one's objects) and the busy window, when given, shows. Prev, the
// other controls and closing stay live.
class TfNewBlog::OffThread {
public:
    // Disables Next before the request starts, so a second click cannot start a second request
    // over the first one's objects.
    OffThread(QPushButton *next, TfLog *busy) : m_next(next), m_busy(busy)
    {
        m_next->setEnabled(false);
        if (m_busy)
            m_busy->ShowLog();
    }
    // Runs when the guard's scope ends, even on an exception or an early return, so Next is never
    // left disabled.
    ~OffThread()
    {
        if (m_busy)
            m_busy->HideLog();
        m_next->setEnabled(true);
    }
    // Not copyable: a copy's destructor would hide the busy window and re-enable Next while the
    // request still runs.
    OffThread(const OffThread &) = delete;
    OffThread &operator=(const OffThread &) = delete;

private:
    QPushButton *m_next;
    TfLog *m_busy;
};

// With no boxes given, the wizard makes its own WidgetFeedback and keeps it in m_ownBoxes, so
// m_boxes is never null afterwards.
TfNewBlog::TfNewBlog(QWidget *owner, Feedback *boxes)
    : QDialog(owner),
      blogRecord(std::make_unique<BlogRecord>()),
      m_boxes(boxes)
{
    if (!m_boxes) {
        m_ownBoxes = std::make_unique<WidgetFeedback>(this);
        m_boxes = m_ownBoxes.get();
    }
    // BusyFeedback writes into busyWindow, so the window must exist before any connector or test
    // reports through it.
    busyWindow = new TfLog(this);
    busyWindow->setObjectName(QStringLiteral("busyWindow"));
    m_busyFeedback = std::make_unique<BusyFeedback>(*this);
    // Each test gets a transfer window of its own, freed with the wizard.
    m_ftpTest = [this](const FTPAccount &a, Feedback &status, const FtpTransfer::StepRunner &runner) {
        auto *ftp = new TfFtp(this);
        return ftp->TestAccount(a.FTPHost, a.FTPPort, a.FTPUsername, a.FTPPassword, a.FTPRemoteFolder, status, runner);
    };
    // The edits must exist before loadRememberedEntries, which reads their starting texts as
    // defaults and writes the remembered values back into them.
    buildWindow();
    loadRememberedEntries();
    setPage(Page::BlogType);
}

TfNewBlog::~TfNewBlog()
{
    // The connectors report into the wizard's feedback: they go first.
    bloggerConnector.reset();
    wordpressConnector.reset();
}

namespace {
// Bold push button with a name; auto-default is off so that focus on a button does not make it
// Enter's target, since setPage chooses that button itself.
QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

// Line edits are named because refuse() looks up the field to focus by its object name.
QLineEdit *edit(const char *name, QWidget *parent, const QString &text = {})
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// A page with a 60-pixel picture beside a radio group (items named
// group_0, group_1, ...).
void radioPage(QWidget *w, QVBoxLayout *c, QLabel *&picture, const char *pictureName, QGroupBox *&group,
               const char *groupName, const QString &caption, QButtonGroup *&items, const QStringList &captions)
{
    // Builds one row: a fixed 60x60 picture label and a group box that grows, with one radio
    // button per caption.
    auto *row = new QHBoxLayout;
    picture = new QLabel(w);
    picture->setObjectName(QLatin1String(pictureName));
    picture->setFixedSize(60, 60);
    group = new QGroupBox(caption, w);
    group->setObjectName(QLatin1String(groupName));
    auto *rv = new QVBoxLayout(group);
    items = new QButtonGroup(group);
    // Ids are the captions' positions, so item 0 is the first caption; itemIndex and setItemIndex
    // rely on this.
    for (int id = 0; id < captions.size(); ++id) {
        auto *r = new QRadioButton(captions.at(id), group);
        r->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(groupName)).arg(id));
        items->addButton(r, id);
        rv->addWidget(r);
    }
    row->addWidget(picture);
    row->addWidget(group, 1);
    c->addLayout(row);
    // The stretch keeps the row at the top of the page.
    c->addStretch(1);
}

QString nextCaption()
{
    return QStringLiteral("Next >>");
}
}  // namespace

void TfNewBlog::buildWindow()
{
    setObjectName(QStringLiteral("fNewBlog"));
    setWindowTitle(QStringLiteral("Configure a new Blog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(471, 382);

    // Index order matters: 0 and 1 are read by rgBlogTypeClick, 2 and 3 by rgPostViaClick and
    // showEvent.
    imgListBlogType = {
        picture(QColor(0xf5, 0x7d, 0x00), QStringLiteral("B")), picture(QColor(0x21, 0x75, 0x9b), QStringLiteral("W")),
        picture(QColor(0x2e, 0x7d, 0x32), QStringLiteral("RC")), picture(QColor(0x6a, 0x1b, 0x9a), QStringLiteral("@"))};

    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    imgTopBlog = new QLabel(this);
    imgTopBlog->setObjectName(QStringLiteral("imgTopBlog"));
    imgTopBlog->setFixedSize(26, 26);
    imgTopPost = new QLabel(this);
    imgTopPost->setObjectName(QStringLiteral("imgTopPost"));
    imgTopPost->setFixedSize(26, 26);
    stTitle = boldCaption(QStringLiteral("New Blog"), this, "stTitle");
    top->addWidget(imgTopBlog);
    top->addWidget(imgTopPost);
    top->addWidget(stTitle, 1);
    root->addLayout(top);

    pg = new QTabWidget(this);
    pg->setObjectName(QStringLiteral("pg"));
    // Pages are never chosen by tab; only setPage switches them.
    pg->tabBar()->hide();
    root->addWidget(pg, 1);

    // Build order sets the tab order and the help label numbers, so the nine pages get Label23 to
    // Label31.
    buildBlogTypePage();
    buildPublishMethodPage();
    buildEmailPage();
    buildWordPressPage();
    buildLoginPage();
    buildBloggerBlogsPage();
    buildFtpPage();
    buildPingPage();
    buildAdditionalPage();

    // Prev buttons of both the FTP page (AdvGlowButton10) and the Additional page
    // (AdvGlowButton14) go to AdvGlowButton10Click, which works out the target from the current
    // page.
    const std::pair<QPushButton *, void (TfNewBlog::*)()> handlers[] = {
        {AdvGlowButton7, &TfNewBlog::AdvGlowButton7Click},
        {AdvGlowButton12, &TfNewBlog::AdvGlowButton12Click},
        {AdvGlowButton11, &TfNewBlog::AdvGlowButton11Click},
        {AdvGlowButton13, &TfNewBlog::AdvGlowButton13Click},
        {AdvGlowButton8, &TfNewBlog::AdvGlowButton8Click},
        {AdvGlowButton2, &TfNewBlog::AdvGlowButton2Click},
        {AdvGlowButton3, &TfNewBlog::AdvGlowButton3Click},
        {AdvGlowButton5, &TfNewBlog::AdvGlowButton5Click},
        {AdvGlowButton4, &TfNewBlog::AdvGlowButton4Click},
        {AdvGlowButton6, &TfNewBlog::AdvGlowButton6Click},
        {AdvGlowButton1, &TfNewBlog::AdvGlowButton1Click},
        {AdvGlowButton10, &TfNewBlog::AdvGlowButton10Click},
        {btnFinish, &TfNewBlog::btnFinishClick},
        {AdvGlowButton17, &TfNewBlog::AdvGlowButton17Click},
        {AdvGlowButton16, &TfNewBlog::AdvGlowButton16Click},
        {AdvGlowButton14, &TfNewBlog::AdvGlowButton10Click},
        {AdvGlowButton9, &TfNewBlog::AdvGlowButton9Click},
    };
    for (const auto &[b, handler] : handlers)
        connect(b, &QPushButton::clicked, this, handler);

    // F1 in any control opens the help page.
    HelpKey::attach(findChildren<QWidget *>(), AdvGlowButton7, [this](QWidget *) { NewBlogHelp(); });

    // The primary screen can be null; the window then keeps its default position. The centre uses
    // the 471x382 size set above.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// One page: the centred bold title, the content and the foot row; the help
// labels are numbered Label23, Label24, ... in the pages' order.
std::pair<QWidget *, QVBoxLayout *> TfNewBlog::addPage(const char *name, const QString &title, QPushButton *&prev,
                                                       const char *prevName, QPushButton *&next, const char *nextName,
                                                       const QString &nextCaption)
{
    // Returns the page widget and the empty layout between title and foot row that the caller
    // fills.
    auto *w = new QWidget(pg);
    w->setObjectName(QLatin1String(name));
    auto *v = new QVBoxLayout(w);
    auto *t = boldCaption(title, w);
    t->setAlignment(Qt::AlignHCenter);
    v->addWidget(t);
    auto *content = new QVBoxLayout;
    v->addLayout(content, 1);
    auto *foot = new QHBoxLayout;
    auto *help = new QLabel(QStringLiteral("<a href=\"help\">Need Help?</a>"), w);
    // The number is 23 plus the count of pages built so far: the first page gets Label23, the
    // second Label24.
    help->setObjectName(QStringLiteral("Label%1").arg(23 + helpLabels.size()));
    connect(help, &QLabel::linkActivated, this, &TfNewBlog::HelpLabel);
    helpLabels.append(help);
    foot->addWidget(help);
    foot->addStretch(1);
    // A null prevName adds no Prev button and leaves prev untouched; only the first page does
    // this.
    if (prevName) {
        prev = button(QStringLiteral("<< Prev"), prevName, w);
        foot->addWidget(prev);
    }
    next = button(nextCaption, nextName, w);
    foot->addWidget(next);
    v->addLayout(foot);
    // The tab title is never shown, since the tab bar is hidden, but the tab's index fixes the
    // page order.
    pg->addTab(w, title);
    return std::make_pair(w, content);
}

void TfNewBlog::buildBlogTypePage()
{
    // Placeholder for the Prev slot: the first page has no Prev button.
    QPushButton *none = nullptr;
    auto [w, c] = addPage("tabBlogType", QStringLiteral("Select a Blog type"), none, nullptr, AdvGlowButton7,
                          "AdvGlowButton7", nextCaption());
    tabBlogType = w;
    // Every page's help opens this keyword, since NewBlogHelp reads it from AdvGlowButton7.
    HelpKey::setKeyword(AdvGlowButton7, QStringLiteral("New_Blog.htm"));
    radioPage(w, c, imgBlogType, "imgBlogType", rgBlogType, "rgBlogType", QString(), rgBlogTypeItems,
              {QStringLiteral("Blogger"), QStringLiteral("Wordpress")});
    // idClicked fires only on user clicks; code that checks an item through setItemIndex calls
    // rgBlogTypeClick itself.
    connect(rgBlogTypeItems, &QButtonGroup::idClicked, this, &TfNewBlog::rgBlogTypeClick);
}

void TfNewBlog::buildPublishMethodPage()
{
    auto [w, c] = addPage("tabPublishMethod", QStringLiteral("Publish Method"), AdvGlowButton12, "AdvGlowButton12",
                          AdvGlowButton11, "AdvGlowButton11", nextCaption());
    tabPublishMethod = w;
    radioPage(w, c, imgPostVia, "imgPostVia", rgPostVia, "rgPostVia", QStringLiteral(" I will make Post via "),
              rgPostViaItems, {QStringLiteral("Remote Control"), QStringLiteral("Email")});
    connect(rgPostViaItems, &QButtonGroup::idClicked, this, &TfNewBlog::rgPostViaClick);
}

void TfNewBlog::buildEmailPage()
{
    auto [w, c] = addPage("tabEmail", QStringLiteral("Email Configuration"), AdvGlowButton13, "AdvGlowButton13",
                          AdvGlowButton8, "AdvGlowButton8", nextCaption());
    tabEmail = w;
    auto *f = new QFormLayout;
    ePostEmail = edit("ePostEmail", w);
    ePostEmail->setFixedWidth(200);
    f->addRow(QStringLiteral("Send Posts to this email address:"), ePostEmail);
    c->addLayout(f);
    auto *g = new QGroupBox(QStringLiteral("      Send emails by this email account        "), w);
    auto *gf = new QFormLayout(g);
    eEmailAddress = edit("eEmailAddress", g);
    eEmailUsername = edit("eEmailUsername", g);
    eEmailPassword = edit("eEmailPassword", g);
    eEmailPassword->setEchoMode(QLineEdit::Password);
    eEmailHost = edit("eEmailHost", g);
    eEmailPort = edit("eEmailPort", g);
    cbEmailUseSSL = new QCheckBox(QStringLiteral("Use SSL"), g);
    cbEmailUseSSL->setObjectName(QStringLiteral("cbEmailUseSSL"));
    gf->addRow(QStringLiteral("Email Address:"), eEmailAddress);
    gf->addRow(QStringLiteral("Username: "), eEmailUsername);
    gf->addRow(QStringLiteral("Password:"), eEmailPassword);
    gf->addRow(QStringLiteral("SMTP Host:"), eEmailHost);
    gf->addRow(QStringLiteral("Port: "), eEmailPort);
    gf->addRow(QString(), cbEmailUseSSL);
    c->addWidget(g);
}

void TfNewBlog::buildWordPressPage()
{
    auto [w, c] = addPage("tabWPSettings", QStringLiteral("Configure your Wordpress settings"), AdvGlowButton2,
                          "AdvGlowButton2", AdvGlowButton3, "AdvGlowButton3", nextCaption());
    tabWPSettings = w;
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Your WP Blog URL:"), w));
    eWPTest = edit("eWPTest", w, QStringLiteral("http://"));
    row->addWidget(eWPTest, 1);
    AdvGlowButton18 = new QPushButton(w);
    AdvGlowButton18->setObjectName(QStringLiteral("AdvGlowButton18"));
    AdvGlowButton18->setAutoDefault(false);
    AdvGlowButton18->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
    AdvGlowButton18->setToolTip(QStringLiteral("Open the address in the browser"));
    row->addWidget(AdvGlowButton18);
    c->addLayout(row);
    lManual = new QLabel(w);
    lManual->setObjectName(QStringLiteral("lManual"));
    lManual->setText(QStringLiteral("Configure Manually"));
    lManual->setCursor(Qt::PointingHandCursor);
    lManual->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    // The label is a link only through this filter: a mouse release on it runs lManualClick.
    lManual->installEventFilter(this);
    c->addWidget(lManual);
    gManual = new QGroupBox(QStringLiteral(" Manual Settings "), w);
    gManual->setObjectName(QStringLiteral("gManual"));
    auto *gf = new QFormLayout(gManual);
    eWPHost = edit("eWPHost", gManual, QStringLiteral("www.yourblog.example"));
    eWPPage = edit("eWPPage", gManual, QStringLiteral("/WP_PATH/xmlrpc.php"));
    eWPPort = edit("eWPPort", gManual, QStringLiteral("80"));
    cbWPUseSSL = new QCheckBox(QStringLiteral("Use SSL"), gManual);
    cbWPUseSSL->setObjectName(QStringLiteral("cbWPUseSSL"));
    // The SSL box is never shown; only detection, ShowRecord and rgBlogTypeClick set it.
    cbWPUseSSL->hide();
    gf->addRow(QStringLiteral("Host"), eWPHost);
    gf->addRow(QStringLiteral("Page"), eWPPage);
    gf->addRow(QStringLiteral("Port"), eWPPort);
    gf->addRow(QString(), cbWPUseSSL);
    // Hidden means automatic mode: AdvGlowButton3Click runs detection on the address only while
    // this group is hidden.
    gManual->hide();
    c->addWidget(gManual);
    c->addStretch(1);
    // Each change of the address clears host and page, so values detected for an older address are
    // not kept.
    connect(eWPTest, &QLineEdit::textChanged, this, &TfNewBlog::eWPTestChange);
    connect(AdvGlowButton18, &QPushButton::clicked, this, &TfNewBlog::AdvGlowButton18Click);
}

void TfNewBlog::buildLoginPage()
{
    auto [w, c] = addPage("tabLogin", QStringLiteral("Login Information"), AdvGlowButton5, "AdvGlowButton5", AdvGlowButton4,
                          "AdvGlowButton4", nextCaption());
    tabLogin = w;
    auto *f = new QFormLayout;
    eUsername = edit("eUsername", w);
    ePassword = edit("ePassword", w);
    ePassword->setEchoMode(QLineEdit::Password);
    f->addRow(QStringLiteral("Username"), eUsername);
    f->addRow(QStringLiteral("Password"), ePassword);
    c->addLayout(f);
    c->addStretch(1);
}

void TfNewBlog::buildBloggerBlogsPage()
{
    auto [w, c] = addPage("tabBloggerBlogs", QStringLiteral("Select a Blog from the list (Blogger)"), AdvGlowButton6,
                          "AdvGlowButton6", AdvGlowButton1, "AdvGlowButton1", nextCaption());
    tabBloggerBlogs = w;
    lbBlogs = new QListWidget(w);
    lbBlogs->setObjectName(QStringLiteral("lbBlogs"));
    c->addWidget(lbBlogs, 1);
}

void TfNewBlog::buildFtpPage()
{
    // The FTP page's Next is btnFinish, though it is captioned "Next >>" like the others.
    auto [w, c] = addPage("tabFTP", QStringLiteral("Use FTP to upload images"), AdvGlowButton10, "AdvGlowButton10",
                          btnFinish, "btnFinish", nextCaption());
    tabFTP = w;
    cbUseFTP = new QCheckBox(QStringLiteral(" Use FTP to upload images"), w);
    cbUseFTP->setObjectName(QStringLiteral("cbUseFTP"));
    c->addWidget(cbUseFTP);
    auto *f = new QFormLayout;
    eFTPHost = edit("eFTPHost", w);
    eFTPPort = edit("eFTPPort", w, QStringLiteral("21"));
    eFTPRemoteFolder = edit("eFTPRemoteFolder", w);
    eFTPFullURL = edit("eFTPFullURL", w);
    eFTPUsername = edit("eFTPUsername", w);
    eFTPPassword = edit("eFTPPassword", w);
    eFTPPassword->setEchoMode(QLineEdit::Password);
    f->addRow(QStringLiteral("FTP Host:"), eFTPHost);
    f->addRow(QStringLiteral("Port:"), eFTPPort);
    f->addRow(QStringLiteral("Remote Folder:"), eFTPRemoteFolder);
    f->addRow(QStringLiteral("Full URL: "), eFTPFullURL);
    f->addRow(QStringLiteral("Username:"), eFTPUsername);
    f->addRow(QStringLiteral("Password: "), eFTPPassword);
    c->addLayout(f);
    // FTP edits stay disabled until "Use FTP" is checked.
    setFtpEditsEnabled(false);
    // toggled also fires when code sets the box, as ShowRecord does, so the edits always follow
    // the box.
    connect(cbUseFTP, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbUseFTPOn();
        else
            cbUseFTPOff();
    });
}

void TfNewBlog::buildPingPage()
{
    auto [w, c] = addPage("tabPing", QStringLiteral("Wordpress Ping Settings"), AdvGlowButton17, "AdvGlowButton17",
                          AdvGlowButton16, "AdvGlowButton16", nextCaption());
    tabPing = w;
    ckPing = new QCheckBox(QStringLiteral("Ping URLs for each post"), w);
    ckPing->setObjectName(QStringLiteral("ckPing"));
    mPing = new QPlainTextEdit(w);
    mPing->setObjectName(QStringLiteral("mPing"));
    // The ping list starts from the program's default URLs and is disabled until ckPing is
    // checked.
    mPing->setPlainText(Settings::text(NewBlog::DefaultPingUrls));
    mPing->setEnabled(false);
    c->addWidget(ckPing);
    c->addWidget(mPing, 1);
    connect(ckPing, &QCheckBox::clicked, this, &TfNewBlog::ckPingClick);
}

void TfNewBlog::buildAdditionalPage()
{
    // The last page's Next is captioned "Finish"; AdvGlowButton9 ends the wizard.
    auto [w, c] = addPage("tabAdditional", QStringLiteral("Additional Information"), AdvGlowButton14, "AdvGlowButton14",
                          AdvGlowButton9, "AdvGlowButton9", QStringLiteral("Finish"));
    tabAdditional = w;
    auto *f = new QFormLayout;
    eBlogTitle = edit("eBlogTitle", w);
    // Title and URL start disabled; prepareLastPage decides whether the user may type them.
    eBlogTitle->setEnabled(false);
    eBlogURL = edit("eBlogURL", w);
    eBlogURL->setEnabled(false);
    AdvGlowButton15 = button(QStringLiteral("Test"), "AdvGlowButton15", w);
    auto *urlRow = new QHBoxLayout;
    urlRow->addWidget(eBlogURL, 1);
    urlRow->addWidget(AdvGlowButton15);
    eDescription = edit("eDescription", w);
    f->addRow(QStringLiteral("Blog Title: "), eBlogTitle);
    f->addRow(QStringLiteral("Blog URL: "), urlRow);
    f->addRow(QStringLiteral("Description:"), eDescription);
    c->addLayout(f);
    c->addStretch(1);
    // Typing a title updates the header caption as the user goes.
    connect(eBlogTitle, &QLineEdit::textChanged, this, &TfNewBlog::eBlogTitleChange);
    connect(AdvGlowButton15, &QPushButton::clicked, this, &TfNewBlog::AdvGlowButton15Click);
}

// Finds the page by comparing the current widget's object name with pageName, so pageName must
// give the names used in addPage.
Page TfNewBlog::currentPage() const
{
    const QWidget *w = pg->currentWidget();
    for (Page p : {Page::BlogType, Page::PublishMethod, Page::Email, Page::WPSettings, Page::Login, Page::BloggerBlogs,
                   Page::FTP, Page::Ping, Page::Additional})
        if (w && w->objectName() == pageName(p))
            return p;
    // With no current widget or no matching name, the first page is assumed.
    return Page::BlogType;
}

void TfNewBlog::setPage(Page page)
{
    // Only a real page change counts as leaving: it bumps the visit and stops any running request,
    // while a repeated setPage to the same page leaves a running request alone.
    if (page != currentPage())
        movedOn();
    for (int i = 0; i < pg->count(); ++i)
        if (pg->widget(i)->objectName() == pageName(page))
            pg->setCurrentIndex(i);
    // Enter presses the page's default button.
    QPushButton *defaults[] = {AdvGlowButton7, AdvGlowButton11, AdvGlowButton8, AdvGlowButton3, AdvGlowButton4,
                               nullptr,        btnFinish,       nullptr,        AdvGlowButton9};
    // A dialog keeps its default button until it is cleared, so every other page's button is
    // cleared before the new one is set.
    for (QPushButton *b : defaults)
        if (b)
            b->setDefault(false);
    if (QPushButton *b = defaults[int(page)])
        b->setDefault(true);
}

// Shows the refusal; with focus on and a field name given, it focuses that widget and selects its
// text when it is a line edit. An empty field name gives the message alone.
void TfNewBlog::refuse(const Refusal &refusal, bool focus)
{
    boxes().message(refusal.message, refusal.caption, refusal.icon, MsgOk);
    if (!focus || refusal.field.isEmpty())
        return;
    if (auto *w = findChild<QWidget *>(refusal.field)) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
    }
}

// ---------------------------------------------------------------- pages

void TfNewBlog::AdvGlowButton7Click()
{
    // -1 when nothing is checked; checkBlogType decides whether that is refused.
    const int type = itemIndex(rgBlogTypeItems);
    if (Check c = checkBlogType(type))
        return refuse(*c);
    blogRecord->BlogType = blogTypeOf(type);
    // On the first visit the method page preselects item 0, remote control; setItemIndex emits no
    // click, so its pictures are set by calling rgPostViaClick directly.
    if (itemIndex(rgPostViaItems) < 0) {
        setItemIndex(rgPostViaItems, 0);
        rgPostViaClick();
    }
    setPage(Page::PublishMethod);
}

void TfNewBlog::AdvGlowButton11Click()
{
    const int method = itemIndex(rgPostViaItems);
    if (Check c = checkPublishMethod(method))
        return refuse(*c);
    blogRecord->PostVia = postViaOf(method);
    // Which page follows depends on both blog type and posting method.
    setPage(afterPublishMethod(blogRecord->BlogType, blogRecord->PostVia));
}

void TfNewBlog::AdvGlowButton12Click()
{
    // Going back forgets the method, so the method page is chosen again before going on.
    blogRecord->PostVia.clear();
    setPage(Page::BlogType);
}

void TfNewBlog::AdvGlowButton3Click()
{
    // A visible manual group means manual mode; in automatic mode detection must fill host, page
    // and port first, and a refused or abandoned detection stays on the page.
    const bool manual = !gManual->isHidden();
    if (!manual && !DetectWordPressSettings())
        return;
    // Fields are only focused in manual mode, since in automatic mode they are hidden.
    if (Check c = checkWordPressSettings(eWPHost->text(), eWPPage->text(), eWPPort->text()))
        return refuse(*c, manual);
    blogRecord->WPHost = trimText(eWPHost->text());
    blogRecord->WPPage = trimText(eWPPage->text());
    // The dereference needs a port that toInteger can read; checkWordPressSettings above is what
    // ensures that before this line runs.
    blogRecord->WPPort = *toInteger(trimText(eWPPort->text()));
    blogRecord->WPUseSSL = cbWPUseSSL->isChecked();
    setPage(Page::Login);
}

void TfNewBlog::AdvGlowButton2Click()
{
    setPage(Page::PublishMethod);
}

void TfNewBlog::AdvGlowButton4Click()
{
    // Blogger logs in and then lists the account's blogs; a WordPress blog posted remotely logs in
    // and moves to FTP; any other record stays on the page.
    if (Check c = checkLogin(eUsername->text(), ePassword->text()))
        return refuse(*c);
    const BlogRecord &r = *blogRecord;
    if (r.isBlogger()) {
        if (loginToBlogger())
            listBloggerBlogs();
        return;
    }
    if (r.isWordPress() && r.postsRemotely())
        loginToWordPress();
}

bool TfNewBlog::loginToBlogger()
{
    // The old connector reports into the old feedback, so it is destroyed before that feedback is
    // replaced.
    bloggerConnector.reset();
    // The feedback is bound to the current visit, so messages from a login the user has abandoned
    // are dropped.
    m_bloggerFeedback = visitFeedback();
    bloggerConnector = std::make_unique<TdmBlogger>(-1, *m_bloggerFeedback);
    TdmBlogger &connector = *bloggerConnector;
    bool ok = false;
    // Shown when Login returns false without an exception; an exception replaces it with its own
    // text.
    QString failure = QStringLiteral("Username and/or Password not correct! Please, retry");
    {
        // The guard's scope ends before any message box, so Next is enabled again and the busy
        // window hidden when the result is shown.
        OffThread running(AdvGlowButton4, busyWindow);
        // The texts are read here on the window's thread, because the step runs away from it and
        // must not touch widgets.
        const QString user = eUsername->text();
        const QString password = ePassword->text();
        try {
            // false means the user left the page or closed the wizard: no message, the record is
            // not changed.
            if (!runConnector(connector, [&] { ok = connector.Login(user, password); }))
                return false;
        } catch (const std::exception &e) {
            failure = exceptionMessage(e);
        }
    }
    if (!ok) {
        boxes().message(failure, QStringLiteral("Unable to login"), MsgIcon::Error, MsgOk);
        eUsername->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Username and password are stored as typed; the WordPress login trims them.
    blogRecord->Username = eUsername->text();
    blogRecord->Password = ePassword->text();
    return true;
}

void TfNewBlog::listBloggerBlogs()
{
    // Needs the connector from a successful loginToBlogger.
    TdmBlogger &connector = *bloggerConnector;
    lbBlogs->clear();
    {
        // The login page's Next stays disabled while the list is fetched.
        OffThread running(AdvGlowButton4, busyWindow);
        bool listed = false;
        try {
            if (!runConnector(connector, [&] { listed = connector.GetBlogList(); }))
                return;
            // A missing title list adds nothing, leaving the list empty.
            if (listed && connector.blogTitles)
                lbBlogs->addItems(*connector.blogTitles);
        } catch (const std::exception &) {
            // A feed without usable blogs: the list stays empty and the
            // warning below says so.
            lbBlogs->clear();
        }
    }
    // The page is shown even when empty, so the warning below appears over the empty list.
    setPage(Page::BloggerBlogs);
    if (lbBlogs->count() == 0) {
        boxes().message(QStringLiteral("No blogs found for the selected account. Please, go back and select "
                                       "another account"),
                        QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return;
    }
    // When editing, the blog stored before is selected again if its title is still listed;
    // otherwise no row is current.
    const QString &title = blogRecord->BlogTitle;
    const QList<QListWidgetItem *> same = lbBlogs->findItems(title, Qt::MatchExactly);
    if (!title.isEmpty() && !same.isEmpty())
        lbBlogs->setCurrentItem(same.first());
    else
        lbBlogs->setCurrentRow(-1);
}

void TfNewBlog::loginToWordPress()
{
    BlogRecord &r = *blogRecord;
    // The connector gets blog id "1" as the integer 1.
    r.BlogID = QStringLiteral("1");
    wordpressConnector.reset();
    m_wordpressFeedback = visitFeedback();
    wordpressConnector =
        std::make_unique<TdmWordPress>(r.BlogID.toInt(), r.WPHost, r.WPPage, r.WPPort, r.WPUseSSL, *m_wordpressFeedback);
    TdmWordPress &connector = *wordpressConnector;
    QString blogName;
    bool ok = false;
    {
        OffThread running(AdvGlowButton4, busyWindow);
        // Trimmed here, and stored trimmed below.
        const QString user = trimText(eUsername->text());
        const QString password = trimText(ePassword->text());
        try {
            if (!runConnector(connector, [&] { ok = connector.Login(user, password, blogName); }))
                return;
        } catch (const std::exception &e) {
            // After an exception ok stays false, so the message is shown and the page does not
            // change.
            boxes().message(exceptionMessage(e), QStringLiteral("Error"), MsgIcon::Error, MsgOk);
        }
    }
    if (!ok)
        return;
    r.Username = trimText(eUsername->text());
    r.Password = trimText(ePassword->text());
    r.BlogTitle = blogName;
    // The blog name returned by the login becomes the record's title and the header caption.
    stTitle->setText(blogName);
    // A WordPress blog posted remotely skips the blog list and goes on to FTP.
    setPage(Page::FTP);
}

void TfNewBlog::AdvGlowButton5Click()
{
    // Back from Login depends on type and method.
    setPage(previousPage(Page::Login, blogRecord->BlogType, blogRecord->PostVia));
}

void TfNewBlog::AdvGlowButton1Click()
{
    // Without a connector or a title list, no choice can be made.
    const QStringList *titles = bloggerConnector ? bloggerConnector->blogTitles.get() : nullptr;
    // A row counts only when its item is both current and selected; otherwise the index is -1.
    int i = lbBlogs->currentItem() && lbBlogs->currentItem()->isSelected() ? lbBlogs->currentRow() : -1;
    // An index past the titles also becomes -1, so checkBlogChoice refuses it instead of reading
    // past the list.
    if (!titles || i >= titles->size())
        i = -1;
    if (Check c = checkBlogChoice(i))
        return refuse(*c);
    BlogRecord &r = *blogRecord;
    const TdmBlogger &b = *bloggerConnector;
    // Reached only with a valid index, since checkBlogChoice refused -1.
    r.BlogTitle = b.blogTitles->at(i);
    stTitle->setText(r.BlogTitle);
    // The id, link and post lists may be missing or shorter than the titles; a missing entry gives
    // an empty string.
    r.BlogID = b.blogIds && i < b.blogIds->size() ? b.blogIds->at(i) : QString();
    r.BlogLink = b.blogUrls && i < b.blogUrls->size() ? b.blogUrls->at(i) : QString();
    const QString post = b.postUrls && i < b.postUrls->size() ? b.postUrls->at(i) : QString();
    // Drops the first and last character: a 6-character value "xabcdx" gives "abcd"; a value
    // shorter than 2 characters gives an empty string.
    r.BlogPostURL = post.size() >= 2 ? post.mid(1, post.size() - 2) : QString();
    setPage(afterBlogList(r.PostVia));
}

void TfNewBlog::AdvGlowButton6Click()
{
    setPage(Page::Login);
}

void TfNewBlog::AdvGlowButton8Click()
{
    // The page is read once here, so checks and storing see the same texts.
    const EmailPage page{ePostEmail->text(),     eEmailAddress->text(), eEmailUsername->text(),
                         eEmailPassword->text(), eEmailHost->text(),    eEmailPort->text()};
    if (Check c = checkEmailPage(page))
        return refuse(*c);
    BlogRecord &r = *blogRecord;
    // An account from an earlier visit is reused and overwritten.
    if (!r.emailAccount)
        r.emailAccount = std::make_unique<EmailAccount>();
    EmailAccount &a = *r.emailAccount;
    a.EMEmailAddress = trimText(page.address);
    a.EMPostEmail = trimText(page.postEmail);
    a.EMUsername = trimText(page.username);
    a.EMPassword = trimText(page.password);
    a.EMHost = trimText(page.host);
    // Needs a port that toInteger can read, which checkEmailPage has required.
    a.EMPort = *toInteger(trimText(page.port));
    a.EMUseSSL = cbEmailUseSSL->isChecked();
    // The test can outlive this page if the user presses Prev while it runs; the snapshot tells a
    // failure apart from leaving.
    const quint64 visit = m_visit;
    if (TestEmailAccount()) {
        setPage(Page::FTP);
        return;
    }
    if (visit != m_visit) {
        // The user went on before the test ended: the account is untested.
        r.emailAccount.reset();
        return;
    }
    // Still on the page: the test itself failed, so the user is told and the account is dropped.
    boxes().message(QStringLiteral("Without a valid email account it's not possible to make posts via email"),
                    QStringLiteral("Error"), MsgIcon::Error, MsgOk);
    r.emailAccount.reset();
}

void TfNewBlog::AdvGlowButton13Click()
{
    setPage(Page::PublishMethod);
}

void TfNewBlog::btnFinishClick()
{
    BlogRecord &r = *blogRecord;
    // Unchecked, any earlier FTP account is dropped and the page goes straight on.
    if (cbUseFTP->isChecked()) {
        const FtpPage page{eFTPHost->text(),    eFTPPort->text(),     eFTPRemoteFolder->text(),
                           eFTPFullURL->text(), eFTPUsername->text(), eFTPPassword->text()};
        if (Check c = checkFtpPage(page))
            return refuse(*c);
        if (!r.ftpAccount)
            r.ftpAccount = std::make_unique<FTPAccount>();
        FTPAccount &a = *r.ftpAccount;
        // Host and port are trimmed; username, password, folder and URL are stored as typed.
        a.FTPPort = *toInteger(trimText(page.port));
        a.FTPHost = trimText(page.host);
        a.FTPUsername = page.username;
        a.FTPPassword = page.password;
        a.FTPRemoteFolder = page.remoteFolder;
        a.FTPFullURL = page.fullUrl;
        bool ok = false;
        // Snapshot of the visit, so a test the user has left is treated as failed and gives no
        // message.
        const quint64 visit = m_visit;
        {
            OffThread running(btnFinish, busyWindow);
            try {
                // The test writes its status into the busy window and runs each of its steps
                // through runOffThread.
                ok = m_ftpTest(a, *m_busyFeedback, [this](const auto &step) { return runOffThread(step); });
            } catch (const std::exception &e) {
                // The error is shown only if the user is still on this page.
                if (visit == m_visit)
                    boxes().message(exceptionMessage(e), QStringLiteral("Error"), MsgIcon::Error, MsgOk);
            }
        }
        // Left before the test ended, the account is untested.
        if (!ok || visit != m_visit) {
            r.ftpAccount.reset();
            return;
        }
    } else {
        r.ftpAccount.reset();
    }
    // The last page is filled before moving on, because the Ping page's Next reads the title
    // edit's state.
    prepareLastPage();
    const Page next = afterFtp(r.BlogType, r.PostVia);
    setPage(next);
    // On the last page the description is usually the only field the user can type.
    if (next == Page::Additional)
        eDescription->setFocus(Qt::OtherFocusReason);
}

// WordPress posted by email knows no title or URL yet, so both are cleared and typed by the user;
// WordPress posted remotely shows the title from the login and a link built from host, page and
// SSL; Blogger shows the chosen blog's title and link.
void TfNewBlog::prepareLastPage()
{
    BlogRecord &r = *blogRecord;
    const bool wordpress = r.isWordPress();
    if (wordpress && r.postsByEmail()) {
        eBlogTitle->setEnabled(true);
        eBlogTitle->clear();
        eBlogURL->setEnabled(true);
        eBlogURL->clear();
    } else if (wordpress) {
        eBlogTitle->setEnabled(false);
        eBlogTitle->setText(r.BlogTitle);
        eBlogURL->setEnabled(false);
        r.BlogLink = wordPressBlogLink(r.WPHost, r.WPPage, r.WPUseSSL);
        eBlogURL->setText(r.BlogLink);
    } else {
        eBlogTitle->setEnabled(false);
        eBlogTitle->setText(r.BlogTitle);
        eBlogURL->setEnabled(false);
        eBlogURL->setText(r.BlogLink);
    }
}

// Shared by the Prev buttons of the FTP and Additional pages, so the target is worked out from the
// page on screen.
void TfNewBlog::AdvGlowButton10Click()
{
    setPage(previousPage(currentPage(), blogRecord->BlogType, blogRecord->PostVia));
}

void TfNewBlog::AdvGlowButton16Click()
{
    if (Check c = checkPing(ckPing->isChecked(), mPing->toPlainText()))
        return refuse(*c);
    // A record with no title lets the user type one on the last page.
    if (trimText(eBlogTitle->text()).isEmpty())
        eBlogTitle->setEnabled(true);
    // The text is stored whether or not pinging is checked; checkPing decides whether it is
    // accepted.
    blogRecord->pingURL = mPing->toPlainText();
    setPage(Page::Additional);
}

void TfNewBlog::AdvGlowButton17Click()
{
    setPage(Page::FTP);
}

void TfNewBlog::AdvGlowButton9Click()
{
    // An enabled field is one the user fills, so only enabled fields overwrite the record.
    const AdditionalPage page{eBlogTitle->isEnabled(), eBlogTitle->text(), eBlogURL->isEnabled(), eBlogURL->text()};
    if (Check c = checkAdditional(page))
        return refuse(*c);
    BlogRecord &r = *blogRecord;
    if (page.urlEnabled)
        r.BlogLink = page.url;
    if (page.titleEnabled)
        r.BlogTitle = page.title;
    r.Description = eDescription->text();
    boxes().message(QStringLiteral("You have correctly configured a new Blog"), QStringLiteral("Success"),
                    MsgIcon::Information, MsgOk);
    // Marks the wizard complete so reject() would not ask; showEvent clears it for the next
    // showing.
    finished = true;
    done(QDialog::Accepted);
}

// ---------------------------------------------------------------- small handlers

void TfNewBlog::rgBlogTypeClick()
{
    // Item 1 is WordPress; item 0 and no choice (-1) show the Blogger picture.
    const bool wordpress = itemIndex(rgBlogTypeItems) == 1;
    const QPixmap &pm = imgListBlogType.at(wordpress ? 1 : 0);
    imgBlogType->setPixmap(pm);
    // The header copy is scaled to the 26-pixel top labels.
    imgTopBlog->setPixmap(pm.scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Choosing WordPress resets SSL; detection or the stored record may set it again.
    if (wordpress)
        cbWPUseSSL->setChecked(false);
}

void TfNewBlog::rgPostViaClick()
{
    // Item 1, e-mail, shows picture 3; remote control and no choice show picture 2.
    const QPixmap &pm = imgListBlogType.at(itemIndex(rgPostViaItems) == 1 ? 3 : 2);
    imgPostVia->setPixmap(pm);
    imgTopPost->setPixmap(pm.scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TfNewBlog::setFtpEditsEnabled(bool enabled)
{
    for (QLineEdit *e : {eFTPHost, eFTPPort, eFTPRemoteFolder, eFTPFullURL, eFTPUsername, eFTPPassword})
        e->setEnabled(enabled);
}

void TfNewBlog::cbUseFTPOn()
{
    setFtpEditsEnabled(true);
}

void TfNewBlog::cbUseFTPOff()
{
    setFtpEditsEnabled(false);
}

void TfNewBlog::ckPingClick()
{
    mPing->setEnabled(ckPing->isChecked());
}

void TfNewBlog::eBlogTitleChange()
{
    stTitle->setText(eBlogTitle->text());
}

void TfNewBlog::AdvGlowButton15Click()
{
    if (Check c = checkBlogUrlForTest(eBlogURL->text()))
        return refuse(*c);
    Shell::open(eBlogURL->text());
}

void TfNewBlog::lManualClick()
{
    // The mode is held only in the label's text, which toggles between the two captions.
    if (lManual->text() == QLatin1String("Configure Manually")) {
        gManual->show();
        lManual->setText(QStringLiteral("Configure Automatically"));
        // In manual mode the address is disabled, since host, page and port come from the manual
        // fields.
        eWPTest->setEnabled(false);
    } else {
        gManual->hide();
        lManual->setText(QStringLiteral("Configure Manually"));
        eWPTest->setEnabled(true);
    }
}

void TfNewBlog::eWPTestChange()
{
    // Clears host and page only; the port keeps its value.
    eWPHost->clear();
    eWPPage->clear();
}

void TfNewBlog::AdvGlowButton18Click()
{
    Shell::open(eWPTest->text());
}

void TfNewBlog::HelpLabel()
{
    NewBlogHelp();
}

void TfNewBlog::NewBlogHelp()
{
    // Every page opens the same help page, the keyword set on the first page's Next button.
    Shell::open(Shell::helpPageAddress(HelpKey::keyword(AdvGlowButton7)));
}

// ---------------------------------------------------------------- network checks

int TfNewBlog::FetchUrl(const QString &url, QString &body)
{
    // Stays -1 if the step sets nothing; the body is copied so the step never writes the caller's
    // string while it runs.
    int result = -1;
    QString reply = body;
    // A user who left the page gets MovedOn thrown, which DetectWordPressSettings catches to stop
    // the detection.
    if (!runOffThread([&](const std::atomic<bool> &stop) { result = NewBlog::fetchUrl(url, reply, &stop); }))
        throw MovedOn{};
    body = reply;
    return result;
}

bool TfNewBlog::runOffThread(const std::function<void(const std::atomic<bool> &stop)> &step)
{
    // m_runStop names the innermost running request, the one movedOn stops; the outer flag is
    // saved here and put back when this run ends.
    const quint64 visit = m_visit;
    const std::shared_ptr<std::atomic<bool>> outer = m_runStop;
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    m_runStop = stop;
    // Closing the program ends the request as leaving the page does.
    const StopOnClosing closing(*stop);
    std::exception_ptr failure;
    // The results are read after runAway returns, so it must return only once the step has ended.
    runAway([&] {
        try {
            step(*stop);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Put back before the visit test, so an abandoned run also leaves the flag as it found it.
    m_runStop = outer;
    // Left during the run: the result and any failure are both dropped and the caller is told to
    // stop quietly.
    if (visit != m_visit)
        return false;
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

bool TfNewBlog::runConnector(StoppableConnector &connector, const std::function<void()> &step)
{
    // Lends the run's stop flag to the connector for the step, so leaving the page or closing can
    // stop it.
    return runOffThread([&](const std::atomic<bool> &stop) {
        connector.setStopFlag(&stop);
        // The connector holds a plain pointer to a flag that dies with this run, so the pointer is
        // cleared even when the step throws.
        const auto unset = qScopeGuard([&connector] { connector.setStopFlag(nullptr); });
        step();
    });
}

std::unique_ptr<Feedback> TfNewBlog::visitFeedback()
{
    // The visit is captured now, so text arriving after the user has left is not logged and its
    // boxes go to m_dropped instead of the user.
    const quint64 visit = m_visit;
    return std::make_unique<ThreadedFeedback>(
        this,
        [this, visit](const QString &text) {
            if (visit == m_visit)
                busyWindow->LogMessage(text);
        },
        [this, visit]() -> Feedback & { return visit == m_visit ? boxes() : m_dropped; });
}

void TfNewBlog::movedOn()
{
    // Every page change and every close starts a new visit, which marks results of the old one as
    // stale.
    ++m_visit;
    // No request running: nothing to stop or hide.
    if (!m_runStop)
        return;
    *m_runStop = true;
    // Hides both busy windows, since detection logs into fLog when there is one.
    busyWindow->HideLog();
    if (fLog)
        fLog->HideLog();
}

void TfNewBlog::ShowHttpError(int status, const QString &firstLine)
{
    boxes().message(httpErrorText(status, firstLine), QStringLiteral("Error"), MsgIcon::Error, MsgOk);
}

bool TfNewBlog::DetectWordPressSettings()
{
    // The program's shared busy window when there is one.
    TfLog *log = fLog ? fLog : busyWindow;
    DetectionHooks hooks;
    // Fetches go through FetchUrl, so they run away from the window's thread and throw MovedOn
    // when the user leaves.
    hooks.fetch = [this](const QString &url, QString &body) { return FetchUrl(url, body); };
    hooks.status = [log](const QString &text) { log->LogMessage(text); };
    hooks.done = [log] { log->HideLog(); };
    // Rewriting the address clears host and page through eWPTestChange; the endpoint found is
    // written afterwards, so it is kept.
    hooks.shortened = [this](const QString &address) { eWPTest->setText(address); };
    std::optional<WpEndpoint> found;
    {
        // Only Next is held here; no busy window is shown by the guard, and the hooks log into the
        // chosen window instead.
        OffThread running(AdvGlowButton3, nullptr);
        try {
            // false means detection ended without going on; the user stays on the page.
            if (!detectWordPress(eWPTest->text(), boxes(), hooks, found))
                return false;
        } catch (const MovedOn &) {
            return false;
        }
    }
    // No endpoint found still returns true, so the fields as they stand are checked next; port and
    // SSL are written only when detection gave them.
    if (found) {
        eWPHost->setText(found->host);
        eWPPage->setText(found->page);
        if (found->port)
            eWPPort->setText(QString::number(*found->port));
        if (found->useSsl)
            cbWPUseSSL->setChecked(*found->useSsl);
    }
    return true;
}

bool TfNewBlog::TestEmailAccount()
{
    // Without an account there is nothing to test.
    if (!blogRecord->emailAccount)
        return false;
    const quint64 visit = m_visit;
    // The guard lives until the test returns, keeping Next disabled for the whole test.
    OffThread running(AdvGlowButton8, busyWindow);
    return testEmailAccount(
        *blogRecord->emailAccount, boxes(),
        [this, visit](const QString &text) {
            if (visit == m_visit)
                busyWindow->LogMessage(text);
        },
        [this](const auto &step) { return runOffThread(step); });
}

// ---------------------------------------------------------------- editing

void TfNewBlog::ShowRecord()
{
    const BlogRecord &r = *blogRecord;
    // A record of neither type clears the blog type choice through index -1.
    setItemIndex(rgBlogTypeItems, r.isBlogger() ? 0 : r.isWordPress() ? 1 : -1);
    // The click handlers are called directly because setItemIndex emits no click, and the pictures
    // must follow the choice.
    rgBlogTypeClick();
    eUsername->setText(r.Username);
    ePassword->setText(r.Password);
    stTitle->setText(r.BlogTitle);
    // Any record that does not post remotely shows the e-mail choice.
    setItemIndex(rgPostViaItems, r.postsRemotely() ? 0 : 1);
    rgPostViaClick();
    eWPTest->setText(wordPressTestAddress(r.WPHost, r.WPPage, r.WPUseSSL));
    eWPHost->setText(r.WPHost);
    eWPPage->setText(r.WPPage);
    eWPPort->setText(QString::number(r.WPPort));
    cbWPUseSSL->setChecked(r.WPUseSSL);
    // E-mail fields are filled only for a record posting by e-mail with an account; otherwise the
    // remembered entries stay.
    if (r.postsByEmail() && r.emailAccount) {
        const EmailAccount &a = *r.emailAccount;
        eEmailAddress->setText(a.EMEmailAddress);
        ePostEmail->setText(a.EMPostEmail);
        eEmailUsername->setText(a.EMUsername);
        eEmailPassword->setText(a.EMPassword);
        eEmailHost->setText(a.EMHost);
        eEmailPort->setText(QString::number(a.EMPort));
        cbEmailUseSSL->setChecked(a.EMUseSSL);
    }
    if (r.ftpAccount) {
        const FTPAccount &a = *r.ftpAccount;
        // Checking the box enables the FTP edits through its toggled handler.
        cbUseFTP->setChecked(true);
        eFTPPort->setText(QString::number(a.FTPPort));
        eFTPHost->setText(a.FTPHost);
        eFTPUsername->setText(a.FTPUsername);
        eFTPPassword->setText(a.FTPPassword);
        eFTPRemoteFolder->setText(a.FTPRemoteFolder);
        eFTPFullURL->setText(a.FTPFullURL);
    } else {
        cbUseFTP->setChecked(false);
    }
    eDescription->setText(r.Description);
    mPing->setPlainText(r.pingURL);
}

bool TfNewBlog::EditBlog()
{
    // The wizard shows the record it owns; showEvent then starts it on the first page.
    ShowRecord();
    return exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- window

void TfNewBlog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore; they keep the page the
    // user was on.
    if (event->spontaneous())
        return;
    // The picture of the chosen method (remote control while none is chosen).
    imgPostVia->setPixmap(imgListBlogType.at(itemIndex(rgPostViaItems) == 1 ? 3 : 2));
    // A new showing is unfinished again, so closing it asks before throwing changes away.
    finished = false;
    pg->tabBar()->hide();
    setPage(Page::BlogType);
}

bool TfNewBlog::eventFilter(QObject *watched, QEvent *event)
{
    // The release ends a click on the manual-settings label; returning true keeps it from the
    // label.
    if (watched == lManual && event->type() == QEvent::MouseButtonRelease) {
        lManualClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfNewBlog::reject()
{
    // Esc and the window's close button come here. A request that runs away
    // from the window's thread is stopped by the closing (done()).
    if (!finished
        && !boxes().ask(QStringLiteral("Would you like to close? The changes will not be saved."), QStringLiteral("Warning"),
                        MsgIcon::Warning))
        return;
    // QDialog::reject goes through done(), which stops any running request and saves the
    // remembered entries.
    QDialog::reject();
}

void TfNewBlog::closeUnasked()
{
    // Closes without the question, still through done() with its stopping and saving.
    QDialog::reject();
}

void TfNewBlog::done(int result)
{
    // Stops a running request before the dialog ends, then saves the entries whether the wizard
    // was accepted or not.
    movedOn();
    busyWindow->HideLog();
    saveRememberedEntries();
    QDialog::done(result);
}

namespace {
using EntryField = QString RememberedEntries::*;
}

// The eleven remembered edits and their entries (the twelfth is cbEmailUseSSL).
static std::vector<std::pair<QLineEdit *, EntryField>> rememberedEdits(const TfNewBlog &w)
{
    // One list drives both loading and saving, pairing each edit with its member of
    // RememberedEntries.
    return {{w.eEmailHost, &RememberedEntries::eEmailHost},      {w.eEmailPassword, &RememberedEntries::eEmailPassword},
            {w.eEmailPort, &RememberedEntries::eEmailPort},      {w.eEmailUsername, &RememberedEntries::eEmailUsername},
            {w.eFTPHost, &RememberedEntries::eFTPHost},          {w.eFTPPassword, &RememberedEntries::eFTPPassword},
            {w.eFTPPort, &RememberedEntries::eFTPPort},          {w.eFTPRemoteFolder, &RememberedEntries::eFTPRemoteFolder},
            {w.eFTPUsername, &RememberedEntries::eFTPUsername},  {w.eFTPFullURL, &RememberedEntries::eFTPFullURL},
            {w.eEmailAddress, &RememberedEntries::eEmailAddress}};
}

void TfNewBlog::loadRememberedEntries()
{
    // The edits' starting texts, such as the FTP port's "21", are the defaults given to load.
    RememberedEntries defaults;
    defaults.cbEmailUseSSL = cbEmailUseSSL->isChecked();
    for (const auto &[edit, field] : rememberedEdits(*this))
        defaults.*field = edit->text();
    const RememberedEntries e = RememberedEntries::load(defaults);
    cbEmailUseSSL->setChecked(e.cbEmailUseSSL);
    // Writes back whatever load returned for each edit.
    for (const auto &[edit, field] : rememberedEdits(*this))
        edit->setText(e.*field);
}

void TfNewBlog::saveRememberedEntries()
{
    // Built from the edits as they stand at closing, whether or not the wizard was finished.
    RememberedEntries e;
    e.cbEmailUseSSL = cbEmailUseSSL->isChecked();
    for (const auto &[edit, field] : rememberedEdits(*this))
        e.*field = edit->text();
    // A failed save only warns, so the dialog still closes.
    try {
        e.save();
    } catch (const std::exception &ex) {
        // The entries are a convenience: a key that cannot be used must not
        // keep the wizard open, and nothing is written in clear instead.
        boxes().message(QStringLiteral("The email and FTP entries could not be remembered: ") + exceptionMessage(ex),
                        QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
    }
}
