#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QVariantList>
#include <functional>
#include <optional>

class QAction;
class QPlainTextEdit;
class QStackedWidget;
class QToolBar;
class QWebEngineView;

namespace HtmlEditor {
class Bridge;
class EditorPage;
}

// WYSIWYG HTML editor: a toolbar ("Toolbar1") over an editable web page.
//
// The control keeps its document as text in the editor's normal form (see
// HtmlNormalize.h). Writing DocumentHTML sets that text at once, so reading it
// back without an edit in between gives exactly what the write left. The
// user's edits stay in the page until the document is needed: switching the
// control off (setEditorEnabled(false)) and opening its source view take the
// page's latest text over; while the user types, the page only marks that it
// changed (documentEdited), however long the document. The page counts as
// changed only when it differs from what the page itself showed right after
// the document was loaded: a browser that spells a document otherwise than
// the normal form changes nothing by that. Loading a document normalises it
// once. The page itself is created the first time the control is shown, so
// a control that is never shown (the hidden one used for normalising) costs
// no browser at all.
//
// The page shows markup, it never runs it: the document's scripts and
// event-handler attributes do not run, script addresses are inert, the page
// never navigates away and opens no windows.
//
// Events are plain callbacks, called synchronously on the main thread; a
// handler may change the by-reference arguments.
//
// With the debug messages of the logging category "quillora.editor" switched
// on, the control tells, under its objectName, when its page shows the
// document ("page shows the document") and how many keys it has handed to
// the page since ("keys handed to the page: N"): what a program driven from
// outside can wait for.
class THTMLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString DocumentHTML READ DocumentHTML WRITE setDocumentHTML)
    Q_PROPERTY(QString DocumentText READ DocumentText)

public:
    // Indexes of the toolbar buttons that callers handle themselves.
    enum ToolButton {
        PictureButton = 24,
        FtpPictureButton = 25,
        SourceButton = 26,
    };

    explicit THTMLed(QWidget *parent = nullptr);
    ~THTMLed() override;

    // The whole document as HTML, in normal form: as last written, or as
    // last taken over from the page or the source view.
    QString DocumentHTML() const;
    void setDocumentHTML(const QString &html);
    // Changes with every write of DocumentHTML (not with the user's edits).
    int documentWrites() const { return m_generation; }

    // Whether the user may edit the document. Switching it off first takes
    // over the page's latest text (with a busy cursor once the wait is felt).
    // Keys travel to the page apart from the control's questions, so the
    // text is read once the page has seen every key handed to it, however
    // long the page takes while it goes on taking keys. A key the page never
    // sees (one typed into an embedded frame, or one that becomes no key
    // event there) holds the read up for one moment at most: KeySettleMs
    // after the last key the page took, less when the keyboard is in an
    // embedded frame; the page's text is then taken as it stands, and no
    // later read waits for that key again. When the program quits meanwhile
    // the wait goes on by processing the events directly (event loops no
    // longer run then), within the same bounds.
    void setEditorEnabled(bool enabled);
    // Whether the last switch-off took over the page's latest text. False
    // only when the page gave no sign for pageReadLimit() ms: the document
    // is then what the page last handed over, and keys typed since are
    // missing from it. While the program quits, the document as last handed
    // over counts as taken.
    bool pageTextTaken() const { return m_pageTaken; }
    static constexpr int PageReadLimitMs = 15000;
    static constexpr int KeySettleMs = 2000;
    int pageReadLimit() const { return m_pageReadLimitMs; }
    void setPageReadLimit(int ms) { m_pageReadLimitMs = ms; }

    // The document as plain text.
    QString DocumentText() const;

    // Inserts the clipboard's HTML (or its plain text) at the caret as
    // markup; without a caret in the document, at its end.
    void paste_document();

    // A key typed into the document: the character's code (for Ctrl with a
    // letter, the letter's code; Enter 13, Backspace 8, Tab 9, Esc 27). The
    // handler may change the code: to 0 to drop the key, to another
    // character to type that one instead. A key with Ctrl held is a command
    // key: when the handler changes its code, or when it is not one of the
    // editor's own shortcuts (Ctrl+B, I, Z, Shift+Z, A, C, X, V), it never
    // reaches the document.
    std::function<void(THTMLed *sender, int &keyCode, bool shift, bool control)> OnASCIIKeyPress;
    // F1 in the document (kept apart from the characters, whose codes
    // overlap the virtual key code of F1).
    std::function<void(THTMLed *sender)> OnHelpKey;
    // Before a toolbar button runs its own action; setting cancel stops it.
    std::function<void(THTMLed *sender, const QString &toolbar, int &index, const QString &buttonName, bool &cancel)>
        OnToolButtonClick;
    // Before the control switches between its design view and its own
    // source view; setting cancel keeps the current view.
    std::function<void(THTMLed *sender, bool currentlyWysiwyg, bool &cancel)> OnBeforeCodeViewChange;
    // A failure of the control's own FTP picture action.
    std::function<void(THTMLed *sender, int errNo, const QString &errDesc)> OnFTPError;

    QToolBar *toolbar() const { return m_toolbar; }
    // Whether the editing page is loaded and shows the document.
    bool isPageReady() const { return m_pageReady; }
    bool isSourceView() const;

signals:
    void pageReady();
    // The user changed the document (with every change in the page; its
    // text is taken over when the document is read, see setEditorEnabled).
    void documentEdited();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class PageWait;

    void buildToolbar();
    void toolButtonClicked(int index);
    void runOwnAction(int index);
    void toggleSourceView();
    void ensurePage();
    void pushDocument();
    void pageMarked(int generation, int keysSeen);
    void runCommand(const QString &name, const QString &value = QString());
    bool filterKey(QObject *target, QKeyEvent *event);
    bool syncFromPage();
    // Runs one of the page script's questions and waits for its answer;
    // nothing when the page gave none in time (or went).
    std::optional<QVariantList> askPage(const QString &question, PageWait &wait);
    // False when the answer is told against a text the control does not hold.
    bool takePageText(const QVariantList &answer);
    void insertHtml(const QString &html);
    void showContextMenu(const QPoint &pos);
    // The normal form of the written document; the page's copy of it.
    const QString &writtenNormal() const;
    QString displayCopy();

    QToolBar *m_toolbar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPlainTextEdit *m_source = nullptr;
    QWebEngineView *m_view = nullptr;
    HtmlEditor::EditorPage *m_page = nullptr;
    HtmlEditor::Bridge *m_bridge = nullptr;
    QPointer<QWidget> m_keyTarget;

    // The document as last written (or pushed to the page again), and its
    // two forms once they were needed: each costs a pass over the text.
    QString m_written;
    mutable std::optional<QString> m_writtenNormal;
    std::optional<QString> m_display;
    // An edit taken over since (from the page, the source view or an
    // insertion), in normal form; none while the document is as written.
    mutable std::optional<QString> m_edited;
    QString m_pageHtml;  // the page's text that m_edited was last taken from
    int m_pageHtmlId = 0;  // its number in the page (0: the text the page was loaded with)
    mutable bool m_sourceDirty = false;
    int m_generation = 0;  // counts writes; edits of older documents are dropped
    int m_keysToPage = 0;  // keys handed to the page since it loaded
    int m_keysSeen = 0;  // of those, the keys the page has said it saw
    bool m_enabled = true;
    bool m_pageEnabled = true;  // what the page was last told
    bool m_enablePending = false;
    bool m_pageReady = false;
    bool m_pageTaken = true;  // the last switch-off read the page's latest text
    int m_pageReadLimitMs = PageReadLimitMs;
    static constexpr int BusyCursorAfterMs = 300;
};
