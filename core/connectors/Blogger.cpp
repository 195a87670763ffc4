/*
 * Connects to the Blogger service over HTTPS. Login posts the account credentials and keeps the
 * returned token. GetBlogList uses that token to fetch the blogs feed and fills four lists with
 * titles, post addresses, blog addresses and ids. PostEntry turns a title, an HTML body and labels
 * into an Atom entry, sends it to a post address, and maps the reply to 1 (created), 0 (not
 * created) or a thrown UnknownOutcomeError. Every request goes through perform, which applies a
 * timeout and the stop flag. Progress is reported through SetStatus and errors through Feedback;
 * both GetBlogList and PostEntry refuse to run until IsLogged reports a login.
 */
#include "Blogger.h"

#include "BloggerPost.h"
#include "Clock.h"
#include "Error.h"
#include "Feedback.h"
#include "HttpClient.h"
#include "Myutility.h"
#include "NetSettings.h"
#include "Shell.h"
#include "ShownText.h"
#include "XmlDepth.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <QXmlStreamReader>
#include <xmlrpcpp/XmlRpcUtil.h>

namespace {

// PostEntry compares this text with the whole reply body, so it only matches a reply that consists
// of exactly this text.
const QString kRateLimitReply =
    QStringLiteral("Blog has exceeded rate limit or otherwise requires word verification for new posts");
const QString kAtomNamespace = QStringLiteral("http://www.w3.org/2005/Atom");

QString applicationId()
{
    // An empty setting falls back to a fixed prefix followed by the program version.
    const QString configured = Settings::text(TdmBlogger::ApplicationIdKey);
    return configured.isEmpty() ? QStringLiteral("Quillora-Quillora-") + Shell::programVersion() : configured;
}

QByteArray authorization(const QString &token)
{
    return "GoogleLogin auth=" + token.toUtf8();
}

// A token is put into a header line: it must be one line of visible text.
bool isUsableToken(const QString &token)
{
    // CR, LF and tab all have the Other_Control category, so a token that runs past its own line
    // is rejected. For example "abc\r\nSID=x" fails the check.
    if (token.isEmpty())
        return false;
    for (const QChar c : token)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Characters that XML 1.0 does not allow anywhere, not even escaped.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// XML text escaping (< > & ' and the double quote, one pass), dropping the
// characters that would make the entry ill-formed.
QString xmlEscape(const QString &text)
{
    // The text is decoded to UCS-4 so that a character outside the BMP is tested as a single code
    // point, not as two UTF-16 halves. For example U+000C (form feed) is dropped, while U+1F600 is
    // kept.
    QString valid;
    valid.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        if (isXmlChar(c))
            valid.append(QString::fromUcs4(&c, 1));
    // Escaping is done on the UTF-8 form and the result is read back as UTF-8.
    return QString::fromStdString(XmlRpc::XmlRpcUtil::xmlEncode(valid.toStdString()));
}

// The text's lines, as a line list reads them (CR LF, LF or CR end a line;
// a break at the very end starts no further line).
QStringList toLines(const QString &text)
{
    // For example "a\r\nb\n" gives ["a", "b"], and "a\n\nb" gives ["a", "", "b"]. A CR immediately
    // followed by LF counts as a single break because the LF is skipped.
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Writes the lines, CR LF after each, to a file of the working folder,
// replacing an older one.
bool writeLines(const QString &fileName, const QStringList &lines)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit. A failed open,
    // or a write error that commit reports, leaves any older file untouched and returns false.
    QSaveFile file(QDir::current().filePath(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
        // The bytes are flushed in chunks of about 1 MiB, so a large reply is never held in memory
        // twice.
        if (bytes.size() >= 1 << 20) {
            file.write(bytes);
            bytes.clear();
        }
    }
    file.write(bytes);
    return file.commit();
}

void addHeader(HttpRequest &request, const char *name, const QByteArray &value)
{
    request.headers.append(qMakePair(QByteArray(name), value));
}

HttpRequest tokenRequest(const QByteArray &method, const QString &url, const QString &token)
{
    HttpRequest r;
    r.method = method;
    r.url = QUrl(url);
    r.kind = ReplyKind::Feed;
    r.httpsOnly = true;  // the token never travels in clear
    r.followRedirects = false;  // nor to an address we did not choose
    addHeader(r, "Authorization", authorization(token));
    return r;
}

}  // namespace

const QStringList &BloggerFooters()
{
    // The footer list is built once, on the first call. A later change to the maker-site setting
    // is not seen until the program restarts.
    static const QStringList footers = [] {
        // The address is HTML-escaped because it is placed inside a double-quoted href attribute.
        const QString site = Settings::text(Shell::MakerSiteUrl).toHtmlEscaped();
        const QString name = QStringLiteral("<b><a href=\"%1\">Quillora</a></b>").arg(site);
        const char *lines[] = {
            "Posted with %1",
            "Published with %1",
            "Sent by %1",
            "This post was published with %1",
            "Written and scheduled with %1",
            "Blogging made easy with %1",
            "Posted from %1",
            "Powered by %1",
            "Scheduled with %1",
            "Delivered by %1",
            "Published from my desk with %1",
            "Queued and posted by %1",
            "Posted automatically by %1",
            "Shared with %1",
            "Brought to you with %1",
            "Managed with %1",
            "Another post sent with %1",
            "Made with %1",
            "Created with %1",
            "Planned and posted with %1",
            "Posted on schedule by %1",
            "<center>Posted with %1</center>",
        };
        QStringList list;
        for (const char *line : lines)
            list.append(QStringLiteral("<br><br>") + QString::fromLatin1(line).arg(name) + QStringLiteral("<br>"));
        return list;
    }();
    return footers;
}

TdmBlogger::TdmBlogger(int blogId, Feedback &feedback) : blogId(blogId), m_feedback(feedback)
{
}

TdmBlogger::~TdmBlogger() = default;

void TdmBlogger::SetStatus(const QString &text)
{
    m_feedback.status(text);
    // Let the window repaint; never on a worker thread.
    QCoreApplication *app = QCoreApplication::instance();
    // processEvents runs only on the application's own thread. A worker only passes the text to
    // Feedback.
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

bool TdmBlogger::Login(const QString &email, const QString &password)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(Settings::serviceAddress(AccountHostKey, QStringLiteral("/accounts/ClientLogin")));
    request.kind = ReplyKind::Feed;
    request.httpsOnly = true;
    // Logging in changes nothing on the service: a stop may cut it.
    request.changesNothing = true;
    request.followRedirects = false;
    addHeader(request, "Content-Type", "application/x-www-form-urlencoded");
    addHeader(request, "Accept", "text/html, */*");
    addHeader(request, "User-Agent", "Mozilla/3.0");
    // The two empty fields are sent with empty values, so the form always carries all seven keys.
    request.body = formUrlEncode({{QStringLiteral("accountType"), QStringLiteral("GOOGLE")},
                                  {QStringLiteral("Email"), email},
                                  {QStringLiteral("Passwd"), password},
                                  {QStringLiteral("source"), applicationId()},
                                  {QStringLiteral("service"), QStringLiteral("blogger")},
                                  {QStringLiteral("logintoken"), QString()},
                                  {QStringLiteral("logincaptcha"), QString()}});
    SetStatus(QStringLiteral("Logging in to your account"));

    HttpResponse response;
    try {
        response = perform(request);
    } catch (const Error &e) {
        // No answer: the missing status decides below; the status line (and
        // so the engine's log) says what happened.
        SetStatus(QStringLiteral("Logging in failed: ") + e.message());
    }
    SetStatus(QStringLiteral("Checking Response"));

    if (response.status == 403) {
        m_feedback.error(
            QStringLiteral("403 Forbidden - Check your username and password\r\nUnable to login to your blog account"));
    } else if (response.status == 200) {
        // The reply is re-split with toLines and joined with CR LF. This drops the final line
        // break, so a token on the last line ends the text cleanly: "SID=x\nAuth=abc\n" gives the
        // token "abc". If lines follow the token they remain part of it, and isUsableToken rejects
        // it.
        const QString reply = toLines(QString::fromUtf8(response.body)).join(QStringLiteral("\r\n"));
        const qsizetype at = reply.indexOf(QLatin1String("Auth="));
        // A reply without a token, or with one that is not a single line of
        // text, is a failed login.
        if (at >= 0) {
            const QString token = reply.mid(at + 5);
            if (isUsableToken(token)) {
                authToken = token;
                return true;
            }
        }
    }
    // Reached on a 403, on a status other than 200 or 403, and on a 200 reply without a usable
    // token. Only the 403 case shows an error dialog.
    SetStatus(QStringLiteral("Finished"));
    return false;
}

bool TdmBlogger::GetBlogList()
{
    if (!IsLogged()) {
        m_feedback.error(QStringLiteral("GetBlogList: You must be logged"));
        return false;
    }
    HttpRequest request =
        tokenRequest("GET", Settings::serviceAddress(BlogHostKey, QStringLiteral("/feeds/default/blogs")), authToken);
    addHeader(request, "Accept", "text/html, */*");
    addHeader(request, "User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    addHeader(request, "Content-Type", "application/x-www-form-urlencoded");

    SetStatus(QStringLiteral("Connecting to the Blogger service..."));
    HttpResponse response;
    try {
        response = perform(request);
    } catch (const Error &e) {
        SetStatus(QStringLiteral("Error!"));
        m_feedback.error(QStringLiteral("An error occurred: ") + e.message());
        return false;
    }
    SetStatus(QStringLiteral("Connected!"));

    if (response.status != 200) {
        m_feedback.error(QStringLiteral("Error in response: ") + QString::fromUtf8(response.statusLine));
        return false;
    }
    SetStatus(QStringLiteral("Retrieving information..."));
    // The feed's element texts are read by a reader that recurses on depth.
    checkXmlDepth(response.body);
    // BreakAfterTags changes the feed text before parsing; the trimming in ParseBlogAccount
    // removes the line breaks this adds to element texts.
    ParseBlogAccount(BreakAfterTags(QString::fromUtf8(response.body)));
    return true;
}

void TdmBlogger::ParseBlogAccount(const QString &feedXml)
{
    // The four lists are created on first use and cleared on each call, so a second parse replaces
    // the earlier results instead of adding to them.
    for (auto *list : {&blogTitles, &postUrls, &blogUrls, &blogIds}) {
        if (!*list)
            *list = std::make_unique<QStringList>();
        (*list)->clear();
    }
    const auto text = [](QXmlStreamReader &xml) {
        // The feed text has line breaks after every tag; the titles and ids
        // are kept without them.
        return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    };

    QXmlStreamReader xml(feedXml);
    // The first start element read is the feed root. Only its direct children are scanned: a title
    // there becomes feedTitle, and each entry is searched for id, title and link.
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("title")) {
                feedTitle = text(xml);
            } else if (xml.name() == QLatin1String("entry")) {
                while (xml.readNextStartElement()) {
                    const auto name = xml.name();
                    if (name == QLatin1String("id")) {
                        blogIds->append(text(xml));
                    } else if (name == QLatin1String("title")) {
                        blogTitles->append(text(xml));
                    } else if (name == QLatin1String("link")) {
                        const QString rel = xml.attributes().value(QLatin1String("rel")).toString();
                        const QString href = xml.attributes().value(QLatin1String("href")).toString();
                        // A link is classified by substring, and a single link whose rel contains
                        // both texts goes into both lists. Post addresses are stored wrapped in
                        // double quotes.
                        if (rel.contains(QLatin1String("#post")))
                            postUrls->append(QLatin1Char('"') + href + QLatin1Char('"'));
                        if (rel.contains(QLatin1String("alternate")))
                            blogUrls->append(href);
                        xml.skipCurrentElement();
                    } else {
                        xml.skipCurrentElement();
                    }
                }
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    if (xml.hasError())
        throw Error(
            QStringLiteral("Unable to read the blogs feed: %1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber()));

    // Only the counts of titles and post addresses are compared; ids and blog addresses are not
    // checked. A feed with no entries gets past the first check with 0 and 0 and fails on the
    // second one.
    if (blogTitles->size() != postUrls->size())
        throw Error(QStringLiteral("Different number between titles and post url"));
    if (blogTitles->isEmpty())
        throw Error(QStringLiteral("Wrong in parsing: %1 and %2").arg(blogTitles->size()).arg(postUrls->size()));
    SetStatus(QStringLiteral("Retrieved %1 blogs").arg(blogTitles->size()));
}

void TdmBlogger::CleanText(QString &text)
{
    // The plain replacements run before xmlEscape. Otherwise "&nbsp;" would already be escaped and
    // would no longer match. Only CR LF pairs are removed; a lone LF stays.
    static const std::pair<QString, QString> replacements[] = {
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},  {QStringLiteral("\r\n"), QString()},
        {QStringLiteral("\u201C"), QStringLiteral("\"")},  // left double quotation mark
        {QStringLiteral("\u2019"), QStringLiteral("'")},  // right single quotation mark
        {QStringLiteral("\u201D"), QStringLiteral("\"")},  // right double quotation mark
        {QStringLiteral("\u00F2"), QStringLiteral("o'")}, {QStringLiteral("\u00E8"), QStringLiteral("e'")},
        {QStringLiteral("\u00E9"), QStringLiteral("e'")}, {QStringLiteral("\u00E0"), QStringLiteral("a'")},
        {QStringLiteral("\u00F9"), QStringLiteral("u'")}, {QStringLiteral("\u00EC"), QStringLiteral("i'")},
    };
    for (const auto &[from, to] : replacements)
        text.replace(from, to);
    // The whole text, HTML included, becomes escaped character data. entryText places it unchanged
    // inside content type="html".
    text = xmlEscape(text);
}

// The title and content are placed as given, so they must already be escaped (PostEntry passes
// them through CleanText). Labels and the category scheme are escaped here.
QString TdmBlogger::entryText(const QString &title, const QString &content, const QStringList &labels, const QDate &date)
{
    QString entry = QStringLiteral("<entry xmlns=\"") + kAtomNamespace + QStringLiteral("\"><title type=\"text\">") + title
        + QStringLiteral("</title><content type=\"html\">") + content + QStringLiteral("</content>");
    if (date.isValid()) {
        // The post's day with a random time of day, marked as UTC.
        QRandomGenerator *random = QRandomGenerator::global();
        // bounded(low, high) excludes high, so the hour is 1 to 23 and the minute and second are 1
        // to 58. The result has the form yyyy-MM-ddTHH:mm:ssZ.
        const int hh = random->bounded(1, 24);
        const int mm = random->bounded(1, 59);
        const int ss = random->bounded(1, 59);
        entry += QStringLiteral("<published>") + date.toString(QStringLiteral("yyyy-MM-dd"))
            + QString::asprintf("T%02d:%02d:%02dZ", hh, mm, ss) + QStringLiteral("</published>");
    }
    const QString scheme = xmlEscape(Settings::serviceAddress(BlogHostKey, QStringLiteral("/atom/ns#")));
    for (const QString &label : labels)
        entry += QStringLiteral("<category scheme=\"") + scheme + QStringLiteral("\" term=\"") + xmlEscape(label)
            + QStringLiteral("\"/>");
    entry += QStringLiteral("</entry>");
    return entry;
}

int TdmBlogger::PostEntry(const QString &postUrl, const QString &title, const QString &content, const QStringList &labels,
                          const QDate &date)
{
    if (!IsLogged())
        throw Error(QStringLiteral("Please, login before starting posting in ") + postUrl);

    // One of the first 21 footers; the last one is never drawn.
    QString body = content + BloggerFooters().at(QRandomGenerator::global()->bounded(21));
    // The footer is appended before CleanText, so its HTML is escaped together with the content.
    CleanText(body);
    QString cleanTitle = title;
    CleanText(cleanTitle);
    const QString entry = entryText(cleanTitle, body, labels, date);

    // The post address is used as given, and tokenRequest allows only HTTPS for it.
    HttpRequest request = tokenRequest("POST", postUrl, authToken);
    addHeader(request, "Content-Type", "application/atom+xml");
    request.body = entry.toUtf8();

    HttpResponse response;
    try {
        IdHTTP2Status(QStringLiteral("Connecting to %1.").arg(request.url.host()));
        response = perform(request);
        IdHTTP2Status(QStringLiteral("Disconnected."));
    } catch (const UnknownOutcomeError &e) {
        IdHTTP2Status(QStringLiteral("Disconnected."));
        // "201 Created" came before the reply was lost: the entry is on the blog.
        if (e.httpStatus() == 201) {
            IdHTTP2Status(QStringLiteral("The post was created; its reply could not be read: ") + e.message());
            return 1;
        }
        // The entry went out and no answer came: the engine says so and
        // stops rather than post it again.
        throw;
    } catch (const StoppedError &) {
        // Given up at the user's Stop before it went out: nothing to report.
        return 0;
    } catch (const Error &e) {
        m_feedback.error(QStringLiteral("An error Occurred in publishing ") + cleanTitle + QStringLiteral("\r\n\r\n")
                         + e.message());
        return 0;
    }

    if (response.status == 201) {
        // Created: the entry is on the blog whatever its reply holds.
        QString reply = BreakAfterTags(QString::fromUtf8(response.body));
        // The reply is saved to postOK.html in the working folder. A failed write is ignored.
        writeLines(QStringLiteral("postOK.html"), toLines(reply));
        // The content element is cut out first, so BloggerPost::fromXml reads only the entry's
        // metadata. Its result is not kept; a parse failure only changes the status text.
        reply = ReplaceBetween(reply, QStringLiteral("<content"), QStringLiteral("</content>"), QString());
        try {
            BloggerPost::fromXml(reply);
        } catch (const Error &e) {
            IdHTTP2Status(QStringLiteral("The post was created; its reply could not be read: ") + e.message());
        }
        return 1;
    }
    // This case is tested before the general 4xx branch, so a rate-limit reply sets the flag
    // without the error dialog. Because only ">= 400" is checked, a 5xx status carrying the same
    // text is treated the same way.
    if (response.status >= 400 && response.body == kRateLimitReply.toUtf8()) {
        rateLimited = true;
        rateLimitDate = Clock::today();
        return 0;
    }
    if (response.status >= 400 && response.status < 500)
        return publishingError(cleanTitle, entry, response);
    // Any other answer (200, a redirect, a gateway's 502) does not say
    // whether the entry was created.
    const QString reason = response.statusLine.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status)
                                                         : QString::fromUtf8(response.statusLine).left(200);
    // Only the first 200 characters of the status line are used. The HTTP status is passed along
    // so that callers can inspect it.
    throw UnknownOutcomeError(reason + QStringLiteral(" from ") + request.url.host()
                                  + QStringLiteral(" - the answer does not say whether the post was created"),
                              0, response.status);
}

// Always returns 0. With "Yes" the entry, two blank lines, a heading and the reply lines are
// written to error.html in the working folder and the file is opened; a failed write is only shown
// in the status line.
int TdmBlogger::publishingError(const QString &title, const QString &entry, const HttpResponse &response)
{
    const QString reason = response.statusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(response.status)
                                                         : ShownText::bounded(response.statusLine);
    const bool details =
        m_feedback.message(QStringLiteral("An error Occurred in publishing ") + title + QStringLiteral("\r\n\r\n") + reason
                               + QStringLiteral("\r\n\r\nWant to see the detailed error log? "),
                           QStringLiteral("Error"), MsgIcon::Error, MsgYes | MsgNo)
        == MsgYes;
    if (details) {
        const QStringList lines = QStringList{entry, QString(), QString(), QStringLiteral("ERROR RETURNED FROM BLOGGER")}
            + toLines(QString::fromUtf8(response.body));
        if (writeLines(QStringLiteral("error.html"), lines))
            m_feedback.openDocument(QDir::current().filePath(QStringLiteral("error.html")));
        else
            SetStatus(QStringLiteral("Unable to write error.html"));
    }
    return 0;
}

HttpResponse TdmBlogger::perform(HttpRequest &request)
{
    // Every request of the connector is bounded as a whole, a GET of the
    // blogs feed too.
    if (request.timeoutSeconds <= 0)
        request.timeoutSeconds = Settings::positiveNumber(NetSettings::RequestTimeout);
    HttpClient client;
    // The stop flag lets a user's Stop end the request; PostEntry treats that case as
    // StoppedError.
    client.setStopFlag(stopFlag());
    return client.perform(request);
}

void TdmBlogger::IdHTTP2Status(const QString &statusText)
{
    SetStatus(statusText);
}
