#pragma once

#include "Settings.h"

#include <QString>

// Stored passwords: a value is protected with AES-256-GCM under a random key
// of the user's own, kept in a file only that user can read (created on first
// use; the setting Security/KeyFile names another file). A protected value
// starts with the marker "qprot1:"; a value without it is taken as stored in
// clear and comes back unchanged. A marked value that does not decrypt is an
// error (Error), never a password.
namespace Protect {
inline constexpr const char *Marker = "qprot1:";
// The key file (unset: keyFilePath()'s default).
inline constexpr Settings::Key KeyFile{"Security/KeyFile"};

QString protect(const QString &clear);
QString unprotect(const QString &stored);
bool isProtected(const QString &stored);
// Where the key lives (the setting, or the default in the user's config folder).
QString keyFilePath();
}
