#pragma once

// Wires the translation into the main window: creates the window
// (fTranslation, freed with the main window) and adds the translate command
// to the post editor (its button and Ctrl+Y). Include after Umain.h in the
// file that creates the main window.
#include "TPostEditor.h"
#include "TranslationCommand.h"
#include "Umain.h"
#include "Utranslation.h"

#include <QToolButton>

inline void installTranslation(TfMain &main)
{
    auto *window = new TfTranslation(main, &main);
    fTranslation = window;
    TPostEditor *editor = main.postEditor;
    const auto translate = [window, editor] { runHandler([&] { TranslationCommand::run(*window, *editor); }); };
    editor->setEditorCommand(TranslationCommand::Code, translate);
    editor->btnTranslate->setToolTip(QStringLiteral("Translate the current text (CTRL+Y)"));
    QObject::connect(editor->btnTranslate, &QToolButton::clicked, window, translate);
}
