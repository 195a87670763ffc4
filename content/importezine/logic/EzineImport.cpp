/*
 * Builds the addresses the ezine import sends (the web search request, the View Search address and
 * the publisher page request), picks article addresses and ids out of search replies, and cuts a
 * title and body out of a publisher page. KnownAddresses holds case-folded sources, loaded from
 * the articles table and grown during a run, so the search can skip stored and repeated addresses.
 * readyQuestion writes the confirmation shown before a run.
 */
#include "EzineImport.h"

#include "Blogrecord.h"
#include "Database.h"
#include "Error.h"
#include "Myutility.h"
#include "Settings.h"

#include <QUrl>

namespace EzineImport {

namespace {

// Line ends of the confirmation text.
const QString CrLf = QStringLiteral("\r\n");

// The filters of the search request and of View Search (in their orders).
const QString RequestFilters = QStringLiteral(
    "+-inurl:opt+-inurl:expert_bio+-inurl:comment.php+-inurl:ezinepublisher=+-inurl:expert=+-inurl:viewtopic.php");
// The same filter terms as the request's, in a different order.
const QString ViewFilters = QStringLiteral(
    "+-inurl:opt+-inurl:comment.php+-inurl:ezinepublisher=+-inurl:expert=+-inurl:expert_bio+-inurl:viewtopic.php");

QString fold(const QString &text)
{
    // Full Unicode case folding, so "ID=" and "id=" compare alike.
    return text.toCaseFolded();
}

}

QString directoryHost()
{
    return QUrl(Settings::serviceAddress(ArticleDirectoryService)).host();
}

QString searchRequest(const QString &searchBase, const QString &encodedKeyword, const QString &host, int start)
{
    // The keyword must already be URL-encoded. For base B, keyword k, host h and start 8:
    // B/ajax/services/search/web?v=1.0&q=k+site:h, then the filters, then &start=8.
    return searchBase + QStringLiteral("/ajax/services/search/web?v=1.0&q=") + encodedKeyword + QStringLiteral("+site:")
        + host + RequestFilters + QStringLiteral("&start=") + QString::number(start);
}

QString viewSearchAddress(const QString &siteBase, const QString &encodedKeyword, const QString &host)
{
    return siteBase + QStringLiteral("/search?q=") + encodedKeyword + QStringLiteral("+site:") + host + ViewFilters;
}

QString publisherPageRequest(const QString &directoryBase, const QString &id)
{
    return directoryBase + QStringLiteral("/ezinepublisher/?id=") + id;
}

QStringList searchHits(const QString &reply)
{
    return ExtractBetween(reply, QStringLiteral("url\":\""), QStringLiteral("\",\""), false);
}

bool namesArticle(const QString &candidate)
{
    // Accepts both the plain and the percent-encoded form of the id marker.
    return candidate.contains(QLatin1String("id=")) || candidate.contains(QLatin1String("id%3D"));
}

std::optional<QString> articleId(const QString &url)
{
    // Only the encoded marker counts here, so an address carrying a plain id= passes namesArticle
    // but yields no id.
    static const QString marker = QStringLiteral("id%3D");
    const qsizetype at = url.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    // Everything after the marker is taken, to the end of the address: "...%3Fid%3D123" gives
    // "123".
    return url.mid(at + marker.size());
}

void KnownAddresses::loadStored()
{
    // Compared here rather than in SQL, whose case folding knows only ASCII.
    Db::Query q(QStringLiteral("select Source from articles where Source is not null"));
    q.exec();
    while (q.next())
        m_folded.insert(fold(q.value(0).toString()));
}

bool KnownAddresses::contains(const QString &address) const
{
    return m_folded.contains(fold(address));
}

void KnownAddresses::add(const QString &address)
{
    m_folded.insert(fold(address));
}

void ReplaceFirstOrThrow(QString &text, const QString &what, const QString &with)
{
    // An empty what counts as not found, so it throws rather than inserting at the front.
    const qsizetype at = what.isEmpty() ? -1 : text.indexOf(what);
    if (at < 0)
        throw Error(QStringLiteral("I cannot find ") + what + QStringLiteral(" into the script"));
    // Only the first occurrence is replaced.
    text.replace(at, what.size(), with);
}

Article cutArticle(const QString &page)
{
    Article article;
    QString body =
        TextBetween(page, QStringLiteral("<textarea rows=\"15\" name=\"formatted\" cols=\"50\" wrap=\"physical\">"),
                    QStringLiteral("</textarea>"));
    // The first paragraph is cut out of the body; if that exact paragraph text is not found, this
    // throws.
    const QString first = TextBetween(body, QStringLiteral("<p>"), QStringLiteral("</p>"));
    ReplaceFirstOrThrow(body, QStringLiteral("<p>") + first + QStringLiteral("</p>"), QString());
    // The title is read from the body after its first paragraph is gone.
    article.title = TextBetween(body, QStringLiteral("<title>"), QStringLiteral("</title>"));
    // These steps remove the source credit: "...<p>Article Source: X</body>" loses " X" first,
    // then the marker, leaving "...</body>". An empty tail makes the first step throw.
    const QString tail = TextBetween(body, QStringLiteral("<p>Article Source:"), QStringLiteral("</body>"));
    ReplaceFirstOrThrow(body, tail, QString());
    ReplaceFirstOrThrow(body, QStringLiteral("<p>Article Source:"), QString());
    article.body = body;
    return article;
}

QString readyQuestion(const QString &countText, const QString &blogTitle, const QString &blogType, const QStringList &names)
{
    // countText is the spin box's text as shown, not a converted number.
    QString text =
        QStringLiteral("You are about to import ") + countText + QStringLiteral(" files into the blog: ") + blogTitle + CrLf;
    // Names {A, B} under Categories give "Categories: \r\nA\r\nB\r\n"; no names give "Categories:
    // none\r\n".
    const auto list = [&names](const QString &heading) {
        if (names.isEmpty())
            return heading + QStringLiteral(": none\r\n");
        QString part = heading + QStringLiteral(": \r\n");
        for (const QString &name : names)
            part += name + CrLf;
        return part;
    };
    // WordPress blogs list the names as categories and Blogger blogs as tags; any other blog type
    // lists neither.
    if (BlogRecord::isWordPress(blogType))
        text += list(QStringLiteral("Categories"));
    else if (BlogRecord::isBlogger(blogType))
        text += list(QStringLiteral("Tags"));
    return text + QStringLiteral("\r\nContinue?");
}

}
