#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// A peer server on loopback run from a fixture script of tests/fixtures.
// The script binds to 127.0.0.1 on a free port and prints one line
// "READY <port>" on standard output when it accepts connections. The peer
// is stopped (and its process group killed) when this object goes away.
class Peer {
public:
    Peer(const QString &script, const QStringList &arguments, int startTimeoutMs = 30000);
    ~Peer();
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    int port() const { return m_port; }
    // What the peer wrote to standard error so far (for failure messages).
    QString errors();

private:
    QProcess m_process;
    int m_port = 0;
};

// A loopback port nobody listens on (bound, then closed).
int unusedPort();
}
