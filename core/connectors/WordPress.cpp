/*
 * Talks XML-RPC to a WordPress blog. Requests are built with m_xml and posted through m_http to
 * the blog's page, and the HTTP status is sorted into a refusal (4xx, NetError) or an unknown
 * outcome (3xx, 5xx, UnknownOutcomeError). Login and GetCategories go through call, which shows
 * any failure and returns false. NewPost draws a random time and footer, logs a copy of the
 * request with the password masked, and sorts the reply into published, refused or unknown. The
 * categories read by GetCategories stay in wpCategories and become a tab-indented tree text, with
 * each category drawn once and recorded as a child in its parent's node.
 */
#include "WordPress.h"

#include "Clock.h"
#include "Error.h"
#include "NetSettings.h"
#include "Shell.h"
#include "ShownText.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>

using XmlRpc::XmlRpcException;
using XmlRpc::XmlRpcValue;

namespace {

// GetNodeValue's result when no node has the asked name, which keeps it apart from the empty text
// of a node that exists.
const QString NullMarker = QStringLiteral("myVeryNullNullString");

// Rewrites a file of the working folder with text (UTF-8).
void writeWorkingFile(const QString &name, const QString &text)
{
    // The path is in the process's current directory.
    QFile file(QDir::current().filePath(name));
    // Each write replaces the earlier content. A failure to open, write or flush throws Error with
    // the file name and the reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 || !file.flush())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

// A struct member as text: a string as it is, an integer in decimal (real
// WordPress sends category ids as integers), an absent member as "".
QString memberText(const XmlRpcValue &value, const char *name)
{
    // A member that is not a struct throws XmlRpcException, which the callers turn into an
    // "Unexpected reply" Error.
    if (value.getType() != XmlRpcValue::TypeStruct)
        throw XmlRpcException("type error: expected a struct");
    if (!value.hasMember(name))
        return {};
    const XmlRpcValue &member = value[name];
    switch (member.getType()) {
    case XmlRpcValue::TypeString:
        return fromStd(member);
    // A categoryId sent as the integer 7 becomes "7".
    case XmlRpcValue::TypeInt:
        return QString::number(int(member));
    default:
        // Any other type, such as a double, bool or array, throws.
        throw XmlRpcException(std::string("type error: member ") + name + " is not a string");
    }
}

Error unexpectedReply(const char *method, const XmlRpcException &e)
{
    return Error(QStringLiteral("Unexpected reply to %1: %2").arg(QLatin1String(method), fromStd(e.getMessage())));
}

XmlRpcValue stringArray(const QStringList &texts)
{
    XmlRpcValue array;
    // Sizing first makes the value an array whose entries the loop then fills by index.
    array.setSize(int(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        array[i] = toStd(texts[i]);
    return array;
}

// Windows-1252 single quotation marks (and their Unicode forms) as HTML entities.
QString withQuoteEntities(QString text)
{
    text.replace(QChar(0x2019), QLatin1String("&rsquo;"));
    text.replace(QChar(0x0092), QLatin1String("&rsquo;"));
    text.replace(QChar(0x2018), QLatin1String("&lsquo;"));
    text.replace(QChar(0x0091), QLatin1String("&lsquo;"));
    return text;
}

}  // namespace

QStringList WordPressFooters()
{
    // Each line holds a %1 that receives the link.
    static const char *const lines[] = {
        "Posted with %1",
        "Published by %1",
        "This post was sent with %1",
        "Blogging made easy with %1",
        "Written and scheduled with %1",
        "Powered by %1",
        "Auto-posted by %1",
        "Sent from %1, the multi-blog publisher",
        "Scheduled with %1",
        "Many blogs, one tool: %1",
        "Shared through %1",
        "Delivered by %1",
        "Queued and posted with %1",
        "Made with %1",
        "Blog management by %1",
        "Posted automatically with %1",
        "Published on time by %1",
        "Your posts on schedule: %1",
        "Brought to you by %1",
    };
    // Escaped so that a quote or & in the setting cannot break out of the href attribute.
    const QString address = Settings::text(Shell::MakerSiteUrl).toHtmlEscaped();
    const QString link = QStringLiteral("<a href=\"%1\">Quillora</a>").arg(address);
    QStringList footers;
    for (const char *line : lines)
        footers << QStringLiteral("<br><br>") + QString::fromLatin1(line).arg(link);
    // The sixth footer ("Powered by") is the only centred one.
    footers[5] = QStringLiteral("<br><br><center>") + QString::fromLatin1(lines[5]).arg(link) + QStringLiteral("</center>");
    // Only the last footer gets a trailing break.
    footers.last() += QStringLiteral("<br>");
    return footers;
}

qint64 TdmWordPress::requestTimeoutSeconds()
{
    // The presence of the connector's own key, not its value, decides which key is read.
    const auto settings = Settings::open();
    const bool own = settings->contains(QLatin1String(RequestTimeoutKey.name));
    return Settings::positiveNumber(*settings, own ? RequestTimeoutKey : NetSettings::RequestTimeout);
}

TdmWordPress::TdmWordPress(int blogId, const QString &host, const QString &page, int port, bool useSsl, Feedback &feedback)
    : host(host),
      page(page),
      port(port),
      useSsl(useSsl),
      m_feedback(feedback),
      blogId(blogId),
      m_random(quint32(Clock::now().toMSecsSinceEpoch())),
      m_footers(WordPressFooters())
{
}

void TdmWordPress::SetStatus(const QString &text)
{
    m_feedback.status(text);
}

// Returns the text of the first node with the given name, the start node included, in document
// order.
QString TdmWordPress::GetNodeValue(const XmlNode *node, const QString &name)
{
    // A null node throws Error.
    if (!node)
        throw Error(QStringLiteral("Infinite loop in GetNodeValue"));
    // Depth first in document order, with a stack of our own rather than
    // the call stack.
    std::vector<const XmlNode *> pending{node};
    while (!pending.empty()) {
        const XmlNode *current = pending.back();
        pending.pop_back();
        if (current->name == name)
            return current->text;
        // Children are pushed in reverse, so with children A, B, C the stack takes C, B, A and A
        // comes out next.
        for (auto child = current->children.rbegin(); child != current->children.rend(); ++child)
            pending.push_back(&*child);
    }
    return NullMarker;
}

QByteArray TdmWordPress::send(const QByteArray &requestText, bool query)
{
    const QString address = (useSsl ? QStringLiteral("https://") : QStringLiteral("http://")) + host + page;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(address, QUrl::StrictMode);
    // StrictMode rejects malformed text. An empty host throws before anything goes out, which the
    // engine reads as a refusal.
    if (!request.url.isValid() || request.url.host().isEmpty())
        throw Error(QStringLiteral("Invalid XML-RPC address: %1").arg(address));
    request.headers = {{"Content-Type", "text/xml"}, {"Accept", "text/html, */*"}};
    request.body = requestText;
    // query is true for the account check and the category list.
    request.changesNothing = query;
    request.kind = ReplyKind::XmlRpc;
    request.timeoutSeconds = requestTimeoutSeconds();
    // A redirected POST would lose its body, or take the password elsewhere.
    request.followRedirects = false;
    // A blog set to use SSL never sends its password in clear.
    request.httpsOnly = useSsl;
    // The stop flag is handed over on each request, so whatever flag the engine has set at that
    // moment applies.
    m_http.setStopFlag(stopFlag());
    const HttpResponse response = m_http.perform(request);
    // Only a 4xx is the blog's refusal. A redirect or a 5xx (a gateway
    // that gave up waiting for the blog, after forwarding the request) says
    // nothing of what the blog did with it.
    if (response.status >= 300 && response.status < 400)
        throw UnknownOutcomeError(QStringLiteral("HTTP %1: the XML-RPC page %2 moved to %3")
                                      .arg(response.status)
                                      .arg(address, ShownText::bounded(response.header("Location"))),
                                  0, response.status);
    if (response.status >= 500)
        throw UnknownOutcomeError(QStringLiteral("HTTP %1 from %2: %3")
                                      .arg(response.status)
                                      .arg(address, QString::fromUtf8(response.statusLine).left(200)),
                                  0, response.status);
    // A 4xx is a NetError, which the engine reads as the blog's refusal.
    if (response.status >= 400)
        throw NetError(QStringLiteral("HTTP %1 from %2").arg(response.status).arg(address), 0);
    // Any status below 300 passes its body on as the answer.
    return response.body;
}

QString TdmWordPress::DoRequest(const QByteArray &requestText, bool query)
{
    SetStatus(QStringLiteral("Making request..."));
    const QByteArray body = send(requestText, query);
    SetStatus(QStringLiteral("Making request...[OK]"));
    // The depth check comes before any reading of the reply as XML.
    checkXmlDepth(body);
    const QString reply = QString::fromUtf8(body);
    // A fault is spotted by a plain text search before any parse.
    if (reply.contains(QLatin1String(">faultString<"))) {
        // The whole reply is in the file; the box shows the start of the fault.
        writeWorkingFile(QStringLiteral("fault.log"), reply);
        const auto root = readXmlTree(body);
        // The box shows the bounded text of the first "string" element of the reply. The thrown
        // Error is a refusal to the engine.
        throw Error(ShownText::bounded(GetNodeValue(root.get(), QStringLiteral("string"))));
    }
    return reply;
}

XmlRpcValue TdmWordPress::parseReply(const QString &reply, const char *method)
{
    XmlRpcValue result;
    // A reply the parser cannot read throws Error naming the method.
    if (!m_xml.parseReplyText(toStd(reply), result))
        throw Error(QStringLiteral("Unable to read the reply to %1").arg(QLatin1String(method)));
    // A fault reply parses without trouble. isFault tells it apart, and the fault's struct is
    // shown as bounded XML.
    if (m_xml.isFault())
        throw Error(QStringLiteral("%1 returned a fault: %2")
                        .arg(QLatin1String(method), ShownText::bounded(fromStd(result.toXml()))));
    return result;
}

bool TdmWordPress::call(const char *method, const QString &user, const QString &password, const QString &status,
                        XmlRpcValue &result)
{
    XmlRpcValue params;
    // The three parameters are "1", the user and the password, in that order.
    params[0] = "1";
    params[1] = toStd(user);
    params[2] = toStd(password);
    SetStatus(status);
    try {
        const std::string text = m_xml.generateRequestText(method, params);
        // Both calls (the account check and the category list) only ask.
        result = parseReply(DoRequest(QByteArray::fromStdString(text), true), method);
        return true;
    } catch (const std::exception &e) {
        SetStatus(status + QStringLiteral("[ERROR]"));
        m_feedback.error(QStringLiteral("Error logging in your WP Account: ") + exceptionMessage(e));
        return false;
    }
}

bool TdmWordPress::Login(const QString &user, const QString &password, QString &blogName)
{
    static const char method[] = "blogger.getUsersBlogs";
    XmlRpcValue result;
    if (!call(method, user, password, QStringLiteral("Logging in ..."), result))
        return false;
    try {
        // Reading through a const reference means indexing checks the array instead of changing
        // result. Only the first blog's name is taken.
        const XmlRpcValue &blogs = result;
        blogName = memberText(blogs[0], "blogName");
    } catch (const XmlRpcException &e) {
        // Unlike a transport failure, a reply of the wrong shape propagates as an Error and shows
        // no box here.
        throw unexpectedReply(method, e);
    }
    SetStatus(QStringLiteral("Logging in ...[OK]"));
    return true;
}

bool TdmWordPress::GetCategories(const QString &user, const QString &password, QString &treeText)
{
    static const char method[] = "metaWeblog.getCategories";
    XmlRpcValue result;
    if (!call(method, user, password, QStringLiteral("Getting categories' list ..."), result))
        return false;
    // The list holds the categories of this reply only, so a second call
    // does not list every category twice.
    wpCategories.clear();
    try {
        const XmlRpcValue &list = result;
        // A reply that is not an array throws and leaves the list empty.
        if (list.getType() != XmlRpcValue::TypeArray)
            throw XmlRpcException("type error: expected an array");
        for (int i = 0; i < list.size(); ++i) {
            WpCategory category;
            category.categoryId = memberText(list[i], "categoryId");
            category.parentId = memberText(list[i], "parentId");
            category.description = memberText(list[i], "description");
            category.categoryName = memberText(list[i], "categoryName");
            category.htmlUrl = memberText(list[i], "htmlUrl");
            wpCategories.push_back(std::move(category));
        }
    } catch (const XmlRpcException &e) {
        // A partly read list is dropped, so wpCategories holds all of a reply or nothing.
        wpCategories.clear();
        throw unexpectedReply(method, e);
    }
    // The tree text is built from the list just read.
    treeText = CategoriesText();
    return true;
}

XmlRpcValue TdmWordPress::newPostParams(const QString &user, const QString &password, const QString &title,
                                        const QString &content, const QStringList &categories, const QStringList *pingUrls,
                                        const QDate &date)
{
    XmlRpcValue post;
    // The publishing day with a random time of day; no date before 1990.
    if (date.isValid() && date.year() >= 1990) {
        const int hour = int(m_random.bounded(23));
        const int minute = int(m_random.bounded(59));
        const int second = int(m_random.bounded(59));
        const std::string xml =
            QString::asprintf("<value><dateTime.iso8601>%4d%02d%02dT%02d:%02d:%02d</dateTime.iso8601></value>", date.year(),
                              date.month(), date.day(), hour, minute, second)
                .toStdString();
        int offset = 0;
        // The dateTime value is built by parsing its own XML text from offset 0. Its format is
        // yyyymmddThh:mm:ss.
        post["dateCreated"] = XmlRpcValue(xml, &offset);
    }
    // The footer is drawn from indices 0 to 17 of m_footers and added after the content.
    const QString body = withQuoteEntities(content) + m_footers[int(m_random.bounded(18))];
    post["title"] = toStd(withQuoteEntities(title));
    post["description"] = toStd(body);
    // Empty category and ping lists, and a null ping list, leave their members out of the struct.
    if (!categories.isEmpty())
        post["categories"] = stringArray(categories);
    if (pingUrls && !pingUrls->isEmpty())
        post["mt_tb_ping_urls"] = stringArray(*pingUrls);

    XmlRpcValue params;
    params[0] = "1";
    params[1] = toStd(user);
    params[2] = toStd(password);
    params[3] = post;
    // The publish flag of metaWeblog.newPost.
    params[4] = true;
    return params;
}

std::string TdmWordPress::NewPostRequestText(const QString &user, const QString &password, const QString &title,
                                             const QString &content, const QStringList &categories,
                                             const QStringList *pingUrls, const QDate &date)
{
    // Each call draws a new time and footer, so two texts for the same post differ.
    return m_xml.generateRequestText("metaWeblog.newPost",
                                     newPostParams(user, password, title, content, categories, pingUrls, date));
}

int TdmWordPress::NewPost(const QString &user, const QString &password, const QString &title, const QString &content,
                          const QStringList &labels, const QStringList &categories, const QStringList *pingUrls,
                          const QDate &date)
{
    Q_UNUSED(labels);  // WordPress posts carry no labels
    static const char method[] = "metaWeblog.newPost";
    // The parameters are built once, so the logged copy and the sent text share the same time and
    // footer.
    XmlRpcValue params = newPostParams(user, password, title, content, categories, pingUrls, date);
    SetStatus(QStringLiteral("Making Post ..."));
    const std::string text = m_xml.generateRequestText(method, params);
    // Only the log copy gets the mask: text was already generated with the real password.
    XmlRpcValue masked = params;
    masked[2] = PasswordMask;
    writeWorkingFile(QStringLiteral("wp-log.txt"), fromStd(m_xml.generateRequestText(method, masked)) + u'\n');

    // send throws NetError for a 4xx (a refusal) and UnknownOutcomeError for a 3xx or a 5xx.
    const QByteArray reply = send(QByteArray::fromStdString(text));
    // From here the blog has the request: only a fault says it refused the
    // post. A reply that cannot be read, or is not the method's answer,
    // leaves it open whether the post was created.
    XmlRpcValue result;
    bool parsed = false;
    try {
        parsed = m_xml.parseReplyText(reply.toStdString(), result);
    } catch (const Error &e) {
        // An Error from the parser becomes an unknown outcome, because the post may already exist.
        throw UnknownOutcomeError(e.message(), 0);
    }
    if (!parsed)
        throw UnknownOutcomeError(QStringLiteral("Unable to execute metaWeblog.newPost"), 0);

    QString postId;
    try {
        // A server may send the new id as an integer.
        postId =
            result.getType() == XmlRpcValue::TypeInt && !m_xml.isFault() ? QString::number(int(result)) : fromStd(result);
    } catch (const XmlRpcException &e) {
        // A reply that is neither a fault nor readable as an id leaves the post's fate unknown.
        if (!m_xml.isFault())
            throw UnknownOutcomeError(unexpectedReply(method, e).message(), 0);
        SetStatus(QStringLiteral("Error 1 making post ...[") + fromStd(e.getMessage()) + u']');
        // The whole fault is written to wp-fault.log, and the result 0 is a refusal.
        writeWorkingFile(QStringLiteral("wp-fault.log"), fromStd(result.toXml()) + u'\n');
        SetStatus(QStringLiteral("Please check file wp-fault.log"));
        return 0;
    }
    if (m_xml.isFault()) {
        SetStatus(QStringLiteral("Making Post ...[ERROR]"));
        // A fault whose value reads as text is shown bounded in an error box and is a refusal.
        m_feedback.error(QStringLiteral("newPost returned fault: ") + ShownText::bounded(postId));
        return 0;
    }
    SetStatus(QStringLiteral("Making Post ...[OK]"));
    // A readable reply that is not a fault counts as published.
    return 1;
}

namespace {

// A node's own texts, without its children: what a children table needs to
// answer whether a category has sub-categories.
WpCategory leafCopy(const WpCategory &category)
{
    // Only the texts are copied, so a child held inside a parent's node brings none of its own
    // children.
    WpCategory leaf;
    leaf.categoryId = category.categoryId;
    leaf.parentId = category.parentId;
    leaf.description = category.description;
    leaf.categoryName = category.categoryName;
    leaf.htmlUrl = category.htmlUrl;
    return leaf;
}

}  // namespace

// What one text build shares between its top-level categories.
struct TdmWordPress::TreeWalk {
    // byParent is built once per walk, and drawn starts with every position false.
    explicit TreeWalk(const std::vector<WpCategory> &list) : drawn(list.size(), false)
    {
        for (int i = 0; i < int(list.size()); ++i)
            byParent[list[size_t(i)].parentId].push_back(i);
    }
    QHash<QString, std::vector<int>> byParent;  // positions of the children of each id, in list order
    QSet<QString> expanded;  // ids whose children were taken up
    std::vector<bool> drawn;
};

bool TdmWordPress::CollectChildren(int index)
{
    // An index outside the list finds nothing.
    if (index < 0 || index >= int(wpCategories.size()))
        return false;
    WpCategory &category = wpCategories[size_t(index)];
    // "0" marks the top level: a category with that id is nobody's parent.
    if (category.categoryId == QLatin1String("0"))
        return false;
    // found turns true even when AddChild refuses the child.
    bool found = false;
    for (const WpCategory &other : wpCategories) {
        if (other.parentId == category.categoryId) {
            category.AddChild(leafCopy(other));  // refused once the node is full
            found = true;
        }
    }
    return found;
}

QString TdmWordPress::CategoryTreeText(int index, int depth)
{
    // A walk of its own gives fresh drawn and expanded marks, so nothing drawn by an earlier build
    // is skipped.
    TreeWalk walk(wpCategories);
    return CategoryTreeText(index, depth, walk);
}

QString TdmWordPress::CategoryTreeText(int index, int depth, TreeWalk &walk)
{
    if (index < 0 || index >= int(wpCategories.size()))
        return {};
    struct Step {
        int index, depth, parent;
    };
    // Depth first with a stack of our own; children are pushed last first so
    // that they come out in list order.
    std::vector<Step> pending{{index, std::max(depth, 0), -1}};
    QString text;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        // A position reached twice, for instance from two parents with the same id, is drawn only
        // the first time.
        if (walk.drawn[size_t(step.index)])
            continue;
        walk.drawn[size_t(step.index)] = true;
        // The drawn child's copy is added to its parent's node, in drawing order.
        if (step.parent >= 0)
            wpCategories[size_t(step.parent)].AddChild(leafCopy(wpCategories[size_t(step.index)]));
        const WpCategory &category = wpCategories[size_t(step.index)];
        // A category at depth 2 is written as two tabs, its name and CR LF. Indentation stops at
        // MaxTreeDepth tabs.
        text += QString(std::min(step.depth, int(WpCategory::MaxTreeDepth)), QLatin1Char('\t'))
            + WpCategory::lineName(category.categoryName) + QLatin1String("\r\n");
        // "0" marks the top level: a category with that id is nobody's parent.
        if (category.categoryId == QLatin1String("0") || walk.expanded.contains(category.categoryId))
            continue;
        walk.expanded.insert(category.categoryId);
        const auto children = walk.byParent.constFind(category.categoryId);
        if (children == walk.byParent.cend())
            continue;
        // Children at positions 3, 5 and 8 are pushed as 8, 5, 3, so 3 is drawn first.
        for (auto child = children->rbegin(); child != children->rend(); ++child)
            if (!walk.drawn[size_t(*child)])
                pending.push_back({*child, step.depth + 1, step.index});
    }
    return text;
}

QString TdmWordPress::CategoriesText()
{
    // All top-level categories share one walk, so a category drawn under one of them is not drawn
    // again under another.
    TreeWalk walk(wpCategories);
    QString text;
    for (int i = 0; i < int(wpCategories.size()); ++i)
        if (wpCategories[size_t(i)].parentId == QLatin1String("0"))
            text += CategoryTreeText(i, 0, walk);
    return text;
}
