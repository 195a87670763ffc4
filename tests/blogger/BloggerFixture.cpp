/*
 * Runs a fixture HTTP(S) server script as a child Peer and steers it through two sandbox files.
 * The server appends each request it receives to a JSON-lines log. The test rewrites the answers
 * file whole to fix the reply for a given path. The constructor builds the certificate arguments
 * and, when pointSettings is set, aims the CA, account-host and blog-host settings at the loopback
 * server. Each answer setter changes the in-memory table and then rewrites the file, and
 * requests() reads the log back in order.
 */
#include "BloggerFixture.h"

#include "Blogger.h"
#include "NetSettings.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace BloggerTesting {

BloggerServer::BloggerServer(const TestSupport::Sandbox &box, Certificate cert, const QStringList &extraArguments,
                             bool pointSettings)
    : m_plain(cert == Certificate::Plain)
{
    // A counter shared by every instance gives each server its own file names, for example
    // server-1.jsonl and then server-2.jsonl, so two servers in one sandbox never share a log or
    // an answers file.
    static int counter = 0;
    const QString tag = QString::number(++counter);
    m_log = box.file(QStringLiteral("server-%1.jsonl").arg(tag));
    m_answers = box.file(QStringLiteral("answers-%1.json").arg(tag));
    const TestSupport::Certificates &certs = TestSupport::certificates();
    // The log and answers paths go first; the certificate arguments are appended next and
    // extraArguments last.
    QStringList args{QStringLiteral("--log"), m_log, QStringLiteral("--answers"), m_answers};
    switch (cert) {
    case Certificate::Trusted:
        args << QStringLiteral("--cert") << certs.serverCert << QStringLiteral("--key") << certs.serverKey;
        break;
    case Certificate::OtherCa:
        args << QStringLiteral("--cert") << certs.otherCaCert << QStringLiteral("--key") << certs.otherCaKey;
        break;
    case Certificate::WrongHost:
        args << QStringLiteral("--cert") << certs.wrongHostCert << QStringLiteral("--key") << certs.wrongHostKey;
        break;
    case Certificate::Plain:
        args << QStringLiteral("--plain");
        break;
    }
    // Settings are written only after the Peer is created, so baseUrl can use the port the Peer
    // reports.
    m_peer = std::make_unique<TestSupport::Peer>(QStringLiteral("blogger_server.py"), args + extraArguments);
    if (pointSettings) {
        Settings::set(NetSettings::CaFile, certs.caFile);
        Settings::set(TdmBlogger::AccountHostKey, baseUrl());
        Settings::set(TdmBlogger::BlogHostKey, baseUrl());
    }
}

QString BloggerServer::baseUrl() const
{
    // Only a Plain server gets the http scheme; every certificate choice gets https on the same
    // loopback host and port.
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_plain ? "http" : "https").arg(port());
}

QString BloggerServer::postUrl(int blog) const
{
    return baseUrl() + QStringLiteral("/feeds/%1/posts/default").arg(blog);
}

QList<QJsonObject> BloggerServer::requests() const
{
    QList<QJsonObject> out;
    QFile f(m_log);
    // No log file yet, as before any request, gives an empty list instead of an error.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Blank lines, such as the one after the final newline, are skipped. A line that is not a JSON
    // object yields an empty QJsonObject.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

void BloggerServer::setAnswer(const QString &path, int status, const QString &body, const QString &reason,
                              const QString &contentType)
{
    // The reason and content type are added only when non-empty, so empty arguments leave those
    // keys out of the table.
    QJsonObject answer{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}};
    if (!reason.isEmpty())
        answer.insert(QStringLiteral("reason"), reason);
    if (!contentType.isEmpty())
        answer.insert(QStringLiteral("content_type"), contentType);
    // insert replaces any earlier answer for the same path, so the last setter called for a path
    // wins.
    m_answerTable.insert(path, answer);
    writeAnswers();
}

void BloggerServer::setEndlessAnswer(const QString &path, const QString &piece)
{
    m_answerTable.insert(path, QJsonObject{{QStringLiteral("body"), piece}, {QStringLiteral("endless"), true}});
    writeAnswers();
}

void BloggerServer::setDripAnswer(const QString &path)
{
    m_answerTable.insert(path, QJsonObject{{QStringLiteral("drip"), true}});
    writeAnswers();
}

void BloggerServer::setLateAnswer(const QString &path, double delaySeconds, bool drop)
{
    QJsonObject answer{{QStringLiteral("delay"), delaySeconds}};
    if (drop)
        answer.insert(QStringLiteral("drop"), true);
    m_answerTable.insert(path, answer);
    writeAnswers();
}

void BloggerServer::writeAnswers()
{
    // QSaveFile writes to a temporary file and renames it on commit, so a reader of the answers
    // file sees either the old table or the new one, never a partial one.
    QSaveFile f(m_answers);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(m_answerTable).toJson());
    f.commit();
}

void BloggerServer::clearAnswers()
{
    // Both the table and the file are cleared, so the next setter starts from an empty table
    // instead of re-adding old paths.
    m_answerTable = {};
    QFile::remove(m_answers);
}

QStringList headerValues(const QJsonObject &request, const QString &name)
{
    QStringList values;
    // Each recorded header is a [name, value] array. The name is compared without case, and a
    // repeated name yields all its values in recorded order.
    for (const QJsonValue &h : request.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = h.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            values.append(pair.at(1).toString());
    }
    return values;
}

}  // namespace BloggerTesting
