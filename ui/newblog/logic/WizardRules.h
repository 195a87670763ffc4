#pragma once

#include "Feedback.h"
#include "Settings.h"

#include <QString>
#include <optional>

// The rules of the new-blog wizard without its widgets: which page follows
// which, and every check of a page. A check that fails gives the box to show
// and the control (by its object name) that gets the focus; an empty field
// means the focus stays where it is.
namespace NewBlog {

enum class Page { BlogType, PublishMethod, Email, WPSettings, Login, BloggerBlogs, FTP, Ping, Additional };

// The ping services a new blog starts with, one a line.
inline constexpr Settings::Key DefaultPingUrls{"Services/DefaultPingUrls",
                                               "http://rpc.pingomatic.com\n"
                                               "http://ping.blo.gs/servlet/weblogUpdates\n"
                                               "http://ping.feedburner.com\n"
                                               "http://rpc.weblogs.com/rpc/\n"
                                               "http://www.pingmyblog.com/ping.php"};

// The object name of a page ("tabBlogType", ...).
QString pageName(Page page);

struct Refusal {
    QString message;
    QString field;  // object name of the control that gets the focus
    QString caption = QStringLiteral("Warning");
    MsgIcon icon = MsgIcon::Warning;
};
using Check = std::optional<Refusal>;

// Text without leading and trailing blanks and control characters.
QString trimText(const QString &text);
// The integer of a text as the wizard reads numbers: optional sign and
// digits only, surrounding blanks not allowed; empty or anything else fails.
std::optional<int> toInteger(const QString &text);
// True when text begins with "http://" or "https://" (case counts).
bool startsWithWebScheme(const QString &text);

// The stored blog kind (BlogKind) of the radio group's index (-1: none chosen).
QString blogTypeOf(int index);
QString postViaOf(int index);  // the stored way of posting (PostWay)

// --- page checks, in the order of the pages ---
Check checkBlogType(int chosen);
Check checkPublishMethod(int chosen);
// Host, page and port of the WordPress page (caption "Warning", error icon).
Check checkWordPressSettings(const QString &host, const QString &page, const QString &port);
Check checkLogin(const QString &user, const QString &password);
Check checkBlogChoice(int selectedIndex);

struct EmailPage {
    QString postEmail, address, username, password, host, port;
};
Check checkEmailPage(const EmailPage &page);

struct FtpPage {
    QString host, port, remoteFolder, fullUrl, username, password;
};
Check checkFtpPage(const FtpPage &page);

Check checkPing(bool pingTicked, const QString &pingText);

struct AdditionalPage {
    bool titleEnabled = false;
    QString title;
    bool urlEnabled = false;
    QString url;
};
Check checkAdditional(const AdditionalPage &page);
// The "Test" button of the blog address.
Check checkBlogUrlForTest(const QString &url);

// --- roads ---
// The page after a successful Next on the publish-method page.
Page afterPublishMethod(const QString &blogType, const QString &postVia);
// The page after the blog list.
Page afterBlogList(const QString &postVia);
// The page after the FTP page.
Page afterFtp(const QString &blogType, const QString &postVia);
// "<< Prev" from a page (BlogType has none and returns itself).
Page previousPage(Page from, const QString &blogType, const QString &postVia);

// The blog's address built from the XML-RPC host and page: the scheme, the
// host and the page up to "xmlrpc.php" (the whole page when it holds none).
QString wordPressBlogLink(const QString &host, const QString &page, bool useSsl);
// The address shown on the WordPress page when a blog is edited: scheme,
// host and page with every "/xmlrpc.php" removed.
QString wordPressTestAddress(const QString &host, const QString &page, bool useSsl);

}
