#include "HttpClient.h"

#include "Curl.h"

#include "NetSettings.h"
#include "ShownText.h"

#include <QSettings>
#include <curl/curl.h>

namespace {

// What the callbacks of one transfer fill. Nothing is thrown through
// libcurl: a failure is kept and the callback returns 0, which aborts the
// transfer with a write error.
struct Sink {
    HttpResponse *response = nullptr;
    CURL *handle = nullptr;
    const std::function<void(qint64, qint64)> *onProgress = nullptr;
    qint64 bodyLimit = 0;
    qint64 headerBytes = 0;
    bool tooLarge = false;  // the body
    bool headersTooLarge = false;
    Curl::CallbackGuard guard;
};

size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<Sink *>(target);
    const size_t n = size * count;
    QByteArray &body = sink->response->body;
    if (qint64(n) > sink->bodyLimit - body.size()) {
        sink->tooLarge = true;
        return 0;
    }
    const bool ok = sink->guard.run([&] {
        body.append(data, qsizetype(n));
        if (*sink->onProgress) {
            curl_off_t total = -1;
            curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            (*sink->onProgress)(body.size(), total > 0 ? qint64(total) : 0);
        }
    });
    return ok ? n : 0;
}

size_t appendHeader(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<Sink *>(target);
    const size_t n = size * count;
    sink->headerBytes += qint64(n);
    if (sink->headerBytes > HttpClient::MaxHeaderBytes) {
        sink->headersTooLarge = true;
        return 0;
    }
    const bool ok = sink->guard.run([&] {
        HttpResponse *response = sink->response;
        const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new response (after a redirect or 100 Continue).
            response->headers.clear();
            response->statusLine = line;
            return;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            response->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    });
    return ok ? n : 0;
}

// Runs once the connection is up (TLS included), just before the request goes out.
int requestGoesOut(void *easy, char *, char *, int, int)
{
    static_cast<Curl::Easy *>(easy)->markRequestSent();
    return CURL_PREREQFUNC_OK;
}

// Refuses an address of another scheme than http or https (https only
// when the request asks for it).
void refuseScheme(const HttpRequest &request)
{
    const QString scheme = request.url.scheme().toLower();
    if (scheme != QLatin1String("https") && (request.httpsOnly || scheme != QLatin1String("http")))
        throw NetError(QStringLiteral("Refused address %1: %2 required")
                           .arg(request.url.toDisplayString(QUrl::RemoveUserInfo),
                                request.httpsOnly ? QStringLiteral("https") : QStringLiteral("http or https")),
                       0);
}

// The address, the schemes and redirects allowed, the reply into sink
// within its size limit, and the bound of the whole request.
void setTransfer(Curl::Easy &easy, const HttpRequest &request, Sink &sink, long timeoutSeconds)
{
    CURL *c = easy.handle();
    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(request.maxRedirects));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Quillora/1.0");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &appendHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
    // A reply announced as larger fails before its body comes.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.bodyLimit));
    // Always bounded as a whole: the low-speed rule alone lets a peer that
    // sends a byte now and then hold the request for ever.
    easy.setTimeout(timeoutSeconds);
}

// The request's headers, kept in `headers` for the transfer; refuses one
// that could end its line.
void setHeaders(CURL *c, const HttpRequest &request, Curl::HeaderList &headers)
{
    for (const auto &[name, value] : request.headers) {
        if (!Curl::isSafeHeaderValue(name) || !Curl::isSafeHeaderValue(value) || name.contains(':'))
            throw NetError(QStringLiteral("Refused a header holding a line break or control character"), 0);
        headers.append(name + ": " + value);
    }
    // No "Expect: 100-continue" round trip.
    headers.append("Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
}

// The method and its body. Returns whether the request can change something
// on the peer: such a request is marked sent just before it goes out, and
// the stop flag no longer cuts it from then on (a GET, HEAD, login or query
// it cuts at any time).
bool setMethod(Curl::Easy &easy, const HttpRequest &request)
{
    CURL *c = easy.handle();
    const QByteArray method = request.method.toUpper();
    if (method == "POST" || method == "PUT") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        if (method == "PUT")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    const bool changesPeer = method != "GET" && method != "HEAD" && !request.changesNothing;
    if (changesPeer) {
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &requestGoesOut);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, &easy);
    }
    return changesPeer;
}

// What the ended transfer (libcurl's result `code`) means: the reply's
// status and address into response, or the failure thrown, in doubt
// (UnknownOutcomeError) when a request that changes the peer went out and
// no readable answer came.
void classifyOutcome(const Curl::Easy &easy, int code, const Sink &sink, const HttpRequest &request, bool changesPeer,
                     const Settings::Key &limitKey, HttpResponse &response)
{
    CURL *c = easy.handle();
    sink.guard.rethrow();
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // Sent, and no answer that can be read (nor a refusal) came back: the
    // peer may have done what was asked.
    const bool inDoubt = changesPeer && easy.requestSent() && response.status < 400;
    const auto fail = [&](const QString &message, int failureCode) {
        if (inDoubt)
            throw UnknownOutcomeError(message, failureCode, response.status);
        throw NetError(message, failureCode);
    };
    // A reply refused for its size is an answer (of a peer that misbehaves),
    // but not one that says what became of the request.
    if (sink.headersTooLarge)
        fail(QStringLiteral("The reply from %1 has more than %2 bytes of headers; it was refused")
                 .arg(request.url.host())
                 .arg(HttpClient::MaxHeaderBytes),
             HttpClient::ReplyTooLarge);
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        fail(Curl::replyTooLargeMessage(request.url.host(), sink.bodyLimit, limitKey), HttpClient::ReplyTooLarge);
    if (code != CURLE_OK) {
        if (inDoubt)
            fail(easy.errorText(code) + QStringLiteral(" - no complete answer after the request was sent"), code);
        easy.fail(code);
    }
    char *effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective)
        response.effectiveUrl = QUrl::fromEncoded(effective);
}

}  // namespace

const Settings::Key &HttpClient::limitKey(ReplyKind kind)
{
    switch (kind) {
    case ReplyKind::XmlRpc:
        return NetSettings::MaxXmlRpcBytes;
    case ReplyKind::Feed:
        return NetSettings::MaxFeedBytes;
    case ReplyKind::Service:
        return NetSettings::MaxServiceBytes;
    case ReplyKind::Download:
        return NetSettings::MaxDownloadBytes;
    case ReplyKind::Page:
        break;
    }
    return NetSettings::MaxPageBytes;
}

const Settings::Key &HttpClient::timeoutKey(ReplyKind kind)
{
    return kind == ReplyKind::Download ? NetSettings::DownloadTimeout : NetSettings::RequestTimeout;
}

long HttpClient::timeoutSeconds(const QSettings &settings, ReplyKind kind)
{
    return Settings::positiveNumber(settings, timeoutKey(kind));
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

HttpResponse HttpClient::perform(const HttpRequest &request)
{
    refuseScheme(request);
    const auto settings = Settings::open();
    Curl::Easy easy(*settings);
    easy.setStopFlag(m_stop);
    HttpResponse response;
    const Settings::Key &limitKey = HttpClient::limitKey(request.kind);
    Sink sink;
    sink.response = &response;
    sink.handle = easy.handle();
    sink.onProgress = &request.onProgress;
    sink.bodyLimit = request.maxReplyBytes > 0 ? request.maxReplyBytes : Settings::positiveNumber(*settings, limitKey);
    setTransfer(easy, request, sink,
                request.timeoutSeconds > 0 ? request.timeoutSeconds : timeoutSeconds(*settings, request.kind));
    Curl::HeaderList headers;
    setHeaders(easy.handle(), request, headers);
    const bool changesPeer = setMethod(easy, request);

    const int code = easy.performCode();
    classifyOutcome(easy, code, sink, request, changesPeer, limitKey, response);
    return response;
}

HttpResponse HttpClient::get(const QUrl &url)
{
    HttpRequest r;
    r.url = url;
    return perform(r);
}

HttpResponse HttpClient::getPage(HttpRequest request)
{
    request.method = "GET";
    HttpResponse reply = perform(request);
    if (reply.status >= 400)
        throw HttpStatusError(reply.statusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(reply.status)
                                                         : ShownText::bounded(reply.statusLine),
                              reply.status);
    return reply;
}

QByteArray HttpClient::getServiceReply(const QString &url, int timeoutMs, const std::atomic<bool> *stop,
                                       const QString &prefix)
{
    HttpRequest request;
    request.url = QUrl(url);
    request.kind = ReplyKind::Service;
    request.timeoutSeconds = (timeoutMs + 999) / 1000;
    HttpClient client;
    client.setStopFlag(stop);
    try {
        return client.getPage(request).body;
    } catch (const HttpStatusError &e) {
        throw HttpStatusError(prefix + e.message(), e.status());
    }
}

QByteArray formUrlEncode(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += name.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    }
    return out;
}
