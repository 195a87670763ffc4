/*
 * Reads the news service's reply through the update protocol's parser, and builds the service's
 * address from a setting.
 */
#include "NewsLine.h"

#include "Settings.h"
#include "UpdateProtocol.h"
#include "WebAddress.h"

#include <QUrl>

namespace NewsLine {

std::optional<News> parseReply(const QString &body)
{
    const std::optional<UpdateProtocol::Reply> reply = UpdateProtocol::parseReply(body);
    if (!reply)
        return std::nullopt;
    // The update reply's serverVersion field carries the news text and its downloadUrl the link.
    News news{reply->serverVersion, reply->downloadUrl};
    if (news.text.trimmed().isEmpty() || !news.link.contains(QLatin1String("://")) || !::isWebAddress(news.link))
        return std::nullopt;
    return news;
}

QString serviceAddress()
{
    return UpdateProtocol::serviceAddress(ServiceUrlKey, QStringLiteral("/demo/news.php"));
}

}
