#include "Curl.h"

#include "NetSettings.h"

#include <QFile>
#include <QSettings>
#include <curl/curl.h>
#include <mutex>

static_assert(NetError::ReplyTooLarge == CURLE_FILESIZE_EXCEEDED);

NetError::Kind NetError::kind() const noexcept
{
    switch (m_code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Kind::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return Kind::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::TimedOut;
    case CURLE_PARTIAL_FILE:
        return Kind::PartialReply;
    case ReplyTooLarge:
        return Kind::TooLarge;
    default:
        return Kind::Other;
    }
}

int NetError::socketError() const noexcept
{
    switch (kind()) {
    case Kind::HostNotFound:
        return 11001;
    case Kind::ConnectionRefused:
        return 10061;
    case Kind::TimedOut:
        return 10060;
    default:
        return 0;
    }
}

namespace Curl {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Easy::Easy()
{
    // One look at the settings file for every key of the transfer.
    setUp(*Settings::open());
}

Easy::Easy(const QSettings &settings)
{
    setUp(settings);
}

void Easy::setUp(const QSettings &settings)
{
    globalInit();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw NetError(QStringLiteral("Cannot start a network transfer"), CURLE_FAILED_INIT);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QString caFile = Settings::text(settings, NetSettings::CaFile);
    if (!caFile.isEmpty()) {
        // The extra bundle is added to the system's trusted roots.
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, QFile::encodeName(caFile).constData());
        curl_easy_setopt(m_curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    const long connectTimeout = Settings::positiveNumber(settings, NetSettings::ConnectTimeout);
    const long transferTimeout = Settings::positiveNumber(settings, NetSettings::TransferTimeout);
    m_requestTimeout = Settings::positiveNumber(settings, NetSettings::RequestTimeout);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    // A peer that sends nothing for this long is dead.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, transferTimeout);
    // SMTP and FTP wait up to 120 s for each reply otherwise (e.g. the final
    // reply after a message's data), outside the low-speed rule.
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, transferTimeout);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &Easy::progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
}

Easy::~Easy()
{
    curl_easy_cleanup(m_curl);
}

void Easy::setRequestTimeout()
{
    setTimeout(m_requestTimeout);
}

void Easy::setTimeout(long seconds)
{
    m_timeout = seconds > 0 ? seconds : 0;
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, m_timeout);
}

int Easy::progress(void *self, long long, long long, long long, long long)
{
    auto *easy = static_cast<Easy *>(self);
    // libcurl's overall time-out does not cover every wait: after it ran out
    // while a reply was awaited, the QUIT of an SMTP or FTP session waits the
    // server-response time-out once more. libcurl calls this at least once a
    // second during those waits too, so the deadline ends them here.
    if (easy->m_timeout > 0 && easy->m_clock.isValid() && easy->m_clock.elapsed() >= easy->m_timeout * 1000) {
        easy->m_deadlinePassed = true;
        return 1;
    }
    return easy->m_stop && easy->m_stop->load() && !easy->m_requestSent ? 1 : 0;
}

int Easy::performCode()
{
    m_errorBuffer[0] = 0;
    m_requestSent = false;
    m_deadlinePassed = false;
    m_clock.start();
    const int code = curl_easy_perform(m_curl);
    m_clock.invalidate();
    return code;
}

QString Easy::errorText(int code) const
{
    if (code == CURLE_ABORTED_BY_CALLBACK && m_deadlinePassed)
        return describe(CURLE_OPERATION_TIMEDOUT,
                        QStringLiteral("no answer within the time-out of %1 seconds").arg(m_timeout));
    return describe(code, QString::fromUtf8(m_errorBuffer));
}

void Easy::perform()
{
    const int code = performCode();
    if (code != CURLE_OK)
        fail(code);
}

bool Easy::stoppedBeforeSending(int code) const
{
    return code == CURLE_ABORTED_BY_CALLBACK && !m_deadlinePassed && m_stop && m_stop->load() && !m_requestSent;
}

void Easy::fail(int code) const
{
    if (stoppedBeforeSending(code))
        throw StoppedError(QStringLiteral("Stopped before the request was sent"), code);
    throw NetError(errorText(code), code);
}

HeaderList::~HeaderList()
{
    curl_slist_free_all(static_cast<curl_slist *>(m_list));
}

void HeaderList::append(const QByteArray &line)
{
    m_list = curl_slist_append(static_cast<curl_slist *>(m_list), line.constData());
}

QString replyTooLargeMessage(const QString &host, qint64 limit, const Settings::Key &key)
{
    const QString size = limit % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(limit / (1024 * 1024))
                                                    : QStringLiteral("%1 bytes").arg(limit);
    return QStringLiteral("The reply from %1 is larger than the limit of %2 (setting %3); it was refused")
        .arg(host, size, QLatin1String(key.name));
}

bool isSafeHeaderValue(const QByteArray &value)
{
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t')
            return false;
        if (u == 0x7f)
            return false;
    }
    return true;
}

QString describe(int code, const QString &detail)
{
    const QString d = detail.trimmed().isEmpty() ? QString::fromUtf8(curl_easy_strerror(CURLcode(code))) : detail.trimmed();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Socket Error # 11001 Host not found (%1)").arg(d);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Socket Error # 10060 Connection timed out (%1)").arg(d);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Socket Error # 10061 Connection refused (%1)").arg(d);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Authentication failed: credentials rejected (%1)").arg(d);
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Operation aborted");
    // libcurl's own texts for these name a socket error number that means
    // nothing here ("response reading failed (errno: 115)") or a cause that
    // is not the one ("Out of memory" for a header line over its limit).
    case CURLE_RECV_ERROR:
        return QStringLiteral("The connection was lost while the server's answer was awaited");
    case CURLE_SEND_ERROR:
        return QStringLiteral("The connection was lost while the request was being sent");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The server closed the connection without an answer");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("The reply was cut short: the connection closed before its announced end");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("The reply was refused: header line too long");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("The server's reply could not be read (%1)").arg(d);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("The secure connection (TLS) could not be set up (%1)").arg(d);
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The server's certificate was not accepted (%1)").arg(d);
    default:
        return d;
    }
}

}  // namespace Curl
