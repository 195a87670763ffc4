#pragma once

// The shown page of an HTML editor control, driven as a user and a test
// would: the page's answers to scripts run in the editor's own world, the
// caret put at the end of the document, a click into an embedded frame.
// Header only; the user links Qt WebEngine and the editor control.
//
//   TestSupport::EditorPageDriver page(*editor);  // the control is shown
//   ASSERT_TRUE(page.caretAtEnd());
//   QTest::keyClicks(page.keyTarget(), "typed");
#include "HtmlNormalize.h"
#include "THTMLed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace TestSupport {

class EditorPageDriver {
public:
    explicit EditorPageDriver(THTMLed &editor) : m_editor(editor) {}

    QWebEngineView *view() const { return m_editor.findChild<QWebEngineView *>(); }
    // Where the page's keys and clicks go.
    QWidget *keyTarget() const
    {
        QWebEngineView *v = view();
        return v && v->focusProxy() ? v->focusProxy() : v;
    }

    // A script's answer; nothing when the page gave none within timeoutMs. A
    // long post takes the page a few seconds to lay out. The answer may come
    // after the wait gave up (at the latest when the page goes): it is kept
    // apart from this call's frame.
    std::optional<QVariant> evaluate(const QString &script, int timeoutMs = 30000) const
    {
        QWebEngineView *v = view();
        if (!v)
            return std::nullopt;
        const auto answer = std::make_shared<std::optional<QVariant>>();
        v->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                 [answer](const QVariant &value) { *answer = value; });
        QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs);
        return *answer;
    }

    // Whether the page shows the control's document (as the page spells it),
    // as it was last written.
    bool showsDocument() const
    {
        const QVariantList shown =
            evaluate(QStringLiteral("[quilloraEditor.keys()[0], quilloraEditor.html()]")).value_or(QVariant()).toList();
        return shown.size() == 2 && shown[0].toInt() == m_editor.documentWrites()
            && HtmlNormalize::fromDisplay(shown[1].toString()) == m_editor.DocumentHTML();
    }

    // Waits until the page shows the control's document, then puts the caret
    // at its end with the keyboard focus in the page.
    bool caretAtEnd(int timeoutMs = 30000) const
    {
        if (!QTest::qWaitFor([&] { return showsDocument(); }, timeoutMs))
            return false;
        m_editor.window()->activateWindow();
        view()->setFocus();
        if (!evaluate(QStringLiteral("document.body.focus();"
                                     "var n = document.body; while (n.lastChild) n = n.lastChild;"
                                     "var r = document.createRange(); r.selectNodeContents(n); r.collapse(false);"
                                     "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true"))
                 .value_or(false)
                 .toBool())
            return false;
        // In a long document the page makes the part around the caret
        // editable once it sees the caret there.
        return QTest::qWaitFor([&] { return caretEditable(); }, timeoutMs);
    }

    // Whether the caret is in an editable part of the document, which has
    // the keyboard focus.
    bool caretEditable() const
    {
        return evaluate(QStringLiteral("var s = window.getSelection(); var n = s.focusNode;"
                                       "if (n && n.nodeType !== 1) n = n.parentNode;"
                                       "!!n && n.isContentEditable && document.activeElement.contains(n)"))
            .value_or(false)
            .toBool();
    }

    // Clicks just before the first character (atStart) or just after the
    // last one of the element the script expression names, scrolled into
    // view first, as a user puts the caret there; true once the caret is
    // there, in an editable part of the document.
    bool clickInText(const QString &element, bool atStart, Qt::KeyboardModifiers modifiers = {}, int timeoutMs = 20000) const
    {
        const QString start = atStart ? QStringLiteral("true") : QStringLiteral("false");
        return clickAt(
            QStringLiteral("(function () { var e = %1; e.scrollIntoView({block: 'center'});"
                           "var w = document.createTreeWalker(e, NodeFilter.SHOW_TEXT), t = null, n;"
                           "while ((n = w.nextNode())) { if (n.data.trim()) { t = n; if (%2) break; } }"
                           "if (!t) return [];"
                           "var pair = function (i) { return (t.data.charCodeAt(i) & 0xFC00) === 0xD800; };"
                           "var from = %2 ? 0 : t.length - (t.length > 1 && pair(t.length - 2) ? 2 : 1);"
                           "var r = document.createRange(); r.setStart(t, from);"
                           "r.setEnd(t, from + (pair(from) ? 2 : 1));"
                           "var b = r.getBoundingClientRect();"
                           "return [Math.round(%2 ? b.left + 1 : b.right + 6), Math.round(b.top + b.height / 2)];"
                           "})()")
                .arg(element, start),
            [&] {
                // (a caret just before or after the element is there too)
                return caretEditable()
                    && evaluate(QStringLiteral("(function () { var e = %1, s = window.getSelection();"
                                               "var n = s.focusNode, k = s.focusOffset;"
                                               "return e.contains(n) || (n === e.parentNode"
                                               " && (n.childNodes[k] === e || n.childNodes[k - 1] === e)); })()")
                                    .arg(element))
                           .value_or(false)
                           .toBool();
            },
            timeoutMs, modifiers);
    }

    // Clicks into the middle of the document's first embedded frame; true
    // once the keyboard is there.
    bool clickIntoFrame() const
    {
        return clickAt(
            QStringLiteral("var r = document.querySelector('iframe').getBoundingClientRect();"
                           "[Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]"),
            [&] {
                return evaluate(QStringLiteral("document.activeElement.tagName")).value_or(QVariant()).toString()
                    == QLatin1String("IFRAME");
            },
            20000);
    }

private:
    // Clicks at the point [x, y] the script answers with, then waits until
    // arrived() holds.
    template <typename Arrived>
    bool clickAt(const QString &where, Arrived arrived, int timeoutMs, Qt::KeyboardModifiers modifiers = {}) const
    {
        const QVariantList at = evaluate(where).value_or(QVariant()).toList();
        if (at.size() != 2)
            return false;
        QTest::mouseClick(keyTarget(), Qt::LeftButton, modifiers, QPoint(at[0].toInt(), at[1].toInt()));
        return QTest::qWaitFor(arrived, timeoutMs);
    }

    THTMLed &m_editor;
};

}  // namespace TestSupport
