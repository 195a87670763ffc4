// The text-file import window driven as a user would, storing posts in a
// sandbox database for a fake main window.
#include "EditorFixture.h"
#include "ImportRun.h"
#include "ManageDates.h"
#include "THTMLed.h"
#include "TextImportCommand.h"
#include "Ufcat.h"
#include "Ufinterval.h"
#include "Uftags.h"
#include "Uimporttxt.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QTest>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QGroupBox>
#include <QCheckBox>
#include <QProgressBar>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>

#include "DataControls.h"

namespace {

// Drives the text-file import window as a user would, on top of EditorTest's sandbox and host.
// SetUp creates an "in" folder, the import window, and the category, tag and interval dialogs, and
// binds them to the window with setContext. The category dialog gets a loader that fills its tree
// with the unchecked, checkable nodes News and Tech, so index 1 is always Tech. Helpers write
// files into the folder, select list entries by name, run a script in the window opened for the
// host's blog, and click Import with queued answers. Tests check the recorded boxes and the rows
// in articles, tags and categories.
class ImportWindowTest : public EditorTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, because the folder and dialogs below use its sandbox and
        // host.
        EditorTest::SetUp();
        folder = box.file(QStringLiteral("in"));
        // The folder must exist before writeFile creates files in it.
        QDir().mkpath(folder);
        window = std::make_unique<TfImportTxt>();
        cat = std::make_unique<TfCat>(host, [this](QTreeWidget *tree, QWidget *) {
            tree->clear();
            for (const char *name : {"News", "Tech"}) {
                auto *node = new QTreeWidgetItem(tree, {QString::fromLatin1(name)});
                node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
                node->setCheckState(0, Qt::Unchecked);
            }
        });
        tags = std::make_unique<TfTags>(host);
        interval = std::make_unique<TfInterval>(host.boxes);
        // The window must have its context before run opens it.
        window->setContext(&host, interval.get(), cat.get(), tags.get());
    }
    void TearDown() override
    {
        // The window is destroyed before the base teardown releases what it was bound to.
        window.reset();
        EditorTest::TearDown();
    }

    void writeFile(const QString &name, const QByteArray &content)
    {
        // The file is closed when f goes out of scope, so content is on disk before the window
        // lists it.
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void select(const QStringList &names)
    {
        // setFolder reads the folder again, so files written since are listed. Names that are not
        // listed are ignored.
        window->setFolder(folder);
        window->files->clearSelection();
        for (int i = 0; i < window->files->count(); ++i)
            if (names.contains(window->files->item(i)->text()))
                window->files->item(i)->setSelected(true);
    }
    // Opens the window for the blog, runs what the user does, then closes it.
    void run(const std::function<void()> &user) { TestSupport::runImportWindow(*window, host.blogId, user); }
    // Clicks Import with the given answers to its questions.
    void import(std::initializer_list<int> answers)
    {
        // The answers are used in order by the questions this click asks.
        host.boxes.answers.assign(answers);
        window->btnImportClick();
    }
    static QStringList rows(const QString &sql, std::initializer_list<QVariant> values = {})
    {
        // Each row comes back as one string, with NULL shown as "<null>" in the tests below.
        return TestSupport::queryRows(sql, values);
    }

    QString folder;
    std::unique_ptr<TfImportTxt> window;
    std::unique_ptr<TfCat> cat;
    std::unique_ptr<TfTags> tags;
    std::unique_ptr<TfInterval> interval;
};

}  // namespace

TEST_F(ImportWindowTest, ImportsTheSelectedFilesOfABloggerBlogWithTagsAndDates)
{
    // a.txt's first line is the title, and blank lines separate paragraphs. b.txt starts with a
    // UTF-8 BOM, and its title keeps the leading spaces. empty.txt has no title and is skipped;
    // skip.txt is listed but not selected; notes.md is not listed.
    writeFile(QStringLiteral("a.txt"), "Title\r\n\r\nPara one\r\nstill one\r\n\r\nPara two\r\n");
    writeFile(QStringLiteral("b.txt"), "\xEF\xBB\xBF  Second\nbody\n");
    writeFile(QStringLiteral("empty.txt"), "");
    writeFile(QStringLiteral("skip.txt"), "Not selected\r\n");
    writeFile(QStringLiteral("notes.md"), "not a text file\r\n");
    tags->lTag->addItems({QStringLiteral("t1"), QStringLiteral("t2")});

    run([&] {
        EXPECT_EQ(window->stBlog->text(), QStringLiteral("Import files for blog: My blog"));
        EXPECT_EQ(window->btnCat->text(), QStringLiteral("Tags"));
        EXPECT_TRUE(window->btnTag->isHidden()) << "a second picker only for WordPress";
        EXPECT_FALSE(window->btnStop->isEnabled());
        select({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("empty.txt")});
        // Four .txt files: a, b, empty and skip.
        EXPECT_EQ(window->files->count(), 4) << "only the .txt files are listed";
        EXPECT_EQ(window->lNumber->text(), QStringLiteral("3 files selected"));

        // The tags of a Blogger blog come from the first picker.
        QTimer::singleShot(0, tags.get(), [&] { tags->AdvGlowButton1Click(); });
        // The zero-delay timer fires inside the tag dialog opened by this click and accepts t1 and
        // t2 as the window's category list.
        window->btnCatClick();
        EXPECT_EQ(window->categoryList, QStringList({QStringLiteral("t1"), QStringLiteral("t2")}));

        window->CheckBox1->setChecked(true);
        window->CheckBox1Click();
        EXPECT_TRUE(window->btnSelect->isEnabled());
        // With these rules the first post is dated 2026-03-10 and the second 2026-03-12, as the
        // rows below expect.
        window->publishingRules = std::make_unique<ManageDates>(QDate(2026, 3, 10), 1, 1, 2, 2);
        import({MsgYes});
        // Two of the three selected files are stored, and the skipped file does not advance the
        // bar.
        EXPECT_EQ(window->progress->value(), 2) << "the skipped file does not count";
        EXPECT_EQ(window->progress->maximum(), 3);
        EXPECT_EQ(window->StatusBar1->currentMessage(), QStringLiteral("Done!"));
    });

    ASSERT_FALSE(host.boxes.boxes.isEmpty());
    EXPECT_EQ(host.boxes.boxes.first().caption, QStringLiteral("Ready?"));
    EXPECT_EQ(
        host.boxes.boxes.first().text,
        QStringLiteral("You are about to import 3 files into the blog: Test blog\r\nTags: \r\nt1\r\nt2\r\n\r\nContinue?"));
    EXPECT_TRUE(host.boxes.texts.contains(
        QStringLiteral("No title found for the file: empty.txt. File is empty? \r\nSkipping it...")));
    EXPECT_EQ(host.boxes.texts.last(), QStringLiteral("Done"));
    EXPECT_EQ(window->progress->value(), 0) << "closing resets the progress";

    const QString blog = QString::number(host.blogId);
    // Each paragraph is wrapped in <p> and keeps its CRLF line breaks. The expected text goes
    // through the window's own NormalizeHTML, so the comparison follows its rules.
    const QString bodyA =
        window->NormalizeHTML(QStringLiteral("<p>\r\nPara one\r\nstill one\r\n</p><p>\r\nPara two</p>\r\n"));
    const QString bodyB = window->NormalizeHTML(QStringLiteral("<p>\r\nbody</p>\r\n"));
    EXPECT_EQ(
        rows(QStringLiteral("select Blog_id, Title, Body, PublishOn, Source, Status from articles order by Article_id")),
        QStringList(
            {blog + "|Title|" + bodyA + "|2026-03-10|a.txt|N", blog + "|  Second|" + bodyB + "|2026-03-12|b.txt|N"}));
    EXPECT_EQ(rows(QStringLiteral(
                  "select a.Source, t.tag from tags t join articles a on a.Article_id = t.post_id order by t.rowid")),
              QStringList({"a.txt|t1", "a.txt|t2", "b.txt|t1", "b.txt|t2"}));
    // A Blogger blog stores its picks as tags only, never as categories.
    EXPECT_EQ(count(QStringLiteral("select count(*) from categories")), 0);
    EXPECT_EQ(window->publishingRules, nullptr) << "closing drops the rules";
    EXPECT_TRUE(window->CheckBox1->isChecked()) << "the rules box keeps its state";
}

TEST_F(ImportWindowTest, WordPressPostsGetCategoriesAndTagsAndFileNameTitles)
{
    host.blogType = QStringLiteral("WP");
    writeFile(QStringLiteral("report.final.txt"), "line one\nline two\n");
    tags->lTag->addItem(QStringLiteral("tag"));
    run([&] {
        EXPECT_EQ(window->btnCat->text(), QStringLiteral("Categories"));
        EXPECT_FALSE(window->btnTag->isHidden());
        // A file-name title drops only the last extension: "report.final.txt" gives
        // "report.final".
        window->rgTitleButtons->button(0)->setChecked(true);  // "File Name"
        // In "New line" mode each line becomes its own paragraph, as the expected body shows.
        window->newParButtons->button(1)->setChecked(true);  // "New line"
        select({QStringLiteral("report.final.txt")});
        // The refresh fills News and Tech, Tech is checked, and Stop closes the dialog with Tech
        // picked, as the stored category shows.
        QTimer::singleShot(0, cat.get(), [&] {
            cat->btnRefreshCatsClick();
            cat->toggleNode(cat->TV->topLevelItem(1));  // Tech
            cat->btnStopClick();
        });
        window->btnCatClick();
        QTimer::singleShot(0, tags.get(), [&] { tags->AdvGlowButton1Click(); });
        window->btnTagClick();
        import({MsgYes});
    });
    EXPECT_EQ(host.boxes.boxes.first().text,
              QStringLiteral("You are about to import 1 files into the blog: Test blog\r\nCategories: \r\nTech\r\n\r\n"
                             "Tags: \r\ntag\r\n\r\nContinue?"));
    EXPECT_EQ(rows(QStringLiteral("select Title, Body, PublishOn from articles")),
              QStringList(
                  {"report.final|" + window->NormalizeHTML(QStringLiteral("<p>line one</p><p>line two</p>")) + "|<null>"}));
    EXPECT_EQ(rows(QStringLiteral("select category from categories")), QStringList({"Tech"}));
    EXPECT_EQ(rows(QStringLiteral("select tag from tags")), QStringList({"tag"}));
}

TEST_F(ImportWindowTest, RefusesAnEmptySelectionAndRulesNotDefined)
{
    writeFile(QStringLiteral("a.txt"), "A\r\n");
    run([&] {
        // Listing the folder without selecting anything makes the first click stop at "Attention".
        window->setFolder(folder);
        import({});
        // The rules box is checked with no rules defined, so the second click stops at "Warning".
        window->CheckBox1->setChecked(true);
        window->CheckBox1Click();
        select({QStringLiteral("a.txt")});
        import({});
        window->CheckBox1->setChecked(false);
        window->CheckBox1Click();
        import({MsgNo});  // the question answered No: nothing
    });
    // The three clicks record exactly the two refusals and the Ready question answered No, and
    // nothing is stored.
    ASSERT_EQ(host.boxes.boxes.size(), 3);
    EXPECT_EQ(host.boxes.boxes[0].text, QStringLiteral("Please, select at least one file to import"));
    EXPECT_EQ(host.boxes.boxes[0].caption, QStringLiteral("Attention"));
    EXPECT_EQ(host.boxes.boxes[1].text, QStringLiteral("Please, define the publishing rules or uncheck the control"));
    EXPECT_EQ(host.boxes.boxes[1].caption, QStringLiteral("Warning"));
    EXPECT_EQ(host.boxes.boxes[2].caption, QStringLiteral("Ready?"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 0);
}

TEST_F(ImportWindowTest, AsksBeforeImportingAFileOfTheSameNameAgainIntoTheSameBlog)
{
    writeFile(QStringLiteral("a.txt"), "A\r\nbody\r\n");
    run([&] {
        select({QStringLiteral("a.txt")});
        import({MsgYes});
    });
    // The duplicate check is per blog and by source file name.
    const int first = host.blogId;
    // Another blog: no question.
    host.blogId = addBlog(QStringLiteral("BL"));
    host.boxes.clear();
    run([&] {
        select({QStringLiteral("a.txt")});
        import({MsgYes});
    });
    EXPECT_FALSE(host.boxes.texts.join('\n').contains(QStringLiteral("There is another file")));
    // The first blog again: asked, No skips, Yes stores a second copy.
    host.blogId = first;
    host.boxes.clear();
    run([&] {
        select({QStringLiteral("a.txt")});
        import({MsgYes, MsgNo});
        import({MsgYes, MsgYes});
    });
    const QString question = QStringLiteral("There is another file loaded from a.txt already saved in the database for "
                                            "the current blog. Would you like to load again (duplicated) ?");
    EXPECT_EQ(host.boxes.texts.count(question), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles where Blog_id = ?"), {first}), 2);
    // The first blog holds 2 copies and the other blog 1, which makes 3.
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 3);
}

TEST_F(ImportWindowTest, AFileThatCannotBeReadIsReportedAndTheRunGoesOn)
{
    writeFile(QStringLiteral("a.txt"), "A\r\n");
    writeFile(QStringLiteral("gone.txt"), "B\r\n");
    run([&] {
        select({QStringLiteral("a.txt"), QStringLiteral("gone.txt")});
        // The file is removed after it was listed and selected, so its read fails during the run.
        QFile::remove(QDir(folder).filePath(QStringLiteral("gone.txt")));
        import({MsgYes});
    });
    const QStringList texts = host.boxes.texts;
    // The four texts are the Ready question, the read error, the untitled skip and "Done".
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("The following error occurred while reading from file gone.txt:\r\n")))
        << texts[1].toStdString();
    EXPECT_EQ(host.boxes.boxes[1].caption, QStringLiteral("Error"));
    // A file that could not be read is then treated as empty and skipped.
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("No title found for the file: gone.txt")));
    EXPECT_EQ(texts.last(), QStringLiteral("Done"));
    EXPECT_EQ(rows(QStringLiteral("select Source from articles")), QStringList({"a.txt"}));
}

TEST_F(ImportWindowTest, AStoringErrorIsShownAndTheNextFileIsStored)
{
    writeFile(QStringLiteral("a.txt"), "A\r\n");
    writeFile(QStringLiteral("b.txt"), "B\r\n");
    // A trigger refuses the first post only.
    Db::Query(QStringLiteral("create trigger refuse before insert on articles when new.Source = 'a.txt' "
                             "begin select raise(abort, 'refused by the test'); end"))
        .exec();
    tags->lTag->addItem(QStringLiteral("t"));
    run([&] {
        select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        QTimer::singleShot(0, tags.get(), [&] { tags->AdvGlowButton1Click(); });
        window->btnCatClick();
        import({MsgYes});
        EXPECT_EQ(window->progress->value(), 2) << "a storing error counts as done";
        EXPECT_EQ(window->StatusBar1->currentMessage(), QStringLiteral("Done!"));
    });
    const QStringList errors = host.boxes.texts.filter(QStringLiteral("Error in saving file in db: "));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("refused by the test")));
    EXPECT_EQ(rows(QStringLiteral("select Source from articles")), QStringList({"b.txt"}));
    // The refused post leaves no tag row; only b.txt has its tag.
    EXPECT_EQ(count(QStringLiteral("select count(*) from tags")), 1) << "no tag row without its post";
}

TEST_F(ImportWindowTest, StopAndCloseDuringARunEndItBeforeTheNextFile)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeFile(QString::fromLatin1(name), "T\r\n");
    run([&] {
        select({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        // Clicked while the first file loads (the status line lets events run).
        QTimer::singleShot(0, window.get(), [&] { window->btnStopClick(); });
        import({MsgYes});
        EXPECT_EQ(window->StatusBar1->currentMessage(), QStringLiteral("Stopped"));
        EXPECT_EQ(host.boxes.texts.last(), QStringLiteral("Stopped!"));
        EXPECT_TRUE(window->btnImport->isEnabled());
        EXPECT_TRUE(window->btnStop->isEnabled());
        EXPECT_TRUE(window->Panel1->isEnabled());
    });
    // Only a.txt was stored.
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 1);

    // Close with publishing rules set: the run ends first, then the window closes.
    Db::Query(QStringLiteral("delete from articles")).exec();
    run([&] {
        select({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        window->CheckBox1->setChecked(true);
        // The rules start at 2026-01-01, so the one stored post shows that the run ended after the
        // first file.
        window->publishingRules = std::make_unique<ManageDates>(QDate(2026, 1, 1), 1, 1, 1, 1);
        // Cancel clicked during the run ends the run before the next file and then closes the
        // window.
        QTimer::singleShot(0, window.get(), [&] { window->btnCancelClick(); });
        import({MsgYes});
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(rows(QStringLiteral("select PublishOn from articles")), QStringList({"2026-01-01"}));
}

TEST_F(ImportWindowTest, PublishingRulesComeFromTheIntervalDialog)
{
    run([&] {
        window->CheckBox1->setChecked(true);
        window->CheckBox1Click();
        // The blog and max-date labels are hidden in this dialog. The from/to values give the
        // label "From 1 to 3 every 2 to 5 days".
        QTimer::singleShot(0, interval.get(), [&] {
            EXPECT_TRUE(interval->lBlog->isHidden());
            EXPECT_TRUE(interval->lMaxDate->isHidden());
            interval->postto->setValue(3);
            interval->postfrom->setValue(1);
            interval->giornito->setValue(5);
            interval->giornifrom->setValue(2);
            interval->date->setDate(QDate(2026, 5, 1));
            interval->btnApplyClick();
        });
        window->btnSelectClick();
        EXPECT_EQ(window->Label2->text(), QStringLiteral("From 1 to 3 every 2 to 5 days"));
        ASSERT_NE(window->publishingRules, nullptr);
        EXPECT_EQ(window->publishingRules->currentDate(), QDate(2026, 5, 1));
        // Cancel keeps the rules; clearing the box drops them.
        QTimer::singleShot(0, interval.get(), [&] { interval->btnCancelClick(); });
        window->btnSelectClick();
        EXPECT_NE(window->publishingRules, nullptr);
        // Unchecking the box drops the rules, resets the label and disables the Select button.
        window->CheckBox1->setChecked(false);
        window->CheckBox1Click();
        EXPECT_EQ(window->publishingRules, nullptr);
        EXPECT_EQ(window->Label2->text(), QStringLiteral("No Rules"));
        EXPECT_FALSE(window->btnSelect->isEnabled());
    });
}

TEST_F(ImportWindowTest, EditorCommandSavesTheChangedPostImportsAndReloadsThePostList)
{
    writeFile(QStringLiteral("a.txt"), "Imported\r\nbody\r\n");
    const int existing = addPost(host.blogId, QStringLiteral("Existing"), QStringLiteral("<p>old</p>"));
    TPostEditor &editor = open();
    ASSERT_EQ(editor.tbArticles.recordCount(), 1);
    editor.HTMLed2->setDocumentHTML(QStringLiteral("<p>typed, not saved</p>"));
    // This answer goes to the question about the modified post, which openTextImport asks before
    // it opens the window.
    host.boxes.answers.assign({MsgYes});  // "Current post has been modified..."
    // The command uses this shared instance, so the folder is set on it beforehand.
    TfImportTxt *shared = TfImportTxt::instance();
    shared->setFolder(folder);
    // Runs inside the window that openTextImport opens. It selects every file, imports with Yes,
    // sees the list refreshed to 2 rows before closing, and cancels.
    QTimer::singleShot(0, shared, [&] {
        for (int i = 0; i < shared->files->count(); ++i)
            shared->files->item(i)->setSelected(true);
        host.boxes.answers.assign({MsgYes});
        shared->btnImportClick();
        EXPECT_EQ(editor.tbArticles.recordCount(), 2) << "the list is refreshed at the end of the run";
        shared->btnCancelClick();
    });
    openTextImport(host, editor);
    EXPECT_EQ(field(existing, QStringLiteral("Body")).toString(), QStringLiteral("<p>typed, not saved</p>"))
        << "the changed post was offered for saving before the import";
    EXPECT_EQ(editor.tbArticles.recordCount(), 2);
    EXPECT_EQ(editor.HTMLed2->DocumentHTML(), editor.tbArticles.text(QStringLiteral("Body")))
        << "the editor shows the current post as stored";
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles where Title = 'Imported' and Status = 'N'")), 1);
    // The command leaves the category and tag dialogs in these globals, so the test deletes them
    // together with the shared window.
    ASSERT_NE(fCat, nullptr);
    ASSERT_NE(fTags, nullptr);
    delete shared;
    delete fCat;
    delete fTags;

    // With no current blog, the command throws instead of opening the window.
    host.blogId = 0;
    EXPECT_THROW(openTextImport(host, editor), Error);
}

TEST_F(ImportWindowTest, F1OpensTheHelpPageOfTheFolderTree)
{
    writeFile(QStringLiteral("a.txt"), "A\r\n");
    run([&] {
        select({QStringLiteral("a.txt")});
        // F1 on the file list reports the folder tree as the help page, and its helpKeyword names
        // the page.
        QTest::keyClick(window->files, Qt::Key_F1);
        ASSERT_EQ(host.helpPages.size(), 1);
        EXPECT_EQ(host.helpPages[0], window->DirectoryListBox1);
        EXPECT_EQ(window->DirectoryListBox1->property("helpKeyword").toString(), QStringLiteral("Import-from-Files.htm"));
    });
}
