/*
 * Runs the shared WordPress peer process for a test executable, plus a raw loopback server for
 * replies no real peer gives. running() starts the peer on first use and reads the database socket
 * and TLS port from the info file the peer writes. It remembers a start failure, so every later
 * call throws that failure again at once instead of retrying. A global test environment destroys
 * the peer after the last test. RawServer serves all connections on one polling thread, records
 * every byte it reads under a mutex and answers each complete XML-RPC call with the next queued
 * reply.
 */
#include "WordPressPeer.h"

#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <algorithm>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>
#include <vector>

namespace WordPressPeer {

namespace {
struct Running {
    // Declared before peer, and members are destroyed in reverse order, so the peer goes first and
    // the directory holding its info file after it.
    QTemporaryDir dir;
    std::unique_ptr<TestSupport::Peer> peer;
    QString socket;
    int tlsPort = 0;
};

std::unique_ptr<Running> current;
std::string startError;

Running &running()
{
    if (!startError.empty())
        throw std::runtime_error(startError);
    if (!current) {
        try {
            auto run = std::make_unique<Running>();
            const QString info = run->dir.filePath("peer.txt");
            const auto &certs = TestSupport::certificates();
            run->peer = std::make_unique<TestSupport::Peer>(QStringLiteral("wordpress_peer.py"),
                                                            QStringList{"--user", User, "--password", Password, "--info",
                                                                        info, "--tls-cert", certs.serverCert, "--tls-key",
                                                                        certs.serverKey},
                                                            120000);
            // Lines have the form key=value; mid(7) and mid(9) skip "socket=" and "tls_port=".
            // Other lines are ignored, and a missing tls_port leaves 0.
            for (const QString &line : TestSupport::readFile(info).split('\n')) {
                if (line.startsWith("socket="))
                    run->socket = line.mid(7);
                else if (line.startsWith("tls_port="))
                    run->tlsPort = line.mid(9).toInt();
            }
            // Stored only after parsing is done, so a throw leaves current empty and startError
            // set.
            current = std::move(run);
        } catch (const std::exception &e) {
            startError = e.what();
            throw;
        }
    }
    return *current;
}
}

void stop()
{
    current.reset();
}

namespace {
// The peer starts with the first test that needs it and stops after the last.
class PeerEnvironment : public testing::Environment {
public:
    void TearDown() override { stop(); }
};
// gtest takes ownership of the environment and runs its TearDown after all tests.
[[maybe_unused]] const auto *environment = testing::AddGlobalTestEnvironment(new PeerEnvironment);
}

TestSupport::Peer &peer()
{
    return *running().peer;
}

QString host()
{
    return QStringLiteral("127.0.0.1:%1").arg(peer().port());
}

QString tlsHost()
{
    return QStringLiteral("127.0.0.1:%1").arg(running().tlsPort);
}

QStringList query(const QString &sql)
{
    QProcess p;
    // Runs the mariadb client over the peer's socket: -N drops the column names, -B gives
    // tab-separated rows, and sql is passed unchanged. A timeout or a non-zero exit throws with
    // the client's error output; no rows gives an empty list.
    p.start("mariadb",
            {"--no-defaults", "--socket=" + running().socket, "-uroot", "-N", "-B", "--default-character-set=utf8mb4",
             "wordpress", "-e", sql});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error("mariadb failed: " + p.readAllStandardError().toStdString());
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace WordPressPeer

namespace {
// Nine bytes with an explicit size, because the char-pointer constructor alone would stop at the
// first zero byte.
const QByteArray EndlessMark = QByteArray("\0endless\0", 9);

// Sends answer on fd (an endless one until the client goes away).
void sendAnswer(int fd, const QByteArray &answer, const std::atomic<bool> &stop)
{
    if (!answer.startsWith(EndlessMark)) {
        ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        return;
    }
    // The mark, the length of the head and a line feed, the head, the piece.
    const qsizetype eol = answer.indexOf('\n', EndlessMark.size());
    // Worked example: endless("ab", "xy") is the 9-byte mark, "2", a newline, "ab", "xy". The
    // newline is found at 10, the length text at 9 reads 2, head is the 2 bytes from 11, and piece
    // is the rest from 13.
    const qsizetype headSize = answer.mid(EndlessMark.size(), eol - EndlessMark.size()).toLongLong();
    const QByteArray head = answer.mid(eol + 1, headSize);
    if (::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) < 0)
        return;
    const QByteArray piece = answer.mid(eol + 1 + headSize);
    // About 64 KiB per send: the default 15-byte piece repeats 65536 / 15 = 4369 times. The inner
    // max keeps an empty piece from dividing by zero.
    const QByteArray chunk = piece.repeated(std::max<qsizetype>(1, 65536 / std::max<qsizetype>(1, piece.size())));
    for (qint64 sent = 0; sent < (qint64(4) << 30) && !stop; sent += chunk.size())
        if (::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) <= 0)
            return;
}
}  // namespace

QByteArray RawServer::endless(const QByteArray &head, const QByteArray &piece)
{
    return EndlessMark + QByteArray::number(head.size()) + '\n' + head + piece;
}

// An empty answer means no answers at all, so the server accepts connections and never replies.
RawServer::RawServer(QByteArray answer) : RawServer(answer.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{answer})
{
}

RawServer::RawServer(QList<QByteArray> answers) : m_answers(std::move(answers))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    // An all-zero port lets the kernel pick one; getsockname reads the chosen port back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        // requests is indexed like fds, so slot 0 belongs to the listener and stays unused. The 50
        // ms poll bounds how long a stop waits.
        std::vector<QByteArray> requests(1);
        while (!m_stop) {
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                if (i == 0) {
                    const int fd = ::accept(m_listen, nullptr, nullptr);
                    if (fd >= 0) {
                        fds.push_back({fd, POLLIN, 0});
                        requests.emplace_back();
                    }
                    continue;
                }
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    {
                        std::lock_guard lock(m_mutex);
                        m_received.append(buffer, n);
                    }
                    requests[i].append(buffer, n);
                    if (!m_answers.isEmpty() && requests[i].contains("</methodCall>")) {
                        // Answer indexes run 0, 1, 2 and then stay at the last one. With two
                        // answers, requests one to three get 0, 1, 1.
                        const int next = std::min(m_answered++, int(m_answers.size()) - 1);
                        sendAnswer(fds[i].fd, m_answers[next], m_stop);
                        ::shutdown(fds[i].fd, SHUT_RDWR);
                        // After answering, the socket is shut down and no longer polled for input,
                        // but it is closed only when the thread ends.
                        fds[i].events = 0;
                    }
                } else {
                    fds[i].events = 0;  // the client closed; keep the socket until the end
                }
            }
        }
        for (size_t i = 1; i < fds.size(); ++i)
            ::close(fds[i].fd);
    });
}

RawServer::~RawServer()
{
    // The thread sees m_stop within one poll, or between chunks of an endless answer. The listener
    // is closed only after the join, so the thread never polls a closed socket.
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

QByteArray RawServer::received()
{
    std::lock_guard lock(m_mutex);
    return m_received;
}
