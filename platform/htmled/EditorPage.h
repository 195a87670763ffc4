#pragma once

// The editor's web page and the narrow bridge between it and the control.
// Private to the control.

#include <QObject>
#include <QString>
#include <QWebEnginePage>

class QWebEngineProfile;

namespace HtmlEditor {

// What the page may tell the control, and nothing more: that it is ready,
// and that the user changed the document (a mark, whatever the length of the
// document: the control asks for the text when it needs it).
class Bridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void pageReady() { emit ready(); }
    // keysSeen: the keys the page has seen since it was loaded.
    void documentEdited(int generation, int keysSeen) { emit edited(generation, keysSeen); }

signals:
    void ready();
    void edited(int generation, int keysSeen);
};

// A page that shows its document and nothing else: it loads the editor's own
// shell once, never navigates the main frame afterwards, opens no windows,
// downloads nothing, and runs no script of the document (only the editor's
// own script, in an isolated world).
class EditorPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit EditorPage(QObject *parent);

    // Loads the editing shell; the bridge's ready() follows.
    void loadShell();

    // Runs the editor's own script code (never the document's).
    void runEditorScript(const QString &script);

    // The profile shared by every editor page: in memory only, no
    // downloads.
    static QWebEngineProfile *sharedProfile();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    bool m_shellPending = false;
};

// A text as a JavaScript string literal.
QString jsString(const QString &text);

}  // namespace HtmlEditor
