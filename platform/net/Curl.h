#pragma once

#include "NetError.h"
#include "Settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <exception>

typedef void CURL;
class QSettings;

// The one place that sets up libcurl handles: TLS always verifies the peer
// and the host name (the setting Network/CaFile adds a CA bundle to the
// system's trusted roots), connect and low-speed time-outs, no verbose
// output, no signals, and an optional stop flag that aborts a transfer until
// the request has been handed to the peer.
namespace Curl {

void globalInit();

class Easy {
public:
    Easy();
    // The same with the program's settings already open.
    explicit Easy(const QSettings &settings);
    ~Easy();
    Easy(const Easy &) = delete;
    Easy &operator=(const Easy &) = delete;

    CURL *handle() const { return m_curl; }
    // Aborts the transfer when *flag becomes true (checked about every 100 ms
    // and whenever data moves), unless markRequestSent() was called: from
    // then on the peer may act on the request, so the transfer runs to its
    // end or its time-out and the peer's answer is not lost.
    void setStopFlag(const std::atomic<bool> *flag) { m_stop = flag; }
    // Called by the protocol code (from a libcurl callback of this transfer)
    // once the request may reach the peer.
    void markRequestSent() { m_requestSent = true; }
    bool requestSent() const { return m_requestSent; }
    // Overall time-out of one transfer in seconds (0: only the low-speed rule).
    // It bounds the whole transfer, the closing of the connection included
    // (an SMTP or FTP QUIT that gets no answer).
    void setTimeout(long seconds);
    // The overall time-out from the setting Network/RequestTimeoutSeconds:
    // the bound of one request to a blog or mail server.
    void setRequestTimeout();
    long requestTimeoutSeconds() const { return m_requestTimeout; }
    // Runs the transfer; throws NetError on failure (see fail()).
    void perform();
    // Throws for a failed transfer: StoppedError when the stop flag ended it
    // before the request went out, NetError otherwise.
    [[noreturn]] void fail(int code) const;
    bool stoppedBeforeSending(int code) const;
    // curl_easy_perform without throwing; the message for a failure is in errorText().
    int performCode();
    QString errorText(int code) const;

private:
    void setUp(const QSettings &settings);
    static int progress(void *self, long long, long long, long long, long long);
    CURL *m_curl = nullptr;
    const std::atomic<bool> *m_stop = nullptr;
    bool m_requestSent = false;
    long m_requestTimeout = 120;
    long m_timeout = 0;  // the overall time-out in seconds, 0: none
    QElapsedTimer m_clock;  // runs while a transfer runs
    bool m_deadlinePassed = false;  // the transfer ended at the overall time-out
    char m_errorBuffer[256] = {};
};

// A curl_slist of header lines, freed with the object.
class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList();
    HeaderList(const HeaderList &) = delete;
    HeaderList &operator=(const HeaderList &) = delete;
    void append(const QByteArray &line);
    void *get() const { return m_list; }

private:
    void *m_list = nullptr;
};

// "The reply from <host> is larger than ... (setting <key>)".
QString replyTooLargeMessage(const QString &host, qint64 limit, const Settings::Key &key);

// Collects what a libcurl callback could not do without throwing: the first
// failure is kept, the callback returns its abort code, and rethrow() raises
// the failure once the transfer has returned.
class CallbackGuard {
public:
    // Runs fn; true when it returned normally, false when it threw (the
    // exception is kept).
    template <typename F>
    bool run(F &&fn) noexcept
    {
        try {
            fn();
            return true;
        } catch (...) {
            if (!m_failure)
                m_failure = std::current_exception();
            return false;
        }
    }
    bool failed() const { return bool(m_failure); }
    void rethrow() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    std::exception_ptr m_failure;
};

// Refuses header values that could end the header line.
bool isSafeHeaderValue(const QByteArray &value);

// The one place that words libcurl's results: a human-readable message for
// each, keeping the socket-level hints the engine looks for (host not found
// 11001, timed out 10060, credentials rejected), and saying what happened
// where libcurl's own text does not (a lost connection, a header line over
// libcurl's limit).
QString describe(int code, const QString &detail);
}
