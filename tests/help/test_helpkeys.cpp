// F1 in every window of the program, built and wired as the program does it:
// each control with a help key opens the page of its window's help keyword;
// Ctrl+S from every control of the posts panel saves the post.
#include "Database.h"
#include "Pickers.h"
#include "ProgramWindows.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "Shell.h"
#include "TPostEditor.h"
#include "TestSupport.h"
#include "Ufcat.h"
#include "Ufinterval.h"
#include "Uftags.h"
#include "Uimporttxt.h"
#include "Umain.h"
#include "Unewblog.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The page name from a row is appended to this to give the full address the opener must receive;
// it starts with the HelpSiteUrl set in SetUp.
const QString kHelp = QStringLiteral("http://127.0.0.1:9/site/help/index.htm#page=");

// The window's own control of that name, not one of a window it owns.
QWidget *controlOf(QWidget *window, const QString &name)
{
    // The search is depth first over direct children and skips every child that is itself a
    // window. A control of that name in an owned dialog is never returned, and the first match in
    // child order wins.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        if (child->objectName() == name)
            return child;
        if (QWidget *found = controlOf(child, name))
            return found;
    }
    return nullptr;
}

// Returns the first top-level widget with that object name, or nullptr when none exists yet.
QWidget *windowNamed(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->isWindow() && w->objectName() == name)
            return w;
    return nullptr;
}

// Where a key typed into the control arrives: the control or the part that
// takes its focus (the line edit of a date edit).
QWidget *keyTarget(QWidget *control)
{
    // Follows the whole proxy chain, since a proxy can have its own proxy.
    while (control->focusProxy())
        control = control->focusProxy();
    return control;
}

// window and controls are object names; page is appended to kHelp as it stands, with its URL
// escapes.
struct HelpRow {
    const char *window;
    const char *page;
    QStringList controls;
};

// Every control that answers F1, per window and page.
const HelpRow kHelpTable[] = {
    {"fMain",
     "Overview.htm",
     {"DBEdit1", "btnViewOnline", "SpeedButton4", "SpeedButton5", "btnBlogList", "btnEditBlog", "btnAddBlog",
      "btnRemoveBlog", "btnView", "btnViewPosts", "btnViewPlanning", "btnQueue"}},
    {"fMain",
     "Configuration%20Panel.htm",
     {"DBEdit8", "DBEdit10", "DBEdit11", "eWPHost", "eWPPage", "eWPPort", "cbWPUseSSL", "eEMPostEmail", "eEMUsername",
      "eEMHost", "eEMPort", "cbEMUseSSL", "FTP1", "FTP2", "FTP3", "FTP4", "FTP5", "cbFTP"}},
    {"fMain",
     "Posts_Panel.htm",
     {"btnShuffle", "AdvGlowButton2", "btnSchedule", "btnPublishAll", "btnEmpty", "AdvGlowButton1", "AdvGlowButton15",
      "RxDBGrid1", "DBEdit7", "DBDateEdit1", "TV", "btnRefreshCats", "eTag", "lTags", "SpeedButton1", "SpeedButton2",
      "btnPubLittle", "btnCode", "Scintilla1"}},
    {"fMain",
     "Poster_Engine_Panel.htm",
     {"AdvGlowButton20", "AdvGlowButton22", "DBGrid1", "lCount", "btnNoPost", "btnNoPostAll", "btnLed", "btnSend", "btnStop",
      "eStatus", "mLog"}},
    {"fMain", "Scheduled_Posts_Panel.htm", {"AdvGlowButton17"}},
    {"fBlogList", "Find%20Blogs.htm", {"eBlogTitle", "btnNext", "btnPrev", "RxDBGrid2", "AdvGlowButton1", "AdvGlowButton2"}},
    {"fFtpImages", "Image-FTP.htm", {"eHost", "eDir", "grid", "btnRefresh", "btnSelect", "btnCancel"}},
    {"fImportTxt",
     "Import-from-Files.htm",
     {"DirectoryListBox1", "DriveComboBox1", "files", "btnSelect", "CheckBox1", "btnCat", "btnTag", "btnImport", "btnStop",
      "btnCancel"}},
    {"fImportImg", "Search-Image.htm", {"eKeyword", "cbProviders", "btnSearch", "btnStop", "btnCancel"}},
    {"fImportVideo", "Insert-Video.htm", {"eKeyword", "eVideoLink", "btnSearch", "btnStop", "btnCancel"}},
    {"fTranslation",
     "Translation-Utility.htm",
     {"btnFrom", "btnTo", "eText", "mText", "eTrans", "mTrans", "btnTranslateS", "btnKeep"}},
    {"fInterval", "Schedule-Tool.htm", {"epostfrom", "Edit1", "eNroGiorni", "Edit2", "date", "btnApply", "btnCancel"}},
    {"fCat", "Category_Tool.htm", {"TV", "btnRefreshCats", "btnStop", "AdvGlowButton1"}},
    {"fTags", "Tag_Tool.htm", {"eTag", "btnAdd", "AdvGlowButton1", "AdvGlowButton2", "lTag"}},
    {"fReplacement",
     "Replacement-Tool.htm",
     {"eWord",          "eReplacement",   "eMax",           "eAnchor",           "eLink",      "Edit1",
      "udMax",          "udMaxLink",      "btnAddWord",     "btnAddReplacement", "btnAddLink", "AdvGlowButton1",
      "AdvGlowButton2", "AdvGlowButton5", "AdvGlowButton3", "RxDBGrid20",        "RxDBGrid3",  "DBGrid3",
      "DBNavBrisel1",   "DBNavBrisel2",   "DBNavBrisel3"}},
    {"fNewBlog", "New_Blog.htm", {"AdvGlowButton7", "eEmailHost"}},
};

class HelpKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        box.openDatabase();
        Settings::set(Shell::HelpSiteUrl, QStringLiteral("http://127.0.0.1:9/site/"));
        // The recording opener keeps every address the program asks the shell to open. The opener
        // it replaces is restored in TearDown.
        previousOpener = Shell::setOpener([this](const QString &a) { opened << a; });
        windows = std::make_unique<ProgramWindows>();
        TfMain &main = windows->main();
        main.setFeedback(&boxes);
        main.setLogFolder(box.path());
        main.show();
        // A startup error would leave windows missing, and every lookup below would fail.
        ASSERT_FALSE(main.startupError());
        // The windows made or entered on first use: the pickers and the text
        // import as the Import command enters them, and the wizard.
        createPickers(
            main, [](QTreeWidget *, QWidget *) {}, &main);
        fImportTxt->setContext(&main, fInterval, fCat, fTags);
        wizard = new TfNewBlog(&main, &boxes);
    }
    void TearDown() override
    {
        // The windows go first, before the opener is restored and the databases are closed, so
        // nothing they do on destruction reaches a closed database or the real opener.
        windows.reset();
        Shell::setOpener(previousOpener);
        Db::closeAll();
    }

    TestSupport::Sandbox box;
    TestSupport::RecordingFeedback boxes;
    std::unique_ptr<ProgramWindows> windows;
    TfNewBlog *wizard = nullptr;
    QStringList opened;
    Shell::Opener previousOpener;
};

}  // namespace

TEST_F(HelpKeysTest, F1OnEveryControlWithAHelpKeyOpensItsPage)
{
    for (const HelpRow &row : kHelpTable) {
        QWidget *window = windowNamed(QLatin1String(row.window));
        ASSERT_NE(window, nullptr) << row.window;
        for (const QString &name : row.controls) {
            QWidget *control = controlOf(window, name);
            ASSERT_NE(control, nullptr) << row.window << " " << name.toStdString();
            // Cleared before each key, so the check sees only what this one press opened.
            opened.clear();
            // The key goes to the end of the focus proxy chain, where typing into the control
            // arrives.
            QTest::keyClick(keyTarget(control), Qt::Key_F1, Qt::ShiftModifier);  // any modifier
            EXPECT_EQ(opened, QStringList{kHelp + QLatin1String(row.page)}) << row.window << " " << name.toStdString();
        }
    }
    // the configuration panel's radio group and View button have no help key
    for (const char *name : {"DBRadioGroup1", "AdvGlowButton18"}) {
        opened.clear();
        // Plain F1 here; an empty list shows these controls open no page.
        QTest::keyClick(controlOf(&windows->main(), QLatin1String(name)), Qt::Key_F1);
        EXPECT_TRUE(opened.isEmpty()) << name;
    }
}

TEST_F(HelpKeysTest, CtrlSFromEveryControlOfThePostsPanelSavesThePost)
{
    TPostEditor &editor = *windows->main().postEditor;
    // kHelpTable[2] is the Posts_Panel row, so reordering the table changes which controls this
    // test covers.
    for (const QString &name : kHelpTable[2].controls) {
        QWidget *control = controlOf(&windows->main(), name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        // Resetting the command and stopping the timer before each press means a pending command
        // of 6 and an active timer can only come from this Ctrl+S.
        editor.pendingCommand = 0;
        editor.Timer1->stop();
        QTest::keyClick(keyTarget(control), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(editor.pendingCommand, 6) << name.toStdString();
        EXPECT_TRUE(editor.Timer1->isActive()) << name.toStdString();
    }
    // Stops the timer left running by the last press, so it does not fire after the test.
    editor.Timer1->stop();
}
