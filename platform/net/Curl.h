#pragma once

#include "NetError.h"

#include <QByteArray>
#include <QString>
#include <atomic>

typedef void CURL;

// The one place that sets up libcurl handles: TLS always verifies the peer
// and the host name (the setting Network/CaFile adds a CA bundle to the
// system's trusted roots), connect and low-speed time-outs, no verbose
// output, no signals, and an optional stop flag that aborts a transfer.
namespace Curl {

void globalInit();

class Easy {
public:
    Easy();
    ~Easy();
    Easy(const Easy &) = delete;
    Easy &operator=(const Easy &) = delete;

    CURL *handle() const { return m_curl; }
    // Aborts the transfer when *flag becomes true (checked about every 100 ms
    // and whenever data moves).
    void setStopFlag(const std::atomic<bool> *flag) { m_stop = flag; }
    // Overall time-out of one transfer in seconds (0: only the low-speed rule).
    void setTimeout(long seconds);
    // Runs the transfer; throws NetError on failure.
    void perform();
    // curl_easy_perform without throwing; the message for a failure is in errorText().
    int performCode();
    QString errorText(int code) const;

private:
    static int progress(void *self, long long, long long, long long, long long);
    CURL *m_curl = nullptr;
    const std::atomic<bool> *m_stop = nullptr;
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

// Refuses header values that could end the header line.
bool isSafeHeaderValue(const QByteArray &value);

// A human-readable message for a libcurl result, keeping the socket-level
// hints the engine looks for (host not found 11001, timed out 10060,
// credentials rejected).
QString describe(int code, const QString &detail);
}
