#pragma once

#include "Feedback.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

// Finding a WordPress blog's XML-RPC interface from the blog's own address:
// the address must answer, then its "xmlrpc.php?rsd" discovery document
// names the MetaWeblog interface's address.
namespace NewBlog {

// One HTTP GET as the wizard does it: 200 with the page in body when the
// request completes; the status when the server answers 400 or more (body
// unchanged); 11001 when the host name does not resolve, 10061 when the
// connection is refused, 10060 when it times out, -1 for anything else (the
// failure's message in body for these). The whole request is bounded by
// Network/RequestTimeoutSeconds; *stop (when given) ends it at once.
int fetchUrl(const QString &url, QString &body, const std::atomic<bool> *stop = nullptr);
using Fetcher = std::function<int(const QString &url, QString &body)>;

// The text of the box for a failed fetch: firstLine, then what the status means.
QString httpErrorText(int status, const QString &firstLine);

// What the discovery document says about the interface. port and useSsl
// are set when the document's address names a scheme (and so a port).
struct WpEndpoint {
    QString host;  // with ":port" only when the port is not the scheme's own
    QString page;
    std::optional<int> port;
    std::optional<bool> useSsl;
};
// The first MetaWeblog entry of a discovery document (service > apis > api,
// name compared without case), or none. A document that is not well-formed
// XML, or nests deeper than MaxXmlDepth, throws Error.
std::optional<WpEndpoint> parseRsd(const QString &xml);
// Host, page, port and scheme of one "apiLink" address.
WpEndpoint endpointFromApiLink(const QString &apiLink);

struct DetectionHooks {
    Fetcher fetch = [](const QString &url, QString &body) { return fetchUrl(url, body); };
    std::function<void(const QString &)> status;  // the busy window's text
    std::function<void()> done;  // closes the busy window
    std::function<void(const QString &)> shortened;  // the address after a "www." retry
};

// Checks the typed blog address and reads its discovery document. False
// when the user must correct something (a box has said why); true otherwise,
// with the endpoint when the document named one.
bool detectWordPress(const QString &typedAddress, Feedback &boxes, const DetectionHooks &hooks,
                     std::optional<WpEndpoint> &found);
}
