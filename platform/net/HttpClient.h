#pragma once

#include "NetError.h"
#include "Settings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <atomic>
#include <functional>

class QSettings;

// The program's one HTTP client (over libcurl): http and https only, the
// peer's certificate and host name always verified, time-outs on every
// request, and a size limit on every reply. A transport failure throws
// NetError; an HTTP status of 400 or more is not an exception, callers read it.
// A request other than GET and HEAD (and not marked changesNothing or query)
// that was sent and got no complete answer (a cut or oversized reply, a lost
// connection, the time-out) throws UnknownOutcomeError carrying the status of
// the reply when one had come.

// What a request fetches; each kind has its own reply size limit (a setting).
enum class ReplyKind {
    Page,  // web pages, search and translation replies (Network/MaxPageBytes, 16 MiB)
    XmlRpc,  // WordPress replies (Network/MaxXmlRpcBytes, 16 MiB)
    Feed,  // Blogger replies (Network/MaxFeedBytes, 16 MiB)
    Service,  // update check and news line (Network/MaxServiceBytes, 1 MiB)
    Download,  // a new program file (Update/MaxDownloadBytes, 256 MiB)
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;  // name, value
    QByteArray body;  // sent for POST and PUT
    // The whole request, from connecting to the last byte of the reply, in
    // seconds; 0 takes the bound of kind from the settings
    // (Network/RequestTimeoutSeconds, 120 s; a Download Update/DownloadTimeoutSeconds,
    // 3600 s), so that a reply that drips in ends too.
    long timeoutSeconds = 0;
    bool followRedirects = true;
    int maxRedirects = 10;  // when following them
    // Refuse to go anywhere but https (for requests that carry a secret).
    bool httpsOnly = false;
    // A POST that changes nothing on the peer (a login, an XML-RPC query):
    // the stop flag ends it at any time, as it does a GET, and a lost answer
    // is a plain failure.
    bool changesNothing = false;
    // A reply body longer than this (or announced so) ends the request with
    // NetError code ReplyTooLarge; 0 takes the limit of kind from the
    // settings. The headers of a reply are bounded to MaxHeaderBytes.
    ReplyKind kind = ReplyKind::Page;
    qint64 maxReplyBytes = 0;
    // Called on the thread that runs the request after every received piece
    // of the body: body bytes so far and the announced length (0: none). What
    // it throws ends the request and is thrown again by perform().
    std::function<void(qint64 received, qint64 total)> onProgress;
};

// The peer answered a page GET with an HTTP status of 400 or more.
class HttpStatusError : public NetError {
public:
    HttpStatusError(QString message, long status) : NetError(std::move(message), 0), m_status(status) {}
    long status() const noexcept { return m_status; }

private:
    long m_status;
};

struct HttpResponse {
    long status = 0;
    QByteArray statusLine;  // of the last response, e.g. "HTTP/1.1 404 Not Found"
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // of the last response
    QUrl effectiveUrl;

    QByteArray header(const QByteArray &name) const;  // first match, case-insensitive
};

class HttpClient {
public:
    // NetError::code() of a reply refused for its size.
    static constexpr int ReplyTooLarge = NetError::ReplyTooLarge;
    static constexpr qint64 MaxHeaderBytes = 256 * 1024;
    // The settings key of a kind's limit.
    static const Settings::Key &limitKey(ReplyKind kind);
    // The settings key of a kind's overall time-out, and that bound in seconds.
    static const Settings::Key &timeoutKey(ReplyKind kind);
    static long timeoutSeconds(const QSettings &settings, ReplyKind kind);

    // Aborts a running request when *flag becomes true: a GET or HEAD at any
    // time, any other request only until it goes out.
    void setStopFlag(const std::atomic<bool> *flag) { m_stop = flag; }
    HttpResponse perform(const HttpRequest &request);
    HttpResponse get(const QUrl &url);
    // The page GET: performs request (a GET, whatever its method says) with
    // its reply limit and time-out and this client's stop flag, and counts an
    // HTTP status of 400 or more as a failure: it throws HttpStatusError, whose
    // message is the reply's status line as a box shows it ("HTTP/1.1 404 Not
    // Found"; "HTTP status 404" for a reply without one).
    HttpResponse getPage(HttpRequest request);
    // The page GET of a small service's reply (ReplyKind::Service) within
    // timeoutMs (rounded up to whole seconds): its body. A status of 400 or
    // more throws HttpStatusError "<prefix><status line>", e.g. prefix "The
    // update service answered ".
    static QByteArray getServiceReply(const QString &url, int timeoutMs, const std::atomic<bool> *stop,
                                      const QString &prefix);

private:
    const std::atomic<bool> *m_stop = nullptr;
};

// application/x-www-form-urlencoded body from name/value pairs (UTF-8).
QByteArray formUrlEncode(const QList<QPair<QString, QString>> &fields);
