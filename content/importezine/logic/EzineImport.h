#pragma once

#include "Settings.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What the article import does without widgets: the web search requests
// for articles of the directory, the hits of a search reply, the publisher
// page of an article and cutting its title and body out of it, and storing
// it as a post (TextImport::storePost, without categories or tags).
//
// The web search speaks a JSON search interface (hits in "url" members, 4
// a page) and the directory serves its articles on publisher pages; both are
// reached at base addresses given by settings.
namespace EzineImport {

// The base addresses (scheme, host, optional port; read through
// Settings::serviceAddress) of the web search, of the search site whose
// result page View Search opens, and of the article directory.
inline constexpr Settings::Key WebSearchService{"Services/WebSearchService", "http://ajax.googleapis.com"};
inline constexpr Settings::Key SearchSiteUrl{"Services/SearchSiteUrl", "http://www.google.com"};
inline constexpr Settings::Key ArticleDirectoryService{"Services/ArticleDirectoryService", "http://ezinearticles.com"};

// The host name of the article directory alone (for the "site:" filter).
QString directoryHost();

// Hits asked for per search page.
inline constexpr int HitsPerPage = 4;

// The search request for the page that starts at hit start.
QString searchRequest(const QString &searchBase, const QString &encodedKeyword, const QString &host, int start);
// The search site's result page that View Search opens.
QString viewSearchAddress(const QString &siteBase, const QString &encodedKeyword, const QString &host);
// The publisher page of the article with the id.
QString publisherPageRequest(const QString &directoryBase, const QString &id);

// The raw hits of a reply: every text between `url":"` and the next `","`.
QStringList searchHits(const QString &reply);
// Whether a decoded hit names an article ("id=" or "id%3D" in it).
bool namesArticle(const QString &candidate);
// The id of an article address: what follows its first "id%3D"; none when
// it has no "id%3D".
std::optional<QString> articleId(const QString &url);

// The addresses already taken: the Source of every stored post (of any
// blog) and the addresses listed so far, compared without regard to case.
class KnownAddresses {
public:
    // Reads the stored sources. Throws Error with the database's message.
    void loadStored();
    bool contains(const QString &address) const;
    void add(const QString &address);

private:
    QSet<QString> m_folded;
};

// Replaces the first occurrence of what in text by with; throws Error "I
// cannot find " + what + " into the script" when what does not occur (an
// empty what never does).
void ReplaceFirstOrThrow(QString &text, const QString &what, const QString &with);

struct Article {
    QString title;
    QString body;  // HTML, before the editor's normalisation
};
// Cuts the article out of its publisher page: the formatted text area,
// without its first paragraph and without the directory's source note.
// Throws the Error of ReplaceFirstOrThrow when a part is missing.
Article cutArticle(const QString &page);

// Texts the window shows.
QString readyQuestion(const QString &countText, const QString &blogTitle, const QString &blogType, const QStringList &names);

}
