/*
 * Every statement goes through run(), which closes first, binds the values in their order and
 * executes. open() copies the record's field names and every result row into memory. value() then
 * reads the current row by column index until next() reaches eof.
 */
#include "QueryDataset.h"

#include "Database.h"
#include "Error.h"

#include <QSqlRecord>

namespace Data {

QueryDataset::QueryDataset(const QString &sql, const QVariantList &values) : m_sql(sql), m_values(values)
{
}

void QueryDataset::setSql(const QString &sql, const QVariantList &values)
{
    close();
    m_sql = sql;
    m_values = values;
}

Db::Query QueryDataset::run()
{
    // Closing first empties the rows and names, so open() appends to empty lists and a second open
    // never duplicates them.
    close();
    Db::Query q(m_sql);
    for (const QVariant &v : m_values)
        q.bind(v);
    q.exec();
    return q;
}

void QueryDataset::open()
{
    Db::Query q = run();
    const QSqlRecord record = q.raw().record();
    for (int i = 0; i < record.count(); ++i)
        m_fields.append(record.fieldName(i));
    while (q.next()) {
        QVector<QVariant> row(record.count());
        for (int i = 0; i < record.count(); ++i)
            row[i] = q.value(i);
        m_rows.append(std::move(row));
    }
    m_current = 0;
    m_open = true;
}

void QueryDataset::close()
{
    m_rows.clear();
    m_fields.clear();
    m_current = 0;
    m_open = false;
}

int QueryDataset::execute()
{
    return run().rowsAffected();
}

void QueryDataset::next()
{
    // Stops at size, the eof position, so repeated calls never run past it and value() returns
    // null there.
    if (m_current < m_rows.size())
        ++m_current;
}

QVariant QueryDataset::value(const QString &field) const
{
    return value(m_fields.require(field, QStringLiteral("the query")));
}

QVariant QueryDataset::value(int column) const
{
    if (eof() || column < 0 || column >= m_fields.count())
        return QVariant();
    return m_rows[m_current][column];
}
}
