#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>

#include <ostream>

// Readable QString values in GoogleTest's failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Shared helpers of the test executables.
namespace TestSupport {

// Folder of the fixture scripts (tests/fixtures).
QString fixturesDir();
// The delivered database file that the build made.
QString databaseTemplate();
// The interpreter that has Debian's python3 modules (aiosmtpd, pyftpdlib, trustme).
QString python();
// The folder the tests that take screenshots of windows save them to
// (QUILLORA_SCREENSHOT_DIR); empty when no screenshots are wanted.
QString screenshotFolder();

// A private working area for one test: a temporary folder that becomes the
// process's working folder, with a fresh copy of the delivered database file
// at Database/quilloraDB.abs and its own settings file (QUILLORA_SETTINGS),
// so nothing touches the user's files. Restores the old working folder and
// settings on destruction. A program closed within it (ProgramClosing) runs
// again after it.
class Sandbox {
public:
    explicit Sandbox(bool withDatabase = true);
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }
    QString databaseFile() const { return file(QStringLiteral("Database/quilloraDB.abs")); }
    QString settingsFile() const { return file(QStringLiteral("settings.ini")); }
    // Opens the sandbox database under the program's alias.
    void openDatabase() const;

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    QByteArray m_oldSettings;
};

// Certificates made once per test process by tests/fixtures/make_certs.py:
// a test CA with a leaf for localhost/127.0.0.1, a second unrelated CA with
// its own leaf, and a leaf of the test CA for another host name.
struct Certificates {
    QString caFile;  // the test CA (what the program is told to trust)
    QString serverCert;  // leaf for 127.0.0.1 / localhost, signed by caFile
    QString serverKey;
    QString otherCaCert;  // leaf for 127.0.0.1 signed by an untrusted CA
    QString otherCaKey;
    QString wrongHostCert;  // leaf for "wrong.example", signed by caFile
    QString wrongHostKey;
};
const Certificates &certificates();

// Reads a whole file as UTF-8; empty when missing.
QString readFile(const QString &path);

// The one worker under `owner` that is still running (isRunning()), or null
// when none or several are. A test holds it to wait for its going: a worker
// done earlier and not yet deleted is never the one held.
template <class Worker>
QPointer<Worker> runningWorker(const QObject &owner)
{
    QPointer<Worker> found;
    for (Worker *w : owner.findChildren<Worker *>()) {
        if (!w->isRunning())
            continue;
        if (found)
            return nullptr;
        found = w;
    }
    return found;
}

// The rows a query of the program's database returns, each its cells joined
// by '|', a null cell written as nullText.
QStringList queryRows(const QString &sql, std::initializer_list<QVariant> values = {},
                      const QString &nullText = QStringLiteral("<null>"));

// The messages that tests/fixtures/smtp_server.py stored in its --maildir
// folder, oldest first: one object per message with "mail_from", "rcpt_tos",
// "auth_user", "tls", "peer" and "parsed" (see the script's description).
QList<QJsonObject> receivedMail(const QString &maildir);

// The resident memory of the test process now, in KiB (/proc/self/status).
qint64 residentKib();
}

#include "Ticks.h"
