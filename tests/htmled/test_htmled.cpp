#include "EditorPageDriver.h"
#include "HtmlNormalize.h"
#include "THTMLed.h"
#include "Uimporttxt.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// WebEngine wants shared GL contexts before the application object exists.
const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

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
        const std::optional<QVariant> answer = driver->evaluate(script);
        EXPECT_TRUE(answer.has_value()) << script.toStdString();
        return answer.value_or(QVariant());
    }

    QWidget *keyTarget() const { return driver->keyTarget(); }

    // The document with the page's latest text taken over, as a store takes
    // it: switched off and on again.
    QString takenDocument()
    {
        editor->setEditorEnabled(false);
        editor->setEditorEnabled(true);
        EXPECT_TRUE(editor->pageTextTaken());
        return editor->DocumentHTML();
    }

    std::unique_ptr<THTMLed> editor;
    std::optional<TestSupport::EditorPageDriver> driver;
    QWebEngineView *view = nullptr;
};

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
    ASSERT_GT(actions.size(), int(THTMLed::SourceButton));
    EXPECT_EQ(editor.toolbar()->objectName(), QStringLiteral("Toolbar1"));
    actions[THTMLed::PictureButton]->trigger();  // a picture dialog would block here
    actions[THTMLed::FtpPictureButton]->trigger();
    actions[THTMLed::SourceButton]->trigger();
    EXPECT_EQ(calls, QStringList({"Toolbar1/24/Picture", "Toolbar1/25/FtpPicture", "Toolbar1/26/Source"}));
    EXPECT_FALSE(ftpError) << "the cancelled FTP button ran its own action";
    EXPECT_TRUE(askedForSource);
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
        const QString display = HtmlNormalize::toDisplay(QString::fromUtf8(html));
        ASSERT_FALSE(display.contains(QLatin1StringView(HtmlNormalize::inertPrefix)));
        EXPECT_EQ(display, HtmlNormalize::normalize(QString::fromUtf8(html)));
    }
    EXPECT_TRUE(HtmlNormalize::toDisplay(QStringLiteral("<a href=\"javascript:x()\" onclick=\"y()\">l</a>"))
                    .contains(QLatin1StringView(HtmlNormalize::inertPrefix)));
}

TEST(ImportTxtNormalize, PassesTextsThroughTheHiddenControl)
{
    TfImportTxt *window = TfImportTxt::instance();
    ASSERT_EQ(window, fImportTxt);
    EXPECT_EQ(TfImportTxt::instance(), window);
    EXPECT_EQ(window->NormalizeHTML(QStringLiteral("Tom &amp; Jerry &copy; <B>2024")),
              QStringLiteral("Tom &amp; Jerry \u00a9 <b>2024</b>"));
    // Each call sets the whole document; the control keeps the last text.
    EXPECT_EQ(window->NormalizeHTML(QStringLiteral("second")), QStringLiteral("second"));
    EXPECT_EQ(window->HTMLed1->DocumentHTML(), QStringLiteral("second"));
    EXPECT_EQ(window->HTMLed1->objectName(), QStringLiteral("HTMLed1"));
    window->show();
    EXPECT_FALSE(window->HTMLed1->isVisible());
    EXPECT_EQ(window->HTMLed1->findChild<QWebEngineView *>(), nullptr) << "the hidden control started a browser";
    delete window;
    EXPECT_EQ(fImportTxt, nullptr);
}

TEST_F(HtmlEditorTest, WriteThenReadGivesExactlyTheNormalForm)
{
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
    auto *data = new QMimeData;
    data->setHtml(QStringLiteral("<html><body><!--StartFragment--><iframe src=\"https://v.example/embed/1\" "
                                 "width=\"420\"></iframe><img src=\"https://p.example/a.png\" alt=\"A\">"
                                 "<!--EndFragment--></body></html>"));
    QGuiApplication::clipboard()->setMimeData(data);
    editor->paste_document();
    const QString expected = QStringLiteral("<p>before<iframe src=\"https://v.example/embed/1\" width=\"420\">"
                                            "</iframe><img src=\"https://p.example/a.png\" alt=\"A\"></p>");
    EXPECT_EQ(takenDocument(), expected);
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('iframe').length")).toInt(), 1);
}

TEST_F(HtmlEditorTest, DocumentMarkupRunsNothingAndThePageStays)
{
    const QString hostile = QStringLiteral("<img src=\"missing-picture.png\" onerror=\"document.title='ran-img'\">"
                                           "<svg onload=\"document.title='ran-svg'\"></svg>"
                                           "<script>document.title='ran-script'</script>"
                                           "<iframe srcdoc=\"<script>parent.document.title='ran-frame'</script>\"></iframe>"
                                           "<a id=\"l\" href=\"javascript:document.title='ran-link'\">link</a>"
                                           "<meta http-equiv=\"refresh\" content=\"0;url=https://example.invalid/\">");
    editor->setDocumentHTML(hostile);
    const QUrl shell = view->page()->url();
    QTest::qWait(1500);
    evaluate(QStringLiteral("document.getElementById('l') && document.getElementById('l').click(); true"));
    // Even the editor's own world cannot take the page elsewhere.
    evaluate(QStringLiteral("location.href = 'https://example.invalid/'; true"));
    QTest::qWait(500);

    EXPECT_FALSE(view->page()->title().contains(QStringLiteral("ran"))) << view->page()->title().toStdString();
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QString());
    EXPECT_EQ(view->page()->url(), shell);
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('[onerror],[onload],[srcdoc]').length")).toInt(), 0);
    // Nothing is lost from the document itself.
    EXPECT_EQ(editor->DocumentHTML(), HtmlNormalize::normalize(hostile));
}

}  // namespace
