/*
 * Makes the picture-search and video-search windows once, as children of the main window, and
 * routes their help requests to the main window while it exists. It registers their two editor
 * commands. Each command runs its window modally and, on acceptance, pastes the returned HTML at
 * the editor's caret through the clipboard.
 */
#include "InstallSearches.h"

#include "THTMLed.h"
#include "TPostEditor.h"
#include "Uimportimg.h"
#include "Uimportvideo.h"
#include "Umain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {
void insertSnippet(TPostEditor *editor, const QString &snippet)
{
    // Nothing is pasted, and the clipboard is left unchanged, when the editor is gone or the
    // window returned an empty element.
    if (!editor || snippet.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setHtml(snippet);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here. The paste then
    // reads it as HTML.
    QGuiApplication::clipboard()->setMimeData(data);
    editor->HTMLed2->paste_document();
}
}

void installSearches(TfMain &main)
{
    auto *pictures = new TfImportImg(&main);
    auto *videos = new TfImportVideo(&main);
    QPointer<TfMain> window(&main);
    const auto help = [window](QWidget *control) {
        if (window)
            window->ShowHelpPage(control);
    };
    pictures->showHelp = help;
    videos->showHelp = help;

    TPostEditor *editor = main.postEditor;
    editor->setEditorCommand(EditorCommand::PictureSearch,
                             [editor = QPointer<TPostEditor>(editor), pictures = QPointer<TfImportImg>(pictures)] {
                                 // The QPointer checks skip the command once the window has been
                                 // destroyed. A result of 1 is QDialog::Accepted.
                                 if (pictures && pictures->exec() == 1)
                                     insertSnippet(editor, pictures->imageTag);
                             });
    editor->setEditorCommand(EditorCommand::Video,
                             [editor = QPointer<TPostEditor>(editor), videos = QPointer<TfImportVideo>(videos)] {
                                 if (videos && videos->exec() == 1)
                                     insertSnippet(editor, videos->embedTag);
                             });
}
