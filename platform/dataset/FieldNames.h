#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// Column names of a dataset, found without regard to case ("Blog_id",
// "blog_ID" and "BLOG_ID" name the same column).
namespace Data {

class FieldNames {
public:
    void setNames(const QStringList &names);
    void append(const QString &name);
    void clear();
    const QStringList &names() const { return m_names; }
    int count() const { return int(m_names.size()); }
    // -1 when there is no such column.
    int indexOf(const QString &name) const;
    // Throws Error "Field '<name>' not found in <owner>" when missing.
    int require(const QString &name, const QString &owner) const;

private:
    QStringList m_names;
    QHash<QString, int> m_index;
};

// Equality of two stored values as SQLite sees them: null equals only null,
// numbers compare by value whatever their type ("5" equals 5), anything else
// as text.
bool sameValue(const QVariant &a, const QVariant &b);
}
