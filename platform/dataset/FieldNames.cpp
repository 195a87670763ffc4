/*
 * Keeps column names in their given order alongside an index keyed by the lowercased name, so
 * lookups ignore case while names() keeps the spelling given. sameValue compares two stored values
 * as numbers when both convert, and as text otherwise.
 */
#include "FieldNames.h"

#include "Error.h"

namespace Data {

void FieldNames::setNames(const QStringList &names)
{
    clear();
    for (const QString &n : names)
        append(n);
}

void FieldNames::append(const QString &name)
{
    // Appending a name that differs only in case overwrites its index entry, so indexOf then
    // returns the later position.
    m_index.insert(name.toLower(), int(m_names.size()));
    m_names.append(name);
}

void FieldNames::clear()
{
    m_names.clear();
    m_index.clear();
}

int FieldNames::indexOf(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

int FieldNames::require(const QString &name, const QString &owner) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw Error(QStringLiteral("Field '%1' not found in %2").arg(name, owner));
    return i;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // A double on either side skips the integer path, so 5.5 against 5 is compared as doubles
    // instead of both being read as integers.
    const bool fractional = a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double;
    bool okA = false, okB = false;
    if (!fractional) {
        const qlonglong na = a.toLongLong(&okA);
        const qlonglong nb = b.toLongLong(&okB);
        if (okA && okB)
            return na == nb;
    }
    const double da = a.toDouble(&okA);
    const double db = b.toDouble(&okB);
    if (okA && okB)
        return da == db;
    return a.toString() == b.toString();
}
}
