/*
 * Fetches a page and turns any failure, an HTTP error status or a thrown exception, into one
 * message shown through feedback.
 */
#include "WebPage.h"

#include "Error.h"
#include "Feedback.h"
#include "HttpClient.h"

namespace {
QString failureText(const QString &reason)
{
    return QStringLiteral("Unable to retrieve data from internet: ") + reason
           + QStringLiteral("\r\n\r\nPlease, check your internet connection and retry");
}
}

bool fetchWebPage(QString &page, const QString &url, Feedback &feedback)
{
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(url);
    request.headers.append({QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/3.0")});
    QString reason;
    try {
        const HttpResponse reply = client.perform(request);
        // Statuses below 400 count as success; the body is read as UTF-8.
        if (reply.status < 400) {
            page = QString::fromUtf8(reply.body);
            return true;
        }
        // Without a status line the number is shown instead, e.g. HTTP status 503.
        reason = reply.statusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(reply.status)
                                            : QString::fromLatin1(reply.statusLine).trimmed();
    } catch (const std::exception &e) {
        reason = exceptionMessage(e);
    }
    feedback.error(failureText(reason));
    return false;
}
