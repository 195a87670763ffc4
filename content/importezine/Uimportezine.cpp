/*
 * Runs the import window for the article directory: it builds the controls, checks the count,
 * keyword and publishing rules, then searches and stores in two phases. The search phase pages
 * through web search replies and lists each address that names an article and is not stored yet.
 * The store phase then fetches each listed article's publisher page and stores it as a post.
 * ListBox1 carries the addresses from the first phase to the second and later keeps each failure's
 * text. stopRequested is shared by the fetches, the phase loops and program closing. Boxes go to
 * the host's feedback, so m_host must be set before ImportForBlog or any click.
 */
#include "Uimportezine.h"

#include "Blogrecord.h"
#include "Error.h"
#include "EzineImport.h"
#include "Feedback.h"
#include "ManageDates.h"
#include "PostEditorHost.h"
#include "RunAway.h"
#include "Settings.h"
#include "Shell.h"
#include "TextImport.h"
#include "ProgramClosing.h"
#include "ShownText.h"
#include "ThreadedFeedback.h"
#include "Ufcat.h"
#include "Ufinterval.h"
#include "Uftags.h"
#include "Uimporttxt.h"
#include "WebPage.h"
#include "WebText.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The one instance pointer; the destructor clears it when this window goes, so it is not left
// pointing at a destroyed window.
TfImportEzine *fImportEzine = nullptr;

namespace {

const QString WarningCaption = QStringLiteral("Warning");

// The conversion error of the number parser for a text that is no whole number.
QString notANumberText(const QString &text)
{
    // Builds the count's conversion error, e.g. "abc" gives 'abc' is not a valid integer value.
    return QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value");
}

}

// The key field is set on the dataset before the controls exist; FormCreate then empties the rules
// and categories.
TfImportEzine::TfImportEzine(QWidget *parent) : ImportWindow(parent)
{
    setObjectName(QStringLiteral("fImportEzine"));
    setWindowTitle(QStringLiteral("Import from Ezine"));
    tbArticles.setObjectName(QStringLiteral("tbArticles"));
    tbArticles.setKeyFields(QStringLiteral("Article_id"));
    buildWindow();
    FormCreate();
}

TfImportEzine::~TfImportEzine()
{
    // The global is cleared only when it points at this window, so destroying any other instance
    // leaves it alone.
    if (fImportEzine == this)
        fImportEzine = nullptr;
}

// A static pass-through to EzineImport::GetWebPage with the caller's own feedback and stop flag;
// it does not touch this window's state.
bool TfImportEzine::GetWebPage(QString &page, const QString &url, Feedback &feedback, const std::atomic<bool> *stop)
{
    return EzineImport::GetWebPage(page, url, feedback, stop);
}

bool TfImportEzine::fetchPage(QString &page, const QString &url)
{
    // A stop already requested skips the request and leaves page as it was.
    if (stopRequested)
        return false;
    // The lambda chooses where each box goes: once a stop is requested, boxes go to a static
    // silent sink and are dropped; otherwise they go to the host's feedback.
    ThreadedFeedback feedback(this, nullptr, [this]() -> Feedback & {
        static SilentFeedback dropped;
        return stopRequested ? static_cast<Feedback &>(dropped) : boxes();
    });
    // The reply goes into a local and reaches page only on success, so a failed or stopped fetch
    // leaves the caller's page unchanged.
    QString fetched;
    bool ok = false;
    // Closing the program ends the import as Stop does.
    const StopOnClosing closing(stopRequested);
    // The fetch runs through runAway, and &stopRequested lets the request end as soon as a stop is
    // set.
    runAway([&] { ok = EzineImport::GetWebPage(fetched, url, feedback, &stopRequested); });
    // Checked after the fetch as well, because a stop that arrives during it drops whatever came
    // back.
    if (!ok || stopRequested)
        return false;
    page = fetched;
    return true;
}

Feedback &TfImportEzine::boxes()
{
    // Without a host there is no feedback to show boxes in, so this throws instead.
    if (!m_host)
        throw Error(QStringLiteral("The import window has no main window to work for"));
    return m_host->feedback();
}

// ---------------------------------------------------------------------------
// the window

void TfImportEzine::buildWindow()
{
    QGroupBox *rules = buildSharedControls(QStringLiteral("Cancel"));
    stBlog = new QLabel(QStringLiteral("Import articles for blog: "), Panel1);
    stBlog->setObjectName(QStringLiteral("stBlog"));
    eKeyword = new QLineEdit(Panel1);
    eKeyword->setObjectName(QStringLiteral("eKeyword"));
    eArticles = new QSpinBox(Panel1);
    eArticles->setObjectName(QStringLiteral("eArticles"));
    // The count runs from 0 to 100 and starts at 0; btnImportClick refuses 0, so the user must
    // pick a count first.
    eArticles->setRange(0, 100);
    eArticles->setValue(0);

    AdvGlowButton1 = new QPushButton(QStringLiteral("View Search"), Panel1);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    ListBox1 = new QListWidget(Panel1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));

    // Grid rows: 0 the blog label, 1 keyword and View Search, 2 the count and lNumber, 3 the
    // shared rules group, 4 the category button, 5 the list of found addresses.
    auto *panel = new QGridLayout(Panel1);
    panel->addWidget(stBlog, 0, 0, 1, 4);
    panel->addWidget(new QLabel(QStringLiteral("Keyword"), Panel1), 1, 0);
    panel->addWidget(eKeyword, 1, 1, 1, 2);
    panel->addWidget(AdvGlowButton1, 1, 3);
    panel->addWidget(new QLabel(QStringLiteral("Nro of articles"), Panel1), 2, 0);
    panel->addWidget(eArticles, 2, 1);
    panel->addWidget(lNumber, 2, 2, 1, 2);
    panel->addWidget(rules, 3, 0, 1, 4);
    panel->addWidget(btnCat, 4, 0);
    panel->addWidget(ListBox1, 5, 0, 1, 4);

    pLog = new QLabel(this);
    pLog->setObjectName(QStringLiteral("pLog"));
    // Keeps View Search from acting as the dialog's default button.
    AdvGlowButton1->setAutoDefault(false);

    layOutWindow(pLog);
    resize(560, 480);

    // Any exception from the click ends up in an error box instead of leaving the slot.
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] {
        try {
            AdvGlowButton1Click();
        } catch (const std::exception &e) {
            boxes().error(exceptionMessage(e));
        }
    });
    // Changes made before a host exists are ignored, because countValue may need boxes(), which
    // throws without a host.
    connect(eArticles, &QSpinBox::textChanged, this, [this] {
        if (m_host)
            eArticlesChange();
    });
}

// Needs the host; stores the blog id that fetchAndStore gives each post, opens the articles table
// and blocks in exec until the window closes.
void TfImportEzine::ImportForBlog(int blog, const QString &blogTitle)
{
    if (!m_host)
        throw Error(QStringLiteral("The import window has no main window to work for"));
    blogId = blog;
    stBlog->setText(QStringLiteral("Import articles for blog: ") + blogTitle);
    tbArticles.open();
    exec();
}

// ---------------------------------------------------------------------------
// opening and closing

void TfImportEzine::FormCreate()
{
    // With no rules set, btnImportClick refuses to start while CheckBox1 is checked.
    publishingRules.reset();
    categoryList.clear();
}

void TfImportEzine::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfImportEzine::FormClose()
{
    tbArticles.close();
    ImportWindow::FormClose();
}

std::optional<int> TfImportEzine::countValue()
{
    // cleanText drops the spin box's prefix and suffix, and the text is trimmed before the
    // conversion: " 12 " gives 12, while an empty text fails and shows the error box.
    const QString text = eArticles->cleanText();
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) {
        boxes().error(notANumberText(text));
        return std::nullopt;
    }
    return n;
}

void TfImportEzine::eArticlesChange()
{
    // lNumber changes only for a valid count; an invalid one leaves the old text after the box.
    if (const std::optional<int> n = countValue())
        lNumber->setText(QStringLiteral("Number of articles to import: ") + QString::number(*n));
}

// ---------------------------------------------------------------------------
// publishing rules, categories and tags, View Search

void TfImportEzine::AdvGlowButton1Click()
{
    // Without a keyword nothing opens; the box asks for one and the field takes the focus.
    if (eKeyword->text().trimmed().isEmpty()) {
        boxes().message(QStringLiteral("Type a keyword"), WarningCaption, MsgIcon::Warning, MsgOk);
        eKeyword->setFocus();
        return;
    }
    // Opens the search site in the browser for the encoded keyword, limited to the directory's
    // host and its view filters.
    Shell::open(EzineImport::viewSearchAddress(Settings::serviceAddress(EzineImport::SearchSiteUrl),
                                               FormUrlEncode(eKeyword->text()), EzineImport::directoryHost()));
}

// ---------------------------------------------------------------------------
// the import

void TfImportEzine::btnImportClick()
{
    // Checks run in this order: a valid count, a count above 0, a keyword, and rules when
    // CheckBox1 is checked; the first that fails shows its box and ends the click.
    Feedback &box = boxes();
    const std::optional<int> n = countValue();
    if (!n)
        return;
    if (*n == 0) {
        box.message(QStringLiteral("Please, select the number of articles to get"), WarningCaption, MsgIcon::Warning, MsgOk);
        eArticles->setFocus();
        return;
    }
    if (eKeyword->text().trimmed().isEmpty()) {
        box.message(QStringLiteral("Please, add the keyword"), WarningCaption, MsgIcon::Warning, MsgOk);
        return;
    }
    if (CheckBox1->isChecked() && !publishingRules) {
        box.message(QStringLiteral("Please, define the publishing rules or uncheck the control"), WarningCaption,
                    MsgIcon::Warning, MsgOk);
        return;
    }
    const std::unique_ptr<BlogRecord> blog = m_host->GetCurrentBlog();
    const QString question =
        EzineImport::readyQuestion(eArticles->cleanText(), blog->BlogTitle, blog->BlogType, categoryList);
    // Only an explicit No cancels; any other return value starts the import.
    if (box.message(question, QStringLiteral("Ready?"), MsgIcon::Question, MsgYes | MsgNo) != MsgNo)
        ImportArticles();
}

void TfImportEzine::SetStatus(const QString &text)
{
    // processEvents lets the status line repaint and lets Stop and closing be handled during the
    // long loops on this thread.
    pLog->setText(ShownText::bounded(text));
    QApplication::processEvents();
}

void TfImportEzine::ImportArticles()
{
    const std::optional<int> n = countValue();
    if (!n)
        return;
    // One progress step per address found in the search and one per address in the store phase: a
    // count of 10 gives 20 steps.
    progress->setMaximum(qMax(0, 2 * *n));
    progress->setValue(0);
    progress->show();
    stopRequested = false;
    btnStop->setEnabled(true);
    btnImport->setEnabled(false);
    ListBox1->clear();
    Panel1->setEnabled(false);
    setRunning(true);
    // The guard calls setRunning(false) on every way out of this method, including an exception
    // thrown by fetchAndStore.
    struct Running {
        TfImportEzine *window;
        ~Running() { window->setRunning(false); }
    } running{this};

    bool searched = false;
    // An exception from the search becomes a status text and counts as not searched.
    try {
        searched = searchArticles(*n);
    } catch (const std::exception &e) {
        SetStatus(QStringLiteral("Search failed: ") + exceptionMessage(e));
    }
    // After a failed search the controls are restored here rather than by endRun, so neither a
    // Done nor a Stopped box appears.
    if (!searched) {
        // Nothing was stored: the window is idle again.
        setRunning(false);
        stopRequested = false;
        Panel1->setEnabled(true);
        btnImport->setEnabled(true);
        btnStop->setEnabled(true);
        closeIfRequested();
        return;
    }
    fetchAndStore();
    endRun();
}

bool TfImportEzine::searchArticles(int wanted)
{
    // The keyword is encoded once and reused for every page request.
    const QString keyword = FormUrlEncode(eKeyword->text());
    const QString searchBase = Settings::serviceAddress(EzineImport::WebSearchService);
    const QString host = EzineImport::directoryHost();
    // Starts with the Source of every stored article and grows with each accepted hit, so repeats
    // within one run are skipped as well.
    EzineImport::KnownAddresses known;
    known.loadStored();
    int start = 0;
    bool shortPage = false;
    // The loop ends when enough addresses are listed, a stop is requested, or a page brought fewer
    // hits than a full page.
    while (ListBox1->count() < wanted && !stopRequested && !shortPage) {
        const QString address = EzineImport::searchRequest(searchBase, keyword, host, start);
        // Pages are asked for in turn: start 0, then HitsPerPage, then twice that, and so on.
        start += EzineImport::HitsPerPage;
        SetStatus(QStringLiteral("Searching articles...."));
        QString page;
        // A failed fetch leaves page empty.
        fetchPage(page, address);
        if (stopRequested)
            break;
        const QStringList hits = EzineImport::searchHits(page);
        for (const QString &hit : hits) {
            if (ListBox1->count() >= wanted)
                break;
            QString candidate;
            try {
                // One unreadable hit ends the whole run before anything is stored; the status line
                // names the hit.
                candidate = DecodeHtmlReferences(hit);
            } catch (const Error &e) {
                SetStatus(QStringLiteral("Unable to read the search result ") + hit + QStringLiteral(": ") + e.message()
                          + QStringLiteral(". Nothing was imported."));
                return false;
            }
            // Drops addresses without an id marker and addresses already known, compared after
            // case folding.
            if (!EzineImport::namesArticle(candidate) || known.contains(candidate))
                continue;
            known.add(candidate);
            ListBox1->addItem(candidate);
            SetStatus(QStringLiteral("Found ") + QString::number(ListBox1->count()) + QStringLiteral(" articles..."));
            progress->setValue(progress->value() + 1);
        }
        // A page with fewer hits than HitsPerPage is taken as the last one, so no further page is
        // requested.
        if (hits.size() < EzineImport::HitsPerPage) {
            SetStatus(QStringLiteral("Found only ") + QString::number(ListBox1->count()) + QStringLiteral(" articles!"));
            shortPage = true;
        }
        QApplication::processEvents();
    }
    return true;
}

void TfImportEzine::fetchAndStore()
{
    // The addresses are taken first: the list may not change under the run.
    QStringList addresses;
    for (int i = 0; i < ListBox1->count(); ++i)
        addresses << ListBox1->item(i)->text();
    // The stop flag is checked before each article; a stop during a fetch makes GetArticle return
    // false, so that article is not stored.
    for (int i = 0; i < addresses.size() && !stopRequested; ++i) {
        const QString number = QString::number(i + 1);
        SetStatus(QStringLiteral("Getting article nro ") + number + QStringLiteral("..."));
        QString body, title;
        try {
            if (GetArticle(addresses[i], body, title)) {
                SetStatus(QStringLiteral("Saving article..."));
                TextImport::StoredPost post;
                post.blogId = blogId;
                post.title = title;
                // The body is normalized only when the text import window exists; otherwise it is
                // stored as it was cut.
                post.body = fImportTxt ? fImportTxt->NormalizeHTML(body) : body;
                if (publishingRules)
                    post.publishOn = publishingRules->NextDate();
                // The source is recorded so that later searches find it among the known addresses
                // and skip it.
                post.source = addresses[i];
                TextImport::storePost(post);
                SetStatus(QStringLiteral("Article nro ") + number + QStringLiteral(" saved!"));
            }
        } catch (const std::exception &e) {
            const QString text = QStringLiteral("Error in saving article: ") + exceptionMessage(e);
            // The list keeps why an address gave no post.
            if (QListWidgetItem *item = ListBox1->item(i)) {
                item->setToolTip(text);
                item->setForeground(Qt::red);
            }
            SetStatus(text);
        }
        // One step for each address, whether it was stored or not.
        progress->setValue(progress->value() + 1);
    }
}

void TfImportEzine::endRun()
{
    setRunning(false);
    Panel1->setEnabled(true);
    // The flag is reset here so that the next run starts without a stop.
    if (stopRequested) {
        stopRequested = false;
        boxes().message(QStringLiteral("Stopped!"), QString(), MsgIcon::None, MsgOk);
    } else {
        boxes().message(QStringLiteral("Done"), QString(), MsgIcon::None, MsgOk);
    }
    btnImport->setEnabled(true);
    btnStop->setEnabled(true);
    // Refreshed only when open, since the window's table may have been closed in the meantime.
    if (tbArticles.isOpen())
        tbArticles.refresh();
    if (reopenPostList)
        reopenPostList();
    SetStatus(QStringLiteral("Done!"));
    closeIfRequested();
}

bool TfImportEzine::GetArticle(const QString &url, QString &body, QString &title)
{
    // An address without the encoded id marker gives a box and false, and the store phase moves on
    // to the next one.
    const std::optional<QString> id = EzineImport::articleId(url);
    if (!id) {
        boxes().message(QStringLiteral("The link provided doesn't contain an ID"), QString(), MsgIcon::None, MsgOk);
        return false;
    }
    QString page;
    fetchPage(page, EzineImport::publisherPageRequest(Settings::serviceAddress(EzineImport::ArticleDirectoryService), *id));
    // A stop during the fetch returns before the page is cut, so a partly fetched page is never
    // stored.
    if (stopRequested)
        return false;  // stopped during the fetch: nothing to store
    const EzineImport::Article article = EzineImport::cutArticle(page);
    body = article.body;
    title = article.title;
    return true;
}
