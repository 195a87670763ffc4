#include "WpDiscovery.h"

#include "Error.h"
#include "HttpClient.h"
#include "WizardRules.h"
#include "XmlDepth.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace NewBlog {

int fetchUrl(const QString &url, QString &body, const std::atomic<bool> *stop)
{
    try {
        HttpClient http;
        http.setStopFlag(stop);
        HttpRequest request;
        request.url = QUrl(url);
        request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Mozilla/3.0")));
        const HttpResponse response = http.getPage(request);
        body = QString::fromUtf8(response.body);
        // Every response that getPage returns without throwing is reported as 200, whatever its
        // actual status.
        return 200;
    } catch (const HttpStatusError &e) {
        return int(e.status());
    } catch (const NetError &e) {
        body = e.message();
        const int socketError = e.socketError();
        return socketError ? socketError : -1;
    } catch (const std::exception &e) {
        body = exceptionMessage(e);
        return -1;
    }
}

QString httpErrorText(int status, const QString &firstLine)
{
    // 403 and 404 get their own advice; any other status, -1 included, gets its number and the
    // generic permission hint.
    switch (status) {
    case 403:
        return firstLine
            + QStringLiteral("\r\n\r\nError Code: 403 - Forbidden\r\n\r\n"
                             "Please, verify that you are allowed to read data from your blog");
    case 404:
        return firstLine
            + QStringLiteral("\r\n\r\nError Code: 404 - Not Found\r\n\r\n"
                             "Is the url correct? Please, verify your url and retry");
    case 11001:
        return firstLine + QStringLiteral("\r\n\r\nError Code: ") + QString::number(status)
            + QStringLiteral("\r\n\r\nThe domain name is not correct: check it and retry");
    default:
        return firstLine + QStringLiteral("\r\n\r\nError Code: ") + QString::number(status)
            + QStringLiteral("\r\n\r\nPlease, verify that you are allowed to read data from your blog");
    }
}

WpEndpoint endpointFromApiLink(const QString &apiLink)
{
    // Without "//" the whole link is taken as host and page with no scheme, e.g. "h/x" gives host
    // "h" and page "/x", and no port is set unless one is written after the host.
    const qsizetype slashes = apiLink.indexOf(QLatin1String("//"));
    const QString scheme = slashes < 0 ? QString() : apiLink.left(slashes).toLower();
    const QString rest = slashes < 0 ? apiLink : apiLink.mid(slashes + 2);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    WpEndpoint out;
    out.host = slash < 0 ? rest : rest.left(slash);
    if (slash >= 0) {
        QString page = rest.mid(slash);
        // Quotes anywhere in the page are removed before trimming, so "/x\"" gives "/x".
        page.remove(QLatin1Char('"'));
        out.page = trimText(page);
    }
    // The scheme and a port written after the host set the connection, so
    // that "https://h:443/x" gives host "h" over TLS, not a host "h:443".
    int defaultPort = 0;
    if (scheme == QLatin1String("https:")) {
        out.useSsl = true;
        defaultPort = 443;
    } else if (scheme == QLatin1String("http:")) {
        out.useSsl = false;
        defaultPort = 80;
    }
    const qsizetype colon = out.host.lastIndexOf(QLatin1Char(':'));
    std::optional<int> named;
    // colon > 0 skips a host that starts with ":"; a "]" marks a bracketed IPv6 host, whose colons
    // are not read as a port.
    if (colon > 0 && !out.host.contains(QLatin1Char(']'), Qt::CaseSensitive))
        named = toInteger(out.host.mid(colon + 1));
    if (named && *named > 0 && *named < 65536) {
        out.port = *named;
        // The connector addresses the host as written, so a port other than
        // the scheme's own stays on it.
        if (*named == defaultPort)
            out.host.truncate(colon);
    } else if (defaultPort) {
        out.port = defaultPort;
    }
    return out;
}

std::optional<WpEndpoint> parseRsd(const QString &xml)
{
    // Blank lines ahead of the XML declaration (a common fault of blog
    // themes and plugins) do not make the document unreadable.
    const QString text = xml.trimmed();
    // The reader keeps the path of open elements: a deep document is
    // refused before it is read.
    checkXmlDepth(text.toUtf8());
    QXmlStreamReader reader(text);
    QStringList path;  // element names from the root down
    std::optional<WpEndpoint> found;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path.append(reader.name().toString());
            // A path of size 4 means the api element under service and apis; the names of the root
            // and of the api element itself are not checked, and only the first matching entry is
            // kept.
            if (!found && path.size() == 4 && path.at(1) == QLatin1String("service")
                && path.at(2) == QLatin1String("apis")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                if (attributes.value(QLatin1String("name")).toString().toUpper() == QLatin1String("METAWEBLOG"))
                    found = endpointFromApiLink(attributes.value(QLatin1String("apiLink")).toString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
        }
    }
    if (reader.hasError())
        throw Error(QStringLiteral("%1 (line %2, column %3)")
                        .arg(reader.errorString())
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber()));
    // A well-formed document without a MetaWeblog entry gives no endpoint and no error.
    return found;
}

bool detectWordPress(const QString &typedAddress, Feedback &boxes, const DetectionHooks &hooks,
                     std::optional<WpEndpoint> &found)
{
    found.reset();
    // The whole address is lowered before it is checked and fetched, so its path is fetched in
    // lower case too.
    QString address = typedAddress.toLower();
    const QString trimmed = trimText(address);
    if (trimmed == QLatin1String("http://") || trimmed == QLatin1String("https://")) {
        boxes.message(QStringLiteral("Please, type your blog url first"), QStringLiteral("Warning"), MsgIcon::Warning,
                      MsgOk);
        return false;
    }
    if (!address.contains(QLatin1String("http://")) && !address.contains(QLatin1String("https://"))) {
        boxes.message(QStringLiteral("Please, your blog URL should start with http://"), QStringLiteral("Warning"),
                      MsgIcon::Warning, MsgOk);
        return false;
    }
    auto status = [&](const QString &text) {
        if (hooks.status)
            hooks.status(text);
    };
    auto done = [&] {
        if (hooks.done)
            hooks.done();
    };
    auto failed = [&](int result, const QString &firstLine) {
        done();
        boxes.message(httpErrorText(result, firstLine), QStringLiteral("Error"), MsgIcon::Error, MsgOk);
        return false;
    };

    status(QStringLiteral("Checking your blog..."));
    QString body;
    int result = hooks.fetch(address, body);
    while (result == -1 && address.contains(QLatin1String("www."))) {
        address.remove(address.indexOf(QLatin1String("www.")), 4);
        if (hooks.shortened)
            hooks.shortened(address);
        result = hooks.fetch(address, body);
    }
    if (result != 200)
        return failed(result, QStringLiteral("Error Retrieving data from your Blog URL"));

    const QString discovery = address
        + (address.endsWith(QLatin1Char('/')) ? QStringLiteral("xmlrpc.php?rsd") : QStringLiteral("/xmlrpc.php?rsd"));
    status(QStringLiteral("Checking your blog Remote Control settings..."));
    QString document;
    result = hooks.fetch(discovery, document);
    if (result != 200)
        return failed(result, QStringLiteral("Error Retrieving Remote Control settings from your Blog URL"));

    try {
        found = parseRsd(document);
    } catch (const std::exception &e) {
        done();
        boxes.message(QStringLiteral("An error occurred: ") + exceptionMessage(e)
                          + QStringLiteral("\r\n\r\nPlease, check your blog url and retry."),
                      QStringLiteral("Error"), MsgIcon::Error, MsgOk);
        return false;
    }
    // True even when found is empty; the caller tells the two cases apart.
    done();
    return true;
}

}
