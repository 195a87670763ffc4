/*
 * Each call opens a fresh QSettings, either on the INI file that QUILLORA_SETTINGS names or on the
 * user's INI settings. Reads fall back to the key's built-in value when the setting is unset. The
 * number readers use that built-in value whenever the stored text does not parse or is below their
 * minimum. set writes or removes one key and syncs right away.
 */
#include "Settings.h"

#include <QSettings>

std::unique_ptr<QSettings> Settings::open()
{
    // An unset or empty variable selects the user-scope file instead.
    const QByteArray file = qgetenv("QUILLORA_SETTINGS");
    if (!file.isEmpty())
        return std::make_unique<QSettings>(QString::fromLocal8Bit(file), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillora"),
                                       QStringLiteral("quillora"));
}

QVariant Settings::value(const Key &key)
{
    return open()->value(QLatin1String(key.name), QString::fromUtf8(key.fallback));
}

QString Settings::text(const Key &key)
{
    return text(*open(), key);
}

QString Settings::text(const QSettings &settings, const Key &key)
{
    return settings.value(QLatin1String(key.name), QString::fromUtf8(key.fallback)).toString();
}

namespace {

qint64 number(const QSettings &settings, const Settings::Key &key, qint64 least)
{
    bool ok = false;
    const qint64 value = Settings::text(settings, key).toLongLong(&ok);
    // Example: "0" read as a positive number falls back because 0 < 1, and "abc" fails toLongLong
    // and falls back as well.
    return ok && value >= least ? value : QByteArray(key.fallback).toLongLong();
}

}

qint64 Settings::positiveNumber(const Key &key)
{
    return positiveNumber(*open(), key);
}

qint64 Settings::positiveNumber(const QSettings &settings, const Key &key)
{
    return number(settings, key, 1);
}

qint64 Settings::nonNegativeNumber(const Key &key)
{
    return nonNegativeNumber(*open(), key);
}

qint64 Settings::nonNegativeNumber(const QSettings &settings, const Key &key)
{
    return number(settings, key, 0);
}

QString Settings::serviceAddress(const Key &key, const QString &path)
{
    return serviceAddress(text(key), path);
}

QString Settings::serviceAddress(const QString &base, const QString &path)
{
    QString address = base.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address + path;
}

void Settings::set(const Key &key, const QVariant &value)
{
    auto s = open();
    if (value.isValid())
        s->setValue(QLatin1String(key.name), value);
    else
        s->remove(QLatin1String(key.name));
    // Writes the change out before the settings object is released.
    s->sync();
}
