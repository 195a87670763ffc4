#pragma once

#include "Error.h"
#include "Settings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>

// One SQLite file opened read-write under an alias. Opening a missing file is
// an error, never a new database. A connection belongs to one thread: the
// thread that calls open() uses the alias itself, every other thread gets its
// own connection to the same file on first use.
namespace Db {

// How long a statement waits for another connection's write lock before it
// fails with BusyError (milliseconds; 0: not at all).
inline constexpr Settings::Key BusyTimeoutKey{"Database/BusyTimeoutMs", "10000"};

// A statement that failed because another connection held the lock for
// longer than the busy time-out. Nothing was changed; it may be run again.
class BusyError : public Error {
public:
    using Error::Error;
};

// Opens the file (relative to the working folder unless absolute) on the
// calling thread under the alias, closing what was open before. Throws Error
// with a clear message when it cannot. `check` sees the connection before
// anything writes to the file; what it throws closes the connection again,
// the file left as it was.
void open(const QString &alias, const QString &file, const std::function<void(const QSqlDatabase &)> &check = {});
bool isOpen();
// Closes every connection of the alias (all threads must have let go).
void closeAll();
// The connection of the calling thread.
QSqlDatabase connection();
// Removes the calling thread's own connection (not the main one).
void releaseThreadConnection();

// Gives the calling worker thread its own connection for the scope's life.
class ThreadConnection {
public:
    ThreadConnection();
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection &) = delete;
    ThreadConnection &operator=(const ThreadConnection &) = delete;
};

// One statement with bound parameters. Every failure throws Error carrying
// the database's message (BusyError for a lock held too long).
class Query {
public:
    explicit Query(const QString &sql, QSqlDatabase db = connection());
    Query(const QString &sql, std::initializer_list<QVariant> values, QSqlDatabase db = connection());

    Query &bind(const QVariant &value);  // next positional "?"
    Query &bind(const QString &name, const QVariant &value);  // ":name"
    Query &exec();
    bool next() { return m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }
    QVariant value(const QString &column) const { return m_query.value(column); }
    int rowsAffected() const { return m_query.numRowsAffected(); }
    QVariant lastInsertId() const { return m_query.lastInsertId(); }
    QSqlQuery &raw() { return m_query; }

private:
    QSqlQuery m_query;
    QString m_sql;
};

// Runs the statement and returns the first column of its first row (or an
// invalid QVariant when it has no rows).
QVariant scalar(const QString &sql, std::initializer_list<QVariant> values = {});

// A transaction that rolls back unless committed. An immediate one takes
// the write lock when it begins (waiting for it like a statement), so what
// it reads is what no other connection can change before it commits.
class Transaction {
public:
    enum Mode { Deferred, Immediate };
    explicit Transaction(QSqlDatabase db = connection());
    explicit Transaction(Mode mode, QSqlDatabase db = connection());
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    QSqlDatabase m_db;
    bool m_done = false;
};

// Date columns hold 'YYYY-MM-DD' texts (or null).
QVariant dateValue(const QDate &date);
QDate toDate(const QVariant &value);
}
