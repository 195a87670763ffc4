/*
 * Builds one GET request for a page, runs it on an HTTP client made for this call alone, and turns
 * either the decoded body or the caught exception into the bool result; the stop flag is handed to
 * the client so a stop can end the request.
 */
#include "WebPage.h"

#include "Error.h"
#include "Feedback.h"
#include "HttpClient.h"
#include "NetSettings.h"
#include "WebText.h"

namespace EzineImport {

namespace {

constexpr int MaxRedirects = 5;

QString failureText(const QString &reason)
{
    return QStringLiteral("Unable to retrieve data from internet: ") + reason
        + QStringLiteral("\r\n\r\nPlease, check your internet connection and retry");
}

}

bool GetWebPage(QString &page, const QString &url, Feedback &feedback, const std::atomic<bool> *stop)
{
    HttpRequest request;
    request.url = QUrl(url);
    request.headers.append({QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/3.0")});
    request.timeoutSeconds = Settings::positiveNumber(NetSettings::TransferTimeout);
    request.maxRedirects = MaxRedirects;
    try {
        HttpClient client;
        client.setStopFlag(stop);
        const HttpResponse reply = client.getPage(request);
        page = DecodeWebPage(reply.header("Content-Type"), reply.body);
        return true;
    } catch (const std::exception &e) {
        // A failure that comes after the stop flag was set is not reported, since the user asked
        // for it; any other failure reaches feedback as an error.
        if (!(stop && stop->load()))
            feedback.error(failureText(exceptionMessage(e)));
    }
    return false;
}

}
