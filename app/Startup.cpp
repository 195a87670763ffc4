#include "Startup.h"

#include "Application.h"
#include "Blogger.h"
#include "DataLink.h"
#include "ModalBox.h"
#include "ProgramWindows.h"
#include "Schema.h"
#include "SingleInstance.h"
#include "Shell.h"
#include "ShutdownSignals.h"
#include "Umain.h"
#include "WordPress.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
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
    TfMain::connectorFactory.wordpress = [](int blogId, const QString &host, const QString &page, int port, bool useSsl,
                                            Feedback &feedback) -> std::unique_ptr<WordPressConnector> {
        return std::make_unique<TdmWordPress>(blogId, host, page, port, useSsl, feedback);
    };
}

}  // namespace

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
    // A copy started with another runtime folder still shares the database:
    // the lock beside the database file tells it as well. Where that lock
    // cannot be made (a folder without write access) the engine's claims in
    // the database still keep two copies from sending the same post.
    const QFileInfo database(QString::fromLatin1(Db::DefaultFile));
    SingleInstance databaseLock(database.fileName(), database.absolutePath());
    if (database.exists() && !databaseLock.acquire() && databaseLock.heldElsewhere()) {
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

    try {
        ProgramWindows windows;
        // Set before the windows go, also when an exception leaves: a late
        // signal then has nothing to close.
        struct LoopEnd {
            bool &ended;
            ~LoopEnd() { ended = true; }
        } loopEnd{loopEnded};
        // The first showing opens the database; when it fails its error box
        // has been shown and the program ends.
        windows.main().showMaximized();
        if (!windows.main().startupError() && !endRequested) {
            armStartupProbe(windows.main().stTitle->text() + QLatin1Char(' ')
                            + QFileInfo(QString::fromLatin1(Db::DefaultFile)).absoluteFilePath());
            app.exec();
        }
    } catch (...) {
        ExceptionBox::show(std::current_exception());
    }
    return 0;
}
