#pragma once

// Wires the replacement lists into the main window: creates the window
// (fReplacement, freed with the main window), opens its tables when the main
// window opens its own, and adds the "Replace" command to the posts page.
// Include after Umain.h in the file that creates the main window.
#include "ReplacementCommand.h"
#include "TPostEditor.h"
#include "Uflog.h"
#include "Umain.h"
#include "Ureplacement.h"

#include <QAction>
#include <QToolButton>

inline void installReplacement(TfMain &main)
{
    auto *window = new TfReplacement(main, main.tbBlogs, &main);
    fReplacement = window;
    main.hooks.openReplacementTables = [window] { window->openTables(); };

    auto *action = new QAction(QStringLiteral("Replace"), &main);
    action->setObjectName(QStringLiteral("ReplaceAction"));
    QObject::connect(action, &QAction::triggered, &main, [&main, window] {
        runHandler([&] { ReplacementCommand::run(*window, *main.postEditor, main, fLog); });
    });
    auto *button = new QToolButton(main.postEditor);
    button->setObjectName(QStringLiteral("AdvGlowButton1"));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    main.postEditor->addToolbarButton(button);
}
