#include "HtmlClipText.h"

#include "WebText.h"

namespace HtmlClip {

QByteArray formatText(const QString &html)
{
    static const QByteArray head = QByteArrayLiteral("Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\n"
                                                     "StartFragment:000081\r\nEndFragment:");
    const QByteArray snippet = html.toUtf8();
    // The header is 81 bytes while the end offset fits six digits; a longer
    // text gets a wider field and the end offset still counts every byte.
    qsizetype total = head.size() + 6 + 2 + snippet.size() + 2;
    QByteArray end = QByteArray::number(total).rightJustified(6, '0');
    if (end.size() > 6)
        end = QByteArray::number(total + (end.size() - 6));
    QByteArray text = head + end + "\r\n" + snippet + "\r\n";
    return text;
}

}

QString HTMLDecode(const QString &text)
{
    return DecodeHtmlReferences(text, {.keepUnknown = false, .lenientNumbers = true});
}

QString HTMLEncode(const QString &text)
{
    return text.toHtmlEscaped();
}
