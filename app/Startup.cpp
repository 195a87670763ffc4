#include "Startup.h"

#include "Application.h"
#include "Blogger.h"
#include "DataLink.h"
#include "ModalBox.h"
#include "SingleInstance.h"
#include "Shell.h"
#include "ShutdownSignals.h"
#include "TPostEditor.h"
#include "Ufftp.h"
#include "Ufinterval.h"
#include "Uimportezine.h"
#include "Uimporttxt.h"
#include "Ureshow.h"
#include "Uflog.h"
#include "Umain.h"
#include "WordPress.h"
#include "InstallAbout.h"
#include "InstallBlogList.h"
#include "InstallNews.h"
#include "InstallPictures.h"
#include "InstallReplacement.h"
#include "InstallSearches.h"
#include "InstallTranslation.h"
#include "TextImportCommand.h"
#include "InstallUpdateCheck.h"

#include <QAction>
#include <QToolButton>

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <cstdio>

namespace {

void showAlreadyActive()
{
    std::fputs("Warning: The software is already active\n", stderr);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Warning"), QStringLiteral("The software is already active"),
                    QMessageBox::Ok);
    execBox(box);
}

void installConnectors()
{
    TfMain::connectorFactory.blogger = [](int blogId, Feedback &feedback) -> std::unique_ptr<BloggerConnector> {
        return std::make_unique<TdmBlogger>(blogId, feedback);
    };
    TfMain::connectorFactory.wordpress = [](int blogId, const QString &host, const QString &page, int port,
                                            bool useSsl, Feedback &feedback) -> std::unique_ptr<WordPressConnector> {
        return std::make_unique<TdmWordPress>(blogId, host, page, port, useSsl, feedback);
    };
}

// The commands that other windows bring to the main window.
void wireCommands(TfMain &main)
{
    installBlogList(main);
    installAbout(main);
    installNews(main);
    installUpdateCheck(main);
    installReplacement(main);
    installTranslation(main);
    installSearches(main);
    installPictureCommands(main);
    main.postEditor->editorCommandsChanged();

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

} // namespace

int runQuillora(int argc, char **argv)
{
    // The HTML editor control renders through OpenGL contexts shared between
    // its views; Qt needs to know before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuilloraApplication app(argc, argv);
    SingleInstance single;
    if (!single.acquire()) {
        showAlreadyActive();
        return 1;
    }
    // SIGTERM and SIGINT end the run the normal way: the engine stopped,
    // the logs closed, a changed post stored, the lock given back.
    bool endRequested = false;
    bool loopEnded = false;
    ShutdownSignals shutdown([&](int) {
        endRequested = true;
        // Once the loop has ended the windows are going: nothing to close.
        if (fMain && !loopEnded)
            fMain->CloseUnattended();
    });
    Data::setErrorReporter([](const QString &message) { ExceptionBox::showText(message); });
    Shell::setOpener([](const QString &address) { QDesktopServices::openUrl(QUrl(address)); });
    installConnectors();

    // The windows that live for the whole run, created once each; the main
    // window first, so that the others can reach its datasets.
    std::unique_ptr<TfMain> main;
    std::unique_ptr<TfReshow> reshow;
    std::unique_ptr<TfLog> busy;
    std::unique_ptr<TfInterval> interval;
    std::unique_ptr<TfFtp> ftp;
    try {
        main = std::make_unique<TfMain>();
        fMain = main.get();
        reshow = std::make_unique<TfReshow>(fMain);
        fReshow = reshow.get();
        busy = std::make_unique<TfLog>(fMain);
        fLog = busy.get();
        interval = std::make_unique<TfInterval>(
            fMain->feedback(), [](QWidget *control) { fMain->ShowHelpPage(control); }, fMain);
        fInterval = interval.get();
        ftp = std::make_unique<TfFtp>(fMain);
        fFtp = ftp.get();
        fMain->postEditor->fInterval = fInterval;
        fImportEzine = new TfImportEzine(fMain);
        TfImportTxt::instance();
        wireCommands(*fMain);

        // The first showing opens the database; when it fails its error box
        // has been shown and the program ends.
        fMain->showMaximized();
        if (!fMain->startupError() && !endRequested) {
            armStartupProbe();
            app.exec();
        }
    } catch (...) {
        ExceptionBox::show(std::current_exception());
    }
    loopEnded = true;
    fFtp = nullptr;
    ftp.reset();
    fInterval = nullptr;
    interval.reset();
    fLog = nullptr;
    busy.reset();
    fReshow = nullptr;
    reshow.reset();
    main.reset();
    // The import window holds an editor control: it goes after the main
    // window (whose engine may still have used it) and while the
    // application object still exists.
    delete fImportTxt;
    return 0;
}
