/*
 * Converts text between web forms: it form-encodes strings, decodes HTML character references and
 * JSON string escapes, and turns a fetched page's bytes into a QString. DecodeWebPage picks the
 * encoding in a browser's order. It takes a byte order mark first, then the reply's Content-Type
 * charset, then a meta tag found by metaCharset's look-ahead over the first 4096 bytes. Failing
 * those, it uses ReadUtf8OrLatin1, which reads valid UTF-8 sequences and takes any other byte as
 * Latin-1.
 */
#include "WebText.h"

#include "Error.h"
#include "Utf8.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

QString FormUrlEncode(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    // Letters, digits and these marks pass unchanged, a space becomes '+' and every other UTF-8
    // byte becomes %xx in lower-case hex, so "a b/é" gives "a+b%2f%c3%a9".
    static const QByteArray kept = QByteArrayLiteral("!$'()*-._@");
    QString out;
    const QByteArray bytes = text.toUtf8();
    // Reserves the shortest possible result, one character per byte; escapes grow it past that.
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || kept.contains(c)) {
            out += QLatin1Char(c);
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            // High four bits first, then the low four.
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
    // Decimal digits count in both bases and letters only in base 16; -1 tells the callers to stop
    // reading digits.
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
    // Works on a copy of pos, so a failed read leaves pos unchanged.
    qsizetype i = pos;
    const qsizetype n = text.size();
    int base = 10;
    // In lenient mode 'x', 'X' or '$' after "&#" switches to hexadecimal; in strict mode they are
    // no digit, so the read fails.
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
        // Once the value passes the Unicode maximum 0x10FFFF, further digits are still consumed
        // but no longer accumulated, so a long run of digits cannot overflow char32_t.
        if (!tooLarge) {
            value = value * char32_t(base) + char32_t(d);
            tooLarge = value > 0x10FFFF;
        }
    }
    // No digits at all means no reference, as in "&#;".
    if (i == digitsFrom)
        return false;
    // The ';' is required in strict mode; lenient mode also takes "&#65 " with no terminator.
    if (i < n && text[i] == u';')
        ++i;
    else if (!lenient)
        return false;
    // Zero, surrogate code points and values past the maximum still count as decoded but give
    // U+FFFD, so "&#0;" yields the replacement character.
    const bool valid = !tooLarge && value != 0 && (value < 0xD800 || value > 0xDFFF);
    const char32_t c = valid ? value : char32_t(0xFFFD);
    out += QString::fromUcs4(&c, 1);
    pos = i;
    return true;
}

}

QString DecodeHtmlReferences(const QString &text, HtmlReferenceRules rules)
{
    // Only these four named references are known. Each name includes its ';', so "&amp" without
    // one does not match.
    static const struct {
        QLatin1String name;
        QChar character;
    } names[] = {{QLatin1String("amp;"), u'&'},
                 {QLatin1String("lt;"), u'<'},
                 {QLatin1String("gt;"), u'>'},
                 {QLatin1String("quot;"), u'"'}};

    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Text between references is copied in runs, found by searching for the next '&'.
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
                // mid clips at the text's end, so a short tail simply compares unequal.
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
        // An unknown or malformed reference throws when keepUnknown is false. Otherwise the '&' is
        // kept literally and scanning resumes just after it, so the rest of the reference is
        // copied as plain text.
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
    // Exactly four digits must follow pos; fewer characters left, or any non-hex character, gives
    // -1.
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
        // Any other character, and a backslash at the very end, is copied unchanged.
        if (c != u'\\' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const char16_t e = text[i + 1].unicode();
        // Maps the eight single-character escapes; 0 marks any other letter, since none of the
        // eight maps to NUL.
        const char16_t simple = e == '"' ? u'"'
            : e == '\\'                  ? u'\\'
            : e == '/'                   ? u'/'
            : e == 'b'                   ? u'\b'
            : e == 'f'                   ? u'\f'
            : e == 'n'                   ? u'\n'
            : e == 'r'                   ? u'\r'
            : e == 't'                   ? u'\t'
                                         : 0;
        if (simple) {
            out += QChar(simple);
            i += 2;
            continue;
        }
        const int unit = e == 'u' ? hex4(text, i + 2) : -1;
        // A backslash followed by neither a known escape nor 'u' with four hex digits is kept, and
        // only it is consumed, so "\q" stays "\q".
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
        // A surrogate left unpaired, high or low, becomes U+FFFD.
        out += (unit >= 0xD800 && unit <= 0xDFFF) ? QChar(0xFFFD) : QChar(char16_t(unit));
    }
    return out;
}

namespace {

// The value of "charset=" in text (a Content-Type or a meta tag's text):
// up to a quote, blank, ';', '>' or '/'; lower case.
QByteArray charsetIn(const QByteArray &text)
{
    // Lower-casing the whole text makes the "charset=" search and the returned name both
    // case-insensitive.
    const QByteArray lower = text.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return {};
    qsizetype begin = at + 8;
    // Leading quotes and spaces are skipped, so charset="UTF-8" and charset= 'utf-8' both give
    // utf-8.
    while (begin < lower.size() && (lower[begin] == '"' || lower[begin] == '\'' || lower[begin] == ' '))
        ++begin;
    qsizetype end = begin;
    while (end < lower.size() && !QByteArrayView("\"' \t\r\n;>/").contains(lower[end]))
        ++end;
    return lower.mid(begin, end - begin);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The character set named in a meta tag's content ("text/html; charset=x"),
// read as a browser reads it; lower case, empty when it names none.
QByteArray charsetInContent(QByteArrayView content)
{
    const QByteArray lower = content.toByteArray().toLower();
    // Each "charset" not followed by optional blanks and '=' is passed over, and the search goes
    // on from where that check stopped.
    for (qsizetype at = lower.indexOf("charset"); at >= 0; at = lower.indexOf("charset", at)) {
        qsizetype i = at + 7;
        while (i < lower.size() && isSpace(lower[i]))
            ++i;
        if (i >= lower.size() || lower[i] != '=') {
            at = i;
            continue;
        }
        ++i;
        while (i < lower.size() && isSpace(lower[i]))
            ++i;
        if (i >= lower.size())
            return {};
        // A quoted value runs to the matching quote; an unclosed quote gives an empty name rather
        // than the rest of the text.
        if (lower[i] == '"' || lower[i] == '\'') {
            const qsizetype close = lower.indexOf(lower[i], i + 1);
            return close < 0 ? QByteArray() : lower.mid(i + 1, close - i - 1);
        }
        qsizetype end = i;
        while (end < lower.size() && !isSpace(lower[end]) && lower[end] != ';')
            ++end;
        return lower.mid(i, end - i);
    }
    return {};
}

// One attribute of a tag from `at`, as a browser's look ahead reads it:
// false at the tag's end. `at` is left after the attribute.
bool nextAttribute(QByteArrayView text, qsizetype &at, QByteArray &name, QByteArray &value)
{
    const qsizetype n = text.size();
    // Blanks and '/' between attributes are skipped, and a '>' ends the tag.
    while (at < n && (isSpace(text[at]) || text[at] == '/'))
        ++at;
    if (at >= n || text[at] == '>')
        return false;
    name.clear();
    value.clear();
    for (; at < n; ++at) {
        const char c = text[at];
        // An '=' in first place becomes part of the name; a later one ends the name.
        if (c == '=' && !name.isEmpty())
            break;
        // An attribute without a value ends at a blank, '/' or '>' and is returned with an empty
        // value, at resting on that character.
        if (isSpace(c) || c == '/' || c == '>')
            return true;
        // Only ASCII capitals are folded, which is enough to compare with the lower-case literals
        // in metaCharset.
        name += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (at >= n)
        return true;
    ++at;  // past '='
    while (at < n && isSpace(text[at]))
        ++at;
    // A quoted value runs to the same quote, blanks and '>' included; an unquoted one stops at a
    // blank or '>'.
    if (at < n && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at++];
        while (at < n && text[at] != quote)
            value += text[at++];
        if (at < n)
            ++at;
        return true;
    }
    while (at < n && !isSpace(text[at]) && text[at] != '>')
        value += text[at++];
    return true;
}

// The character set of the first meta tag that declares one, found the way a
// browser looks ahead in a page before parsing it: comments, other tags'
// attributes and markup declarations are stepped over whole.
QByteArray metaCharset(QByteArrayView text)
{
    const qsizetype n = text.size();
    const auto startsWith = [&](qsizetype at, QByteArrayView what) {
        return at + what.size() <= n && text.sliced(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
    };
    for (qsizetype at = 0; at < n;) {
        if (text[at] != '<') {
            ++at;
            continue;
        }
        if (startsWith(at, "<!--")) {
            // to the first "-->" after the "<!", its dashes may be the opening ones
            const qsizetype end = text.indexOf(QByteArrayView("-->"), at + 2);
            // An unclosed comment hides the rest of the scanned text, so no charset is found.
            if (end < 0)
                return {};
            at = end + 3;
            continue;
        }
        // The character after "<meta" must be a blank or '/', so "<metadata" is not a meta tag.
        if (startsWith(at, "<meta") && at + 5 < n && (isSpace(text[at + 5]) || text[at + 5] == '/')) {
            at += 5;
            QByteArray name, value, charset;
            QList<QByteArray> seen;
            bool gotPragma = false;
            int needPragma = -1;  // unknown, 0 no, 1 yes
            while (nextAttribute(text, at, name, value)) {
                // Only the first of a repeated attribute counts.
                if (seen.contains(name))
                    continue;
                seen << name;
                if (name == "http-equiv") {
                    if (value.toLower() == "content-type")
                        gotPragma = true;
                } else if (name == "content") {
                    if (charset.isEmpty()) {
                        const QByteArray found = charsetInContent(value);
                        if (!found.isEmpty()) {
                            charset = found;
                            needPragma = 1;
                        }
                    }
                } else if (name == "charset" && charset.isEmpty()) {
                    charset = value.trimmed().toLower();
                    needPragma = 0;
                }
            }
            // A charset from content counts only with http-equiv="content-type" in the same tag; a
            // charset attribute counts alone. Otherwise the tag is passed over and the look-ahead
            // goes on with later tags.
            if (needPragma < 0 || (needPragma == 1 && !gotPragma) || charset.isEmpty())
                continue;
            // A UTF-16 name met while reading the bytes as ASCII is read as UTF-8, and
            // x-user-defined as windows-1252.
            if (charset == "utf-16" || charset == "utf-16le" || charset == "utf-16be")
                return QByteArrayLiteral("utf-8");
            if (charset == "x-user-defined")
                return QByteArrayLiteral("windows-1252");
            return charset;
        }
        // For any other start or end tag, the attributes are read through nextAttribute, so a '>'
        // or "<meta" inside a quoted value is not taken for markup.
        if (at + 1 < n
            && (isAsciiLetter(text[at + 1]) || (text[at + 1] == '/' && at + 2 < n && isAsciiLetter(text[at + 2])))) {
            // another tag: its name, then its attributes, whose values may hold anything
            ++at;
            while (at < n && !isSpace(text[at]) && text[at] != '>')
                ++at;
            QByteArray name, value;
            while (nextAttribute(text, at, name, value)) {
            }
            continue;
        }
        // Declarations, processing instructions and other end-tag forms are skipped up to the next
        // '>'.
        if (startsWith(at, "<!") || startsWith(at, "</") || startsWith(at, "<?")) {
            const qsizetype end = text.indexOf('>', at);
            if (end < 0)
                return {};
            at = end + 1;
            continue;
        }
        // A '<' that starts none of these is plain text.
        ++at;
    }
    return {};
}

}  // namespace

QString ReadUtf8OrLatin1(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        int length = 1;
        // A byte of 0x80 or more counts as UTF-8 only when sequenceAt reports as many valid bytes
        // as the sequence length. Otherwise that single byte becomes the Latin-1 character of the
        // same value, and reading resumes at the next byte.
        if (p[i] >= 0x80) {
            const Utf8::Sequence seq = Utf8::sequenceAt(p + i, size_t(n - i));
            length = seq.valid == seq.length ? int(seq.length) : 0;
        }
        if (length <= 1) {
            out += QChar(p[i]);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits, and each continuation byte adds six more:
        // E2 82 AC gives 2, then 0x82, then 0x20AC.
        char32_t c = p[i] & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (p[i + k] & 0x3F);
        // Code points above U+FFFF need a UTF-16 surrogate pair.
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
        i += length;
    }
    return out;
}

QByteArray DeclaredCharset(const QByteArray &contentType, const QByteArray &page)
{
    // The reply header's charset wins over the page's own.
    const QByteArray charset = charsetIn(contentType);
    if (!charset.isEmpty())
        return charset;
    // Only the first 4096 bytes are scanned; a shorter page is scanned whole.
    return metaCharset(QByteArrayView(page).first(std::min<qsizetype>(page.size(), 4096)));
}

QString DecodeWebPage(const QByteArray &contentType, const QByteArray &page)
{
    // A byte order mark first, as browsers read it.
    if (page.startsWith("\xEF\xBB\xBF"))
        return ReadUtf8OrLatin1(page.sliced(3));
    // FF FE selects little-endian and FE FF big-endian; the mark itself is dropped.
    if (page.startsWith("\xFF\xFE") || page.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(page.startsWith("\xFF") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return utf16.decode(page.sliced(2));
    }
    // Then the reply's charset, then the page's own; a name this system
    // cannot read gives way to the next.
    for (QByteArray charset : {charsetIn(contentType), DeclaredCharset({}, page)}) {
        // Tries the header's charset, then the meta-declared one. DeclaredCharset gets an empty
        // content type here, so it can only return the page's meta charset.
        if (charset.isEmpty())
            continue;
        // A UTF-8 name ends the search and goes to the UTF-8-or-Latin-1 reader, so a page labelled
        // UTF-8 that holds stray bytes still reads.
        if (charset == "utf-8" || charset == "utf8")
            break;
        // These labels are read as windows-1252, as browsers read them.
        if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii")
            charset = "windows-1252";
        QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
        // An unknown name leaves the decoder invalid, and the loop moves on to the next source.
        if (decoder.isValid())
            return decoder.decode(page);
        // If this system has no windows-1252 codec, Latin-1 decoding is used instead.
        if (charset == "windows-1252")
            return QString::fromLatin1(page);
    }
    // With no usable declaration, the page is read as UTF-8 where valid and Latin-1 elsewhere.
    return ReadUtf8OrLatin1(page);
}
