#pragma once

#include "ConnectorApi.h"
#include "Feedback.h"
#include "HttpClient.h"
#include "NetSettings.h"
#include "WpCategory.h"
#include "XmlRpcText.h"

#include <QDate>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

// The promotional footers appended to WordPress post bodies (19 snippets,
// each beginning with "<br><br>" and linking to the maker's site, whose
// address is the setting Services/MakerSiteUrl).
QStringList WordPressFooters();

// The WordPress connector: one blog's XML-RPC interface. An account check
// (blogger.getUsersBlogs), the category list as an indented tree text
// (metaWeblog.getCategories) and the publication of one post
// (metaWeblog.newPost). Every request goes through the program's HTTP client
// to "http://" or, for a blog set to use SSL, "https://" followed by host and
// page; host may carry ":port". Progress texts and error boxes go to the
// Feedback the creator passes in. The connector never touches the database.
//
// Files in the working folder, rewritten whole at each use: "fault.log" (the
// last fault reply of a Login or GetCategories request), "wp-log.txt" (the
// last newPost request, password masked) and "wp-fault.log" (the value of
// the last newPost fault).
class TdmWordPress : public WordPressConnector {
public:
    // The setting that bounds one request in seconds; unset, the network
    // request time-out (NetSettings::RequestTimeout) stands in, and a value
    // that is no number above 0 is the network key's built-in value.
    static constexpr Settings::Key RequestTimeoutKey{"WordPress/RequestTimeoutSeconds",
                                                     NetSettings::RequestTimeout.fallback};
    // The bound of one request as the two settings give it.
    static qint64 requestTimeoutSeconds();
    // Stands for the password in "wp-log.txt".
    static constexpr const char *PasswordMask = "********";

    TdmWordPress(int blogId, const QString &host, const QString &page, int port, bool useSsl, Feedback &feedback);

    int GetBlogId() const override { return blogId; }

    void SetStatus(const QString &text);

    // Depth-first search for the first element called name: its text, or
    // "myVeryNullNullString" when there is none. A null node throws.
    static QString GetNodeValue(const XmlNode *node, const QString &name);

    // Posts one request text and returns the reply text. A reply holding a
    // fault is saved to "fault.log" and thrown as Error with the fault
    // string; transport failures and HTTP errors throw NetError
    // (UnknownOutcomeError for a redirect, a 5xx or a reply lost after the
    // request went out). A query (a request that changes nothing on the
    // blog) may be cut by the stop flag at any time, and a lost answer to it
    // is a plain failure.
    QString DoRequest(const QByteArray &requestText, bool query = false);

    // True when the blog accepted the account; blogName receives its name.
    bool Login(const QString &user, const QString &password, QString &blogName);
    // True when the category list was read; treeText receives the tree text.
    bool GetCategories(const QString &user, const QString &password, QString &treeText);
    // 1 when the post was published (or scheduled), 0 when the blog answered
    // with a fault. Failures before the request went out and an HTTP 4xx
    // throw NetError or Error; everything else after it went out throws
    // UnknownOutcomeError: no answer, a cut or unreadable reply, a reply that
    // is not the method's answer, a redirect or a 5xx.
    int NewPost(const QString &user, const QString &password, const QString &title, const QString &content,
                const QStringList &labels, const QStringList &categories, const QStringList *pingUrls,
                const QDate &date) override;

    // The metaWeblog.newPost request text NewPost sends (with a fresh random
    // time and footer), for callers that post it themselves.
    std::string NewPostRequestText(const QString &user, const QString &password, const QString &title,
                                   const QString &content, const QStringList &categories, const QStringList *pingUrls,
                                   const QDate &date);

    // The category list of the last GetCategories, in reply order.
    std::vector<WpCategory> &categories() { return wpCategories; }

    // Category tree text: one line per category reachable from a top-level
    // one (parentId "0"), TAB characters for the level, the name, CR LF.
    // Built in time and memory linear in the number of categories whatever
    // the ids: each category gets at most one line per text (repeated ids,
    // a category naming itself as its parent and cycles end there), the
    // sub-categories of an id are drawn under the first category of that id
    // reached, and levels below WpCategory::MaxTreeDepth are indented as
    // that level.
    // Each category drawn is attached (without its own children) to the
    // children table of the one it is drawn under.
    bool CollectChildren(int index);
    QString CategoryTreeText(int index, int depth);
    QString CategoriesText();

private:
    XmlRpc::XmlRpcValue newPostParams(const QString &user, const QString &password, const QString &title,
                                      const QString &content, const QStringList &categories, const QStringList *pingUrls,
                                      const QDate &date);
    // Sends a request text and returns the reply body (transport only).
    QByteArray send(const QByteArray &requestText, bool query = false);
    // The reply parsed by the library; throws Error for a reply that is not
    // an XML-RPC response.
    XmlRpc::XmlRpcValue parseReply(const QString &reply, const char *method);
    // One request with the parameters blog id "1", user and password: the
    // status text, then the reply's value in result; on any failure the
    // status text with "[ERROR]", the error box and false.
    bool call(const char *method, const QString &user, const QString &password, const QString &status,
              XmlRpc::XmlRpcValue &result);
    struct TreeWalk;
    QString CategoryTreeText(int index, int depth, TreeWalk &walk);

    QString host;  // may carry ":port"
    QString page;
    qint32 port;  // kept with the settings; requests use the port in host or the scheme's default
    bool useSsl;
    Feedback &m_feedback;
    std::vector<WpCategory> wpCategories;
    qint32 blogId;
    QRandomGenerator m_random;
    const QStringList m_footers;
    XmlRpcTextClient m_xml;
    HttpClient m_http;
};
