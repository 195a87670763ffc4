#pragma once

#include "Settings.h"

#include <QString>
#include <optional>

// What the update service answers and what the program hands to the
// updater program.
namespace UpdateProtocol {

// The service's reply "[" version "|" download address "]".
struct Reply {
    QString serverVersion;
    QString downloadUrl;
};

// Reads a reply: it must begin with "["; its first and last characters are
// dropped (the last whatever it is) and the rest is split at its first "|"
// (the address keeps any further "|"). Empty for a reply that does not
// follow these rules.
std::optional<Reply> parseReply(const QString &body);

// The address of one of the maker's services: the setting's value, a bare
// server address getting the service's path (Settings::serviceAddress), a
// whole address kept as it stands, then the product's query key
// ("?p=quillora").
QString serviceAddress(const Settings::Key &setting, const QString &servicePath);

// The updater's parameter string: four fields joined by "|", no quoting.
struct CommandLine {
    QString titleText;  // caption of the updater window
    QString downloadUrl;  // address of the new program file
    QString targetPath;  // program file to replace and restart
    QString restartFlag;  // "1...": start targetPath after the update

    bool restart() const { return restartFlag.startsWith(QLatin1Char('1')); }
};

inline constexpr int MaxTitle = 999;
inline constexpr int MaxDownloadUrl = 1999;
inline constexpr int MaxTargetPath = 2999;
inline constexpr int MaxRestartFlag = 9;

// Joins the four fields. Throws Error for a field that is empty, longer than
// its bound, or holds "|" or a control character (the updater could not
// read it back as it was meant).
QString build(const CommandLine &fields);

// Reads a parameter string: each field runs to the next "|", the last to the
// end; an empty field ends the reading and it and the later fields stay
// empty. Throws Error when a field is longer than its bound or a control
// character appears, or when more than four fields are given (a "|" inside a
// value): such a string is refused as a whole.
CommandLine parse(const QString &parameters);
}
