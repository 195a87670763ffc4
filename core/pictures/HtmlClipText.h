#pragma once

#include <QByteArray>
#include <QString>

// The "HTML Format" clipboard text (version 0.9) and the HTML character
// references that the editor commands and the translation use.
namespace HtmlClip {

// The registered clipboard format's name.
inline constexpr char FormatName[] = "HTML Format";

// The clipboard text for an HTML snippet: the 81-byte header with
// StartHTML/EndHTML -1, StartFragment 000081 and EndFragment the length of
// the whole text, then the snippet's bytes (UTF-8) and "\r\n". No document
// or fragment markers surround the snippet.
QByteArray formatText(const QString &html);

}

// The character references of the translation's replies: "&amp;", "&lt;",
// "&gt;", "&quot;" and numeric ones, decimal or hexadecimal ("&#65;",
// "&#x42;", "&#$42;"), with or without their closing ";" (a number ends at
// its last digit). Throws Error "Error in html converting" for any other
// reference, for a name in capitals and for an "&" at the end of the text.
// (DecodeHtmlReferences with lenient numbers.)
QString HTMLDecode(const QString &text);

// Writes '"' as "&quot;", '&' as "&amp;", '<' as "&lt;" and '>' as "&gt;";
// everything else (the apostrophe too) is copied.
QString HTMLEncode(const QString &text);
