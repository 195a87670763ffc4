#pragma once

#include "NetError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <atomic>
#include <functional>

// The program's one HTTP client (over libcurl): http and https only, the
// peer's certificate and host name always verified, time-outs on every
// request. A transport failure throws NetError; an HTTP status of 400 or
// more is not an exception, callers read it. A request other than GET and
// HEAD that was sent and got no complete answer throws UnknownOutcomeError.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;  // name, value
    QByteArray body;                               // sent for POST and PUT
    long timeoutSeconds = 0;                       // 0: the low-speed rule only
    bool followRedirects = true;
    // Refuse to go anywhere but https (for requests that carry a secret).
    bool httpsOnly = false;
    // Called on the thread that runs the request after every received piece
    // of the body: body bytes so far and the announced length (0: none).
    std::function<void(qint64 received, qint64 total)> onProgress;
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
    // Aborts a running request when *flag becomes true: a GET or HEAD at any
    // time, any other request only until it goes out.
    void setStopFlag(const std::atomic<bool> *flag) { m_stop = flag; }
    HttpResponse perform(const HttpRequest &request);
    HttpResponse get(const QUrl &url);
    HttpResponse post(const QUrl &url, const QByteArray &contentType, const QByteArray &body);

private:
    const std::atomic<bool> *m_stop = nullptr;
};

// application/x-www-form-urlencoded body from name/value pairs (UTF-8).
QByteArray formUrlEncode(const QList<QPair<QString, QString>> &fields);
