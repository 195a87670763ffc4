/*
 * Starts a fixture script under Python in a process group of its own and reads its standard output
 * until it announces "READY <port>", throwing with the script's standard error if it never does.
 * The destructor ends that whole group, first politely, then by force. unusedPort asks the kernel
 * for a free loopback port.
 */
#include "Peer.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <stdexcept>

#include <csignal>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace TestSupport {

Peer::Peer(const QString &script, const QStringList &arguments, int startTimeoutMs)
{
    m_process.setProgram(python());
    m_process.setArguments(QStringList{fixturesDir() + QLatin1Char('/') + script} + arguments);
    // The child leads a new process group whose id is its pid, so the destructor's kill of minus
    // that pid reaches the script and anything it spawned.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process.start();
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("cannot start peer " + script.toStdString());
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < startTimeoutMs) {
        // Waits at most 200 ms, and only when no whole line is buffered, so the deadline is
        // rechecked often.
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(200);
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("READY ")) {
                // "READY 40123" gives 40123: mid(6) skips "READY ".
                m_port = line.mid(6).toInt();
                return;
            }
        }
        // A script that exits without READY ends the wait at once.
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    const std::string err = m_process.readAllStandardError().toStdString();
    m_process.kill();
    m_process.waitForFinished(5000);
    throw std::runtime_error("peer " + script.toStdString() + " did not start: " + err);
}

Peer::~Peer()
{
    if (m_process.state() != QProcess::NotRunning) {
        const qint64 pid = m_process.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            if (pid > 0)
                ::kill(-pid_t(pid), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
}

QString Peer::errors()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

int unusedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace TestSupport
