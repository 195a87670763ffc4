/*
 * Installs the checkForUpdates hook. Each call creates a new update-check module owned by the main
 * window, with a close callback that closes that window if it still exists.
 */
#include "InstallUpdateCheck.h"

#include "CheckUpdate.h"
#include "Umain.h"

#include <QCoreApplication>
#include <QPointer>

void installUpdateCheck(TfMain &main)
{
    main.hooks.checkForUpdates = [window = QPointer<TfMain>(&main)](bool fromMenu) {
        if (!window)
            return;
        auto env = TDMCheckUpdate::defaultEnvironment(window->feedback(), [window] {
            if (window)
                window->close();
        });
        // fromMenu chooses the caption and is passed for two flags. With false (the first
        // showing's call) the check is the silent one described in the header.
        new TDMCheckUpdate(window, std::move(env), TDMCheckUpdate::serviceAddress(),
                           fromMenu ? QStringLiteral("Updating Quillora...") : QStringLiteral("Updating Quillora Zavo..."),
                           QCoreApplication::applicationFilePath(), -1, fromMenu, fromMenu, QString(), true);
    };
}
