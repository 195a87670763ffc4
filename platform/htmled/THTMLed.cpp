#include "THTMLed.h"

#include "EditorPage.h"
#include "HtmlNormalize.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <utility>

using HtmlEditor::jsString;

namespace {

// Off unless asked for (QT_LOGGING_RULES="quillora.editor.debug=true").
Q_LOGGING_CATEGORY(lcEditor, "quillora.editor", QtInfoMsg)

// One button of the toolbar: either a standard editing action of the page or
// a document command, or an action of the control itself (Own).
struct ButtonSpec {
    const char *name;
    const char *text;
    const char *icon;
    int webAction;  // QWebEnginePage::WebAction, or -1
    const char *command;
    const char *value;
};

constexpr int Own = -1;

bool isSafeLinkAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    if (!url.isValid() || address.trimmed().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp");
}

// The HTML part of a clipboard text: the marked fragment when the text carries
// the clipboard's fragment markers, else the text.
QString clipboardFragment(const QString &html)
{
    static const QString start = QStringLiteral("<!--StartFragment-->");
    static const QString end = QStringLiteral("<!--EndFragment-->");
    const qsizetype from = html.indexOf(start, 0, Qt::CaseInsensitive);
    if (from >= 0) {
        const qsizetype to = html.indexOf(end, from, Qt::CaseInsensitive);
        if (to > from)
            return html.mid(from + start.size(), to - from - start.size());
    }
    if (html.startsWith(QLatin1String("Version:"))) {
        // A description header without markers: the markup starts at the first tag.
        const qsizetype tag = html.indexOf(QLatin1Char('<'));
        return tag >= 0 ? html.mid(tag) : QString();
    }
    return html;
}

QString plainTextAsHtml(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

// The toolbar's buttons by index. Indexes 24 and 25 (picture, FTP picture)
// are fixed: callers recognise them.
const ButtonSpec buttons[] = {
    {"Undo", "Undo", "edit-undo", QWebEnginePage::Undo, nullptr, nullptr},
    {"Redo", "Redo", "edit-redo", QWebEnginePage::Redo, nullptr, nullptr},
    {"Cut", "Cut", "edit-cut", QWebEnginePage::Cut, nullptr, nullptr},
    {"Copy", "Copy", "edit-copy", QWebEnginePage::Copy, nullptr, nullptr},
    {"Paste", "Paste", "edit-paste", Own, nullptr, nullptr},
    {"Bold", "B", "format-text-bold", QWebEnginePage::ToggleBold, nullptr, nullptr},
    {"Italic", "I", "format-text-italic", QWebEnginePage::ToggleItalic, nullptr, nullptr},
    {"Underline", "U", "format-text-underline", QWebEnginePage::ToggleUnderline, nullptr, nullptr},
    {"Strikethrough", "S", "format-text-strikethrough", QWebEnginePage::ToggleStrikethrough, nullptr, nullptr},
    {"Subscript", "x\u2082", nullptr, Own, "subscript", nullptr},
    {"Superscript", "x\u00b2", nullptr, Own, "superscript", nullptr},
    {"NumberedList", "1.", "format-list-ordered", QWebEnginePage::InsertOrderedList, nullptr, nullptr},
    {"BulletedList", "\u2022", "format-list-unordered", QWebEnginePage::InsertUnorderedList, nullptr, nullptr},
    {"Outdent", "\u21e4", "format-indent-less", QWebEnginePage::Outdent, nullptr, nullptr},
    {"Indent", "\u21e5", "format-indent-more", QWebEnginePage::Indent, nullptr, nullptr},
    {"AlignLeft", "Left", "format-justify-left", QWebEnginePage::AlignLeft, nullptr, nullptr},
    {"AlignCenter", "Center", "format-justify-center", QWebEnginePage::AlignCenter, nullptr, nullptr},
    {"AlignRight", "Right", "format-justify-right", QWebEnginePage::AlignRight, nullptr, nullptr},
    {"Justify", "Justify", "format-justify-fill", QWebEnginePage::AlignJustified, nullptr, nullptr},
    {"Link", "Link", "insert-link", Own, nullptr, nullptr},
    {"Unlink", "Unlink", nullptr, Own, "unlink", nullptr},
    {"Heading1", "H1", nullptr, Own, "formatBlock", "h1"},
    {"Heading2", "H2", nullptr, Own, "formatBlock", "h2"},
    {"Paragraph", "P", nullptr, Own, "formatBlock", "p"},
    {"Picture", "Picture", "insert-image", Own, nullptr, nullptr},
    {"FtpPicture", "FTP Picture", nullptr, Own, nullptr, nullptr},
    {"Source", "HTML", "text-html", Own, nullptr, nullptr},
};
constexpr int buttonCount = int(std::size(buttons));
static_assert(buttonCount == THTMLed::SourceButton + 1);

}  // namespace

THTMLed::THTMLed(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setIconSize(QSize(16, 16));
    buildToolbar();
    layout->addWidget(m_toolbar);

    m_stack = new QStackedWidget(this);
    auto *placeholder = new QWidget(m_stack);  // until the page exists
    placeholder->setAutoFillBackground(true);
    m_stack->addWidget(placeholder);
    m_source = new QPlainTextEdit(m_stack);
    m_source->setObjectName(QStringLiteral("SourceView"));
    m_source->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(m_source, &QPlainTextEdit::textChanged, this, [this] { m_sourceDirty = true; });
    m_stack->addWidget(m_source);
    layout->addWidget(m_stack, 1);
    setFocusPolicy(Qt::StrongFocus);
}

THTMLed::~THTMLed()
{
    // The page goes before the view that shows it.
    if (m_view)
        m_view->setPage(nullptr);
    delete m_page;
}

void THTMLed::buildToolbar()
{
    for (int i = 0; i < buttonCount; ++i) {
        const ButtonSpec &b = buttons[i];
        QAction *action = m_toolbar->addAction(QString::fromUtf8(b.text));
        action->setObjectName(QString::fromLatin1(b.name));
        action->setToolTip(QString::fromLatin1(b.name));
        if (b.icon)
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(b.icon)));
        connect(action, &QAction::triggered, this, [this, i] { toolButtonClicked(i); });
    }
}

QString THTMLed::DocumentHTML() const
{
    if (isSourceView() && m_sourceDirty) {
        m_edited = HtmlNormalize::normalize(m_source->toPlainText());
        m_sourceDirty = false;
    }
    return m_edited ? *m_edited : writtenNormal();
}

const QString &THTMLed::writtenNormal() const
{
    if (!m_writtenNormal) {
        // The page's copy is the normal form with the attributes that must
        // not act there renamed: without any of them it is the normal form.
        if (m_display && !m_display->contains(QLatin1StringView(HtmlNormalize::inertPrefix)))
            m_writtenNormal = *m_display;
        else
            m_writtenNormal = HtmlNormalize::normalize(m_written);
    }
    return *m_writtenNormal;
}

QString THTMLed::displayCopy()
{
    if (!m_display)
        m_display = HtmlNormalize::toDisplay(m_writtenNormal ? *m_writtenNormal : m_written);
    return *m_display;
}

void THTMLed::setDocumentHTML(const QString &html)
{
    ++m_generation;
    m_written = html;
    m_writtenNormal.reset();
    m_display.reset();
    m_edited.reset();
    m_pageHtml.clear();
    m_pageHtmlId = 0;
    if (isSourceView()) {
        const QSignalBlocker block(m_source);
        m_source->setPlainText(writtenNormal());
        m_sourceDirty = false;
    } else if (m_view) {
        displayCopy();  // the one pass: the normal form follows from it
    }
    pushDocument();
}

void THTMLed::setEditorEnabled(bool enabled)
{
    if (!enabled && m_enabled)
        m_pageTaken = syncFromPage();
    m_enabled = enabled;
    m_toolbar->setEnabled(enabled);
    m_source->setReadOnly(!enabled);
    // The page follows once control returns to the event loop: switching
    // off and at once on again (to take over the page's text) leaves the
    // page editable all along, with its caret, and no key typed meanwhile
    // meets a page that refuses it.
    if (m_pageReady && !m_enablePending) {
        m_enablePending = true;
        QTimer::singleShot(0, this, [this] {
            m_enablePending = false;
            if (!m_pageReady || m_pageEnabled == m_enabled)
                return;
            m_pageEnabled = m_enabled;
            m_page->runEditorScript(QStringLiteral("quilloraEditor.setEnabled(%1)").arg(m_enabled ? "true" : "false"));
        });
    }
}

QString THTMLed::DocumentText() const
{
    return HtmlNormalize::plainText(DocumentHTML());
}

bool THTMLed::isSourceView() const
{
    return m_stack->currentWidget() == m_source;
}

void THTMLed::paste_document()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    QString html;
    static const QString registeredHtml = QStringLiteral("HTML Format");  // the format registered by name
    if (data->hasHtml())
        html = clipboardFragment(data->html());
    else if (data->hasFormat(registeredHtml))
        html = clipboardFragment(QString::fromUtf8(data->data(registeredHtml)));
    else if (data->hasText())
        html = plainTextAsHtml(data->text());
    if (html.isEmpty())
        return;
    insertHtml(html);
}

void THTMLed::insertHtml(const QString &html)
{
    if (isSourceView()) {
        m_source->insertPlainText(HtmlNormalize::normalize(html));
    } else if (m_pageReady) {
        m_page->runEditorScript(QStringLiteral("quilloraEditor.insert(%1, ").arg(m_generation)
                                + jsString(HtmlNormalize::toDisplay(html)) + QLatin1Char(')'));
    } else {
        // No page (yet), hence no caret: the snippet goes to the end.
        m_edited = HtmlNormalize::normalize(DocumentHTML() + HtmlNormalize::normalize(html));
        emit documentEdited();
    }
}

void THTMLed::toolButtonClicked(int index)
{
    int chosen = index;
    bool cancel = false;
    if (OnToolButtonClick)
        OnToolButtonClick(this, m_toolbar->objectName(), chosen, QString::fromLatin1(buttons[index].name), cancel);
    if (cancel || chosen < 0 || chosen >= buttonCount)
        return;
    runOwnAction(chosen);
}

void THTMLed::runOwnAction(int index)
{
    const ButtonSpec &b = buttons[index];
    switch (index) {
    case 4:
        paste_document();
        return;
    case 19: {
        bool ok = false;
        const QString address = QInputDialog::getText(this, tr("Insert Link"), tr("Address:"), QLineEdit::Normal,
                                                      QStringLiteral("https://"), &ok);
        if (ok && isSafeLinkAddress(address))
            runCommand(QStringLiteral("createLink"), address.trimmed());
        return;
    }
    case PictureButton: {
        bool ok = false;
        const QString address = QInputDialog::getText(this, tr("Insert Picture"), tr("Picture address:"), QLineEdit::Normal,
                                                      QStringLiteral("https://"), &ok);
        if (ok && isSafeLinkAddress(address))
            insertHtml(QStringLiteral("<img src=\"%1\">").arg(address.trimmed().toHtmlEscaped()));
        return;
    }
    case FtpPictureButton:
        // The control has no FTP account of its own; the program's FTP picker
        // takes this button over.
        if (OnFTPError)
            OnFTPError(this, 1, tr("No FTP server is set up for the editor"));
        return;
    case SourceButton:
        toggleSourceView();
        return;
    default:
        break;
    }
    if (!m_pageReady || isSourceView())
        return;
    if (b.webAction != Own)
        m_page->triggerAction(static_cast<QWebEnginePage::WebAction>(b.webAction));
    else if (b.command)
        runCommand(QString::fromLatin1(b.command), b.value ? QString::fromLatin1(b.value) : QString());
}

void THTMLed::toggleSourceView()
{
    const bool wysiwyg = !isSourceView();
    bool cancel = false;
    if (OnBeforeCodeViewChange)
        OnBeforeCodeViewChange(this, wysiwyg, cancel);
    if (cancel)
        return;
    if (wysiwyg) {
        if (!syncFromPage())
            return;  // the page's latest text is not known: stay where the keys are
        {
            const QSignalBlocker block(m_source);
            m_source->setPlainText(DocumentHTML());
        }
        m_sourceDirty = false;
        m_stack->setCurrentWidget(m_source);
    } else {
        const QString text = m_source->toPlainText();
        m_stack->setCurrentIndex(0);
        setDocumentHTML(text);
    }
}

void THTMLed::runCommand(const QString &name, const QString &value)
{
    if (!m_pageReady)
        return;
    m_page->runEditorScript(QStringLiteral("quilloraEditor.command(") + jsString(name) + QLatin1String(", ")
                            + (value.isNull() ? QStringLiteral("undefined") : jsString(value)) + QLatin1Char(')'));
}

void THTMLed::showEvent(QShowEvent *event)
{
    ensurePage();
    QWidget::showEvent(event);
}

void THTMLed::ensurePage()
{
    if (m_view)
        return;
    m_view = new QWebEngineView(m_stack);
    m_page = new HtmlEditor::EditorPage(m_view);
    m_bridge = new HtmlEditor::Bridge(m_page);
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("editor"), m_bridge);
    m_page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &THTMLed::showContextMenu);
    m_view->installEventFilter(this);
    if (QWidget *proxy = m_view->focusProxy()) {
        proxy->installEventFilter(this);
        m_keyTarget = proxy;
    }

    connect(m_bridge, &HtmlEditor::Bridge::ready, this, [this] {
        m_pageReady = true;
        m_keysToPage = 0;
        m_keysSeen = 0;
        pushDocument();
        if (lcEditor().isDebugEnabled()) {
            // Scripts run in the page in the order they were sent: this
            // answer follows the document's load.
            m_page->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld,
                                  [name = objectName()](const QVariant &answer) {
                                      // (a page going answers with nothing)
                                      if (answer.toBool())
                                          qCDebug(lcEditor).noquote() << name << "page shows the document";
                                  });
        }
        emit pageReady();
    });
    connect(m_bridge, &HtmlEditor::Bridge::edited, this, &THTMLed::pageMarked);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // Show the document again in a fresh page.
        m_pageReady = false;
        m_page->loadShell();
    });

    QWidget *placeholder = m_stack->widget(0);
    const bool showingSource = isSourceView();
    m_stack->insertWidget(0, m_view);
    m_stack->removeWidget(placeholder);
    delete placeholder;
    if (!showingSource)
        m_stack->setCurrentWidget(m_view);
    setFocusProxy(m_view);
    m_page->loadShell();
}

void THTMLed::pushDocument()
{
    if (!m_pageReady)
        return;
    if (m_edited) {
        // A fresh page (after its process went) shows the document as edited:
        // that is what it was loaded with from now on.
        m_written = *m_edited;
        m_writtenNormal = std::exchange(m_edited, std::nullopt);
        m_display.reset();
    }
    m_pageEnabled = m_enabled;
    m_pageHtml.clear();
    m_pageHtmlId = 0;
    m_page->runEditorScript(QStringLiteral("quilloraEditor.load(%1, ").arg(m_generation) + jsString(displayCopy())
                            + (m_enabled ? QLatin1String(", true)") : QLatin1String(", false)")));
}

void THTMLed::pageMarked(int generation, int keysSeen)
{
    m_keysSeen = std::max(m_keysSeen, keysSeen);  // counted over the page's whole life
    if (generation != m_generation)
        return;  // an edit of a document that has since been replaced
    emit documentEdited();
}

// The wait of one read of the page: runs the window's events (not the user's
// input) in short steps, with a busy cursor once the wait is felt. Once the
// program quits, event loops refuse to run; the events are then processed
// directly, so that an answer can still come, and quitting() tells it.
class THTMLed::PageWait {
public:
    PageWait() { m_clock.start(); }
    ~PageWait()
    {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }
    qint64 elapsed() const { return m_clock.elapsed(); }
    bool quitting() const { return m_quitting; }

    // Returns after at most ms, or earlier at wake().
    void step(int ms)
    {
        if (!m_busy && m_clock.elapsed() >= BusyCursorAfterMs) {
            m_busy = true;
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
        m_woken = false;
        if (!m_quitting) {
            QEventLoop loop;
            QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
            m_loop = &loop;
            const int result = loop.exec(QEventLoop::ExcludeUserInputEvents);
            m_loop = nullptr;
            if (result != -1)
                return;
            m_quitting = true;  // the program is ending: no event loop runs any more
            qCDebug(lcEditor) << "the program quits while a read of the page waits";
        }
        // One timer wakes the processing up; nothing else is made per turn.
        if (!m_ticker) {
            m_ticker = std::make_unique<QTimer>();
            m_ticker->start(5);
        }
        const qint64 until = m_clock.elapsed() + ms;
        while (!m_woken && m_clock.elapsed() < until)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    void wake()
    {
        m_woken = true;
        if (m_loop)
            m_loop->quit();
    }

private:
    QElapsedTimer m_clock;
    QEventLoop *m_loop = nullptr;
    std::unique_ptr<QTimer> m_ticker;
    bool m_busy = false;
    bool m_quitting = false;
    bool m_woken = false;
};

namespace {
// Between two questions about the keys.
constexpr int KeyPollMs = 10;
// Keys the page has not seen while the keyboard is in an embedded frame of
// the document most likely went to that frame.
constexpr int FrameKeySettleMs = 500;
}  // namespace

std::optional<QVariantList> THTMLed::askPage(const QString &question, PageWait &wait)
{
    // The answer may come after this wait gave up (at the latest when the
    // page goes): it is kept apart from this call's frame.
    struct Answer {
        bool given = false;
        QVariantList values;
        PageWait *wait = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    answer->wait = &wait;
    const auto noLongerWaited = qScopeGuard([&] { answer->wait = nullptr; });
    m_page->runJavaScript(question, QWebEngineScript::ApplicationWorld, [answer](const QVariant &result) {
        answer->given = true;
        answer->values = result.toList();  // a page going answers with nothing
        if (answer->wait)
            answer->wait->wake();
    });
    // A page busy with the keys typed into it answers late, but it tells of
    // each key it takes: it counts as silent only after that long without
    // any sign.
    const QPointer<THTMLed> self(this);
    qint64 lastSign = wait.elapsed();
    int keysAtSign = m_keysSeen;
    while (!answer->given) {
        if (m_keysSeen != keysAtSign) {
            keysAtSign = m_keysSeen;
            lastSign = wait.elapsed();
        }
        const qint64 left = lastSign + m_pageReadLimitMs - wait.elapsed();
        if (left <= 0)
            break;
        wait.step(int(std::min<qint64>(left, 100)));
        if (!self || !m_pageReady)
            return std::nullopt;
    }
    if (!answer->given || answer->values.isEmpty())
        return std::nullopt;
    return answer->values;
}

bool THTMLed::syncFromPage()
{
    if (!m_pageReady || isSourceView())
        return true;  // the document is what the control holds
    const QPointer<THTMLed> self(this);
    PageWait wait;
    // Keys travel to the page apart from the control's questions: the text is
    // read once the page has seen every key handed to it. A key it never
    // sees holds the read up for a moment at most (counted from the last key
    // it took); the keys it has not seen by then are forgotten, so that no
    // later read waits for them again.
    qint64 lastKeyAt = 0;
    int keysAtLastKey = m_keysSeen;
    while (m_keysSeen < m_keysToPage) {
        const std::optional<QVariantList> keys = askPage(QStringLiteral("quilloraEditor.keys()"), wait);
        if (!self)
            return false;
        if (!keys || keys->size() != 3) {
            if (wait.quitting())
                break;
            return false;  // the page does not answer
        }
        m_keysSeen = std::max(m_keysSeen, keys->at(1).toInt());
        if (keys->at(0).toInt() != m_generation)
            break;  // the page is about to show another document
        if (m_keysSeen != keysAtLastKey) {
            keysAtLastKey = m_keysSeen;
            lastKeyAt = wait.elapsed();
        }
        if (m_keysSeen >= m_keysToPage)
            break;
        const int settle = keys->at(2).toBool() ? FrameKeySettleMs : KeySettleMs;
        if (wait.elapsed() - lastKeyAt >= settle) {
            qCDebug(lcEditor).noquote() << objectName() << "keys the page did not see:" << m_keysToPage - m_keysSeen;
            m_keysToPage = m_keysSeen;
            break;
        }
        wait.step(KeyPollMs);
        if (!self)
            return false;
    }
    // The page answers with what changed against the text the control holds;
    // should the two ever disagree on that text, it is asked for the whole.
    for (const bool whole : {false, true}) {
        const int held = whole ? -1 : m_pageHtmlId;
        const std::optional<QVariantList> text = askPage(QStringLiteral("quilloraEditor.take(%1)").arg(held), wait);
        if (!self)
            return false;
        if (!text || text->size() < 4)
            return wait.quitting();  // ending: the document is what the page last handed over
        if (takePageText(*text))
            return true;
    }
    return false;
}

bool THTMLed::takePageText(const QVariantList &answer)
{
    // [generation, keys seen, state, text, base, start, end, number]: state 0
    // the document as loaded, 1 as the text the control holds, 2 changed: the
    // text numbered `number` is the base text's first `start` and last `end`
    // code units with `text` between them (base -1: `text` is the whole, 0:
    // the base is the text the page was loaded with).
    m_keysSeen = std::max(m_keysSeen, answer.at(1).toInt());
    if (answer.at(0).toInt() != m_generation)
        return true;  // the page shows an older document: the newer one is on its way
    switch (answer.at(2).toInt()) {
    case 0:
        // A page that holds what it showed when the document was loaded was
        // not changed, however the browser spells that document.
        m_edited.reset();
        m_pageHtml.clear();
        m_pageHtmlId = 0;
        return true;
    case 2: {
        if (answer.size() != 8)
            return false;
        const int base = answer.at(4).toInt();
        const QString middle = answer.at(3).toString();
        QString html;
        if (base < 0) {
            html = middle;
        } else {
            const QString &from = base == 0 ? displayCopy() : m_pageHtml;
            const qsizetype start = answer.at(5).toLongLong();
            const qsizetype end = answer.at(6).toLongLong();
            if (base != m_pageHtmlId || start < 0 || end < 0 || start + end > from.size())
                return false;
            html.reserve(start + middle.size() + end);
            html.append(QStringView(from).left(start)).append(middle).append(QStringView(from).right(end));
        }
        m_pageHtmlId = answer.at(7).toInt();
        m_pageHtml = std::move(html);
        m_edited = HtmlNormalize::fromDisplay(m_pageHtml);
        return true;
    }
    default:
        return true;
    }
}

void THTMLed::showContextMenu(const QPoint &pos)
{
    if (!m_page)
        return;
    QMenu menu(this);
    menu.addAction(m_page->action(QWebEnginePage::Undo));
    menu.addAction(m_page->action(QWebEnginePage::Redo));
    menu.addSeparator();
    menu.addAction(m_page->action(QWebEnginePage::Cut));
    menu.addAction(m_page->action(QWebEnginePage::Copy));
    menu.addAction(tr("Paste"), this, &THTMLed::paste_document);
    menu.addSeparator();
    // The page's own select-all reaches the whole document also while only a
    // stretch of a long one is editable.
    menu.addAction(m_page->action(QWebEnginePage::SelectAll)->text(), this,
                   [this] { m_page->runEditorScript(QStringLiteral("quilloraEditor.selectAll()")); });
    menu.exec(m_view->mapToGlobal(pos));
}

bool THTMLed::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::ChildAdded) {
        // The view's render widget appears once the page starts; keys reach it.
        auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
        if (child && child != m_keyTarget) {
            child->installEventFilter(this);
            m_keyTarget = child;
        }
        return false;
    }
    if (watched == m_keyTarget && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        if (filterKey(watched, static_cast<QKeyEvent *>(event)))
            return true;
        if (event->type() == QEvent::KeyPress && m_pageReady) {
            // The key goes on to the page; a read of the document waits
            // until the page has seen it.
            ++m_keysToPage;
            qCDebug(lcEditor).noquote() << objectName() << "keys handed to the page:" << m_keysToPage;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

bool THTMLed::filterKey(QObject *, QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool control = mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier);
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const int key = event->key();
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;

    if (event->type() == QEvent::ShortcutOverride) {
        // Command keys and F1 belong to the editor, not to window shortcuts.
        if ((control && letter) || key == Qt::Key_F1) {
            event->accept();
            return true;
        }
        return false;
    }

    if (key == Qt::Key_F1) {
        if (OnHelpKey)
            OnHelpKey(this);
        return true;
    }

    int code = -1;
    if (control && letter) {
        code = shift ? key : key - Qt::Key_A + 'a';
    } else if (!control) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            code = 13;
            break;
        case Qt::Key_Backspace:
            code = 8;
            break;
        case Qt::Key_Tab:
            code = 9;
            break;
        case Qt::Key_Escape:
            code = 27;
            break;
        default: {
            const QList<uint> chars = event->text().toUcs4();
            if (chars.size() == 1 && chars.first() >= 32 && chars.first() != 127)
                code = int(chars.first());
        }
        }
    }
    if (code < 0)
        return false;

    const int reported = code;
    if (OnASCIIKeyPress)
        OnASCIIKeyPress(this, code, shift, control);

    if (control) {
        if (code != reported)
            return true;  // handled by the caller
        switch (key) {
        case Qt::Key_V:
            if (m_enabled)
                paste_document();  // our paste keeps the markup and neutralises it
            return true;
        case Qt::Key_B:
        case Qt::Key_I:
        case Qt::Key_Z:
        case Qt::Key_A:
        case Qt::Key_C:
        case Qt::Key_X:
            return false;  // the editor's own shortcuts
        default:
            return true;  // a command key never types into the document
        }
    }
    if (code == reported)
        return false;  // the key goes on to the page
    if (code < 32 || code == 127)
        return true;  // dropped
    const char32_t replacement = char32_t(code);
    runCommand(QStringLiteral("insertText"), QString::fromUcs4(&replacement, 1));
    return true;
}
