#include "EditorPage.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace HtmlEditor {
namespace {

// The editing shell. The policy allows no script at all in the document
// (the editor's own script runs in an isolated world, outside the policy's
// reach), pictures, media, styles and fonts from anywhere, and frames only
// from web addresses.
const char shellHtml[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'none'; object-src 'none'; img-src * data: blob:; media-src *; style-src * 'unsafe-inline'; font-src * data:; frame-src http: https:; child-src http: https:; base-uri 'none'; form-action 'none'">
<style>
html, body { margin: 0; padding: 0; }
body { min-height: 100vh; box-sizing: border-box; padding: 6px 8px; outline: none;
       font-family: sans-serif; font-size: 10pt; overflow-wrap: break-word; }
img, iframe, embed, object, video { max-width: 100%; }
</style>
</head><body contenteditable="true" spellcheck="true"></body></html>)";

// The editor's own script, run in the application's isolated world. It talks
// to the control through the bridge object "editor" only.
const char editorScript[] = R"(
(function () {
  'use strict';
  var generation = 0;
  var keys = 0;    // key presses that reached the document (see THTMLed::syncFromPage)
  var shown = '';  // the page's own text of the document right after it was loaded
  var given = null;  // the text the last take handed over
  var bridge = null;
  // Per change only a mark: the text is taken when the control needs it.
  function report() {
    if (bridge)
      bridge.documentEdited(generation, keys);
  }
  // Whether the keyboard is in an embedded frame, whose keys the document
  // never sees.
  function keysElsewhere() {
    var a = document.activeElement;
    return !!a && a !== document.body && /^(IFRAME|FRAME|OBJECT|EMBED)$/.test(a.tagName);
  }
  function caretAfter(node) {
    var sel = window.getSelection();
    var r = document.createRange();
    r.setStartAfter(node);
    r.collapse(true);
    sel.removeAllRanges();
    sel.addRange(r);
  }
  window.quilloraEditor = {
    load: function (gen, html, enabled) {
      generation = gen;
      document.body.innerHTML = html;
      shown = document.body.innerHTML;
      given = null;
      document.body.contentEditable = enabled ? 'true' : 'false';
    },
    setEnabled: function (on) {
      document.body.contentEditable = on ? 'true' : 'false';
    },
    // Inserts markup at the caret (at the end when the caret is not in the
    // document). The markup is parsed into an inert template first.
    insert: function (gen, html) {
      if (gen !== generation)
        return;
      var body = document.body;
      var sel = window.getSelection();
      var range = null;
      if (sel && sel.rangeCount > 0 && body.contains(sel.getRangeAt(0).commonAncestorContainer))
        range = sel.getRangeAt(0);
      var t = document.createElement('template');
      t.innerHTML = html;
      var last = t.content.lastChild;
      if (range) {
        range.deleteContents();
        range.insertNode(t.content);
      } else {
        body.appendChild(t.content);
      }
      if (last)
        caretAfter(last);
      report();
    },
    command: function (name, value) {
      document.execCommand(name, false, value === undefined ? null : value);
      report();
    },
    // [generation, keys seen, whether the keyboard is in an embedded frame]
    keys: function () {
      return [generation, keys, keysElsewhere()];
    },
    // [generation, keys seen, state, text]: state 0 the document as loaded,
    // 1 as the last take handed it over, 2 changed (the text follows).
    take: function () {
      var html = document.body.innerHTML;
      if (html === shown) {
        given = null;
        return [generation, keys, 0, ''];
      }
      if (html === given)
        return [generation, keys, 1, ''];
      given = html;
      return [generation, keys, 2, html];
    },
  };
  document.addEventListener('keydown', function () {
    keys++;
  }, true);
  document.addEventListener('input', report, true);
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.editor;
    bridge.pageReady();
  });
})();
)";
QString webChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The web channel script is missing from the Qt installation");
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString jsString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[...]" without the brackets
    return QString::fromUtf8(json.constData() + 1, json.size() - 2);
}

QWebEngineProfile *EditorPage::sharedProfile()
{
    static QWebEngineProfile *profile = [] {
        auto *p = new QWebEngineProfile(QCoreApplication::instance());  // off the record
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QObject::connect(p, &QWebEngineProfile::downloadRequested, p,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });

        QWebEngineScript script;
        script.setName(QStringLiteral("quillora-editor"));
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(webChannelScript() + QString::fromUtf8(editorScript));
        p->scripts()->insert(script);
        return p;
    }();
    return profile;
}

EditorPage::EditorPage(QObject *parent) : QWebEnginePage(sharedProfile(), parent)
{
    QWebEngineSettings *s = settings();
    // The document's own scripts never run; the editor's isolated world is
    // not affected by this switch.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
}

void EditorPage::loadShell()
{
    m_shellPending = true;
    setHtml(QString::fromUtf8(shellHtml), QUrl(QStringLiteral("about:blank")));
}

void EditorPage::runEditorScript(const QString &script)
{
    runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

bool EditorPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame) {
        // The shell itself, once; after that the main frame stays where it is
        // (links, forms, refreshes, drops and reloads are refused).
        const bool shell = m_shellPending;
        m_shellPending = false;
        return shell;
    }
    // Frames of the document (embedded players and the like) may show web
    // pages; other schemes (javascript:, data:, file:) are refused.
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || url == QUrl(QStringLiteral("about:blank"));
}

QWebEnginePage *EditorPage::createWindow(WebWindowType)
{
    return nullptr;
}

void EditorPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
    // The console is no channel: messages are neither shown nor acted on.
}

}  // namespace HtmlEditor
