/*
 * Implements the shared test helpers. They locate fixtures and the database template, set up and
 * tear down a per-test sandbox, and create test certificates once per process. They also read
 * files, database rows, stored mail and the process's resident memory. A Sandbox changes
 * process-wide state (the working folder, the QUILLORA_SETTINGS variable and the program-closing
 * flag), and its destructor puts that state back.
 */
#include "TestSupport.h"

#include "ProgramClosing.h"
#include "Protect.h"
#include "Schema.h"
#include "Settings.h"
#include "Database.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlRecord>
#include <QStandardPaths>
#include <stdexcept>

namespace TestSupport {

namespace {
// An empty variable is treated the same as an unset one, so the fallback is used.
QString fromEnv(const char *name, const char *fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString::fromLocal8Bit(fallback) : QString::fromLocal8Bit(value);
}
}

QString fixturesDir()
{
    return fromEnv("QUILLORA_FIXTURES", QUILLORA_DEFAULT_FIXTURES);
}

QString databaseTemplate()
{
    return fromEnv("QUILLORA_DB_TEMPLATE", QUILLORA_DEFAULT_DB_TEMPLATE);
}

QString python()
{
    return QStringLiteral("/usr/bin/python3");
}

QString screenshotFolder()
{
    return qEnvironmentVariable("QUILLORA_SCREENSHOT_DIR");
}

// The old working folder and the old settings variable are captured in the initialiser list,
// before the body changes them, so the destructor can restore them.
Sandbox::Sandbox(bool withDatabase) : m_oldCwd(QDir::currentPath()), m_oldSettings(qgetenv("QUILLORA_SETTINGS"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    if (withDatabase) {
        const QString templ = databaseTemplate();
        QDir(m_dir.path()).mkpath(QStringLiteral("Database"));
        if (!QFile::copy(templ, databaseFile()))
            throw std::runtime_error("cannot copy the database template " + templ.toStdString());
        // Makes the copied database readable and writable by the owner so the program can write to
        // it.
        QFile(databaseFile()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    qputenv("QUILLORA_SETTINGS", settingsFile().toLocal8Bit());
    // The stored passwords' key of this sandbox, never the user's own.
    Settings::set(Protect::KeyFile, file(QStringLiteral("password.key")));
    // From here on, relative paths resolve inside the sandbox.
    QDir::setCurrent(m_dir.path());
    // A test that closed the main window has ended "the program": the next
    // one runs a program that is not closing.
    ProgramClosing::reset();
}

Sandbox::~Sandbox()
{
    // Member objects are destroyed after this body runs, so the databases are closed here, before
    // the temporary folder and its files are removed.
    ProgramClosing::reset();
    Db::closeAll();
    QDir::setCurrent(m_oldCwd);
    // qgetenv returns empty both for an unset variable and for an empty one, so either case ends
    // with the variable unset.
    if (m_oldSettings.isEmpty())
        qunsetenv("QUILLORA_SETTINGS");
    else
        qputenv("QUILLORA_SETTINGS", m_oldSettings);
}

void Sandbox::openDatabase() const
{
    Db::open(databaseFile());
}

const Certificates &certificates()
{
    // A function-local static is initialised only once per process. If the lambda throws,
    // initialisation is attempted again on the next call. The static QTemporaryDir keeps the
    // certificate files until the process exits.
    static const Certificates certs = [] {
        static QTemporaryDir dir;
        QProcess p;
        p.start(python(), {fixturesDir() + QStringLiteral("/make_certs.py"), dir.path()});
        // A timeout of 60 seconds or a non-zero exit code throws, carrying the script's error
        // output.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            throw std::runtime_error("make_certs.py failed: " + p.readAllStandardError().toStdString());
        const QString d = dir.path() + QLatin1Char('/');
        return Certificates{d + "ca.pem",    d + "server.pem",    d + "server.key",   d + "other.pem",
                            d + "other.key", d + "wronghost.pem", d + "wronghost.key"};
    }();
    return certs;
}

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList queryRows(const QString &sql, std::initializer_list<QVariant> values, const QString &nullText)
{
    QStringList out;
    Db::Query q(sql, values);
    q.exec();
    while (q.next()) {
        QStringList cells;
        // Each cell of the current row is read; a null cell is written as nullText.
        for (int i = 0; i < q.raw().record().count(); ++i)
            cells << (q.value(i).isNull() ? nullText : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QList<QJsonObject> receivedMail(const QString &maildir)
{
    QList<QJsonObject> out;
    const QDir dir(maildir);
    // Files are read in file-name order. A file that is not valid JSON gives an empty object.
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        out += QJsonDocument::fromJson(readFile(dir.filePath(name)).toUtf8()).object();
    return out;
}

qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

}  // namespace TestSupport
