/*
 * Creates the windows that live for the whole run, main window first, and sets each global right
 * after its object exists. It then wires the main window's commands from the other windows.
 * Teardown runs in reset, in reverse order, from both the destructor and a failed constructor.
 * reset clears each global before freeing its window, and deletes the text-import window last.
 */
#include "ProgramWindows.h"

#include "InstallAbout.h"
#include "InstallBlogList.h"
#include "InstallNews.h"
#include "InstallPictures.h"
#include "InstallReplacement.h"
#include "InstallSearches.h"
#include "InstallTranslation.h"
#include "InstallUpdateCheck.h"
#include "TextImportCommand.h"
#include "TPostEditor.h"
#include "Ufftp.h"
#include "Ufinterval.h"
#include "Uflog.h"
#include "Uimportezine.h"
#include "Uimporttxt.h"
#include "Umain.h"
#include "Ureshow.h"

#include <QAction>
#include <QToolButton>

namespace {

// The commands that other windows bring to the main window.
void wireCommands(TfMain &main)
{
    // Each install fills a hook or a command-table entry of the main window or its editor. The
    // editor is told the table changed only after all of them have run.
    installBlogList(main);
    installAbout(main);
    installNews(main);
    installUpdateCheck(main);
    installReplacement(main);
    installTranslation(main);
    installSearches(main);
    installPictureCommands(main);
    main.postEditor->editorCommandsChanged();

    // The Import command runs through runHandler, so a failure becomes an error box instead of
    // leaving the event loop.
    auto *import = new QAction(QStringLiteral("Import"), &main);
    import->setObjectName(QStringLiteral("ImportfromTXTfile1"));
    import->setToolTip(QStringLiteral("Import posts from text files"));
    QObject::connect(import, &QAction::triggered, &main,
                     [&main] { runHandler([&] { openTextImport(main, *main.postEditor); }); });
    auto *button = new QToolButton(main.postEditor);
    button->setObjectName(QStringLiteral("AdvGlowButton2"));
    button->setDefaultAction(import);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    main.postEditor->addToolbarButton(button);
}

}  // namespace

ProgramWindows::ProgramWindows()
{
    // If any step throws, reset frees whatever was already made and clears its global, then the
    // exception goes on to the caller.
    try {
        m_main = std::make_unique<TfMain>();
        // The global is set at once, because later constructors and lambdas (such as the interval
        // window's help callback) reach the main window through fMain.
        fMain = m_main.get();
        m_reshow = std::make_unique<TfReshow>(fMain);
        fReshow = m_reshow.get();
        m_busy = std::make_unique<TfLog>(fMain);
        fLog = m_busy.get();
        m_interval = std::make_unique<TfInterval>(
            fMain->feedback(), [](QWidget *control) { fMain->ShowHelpPage(control); }, fMain);
        fInterval = m_interval.get();
        m_ftp = std::make_unique<TfFtp>(fMain);
        fFtp = m_ftp.get();
        // The post editor is given the interval window once that window exists.
        fMain->postEditor->fInterval = fInterval;
        fImportEzine = new TfImportEzine(fMain);
        // Creates the text-import singleton now, so PrepareWpTitle can use it later from the
        // engine's calls.
        TfImportTxt::instance();
        wireCommands(*fMain);
    } catch (...) {
        reset();
        throw;
    }
}

ProgramWindows::~ProgramWindows()
{
    reset();
}

void ProgramWindows::reset()
{
    // Each global is cleared before its window is freed, so nothing reaches a window through its
    // global while it is being destroyed. The windows go in the reverse of their creation order.
    fFtp = nullptr;
    m_ftp.reset();
    fInterval = nullptr;
    m_interval.reset();
    fLog = nullptr;
    m_busy.reset();
    fReshow = nullptr;
    m_reshow.reset();
    // The windows created with fMain are freed before the main window itself.
    m_main.reset();
    // The import window holds an editor control: it goes after the main
    // window (whose engine may still have used it) and while the
    // application object still exists.
    delete fImportTxt;
}
