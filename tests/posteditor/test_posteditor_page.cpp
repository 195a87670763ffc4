// The Posts page shown, with text typed into the editing page itself: every
// way the editor is read (Save, leaving the post, the source view, closing)
// takes what was typed, also when it runs at once after the last key.
#include "EditorFixture.h"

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

    QVariant evaluate(const QString &script)
    {
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000)) << script.toStdString();
        return result;
    }

    // Types text at the end of the shown document, as the user would.
    void typeAtEnd(TPostEditor &p, const QString &text)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return evaluate(QStringLiteral("document.body.innerHTML")).toString() == p.HTMLed2->DocumentHTML();
        }, 5000)) << "the page does not show the post";
        p.activateWindow();
        view->setFocus();
        evaluate(QStringLiteral(
            "document.body.focus();"
            "var n = document.body; while (n.lastChild) n = n.lastChild;"
            "var r = document.createRange(); r.selectNodeContents(n); r.collapse(false);"
            "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true"));
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::keyClicks(target, text);
    }

    QWebEngineView *view = nullptr;
};

} // namespace

TEST_F(EditorPageTest, WhatWasTypedIsReadByEveryWayTheEditorIsRead)
{
    struct Case {
        const char *name;
        // Runs at once after the last key; returns the stored body of the post.
        std::function<QString(TPostEditor &, int post)> read;
    } cases[] = {
        {"Save", [&](TPostEditor &p, int post) {
             p.SpeedButton1->click();
             return field(post, "Body").toString();
         }},
        {"leaving the post", [&](TPostEditor &p, int post) {
             host.boxes.answers = {MsgYes};
             p.tbArticles.next();
             EXPECT_EQ(host.boxes.texts, QStringList{Question});
             return field(post, "Body").toString();
         }},
        {"the source view, then Save", [&](TPostEditor &p, int post) {
             p.btnCode->click();
             EXPECT_TRUE(p.Scintilla1->text().contains("typed")) << p.Scintilla1->text().toStdString();
             p.SpeedButton1->click();
             return field(post, "Body").toString();
         }},
        {"closing", [&](TPostEditor &p, int post) {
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
        {"a change of blog", [&] { p.tbArticlesBeforeScroll(); p.setBlog(host.blogId); }},
        {"another New", [&] { p.AdvGlowButton15->click(); p.tbArticles.last(); }},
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
    p.tbArticles.first();   // at once after the last key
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
    p.SpeedButton1->click();   // at once after the last key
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
