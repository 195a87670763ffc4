// The Posts page headless: loading, leaving, saving, adding, deleting,
// publishing and the tags of a post.
#include "EditorFixture.h"

#include "DataControls.h"
#include "DataGrid.h"
#include "HtmlNormalize.h"
#include "PostStore.h"
#include "THTMLed.h"

#include <Qsci/qsciscintilla.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {
// The exact text of the box shown when a modified post is left, and of the balloon shown after a
// keyed save.
const QString Question = QStringLiteral("Current post has been modified. Do you want to save it?");
const QString Saved = QStringLiteral("Post has been saved");
}

TEST_F(EditorTest, OpeningLoadsTheFirstPostIntoBothViewsAndCounts)
{
    const int first = addPost(host.blogId, "One", "<p>first</p>");
    addPost(host.blogId, "Two", "<p>second</p>");
    addPost(host.blogId, "Queued", "<p>q</p>", "R");
    addPost(addBlog("BL"), "Other blog", "<p>o</p>");
    auto &p = open();
    // Only N posts of the current blog are listed: the R post and the other blog's post are left
    // out.
    EXPECT_EQ(p.tbArticles.recordCount(), 2);
    EXPECT_EQ(p.tbArticles.value("Article_id").toInt(), first);
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>first</p>");
    EXPECT_EQ(p.Scintilla1->text(), "<p>first</p>");
    // The position is counted from 1.
    EXPECT_EQ(p.lArtCount->text(), "Article 1 of 2");
    EXPECT_EQ(p.objectName(), "tsPosts");
    p.tbArticles.next();
    EXPECT_EQ(p.lArtCount->text(), "Article 2 of 2");
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>second</p>");
}

TEST_F(EditorTest, AChosenPostFarDownALongListIsShownCountedAndSavedAsItself)
{
    QList<int> ids;
    {
        Db::Transaction t;
        // The 800 inserts are committed together.
        for (int i = 0; i < 800; ++i)
            ids << addPost(host.blogId, QStringLiteral("Post %1").arg(i), QStringLiteral("<p>body %1</p>").arg(i),
                           i % 4 == 1 ? QStringLiteral("R") : QStringLiteral("N"));
        t.commit();
    }
    auto &p = open();
    EXPECT_EQ(p.lArtCount->text(), "Article 1 of 600");
    // Row 450 of the grid is post 600 (every fourth post is queued).
    p.RxDBGrid1->setCurrentIndex(p.RxDBGrid1->model()->index(450, 0));
    EXPECT_EQ(p.tbArticles.value("Article_id").toInt(), ids[600]);
    EXPECT_EQ(p.lArtCount->text(), "Article 451 of 600");
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>body 600</p>");
    EXPECT_EQ(p.Scintilla1->text(), "<p>body 600</p>");

    p.HTMLed2->setDocumentHTML("<p>body 600, rewritten</p>");
    // The toolbar's Save button.
    p.SpeedButton1->click();
    EXPECT_EQ(field(ids[600], "Body").toString(), "<p>body 600, rewritten</p>");
    // The neighbour is untouched, so the save wrote the chosen row and no other.
    EXPECT_EQ(field(ids[602], "Body").toString(), "<p>body 602</p>");
    p.tbArticles.next();
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>body 602</p>");
    p.tbArticles.prior();
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>body 600, rewritten</p>");
    EXPECT_FALSE(p.isModified());
    p.tbArticles.last();
    EXPECT_EQ(p.lArtCount->text(), "Article 600 of 600");
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>body 799</p>");
    // The save cleared the modified state, so none of the moves asked anything.
    EXPECT_TRUE(host.boxes.boxes.isEmpty());
}

TEST_F(EditorTest, LeavingAnUnchangedPostAsksNothingAndWritesNothing)
{
    // The second body is not in the editor's normal form (as an import
    // leaves it): showing it unchanged is still no change.
    addPost(host.blogId, "One", "<p>first</p>");
    addPost(host.blogId, "Two", "<P CLASS=x>second<br></P>");
    addPost(host.blogId, "Three", "");
    auto &p = open();
    const QStringList before = snapshot();
    p.tbArticles.next();
    p.tbArticles.next();
    p.tbArticles.first();
    p.tbArticles.last();
    p.tbArticlesBeforeScroll();  // a blog change asks the same way
    // On failure, the message lists the texts of the boxes that were shown.
    EXPECT_TRUE(host.boxes.boxes.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
    EXPECT_TRUE(host.balloons.isEmpty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(p.isModified());
}

TEST_F(EditorTest, LeavingAChangedPostAsksOnceAndYesOrNoDecides)
{
    // Each pass starts again: all posts deleted, a fresh script, no balloons and a new page from
    // open().
    for (const int answer : {MsgYes, MsgNo}) {
        SCOPED_TRACE(answer == MsgYes ? "Yes" : "No");
        Db::Query(QStringLiteral("delete from articles")).exec();
        host.boxes = ScriptedFeedback();
        host.balloons.clear();
        const int first = addPost(host.blogId, "One", "<p>first</p>");
        addPost(host.blogId, "Two", "<p>second</p>");
        auto &p = open();
        p.HTMLed2->setDocumentHTML("<p>first, rewritten</p>");
        EXPECT_TRUE(p.isModified());
        // One scripted answer, given after the edit, is used by the single question that the move
        // raises.
        host.boxes.answers = {answer};
        p.tbArticles.next();
        ASSERT_EQ(host.boxes.boxes.size(), 1);
        EXPECT_EQ(host.boxes.boxes[0].text, Question);
        EXPECT_EQ(host.boxes.boxes[0].caption, "Warning");
        EXPECT_EQ(host.boxes.boxes[0].icon, MsgIcon::Warning);
        EXPECT_EQ(field(first, "Body").toString(), answer == MsgYes ? "<p>first, rewritten</p>" : "<p>first</p>");
        // Yes saves and shows the Saved balloon; No drops the edit and shows nothing.
        EXPECT_EQ(host.balloonTexts(), answer == MsgYes ? QStringList{Saved} : QStringList{});
        // the move went on: the next post is shown
        EXPECT_EQ(p.tbArticles.text("Title"), "Two");
        EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>second</p>");
        // The save keeps the post on its own blog.
        EXPECT_EQ(field(first, "Blog_id").toInt(), host.blogId);
    }
}

TEST_F(EditorTest, ATitleOnlyEditIsStoredWithoutAQuestion)
{
    const int first = addPost(host.blogId, "One", "<p>first</p>");
    addPost(host.blogId, "Two", "<p>second</p>");
    auto &p = open();
    // Real key events replace the title, which puts the table into editing. The body is unchanged,
    // so leaving stores the title without the question.
    p.DBEdit7->selectAll();
    QTest::keyClicks(p.DBEdit7, "Renamed");
    ASSERT_TRUE(p.tbArticles.isEditing());
    p.tbArticles.next();
    EXPECT_TRUE(host.boxes.boxes.isEmpty());
    EXPECT_EQ(field(first, "Title").toString(), "Renamed");
    EXPECT_EQ(field(first, "Body").toString(), "<p>first</p>");
}

TEST_F(EditorTest, SavingInTheSourceViewStoresTheSourceAndReturnsToDesign)
{
    const int id = addPost(host.blogId, "One", "<p>first</p>");
    auto &p = open();
    // the video and translation buttons are offered
    for (EditorCommand command : {EditorCommand::Video, EditorCommand::Translation})
        p.setEditorCommand(command, [] {});
    p.btnCode->click();
    ASSERT_EQ(p.pgHTML->currentWidget(), p.tabCode);
    EXPECT_TRUE(p.btnCode->isChecked());
    EXPECT_TRUE(p.btnVideo->isHidden());
    p.Scintilla1->setText("<P>typed <B>in</B> source");
    p.SpeedButton1->click();
    // Normalizing lowercases the tags and closes the open paragraph. Both views and the stored
    // body end up in that form.
    const QString expected = HtmlNormalize::normalize("<P>typed <B>in</B> source");
    EXPECT_EQ(expected, "<p>typed <b>in</b> source</p>");
    EXPECT_EQ(field(id, "Body").toString(), expected);
    EXPECT_EQ(p.pgHTML->currentWidget(), p.tabWysiwyg);
    EXPECT_FALSE(p.btnCode->isChecked());
    EXPECT_FALSE(p.btnVideo->isHidden());
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), expected);
    EXPECT_EQ(p.Scintilla1->text(), expected);
    EXPECT_TRUE(host.balloons.isEmpty());  // the toolbar's Save says nothing
    EXPECT_TRUE(host.boxes.boxes.isEmpty());
}

TEST_F(EditorTest, AnEditInTheSourceViewIsOfferedWhenThePostIsLeft)
{
    const int first = addPost(host.blogId, "One", "<p>first</p>");
    addPost(host.blogId, "Two", "<p>second</p>");
    auto &p = open();
    p.btnCode->click();
    // An edit made only in the source view still counts as a change of the post.
    p.Scintilla1->setText("<p>from the source view</p>");
    host.boxes.answers = {MsgYes};
    p.tbArticles.next();
    EXPECT_EQ(host.boxes.texts, QStringList{Question});
    EXPECT_EQ(field(first, "Body").toString(), "<p>from the source view</p>");
}

TEST_F(EditorTest, OnlyTheSaveKeyShowsTheSavedBalloon)
{
    const int id = addPost(host.blogId, "One", "<p>first</p>");
    auto &p = open();

    // the toolbar's Save
    p.SpeedButton1->click();
    EXPECT_TRUE(host.balloons.isEmpty());

    // Ctrl+S in the editor runs Save about 50 ms later, once for two keys
    p.HTMLed2->setDocumentHTML("<p>by key</p>");
    // Two Ctrl presses with the lower- and upper-case letter are merged into one deferred save, so
    // exactly one balloon is expected.
    int code = 's';
    p.HTMLed2->OnASCIIKeyPress(p.HTMLed2, code, false, true);
    code = 'S';
    p.HTMLed2->OnASCIIKeyPress(p.HTMLed2, code, false, true);
    EXPECT_EQ(field(id, "Body").toString(), "<p>first</p>") << "nothing runs inside the key event";
    // Waits up to 20 s for the deferred save. The extra 100 ms gives a second save, if there were
    // one, time to show before the balloons are counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.balloons.isEmpty(); }, 20000));
    QTest::qWait(100);
    ASSERT_EQ(host.balloons.size(), 1);
    EXPECT_EQ(host.balloons[0].text, Saved);
    EXPECT_EQ(host.balloons[0].control, p.HTMLed2);
    EXPECT_EQ(host.balloons[0].icon, BalloonIcon::Info);
    EXPECT_EQ(field(id, "Body").toString(), "<p>by key</p>");

    // Ctrl+S in the title field and in the tag list as well
    host.balloons.clear();
    // A real Ctrl+S key event sent to the title field.
    QTest::keyClick(p.DBEdit7, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.balloons.size() == 1; }, 20000));
    host.balloons.clear();
    QTest::keyClick(p.lTags, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.balloons.size() == 1; }, 20000));

    // Publish saves without the balloon and queues the post
    host.balloons.clear();
    p.HTMLed2->setDocumentHTML("<p>published</p>");
    // Publishing saves the edit and sets the status to R. The list only holds N posts, so it drops
    // to 0 rows, and the queue view is refreshed once.
    p.btnPubLittle->click();
    EXPECT_EQ(field(id, "Body").toString(), "<p>published</p>");
    EXPECT_EQ(field(id, "Status").toString(), "R");
    EXPECT_EQ(host.balloonTexts(), QStringList{"Post + \"One\" has been sent to the queue for publishing"});
    EXPECT_EQ(p.tbArticles.recordCount(), 0);
    EXPECT_EQ(host.queueRefreshes, 1);
}

TEST_F(EditorTest, AFailedPublishKeepsThePostAndSaysSo)
{
    const int id = addPost(host.blogId, "One", "<p>first</p>");
    auto &p = open();
    // SetPostStatus now fails, so the post keeps status N and stays listed.
    host.statusResult = false;
    p.btnPubClick();
    EXPECT_EQ(field(id, "Status").toString(), "N");
    EXPECT_EQ(p.tbArticles.recordCount(), 1);
    ASSERT_EQ(host.balloons.size(), 1);
    EXPECT_EQ(host.balloons[0].text, "Unable to queue post \"One\"");
    EXPECT_EQ(host.balloons[0].icon, BalloonIcon::Error);
}

TEST_F(EditorTest, HelpComesFromTheHelpKeyNotFromTheLetterP)
{
    addPost(host.blogId, "One", "<p>first</p>");
    auto &p = open();
    int code = 112;  // 'p'
    p.HTMLed2->OnASCIIKeyPress(p.HTMLed2, code, false, false);
    // The key code, passed by reference, comes back unchanged: a plain 'p' is neither swallowed
    // nor turned into help.
    EXPECT_EQ(code, 112);
    EXPECT_TRUE(host.helpPages.isEmpty());
    p.HTMLed2->OnHelpKey(p.HTMLed2);
    ASSERT_EQ(host.helpPages.size(), 1);
    EXPECT_EQ(host.helpPages[0], p.HTMLed2);
    EXPECT_EQ(p.HTMLed2->property("helpKeyword").toString(), "Posts_Panel.htm");
    // F1 in the tag list also opens help, and the page passes HTMLed2 as the control.
    QTest::keyClick(p.lTags, Qt::Key_F1);
    EXPECT_EQ(host.helpPages.size(), 2);
    EXPECT_EQ(host.helpPages[1], p.HTMLed2);
}

TEST_F(EditorTest, TheControlsOwnCodeViewIsRefused)
{
    auto &p = open();
    bool cancel = false;
    // Entering the control's own code view is cancelled; leaving it leaves cancel untouched.
    p.HTMLed2->OnBeforeCodeViewChange(p.HTMLed2, true, cancel);
    EXPECT_TRUE(cancel);
    cancel = false;
    p.HTMLed2->OnBeforeCodeViewChange(p.HTMLed2, false, cancel);
    EXPECT_FALSE(cancel);
}

TEST_F(EditorTest, ANewPostIsStoredWithItsBlogId)
{
    const int first = addPost(host.blogId, "One", "<p>first</p>");
    auto &p = open();

    // added, given a title, left
    p.AdvGlowButton15->click();
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "");
    EXPECT_EQ(p.lArtCount->text(), "Article 0 of 1");
    QTest::keyClicks(p.DBEdit7, "Fresh");
    p.HTMLed2->setDocumentHTML("<p>fresh body</p>");
    // Moving away stores the new row for the blog with status N, without a question.
    p.tbArticles.last();
    EXPECT_TRUE(host.boxes.boxes.isEmpty());
    EXPECT_EQ(count("select count(*) from articles where Title = 'Fresh' and Blog_id = ? and Status = 'N'"
                    " and Body = '<p>fresh body</p>'",
                    {host.blogId}),
              1);
    EXPECT_EQ(p.tbArticles.recordCount(), 2);

    // added, only the text typed (no field set), left: stored, and the
    // post that becomes current keeps its own body
    p.AdvGlowButton15->click();
    p.HTMLed2->setDocumentHTML("<p>typed only</p>");
    // setDocumentHTML alone does not mark the new row as edited, so the signal is emitted as
    // typing would. Moving then stores it without overwriting the post that becomes current.
    emit p.HTMLed2->documentEdited();
    p.tbArticles.first();
    EXPECT_EQ(count("select count(*) from articles where Body = '<p>typed only</p>' and Blog_id = ?", {host.blogId}), 1);
    EXPECT_EQ(field(first, "Body").toString(), "<p>first</p>");
    EXPECT_EQ(p.tbArticles.recordCount(), 3);

    // typing into an empty list starts a post; Save stores it for the blog
    Db::Query(QStringLiteral("delete from articles")).exec();
    // Reloads the now empty list.
    p.setBlog(host.blogId);
    int code = 'a';
    // A key press in the editor of an empty list starts a new record.
    p.HTMLed2->OnASCIIKeyPress(p.HTMLed2, code, false, false);
    ASSERT_TRUE(p.tbArticles.isEditing());
    p.HTMLed2->setDocumentHTML("<p>a</p>");
    p.SpeedButton1->click();
    EXPECT_EQ(count("select count(*) from articles where Blog_id = ? and Body = '<p>a</p>'", {host.blogId}), 1);
    EXPECT_EQ(p.lArtCount->text(), "Article 1 of 1");
}

TEST_F(EditorTest, SaveOnAnEmptyListKeepsWhatWasWritten)
{
    auto &p = open();
    // With no post listed, Save inserts the text as a new post of the blog.
    p.HTMLed2->setDocumentHTML("<p>written before any post existed</p>");
    p.SpeedButton1->click();
    EXPECT_EQ(count("select count(*) from articles where Blog_id = ? and Body = ?",
                    {host.blogId, "<p>written before any post existed</p>"}),
              1);
}

TEST_F(EditorTest, DeleteRemovesThePostAndItsTagsButNotItsCategories)
{
    const int first = addPost(host.blogId, "Doomed", "<p>first</p>");
    const int second = addPost(host.blogId, "Kept", "<p>second</p>");
    for (int id : {first, second}) {
        Db::Query("insert into tags (post_id, tag) values (?, 't1')", {id}).exec();
        Db::Query("insert into tags (post_id, tag) values (?, 't2')", {id}).exec();
        Db::Query("insert into categories (post_id, category) values (?, 'c')", {id}).exec();
    }
    auto &p = open();

    // The first answer is No, so nothing is deleted but the question is counted.
    host.boxes.answers = {MsgNo};
    p.SpeedButton2->click();
    EXPECT_EQ(count("select count(*) from articles"), 2);
    ASSERT_EQ(host.boxes.boxes.size(), 1);
    EXPECT_EQ(host.boxes.boxes[0].text, "Are you sure?");
    EXPECT_EQ(host.boxes.boxes[0].caption, "Delete Post");
    EXPECT_EQ(host.boxes.boxes[0].icon, MsgIcon::Warning);

    host.boxes.answers = {MsgYes};
    p.SpeedButton2->click();
    EXPECT_EQ(count("select count(*) from articles where Article_id = ?", {first}), 0);
    EXPECT_EQ(count("select count(*) from tags where post_id = ?", {first}), 0);
    // Deleting a post removes its tags but leaves its category rows, and the other post's tags
    // stay.
    EXPECT_EQ(count("select count(*) from categories where post_id = ?", {first}), 1);
    EXPECT_EQ(count("select count(*) from tags where post_id = ?", {second}), 2);
    EXPECT_EQ(host.balloonTexts(), QStringList{"Post \"Doomed\" has been deleted"});
    EXPECT_EQ(p.tbArticles.text("Title"), "Kept");
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "<p>second</p>");
    // The tag list shows the tags of the post that became current.
    EXPECT_EQ(p.lTags->count(), 2);
    EXPECT_EQ(host.queueRefreshes, 1);

    // on an empty list: asked, nothing deleted, views emptied, balloon with no title
    host.balloons.clear();
    Db::Query(QStringLiteral("delete from articles")).exec();
    // On the empty list, delete still asks and empties both views. The balloon names an empty
    // title, and the second post's two tag rows remain.
    p.setBlog(host.blogId);
    p.HTMLed2->setDocumentHTML("<p>left over</p>");
    host.boxes.answers = {MsgYes};
    p.SpeedButton2->click();
    EXPECT_EQ(p.HTMLed2->DocumentHTML(), "");
    EXPECT_EQ(p.Scintilla1->text(), "");
    EXPECT_EQ(host.balloonTexts(), QStringList{"Post \"\" has been deleted"});
    EXPECT_EQ(count("select count(*) from tags"), 2);
}

TEST_F(EditorTest, TagsAreAddedWithEnterAndRemovedWithDel)
{
    auto &p = open();
    // no post yet
    p.eTag->setText("early");
    // 13 is the Enter key code that eTagKeyPress acts on. With no post there is only the warning
    // and nothing is stored.
    p.eTagKeyPress(13);
    EXPECT_EQ(host.boxes.texts, QStringList{"Please, add a post first"});
    EXPECT_EQ(host.boxes.boxes[0].caption, "Warning");

    const int id = addPost(host.blogId, "One", "<p>first</p>");
    p.setBlog(host.blogId);
    // a post being edited
    host.boxes.clear();
    // Typing in the title puts the post into editing, and tags are refused until it is saved. The
    // Save below ends the editing.
    QTest::keyClicks(p.DBEdit7, "x");
    p.eTagKeyPress(13);
    EXPECT_EQ(host.boxes.texts, QStringList{"Please, save the post before to start adding tags"});
    p.SpeedButton1->click();

    host.boxes.clear();
    // A blank tag is ignored and a padded one is trimmed. The same tag entered twice is stored
    // twice, and the field is cleared after each tag.
    p.eTag->setText("   ");
    QTest::keyClick(p.eTag, Qt::Key_Return);
    EXPECT_EQ(count("select count(*) from tags"), 0);
    p.eTag->setText("  first tag ");
    QTest::keyClick(p.eTag, Qt::Key_Return);
    p.eTag->setText("second");
    QTest::keyClick(p.eTag, Qt::Key_Return);
    p.eTag->setText("second");
    QTest::keyClick(p.eTag, Qt::Key_Return);
    EXPECT_TRUE(host.boxes.boxes.isEmpty());
    EXPECT_EQ(p.eTag->text(), "");
    EXPECT_EQ(PostStore::postTags(id), QStringList({"first tag", "second", "second"}));
    EXPECT_EQ(p.lTags->count(), 3);

    // Deleting row 1 removes one of the two "second" entries.
    p.lTags->setCurrentRow(1);
    QTest::keyClick(p.lTags, Qt::Key_Delete);
    EXPECT_EQ(PostStore::postTags(id), QStringList({"first tag", "second"}));
    EXPECT_EQ(p.lTags->count(), 2);
    QTest::keyClick(p.lTags, Qt::Key_Delete);
    QTest::keyClick(p.lTags, Qt::Key_Delete);
    QTest::keyClick(p.lTags, Qt::Key_Delete);  // none left: nothing happens
    EXPECT_TRUE(PostStore::postTags(id).isEmpty());

    // entering the field shows the hint
    p.eTagEnter();
    EXPECT_EQ(host.balloons.last().text, "Type the tag and press Enter ");
    EXPECT_EQ(host.balloons.last().control, p.eTag);
}

TEST_F(EditorTest, MarkupThatOnceAbortedIsSavedFromTheSourceViewAndShownAgain)
{
    const char *inputs[] = {
        "<math><html><mi><table></table>",
        "<math><html><mi><table></table><head></head><body></body></mi></html></math>",
    };
    for (const char *input : inputs) {
        SCOPED_TRACE(input);
        // The old page is destroyed before the rows it shows are deleted.
        page.reset();
        Db::Query(QStringLiteral("delete from articles")).exec();
        const int id = addPost(host.blogId, "One", "<p>first</p>");
        auto &p = open();
        p.btnCode->click();
        p.Scintilla1->setText(QString::fromLatin1(input));
        p.SpeedButton1->click();
        const QString stored = field(id, "Body").toString();
        // Inside MathML, <html> is a MathML element like any other.
        EXPECT_EQ(stored, "<math><html><mi><table></table></mi></html></math>");
        // The stored post opens again as it was saved.
        p.setBlog(host.blogId);
        EXPECT_EQ(p.HTMLed2->DocumentHTML(), stored);
        EXPECT_FALSE(p.isModified());
    }
}
