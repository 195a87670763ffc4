// The Posts page shown, with text typed into the editing page itself: every
// way the editor is read (Save, leaving the post, the source view, closing)
// takes what was typed, also when it runs at once after the last key.
#include "EditorFixture.h"

#include "EditorPageDriver.h"
#include "HtmlNormalize.h"
#include "Peer.h"
#include "THTMLed.h"

#include <Qsci/qsciscintilla.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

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
        driver.emplace(*p.HTMLed2);
        EXPECT_NE(driver->view(), nullptr);
        return p;
    }

    QVariant evaluate(const QString &script, int timeoutMs = 30000)
    {
        const std::optional<QVariant> answer = driver->evaluate(script, timeoutMs);
        EXPECT_TRUE(answer.has_value()) << script.toStdString();
        return answer.value_or(QVariant());
    }

    // Types text at the end of the shown document, as the user would.
    void typeAtEnd(TPostEditor &, const QString &text)
    {
        ASSERT_TRUE(driver->caretAtEnd()) << "the page does not show the post";
        QTest::keyClicks(keyTarget(), text);
    }

    // Waits until the page shows the document last given to the editor:
    // scripts run in the page in the order they were sent.
    void waitForLoad()
    {
        evaluate(QStringLiteral("true"));
        QTest::qWait(20);
    }

    QWidget *keyTarget() const { return driver->keyTarget(); }

    // Clicks into the shown post's embedded frame and types there.
    void typeIntoFrame(const QString &text)
    {
        ASSERT_TRUE(driver->clickIntoFrame());
        QTest::keyClicks(keyTarget(), text);
    }

    // A read that finishes within this finished promptly (the page's own
    // answer takes a moment on a loaded machine); one that waits for keys
    // the page never sees took a minute.
    static constexpr qint64 PromptMs = 15000;

    std::optional<TestSupport::EditorPageDriver> driver;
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
    // After the post's own text, keys that its document never sees hold
    // nothing up: a letter typed into an embedded frame (a video's player),
    // a key that carries a text but no key code (as some input tools send
    // them), a key with neither.
    const QString frame =
        QStringLiteral("<iframe src=\"http://127.0.0.1:%1/embed/abc\"></iframe>").arg(TestSupport::unusedPort());
    const struct Then {
        const char *name;
        QString before;  // what stands before the paragraph typed into
        std::function<void()> keys;
        QString typed;
    } thens[] = {
        {"nothing more", QString(), [] {}, QStringLiteral(" typed")},
        {"a letter typed into an embedded frame", frame, [&] { typeIntoFrame(QStringLiteral("x")); },
         QStringLiteral(" typed")},
        {"a key with text but no key code", QString(),
         [&] { QTest::sendKeyEvent(QTest::Click, keyTarget(), Qt::Key_unknown, QStringLiteral("\u00e9"), Qt::NoModifier); },
         QStringLiteral(" typed\u00e9")},
        {"a key with neither", QString(),
         [&] { QTest::sendKeyEvent(QTest::Click, keyTarget(), Qt::Key_unknown, QString(), Qt::NoModifier); },
         QStringLiteral(" typed")},
    };
    for (const Then &then : thens) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(then.name) + ", " + c.name);
            page.reset();
            Db::Query(QStringLiteral("delete from articles")).exec();
            host.boxes = ScriptedFeedback();
            const int post = addPost(host.blogId, "One", then.before + "<p>first</p>");
            addPost(host.blogId, "Two", "<p>second</p>");
            TPostEditor &p = show();
            typeAtEnd(p, QStringLiteral(" typed"));
            then.keys();
            QElapsedTimer t;
            t.start();
            // (a page that did not hand over its text is refused with an error)
            EXPECT_EQ(c.read(p, post), then.before + "<p>first" + then.typed + "</p>");
            EXPECT_LT(t.elapsed(), PromptMs) << "the read waited for keys the page never saw";
        }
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
    QWidget *target = keyTarget();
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
    QTest::keyClicks(keyTarget(), QStringLiteral("!"));
    host.boxes.answers = {MsgYes};
    p.tbArticles.next();  // at once after the last key
    EXPECT_EQ(host.boxes.texts, QStringList{Question});
    const QString stored = field(post, "Body").toString();
    EXPECT_TRUE(stored.endsWith("with a few more words. typed!</p>")) << stored.right(200).toStdString();
    EXPECT_EQ(stored.size(), body.size() + 7);
}
