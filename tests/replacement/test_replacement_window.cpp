// The replacement-list window over the sandbox database, and the replace
// command applied through a post editor page.
#include "EditorFixture.h"

#include "DataGrid.h"
#include "ReplacementCommand.h"
#include "Shell.h"
#include "TDBNavBrisel.h"
#include "THTMLed.h"
#include "Uflog.h"
#include "Ureplacement.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <Qsci/qsciscintilla.h>

namespace {

// Adds a second blog to the base fixture's one and opens the blogs table, whose current row
// decides which blog the window's lists show.
class ReplacementWindowTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();  // one blog, host.blogId
        otherBlog = addBlog(QStringLiteral("BL"));
        blogs.setKeyFields(QStringLiteral("Blog_id"));
        blogs.open();
        window = std::make_unique<TfReplacement>(host, blogs);
        window->openTables();
    }
    void TearDown() override
    {
        // The window is destroyed before the base tear-down, while the host and database it was
        // built on still exist.
        window.reset();
        EditorTest::TearDown();
    }

    // These helpers type into the edit and click the add button, going through the same checks and
    // boxes a user meets.
    void addWord(const QString &w)
    {
        window->eWord->setText(w);
        window->btnAddWordClick();
    }
    void addReplacement(const QString &w)
    {
        window->eReplacement->setText(w);
        window->btnAddReplacementClick();
    }
    void addLink(const QString &anchor, const QString &link)
    {
        window->eAnchor->setText(anchor);
        window->eLink->setText(link);
        window->btnAddLinkClick();
    }
    // Posts A, B and C with the body "<p>car</p>", and the rule car -> auto.
    void threeCarPostsAndCarToAuto()
    {
        addWord(QStringLiteral("car"));
        addReplacement(QStringLiteral("auto"));
        for (const char *title : {"A", "B", "C"})
            addPost(host.blogId, QString::fromLatin1(title), QStringLiteral("<p>car</p>"));
    }
    // Runs the query with bound values and returns its first column as strings, one per row.
    static QStringList column(const char *sql, std::initializer_list<QVariant> values = {})
    {
        Db::Query q(QString::fromLatin1(sql), values);
        q.exec();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    int otherBlog = 0;
    Data::TableDataset blogs{QStringLiteral("blogs")};
    std::unique_ptr<TfReplacement> window;
};

// Checks the title, the tab names and that each named control exists, then a few limits and
// navigator buttons.
TEST_F(ReplacementWindowTest, Controls)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Replace Synonyms and Links"));
    EXPECT_EQ(window->pgReplacement->tabText(0), QStringLiteral("Synonyms"));
    EXPECT_EQ(window->pgReplacement->tabText(1), QStringLiteral("Links"));
    for (const char *name : {"stBlog",
                             "eWord",
                             "btnAddWord",
                             "RxDBGrid20",
                             "DBNavBrisel1",
                             "eReplacement",
                             "btnAddReplacement",
                             "RxDBGrid3",
                             "DBNavBrisel2",
                             "eMax",
                             "udMax",
                             "eAnchor",
                             "eLink",
                             "AdvGlowButton1",
                             "btnAddLink",
                             "DBGrid3",
                             "DBNavBrisel3",
                             "Edit1",
                             "udMaxLink",
                             "Panel1",
                             "AdvGlowButton2",
                             "AdvGlowButton5",
                             "AdvGlowButton3"})
        EXPECT_NE(window->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    // The words spin box allows at most 100; the links maximum starts at 0.
    EXPECT_EQ(window->udMax->maximum(), 100);
    EXPECT_EQ(window->udMaxLink->value(), 0);
    TDBNavBrisel *nav = window->DBNavBrisel2;
    // The word list's navigator labels its post button Confirm, hides First and keeps Delete.
    EXPECT_EQ(nav->button(TDBNavBrisel::nbPost)->text(), QStringLiteral("Confirm"));
    EXPECT_TRUE(nav->button(TDBNavBrisel::nbFirst)->isHidden());
    EXPECT_FALSE(nav->button(TDBNavBrisel::nbDelete)->isHidden());
}

TEST_F(ReplacementWindowTest, AddingTerms)
{
    // The term is stored trimmed and the edit is cleared for the next one.
    addWord(QStringLiteral("  Car  "));
    EXPECT_EQ(column("select term from replace where Blog_id = ?", {host.blogId}), QStringList{"Car"});
    EXPECT_TRUE(window->eWord->text().isEmpty());

    // Present in another case: refused.
    addWord(QStringLiteral("CAR"));
    // The same term in another case is refused with a warning and not stored.
    ASSERT_EQ(host.boxes.boxes.size(), 1);
    EXPECT_EQ(host.boxes.boxes[0].text, QStringLiteral("A replacement is already present for CAR\r\nCan't add the keyword"));
    EXPECT_EQ(host.boxes.boxes[0].icon, MsgIcon::Warning);

    // Part of a stored term: asked first; No stops, Yes adds.
    addWord(QStringLiteral("ca"));
    // The question came with no answer queued and nothing was stored; queuing Yes lets the same
    // word in.
    ASSERT_EQ(host.boxes.boxes.size(), 2);
    EXPECT_TRUE(host.boxes.boxes[1].text.startsWith(QStringLiteral("A replacement which contains the term cais already")));
    host.boxes.answers = {MsgYes};
    addWord(QStringLiteral("ca"));
    EXPECT_EQ(column("select term from replace where Blog_id = ? order by replace_id", {host.blogId}),
              (QStringList{"Car", "ca"}));
    // The new term is the selected one, with its empty list.
    EXPECT_EQ(window->tbReplace.text(QStringLiteral("term")), QStringLiteral("ca"));
    // The new term is current, so the words list shows its zero words.
    EXPECT_EQ(window->tbReplaceWith.recordCount(), 0);

    // Another blog's terms neither refuse nor ask.
    blogs.last();
    // The other blog has no terms yet, so neither "car" nor "O'Neil" raises a box there.
    const int before = host.boxes.boxes.size();
    addWord(QStringLiteral("car"));
    addWord(QStringLiteral("O'Neil"));
    EXPECT_EQ(host.boxes.boxes.size(), before);
    EXPECT_EQ(column("select term from replace where Blog_id = ? order by replace_id", {otherBlog}),
              (QStringList{"car", "O'Neil"}));
    // "o'neil" matches "O'Neil" in this blog ignoring case, so one more box appears; the quote
    // does not disturb the check.
    addWord(QStringLiteral("o'neil"));
    EXPECT_EQ(host.boxes.boxes.size(), before + 1);
}

TEST_F(ReplacementWindowTest, AddingTermWithoutBlog)
{
    // With no blog rows, adding a term shows an error box and stores nothing.
    Db::Query(QStringLiteral("delete from blogs")).exec();
    blogs.refresh();
    addWord(QStringLiteral("car"));
    ASSERT_EQ(host.boxes.boxes.size(), 1);
    EXPECT_EQ(host.boxes.boxes[0].text, QStringLiteral("You must configure a blog first"));
    EXPECT_EQ(host.boxes.boxes[0].icon, MsgIcon::Error);
    EXPECT_EQ(column("select count(*) from replace"), QStringList{"0"});
    host.blogId = 0;
    // Showing the window with no blog id throws.
    EXPECT_THROW(window->FormShow(), Error);
}

TEST_F(ReplacementWindowTest, AddingReplacementWords)
{
    // With no term present, a word is refused.
    addReplacement(QStringLiteral("auto"));
    ASSERT_EQ(host.boxes.texts, QStringList{"Please, add a word first"});
    EXPECT_EQ(column("select count(*) from replacewith"), QStringList{"0"});

    addWord(QStringLiteral("car"));
    addReplacement(QStringLiteral("auto"));
    addReplacement(QString());  // an empty word is kept: it removes the term
    addWord(QStringLiteral("house"));
    addReplacement(QStringLiteral("home"));
    // The current term is "house", holding only "home"; moving to the first term shows car's two
    // words.
    EXPECT_EQ(window->tbReplaceWith.recordCount(), 1);
    window->tbReplace.first();
    EXPECT_EQ(window->tbReplaceWith.recordCount(), 2);
    // "car" has "auto" and an empty word, one of which is drawn, so either output passes.
    const QString out = window->ApplyReplacements(QStringLiteral("a car at house"), host.blogId);
    EXPECT_TRUE(out == QStringLiteral("a auto at home") || out == QStringLiteral("a  at home")) << out.toStdString();
    EXPECT_TRUE(window->eReplacement->text().isEmpty());
}

TEST_F(ReplacementWindowTest, DeletingATermTakesItsWords)
{
    addWord(QStringLiteral("car"));
    addReplacement(QStringLiteral("auto"));
    addReplacement(QStringLiteral("vehicle"));
    // Answering No to the delete question keeps the term and both its words.
    host.boxes.answers = {MsgNo};
    window->DBNavBrisel1->BtnClick(TDBNavBrisel::nbDelete);
    EXPECT_EQ(column("select count(*) from replacewith"), QStringList{"2"});
    host.boxes.answers = {MsgYes};
    window->DBNavBrisel1->BtnClick(TDBNavBrisel::nbDelete);
    // Yes removes the term, both its words and its row from the list.
    EXPECT_EQ(host.boxes.texts.last(), QStringLiteral("Delete record?"));
    EXPECT_EQ(column("select count(*) from replace"), QStringList{"0"});
    EXPECT_EQ(column("select count(*) from replacewith"), QStringList{"0"});
    EXPECT_EQ(window->tbReplace.recordCount(), 0);
}

TEST_F(ReplacementWindowTest, DeletingOneLinkOrWord)
{
    addWord(QStringLiteral("car"));
    addReplacement(QStringLiteral("auto"));
    addReplacement(QStringLiteral("vehicle"));
    addLink(QStringLiteral("shop"), QStringLiteral("https://x.test"));
    addLink(QStringLiteral("news"), QStringLiteral("https://y.test"));
    host.boxes.answers = {MsgYes, MsgYes};
    // Each navigator deletes only its current row: one of car's words and one link, while the term
    // stays.
    window->DBNavBrisel2->BtnClick(TDBNavBrisel::nbDelete);
    window->DBNavBrisel3->BtnClick(TDBNavBrisel::nbDelete);
    EXPECT_EQ(host.boxes.texts, (QStringList{"Delete record?", "Delete record?"}));
    EXPECT_EQ(column("select count(*) from replacewith"), QStringList{"1"});
    EXPECT_EQ(column("select count(*) from links"), QStringList{"1"});
    EXPECT_EQ(column("select count(*) from replace"), QStringList{"1"});
}

TEST_F(ReplacementWindowTest, AddingLinks)
{
    addLink(QStringLiteral("  "), QStringLiteral("https://x.test"));
    addLink(QStringLiteral("shop"), QStringLiteral("www.x.test"));
    EXPECT_EQ(host.boxes.texts,
              (QStringList{"The Anchor text can't be empty", "Your link should start with http:// or https://"}));
    // Anchor and address are stored trimmed; the address keeps its upper-case scheme.
    addLink(QStringLiteral(" shop "), QStringLiteral("  HTTPS://Shop.test/a  "));
    EXPECT_EQ(column("select anchor || '|' || link from links where Blog_id = ?", {host.blogId}),
              QStringList{"shop|HTTPS://Shop.test/a"});
    EXPECT_TRUE(window->eAnchor->text().isEmpty());
    EXPECT_TRUE(window->eLink->text().isEmpty());
    // "SHOP" matches the stored "shop" ignoring case, so it is refused and the list keeps one
    // link.
    addLink(QStringLiteral("SHOP"), QStringLiteral("http://other.test"));
    EXPECT_EQ(host.boxes.texts.last(), QStringLiteral("A replacement is already present for SHOP\r\nCan't add the keyword"));
    EXPECT_EQ(window->tbLinks.recordCount(), 1);
}

TEST_F(ReplacementWindowTest, OpeningTheTypedAddress)
{
    QStringList opened;
    const Shell::Opener previous = Shell::setOpener([&](const QString &a) { opened << a; });
    // With no address typed the button asks for one; a typed address is then opened trimmed,
    // through the opener set above.
    window->AdvGlowButton1Click();
    window->eLink->setText(QStringLiteral(" https://x.test "));
    window->AdvGlowButton1Click();
    Shell::setOpener(previous);
    EXPECT_EQ(host.boxes.texts, QStringList{"Please, type a valid url first"});
    EXPECT_EQ(opened, QStringList{"https://x.test"});
}

TEST_F(ReplacementWindowTest, ListsFollowTheCurrentBlog)
{
    addWord(QStringLiteral("car"));
    addLink(QStringLiteral("shop"), QStringLiteral("https://x.test"));
    // Moving to the other blog empties both lists; moving back shows the first blog's rows again.
    blogs.last();
    EXPECT_EQ(window->tbReplace.recordCount(), 0);
    EXPECT_EQ(window->tbLinks.recordCount(), 0);
    blogs.first();
    EXPECT_EQ(window->tbReplace.recordCount(), 1);
    EXPECT_EQ(window->tbLinks.recordCount(), 1);
}

TEST_F(ReplacementWindowTest, ApplyButtons)
{
    // The words maximum is 4 and the links maximum 2; each question uses the one of the current
    // tab.
    window->udMax->setValue(4);
    window->udMaxLink->setValue(2);
    window->pgReplacement->setCurrentWidget(window->tabLinks);
    // No answer is queued, so the question is declined and the result stays 0.
    window->AdvGlowButton2Click();  // No
    EXPECT_EQ(host.boxes.boxes.last().text,
              QStringLiteral("You are about to apply links replacement (first 2 anchor(s) in the post) to ALL the "
                             "posts of the current blog: \r\n\r\nContinue?"));
    EXPECT_EQ(host.boxes.boxes.last().caption, QStringLiteral("Ready?"));
    EXPECT_EQ(window->result(), 0);
    host.boxes.answers = {MsgYes};
    window->AdvGlowButton2Click();
    EXPECT_EQ(window->result(), TfReplacement::ApplyAll);

    window->pgReplacement->setCurrentWidget(window->tabSynonims);
    host.boxes.answers = {MsgYes};
    window->AdvGlowButton5Click();
    EXPECT_TRUE(host.boxes.boxes.last().text.contains(QStringLiteral("(first 4 word(s) in the post) to the current post")));
    EXPECT_EQ(window->result(), TfReplacement::ApplyCurrent);
    // The close button sets Close, and so does rejecting the window after the result was reset.
    window->AdvGlowButton3Click();
    EXPECT_EQ(window->result(), TfReplacement::Close);
    window->setResult(0);
    window->reject();
    EXPECT_EQ(window->result(), TfReplacement::Close);
}

TEST_F(ReplacementWindowTest, HelpKey)
{
    window->show();
    // F1 on the links grid or on the link edit opens help for eWord, whose helpKeyword names the
    // page.
    QTest::keyClick(window->DBGrid3, Qt::Key_F1);
    QTest::keyClick(window->eLink, Qt::Key_F1);
    EXPECT_EQ(host.helpPages, (QList<QWidget *>{window->eWord, window->eWord}));
    EXPECT_EQ(window->eWord->property("helpKeyword").toString(), QStringLiteral("Replacement-Tool.htm"));
}

// --- the replace command on the post editor ---------------------------------

TEST_F(ReplacementWindowTest, ApplyToAllPostsRewritesTheEditorPostsOfTheBlog)
{
    addWord(QStringLiteral("car"));
    addReplacement(QStringLiteral("auto"));
    // A and B are the blog's posts; the post with status "R" and the other blog's post must come
    // out unchanged.
    const int a = addPost(host.blogId, QStringLiteral("A"), QStringLiteral("<p>my car</p>"));
    const int b = addPost(host.blogId, QStringLiteral("B"), QStringLiteral("<p>car car</p>"));
    const int queued = addPost(host.blogId, QStringLiteral("Q"), QStringLiteral("<p>car</p>"), QStringLiteral("R"));
    const int foreign = addPost(otherBlog, QStringLiteral("F"), QStringLiteral("<p>car</p>"));
    TPostEditor &editor = open();
    // Starting on the last row checks that the editor returns to the first row afterwards.
    editor.tbArticles.last();

    TfLog busy;
    // The progress counted 2 of 2, so only A and B were rewritten.
    ReplacementCommand::apply(TfReplacement::ApplyAll, *window, editor, host, host.blogId, &busy);
    EXPECT_FALSE(busy.isVisible());
    EXPECT_FALSE(busy.busyCursor());
    // the last step of the progress it showed
    EXPECT_EQ(busy.text(), QStringLiteral("Applying replacements and links... 2 of 2"));
    EXPECT_TRUE(field(a, QStringLiteral("Body")).toString().contains(QStringLiteral("my auto")));
    EXPECT_TRUE(field(b, QStringLiteral("Body")).toString().contains(QStringLiteral("auto auto")));
    EXPECT_EQ(field(queued, QStringLiteral("Body")).toString(), QStringLiteral("<p>car</p>"));
    EXPECT_EQ(field(foreign, QStringLiteral("Body")).toString(), QStringLiteral("<p>car</p>"));
    // The first post is shown again, unchanged against what is stored.
    EXPECT_EQ(editor.tbArticles.currentRow(), 0);
    EXPECT_TRUE(editor.HTMLed2->DocumentHTML().contains(QStringLiteral("my auto")));
    EXPECT_FALSE(editor.isModified());
    // The dataset's scroll and post handlers are set again once apply returns.
    EXPECT_TRUE(editor.tbArticles.beforeScroll && editor.tbArticles.afterScroll && editor.tbArticles.beforePost);
}

// While the bodies go through the editor control and the busy window lets
// window messages run, no write lock is held: another connection (the
// Poster Engine marking a sent post) can write at every moment of it.
TEST_F(ReplacementWindowTest, ApplyToAllPostsHoldsNoWriteLockWhileMessagesRun)
{
    threeCarPostsAndCarToAuto();
    TPostEditor &editor = open();
    int probes = 0, locked = 0;
    {
        // A second connection to the same file, with zero busy timeout so that a held lock fails
        // at once instead of waiting.
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        probe.setDatabaseName(box.databaseFile());
        probe.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(probe.open());
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QSqlQuery q(probe);
            ++probes;
            // begin immediate takes the write lock if it is free; rolling back releases it
            // straight away.
            if (q.exec(QStringLiteral("begin immediate")))
                q.exec(QStringLiteral("rollback"));
            else
                ++locked;
        });
        // A zero interval fires each time the event loop runs during apply.
        timer.start(0);
        TfLog busy;
        ReplacementCommand::apply(TfReplacement::ApplyAll, *window, editor, host, host.blogId, &busy);
        timer.stop();
        probe.close();
    }
    // Removed only after the block, when no handle to the connection remains.
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    // More than two probes shows the loop ran repeatedly during apply, and none of them found the
    // lock taken.
    EXPECT_GT(probes, 2);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from articles where Body like '%auto%'")).toInt(), 3);
}

// The user's keys and clicks are held while the posts are rewritten, except
// for a box that pops up meanwhile (the Poster Engine's question, an error):
// the loop waits inside it, so it must take its answer.
TEST_F(ReplacementWindowTest, ApplyToAllPostsLetsABoxShownMeanwhileBeAnswered)
{
    threeCarPostsAndCarToAuto();
    TPostEditor &editor = open();
    TfLog busy;
    bool shown = false, heldKeyReached = false;
    int answer = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Acts once, as soon as the busy window shows a step count such as "1 of 3".
        if (shown || !busy.text().contains(QStringLiteral(" of ")))
            return;
        shown = true;
        // A key typed into the post list meanwhile is held back.
        const int rowBefore = editor.tbArticles.currentRow();
        // Down is sent to the post grid; a moved row would mean the key was not held.
        QTest::keyClick(editor.RxDBGrid1, Qt::Key_Down);
        heldKeyReached = editor.tbArticles.currentRow() != rowBefore;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("A question"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        // A queued Return answers the box with its default Ok; the 3-second timer closes it with
        // -1 if Return never reaches it.
        QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
        QTimer::singleShot(3000, &box, [&box] { box.done(-1); });  // unanswered: the test goes on
        // exec runs its own event loop inside the one that apply is waiting in.
        answer = box.exec();
    });
    poll.start(0);
    ReplacementCommand::apply(TfReplacement::ApplyAll, *window, editor, host, host.blogId, &busy);
    poll.stop();
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, QMessageBox::Ok);
    EXPECT_FALSE(heldKeyReached);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from articles where Body like '%auto%'")).toInt(), 3);
}

TEST_F(ReplacementWindowTest, ApplyToAllPostsKeepsWordsOfOtherScriptsAndMarkupWhole)
{
    // Each term tests a word edge: the start of a Cyrillic word, a name before an accented letter,
    // an entity name, and a word inside a script.
    addWord(QStringLiteral("кот"));
    addReplacement(QStringLiteral("пёс"));
    addWord(QStringLiteral("Jos"));
    addReplacement(QStringLiteral("Joe"));
    addWord(QStringLiteral("copy"));
    addReplacement(QStringLiteral("duplicate"));
    addWord(QStringLiteral("car"));
    addReplacement(QStringLiteral("auto"));
    const int a = addPost(host.blogId, QStringLiteral("A"),
                          QStringLiteral("<p>который кот, José Jos, &copy; 2024 copy</p>"
                                         "<script>var car = 1;</script><p>car</p>"));
    TPostEditor &editor = open();
    // A null busy window is accepted: the apply runs without showing progress.
    ReplacementCommand::apply(TfReplacement::ApplyAll, *window, editor, host, host.blogId, nullptr);
    const QString body = field(a, QStringLiteral("Body")).toString();
    // Only whole words are replaced, and the script's "car" stays while the paragraph's becomes
    // "auto".
    for (const char *kept : {"который пёс", "José Joe", "2024 duplicate", "var car = 1;", "<p>auto</p>"})
        EXPECT_TRUE(body.contains(QString::fromUtf8(kept))) << kept << " in " << body.toStdString();
    for (const char *gone : {"пёсорый", "Joeé", "&duplicate", "var auto"})
        EXPECT_FALSE(body.contains(QString::fromUtf8(gone))) << gone << " in " << body.toStdString();
}

TEST_F(ReplacementWindowTest, ApplyToAllPostsOffersTheChangedPostFirst)
{
    addLink(QStringLiteral("shop"), QStringLiteral("https://x.test"));
    window->pgReplacement->setCurrentWidget(window->tabLinks);
    const int a = addPost(host.blogId, QStringLiteral("A"), QStringLiteral("<p>old</p>"));
    TPostEditor &editor = open();
    // Typing into both editors makes the current post differ from what is stored.
    editor.HTMLed2->setDocumentHTML(QStringLiteral("<p>my shop</p>"));
    editor.Scintilla1->setText(editor.HTMLed2->DocumentHTML());
    host.boxes.answers = {MsgYes};
    // Yes answers the save question, so the edited text is stored first and then rewritten, as the
    // link in it shows.
    ReplacementCommand::apply(TfReplacement::ApplyAll, *window, editor, host, host.blogId, nullptr);
    EXPECT_EQ(host.boxes.texts, QStringList{"Current post has been modified. Do you want to save it?"});
    EXPECT_TRUE(field(a, QStringLiteral("Body")).toString().contains(QStringLiteral("<a href=\"https://x.test\">shop</a>")));
}

TEST_F(ReplacementWindowTest, ApplyToAllPostsIsAllOrNothing)
{
    addWord(QStringLiteral("car"));
    addReplacement(QStringLiteral("auto"));
    const int a = addPost(host.blogId, QStringLiteral("A"), QStringLiteral("<p>car</p>"));
    const int b = addPost(host.blogId, QStringLiteral("B"), QStringLiteral("<p>car</p>"));
    TPostEditor &editor = open();
    // The second post cannot be stored.
    Db::Query(QStringLiteral("create temp trigger refuse before update on articles when old.Title = 'B' "
                             "begin select raise(abort, 'disk full'); end"))
        .exec();
    // The trigger aborts B's update, so apply throws.
    EXPECT_THROW(ReplacementCommand::apply(TfReplacement::ApplyAll, *window, editor, host, host.blogId, nullptr), Error);
    // A's body is unchanged too: all updates of one apply are undone together.
    EXPECT_EQ(field(a, QStringLiteral("Body")).toString(), QStringLiteral("<p>car</p>"));
    EXPECT_EQ(field(b, QStringLiteral("Body")).toString(), QStringLiteral("<p>car</p>"));
    EXPECT_EQ(editor.tbArticles.text(QStringLiteral("Body")), QStringLiteral("<p>car</p>"));
    // The editor is left in browse mode with its handlers set and its HTML editor shown.
    EXPECT_EQ(editor.tbArticles.state(), Data::State::Browse);
    EXPECT_TRUE(editor.tbArticles.beforeScroll && editor.tbArticles.afterScroll && editor.tbArticles.beforePost);
    EXPECT_FALSE(editor.HTMLed2->isHidden());
}

TEST_F(ReplacementWindowTest, ApplyToCurrentPostChangesOnlyTheEditor)
{
    addWord(QStringLiteral("car"));
    addReplacement(QStringLiteral("auto"));
    const int a = addPost(host.blogId, QStringLiteral("A"), QStringLiteral("<p>car</p>"));
    TPostEditor &editor = open();
    // Both editor views get the rewritten text and the post is marked modified, while the stored
    // body is untouched.
    ReplacementCommand::apply(TfReplacement::ApplyCurrent, *window, editor, host, host.blogId, nullptr);
    EXPECT_TRUE(editor.HTMLed2->DocumentHTML().contains(QStringLiteral("auto")));
    EXPECT_TRUE(editor.Scintilla1->text().contains(QStringLiteral("auto")));
    EXPECT_EQ(field(a, QStringLiteral("Body")).toString(), QStringLiteral("<p>car</p>"));
    EXPECT_TRUE(editor.isModified());

    // Close applies nothing to the post.
    ReplacementCommand::apply(TfReplacement::Close, *window, editor, host, host.blogId, nullptr);
    EXPECT_EQ(field(a, QStringLiteral("Body")).toString(), QStringLiteral("<p>car</p>"));
}

}  // namespace
