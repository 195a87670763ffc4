/*
 * Reads and writes the wizard's remembered e-mail and FTP entries in one settings group. load
 * starts from an empty record and fills each field from its key or else from the caller's default,
 * and save writes every field back and syncs at once. Both passwords pass through Protect in each
 * direction, and a stored one that Protect cannot read back loads as empty rather than as the
 * default.
 */
#include "RememberedEntries.h"

#include "Error.h"
#include "Protect.h"
#include "Settings.h"

#include <QSettings>

namespace NewBlog {

namespace {
QString readPassword(QSettings &s, const QString &key, const QString &fallback)
{
    // Only a missing key falls back to the default; a key that is present but unreadable yields an
    // empty string, so the user must type the password again.
    if (!s.contains(key))
        return fallback;
    try {
        return Protect::unprotect(s.value(key).toString());
    } catch (const Error &) {
        return {};
    }
}
}

RememberedEntries RememberedEntries::load(const RememberedEntries &d)
{
    auto s = Settings::open();
    s->beginGroup(QLatin1String(Section));
    RememberedEntries r;
    auto text = [&](const char *key, const QString &fallback) { return s->value(QLatin1String(key), fallback).toString(); };
    r.cbEmailUseSSL = s->value(QStringLiteral("cbEmailUseSSL"), d.cbEmailUseSSL).toBool();
    r.eEmailHost = text("eEmailHost", d.eEmailHost);
    r.eEmailPassword = readPassword(*s, QStringLiteral("eEmailPassword"), d.eEmailPassword);
    r.eEmailPort = text("eEmailPort", d.eEmailPort);
    r.eEmailUsername = text("eEmailUsername", d.eEmailUsername);
    r.eFTPHost = text("eFTPHost", d.eFTPHost);
    r.eFTPPassword = readPassword(*s, QStringLiteral("eFTPPassword"), d.eFTPPassword);
    r.eFTPPort = text("eFTPPort", d.eFTPPort);
    r.eFTPRemoteFolder = text("eFTPRemoteFolder", d.eFTPRemoteFolder);
    r.eFTPUsername = text("eFTPUsername", d.eFTPUsername);
    r.eFTPFullURL = text("eFTPFullURL", d.eFTPFullURL);
    r.eEmailAddress = text("eEmailAddress", d.eEmailAddress);
    return r;
}

void RememberedEntries::save() const
{
    auto s = Settings::open();
    s->beginGroup(QLatin1String(Section));
    s->setValue(QStringLiteral("cbEmailUseSSL"), cbEmailUseSSL);
    s->setValue(QStringLiteral("eEmailHost"), eEmailHost);
    s->setValue(QStringLiteral("eEmailPassword"), Protect::protect(eEmailPassword));
    s->setValue(QStringLiteral("eEmailPort"), eEmailPort);
    s->setValue(QStringLiteral("eEmailUsername"), eEmailUsername);
    s->setValue(QStringLiteral("eFTPHost"), eFTPHost);
    s->setValue(QStringLiteral("eFTPPassword"), Protect::protect(eFTPPassword));
    s->setValue(QStringLiteral("eFTPPort"), eFTPPort);
    s->setValue(QStringLiteral("eFTPRemoteFolder"), eFTPRemoteFolder);
    s->setValue(QStringLiteral("eFTPUsername"), eFTPUsername);
    s->setValue(QStringLiteral("eFTPFullURL"), eFTPFullURL);
    s->setValue(QStringLiteral("eEmailAddress"), eEmailAddress);
    // sync writes the values out before save returns, instead of leaving them to be written when
    // the settings object is destroyed.
    s->endGroup();
    s->sync();
}

}
