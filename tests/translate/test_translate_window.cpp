// The translation window against the loopback stand-in of the services, and
// the editor's translate command over a post editor page.
#include "DataControls.h"
#include "EditorFixture.h"
#include "Peer.h"
#include "Settings.h"
#include "THTMLed.h"
#include "Translation.h"
#include "TranslationCommand.h"
#include "Utranslation.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

class TranslationWindowTest : public EditorTest {
protected:
    // Starts translate_server.py through TestSupport::Peer and points both service address
    // settings at its loopback port with a timeout of 10. Tests that need a failing service set
    // ServiceUrlKey themselves instead, and tests that never reach the service start no peer.
    void startPeer(const QStringList &arguments = {})
    {
        peer = std::make_unique<TestSupport::Peer>(QStringLiteral("translate_server.py"), arguments);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer->port());
        Settings::set(Translation::ServiceUrlKey, base);
        Settings::set(Translation::FormServiceUrlKey, base);
        Settings::set(Translation::TimeoutKey, 10);
    }
    // Shows the window and runs steps while it is open; closes it unless a step did.
    int show(const QString &body, const QString &title, std::function<void()> steps)
    {
        // The steps are queued before ShowTranslation is called, so they fire from the event
        // processing that runs while the window is shown. The assertions made after show returns
        // depend on the steps having run by then.
        QTimer::singleShot(0, [this, steps] {
            steps();
            // The window is rejected only if it is still visible. This way a step that already
            // closed it, for example through btnKeepClick, keeps its own result and is not
            // overwritten by Closed.
            if (window.isVisible())
                window.reject();
        });
        return window.ShowTranslation(body, title);
    }
    // Looks up a menu action by object name among the window's children and returns null when
    // there is none. That is why the first test asserts that the action exists before it triggers
    // it.
    QAction *item(const char *name) { return window.findChild<QAction *>(QLatin1String(name)); }

    std::unique_ptr<TestSupport::Peer> peer;
    // One window per test, built on the fixture's host, is reused by every show call. The second
    // half of the first test depends on this to check that the languages are kept.
    TfTranslation window{host};
};

// With the default languages English to Spanish, the French2 action switches the target to fr.
// Split then translates the title and each sentence. The peer's answers carry the target code in
// brackets, so "My title" becomes "[fr] My title".
TEST_F(TranslationWindowTest, TranslatesTitleAndEverySentenceAndKeeps)
{
    startPeer();
    ASSERT_NE(item("French2"), nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Translation Utility"));
    QStringList textLines;
    // The body has two sentences on its first line and one on its second, and the split turns them
    // into three lines.
    const int result = show(QStringLiteral("Hello world. How are you?\nFine!"), QStringLiteral("My title"), [&] {
        EXPECT_EQ(window.btnFrom->text(), QStringLiteral("English"));
        EXPECT_EQ(window.btnTo->text(), QStringLiteral("Spanish"));
        item("French2")->trigger();
        EXPECT_EQ(window.toLanguage, QStringLiteral("fr"));
        EXPECT_EQ(window.btnTo->text(), QStringLiteral("French"));
        // btnSplitClick both splits mText into sentences and runs the translation. The lines are
        // read after it and before Keep, while the window is still open.
        window.btnSplitClick();
        textLines = window.mText->toPlainText().split(QLatin1Char('\n'));
        window.btnKeepClick();
    });
    // The result is Kept because btnKeepClick closed the window itself, so the queued reject was
    // skipped.
    EXPECT_EQ(result, TfTranslation::Kept);
    EXPECT_EQ(textLines,
              (QStringList{QStringLiteral("Hello world."), QStringLiteral("How are you?"), QStringLiteral("Fine!")}));
    EXPECT_EQ(window.eTrans->text(), QStringLiteral("[fr] My title"));
    // translatedText joins the translated sentences with CR LF, one per line of mText.
    EXPECT_EQ(window.translatedText(), QStringLiteral("[fr] Hello world.\r\n[fr] How are you?\r\n[fr] Fine!"));
    // Exactly one box is shown, the closing "Done" notice with caption "Ok". No error boxes appear
    // along the way.
    EXPECT_EQ(host.boxes.texts, QStringList{QStringLiteral("Done")});
    EXPECT_EQ(host.boxes.boxes.value(0).caption, QStringLiteral("Ok"));
    EXPECT_EQ(window.StatusBar1->currentMessage(), QStringLiteral("Done"));
    // After a run, Keep is enabled, the translation is editable and no override cursor is left
    // behind.
    EXPECT_TRUE(window.btnKeep->isEnabled());
    EXPECT_FALSE(window.mTrans->isReadOnly());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A new entry empties the results; the languages stay.
    show(QStringLiteral("Again"), QStringLiteral("T"), [&] {
        // A new ShowTranslation empties both result fields and loads the new body, while
        // toLanguage stays fr from the previous show.
        EXPECT_TRUE(window.eTrans->text().isEmpty());
        EXPECT_TRUE(window.mTrans->toPlainText().isEmpty());
        EXPECT_EQ(window.mText->toPlainText(), QStringLiteral("Again"));
        EXPECT_EQ(window.btnTo->text(), QStringLiteral("French"));
    });
}

TEST_F(TranslationWindowTest, LoneLineFeedsOfTheBodyReachTheSentenceSplit)
{
    startPeer();
    // The first line feed becomes a paragraph break (joined by a blank);
    // later lone line feeds still end lines, as long as the text is not edited.
    const struct {
        QString body;
        bool edit;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("Line one\nline two\nline three"),
         false,
         {QStringLiteral("Line one line two"), QStringLiteral("line three")}},
        {QStringLiteral("Line one\nline two\nline three"), true, {QStringLiteral("Line one line two line three!")}},
    };
    // Unedited case: in "Line one\nline two\nline three" the first line feed joins lines one and
    // two with a blank, and the second line feed still ends a line, which gives two lines. Edited
    // case: setPlainText drops the lone line feeds, so one line results.
    for (const auto &c : cases) {
        QStringList lines;
        show(c.body, QStringLiteral("T"), [&] {
            if (c.edit)
                window.mText->setPlainText(window.mText->toPlainText().trimmed() + QStringLiteral("!"));
            window.btnSplitClick();
            lines = window.mText->toPlainText().split(QLatin1Char('\n'));
        });
        // The body is streamed into the failure message so that it shows which case failed.
        EXPECT_EQ(lines, c.lines) << c.body.toStdString();
    }
}

// No peer is started, because neither refusal reaches the service.
TEST_F(TranslationWindowTest, RefusesSameLanguagesAndEmptyKeep)
{
    const int result = show(QStringLiteral("Text."), QStringLiteral("T"), [&] {
        // MenuItem1 sets English as the target, which is the same as the source, so split shows an
        // error box and translates nothing.
        item("MenuItem1")->trigger();  // English as target too
        window.btnSplitClick();
        // A translation made only of blanks and line feeds counts as empty, so Keep warns and
        // leaves the window open. The queued reject then gives Closed.
        window.mTrans->setPlainText(QStringLiteral("  \n "));
        window.btnKeepClick();
    });
    EXPECT_EQ(result, TfTranslation::Closed);
    // Exactly two boxes appear: the same-language error from split and the empty-keep warning.
    ASSERT_EQ(host.boxes.boxes.size(), 2);
    EXPECT_EQ(host.boxes.boxes[0].text, QStringLiteral("From language and To language are the same!"));
    EXPECT_EQ(host.boxes.boxes[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(host.boxes.boxes[1].text, QStringLiteral("Cannot keep an empty translation. Make a translation first"));
    EXPECT_EQ(host.boxes.boxes[1].icon, MsgIcon::Warning);
    EXPECT_EQ(window.mText->toPlainText(), QStringLiteral("Text."));  // nothing ran
}

TEST_F(TranslationWindowTest, DecodingErrorStopsTheRunAndKeepsWhatWasDone)
{
    // The --reply argument makes the peer answer "Bad one." with text that the window fails to
    // convert.
    startPeer({QStringLiteral("--reply"), QStringLiteral("Bad one.=x &nbsp; y")});
    show(QStringLiteral("Good one. Bad one. Never sent."), QStringLiteral("Title"), [&] { window.btnSplitClick(); });
    // Only the error box is shown; no "Done" box follows a run that was stopped.
    ASSERT_EQ(host.boxes.boxes.size(), 1);
    EXPECT_EQ(host.boxes.boxes[0].text,
              QStringLiteral("An Error occurred: Error in html converting\r\n\r\nUnable to continue to translate."));
    // What was translated before the failure stays: the title and "Good one." in the default
    // Spanish. "Never sent." is left out.
    EXPECT_EQ(window.eTrans->text(), QStringLiteral("[es] Title"));
    EXPECT_EQ(window.translatedText(), QStringLiteral("[es] Good one."));
    // A stopped run restores the controls and the cursor just as a finished run does.
    EXPECT_TRUE(window.btnTranslateS->isEnabled());
    EXPECT_FALSE(window.mTrans->isReadOnly());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TranslationWindowTest, FailedRequestsKeepTheirTextAndTheRunGoesOn)
{
    // Nothing listens on this port, so every request fails to connect.
    Settings::set(Translation::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::unusedPort()));
    show(QStringLiteral("One. Two."), QStringLiteral("Title"), [&] { window.btnSplitClick(); });
    // Title and two sentences failed, then the run ended normally.
    ASSERT_EQ(host.boxes.boxes.size(), 4);
    // Four boxes appear: one error each for the title and the two sentences, then "Done". Each
    // failed item keeps its source text.
    EXPECT_TRUE(host.boxes.boxes[0].text.startsWith(QStringLiteral("An error occurred: ")));
    EXPECT_EQ(host.boxes.boxes[3].text, QStringLiteral("Done"));
    EXPECT_EQ(window.eTrans->text(), QStringLiteral("Title"));
    EXPECT_EQ(window.translatedText(), QStringLiteral("One.\r\nTwo."));
}

// Closing the window while a request waits for a silent or dripping
// service: the request ends at once, the run translates nothing more and
// shows no box.
TEST_F(TranslationWindowTest, ClosingTheWindowEndsTheRequestUnderWay)
{
    // Runs the same close check against a peer that never answers and one that drips its answer at
    // 0.5.
    for (const QStringList &service :
         QList<QStringList>{{QStringLiteral("--silent")}, {QStringLiteral("--drip"), QStringLiteral("0.5")}}) {
        const std::string what = service.join(' ').toStdString();
        // The host and the window outlive each iteration, so the recorded boxes are reset by hand.
        host.boxes = {};
        // A fresh request log is used, and the previous peer is destroyed before the next one
        // starts, so the log counts only this iteration's requests.
        const QString log = box.file(QStringLiteral("requests.log"));
        QFile::remove(log);
        peer.reset();
        startPeer(service + QStringList{QStringLiteral("--log"), log});
        QElapsedTimer clock;
        qint64 closedAt = -1;
        // The window is closed once the service has the title's request.
        QTimer probe;
        // Polls every 20 ms and rejects the window only once the log shows the title's request has
        // arrived. closedAt makes sure it rejects only once and records when.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (closedAt >= 0 || TestSupport::readFile(log).isEmpty())
                return;
            closedAt = clock.elapsed();
            window.reject();
        });
        probe.start(20);
        clock.start();
        show(QStringLiteral("One. Two."), QStringLiteral("Title"), [&] { window.btnSplitClick(); });
        // If the probe never fired, the timing check below would mean nothing.
        ASSERT_GE(closedAt, 0) << what;
        // libcurl looks at the stop flag about once a second.
        EXPECT_LT(clock.elapsed() - closedAt, 2500) << what;
        EXPECT_TRUE(host.boxes.texts.isEmpty()) << what << host.boxes.texts.join(u'|').toStdString();
        EXPECT_TRUE(window.translatedText().isEmpty()) << what;
        // One logged line means that only the title was requested: after the close, no sentence
        // reached the service.
        EXPECT_EQ(TestSupport::readFile(log).count(QLatin1Char('\n')), 1) << what;
        // Translate is enabled again after the interrupted run.
        EXPECT_TRUE(window.btnTranslateS->isEnabled()) << what;
    }
}

TEST_F(TranslationWindowTest, HelpKeyOpensTheWindowsPage)
{
    // F1 is sent to mTrans, yet the host records eText as the help target, and eText's helpKeyword
    // names the page.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window.mTrans, &f1);
    ASSERT_EQ(host.helpPages.size(), 1);
    EXPECT_EQ(host.helpPages[0], window.eText);
    EXPECT_EQ(window.eText->property("helpKeyword").toString(), QStringLiteral("Translation-Utility.htm"));
}

TEST_F(TranslationWindowTest, CommandPutsTheKeptPairIntoTheEditor)
{
    startPeer();
    // The stored body is HTML with a bold tag. The window is expected to receive it as plain text.
    const int post = addPost(host.blogId, QStringLiteral("Old title"), QStringLiteral("<p>Good <b>day</b>.</p>"));
    TPostEditor &editor = open();
    QString shownBody, shownTitle;
    QTimer::singleShot(0, [&] {
        shownBody = window.mText->toPlainText();
        shownTitle = window.eText->text();
        window.btnSplitClick();
        window.btnKeepClick();
    });
    // run fills the window from the editor's title and body, shows it, and on Kept puts the
    // translated title into DBEdit7 and the translated body into HTMLed2.
    EXPECT_EQ(TranslationCommand::run(window, editor), TfTranslation::Kept);
    EXPECT_EQ(shownTitle, QStringLiteral("Old title"));
    EXPECT_TRUE(shownBody.contains(QStringLiteral("Good day."))) << shownBody.toStdString();
    EXPECT_EQ(editor.DBEdit7->text(), QStringLiteral("[es] Old title"));
    EXPECT_TRUE(editor.HTMLed2->DocumentHTML().contains(QStringLiteral("[es] Good day.")))
        << editor.HTMLed2->DocumentHTML().toStdString();
    // The kept body is text, so the original bold markup does not come back.
    EXPECT_FALSE(editor.HTMLed2->DocumentHTML().contains(QStringLiteral("<b>")));
    // Nothing is stored until Save.
    EXPECT_EQ(field(post, QStringLiteral("Title")).toString(), QStringLiteral("Old title"));

    // Closing without keeping changes nothing.
    QTimer::singleShot(0, [&] { window.reject(); });
    // The HTML is captured before a run that closes without keeping, to prove that the run leaves
    // it unchanged.
    const QString before = editor.HTMLed2->DocumentHTML();
    EXPECT_EQ(TranslationCommand::run(window, editor), TfTranslation::Closed);
    EXPECT_EQ(editor.HTMLed2->DocumentHTML(), before);
    EXPECT_EQ(editor.DBEdit7->text(), QStringLiteral("[es] Old title"));
}

TEST_F(TranslationWindowTest, AKeptTranslationIsTextOneParagraphPerTranslatedParagraph)
{
    startPeer();
    // The stored body holds escaped tags in its first paragraph and three paragraphs in all.
    addPost(host.blogId, QStringLiteral("Tags"),
            QStringLiteral("<p>Use the &lt;b&gt; tag for bold. Never &lt;script&gt;alert(1)&lt;/script&gt;.</p>"
                           "<p>Second.</p><p>Third, last.</p>"));
    TPostEditor &editor = open();
    QTimer::singleShot(0, [&] {
        window.btnSplitClick();
        window.btnKeepClick();
    });
    ASSERT_EQ(TranslationCommand::run(window, editor), TfTranslation::Kept);
    const QString html = editor.HTMLed2->DocumentHTML();
    // Because the kept translation is inserted as text, the escaped tags stay escaped in the HTML
    // and never become real elements.
    EXPECT_FALSE(html.contains(QStringLiteral("<b>"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("[es] Use the &lt;b&gt; tag for bold."))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("[es] Never &lt;script&gt;alert(1)&lt;/script&gt;."))) << html.toStdString();
    // The window's sentence split joins the first paragraph break; the
    // blank line of the later one makes a paragraph of its own.
    EXPECT_EQ(html.count(QStringLiteral("<p")), 2) << html.toStdString();
    // The first two paragraphs were joined by the split, so only the third stands alone.
    EXPECT_TRUE(html.contains(QStringLiteral("<p>[es] Third, last.</p>"))) << html.toStdString();
    // What the editor shows as text is what the service sent.
    EXPECT_TRUE(editor.HTMLed2->DocumentText().contains(QStringLiteral("[es] Never <script>alert(1)</script>.")))
        << editor.HTMLed2->DocumentText().toStdString();
}

}  // namespace
