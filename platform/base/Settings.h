#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// The program's settings file. Every address of an outside service and every
// deployment choice (extra CA file, key file) is a setting, never fixed in
// the code; each key is declared, with its built-in value, in the header of
// the code that reads it, and is read and written only through its Key. The
// environment variable QUILLORA_SETTINGS names an INI file to use instead of
// the user's settings (the tests do so).
namespace Settings {

// One setting: its name in the file and its built-in value ("" when it has
// none). The name and the value are what stored files rely on.
struct Key {
    const char *name;
    const char *fallback = "";
};

std::unique_ptr<QSettings> open();
// The stored value as it stands (bytes, lists), or the key's built-in value.
QVariant value(const Key &key);
QString text(const Key &key);  // the value, or the key's built-in value
// The same from settings already open (for several keys at once).
QString text(const QSettings &settings, const Key &key);
// The value as a whole number above 0; the key's built-in value when the
// setting is unset or anything else.
qint64 positiveNumber(const Key &key);
qint64 positiveNumber(const QSettings &settings, const Key &key);
// The same for a setting where 0 means something (no wait, none at all): a
// whole number of 0 or more, else the key's built-in value.
qint64 nonNegativeNumber(const Key &key);
qint64 nonNegativeNumber(const QSettings &settings, const Key &key);
// The address of an outside service: the setting's base address (scheme,
// host, optional port and path) without the blanks around it and without a
// closing "/", followed by path ("" for the base address alone, else
// beginning with "/").
QString serviceAddress(const Key &key, const QString &path = {});
// The same for a base address at hand.
QString serviceAddress(const QString &base, const QString &path = {});
// Stores the value; an invalid QVariant removes the setting.
void set(const Key &key, const QVariant &value);
}
