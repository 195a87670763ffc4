#pragma once

// The real WordPress of tests/fixtures/wordpress_peer.py, started once per
// test executable, and what the tests need around it.

#include "Feedback.h"
#include "Peer.h"
#include "RecordingFeedback.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace WordPressPeer {

// The administrator of the test blog. The password holds XML markup
// characters so that a request log that leaks it in any form is caught.
// (WordPress's XML-RPC login adds slashes before quotes, so none here.)
inline const QString User = QStringLiteral("admin");
inline const QString Password = QStringLiteral("pw<&>x9 Secret");
inline const QString BlogName = QStringLiteral("Quillora Test Blog");

// Starts the peer at the first call (a failure to start is kept and thrown
// again at once by later calls); it runs until stop(), which a test
// executable's global environment calls after its last test.
TestSupport::Peer &peer();
void stop();
// "127.0.0.1:<port>", the connector's host.
QString host();
// The same blog behind TLS with the test CA's certificate for 127.0.0.1
// (TestSupport::certificates()).
QString tlsHost();
// Runs one SQL statement in the blog's database; the rows as tab-separated lines.
QStringList query(const QString &sql);
}

// A loopback server for what no real peer does: it accepts connections and
// never answers, or, given answers, sends one (a whole HTTP response) once a
// request's XML-RPC document has arrived and closes the connection: the
// first answer to the first request, the next to the next, the last one to
// every later request. It keeps the bytes it received.
class RawServer {
public:
    explicit RawServer(QByteArray answer = {});
    explicit RawServer(QList<QByteArray> answers);
    // An answer that sends head, then piece again and again without end
    // (until the client goes away, 4 GiB at most).
    static QByteArray endless(const QByteArray &head, const QByteArray &piece = "<value><string>");
    ~RawServer();
    int port() const { return m_port; }
    QByteArray received();

private:
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    QList<QByteArray> m_answers;
    int m_answered = 0;
    QByteArray m_received;
};
