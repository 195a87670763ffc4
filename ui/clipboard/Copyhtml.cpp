/*
 * Builds one QMimeData with the HTML clipboard format and, when given, plain text, and hands it to
 * the system clipboard in one call.
 */
#include "Copyhtml.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void CopyHTMLToClipBoard(const QString &text, const QString &html)
{
    auto *data = new QMimeData;
    data->setData(QLatin1String(HtmlClip::FormatName), HtmlClip::formatText(html));
    if (!text.isEmpty())
        data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);  // the clipboard owns it now
}
