#pragma once

#include "Feedback.h"
#include "Peer.h"
#include "TestSupport.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace BloggerTesting {

// The Blogger-style fixture server on loopback, with the program's settings
// (sandbox settings file) pointed at it.
class BloggerServer {
public:
    enum class Certificate { Trusted, OtherCa, WrongHost, Plain };

    // Starts tests/fixtures/blogger_server.py in the sandbox; with
    // pointSettings the account and blog hosts and the CA setting name it.
    BloggerServer(const TestSupport::Sandbox &box, Certificate cert = Certificate::Trusted,
                  const QStringList &extraArguments = {}, bool pointSettings = true);

    int port() const { return m_peer->port(); }
    QString baseUrl() const;
    QString postUrl(int blog = 1001) const;
    // Every request received so far, in order.
    QList<QJsonObject> requests() const;
    // Answers the request with this exact path with a fixed reply from now on.
    void setAnswer(const QString &path, int status, const QString &body, const QString &reason = {},
                   const QString &contentType = {});
    // Answers the request with this exact path with status 200 and piece
    // sent again and again, without end.
    void setEndlessAnswer(const QString &path, const QString &piece);
    // Answers the request with this exact path with status 200 and a body
    // that comes 2 bytes a second, without end.
    void setDripAnswer(const QString &path);
    // The request with this exact path is kept and then answered as usual
    // after the delay, or (drop) the connection closes without an answer.
    void setLateAnswer(const QString &path, double delaySeconds, bool drop = false);
    void clearAnswers();

private:
    void writeAnswers();
    QString m_log;
    QString m_answers;
    QJsonObject m_answerTable;
    bool m_plain;
    std::unique_ptr<TestSupport::Peer> m_peer;
};

// The values of every header with this name (case-insensitive) of a recorded request.
QStringList headerValues(const QJsonObject &request, const QString &name);

inline const QString kUser = QStringLiteral("jane@example.test");
inline const QString kPassword = QStringLiteral("secret");
inline const QString kToken = QStringLiteral("tok-123_ABC");
inline const QString kRateLimitText =
    QStringLiteral("Blog has exceeded rate limit or otherwise requires word verification for new posts");
}
