#pragma once

// One SQL statement with bound parameters, its result rows held in memory.
//
//   Data::QueryDataset q(QStringLiteral("select Article_id, Title from articles where Blog_id = ?"), {blogId});
//   for (q.open(); !q.eof(); q.next())
//       titles << q.text("title");                // field names ignore case
//
//   const int changed = Data::QueryDataset(QStringLiteral("update articles set Status = 'R'"
//                                          " where Blog_id = ? and Status = 'N'"), {blogId}).execute();
//
// Every failure throws Error with the database's message. Runs on the calling
// thread's connection.
#include "FieldNames.h"

#include <QVariant>
#include <QVector>

namespace Db {
class Query;
}

namespace Data {

class QueryDataset {
public:
    QueryDataset() = default;
    explicit QueryDataset(const QString &sql, const QVariantList &values = {});

    void setSql(const QString &sql, const QVariantList &values = {});
    QString sql() const { return m_sql; }

    // Runs a select and reads all its rows; the first row is current.
    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Runs a statement that returns no rows; the number of rows it changed.
    int execute();

    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void first() { m_current = 0; }
    void next();
    bool eof() const { return m_current >= m_rows.size(); }
    QStringList fieldNames() const { return m_fields.names(); }
    // The current row's value; null at eof. Throws Error for an unknown field.
    QVariant value(const QString &field) const;
    QVariant value(int column) const;
    QString text(const QString &field) const { return value(field).toString(); }

private:
    Db::Query run();

    QString m_sql;
    QVariantList m_values;
    FieldNames m_fields;
    QVector<QVector<QVariant>> m_rows;
    int m_current = 0;
    bool m_open = false;
};
}
