#include "HttpClient.h"

#include "Curl.h"

#include <curl/curl.h>

namespace {

struct BodySink {
    QByteArray *body;
    CURL *handle;
    const std::function<void(qint64, qint64)> *onProgress;
};

size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<BodySink *>(target);
    sink->body->append(data, qsizetype(size * count));
    if (*sink->onProgress) {
        curl_off_t total = -1;
        curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        (*sink->onProgress)(sink->body->size(), total > 0 ? qint64(total) : 0);
    }
    return size * count;
}

size_t appendHeader(char *data, size_t size, size_t count, void *target)
{
    auto *response = static_cast<HttpResponse *>(target);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect or 100 Continue).
        response->headers.clear();
        response->statusLine = line;
        return size * count;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        response->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * count;
}

// Runs once the connection is up (TLS included), just before the request goes out.
int requestGoesOut(void *easy, char *, char *, int, int)
{
    static_cast<Curl::Easy *>(easy)->markRequestSent();
    return CURL_PREREQFUNC_OK;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

HttpResponse HttpClient::perform(const HttpRequest &request)
{
    const QString scheme = request.url.scheme().toLower();
    if (scheme != QLatin1String("https") && (request.httpsOnly || scheme != QLatin1String("http")))
        throw NetError(QStringLiteral("Refused address %1: %2 required")
                           .arg(request.url.toDisplayString(QUrl::RemoveUserInfo),
                                request.httpsOnly ? QStringLiteral("https") : QStringLiteral("http or https")),
                       0);
    Curl::Easy easy;
    easy.setStopFlag(m_stop);
    CURL *c = easy.handle();
    HttpResponse response;
    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Quillora/1.0");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &appendBody);
    BodySink sink{&response.body, c, &request.onProgress};
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &appendHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &response);
    if (request.timeoutSeconds > 0)
        easy.setTimeout(request.timeoutSeconds);

    Curl::HeaderList headers;
    for (const auto &[name, value] : request.headers) {
        if (!Curl::isSafeHeaderValue(name) || !Curl::isSafeHeaderValue(value) || name.contains(':'))
            throw NetError(QStringLiteral("Refused a header holding a line break or control character"), 0);
        headers.append(name + ": " + value);
    }
    // No "Expect: 100-continue" round trip.
    headers.append("Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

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
    // A request that can change something on the peer is not cut by the stop
    // flag once it goes out (a GET or HEAD is, at any time).
    const bool changesPeer = method != "GET" && method != "HEAD";
    if (changesPeer) {
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &requestGoesOut);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, &easy);
    }

    const int code = easy.performCode();
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    if (code != CURLE_OK) {
        // Sent, and no complete answer (nor a refusal) came back: the peer
        // may have done what was asked.
        if (changesPeer && easy.requestSent() && response.status < 400)
            throw UnknownOutcomeError(easy.errorText(code) + QStringLiteral(" - no complete answer after the "
                                                                            "request was sent"),
                                      code);
        easy.fail(code);
    }
    char *effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective)
        response.effectiveUrl = QUrl::fromEncoded(effective);
    return response;
}

HttpResponse HttpClient::get(const QUrl &url)
{
    HttpRequest r;
    r.url = url;
    return perform(r);
}

HttpResponse HttpClient::post(const QUrl &url, const QByteArray &contentType, const QByteArray &body)
{
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.headers.append({"Content-Type", contentType});
    r.body = body;
    return perform(r);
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
