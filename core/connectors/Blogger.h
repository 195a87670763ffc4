#pragma once

#include "ConnectorApi.h"
#include "Settings.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

class Feedback;
struct HttpRequest;
struct HttpResponse;

// The footers appended to every Blogger post (22 entries; a post gets one of
// the first 21). Built on first use, read-only afterwards.
const QStringList &BloggerFooters();

// Client of the Blogger service: the account login (form post over HTTPS,
// the token after "Auth="), the account's blogs feed and the posting of one
// Atom entry. The hosts of the account and blog services are settings
// (AccountHostKey, BlogHostKey). The login token only ever travels over
// HTTPS.
//
// Status texts and message boxes go to the Feedback given at construction
// (the status control of the caller). One connector is used by one thread
// at a time.
class TdmBlogger : public BloggerConnector {
public:
    static constexpr Settings::Key AccountHostKey{"Services/BloggerAccountHost", "https://www.google.com"};
    static constexpr Settings::Key BlogHostKey{"Services/BloggerBlogHost", "https://www.blogger.com"};
    // The "source" of the account login: company-application-version; unset
    // or empty, "Quillora-Quillora-" and the program's version.
    static constexpr Settings::Key ApplicationIdKey{"Services/BloggerApplicationId"};

    // blogId is the blogs row this connector serves, -1 when none.
    TdmBlogger(int blogId, Feedback &feedback);
    ~TdmBlogger() override;
    TdmBlogger(const TdmBlogger &) = delete;
    TdmBlogger &operator=(const TdmBlogger &) = delete;

    int GetBlogId() const override { return blogId; }
    bool IsLogged() const override { return !authToken.isEmpty(); }
    void SetStatus(const QString &text);

    // Logs in; false on any failure (after a box when the service answers 403).
    bool Login(const QString &email, const QString &password) override;
    // Reads the account's blogs into the four lists; false (after a box) when
    // the feed cannot be fetched. A feed that holds no usable blog throws.
    bool GetBlogList();
    // Fills the four lists from the text of a blogs feed; throws on a feed
    // without blogs or with titles and post addresses of unequal number.
    void ParseBlogAccount(const QString &feedXml);
    // Plain replacements of typographic quotes, accented vowels, "&nbsp;" and
    // CR LF, then XML text escaping.
    static void CleanText(QString &text);
    // Posts one Atom entry: 1 published ("201 Created", whatever its body
    // holds or whether it can be read), 0 not (a 4xx, or no request went
    // out). An invalid date means the post has no publishing date. Throws
    // when not logged in, and UnknownOutcomeError when the entry went out
    // and the answer does not say what became of it: none, a cut one, or
    // any other status (200, a redirect, a gateway's 5xx).
    int PostEntry(const QString &postUrl, const QString &title, const QString &content, const QStringList &labels,
                  const QDate &date) override;
    // Status texts of the posting transfer.
    void IdHTTP2Status(const QString &statusText);

    QString authToken;  // empty: not logged in
    int blogId;
    QString feedTitle;  // title of the last blogs feed read
    // Created by the first blogs feed; index-aligned after a successful
    // GetBlogList. postUrls entries keep one enclosing quote character at
    // each end; blogUrls entries have none.
    std::unique_ptr<QStringList> blogTitles;
    std::unique_ptr<QStringList> postUrls;
    std::unique_ptr<QStringList> blogUrls;
    std::unique_ptr<QStringList> blogIds;
    // rateLimited and rateLimitDate: see BloggerConnector.

private:
    // The Atom entry text for a cleaned title and content.
    static QString entryText(const QString &title, const QString &content, const QStringList &labels, const QDate &date);
    int publishingError(const QString &title, const QString &entry, const HttpResponse &response);
    // One request with the overall time-out (Network/RequestTimeoutSeconds
    // unless the request names one) and the engine's stop flag.
    HttpResponse perform(HttpRequest &request);

    Feedback &m_feedback;
};
