#include "WebText.h"

#include "Error.h"

QString FormUrlEncode(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    static const QByteArray kept = QByteArrayLiteral("!$'()*-._@");
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || kept.contains(c)) {
            out += QLatin1Char(c);
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

namespace {

[[noreturn]] void conversionError()
{
    throw Error(QStringLiteral("Error in html converting"));
}

int digitValue(char16_t c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a numeric reference whose "&#" ends just before pos. On success
// appends its character, sets pos after the reference and returns true.
bool readNumber(const QString &text, qsizetype &pos, bool lenient, QString &out)
{
    qsizetype i = pos;
    const qsizetype n = text.size();
    int base = 10;
    if (lenient && i < n && (text[i] == u'x' || text[i] == u'X' || text[i] == u'$')) {
        base = 16;
        ++i;
    }
    const qsizetype digitsFrom = i;
    char32_t value = 0;
    bool tooLarge = false;
    for (; i < n; ++i) {
        const int d = digitValue(text[i].unicode(), base);
        if (d < 0)
            break;
        if (!tooLarge) {
            value = value * char32_t(base) + char32_t(d);
            tooLarge = value > 0x10FFFF;
        }
    }
    if (i == digitsFrom)
        return false;
    if (i < n && text[i] == u';')
        ++i;
    else if (!lenient)
        return false;
    const bool valid = !tooLarge && value != 0 && (value < 0xD800 || value > 0xDFFF);
    const char32_t c = valid ? value : char32_t(0xFFFD);
    out += QString::fromUcs4(&c, 1);
    pos = i;
    return true;
}

}

QString DecodeHtmlReferences(const QString &text, HtmlReferenceRules rules)
{
    static const struct {
        QLatin1String name;
        QChar character;
    } names[] = {{QLatin1String("amp;"), u'&'}, {QLatin1String("lt;"), u'<'},
                 {QLatin1String("gt;"), u'>'}, {QLatin1String("quot;"), u'"'}};

    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, amp - i);
        qsizetype pos = amp + 1;
        bool decoded = false;
        if (pos < n && text[pos] == u'#') {
            ++pos;
            decoded = readNumber(text, pos, rules.lenientNumbers, out);
        } else {
            for (const auto &entity : names) {
                if (QStringView(text).mid(pos, entity.name.size()) == entity.name) {
                    out += entity.character;
                    pos += entity.name.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded) {
            i = pos;
            continue;
        }
        if (!rules.keepUnknown)
            conversionError();
        out += u'&';
        i = amp + 1;
    }
    return out;
}

namespace {

// The four hexadecimal digits at pos, or -1.
int hex4(const QString &text, qsizetype pos)
{
    if (pos + 4 > text.size())
        return -1;
    int value = 0;
    for (qsizetype k = pos; k < pos + 4; ++k) {
        const int d = digitValue(text[k].unicode(), 16);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

}

QString DecodeJsonString(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const char16_t e = text[i + 1].unicode();
        const char16_t simple = e == '"' ? u'"' : e == '\\' ? u'\\' : e == '/' ? u'/' : e == 'b' ? u'\b'
                              : e == 'f' ? u'\f' : e == 'n' ? u'\n' : e == 'r' ? u'\r' : e == 't' ? u'\t' : 0;
        if (simple) {
            out += QChar(simple);
            i += 2;
            continue;
        }
        const int unit = e == 'u' ? hex4(text, i + 2) : -1;
        if (unit < 0) {
            out += c;
            ++i;
            continue;
        }
        i += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && text[i] == u'\\' && text[i + 1] == u'u') {
            const int low = hex4(text, i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += QChar(char16_t(unit));
                out += QChar(char16_t(low));
                i += 6;
                continue;
            }
        }
        out += (unit >= 0xD800 && unit <= 0xDFFF) ? QChar(0xFFFD) : QChar(char16_t(unit));
    }
    return out;
}
