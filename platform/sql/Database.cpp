#include "Database.h"

#include "Error.h"
#include "Settings.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <mutex>

namespace Db {
namespace {

std::mutex g_mutex;
QThread *g_mainThread = nullptr;  // the thread that opened the alias
QString g_file;  // the open database file
QString g_alias;  // the main connection's name

QString alias()
{
    std::lock_guard lock(g_mutex);
    return g_alias;
}

QString threadConnectionName()
{
    return QStringLiteral("%1@%2").arg(alias()).arg(quintptr(QThread::currentThreadId()));
}

QString errorText(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// Throws the error of a failed statement: BusyError when SQLite gave up
// waiting for a lock (SQLITE_BUSY, SQLITE_LOCKED and their extended codes).
[[noreturn]] void fail(const QSqlError &error, const QString &prefix = {})
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (ok && ((code & 0xff) == 5 || (code & 0xff) == 6))
        throw BusyError(prefix + errorText(error));
    throw Error(prefix + errorText(error));
}

void configure(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // WAL lets the engine's worker write while the window reads; FULL keeps a
    // committed status across a power loss.
    for (const char *pragma : {"pragma journal_mode = wal", "pragma synchronous = full", "pragma foreign_keys = off"}) {
        if (!q.exec(QString::fromLatin1(pragma)))
            throw Error(QStringLiteral("Cannot configure the database: ") + errorText(q.lastError()));
    }
}

// Closes and forgets a connection that is not to be used.
void discard(QSqlDatabase &db, const QString &name)
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

// Opens the file without changing it; configure() makes it ready for use.
QSqlDatabase openConnection(const QString &name, const QString &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // mode=rw: a missing file is an error instead of a new, empty database.
    db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    // The driver reads the wait as an int.
    const qint64 busyMs = std::min<qint64>(Settings::nonNegativeNumber(BusyTimeoutKey), std::numeric_limits<int>::max());
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
    if (!db.open()) {
        const QString text = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw Error(QStringLiteral("Cannot open the database file %1: %2").arg(file, text));
    }
    return db;
}

}  // namespace

void open(const QString &aliasName, const QString &file, const std::function<void(const QSqlDatabase &)> &check)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("The database file %1 does not exist").arg(QDir::toNativeSeparators(path)));
    closeAll();
    QSqlDatabase db = openConnection(aliasName, path);
    // The caller's check runs before the journal settings, which write: a
    // file that is refused stays as it was.
    try {
        if (check)
            check(db);
        configure(db);
    } catch (...) {
        discard(db, aliasName);
        throw;
    }
    std::lock_guard lock(g_mutex);
    g_mainThread = QThread::currentThread();
    g_file = path;
    g_alias = aliasName;
}

bool isOpen()
{
    const QString name = alias();
    return !name.isEmpty() && QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen();
}

void closeAll()
{
    const QString main = alias();
    if (main.isEmpty())
        return;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name == main || name.startsWith(main + QLatin1Char('@'))) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
    std::lock_guard lock(g_mutex);
    g_mainThread = nullptr;
    g_file.clear();
    g_alias.clear();
}

QSqlDatabase connection()
{
    QThread *mainThread;
    QString file;
    QString main;
    {
        std::lock_guard lock(g_mutex);
        mainThread = g_mainThread;
        file = g_file;
        main = g_alias;
    }
    if (!mainThread)
        throw Error(QStringLiteral("The database is not open"));
    if (QThread::currentThread() == mainThread)
        return QSqlDatabase::database(main, false);
    const QString name = threadConnectionName();
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    // Connections cannot cross threads: this thread gets its own on the same file.
    QSqlDatabase db = openConnection(name, file);
    try {
        configure(db);
    } catch (...) {
        discard(db, name);
        throw;
    }
    return db;
}

void releaseThreadConnection()
{
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

ThreadConnection::ThreadConnection()
{
    connection();
}

ThreadConnection::~ThreadConnection()
{
    releaseThreadConnection();
}

Query::Query(const QString &sql, QSqlDatabase db) : m_query(db), m_sql(sql)
{
    // Rows are read once, front to back: no cache for going back.
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        fail(m_query.lastError());
}

Query::Query(const QString &sql, std::initializer_list<QVariant> values, QSqlDatabase db) : Query(sql, db)
{
    for (const QVariant &v : values)
        bind(v);
}

Query &Query::bind(const QVariant &value)
{
    m_query.addBindValue(value);
    return *this;
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    m_query.bindValue(name, value);
    return *this;
}

Query &Query::exec()
{
    if (!m_query.exec())
        fail(m_query.lastError());
    return *this;
}

QVariant scalar(const QString &sql, std::initializer_list<QVariant> values)
{
    Query q(sql, values);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

Transaction::Transaction(QSqlDatabase db) : Transaction(Deferred, db)
{
}

Transaction::Transaction(Mode mode, QSqlDatabase db) : m_db(db)
{
    if (mode == Deferred) {
        if (!m_db.transaction())
            fail(m_db.lastError(), QStringLiteral("Cannot begin a transaction: "));
        return;
    }
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("begin immediate")))
        fail(q.lastError(), QStringLiteral("Cannot begin a transaction: "));
}

Transaction::~Transaction()
{
    if (!m_done)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit())
        fail(m_db.lastError(), QStringLiteral("Cannot commit: "));
    m_done = true;
}

QVariant dateValue(const QDate &date)
{
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant(QMetaType(QMetaType::QString));
}

QDate toDate(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

}  // namespace Db
