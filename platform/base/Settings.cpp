#include "Settings.h"

#include <QSettings>

std::unique_ptr<QSettings> Settings::open()
{
    const QByteArray file = qgetenv("QUILLORA_SETTINGS");
    if (!file.isEmpty())
        return std::make_unique<QSettings>(QString::fromLocal8Bit(file), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillora"),
                                       QStringLiteral("quillora"));
}

QVariant Settings::get(const QString &key, const QVariant &fallback)
{
    return open()->value(key, fallback);
}

QString Settings::text(const Key &key)
{
    return text(*open(), key);
}

QString Settings::text(const QSettings &settings, const Key &key)
{
    return settings.value(QLatin1String(key.name), QString::fromUtf8(key.fallback)).toString();
}

qint64 Settings::positiveNumber(const Key &key)
{
    return positiveNumber(*open(), key);
}

qint64 Settings::positiveNumber(const QSettings &settings, const Key &key)
{
    bool ok = false;
    const qint64 value = text(settings, key).toLongLong(&ok);
    return ok && value > 0 ? value : QByteArray(key.fallback).toLongLong();
}

void Settings::set(const QString &key, const QVariant &value)
{
    auto s = open();
    s->setValue(key, value);
    s->sync();
}

void Settings::set(const Key &key, const QVariant &value)
{
    set(QLatin1String(key.name), value);
}
