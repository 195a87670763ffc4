#pragma once

#include <QByteArray>
#include <QString>

// Texts from outside (a server's reply, a fault string, a status line) as a
// message box or status text shows them: bounded, whatever the reply held.
// Whoever needs the whole text writes it to a file or the log.
namespace ShownText {

// The characters a box shows of one text from outside.
inline constexpr qsizetype Limit = 300;
// What a box shows at most of its whole text (the backstop of the boxes).
inline constexpr qsizetype BoxLimit = 2000;

// The text itself when it holds at most limit characters; otherwise its
// first limit characters (never half of a surrogate pair) followed by "…".
QString bounded(const QString &text, qsizetype limit = Limit);
// The same for UTF-8 bytes; only the bytes needed are decoded.
QString bounded(const QByteArray &utf8, qsizetype limit = Limit);
}
