/*
 * Runs the translation window over the editor's document; a kept result writes the translated
 * title into the open posts dataset and replaces the document with the translated paragraphs.
 */
#include "TranslationCommand.h"

#include "THTMLed.h"
#include "TPostEditor.h"
#include "Translation.h"
#include "Utranslation.h"

#include <QLineEdit>

namespace TranslationCommand {

int run(TfTranslation &window, TPostEditor &editor)
{
    Data::TableDataset &posts = editor.tbArticles;
    const bool onPost = posts.isOpen() && posts.currentRow() >= 0;
    const QString title = onPost ? posts.text(QStringLiteral("Title")) : QString();
    editor.editorHtml();  // the page's latest text (or the source view's) first
    const int result = window.ShowTranslation(editor.HTMLed2->DocumentText(), title);
    if (result != TfTranslation::Kept)
        return result;
    if (posts.isOpen()) {
        // An empty dataset gets a new row, otherwise the current row enters editing, so setValue
        // has a row being edited unless one already is.
        if (posts.isEmpty() && !posts.isEditing())
            posts.insert();
        else if (!posts.isEditing())
            posts.edit();
        posts.setValue(QStringLiteral("Title"), window.eTrans->text());
    }
    editor.HTMLed2->setDocumentHTML(Translation::keptTranslationHtml(window.translatedText()));
    return result;
}
}
