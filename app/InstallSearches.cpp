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
constexpr int PictureSearchCommand = 3;
constexpr int VideoSearchCommand = 5;

void insertSnippet(TPostEditor *editor, const QString &snippet)
{
    if (!editor || snippet.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setHtml(snippet);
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
    auto previous = editor->runEditorCommand;
    editor->runEditorCommand = [editor = QPointer<TPostEditor>(editor), pictures = QPointer<TfImportImg>(pictures),
                                videos = QPointer<TfImportVideo>(videos), previous](int command) {
        if (command == PictureSearchCommand && pictures) {
            if (pictures->exec() == 1)
                insertSnippet(editor, pictures->imageTag);
        } else if (command == VideoSearchCommand && videos) {
            if (videos->exec() == 1)
                insertSnippet(editor, videos->embedTag);
        } else if (previous) {
            previous(command);
        }
    };
}
