#include "HtmlClipText.h"

#include "Error.h"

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

namespace {

[[noreturn]] void conversionError()
{
    throw Error(QStringLiteral("Error in html converting"));
}

// Reads the number of a numeric reference from text[pos..end) the way the
// class library's integer reading does: decimal digits, or hexadecimal ones
// after "x", "X" or "$"; reading stops at the first character that does not
// fit; no digits give 0.
uint readNumber(const QString &text, qsizetype pos, qsizetype end)
{
    uint base = 10;
    if (pos < end && (text[pos] == u'x' || text[pos] == u'X' || text[pos] == u'$')) {
        base = 16;
        ++pos;
    }
    uint value = 0;
    for (; pos < end; ++pos) {
        const char16_t c = text[pos].unicode();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = value * base + uint(digit);
    }
    return value;
}

}

QString HTMLDecode(const QString &text)
{
    static const struct {
        const char *name;
        QChar character;
    } names[] = {{"amp;", u'&'}, {"lt;", u'<'}, {"gt;", u'>'}, {"quot;", u'"'}};

    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        ++i;
        if (i >= text.size())
            conversionError();
        if (text[i] == u'#') {
            const qsizetype semi = text.indexOf(u';', i + 1);
            const qsizetype end = semi < 0 ? text.size() : semi;
            out += QChar(readNumber(text, i + 1, end) & 0xFF);
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        bool matched = false;
        for (const auto &n : names) {
            if (QStringView(text).mid(i).startsWith(QLatin1String(n.name))) {
                out += n.character;
                i += qsizetype(qstrlen(n.name));
                matched = true;
                break;
            }
        }
        // An "&" that starts no known reference (also "&a" without "mp;")
        // is refused rather than guessed at.
        if (!matched)
            conversionError();
    }
    return out;
}

QString HTMLEncode(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("&quot;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}
