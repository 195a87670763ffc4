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

    // Whether the page shows the control's document (as the page spells it).
    bool showsDocument() const
    {
        const std::optional<QVariant> html = evaluate(QStringLiteral("document.body.innerHTML"));
        return html && HtmlNormalize::fromDisplay(html->toString()) == m_editor.DocumentHTML();
    }

    // Waits until the page shows the control's document, then puts the caret
    // at its end with the keyboard focus in the page.
    bool caretAtEnd(int timeoutMs = 30000) const
    {
        if (!QTest::qWaitFor([&] { return showsDocument(); }, timeoutMs))
            return false;
        m_editor.window()->activateWindow();
        view()->setFocus();
        return evaluate(QStringLiteral("document.body.focus();"
                                       "var n = document.body; while (n.lastChild) n = n.lastChild;"
                                       "var r = document.createRange(); r.selectNodeContents(n); r.collapse(false);"
                                       "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true"))
            .value_or(false)
            .toBool();
    }

    // Clicks into the middle of the document's first embedded frame; true
    // once the keyboard is there.
    bool clickIntoFrame() const
    {
        const QVariantList at = evaluate(QStringLiteral("var r = document.querySelector('iframe').getBoundingClientRect();"
                                                        "[Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]"))
                                    .value_or(QVariant())
                                    .toList();
        if (at.size() != 2)
            return false;
        QTest::mouseClick(keyTarget(), Qt::LeftButton, {}, QPoint(at[0].toInt(), at[1].toInt()));
        return QTest::qWaitFor(
            [&] {
                return evaluate(QStringLiteral("document.activeElement.tagName")).value_or(QVariant()).toString()
                    == QLatin1String("IFRAME");
            },
            20000);
    }

private:
    THTMLed &m_editor;
};

}  // namespace TestSupport
