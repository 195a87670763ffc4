#include "TPostEditor.h"

#include "DataControls.h"
#include "DataGrid.h"
#include "Error.h"
#include "Guarded.h"
#include "HandlerGuard.h"
#include "HelpKey.h"
#include "Named.h"
#include "PostEditorHost.h"
#include "PostStore.h"
#include "Schedule.h"
#include "Settings.h"
#include "THTMLed.h"
#include "Ufinterval.h"
#include "RunAway.h"
#include "ProgramClosing.h"
#include "ThreadedFeedback.h"
#include "Uflog.h"
#include "WordPress.h"
#include "WorkerThread.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QScopedValueRollback>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

// The connector's progress texts go nowhere (the tree has no status line);
// its message boxes are the host's.
class BoxesOnly : public Feedback {
public:
    explicit BoxesOnly(Feedback &boxes) : m_boxes(boxes) {}
    void status(const QString &) override {}
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        return m_boxes.message(text, caption, icon, buttons);
    }

private:
    Feedback &m_boxes;
};

QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

QPushButton *glowButton(QWidget *parent, const char *name, const QString &caption, const QString &hint = {})
{
    auto *b = named(new QPushButton(caption, parent), name);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

constexpr BalloonIcon InfoIcon = BalloonIcon::Info;
}

TPostEditor::TPostEditor(PostEditorHost &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("tsPosts"));
    setEditorCommand(EditorCommand::Save, [this] { btnSavePostClick(btnSavePost); });

    tbArticles.setObjectName(QStringLiteral("tbArticles"));
    tbArticles.setKeyFields(QStringLiteral("Article_id;Blog_id"));
    tbArticles.setFilter(QStringLiteral("Status = 'N'"));
    // The grid shows titles and dates; a body is read for the post shown.
    tbArticles.setLazyFields(QStringLiteral("Body;Source"));
    tbTags.setObjectName(QStringLiteral("tbTags"));
    tbTags.setKeyFields(QStringLiteral("post_id"));
    tbTags.setMaster(&tbArticles, QStringLiteral("Article_id"), QStringLiteral("post_id"));
    tbCategories.setObjectName(QStringLiteral("tbCategories"));
    tbCategories.setKeyFields(QStringLiteral("post_id"));
    tbCategories.setMaster(&tbArticles, QStringLiteral("Article_id"), QStringLiteral("post_id"));
    dsArticles.setObjectName(QStringLiteral("dsArticles"));
    dsTags.setObjectName(QStringLiteral("dsTags"));

    buildPage();

    tbArticles.afterOpen = [this](Data::TableDataset &) { tbArticlesAfterOpen(); };
    tbArticles.afterScroll = [this](Data::TableDataset &) { tbArticlesAfterScroll(); };
    tbArticles.afterDelete = [this](Data::TableDataset &) { tbArticlesAfterDelete(); };
    tbArticles.afterInsert = [this](Data::TableDataset &) { tbArticlesAfterInsert(); };
    tbArticles.afterPost = [this](Data::TableDataset &) { tbArticlesAfterPost(); };
    tbArticles.beforeScroll = [this](Data::TableDataset &) { tbArticlesBeforeScroll(); };
    tbArticles.beforePost = [this](Data::TableDataset &) { tbArticlesBeforePost(); };
    connect(&tbTags, &Data::TableDataset::rowsReset, this, &TPostEditor::showTags);
}

TPostEditor::~TPostEditor()
{
    // A category request under way is cut and its reply dropped before the
    // page's fields go.
    dropCategoryRefresh();
    // Waiting for one worker runs events, which may delete another that
    // was already done.
    QList<QPointer<WorkerThread>> workers;
    for (WorkerThread *worker : findChildren<WorkerThread *>(Qt::FindDirectChildrenOnly))
        workers << worker;
    for (const QPointer<WorkerThread> &worker : workers)
        delete worker.data();
    keepSplit();
    // The handlers reach the controls: none may run while the page goes.
    for (Data::Event e :
         {Data::Event::BeforeScroll, Data::Event::AfterScroll, Data::Event::BeforePost, Data::Event::AfterPost,
          Data::Event::AfterOpen, Data::Event::AfterInsert, Data::Event::AfterDelete})
        tbArticles.handler(e) = nullptr;
    disconnect(&tbTags, nullptr, this, nullptr);
}

// ---------------------------------------------------------------------------
// the page

void TPostEditor::buildPage()
{
    // Three parts side by side, the user can widen each; the split is kept
    // from run to run.
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    pSplitter = named(new QSplitter(Qt::Horizontal, this), "pSplitter");
    pSplitter->setChildrenCollapsible(false);
    page->addWidget(pSplitter);
    pSplitter->addWidget(buildPostList());
    pSplitter->addWidget(buildEditorPart());
    pSplitter->addWidget(buildSidePanel());
    restoreSplit();

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setSingleShot(true);
    Timer1->setInterval(50);

    attachKeyFilters();
    wireCommands();
    wireEditor();
}

// The post list and its counter.
QWidget *TPostEditor::buildPostList()
{
    auto *leftPart = new QWidget(pSplitter);
    auto *left = new QVBoxLayout(leftPart);
    left->setContentsMargins(0, 0, 0, 0);
    RxDBGrid1 = named(new Data::DataGrid(this), "RxDBGrid1");
    RxDBGrid1->setColumns({{QStringLiteral("Title"), QStringLiteral("Post Title"), 180},
                           {QStringLiteral("PublishOn"), QStringLiteral("Publish On"), 85}});
    RxDBGrid1->setSource(&dsArticles);
    RxDBGrid1->setMinimumWidth(270);  // both columns in sight, and the page fits a 1024-pixel screen
    RxDBGrid1->setDeleteConfirmation(
        [this] { return m_host.feedback().ask(QStringLiteral("Delete record?"), QStringLiteral("Confirm")); });
    HelpKey::setKeyword(RxDBGrid1, QLatin1String(PostStore::HelpKeyword));
    lArtCount = named(new QLabel(PostStore::counterText(0, 0), this), "lArtCount");
    left->addWidget(RxDBGrid1, 1);
    left->addWidget(lArtCount);
    return leftPart;
}

// Title, date, the command rows and the two views.
QWidget *TPostEditor::buildEditorPart()
{
    auto *rightPart = new QWidget(pSplitter);
    auto *right = new QVBoxLayout(rightPart);
    right->setContentsMargins(0, 0, 0, 0);
    addTitleRow(right);
    addCommandRows(right);
    addViews(right);
    return rightPart;
}

void TPostEditor::addTitleRow(QVBoxLayout *right)
{
    DBEdit7 = named(new Data::DataEdit(this), "DBEdit7");
    DBEdit7->bind(&dsArticles, QStringLiteral("Title"));
    HelpKey::setKeyword(DBEdit7, QLatin1String(PostStore::HelpKeyword));
    DBDateEdit1 = named(new Data::DataDateEdit(this), "DBDateEdit1");
    DBDateEdit1->bind(&dsArticles, QStringLiteral("PublishOn"));
    DBDateEdit1->setCalendarPopup(true);
    DBDateEdit1->calendarWidget()->setWindowTitle(QStringLiteral("Post on date"));
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    DBDateEdit1->setDisplayFormat(format);
    DBDateEdit1->setTypingAllowed(false);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("Title"), this));
    titleRow->addWidget(DBEdit7, 1);
    titleRow->addWidget(new QLabel(QStringLiteral("Publish On"), this));
    titleRow->addWidget(DBDateEdit1);
    right->addLayout(titleRow);
}

// The page's own buttons, then a tool bar for the commands the program adds.
void TPostEditor::addCommandRows(QVBoxLayout *right)
{
    auto *tools = new QHBoxLayout;
    btnCode = speedButton(this, "btnCode", QStringLiteral("Code"), QStringLiteral("Toggle Design / Code View"));
    btnCode->setCheckable(true);
    btnVideo = speedButton(this, "btnVideo", QStringLiteral("Video"), QStringLiteral("Add a YouTube Video (CTRL+W)"));
    btnTranslate = speedButton(this, "btnTranslate", QStringLiteral("Translate"), QStringLiteral("Translate"));
    btnVideo->setVisible(false);
    btnTranslate->setVisible(false);
    SpeedButton1 = speedButton(this, "SpeedButton1", QStringLiteral("Save"), QStringLiteral("Save (CTRL+S)"));
    SpeedButton2 = speedButton(this, "SpeedButton2", QStringLiteral("Delete"), QStringLiteral("Delete the current post"));
    btnPubLittle =
        speedButton(this, "btnPubLittle", QStringLiteral("Publish"), QStringLiteral("Send the current post to the queue"));
    AdvGlowButton15 = glowButton(this, "AdvGlowButton15", QStringLiteral("New"), QStringLiteral("Add a new Post"));
    btnSavePost = glowButton(this, "btnSavePost", QStringLiteral("Save"));
    AdvGlowButton3 = glowButton(this, "AdvGlowButton3", QStringLiteral("Delete"));
    btnPub =
        glowButton(this, "btnPub", QStringLiteral("Publish"), QStringLiteral("Schedule the current Post for publishing"));
    for (QWidget *hidden :
         {static_cast<QWidget *>(btnSavePost), static_cast<QWidget *>(AdvGlowButton3), static_cast<QWidget *>(btnPub)})
        hidden->hide();
    for (QWidget *w :
         {static_cast<QWidget *>(AdvGlowButton15), static_cast<QWidget *>(SpeedButton1),
          static_cast<QWidget *>(SpeedButton2), static_cast<QWidget *>(btnPubLittle), static_cast<QWidget *>(btnCode),
          static_cast<QWidget *>(btnVideo), static_cast<QWidget *>(btnTranslate)})
        tools->addWidget(w);
    tools->addStretch(1);
    right->addLayout(tools);
    // The commands the program adds (on all the blog's posts, imports, the
    // steps through the list) get a row of their own, so that the editor
    // keeps a narrow minimum beside the side panel.
    // A tool bar: on a narrow screen the commands that do not fit are
    // reached through its overflow button.
    m_tools = named(new QToolBar(this), "tbPostCommands");
    m_tools->setMovable(false);
    m_tools->setFloatable(false);
    right->addWidget(m_tools);
}

// The design view and the source view, one shown at a time.
void TPostEditor::addViews(QVBoxLayout *right)
{
    pgHTML = named(new QStackedWidget(this), "pgHTML");
    tabWysiwyg = named(new QWidget(pgHTML), "tabWysiwyg");
    tabWysiwyg->setLayout(new QVBoxLayout);
    tabWysiwyg->layout()->setContentsMargins(0, 0, 0, 0);
    HTMLed2 = named(new THTMLed(tabWysiwyg), "HTMLed2");
    HelpKey::setKeyword(HTMLed2, QLatin1String(PostStore::HelpKeyword));
    tabWysiwyg->layout()->addWidget(HTMLed2);
    tabCode = named(new QWidget(pgHTML), "tabCode");
    tabCode->setLayout(new QVBoxLayout);
    tabCode->layout()->setContentsMargins(0, 0, 0, 0);
    Scintilla1 = named(new QsciScintilla(tabCode), "Scintilla1");
    Scintilla1->setLexer(new QsciLexerHTML(Scintilla1));
    Scintilla1->setUtf8(true);
    tabCode->layout()->addWidget(Scintilla1);
    pgHTML->addWidget(tabWysiwyg);
    pgHTML->addWidget(tabCode);
    pgHTML->setCurrentWidget(tabWysiwyg);
    right->addWidget(pgHTML, 1);
}

// The side panel: categories and tags.
QWidget *TPostEditor::buildSidePanel()
{
    pTags = named(new QWidget(this), "pTags");
    auto *side = new QVBoxLayout(pTags);
    pCategories = named(new QWidget(pTags), "pCategories");
    auto *cats = new QVBoxLayout(pCategories);
    cats->setContentsMargins(0, 0, 0, 0);
    cats->addWidget(new QLabel(QStringLiteral("Categories"), pCategories));
    TV = named(new QTreeWidget(pCategories), "TV");
    TV->setHeaderHidden(true);
    TV->setIndentation(35);
    TV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cats->addWidget(TV, 1);
    pRefresh = named(new QLabel(QStringLiteral("Refreshing..."), TV), "pRefresh");
    pRefresh->setAutoFillBackground(true);
    pRefresh->hide();
    btnRefreshCats = glowButton(pCategories, "btnRefreshCats", QStringLiteral("Refresh"));
    cats->addWidget(btnRefreshCats);
    pAllTags = named(new QWidget(pTags), "pAllTags");
    auto *tagBox = new QVBoxLayout(pAllTags);
    tagBox->setContentsMargins(0, 0, 0, 0);
    tagBox->addWidget(new QLabel(QStringLiteral("Add a tag"), pAllTags));
    eTag = named(new QLineEdit(pAllTags), "eTag");
    tagBox->addWidget(eTag);
    lTags = named(new QListWidget(pAllTags), "lTags");
    tagBox->addWidget(lTags, 1);
    side->addWidget(pCategories, 1);
    side->addWidget(pAllTags, 1);
    side->setContentsMargins(0, 0, 0, 0);
    // Wide enough for whole category names two levels down and for tags.
    pTags->setMinimumWidth(fontMetrics().averageCharWidth() * 24 + 3 * TV->indentation());
    return pTags;
}

// The split as the user left it, else each part at its minimum and the editor
// the rest.
void TPostEditor::restoreSplit()
{
    pSplitter->setStretchFactor(0, 0);
    pSplitter->setStretchFactor(1, 1);
    pSplitter->setStretchFactor(2, 0);
    const QByteArray kept = Settings::value(SplitterSetting).toByteArray();
    if (kept.isEmpty() || !pSplitter->restoreState(kept))
        pSplitter->setSizes({RxDBGrid1->minimumWidth(), 600, pTags->minimumWidth() + 40});
    connect(pSplitter, &QSplitter::splitterMoved, this, &TPostEditor::keepSplit);
}

void TPostEditor::attachKeyFilters()
{
    // A click in the tree, after the tree has switched the check mark.
    TV->viewport()->installEventFilter(this);
    // F1 and Ctrl+S in the panel's controls (the blog's commands added to
    // the toolbar get them too); the editor has its own keys.
    attachPanelKeys({RxDBGrid1, DBEdit7, DBDateEdit1, AdvGlowButton15, SpeedButton1, SpeedButton2, btnPubLittle, btnCode,
                     btnVideo, btnTranslate, Scintilla1, TV, btnRefreshCats, eTag, lTags});
}

// The buttons, the timer, the tree and the tag list to their handlers.
void TPostEditor::wireCommands()
{
    connect(RxDBGrid1, &QAbstractItemView::clicked, this, &TPostEditor::RxDBGrid1CellClick);
    // The video button runs the same command as Ctrl+W.
    connect(btnVideo, &QAbstractButton::clicked, this, [this] { startCommand(EditorCommand::Video); });
    // Each command runs under the page's error box.
    const auto on = [this](auto *sender, auto signal, std::function<void()> command) {
        connect(sender, signal, this, [this, command] { guarded(m_host.feedback(), command); });
    };
    on(SpeedButton1, &QToolButton::clicked, [this] { btnSavePostClick(SpeedButton1); });
    on(btnSavePost, &QPushButton::clicked, [this] { btnSavePostClick(btnSavePost); });
    on(SpeedButton2, &QToolButton::clicked, [this] { AdvGlowButton3Click(); });
    on(AdvGlowButton3, &QPushButton::clicked, [this] { AdvGlowButton3Click(); });
    on(AdvGlowButton15, &QPushButton::clicked, [this] { AdvGlowButton15Click(); });
    on(btnPubLittle, &QToolButton::clicked, [this] { btnPubClick(); });
    on(btnPub, &QPushButton::clicked, [this] { btnPubClick(); });
    on(btnCode, &QToolButton::clicked, [this] { btnCodeClick(); });
    on(btnRefreshCats, &QPushButton::clicked, [this] { btnRefreshCatsClick(); });
    on(Timer1, &QTimer::timeout, [this] { Timer1Timer(); });
    on(eTag, &QLineEdit::returnPressed, [this] { eTagKeyPress(13); });
    connect(TV, &QTreeWidget::itemChanged, this, &TPostEditor::treeItemChanged);
    connect(lTags, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showingTags && row >= 0 && tbTags.isOpen() && row < tbTags.rowCount())
            tbTags.moveTo(row);
    });
}

// The editor's hooks, and its edits to the post's row.
void TPostEditor::wireEditor()
{
    HTMLed2->OnBeforeCodeViewChange = [this](THTMLed *, bool wysiwyg, bool &cancel) {
        HTMLed11BeforeCodeViewChange(wysiwyg, cancel);
    };
    HTMLed2->OnHelpKey = [this](THTMLed *) { m_host.ShowHelpPage(HTMLed2); };
    HTMLed2->OnASCIIKeyPress = [this](THTMLed *, int &keyCode, bool shift, bool control) {
        guarded(m_host.feedback(), [&] { HTMLed2ASCIIKeyPress(keyCode, shift, control); });
    };
    // An edit typed into a post that is being inserted or edited marks its row
    // changed, so moving away stores it instead of dropping it.
    connect(HTMLed2, &THTMLed::documentEdited, this, &TPostEditor::takeEditorEdit);
    connect(Scintilla1, &QsciScintilla::textChanged, this, [this] {
        if (!m_loading)
            m_codeShown.reset();  // the user's text now
        takeEditorEdit();
    });
}

bool TPostEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TV->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease)  // after the tree has switched the check mark
            QMetaObject::invokeMethod(
                this, [this] { guarded(m_host.feedback(), [this] { TVClick(); }); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn && watched == eTag) {
        eTagEnter();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == lTags) {
        guarded(m_host.feedback(), [&] { lTagsKeyDown(key->key(), key->modifiers()); });
        return key->key() == Qt::Key_Delete || key->key() == Qt::Key_F1
            || (key->key() == Qt::Key_S && (key->modifiers() & Qt::ControlModifier));
    }
    if (key->key() == Qt::Key_S && (key->modifiers() & Qt::ControlModifier)) {
        startCommand(EditorCommand::Save);
        return true;
    }
    if (key->key() == Qt::Key_0 && (key->modifiers() & Qt::ControlModifier) && openArticleImport) {
        guarded(m_host.feedback(), openArticleImport);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// embedding

void TPostEditor::openTables()
{
    tbArticles.setFilter(QStringLiteral("Status = 'N' and Blog_id = ?"), {m_blogId});
    tbTags.open();
    tbCategories.open();
    tbArticles.open();
}

void TPostEditor::setBlog(int blogId)
{
    if (blogId != m_blogId) {
        dropCategoryRefresh();  // it was asked for the blog that was current
        m_treeFromBlog = false;  // the tree shows another blog's categories
        m_marksFor = NoMarks;
        TV->clear();
    }
    m_blogId = blogId;
    tbArticles.close();
    openTables();
}

bool TPostEditor::isModified()
{
    if (!tbArticles.isOpen())
        return false;
    const QString stored = tbArticles.text(QStringLiteral("Body"));
    const QString html = editorHtml();
    return PostStore::leaveDecision(rowMode(), tbArticles.isModified(), bodyDiffers(stored, html))
        != PostStore::Leave::Nothing;
}

void TPostEditor::saveOnClose()
{
    if (!tbArticles.isOpen())
        return;
    const QString html = editorHtml();
    // BeforePost stays: it takes the body from the view in use and gives a
    // new post its blog.
    Data::HandlerGuard guard(
        tbArticles, {Data::Event::BeforeScroll, Data::Event::AfterScroll, Data::Event::AfterPost, Data::Event::AfterInsert});
    tbArticles.edit();
    tbArticles.setValue(QStringLiteral("Body"), html);
    tbArticles.post();
}

void TPostEditor::keepSplit()
{
    Settings::set(SplitterSetting, pSplitter->saveState());
}

void TPostEditor::addToolbarButton(QWidget *button)
{
    button->setParent(this);
    m_tools->addWidget(button);
    attachPanelKeys({button});
}

void TPostEditor::attachPanelKeys(const QList<QWidget *> &controls)
{
    HelpKey::attach(controls, HTMLed2, [this](QWidget *) { m_host.ShowHelpPage(HTMLed2); });
    for (QWidget *w : controls)
        w->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// loading and the counter

void TPostEditor::updateCounter()
{
    lArtCount->setText(PostStore::counterText(tbArticles.recNo(), tbArticles.recordCount()));
}

void TPostEditor::showViews(const QString &html)
{
    ++m_loading;
    HTMLed2->setDocumentHTML(html);
    m_shownBody = html;
    m_shownNormal = HTMLed2->DocumentHTML();
    m_shownWrite = HTMLed2->documentWrites();
    showCode(m_shownNormal);
    --m_loading;
}

void TPostEditor::showCode(const QString &html)
{
    if (m_codeShown == html)
        return;
    const QScopedValueRollback loading(m_loading, m_loading + 1);
    Scintilla1->setText(html);
    m_codeShown = html;
}

bool TPostEditor::bodyDiffers(const QString &stored, const QString &html) const
{
    // The body the views were loaded with is known in normal form already.
    if (stored == m_shownBody && m_shownWrite >= 0)
        return html != stored && html != m_shownNormal;
    return PostStore::bodyDiffers(stored, html);
}

QString TPostEditor::bodyToStore(const QString &html) const
{
    // The editor's text of a body nobody changed is that body as it is.
    return html == m_shownNormal && HTMLed2->documentWrites() == m_shownWrite ? m_shownBody : html;
}

void TPostEditor::takeSourceText()
{
    // A source text nobody changed gives the document as it stands.
    const QString text = Scintilla1->text();
    if (text == HTMLed2->DocumentHTML())
        return;
    ++m_loading;
    HTMLed2->setDocumentHTML(text);
    --m_loading;
}

void TPostEditor::notePostShown(qint64 articleId)
{
    // A new post (0) is always another post; a stored one while it is the one shown.
    if (articleId != 0 && articleId == m_shownPostId && m_blogId == m_shownPostBlog)
        return;
    ++m_shownPost;
    m_shownPostId = articleId;
    m_shownPostBlog = m_blogId;
}

void TPostEditor::loadCurrentPost()
{
    notePostShown(currentArticleId());
    showViews(tbArticles.text(QStringLiteral("Body")));
    // The tree's marks always concern the post the views show.
    MarkPostCategories();
}

void TPostEditor::tbArticlesAfterOpen()
{
    updateCounter();
    loadCurrentPost();
}

void TPostEditor::tbArticlesAfterScroll()
{
    updateCounter();
    loadCurrentPost();
}

void TPostEditor::tbArticlesAfterDelete()
{
    updateCounter();
    loadCurrentPost();
}

void TPostEditor::tbArticlesAfterInsert()
{
    notePostShown(0);
    updateCounter();
    showViews(QString());
    MarkPostCategories();  // a new post has no category yet
}

void TPostEditor::tbArticlesAfterPost()
{
    updateCounter();
    // A new post just stored is still the post shown.
    if (m_shownPostId == 0)
        m_shownPostId = currentArticleId();
}

void TPostEditor::takePageText()
{
    // Switching the control off takes over what the page has not reported yet.
    HTMLed2->setEditorEnabled(false);
    HTMLed2->setEditorEnabled(true);
    if (!HTMLed2->pageTextTaken())
        throw Error(QLatin1String(PageTextMissingText));
}

QString TPostEditor::editorHtml()
{
    if (pgHTML->currentWidget() == tabCode)
        takeSourceText();
    else
        takePageText();
    return HTMLed2->DocumentHTML();
}

PostStore::RowMode TPostEditor::rowMode() const
{
    switch (tbArticles.state()) {
    case Data::State::Edit:
        return PostStore::RowMode::Edit;
    case Data::State::Insert:
        return PostStore::RowMode::Insert;
    default:
        return PostStore::RowMode::Browse;
    }
}

void TPostEditor::takeEditorEdit()
{
    if (m_loading || !tbArticles.isOpen() || !tbArticles.isEditing() || tbArticles.isModified())
        return;
    // The row's own store (BeforePost) sets the final body.
    tbArticles.setValue(QStringLiteral("Body"), tbArticles.value(QStringLiteral("Body")));
}

int TPostEditor::currentArticleId() const
{
    if (!tbArticles.isOpen() || tbArticles.currentRow() < 0)
        return 0;
    return tbArticles.value(QStringLiteral("Article_id")).toInt();
}

// ---------------------------------------------------------------------------
// leaving and storing a post

void TPostEditor::tbArticlesBeforeScroll()
{
    if (!tbArticles.isOpen())
        return;
    const QString stored = tbArticles.text(QStringLiteral("Body"));
    // Read first: taking over the page's text may mark the row changed.
    const QString html = editorHtml();
    switch (PostStore::leaveDecision(rowMode(), tbArticles.isModified(), bodyDiffers(stored, html))) {
    case PostStore::Leave::Nothing:
        return;
    case PostStore::Leave::Ask:
        if (!m_host.feedback().ask(QLatin1String(PostStore::ModifiedQuestion), QLatin1String(PostStore::WarningCaption),
                                   MsgIcon::Warning))
            return;
        break;
    case PostStore::Leave::Save:
        break;
    }

    Data::HandlerGuard guard(tbArticles, {Data::Event::BeforeScroll, Data::Event::AfterScroll});
    std::optional<Data::HandlerGuard> keepText;
    if (tbArticles.isEmpty() && !tbArticles.isEditing()) {
        keepText.emplace(tbArticles, std::initializer_list<Data::Event>{Data::Event::AfterInsert});
        tbArticles.insert();
    } else {
        tbArticles.edit();
    }
    tbArticles.setValue(QStringLiteral("Blog_id"), m_host.currentBlogId());
    tbArticles.setValue(QStringLiteral("Body"), html);
    storeKeepingMarks();
    m_host.ShowBalloon(HTMLed2, QLatin1String(PostStore::SavedText), InfoIcon);
}

void TPostEditor::storeKeepingMarks()
{
    // Marks made on a new row belong to the post it becomes.
    const bool marksHere = m_marksFor == currentArticleId();
    tbArticles.post();
    if (marksHere)
        m_marksFor = currentArticleId();
}

void TPostEditor::storePendingRow()
{
    if (!tbArticles.isOpen() || !tbArticles.isEditing())
        return;
    editorHtml();  // an edit the page has not reported yet marks the row changed
    if (tbArticles.isModified()) {
        Data::HandlerGuard guard(tbArticles, {Data::Event::BeforeScroll, Data::Event::AfterScroll});
        storeKeepingMarks();  // BeforePost gives the row its body and blog
        return;
    }
    dropPendingRow();  // an untouched new row
}

void TPostEditor::dropPendingRow()
{
    if (tbArticles.isEditing()) {
        Data::HandlerGuard guard(tbArticles, {Data::Event::BeforeScroll, Data::Event::AfterScroll});
        tbArticles.cancel();
    }
    // The views show the post now current, as stored.
    updateCounter();
    loadCurrentPost();
}

void TPostEditor::settleCurrentPost()
{
    if (!tbArticles.isOpen())
        return;
    tbArticlesBeforeScroll();
    // Not saved: the row's pending changes go, and so does an untouched new row.
    dropPendingRow();
}

void TPostEditor::reloadPosts()
{
    if (!tbArticles.isOpen())
        return;
    settleCurrentPost();
    reopenAt(currentArticleId());
}

void TPostEditor::editorCommandsChanged()
{
    if (pgHTML->currentWidget() == tabWysiwyg)
        showDesignView();
}

void TPostEditor::showDesignView()
{
    pgHTML->setCurrentWidget(tabWysiwyg);
    btnCode->setChecked(false);
    // The video and translation commands show only where the program offers them.
    btnVideo->setVisible(hasEditorCommand(EditorCommand::Video));
    btnTranslate->setVisible(hasEditorCommand(EditorCommand::Translation));
}

void TPostEditor::tbArticlesBeforePost()
{
    QString html;
    {
        const QScopedValueRollback loading(m_loading, m_loading + 1);
        if (btnCode->isChecked()) {
            takeSourceText();
            showDesignView();
        }
        // The control re-reads its document (and takes over what the page
        // has not reported yet) before the body is read.
        takePageText();
        html = HTMLed2->DocumentHTML();
        showCode(html);
    }
    tbArticles.setValue(QStringLiteral("Body"), bodyToStore(html));
    // A new post always belongs to the blog whose list it was written in;
    // without its id it would drop out of every list.
    const QVariant blog = tbArticles.value(QStringLiteral("Blog_id"));
    if (blog.isNull() || blog.toInt() == 0) {
        const int id = m_blogId ? m_blogId : m_host.currentBlogId();
        if (id != 0)
            tbArticles.setValue(QStringLiteral("Blog_id"), id);
    }
}

void TPostEditor::btnSavePostClick(QObject *sender)
{
    if (!tbArticles.isOpen())
        return;
    const std::unique_ptr<BlogRecord> blog = m_host.GetCurrentBlog();
    // The text is read before the row is put in edit mode: on an empty list
    // that inserts a row, which must not empty what the user wrote.
    const QString html = editorHtml();
    {
        Data::HandlerGuard guard(tbArticles,
                                 {Data::Event::BeforeScroll, Data::Event::AfterInsert, Data::Event::AfterScroll});
        tbArticles.edit();
        tbArticles.setValue(QStringLiteral("Body"), html);
        tbArticles.setValue(QStringLiteral("Blog_id"), blog->Blog_id);
        storeKeepingMarks();
        // The views show the stored body; a page that already shows it is
        // left as it is, with its caret, so typing goes on where it was.
        const QString stored = tbArticles.text(QStringLiteral("Body"));
        if (stored != HTMLed2->DocumentHTML() && stored != m_shownBody) {
            showViews(stored);
        } else {
            ++m_loading;
            m_shownBody = stored;
            m_shownNormal = HTMLed2->DocumentHTML();
            m_shownWrite = HTMLed2->documentWrites();
            showCode(m_shownNormal);
            --m_loading;
        }
        SavePostCategories();
        if (sender == btnSavePost)
            m_host.ShowBalloon(HTMLed2, QLatin1String(PostStore::SavedText), InfoIcon);
    }
    HTMLed2->setFocus();
}

// ---------------------------------------------------------------------------
// views, adding, deleting, publishing

void TPostEditor::btnCodeClick()
{
    if (pgHTML->currentWidget() == tabCode) {
        takeSourceText();
        showDesignView();
    } else {
        takePageText();
        showCode(HTMLed2->DocumentHTML());
        pgHTML->setCurrentWidget(tabCode);
        btnCode->setChecked(true);
        btnVideo->setVisible(false);
        btnTranslate->setVisible(false);
    }
}

void TPostEditor::HTMLed11BeforeCodeViewChange(bool currentlyWysiwyg, bool &cancel)
{
    // The page has its own source view (Scintilla1); the control's is never used.
    if (currentlyWysiwyg)
        cancel = true;
}

void TPostEditor::AdvGlowButton15Click()
{
    tbArticles.insert();
}

void TPostEditor::AdvGlowButton3Click()
{
    const QString title = tbArticles.isOpen() ? tbArticles.text(QStringLiteral("Title")) : QString();
    if (!m_host.feedback().ask(QLatin1String(PostStore::DeleteQuestion), QLatin1String(PostStore::DeleteCaption),
                               MsgIcon::Warning))
        return;
    if (DeletePost(m_host.currentBlogId(), currentArticleId()))
        m_host.ShowBalloon(HTMLed2, PostStore::deletedText(title), InfoIcon);
}

bool TPostEditor::DeletePost(int blogId, int articleId)
{
    if (articleId == 0) {
        showViews(QString());
    } else {
        try {
            PostStore::deletePostTags(articleId);
        } catch (const Error &e) {
            m_host.feedback().error(PostStore::deleteTagsErrorText(e.message()));
            return false;
        }
        try {
            PostStore::deletePostRow(blogId, articleId);
        } catch (const Error &e) {
            m_host.feedback().error(e.message());
            return false;
        }
    }
    {
        // The post is gone: nothing of it is left to save.
        Data::HandlerGuard guard(tbArticles, {Data::Event::BeforeScroll});
        tbArticles.close();
    }
    tbArticles.open();
    m_host.RefreshQueueView();
    return true;
}

void TPostEditor::btnPubClick()
{
    btnSavePostClick(btnPubLittle);
    if (!tbArticles.isOpen() || tbArticles.currentRow() < 0)
        return;
    const QString title = tbArticles.text(QStringLiteral("Title"));
    const int articleId = currentArticleId();
    if (m_host.SetPostStatus(m_host.currentBlogId(), articleId, QLatin1Char('R'))) {
        tbArticles.close();
        tbArticles.open();
        m_host.RefreshQueueView();
        m_host.ShowBalloon(
            btnPubLittle,
            QStringLiteral("Post + \"") + title + QStringLiteral("\" has been sent to the queue for publishing"), InfoIcon);
    } else {
        m_host.ShowBalloon(btnPubLittle, QStringLiteral("Unable to queue post \"") + title + QLatin1Char('"'),
                           BalloonIcon::Error);
    }
}

void TPostEditor::RxDBGrid1CellClick()
{
    DBEdit7->setFocus();
    RxDBGrid1->setFocus();
}

// ---------------------------------------------------------------------------
// keyboard commands

void TPostEditor::setEditorCommand(EditorCommand command, std::function<void()> handler)
{
    m_commands[command] = std::move(handler);
}

bool TPostEditor::hasEditorCommand(EditorCommand command) const
{
    const auto found = m_commands.find(command);
    return found != m_commands.end() && found->second;
}

void TPostEditor::runEditorCommand(EditorCommand command)
{
    const auto found = m_commands.find(command);
    if (found != m_commands.end() && found->second)
        found->second();
}

void TPostEditor::startCommand(EditorCommand command)
{
    pendingCommand = int(command);
    Timer1->start();
}

void TPostEditor::HTMLed2ASCIIKeyPress(int &keyCode, bool shift, bool control)
{
    // Typing into an empty list starts a post. The views already show what
    // is being typed: they are not emptied.
    if (tbArticles.isOpen() && tbArticles.isEmpty() && !tbArticles.isEditing()) {
        {
            Data::HandlerGuard keepText(tbArticles, {Data::Event::AfterInsert, Data::Event::AfterScroll});
            tbArticles.insert();
        }
        updateCounter();
        MarkPostCategories();
    }
    // F1 arrives through the control's help key, never as a character code.
    if (!control)
        return;
    static const struct {
        char letter;
        EditorCommand command;
    } commands[] = {{'J', EditorCommand::LocalPicture},  {'U', EditorCommand::PictureByAddress},
                    {'K', EditorCommand::PictureSearch}, {'Y', EditorCommand::Translation},
                    {'W', EditorCommand::Video},         {'S', EditorCommand::Save}};
    const int low = keyCode & 0xFF;
    for (const auto &c : commands) {
        if (low == c.letter || low == c.letter + ('a' - 'A')) {
            startCommand(c.command);
            if (c.letter == 'J')
                keyCode = 32;
            return;
        }
    }
}

void TPostEditor::Timer1Timer()
{
    Timer1->stop();
    runEditorCommand(EditorCommand(pendingCommand));
}

// ---------------------------------------------------------------------------
// tags

void TPostEditor::showTags()
{
    ++m_showingTags;
    lTags->clear();
    if (tbTags.isOpen())
        for (int row = 0; row < tbTags.rowCount(); ++row)
            lTags->addItem(tbTags.valueAt(row, QStringLiteral("tag")).toString());
    --m_showingTags;
}

void TPostEditor::eTagKeyPress(int key)
{
    if (key != 13)
        return;
    if (const auto refusal = PostStore::tagRefusal(!tbArticles.isOpen() || tbArticles.isEmpty(), tbArticles.isEditing())) {
        m_host.feedback().message(*refusal, QLatin1String(PostStore::WarningCaption), MsgIcon::Warning, MsgOk);
        return;
    }
    if (PostStore::addTag(currentArticleId(), eTag->text())) {
        tbTags.refresh();
        eTag->clear();
    }
}

void TPostEditor::eTagEnter()
{
    m_host.ShowBalloon(eTag, QLatin1String(PostStore::TagHintText), InfoIcon);
}

void TPostEditor::lTagsKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_F1)
        m_host.ShowHelpPage(HTMLed2);
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_S)
        startCommand(EditorCommand::Save);
    if (key == Qt::Key_Delete && tbTags.isOpen() && tbTags.recordCount() > 0) {
        tbTags.remove();
        showTags();
    }
}

// ---------------------------------------------------------------------------
// categories

bool TPostEditor::currentBlogIsWordPress()
{
    if (m_host.currentBlogId() == 0)
        return false;
    return m_host.GetCurrentBlog()->isWordPress();
}

bool TPostEditor::treeHoldsBlogCategories() const
{
    return m_treeFromBlog && m_treeBlogId == m_host.currentBlogId();
}

QList<QTreeWidgetItem *> TPostEditor::treeNodes(QTreeWidget *tree) const
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        nodes << *it;
    return nodes;
}

void TPostEditor::loadTree(QTreeWidget *tree, const QString &treeText)
{
    const QSignalBlocker block(tree);
    tree->clear();
    QList<QTreeWidgetItem *> parents;
    for (const PostStore::TreeLine &line : PostStore::parseTreeText(treeText)) {
        const int depth = std::min<int>(line.depth, int(parents.size()));
        parents = parents.mid(0, depth);
        auto *item = parents.isEmpty() ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(parents.last());
        item->setText(0, line.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        parents << item;
    }
    tree->expandAll();
}

void TPostEditor::treeItemChanged(QTreeWidgetItem *item)
{
    if (!m_stateRecursion || !item)
        return;
    // A check mark goes down to the node's children and up to its parents;
    // clearing one clears the children.
    const Qt::CheckState state = item->checkState(0);
    const QSignalBlocker block(TV);
    std::function<void(QTreeWidgetItem *)> down = [&](QTreeWidgetItem *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            node->child(i)->setCheckState(0, state);
            down(node->child(i));
        }
    };
    down(item);
    if (state == Qt::Checked)
        for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
            p->setCheckState(0, Qt::Checked);
    TV->viewport()->update();
}

namespace {
// What one category request needs of the blog, copied for the worker.
struct CategoryRequest {
    int blogId = 0;
    QString host, page, user, password;
    int port = 0;
    bool useSsl = false;
};

CategoryRequest categoryRequest(const BlogRecord &blog)
{
    return {blog.Blog_id, blog.WPHost, blog.WPPage, blog.Username, blog.Password, blog.WPPort, blog.WPUseSSL};
}

// Runs off the window's thread: the blog's category tree text; false after
// the connector's own box.
bool fetchCategoryTree(const CategoryRequest &r, Feedback &boxes, const std::atomic<bool> *stop, QString &treeText)
{
    TdmWordPress wp(r.blogId, r.host, r.page, r.port, r.useSsl, boxes);
    wp.setStopFlag(stop);
    return wp.GetCategories(r.user, r.password, treeText);
}
}

void TPostEditor::dropCategoryRefresh()
{
    ++m_categoryFetch;
    if (m_categoryWorker) {
        m_categoryWorker->stop();
        m_categoryWorker = nullptr;
        pRefresh->hide();
        QApplication::restoreOverrideCursor();
    }
}

void TPostEditor::refreshBlogTree()
{
    dropCategoryRefresh();
    const int fetch = m_categoryFetch;
    const CategoryRequest request = categoryRequest(*m_host.GetCurrentBlog());
    // The tree holds no fetched categories until the reply: no click stores
    // marks meanwhile, and the marking waits for the reply.
    m_treeFromBlog = false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    pRefresh->show();
    auto *worker = new WorkerThread(this);
    m_categoryWorker = worker;
    struct Result {
        bool fetched = false;
        QString treeText;
    };
    auto result = std::make_shared<Result>();
    // The connector's boxes are shown on the window's thread, and only while
    // this refresh is still the one that counts.
    auto boxes = std::make_shared<ThreadedFeedback>(this, nullptr, [this, fetch]() -> Feedback & {
        static SilentFeedback dropped;
        return fetch == m_categoryFetch ? static_cast<Feedback &>(m_host.feedback()) : dropped;
    });
    worker->setOnExecute([request, result, boxes](WorkerThread &w) {
        result->fetched = fetchCategoryTree(request, *boxes, w.stopFlag(), result->treeText);
    });
    worker->setOnTerminate([this, fetch, request, result](WorkerThread &w) {
        w.deleteLater();
        if (fetch != m_categoryFetch)
            return;  // dropped: another blog, or a newer refresh
        // The refresh is over, whether its reply counts or not.
        m_categoryWorker = nullptr;
        pRefresh->hide();
        QApplication::restoreOverrideCursor();
        if (w.terminated() || m_host.currentBlogId() != request.blogId)
            return;  // stopped (the program closing), or the user moved on
        try {
            if (w.lastError())
                std::rethrow_exception(w.lastError());
            m_stateRecursion = false;
            loadTree(TV, result->fetched ? result->treeText : QString());
            m_stateRecursion = true;
            m_treeFromBlog = result->fetched;
            m_treeBlogId = request.blogId;
            MarkPostCategories();
        } catch (const std::exception &e) {
            // No categories came: the tree holds none, not the earlier ones.
            loadTree(TV, QString());
            m_stateRecursion = true;
            m_treeFromBlog = false;
            m_marksFor = NoMarks;
            m_host.feedback().error(PostStore::refreshErrorText(exceptionMessage(e)));
        }
    });
    worker->start();
}

void TPostEditor::RefreshWpCategories(QTreeWidget *tree, QWidget *busyPanel)
{
    if (!currentBlogIsWordPress())
        return;
    if (tree == TV) {
        refreshBlogTree();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (busyPanel)
        busyPanel->show();
    QApplication::processEvents();
    // The request ends at once when the tree's window closes (the picker's
    // Cancel or OK) or the program does; its boxes are dropped then, and
    // the tree keeps what it showed.
    RequestStop stop(tree->window());
    try {
        const CategoryRequest request = categoryRequest(*m_host.GetCurrentBlog());
        static SilentFeedback dropped;
        ThreadedFeedback boxes(this, nullptr, [this, &stop]() -> Feedback & {
            return stop.stopped() ? static_cast<Feedback &>(dropped) : m_host.feedback();
        });
        QString treeText;
        bool fetched = false;
        runAway([&] { fetched = fetchCategoryTree(request, boxes, &stop.flag(), treeText); });
        if (!stop.stopped()) {
            m_stateRecursion = false;
            loadTree(tree, fetched ? treeText : QString());
            m_stateRecursion = true;
            if (busyPanel)
                busyPanel->hide();
            MarkPostCategories();
        }
    } catch (const std::exception &e) {
        if (!stop.stopped()) {
            loadTree(tree, QString());
            m_stateRecursion = true;
            m_host.feedback().error(PostStore::refreshErrorText(exceptionMessage(e)));
        }
    }
    if (busyPanel)
        busyPanel->hide();
    QApplication::restoreOverrideCursor();
    QApplication::processEvents();
}

void TPostEditor::btnRefreshCatsClick()
{
    if (currentBlogIsWordPress())
        RefreshWpCategories(TV, pRefresh);
    else
        m_host.feedback().error(QLatin1String(PostStore::NotWordPressText));
}

void TPostEditor::MarkPostCategories()
{
    if (!currentBlogIsWordPress())
        return;
    if (!pRefresh->isHidden())
        return;  // the running refresh marks the tree when it ends
    m_marksFor = currentArticleId();
    const QList<QTreeWidgetItem *> nodes = treeNodes(TV);
    QStringList names;
    const QSignalBlocker block(TV);
    for (QTreeWidgetItem *node : nodes) {
        node->setCheckState(0, Qt::Unchecked);
        names << node->text(0);
    }
    const int articleId = currentArticleId();
    if (articleId != 0)
        for (int index : PostStore::markPostCategories(articleId, names, treeHoldsBlogCategories()))
            nodes.at(index)->setCheckState(0, Qt::Checked);
    if (tbCategories.isOpen())
        tbCategories.refresh();
    TV->viewport()->update();
}

void TPostEditor::SavePostCategories()
{
    if (!currentBlogIsWordPress() || !treeHoldsBlogCategories())
        return;
    const int articleId = currentArticleId();
    // The marks are stored only for the post they were made on.
    if (articleId == 0 || m_marksFor != articleId)
        return;
    QStringList checked;
    for (QTreeWidgetItem *node : treeNodes(TV))
        if (node->checkState(0) == Qt::Checked)
            checked << node->text(0);
    PostStore::replacePostCategories(articleId, checked);
    if (tbCategories.isOpen())
        tbCategories.refresh();
}

void TPostEditor::TVClick()
{
    SavePostCategories();
}

// ---------------------------------------------------------------------------
// Schedule, Publish All, Shuffle

namespace {
// The busy window around a command; closed on every way out.
class Busy {
public:
    explicit Busy(const char *text)
    {
        if (fLog)
            fLog->LogMessage(QLatin1String(text));
    }
    ~Busy() { hide(); }
    void hide()
    {
        if (fLog)
            fLog->HideLog();
    }
};
}

void TPostEditor::reopenAt(qint64 articleId)
{
    {
        Data::HandlerGuard guard(tbArticles, {Data::Event::BeforeScroll});
        tbArticles.close();
    }
    tbArticles.open();
    if (articleId != 0 && !tbArticles.isEmpty())
        tbArticles.locate({QStringLiteral("Article_id")}, {articleId});
}

void TPostEditor::SchedulaPostExecute()
{
    if (!tbArticles.isOpen() || tbArticles.isEmpty()) {
        m_host.feedback().error(Schedule::nothingToScheduleText());
        return;
    }
    const std::unique_ptr<BlogRecord> blog = m_host.GetCurrentBlog();
    if (!fInterval) {
        if (!m_ownInterval)
            m_ownInterval = new TfInterval(
                m_host.feedback(), [this](QWidget *w) { m_host.ShowHelpPage(w); }, this);
        fInterval = m_ownInterval;
    }
    fInterval->lMaxDate->setText(Schedule::maxDateText(Schedule::maxPublishDate(blog->Blog_id)));
    fInterval->lBlog->setText(Schedule::maxDateCaption(blog->BlogTitle));
    fInterval->lMaxDate->setVisible(true);
    fInterval->lBlog->setVisible(true);
    int postsFrom = 0, postsTo = 0, daysFrom = 0, daysTo = 0;
    QDate start;
    if (fInterval->Execute(postsFrom, postsTo, daysFrom, daysTo, start) != 1)
        return;

    Busy busy(Schedule::SchedulingText);
    ManageDates dates(start, postsFrom, postsTo, daysFrom, daysTo);
    // A title or date typed into the current post is stored first, as a move
    // would store it; a body changed in browse mode stays as the editor
    // holds it, still offered for saving.
    storePendingRow();
    Schedule::schedulePosts(blog->Blog_id, dates);
    // The same post stays current and the editor keeps its text.
    tbArticles.refresh();
}

int TPostEditor::CountNoDate()
{
    try {
        return Schedule::countNoDate(m_host.currentBlogId());
    } catch (const std::exception &e) {
        m_host.WriteLogFile(Schedule::countNoDateLogText(exceptionMessage(e)));
        return 0;
    }
}

void TPostEditor::PublishAllactionExecute()
{
    const int listed = tbArticles.isOpen() ? tbArticles.recordCount() : 0;
    const bool queued = Schedule::publishAll(
        m_host.currentBlogId(), listed, m_host.feedback(), [this] { settleCurrentPost(); },
        [this](int blogId) { m_host.QueueBlogPosts(blogId); }, [this](const QString &line) { m_host.WriteLogFile(line); });
    if (queued)
        reopenAt(0);
}

void TPostEditor::ShufflePostsExecute()
{
    // A changed post is offered for saving first: the list is read again
    // below, and the ids change under the editor.
    settleCurrentPost();
    const qint64 current = currentArticleId();
    Busy busy(Schedule::ShufflingText);
    try {
        const std::unique_ptr<BlogRecord> blog = m_host.GetCurrentBlog();
        const QHash<qint64, qint64> moves = Schedule::shufflePosts(blog->Blog_id);
        reopenAt(moves.value(current, current));
    } catch (const std::exception &e) {
        busy.hide();
        m_host.feedback().error(Schedule::shuffleErrorText(exceptionMessage(e)));
    }
}
