/*
 * Tests a rich-text editing control that shows its document in a web page, checking that what it
 * stores is the normaliser's form of what was written or typed. A fixture shows a fresh control
 * for each test, waits for its page, and wraps it in a page driver that places the caret, sends
 * keys and runs script in the page. A hidden control and the text-import window are checked with
 * no page at all. LongDocumentTest builds 3000-paragraph documents and checks that typing,
 * selection, undo and repeated reads change exactly the expected paragraphs. Before reading the
 * stored text, tests switch the control off and on again, which is what makes it take over the
 * page's latest text.
 */
#include "EditorPageDriver.h"
#include "HtmlNormalize.h"
#include "THTMLed.h"
#include "Uimporttxt.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// WebEngine wants shared GL contexts before the application object exists.
const bool sharedContexts = [] {
    // The lambda runs while namespace-scope variables are initialised, so the attribute is set
    // before main can create the application object; the bool only gives it a place to run.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Each test gets its own control, shown at 600 by 400. SetUp must finish in order: window exposed,
// page ready, then driver and view, since the driver works on a loaded page.
class HtmlEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<THTMLed>();
        editor->resize(600, 400);
        QSignalSpy ready(editor.get(), &THTMLed::pageReady);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        ASSERT_TRUE(editor->isPageReady() || ready.wait(20000)) << "editing page did not load";
        driver.emplace(*editor);
        view = driver->view();
        ASSERT_NE(view, nullptr);
    }

    // Shows html and puts the caret at the end of the document, with the
    // keyboard focus in the page.
    void loadWithCaretAtEnd(const QString &html)
    {
        editor->setDocumentHTML(html);
        ASSERT_TRUE(driver->caretAtEnd());
    }

    QVariant evaluate(const QString &script)
    {
        // An empty optional means the script gave no answer; the failure names the script, and
        // callers then get an invalid QVariant, whose toInt() is 0 and toString() is empty.
        const std::optional<QVariant> answer = driver->evaluate(script);
        EXPECT_TRUE(answer.has_value()) << script.toStdString();
        return answer.value_or(QVariant());
    }

    QWidget *keyTarget() const { return driver->keyTarget(); }

    // The document with the page's latest text taken over, as a store takes
    // it: switched off and on again.
    QString takenDocument()
    {
        // The test relies on this off-and-on pair to pull the page's text into the control;
        // pageTextTaken() must report that it happened, or the returned HTML may be stale.
        editor->setEditorEnabled(false);
        editor->setEditorEnabled(true);
        EXPECT_TRUE(editor->pageTextTaken());
        return editor->DocumentHTML();
    }

    // Members are destroyed in reverse order, so the view pointer and the driver go before the
    // editor they refer to.
    std::unique_ptr<THTMLed> editor;
    std::optional<TestSupport::EditorPageDriver> driver;
    QWebEngineView *view = nullptr;
};

// Two long texts, with where they first part when they differ.
testing::AssertionResult sameText(const QString &actual, const QString &expected)
{
    // at ends at the first differing code unit, or at the shorter length if one text starts the
    // other; from backs up 60 units for context, so a difference at 100 prints units 40 to 199 of
    // each, and one at 10 prints from 0.
    if (actual == expected)
        return testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 60);
    return testing::AssertionFailure() << "the texts (" << actual.size() << " and " << expected.size()
                                       << " code units) part at " << at << ":\n  got      ..."
                                       << actual.mid(from, 160).toStdString() << "\n  expected ..."
                                       << expected.mid(from, 160).toStdString();
}

// The expected HTML shows what normalising does here: tag and attribute names lowercased, the
// attribute value quoted, the open bold and paragraph closed, the &amp; reference kept and the
// accented letter kept as a character.
TEST(HtmlEditorHidden, WriteThenReadGivesTheNormalFormAndButtonsCanBeTakenOver)
{
    THTMLed editor;  // never shown: no page, same document behaviour
    editor.setEditorEnabled(true);
    editor.setDocumentHTML(QStringLiteral("<P CLASS=x>Caf\u00e9 &amp; <B>bold"));
    editor.setEditorEnabled(false);
    EXPECT_EQ(editor.DocumentHTML(), QStringLiteral("<p class=\"x\">Caf\u00e9 &amp; <b>bold</b></p>"));
    EXPECT_EQ(editor.DocumentText(), QStringLiteral("Caf\u00e9 & bold"));
    editor.setDocumentHTML(QString());
    EXPECT_EQ(editor.DocumentHTML(), QString());

    QStringList calls;
    // The handler cancels only the two picture buttons; the Source button goes through, and its
    // change of view is then cancelled by OnBeforeCodeViewChange.
    editor.OnToolButtonClick = [&](THTMLed *, const QString &toolbar, int &index, const QString &name, bool &cancel) {
        calls << QStringLiteral("%1/%2/%3").arg(toolbar).arg(index).arg(name);
        if (index == THTMLed::PictureButton || index == THTMLed::FtpPictureButton)
            cancel = true;
    };
    bool ftpError = false;
    editor.OnFTPError = [&](THTMLed *, int, const QString &) { ftpError = true; };
    bool askedForSource = false;
    editor.OnBeforeCodeViewChange = [&](THTMLed *, bool wysiwyg, bool &cancel) {
        askedForSource = true;
        cancel = wysiwyg;
    };
    const QList<QAction *> actions = editor.toolbar()->actions();
    // Indexing by SourceButton below needs at least SourceButton + 1 actions; the expected list of
    // calls fixes the three buttons at 24, 25 and 26.
    ASSERT_GT(actions.size(), int(THTMLed::SourceButton));
    EXPECT_EQ(editor.toolbar()->objectName(), QStringLiteral("Toolbar1"));
    actions[THTMLed::PictureButton]->trigger();  // a picture dialog would block here
    // Its cancellation is checked through ftpError: had the action gone ahead, its error callback
    // could have set the flag.
    actions[THTMLed::FtpPictureButton]->trigger();
    actions[THTMLed::SourceButton]->trigger();
    EXPECT_EQ(calls, QStringList({"Toolbar1/24/Picture", "Toolbar1/25/FtpPicture", "Toolbar1/26/Source"}));
    EXPECT_FALSE(ftpError) << "the cancelled FTP button ran its own action";
    EXPECT_TRUE(askedForSource);
    // The code-view handler sets cancel whenever wysiwyg is true, so the Source button leaves the
    // control in the rich view.
    EXPECT_FALSE(editor.isSourceView());
}

TEST(HtmlEditorForms, ThePagesCopyOfADocumentWithNothingToMakeInertIsItsNormalForm)
{
    // What a loaded document costs rests on this: the control takes the
    // normal form from the page's copy, a second pass only where something
    // had to be made inert there.
    for (const char *html :
         {"<P CLASS=x>Caf\u00e9 &amp; <B>bold", "<i><p>a</p><p>b</p></i>", "<pre>\n\nx</pre><textarea>\ny</textarea>",
          "<table><tr><td>c</td></tr></table>", "<img src=a.png alt=\"&quot;\">", "<p>a<!-->b</p><!-- c -->",
          "<svg viewBox=\"0 0 1 1\"><path d=\"M0\"/></svg>", "text &nbsp; <br> &copy;",
          "<iframe src=\"https://v.example/e\">"}) {
        SCOPED_TRACE(html);
        // Each sample exercises one kind of normalisation (tag case, closing implied by inline
        // formatting, leading newlines, tables, attribute quoting, abrupt comments, SVG names,
        // entities, frames) but has nothing to disarm.
        const QString display = HtmlNormalize::toDisplay(QString::fromUtf8(html));
        ASSERT_FALSE(display.contains(QLatin1StringView(HtmlNormalize::inertPrefix)));
        EXPECT_EQ(display, HtmlNormalize::normalize(QString::fromUtf8(html)));
    }
    // This counter-example shows the prefix does appear when a script link and a handler are
    // present, so the absence checks in the loop mean something.
    EXPECT_TRUE(HtmlNormalize::toDisplay(QStringLiteral("<a href=\"javascript:x()\" onclick=\"y()\">l</a>"))
                    .contains(QLatin1StringView(HtmlNormalize::inertPrefix)));
}

TEST(ImportTxtNormalize, PassesTextsThroughTheHiddenControl)
{
    // instance() must hand back the same window the global fImportTxt points at, and the same one
    // again on a second call.
    TfImportTxt *window = TfImportTxt::instance();
    ASSERT_EQ(window, fImportTxt);
    EXPECT_EQ(TfImportTxt::instance(), window);
    // The &copy; reference becomes the character, &amp; stays a reference and the open bold is
    // closed.
    EXPECT_EQ(window->NormalizeHTML(QStringLiteral("Tom &amp; Jerry &copy; <B>2024")),
              QStringLiteral("Tom &amp; Jerry \u00a9 <b>2024</b>"));
    // Each call sets the whole document; the control keeps the last text.
    EXPECT_EQ(window->NormalizeHTML(QStringLiteral("second")), QStringLiteral("second"));
    EXPECT_EQ(window->HTMLed1->DocumentHTML(), QStringLiteral("second"));
    EXPECT_EQ(window->HTMLed1->objectName(), QStringLiteral("HTMLed1"));
    // Showing the window must not show or start the page of its hidden control: no QWebEngineView
    // child may exist.
    window->show();
    EXPECT_FALSE(window->HTMLed1->isVisible());
    EXPECT_EQ(window->HTMLed1->findChild<QWebEngineView *>(), nullptr) << "the hidden control started a browser";
    // Deleting the window must clear the global pointer.
    delete window;
    EXPECT_EQ(fImportTxt, nullptr);
}

TEST_F(HtmlEditorTest, WriteThenReadGivesExactlyTheNormalForm)
{
    // The written form has an unclosed paragraph, a bare boolean attribute and an embed with no
    // end tag; the normal form closes the paragraphs and the division, writes allowfullscreen=""
    // and leaves embed void.
    const QString written = QStringLiteral("<DIV class=post><iframe src=\"https://v.example/e/1\" allowfullscreen>"
                                           "</iframe><p>one<p>two &nbsp;<embed src=\"https://v.example/v.swf\">");
    const QString normal = QStringLiteral("<div class=\"post\"><iframe src=\"https://v.example/e/1\" "
                                          "allowfullscreen=\"\"></iframe><p>one</p><p>two &nbsp;<embed "
                                          "src=\"https://v.example/v.swf\"></p></div>");
    editor->setDocumentHTML(written);
    EXPECT_EQ(editor->DocumentHTML(), normal);
    // Showing it in the page, and the enable toggle before a save, change nothing.
    QTest::qWait(500);
    editor->setEditorEnabled(false);
    editor->setEditorEnabled(true);
    EXPECT_EQ(editor->DocumentHTML(), normal);
}

TEST_F(HtmlEditorTest, TypingChangesTheDocumentAndCommandKeysStayOut)
{
    QList<int> codes;
    // Only chords with Control are recorded; rewriting the code for J is how the handler claims
    // that chord.
    editor->OnASCIIKeyPress = [&](THTMLed *, int &code, bool, bool control) {
        if (!control)
            return;
        codes << code;
        if (code == 'j' || code == 'J')
            code = 32;  // the main window's way of taking Ctrl+J over
    };
    loadWithCaretAtEnd(QStringLiteral("<p>abc</p>"));
    QTest::keyClicks(keyTarget(), QStringLiteral("xy"));
    QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(keyTarget(), Qt::Key_J, Qt::ControlModifier);
    QTest::keyClicks(keyTarget(), QStringLiteral("z"));
    // The enable toggle before a save takes over what the page has, also at
    // once after the last key.
    EXPECT_EQ(takenDocument(), QStringLiteral("<p>abcxyz</p>"));
    // Neither Control chord added a character, and the codes arrive as lowercase letters.
    EXPECT_EQ(codes, QList<int>({'s', 'j'}));
}

TEST_F(HtmlEditorTest, ALeadingBlankLineOfPreAndTextareaSurvivesAnEdit)
{
    const QString stored = QStringLiteral("<pre>\n\nline</pre><textarea>\n\nx</textarea><p>a</p>");
    editor->setDocumentHTML(stored);
    EXPECT_EQ(editor->DocumentHTML(), stored);
    loadWithCaretAtEnd(stored);
    QTest::keyClicks(keyTarget(), QStringLiteral("b"));
    EXPECT_EQ(takenDocument(), QStringLiteral("<pre>\n\nline</pre><textarea>\n\nx</textarea><p>ab</p>"));
}

TEST_F(HtmlEditorTest, PasteInsertsMarkupAtTheCaret)
{
    loadWithCaretAtEnd(QStringLiteral("<p>before</p>"));
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto *data = new QMimeData;
    // Only the part between the fragment markers is expected to land, inside the paragraph at the
    // caret; the html and body wrappers and the markers themselves are dropped.
    data->setHtml(QStringLiteral("<html><body><!--StartFragment--><iframe src=\"https://v.example/embed/1\" "
                                 "width=\"420\"></iframe><img src=\"https://p.example/a.png\" alt=\"A\">"
                                 "<!--EndFragment--></body></html>"));
    QGuiApplication::clipboard()->setMimeData(data);
    editor->paste_document();
    const QString expected = QStringLiteral("<p>before<iframe src=\"https://v.example/embed/1\" width=\"420\">"
                                            "</iframe><img src=\"https://p.example/a.png\" alt=\"A\"></p>");
    EXPECT_EQ(takenDocument(), expected);
    // Exactly one iframe in the page shows the fragment was inserted once.
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('iframe').length")).toInt(), 1);
}

TEST_F(HtmlEditorTest, DocumentMarkupRunsNothingAndThePageStays)
{
    // Each item tries to set the title to a string starting with "ran", through an error handler,
    // a load handler, a script, a framed document, a script link and a refresh.
    const QString hostile = QStringLiteral("<img src=\"missing-picture.png\" onerror=\"document.title='ran-img'\">"
                                           "<svg onload=\"document.title='ran-svg'\"></svg>"
                                           "<script>document.title='ran-script'</script>"
                                           "<iframe srcdoc=\"<script>parent.document.title='ran-frame'</script>\"></iframe>"
                                           "<a id=\"l\" href=\"javascript:document.title='ran-link'\">link</a>"
                                           "<meta http-equiv=\"refresh\" content=\"0;url=https://example.invalid/\">");
    editor->setDocumentHTML(hostile);
    const QUrl shell = view->page()->url();
    // The 1.5-second wait gives the missing picture time to fail and the refresh time to fire
    // before anything is checked.
    QTest::qWait(1500);
    // The scripts end with true so they always yield a value for evaluate() to check.
    evaluate(QStringLiteral("document.getElementById('l') && document.getElementById('l').click(); true"));
    // Even the editor's own world cannot take the page elsewhere.
    evaluate(QStringLiteral("location.href = 'https://example.invalid/'; true"));
    QTest::qWait(500);

    EXPECT_FALSE(view->page()->title().contains(QStringLiteral("ran"))) << view->page()->title().toStdString();
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QString());
    EXPECT_EQ(view->page()->url(), shell);
    // The page's copy carries none of these attributes, while the next check shows the stored
    // document keeps all of them.
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('[onerror],[onload],[srcdoc]').length")).toInt(), 0);
    // Nothing is lost from the document itself.
    EXPECT_EQ(editor->DocumentHTML(), HtmlNormalize::normalize(hostile));
}

// A long document: many top-level blocks, some of them of other kinds (an
// inline run broken by line breaks, a table, a comment, text beyond Latin).
class LongDocumentTest : public HtmlEditorTest {
public:
    using HtmlEditorTest::driver;
    // The extra runs added after paragraphs 1000 and 1700 hold no p element, so
    // querySelectorAll('p')[i] is always paragraph i.
    static constexpr int Paragraphs = 3000;

    static QString paragraph(int i) { return QStringLiteral("<p>Paragraph %1 of a long post.</p>").arg(i); }
    // wrapped: the whole in one outer division, as word processors and
    // imports hand posts over.
    static QString document(const std::function<QString(int)> &para = paragraph, bool wrapped = false)
    {
        // Builds the document in normal form: para(i) for each index, the run of line breaks after
        // paragraph 1000, the table and comment after 1700, and with wrapped, a leading comment
        // and one outer division around it all.
        QString html;
        for (int i = 0; i < Paragraphs; ++i) {
            html += para(i);
            if (i == 1000)
                html += QStringLiteral("a line<br>another line<br><b>bold</b> and the end of the run");
            if (i == 1700)
                html += QStringLiteral("<table><tbody><tr><td>cell</td></tr></tbody></table><!-- a note -->");
        }
        return wrapped ? QStringLiteral("<!-- pasted --><div class=\"post\" style=\"padding: 4px\">%1</div>").arg(html)
                       : html;
    }
    // A script expression for paragraph i of the page, used by the driver and the layout checks.
    static QString para(int i) { return QStringLiteral("document.querySelectorAll('p')[%1]").arg(i); }

    void loadLong(const QString &html)
    {
        // The sample must already be in normal form, or comparing it with the taken document would
        // fail for reasons unrelated to editing. The window is activated and the view focused so
        // keys reach the page, then loading may take up to 30 seconds.
        ASSERT_EQ(HtmlNormalize::normalize(html), html) << "the sample must be in normal form";
        editor->setDocumentHTML(html);
        editor->window()->activateWindow();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver->showsDocument(); }, 30000));
    }
    // The page's own text of the document as it stands.
    QString pageText() { return evaluate(QStringLiteral("quilloraEditor.html()")).toString(); }
    // Types each character as a key; one beyond the first 65,536 (which no
    // key event carries to the page) as an input method commits it.
    // Returns once the page has taken them.
    void typeText(const QString &text)
    {
        // toUcs4() yields whole characters: a character that fits one UTF-16 code unit goes as a
        // key, while one needing two, such as U+1F600, goes as an input-method commit.
        for (const char32_t c : text.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            if (one.size() == 1) {
                taken([&] { QTest::sendKeyEvent(QTest::Click, keyTarget(), Qt::Key_unknown, one, Qt::NoModifier); });
                continue;
            }
            // The wait counts occurrences rather than checking presence, so a copy of the
            // character already in the document cannot end it early.
            const qsizetype before = pageText().count(one);
            QInputMethodEvent commit;
            commit.setCommitString(one);
            QCoreApplication::sendEvent(keyTarget(), &commit);
            EXPECT_TRUE(QTest::qWaitFor([&] { return pageText().count(one) > before; }, 10000));
        }
    }
    // A key, once the page has taken it.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        taken([&] { QTest::keyClick(keyTarget(), k, mods); });
    }
    // Sends a key and waits until the page has taken it.
    void taken(const std::function<void()> &send)
    {
        // The count is read before sending, so the wait ends only once the page's key counter
        // passes its value at that moment; a missed key fails after 10 seconds.
        const int seen = keysSeen();
        send();
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysSeen() > seen; }, 10000));
    }
    int keysSeen() { return evaluate(QStringLiteral("quilloraEditor.keys()[1]")).toInt(); }
};

TEST_F(LongDocumentTest, KeysTypedAnywhereLandWhereTheyWereTyped)
{
    struct Row {
        const char *what;
        std::function<bool(LongDocumentTest &)> place;
        std::function<void(LongDocumentTest &)> keys;
        std::function<QString(int)> expected;  // each paragraph after the keys
    };
    // withText(10, "abc") gives paragraph 10 as "<p>Paragraph 10 of a long post.abc</p>" and every
    // other paragraph unchanged; with before true the text goes in front of "Paragraph".
    const auto withText = [](int at, const QString &added, bool before = false) {
        return [=](int i) {
            if (i != at)
                return paragraph(i);
            return before ? QStringLiteral("<p>%1Paragraph %2 of a long post.</p>").arg(added).arg(i)
                          : QStringLiteral("<p>Paragraph %1 of a long post.%2</p>").arg(i).arg(added);
        };
    };
    const auto typed = [](const QString &text) { return [=](LongDocumentTest &t) { t.typeText(text); }; };
    // The second argument of clickInText puts the caret at the start of the paragraph when true
    // and at its end when false, as the expected texts show; each place returns false if the caret
    // did not get there.
    const Row rows[] = {
        {"at the end of the last paragraph",
         [](LongDocumentTest &t) { return t.driver->clickInText(para(Paragraphs - 1), false); },
         typed(QStringLiteral("abc")), withText(Paragraphs - 1, QStringLiteral("abc"))},
        {"near the start", [](LongDocumentTest &t) { return t.driver->clickInText(para(10), false); },
         typed(QStringLiteral("abc")), withText(10, QStringLiteral("abc"))},
        {"text beyond Latin in the middle", [](LongDocumentTest &t) { return t.driver->clickInText(para(1500), false); },
         typed(QStringLiteral(" \u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600 \u65e5\u672c")),
         withText(1500, QStringLiteral(" \u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600 \u65e5\u672c"))},
        {"Ctrl+End from the start",
         [](LongDocumentTest &t) {
             if (!t.driver->clickInText(para(3), false))
                 return false;
             t.key(Qt::Key_End, Qt::ControlModifier);
             return true;
         },
         typed(QStringLiteral("abc")), withText(Paragraphs - 1, QStringLiteral("abc"))},
        {"Ctrl+Home from the end",
         [](LongDocumentTest &t) {
             if (!t.driver->clickInText(para(Paragraphs - 3), false))
                 return false;
             t.key(Qt::Key_Home, Qt::ControlModifier);
             return true;
         },
         typed(QStringLiteral("abc")), withText(0, QStringLiteral("abc"), true)},
        {"Enter at the end of a paragraph", [](LongDocumentTest &t) { return t.driver->clickInText(para(2500), false); },
         [](LongDocumentTest &t) {
             t.key(Qt::Key_Return);
             t.typeText(QStringLiteral("new"));
         },
         [](int i) { return i == 2500 ? paragraph(i) + QStringLiteral("<p>new</p>") : paragraph(i); }},
        {"Backspace at the start of a paragraph",
         [](LongDocumentTest &t) { return t.driver->clickInText(para(2000), true); },
         [](LongDocumentTest &t) { t.key(Qt::Key_Backspace); },
         [](int i) {
             // Backspace at the start of 2000 joins it to 1999; returning an empty string for 2000
             // drops that paragraph from the expected document.
             return i == 1999 ? QStringLiteral("<p>Paragraph 1999 of a long post.Paragraph 2000 of a long post.</p>")
                 : i == 2000  ? QString()
                              : paragraph(i);
         }},
        {"Shift+click far beyond the caret, then a letter for the selection",
         [](LongDocumentTest &t) {
             return t.driver->clickInText(para(1800), false) && t.driver->clickInText(para(2900), false, Qt::ShiftModifier);
         },
         typed(QStringLiteral("x")),
         [](int i) {
             // The selection runs from the end of 1800 to the end of 2900, so x ends 1800 and
             // paragraphs 1801 to 2900 are gone; the extras after 1000 and 1700 lie outside it.
             return i == 1800            ? QStringLiteral("<p>Paragraph 1800 of a long post.x</p>")
                 : i > 1800 && i <= 2900 ? QString()
                                         : paragraph(i);
         }},
        {"pages down from the start",
         [](LongDocumentTest &t) {
             if (!t.driver->clickInText(para(0), true))
                 return false;
             // Where 40 pages lead depends on the layout, so this row has no expected function and
             // is checked by the else branch below.
             for (int i = 0; i < 40; ++i)
                 t.key(Qt::Key_PageDown);
             return true;
         },
         [](LongDocumentTest &t) {
             // wherever the pages led: a paragraph past the first screens
             t.typeText(QStringLiteral("#"));
         },
         nullptr},
    };
    for (const bool wrapped : {false, true})
        for (const Row &row : rows) {
            SCOPED_TRACE(row.what);
            SCOPED_TRACE(wrapped ? "in one outer division" : "blocks at the top");
            // Each row starts from a freshly loaded document, so rows do not affect one another.
            const QString written = document(paragraph, wrapped);
            loadLong(written);
            ASSERT_TRUE(row.place(*this)) << "the caret did not get there";
            row.keys(*this);
            const QString taken = takenDocument();
            if (row.expected) {
                EXPECT_TRUE(sameText(taken, document(row.expected, wrapped)));
            } else {
                // One character more, past the first few hundred paragraphs.
                EXPECT_EQ(taken.size(), written.size() + 1);
                // The # must come after paragraph 300, and removing it must give back the written
                // document exactly.
                const qsizetype at = taken.indexOf(QLatin1Char('#'));
                EXPECT_GT(at, written.indexOf(paragraph(300)));
                EXPECT_TRUE(sameText(QString(taken).remove(at, 1), written));
            }
            // The page's own text, mapped back with fromDisplay, must equal what the control took.
            EXPECT_TRUE(sameText(HtmlNormalize::fromDisplay(pageText()), taken)) << "the page and the control disagree";
        }
}

TEST_F(LongDocumentTest, WanderingThroughItChangesNothing)
{
    for (const bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "in one outer division" : "blocks at the top");
        const QString written = document(paragraph, wrapped);
        loadLong(written);
        QSignalSpy edited(editor.get(), &THTMLed::documentEdited);
        // The positions of paragraphs around the line-break run (999 to 1001), around the table
        // (1700, 1701) and at both ends, measured from the top of the document so scrolling does
        // not change them.
        const QString layout =
            QStringLiteral("[0, 400, 999, 1000, 1001, 1700, 1701, 2999].map(function (i) {"
                           "var p = document.querySelectorAll('p')[i]; var r = p.getBoundingClientRect();"
                           "return [r.top + window.scrollY, r.left, r.width, r.height].join(); }).join(';')");
        // Typing works on a stretch of it, not on the whole.
        const QString editableText =
            QStringLiteral("(function () { var e = document.querySelectorAll('[contenteditable=true]');"
                           "return e.length === 1 ? e[0].textContent.length : -1; })()");
        const int editable = evaluate(editableText).toInt();
        EXPECT_GT(editable, 0);
        // Exactly one editable element, holding less than a quarter of the plain text.
        EXPECT_LT(editable, HtmlNormalize::plainText(written).size() / 4);
        const QString shownLayout = evaluate(layout).toString();
        const QString shownText = pageText();
        ASSERT_TRUE(driver->clickInText(para(2999), false));
        EXPECT_EQ(evaluate(layout).toString(), shownLayout) << "the blocks moved on the page";
        ASSERT_TRUE(driver->clickInText(para(1000), true));
        EXPECT_EQ(evaluate(layout).toString(), shownLayout) << "the blocks moved on the page";
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 10; ++i)
            key(Qt::Key_PageDown);
        // Ctrl+A selects everything; the click that follows only moves the caret, so nothing is
        // replaced.
        key(Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(driver->clickInText(para(1701), false));
        EXPECT_EQ(pageText(), shownText);
        EXPECT_EQ(takenDocument(), written);
        // No documentEdited signal may come from clicks, movement keys or selection alone.
        EXPECT_EQ(edited.count(), 0) << "nobody changed the document";
    }
}

TEST_F(LongDocumentTest, SelectAllReachesTheWholeDocument)
{
    // As in a short document: the whole is selected, copied and replaced.
    const QString shortDocument = QStringLiteral("<p>Paragraph 0 of a long post.</p><p>Paragraph 1 of a long post.</p>");
    // Indexed by the bool, 0 for short and 1 for long, so the two results can be compared at the
    // end.
    QString replaced[2];
    for (const bool isLong : {false, true}) {
        SCOPED_TRACE(isLong ? "long" : "short");
        loadLong(isLong ? document() : shortDocument);
        ASSERT_TRUE(driver->clickInText(para(1), false));
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        // The wait for the first paragraph's text shows the copy has reached the clipboard.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("Paragraph 0 of")); }, 10000));
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(copied.contains(QStringLiteral("Paragraph 1 of")));
        if (isLong)
            EXPECT_TRUE(copied.contains(QStringLiteral("Paragraph 2999 of")));
        typeText(QStringLiteral("x"));
        replaced[isLong] = takenDocument();
        // Clearing the clipboard keeps the next pass's wait from being met by this pass's copy.
        QGuiApplication::clipboard()->clear();
    }
    EXPECT_EQ(replaced[1], replaced[0]);
    EXPECT_FALSE(replaced[1].contains(QStringLiteral("Paragraph")));
}

TEST_F(LongDocumentTest, UndoReachesEditsFarApart)
{
    const QString written = document();
    loadLong(written);
    ASSERT_TRUE(driver->clickInText(para(2990), false));
    typeText(QStringLiteral("abc"));
    ASSERT_TRUE(driver->clickInText(para(5), false));
    typeText(QStringLiteral("xyz"));
    // Moving the caret away from both edits makes undo work from a caret far from each of them.
    ASSERT_TRUE(driver->clickInText(para(1500), true));
    EXPECT_TRUE(sameText(takenDocument(), document([](int i) {
                             return i == 2990 || i == 5 ? QStringLiteral("<p>Paragraph %1 of a long post.%2</p>")
                                                              .arg(i)
                                                              .arg(i == 5 ? QStringLiteral("xyz") : QStringLiteral("abc"))
                                                        : paragraph(i);
                         })));
    // Up to six undos, stopping as soon as the document is back as written; each check toggles the
    // control to take the page's text.
    for (int i = 0; i < 6 && takenDocument() != written; ++i)
        key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(sameText(takenDocument(), written)) << "undo did not reach both edits";
}

TEST_F(LongDocumentTest, ReadsAfterEachEditGiveTheWholeText)
{
    // The page tells each read what changed since the one before; the text
    // put together is whole, also where a change splits a pair of code units.
    const QString written = document([](int i) { return i == 1200 ? QStringLiteral("<p>\U0001F600</p>") : paragraph(i); });
    loadLong(written);
    QString expected = written;
    ASSERT_TRUE(driver->clickInText(para(2999), false));
    typeText(QStringLiteral("a"));
    expected.replace(paragraph(2999), QStringLiteral("<p>Paragraph 2999 of a long post.a</p>"));
    EXPECT_TRUE(sameText(takenDocument(), expected));
    // A second read with no edit in between must give the same text.
    EXPECT_TRUE(sameText(takenDocument(), expected));
    ASSERT_TRUE(driver->clickInText(para(1200), true));
    typeText(QStringLiteral("\U0001F603"));  // the same first code unit as the one after it
    expected.replace(QStringLiteral("<p>\U0001F600</p>"), QStringLiteral("<p>\U0001F603\U0001F600</p>"));
    EXPECT_TRUE(sameText(takenDocument(), expected));
    ASSERT_TRUE(driver->clickInText(para(0), true));
    typeText(QStringLiteral("\u00e9"));
    // paragraph(0) occurs only once, because " of" follows the number, so the replace touches only
    // the first paragraph.
    expected.replace(paragraph(0), QStringLiteral("<p>\u00e9Paragraph 0 of a long post.</p>"));
    EXPECT_TRUE(sameText(takenDocument(), expected));
}

}  // namespace
