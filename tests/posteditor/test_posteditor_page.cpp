// The Posts page shown, with text typed into the editing page itself: every
// way the editor is read (Save, leaving the post, the source view, closing)
// takes what was typed, also when it runs at once after the last key.
#include "EditorFixture.h"

#include "HtmlNormalize.h"
#include "THTMLed.h"

#include <Qsci/qsciscintilla.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

namespace {

// WebEngine wants shared GL contexts before the application object exists.
const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

const QString Question = QStringLiteral("Current post has been modified. Do you want to save it?");

class EditorPageTest : public EditorTest {
protected:
    // Shows the page and waits until the editing page shows the current post.
    TPostEditor &show()
    {
        TPostEditor &p = open();
        p.resize(1000, 600);
        QSignalSpy ready(p.HTMLed2, &THTMLed::pageReady);
        p.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
        EXPECT_TRUE(p.HTMLed2->isPageReady() || ready.wait(20000)) << "editing page did not load";
        view = p.HTMLed2->findChild<QWebEngineView *>();
        EXPECT_NE(view, nullptr);
        return p;
    }

    // A long post takes the page a few seconds to lay out. The answer may
    // come after the wait gave up (at the latest when the page goes): it is
    // kept apart from this call's frame.
    QVariant evaluate(const QString &script, int timeoutMs = 30000)
    {
        const auto answer = std::make_shared<std::optional<QVariant>>();
        view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                    [answer](const QVariant &v) { *answer = v; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs)) << script.toStdString();
        return answer->value_or(QVariant());
    }

    // Types text at the end of the shown document, as the user would.
    void typeAtEnd(TPostEditor &p, const QString &text)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return evaluate(QStringLiteral("document.body.innerHTML")).toString() == p.HTMLed2->DocumentHTML(); },
            30000))
            << "the page does not show the post";
        p.activateWindow();
        view->setFocus();
        evaluate(QStringLiteral("document.body.focus();"
                                "var n = document.body; while (n.lastChild) n = n.lastChild;"
                                "var r = document.createRange(); r.selectNodeContents(n); r.collapse(false);"
                                "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true"));
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::keyClicks(target, text);
    }

    // Waits until the page shows the document last given to the editor:
    // scripts run in the page in the order they were sent.
    void waitForLoad()
    {
        evaluate(QStringLiteral("true"));
        QTest::qWait(20);
    }

    QWebEngineView *view = nullptr;
};

}  // namespace

TEST_F(EditorPageTest, WhatWasTypedIsReadByEveryWayTheEditorIsRead)
{
    struct Case {
        const char *name;
        // Runs at once after the last key; returns the stored body of the post.
        std::function<QString(TPostEditor &, int post)> read;
    } cases[] = {
        {"Save",
         [&](TPostEditor &p, int post) {
             p.SpeedButton1->click();
             return field(post, "Body").toString();
         }},
        {"leaving the post",
         [&](TPostEditor &p, int post) {
             host.boxes.answers = {MsgYes};
             p.tbArticles.next();
             EXPECT_EQ(host.boxes.texts, QStringList{Question});
             return field(post, "Body").toString();
         }},
        {"the source view, then Save",
         [&](TPostEditor &p, int post) {
             p.btnCode->click();
             EXPECT_TRUE(p.Scintilla1->text().contains("typed")) << p.Scintilla1->text().toStdString();
             p.SpeedButton1->click();
             return field(post, "Body").toString();
         }},
        {"closing",
         [&](TPostEditor &p, int post) {
             EXPECT_TRUE(p.isModified());
             p.saveOnClose();
             return field(post, "Body").toString();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page.reset();
        Db::Query(QStringLiteral("delete from articles")).exec();
        host.boxes = ScriptedFeedback();
        const int post = addPost(host.blogId, "One", "<p>first</p>");
        addPost(host.blogId, "Two", "<p>second</p>");
        TPostEditor &p = show();
        typeAtEnd(p, QStringLiteral(" typed"));
        EXPECT_EQ(c.read(p, post), "<p>first typed</p>");
    }
}

TEST_F(EditorPageTest, ANewPostLeftUntouchedStoresNothingAndSaysNothing)
{
    const int first = addPost(host.blogId, "One", "<p>first</p>");
    TPostEditor &p = show();
    const QStringList before = snapshot();
    const struct {
        const char *name;
        std::function<void()> leave;
    } ways[] = {
        {"a move in the list", [&] { p.tbArticles.first(); }},
        {"a change of blog",
         [&] {
             p.tbArticlesBeforeScroll();
             p.setBlog(host.blogId);
         }},
        {"another New",
         [&] {
             p.AdvGlowButton15->click();
             p.tbArticles.last();
         }},
        {"closing", [&] { EXPECT_FALSE(p.isModified()); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        p.AdvGlowButton15->click();
        ASSERT_EQ(p.tbArticles.state(), Data::State::Insert);
        way.leave();
        EXPECT_TRUE(host.boxes.boxes.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
        EXPECT_TRUE(host.balloons.isEmpty()) << host.balloonTexts().join(" / ").toStdString();
        EXPECT_EQ(snapshot(), before);
        p.tbArticles.cancel();
        p.setBlog(host.blogId);
        EXPECT_EQ(p.HTMLed2->DocumentHTML(), field(first, "Body").toString());
    }
}

TEST_F(EditorPageTest, ANewPostTypedIntoThePageIsKeptWhenLeft)
{
    const int first = addPost(host.blogId, "One", "<p>first</p>");
    TPostEditor &p = show();
    p.AdvGlowButton15->click();
    typeAtEnd(p, QStringLiteral("fresh"));
    host.boxes.answers = {MsgYes};
    p.tbArticles.first();  // at once after the last key
    EXPECT_EQ(count("select count(*) from articles where Blog_id = ? and Body = 'fresh'", {host.blogId}), 1)
        << snapshot().join("\n").toStdString();
    EXPECT_EQ(field(first, "Body").toString(), "<p>first</p>");
    EXPECT_EQ(p.tbArticles.recordCount(), 2);
}

TEST_F(EditorPageTest, TypingGoesOnIntoThePageAcrossSaves)
{
    // Into an empty list: the first key starts the post.
    TPostEditor &p = show();
    ASSERT_TRUE(p.tbArticles.isEmpty());
    typeAtEnd(p, QStringLiteral("first words"));
    EXPECT_TRUE(p.tbArticles.isEditing());
    p.SpeedButton1->click();  // at once after the last key
    EXPECT_EQ(count("select count(*) from articles where Blog_id = ? and Body = 'first words'", {host.blogId}), 1)
        << snapshot().join("\n").toStdString();
    ASSERT_EQ(p.tbArticles.recordCount(), 1);
    const int id = p.tbArticles.value("Article_id").toInt();

    // After a save the page keeps its caret: what is typed next still
    // reaches the document, and the next save stores it.
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    QTest::keyClicks(target, QStringLiteral(" more"));
    p.SpeedButton1->click();
    EXPECT_EQ(field(id, "Body").toString(), "first words more");
}

TEST_F(EditorPageTest, APostLoadedAndLeftUntouchedIsNeitherAskedAboutNorRewritten)
{
    // Constructs that the page spells otherwise than the editor's normal
    // form, each stored as written and in that normal form.
    const QStringList constructs = {
        "<h1><h2>x</h2></h1>",
        "<svg><p>x</p></svg>",
        "<table><p>x</p><tr><td>c</td></tr></table>",
        "<textarea><b>x</b></textarea>",
        "<title>T <b>x</b></title>",
        "<select><b>x</b><option>o</option></select>",
        "<button><button>x</button></button>",
        "<nobr><nobr>x</nobr></nobr>",
        "<td>orphan cell</td>",
        "<tr><td>orphan row</td></tr>",
        "<image src=\"a.png\">",
        "<frameset><frame src=\"a\"></frameset>",
        "<p class=MsoNormal>First line<o:p></o:p></p>",
        "<p>a<!-->b</p><p>c</p>",
        "<p>P1 heading</p>",
    };
    QStringList bodies;
    for (const QString &c : constructs)
        bodies << c << HtmlNormalize::normalize(c);
    bodies.removeDuplicates();
    QList<int> posts;
    for (const QString &body : bodies)
        posts << addPost(host.blogId, QStringLiteral("Post %1").arg(posts.size()), body);
    const QStringList before = snapshot();

    TPostEditor &p = show();
    for (int i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i].toStdString());
        ASSERT_EQ(p.tbArticles.value("Article_id").toInt(), posts[i]);
        waitForLoad();
        EXPECT_FALSE(p.isModified());  // the closing question, a shutdown signal
        p.reloadPosts();  // a command over the list
        ASSERT_EQ(p.tbArticles.value("Article_id").toInt(), posts[i]);
        p.btnCode->click();  // the source view and back
        p.btnCode->click();
        EXPECT_FALSE(p.isModified());
        if (i + 1 < bodies.size())
            p.tbArticles.next();  // leaving the post
        EXPECT_TRUE(host.boxes.texts.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
        EXPECT_TRUE(host.balloons.isEmpty()) << host.balloonTexts().join(" / ").toStdString();
        host.boxes = ScriptedFeedback();
        host.balloons.clear();
    }
    EXPECT_EQ(snapshot(), before);

    // A post whose title alone was changed keeps its body as it was.
    p.tbArticles.first();
    waitForLoad();
    p.tbArticles.edit();
    p.tbArticles.setValue("Title", "Renamed");
    p.tbArticles.next();
    EXPECT_TRUE(host.boxes.texts.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
    EXPECT_EQ(field(posts[0], "Title").toString(), "Renamed");
    EXPECT_EQ(field(posts[0], "Body").toString(), bodies[0]);
}

TEST_F(EditorPageTest, KeysTypedIntoALongPostAreStoredWhenItIsLeftAtOnce)
{
    QString body;
    for (int i = 0; body.size() < 2 * 1024 * 1024; ++i)
        body += QStringLiteral("<p>Paragraph %1 of a long post, with a few more words.</p>").arg(i);
    const int post = addPost(host.blogId, "Long", body);
    addPost(host.blogId, "Next", "<p>next</p>");
    TPostEditor &p = show();
    typeAtEnd(p, QStringLiteral(" typed"));

    // A page that does not hand its text over in time: the post is neither
    // left nor stored, and the user is told so.
    p.HTMLed2->setPageReadLimit(1);
    try {
        p.tbArticles.next();
        ADD_FAILURE() << "the post was left without the page's text";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), TPostEditor::PageTextMissingText);
    }
    EXPECT_EQ(p.tbArticles.value("Article_id").toInt(), post);
    EXPECT_EQ(field(post, "Body").toString(), body);
    EXPECT_TRUE(host.boxes.texts.isEmpty()) << host.boxes.texts.join(" / ").toStdString();

    // However long the page takes, the wait ends with every key.
    p.HTMLed2->setPageReadLimit(THTMLed::PageReadLimitMs);
    QTest::keyClicks(view->focusProxy() ? view->focusProxy() : view, QStringLiteral("!"));
    host.boxes.answers = {MsgYes};
    p.tbArticles.next();  // at once after the last key
    EXPECT_EQ(host.boxes.texts, QStringList{Question});
    const QString stored = field(post, "Body").toString();
    EXPECT_TRUE(stored.endsWith("with a few more words. typed!</p>")) << stored.right(200).toStdString();
    EXPECT_EQ(stored.size(), body.size() + 7);
}
