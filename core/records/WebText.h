#pragma once

#include <QByteArray>
#include <QString>

// The two web-text conversions that the imports, the searches and the
// translation share: the query encoding of typed text and the decoding of
// HTML character references in replies.

// Letters A-Z and a-z, digits and the characters ! $ ' ( ) * - . _ @ stay,
// a blank becomes "+", every other byte of the UTF-8 text becomes "%" and
// two lower-case hexadecimal digits.
QString FormUrlEncode(const QString &text);

// How DecodeHtmlReferences treats what is not one of its references.
struct HtmlReferenceRules {
    // An "&" that begins no reference: false throws Error "Error in html
    // converting", true keeps the "&" as it stands.
    bool keepUnknown = false;
    // Numeric references also in hexadecimal after "x", "X" or "$", and also
    // without their closing ";": the number then ends at the first character
    // that is not one of its digits, and nothing after it is taken. Without
    // this rule a numeric reference is "&#", decimal digits and ";".
    bool lenientNumbers = false;
};

// Replaces the references "&#" number ";", "&amp;", "&lt;", "&gt;" and
// "&quot;" (names with their case) by their characters in one pass from
// left to right; a character made by a reference is not read again. A
// number that names no character (0, a surrogate, beyond U+10FFFF) gives
// U+FFFD. "&#" without digits is no reference. Runs in time linear in the
// text's length.
QString DecodeHtmlReferences(const QString &text, HtmlReferenceRules rules = {});

// The text of a JSON string's content (what stands between its quotes):
// the escapes \" \\ \/ \b \f \n \r \t and \uXXXX (a surrogate pair as one
// character, a lone surrogate as U+FFFD) are replaced by their characters;
// any other backslash stays as it stands. Linear in the text's length.
QString DecodeJsonString(const QString &text);

// Bytes as text: every valid UTF-8 sequence as its character, every other
// byte as the Latin-1 character of that code. Linear in the length.
QString ReadUtf8OrLatin1(const QByteArray &bytes);

// The character set a page declares: the charset parameter of the reply's
// Content-Type, else the first <meta charset> or <meta http-equiv=
// "content-type" content="...; charset=..."> among the page's first 4 KB, as
// a browser's look ahead finds it: tags inside comments, and texts inside
// other tags' attribute values, declare nothing. Lower case, empty when
// neither names one; a meta naming UTF-16 means UTF-8 (the bytes are read
// as ASCII there), x-user-defined means Windows-1252.
QByteArray DeclaredCharset(const QByteArray &contentType, const QByteArray &page);

// A fetched page as text, in the browser's order: a byte order mark (UTF-8,
// UTF-16 LE or BE) decides and is dropped; else the first declared
// character set that this system can read (ISO-8859-1 and US-ASCII read as
// Windows-1252, as browsers do); without one, or with UTF-8, by
// ReadUtf8OrLatin1.
QString DecodeWebPage(const QByteArray &contentType, const QByteArray &page);
