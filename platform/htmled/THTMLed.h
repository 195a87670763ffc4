#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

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
// back without an edit in between gives exactly what the write left; the
// user's edits in the page update the text soon after they happen. The page
// counts as changed only when it differs from what the page itself showed
// right after the document was loaded: a browser that spells a document
// otherwise than the normal form changes nothing by that. The page itself is
// created the first time the control is shown, so a control that is never
// shown (the hidden one used for normalising) costs no browser at all.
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
// document ("page shows the document") and how many typing keys it has
// handed to the page since ("typing keys handed to the page: N"): what a
// program driven from outside can wait for.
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

    // The whole document as HTML, in normal form.
    QString DocumentHTML() const;
    void setDocumentHTML(const QString &html);
    // Changes with every write of DocumentHTML (not with the user's edits).
    int documentWrites() const { return m_generation; }

    // Whether the user may edit the document. Switching it off first takes
    // over any edit the page has not reported yet: it waits until the page
    // has seen every key typed into it, however long the document (with a
    // busy cursor once the wait is felt), at most pageReadLimit() ms.
    void setEditorEnabled(bool enabled);
    // Whether the last switch-off took over the page's latest text. False
    // when the page did not answer in time: the document is then what the
    // page last reported, and keys typed since may be missing from it.
    bool pageTextTaken() const { return m_pageTaken; }
    static constexpr int PageReadLimitMs = 60000;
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
    // The user changed the document in the page.
    void documentEdited();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void toolButtonClicked(int index);
    void runOwnAction(int index);
    void toggleSourceView();
    void ensurePage();
    void pushDocument();
    void pageReported(int generation, bool changed, const QString &html);
    void pageEdited(int generation, bool changed, const QString &html);
    void runCommand(const QString &name, const QString &value = QString());
    bool filterKey(QObject *target, QKeyEvent *event);
    bool syncFromPage();
    void insertHtml(const QString &html);
    void showContextMenu(const QPoint &pos);

    QToolBar *m_toolbar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPlainTextEdit *m_source = nullptr;
    QWebEngineView *m_view = nullptr;
    HtmlEditor::EditorPage *m_page = nullptr;
    HtmlEditor::Bridge *m_bridge = nullptr;
    QPointer<QWidget> m_keyTarget;

    mutable QString m_html;  // the document, normal form
    QString m_shownHtml;  // m_html when the page was last given it
    QString m_pageHtml;  // the page's text that m_html was last taken from
    struct Report {
        int generation = 0;
        bool changed = false;
        QString html;
    };
    Report m_report;  // the page's latest report, not taken over yet
    bool m_reportPending = false;
    static constexpr qsizetype LongDocument = 100000;
    static constexpr int LongDocumentReportDelayMs = 400;
    mutable bool m_sourceDirty = false;
    int m_generation = 0;  // counts writes; edits of older documents are dropped
    int m_typedToPage = 0;  // typing keys handed to the page since it loaded
    bool m_enabled = true;
    bool m_pageEnabled = true;  // what the page was last told
    bool m_enablePending = false;
    bool m_pageReady = false;
    bool m_pageTaken = true;  // the last switch-off read the page's latest text
    int m_pageReadLimitMs = PageReadLimitMs;
    static constexpr int BusyCursorAfterMs = 300;
};
