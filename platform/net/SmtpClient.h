#pragma once

#include "NetError.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Sends one HTML message per call over SMTP (libcurl).
//
// TLS: when useSsl is set, port 465 speaks TLS from the first byte and any
// other port requires STARTTLS; the server's certificate and host name are
// always verified. AUTH is used only when the trimmed password is not empty.
// The message declares UTF-8; header values are encoded so that no text
// (the subject comes from a post title) can add a header line.
struct SmtpServer {
    QString host;
    int port = 25;
    QString username;
    QString password;
    bool useSsl = false;
};

struct SmtpMessage {
    QString fromAddress;
    QString fromName;
    QStringList recipients;  // one or more addresses
    QString subject;
    QString htmlBody;
};

// Connecting, TLS and authentication failed: nothing was handed to the server.
class SmtpConnectError : public NetError {
public:
    using NetError::NetError;
};

// The server was reached and the login accepted, but the message was not
// accepted (sender or recipient refused, DATA refused, a 4xx/5xx answer to
// the end of the data, the connection lost before the whole message was sent).
class SmtpSendError : public NetError {
public:
    using NetError::NetError;
};

class SmtpClient {
public:
    void setStopFlag(const std::atomic<bool> *flag) { m_stop = flag; }
    // Called once the connection is up and the login accepted, before the
    // message is handed over (also by testAccount, before its closing NOOP).
    // It runs inside the transfer: an exception it throws ends the session
    // and send/testAccount rethrow it unchanged.
    void setConnectedCallback(std::function<void()> callback) { m_connected = std::move(callback); }

    // Connects, authenticates and sends. Throws SmtpConnectError or
    // SmtpSendError, or UnknownOutcomeError when the whole message was sent
    // and the server's answer to it never came (lost connection, time-out).
    // The stop flag ends the session only until the server accepts DATA; the
    // whole session is bounded by Network/RequestTimeoutSeconds. A sender or recipient address that holds a line break,
    // control character, blank or angle bracket (or a message without
    // recipients) is refused with a plain Error before anything is sent.
    // With a password set, a server that offers no AUTH is a failed login.
    void send(const SmtpServer &server, const SmtpMessage &message);
    // Connects and authenticates only (the account test), then a NOOP and
    // QUIT; no message. Throws SmtpConnectError.
    void testAccount(const SmtpServer &server);

    // The message text as sent (headers and body), for tests and the benchmark.
    static QByteArray buildMessage(const SmtpMessage &message);
    // Splits a recipient text ("a@x, b@y; c@z") into addresses.
    static QStringList splitAddresses(const QString &text);

    // The port that speaks TLS from the first byte (465). Tests move it to the
    // port of their loopback peer; the value holds for the whole process.
    static void setImplicitTlsPort(int port);
    static int implicitTlsPort();

private:
    const std::atomic<bool> *m_stop = nullptr;
    std::function<void()> m_connected;
};
