/*
 * Holds the wizard's page rules as plain functions of text and indexes. Each check returns the
 * first Refusal in its page's field order, or nothing. The after and previous functions pick a
 * page from the stored blog type and posting way, and the link builders turn the WordPress host
 * and page into an address. The checks share trimText, blank and toInteger, so a field holding
 * only blanks or control characters counts as empty everywhere.
 */
#include "WizardRules.h"

#include "Blogrecord.h"

namespace NewBlog {

namespace {
// Keeps Refusal's default caption and warning icon; only checkWordPressSettings overrides them.
Refusal warn(const QString &message, const QString &field)
{
    return Refusal{message, field};
}

bool blank(const QString &text)
{
    return trimText(text).isEmpty();
}
}

QString pageName(Page page)
{
    switch (page) {
    case Page::BlogType:
        return QStringLiteral("tabBlogType");
    case Page::PublishMethod:
        return QStringLiteral("tabPublishMethod");
    case Page::Email:
        return QStringLiteral("tabEmail");
    case Page::WPSettings:
        return QStringLiteral("tabWPSettings");
    case Page::Login:
        return QStringLiteral("tabLogin");
    case Page::BloggerBlogs:
        return QStringLiteral("tabBloggerBlogs");
    case Page::FTP:
        return QStringLiteral("tabFTP");
    case Page::Ping:
        return QStringLiteral("tabPing");
    case Page::Additional:
        return QStringLiteral("tabAdditional");
    }
    return {};
}

QString trimText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit at or below 0x20 counts as blank, so tabs, newlines and other control
    // characters go too, but non-ASCII spaces stay; e.g. " \t8080\n" gives "8080".
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

std::optional<int> toInteger(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // i skips one leading sign; a lone "+" or "-" then fails on the next test.
    qsizetype i = (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')) ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    // isDigit alone accepts non-ASCII decimal digits, so the 0x7f test limits the text to 0-9.
    for (qsizetype k = i; k < text.size(); ++k)
        if (!text.at(k).isDigit() || text.at(k).unicode() > 0x7f)
            return std::nullopt;
    bool ok = false;
    // toInt still fails on values beyond the int range, e.g. "99999999999", which the digit scan
    // lets through.
    const int value = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool startsWithWebScheme(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

QString blogTypeOf(int index)
{
    // Any index other than 0 or 1, including -1, gives an empty string.
    return index == 0 ? QString(BlogKind::Blogger) : index == 1 ? QString(BlogKind::WordPress) : QString();
}

QString postViaOf(int index)
{
    return index == 0 ? QString(PostWay::Remote) : index == 1 ? QString(PostWay::Email) : QString();
}

Check checkBlogType(int chosen)
{
    if (chosen < 0)
        return warn(QStringLiteral("Please, select a blog type"), {});
    return std::nullopt;
}

Check checkPublishMethod(int chosen)
{
    if (chosen < 0)
        return warn(QStringLiteral("Please, choose a Publish Method"), {});
    return std::nullopt;
}

Check checkWordPressSettings(const QString &host, const QString &page, const QString &port)
{
    auto refuse = [](const QString &message, const QString &field) {
        // These refusals use the error icon instead of the default warning one and keep the
        // "Warning" caption.
        return Refusal{message, field, QStringLiteral("Warning"), MsgIcon::Error};
    };
    if (blank(host))
        return refuse(QStringLiteral("Property Host can't be empty"), QStringLiteral("eWPHost"));
    if (blank(page))
        return refuse(QStringLiteral("Property Page can't be empty"), QStringLiteral("eWPPage"));
    // The port is trimmed before parsing, so blanks around it pass here even though toInteger
    // itself refuses them; an empty port fails as not an integer.
    if (!toInteger(trimText(port)))
        return refuse(QStringLiteral("Property Port must be a valid integer value"), QStringLiteral("eWPPort"));
    return std::nullopt;
}

Check checkLogin(const QString &user, const QString &password)
{
    if (blank(user))
        return warn(QStringLiteral("Username cannot be empty"), QStringLiteral("eUsername"));
    if (blank(password))
        return warn(QStringLiteral("Password cannot be empty"), QStringLiteral("ePassword"));
    return std::nullopt;
}

Check checkBlogChoice(int selectedIndex)
{
    if (selectedIndex < 0)
        return warn(QStringLiteral("Please, select a Blog"), {});
    return std::nullopt;
}

Check checkEmailPage(const EmailPage &p)
{
    if (blank(p.postEmail))
        return warn(QStringLiteral("The email address where to send posts can't be empty"), QStringLiteral("ePostEmail"));
    // Only the presence of "@" is checked, not its place; "a@" passes.
    if (!p.postEmail.contains(QLatin1Char('@')))
        return warn(QStringLiteral("Please, type a valid email address where to send posts."), QStringLiteral("ePostEmail"));
    if (blank(p.address))
        return warn(QStringLiteral("The email address to use to send posts can't be empty"),
                    QStringLiteral("eEmailAddress"));
    if (blank(p.username))
        return warn(QStringLiteral("The Username can't be empty"), QStringLiteral("eEmailUsername"));
    if (blank(p.password))
        return warn(QStringLiteral("The Password can't be empty"), QStringLiteral("eEmailPassword"));
    if (blank(p.host))
        return warn(QStringLiteral("The SMTP Host can't be empty"), QStringLiteral("eEmailHost"));
    if (blank(p.port))
        return warn(QStringLiteral("The Port property can't be empty"), QStringLiteral("eEmailPort"));
    // Reached only with a non-blank port, so this message means not numeric or out of range, e.g.
    // "25a" or "99999999999".
    if (!toInteger(trimText(p.port)))
        return warn(QStringLiteral("The Port property is not a valid integer value"), QStringLiteral("eEmailPort"));
    return std::nullopt;
}

Check checkFtpPage(const FtpPage &p)
{
    if (blank(p.host))
        return warn(QStringLiteral("The property FTP Host can't be empty"), QStringLiteral("eFTPHost"));
    // Unlike the e-mail page, a blank FTP port gets the integer message, because toInteger refuses
    // empty text.
    if (!toInteger(trimText(p.port)))
        return warn(QStringLiteral("Invalid integer value for the property Port"), QStringLiteral("eFTPPort"));
    if (blank(p.remoteFolder))
        return warn(QStringLiteral("The property Remote Folder can't be empty"), QStringLiteral("eFTPRemoteFolder"));
    if (blank(p.fullUrl))
        return warn(QStringLiteral("The property Full URL can't be empty"), QStringLiteral("eFTPFullURL"));
    // Case counts here: "HTTP://" is refused.
    if (!startsWithWebScheme(p.fullUrl))
        return warn(QStringLiteral("The property Full URL should start with http://"), QStringLiteral("eFTPFullURL"));
    if (blank(p.username))
        return warn(QStringLiteral("The property FTP Username can't be empty"), QStringLiteral("eFTPUsername"));
    if (blank(p.password))
        return warn(QStringLiteral("The property FTP Password can't be empty"), QStringLiteral("eFTPPassword"));
    return std::nullopt;
}

Check checkPing(bool pingTicked, const QString &pingText)
{
    if (pingTicked && blank(pingText))
        return warn(QStringLiteral("Please, add at least a ping URL"), {});
    return std::nullopt;
}

Check checkAdditional(const AdditionalPage &p)
{
    if (p.titleEnabled && blank(p.title))
        return warn(QStringLiteral("Please, give the blog a title"), QStringLiteral("eBlogTitle"));
    if (p.urlEnabled) {
        if (blank(p.url))
            return warn(QStringLiteral("Please, type the blog URL"), QStringLiteral("eBlogURL"));
        if (!startsWithWebScheme(p.url.toLower()))
            return warn(QStringLiteral("The blog URL must start with http://"), QStringLiteral("eBlogURL"));
    }
    return std::nullopt;
}

Check checkBlogUrlForTest(const QString &url)
{
    // No blank check: an empty URL fails as lacking the scheme.
    if (!startsWithWebScheme(url.toLower()))
        return warn(QStringLiteral("The blog URL must start with http://"), QStringLiteral("eBlogURL"));
    return std::nullopt;
}

Page afterPublishMethod(const QString &blogType, const QString &postVia)
{
    // Blogger goes to Login whatever the posting way; WordPress by e-mail goes to the Email page,
    // otherwise to its settings page.
    if (BlogRecord::isBlogger(blogType))
        return Page::Login;
    return BlogRecord::postsByEmail(postVia) ? Page::Email : Page::WPSettings;
}

Page afterBlogList(const QString &postVia)
{
    return BlogRecord::postsByEmail(postVia) ? Page::Email : Page::FTP;
}

Page afterFtp(const QString &blogType, const QString &postVia)
{
    // Only WordPress posting remotely gets the ping page; Blogger with either way, and WordPress
    // by e-mail, go to Additional.
    return BlogRecord::isWordPress(blogType) && !BlogRecord::postsByEmail(postVia) ? Page::Ping : Page::Additional;
}

Page previousPage(Page from, const QString &blogType, const QString &postVia)
{
    const bool email = BlogRecord::postsByEmail(postVia);
    switch (from) {
    case Page::BlogType:
        return Page::BlogType;
    case Page::PublishMethod:
        return Page::BlogType;
    case Page::WPSettings:
    case Page::Email:
        return Page::PublishMethod;
    case Page::Login:
        // WordPress posting remotely goes back to its settings page; every other combination goes
        // back to the publish-method page.
        return !email && BlogRecord::isWordPress(blogType) ? Page::WPSettings : Page::PublishMethod;
    case Page::BloggerBlogs:
        return Page::Login;
    case Page::FTP:
    case Page::Additional:
        // With e-mail posting both pages go back to Email; otherwise Blogger goes back to its blog
        // list and any other type to Login.
        if (email)
            return Page::Email;
        return BlogRecord::isBlogger(blogType) ? Page::BloggerBlogs : Page::Login;
    case Page::Ping:
        return Page::FTP;
    }
    return from;
}

namespace {
QString scheme(bool useSsl)
{
    return useSsl ? QStringLiteral("https://") : QStringLiteral("http://");
}
}

QString wordPressBlogLink(const QString &host, const QString &page, bool useSsl)
{
    const qsizetype at = page.indexOf(QLatin1String("xmlrpc.php"));
    return scheme(useSsl) + host + (at < 0 ? page : page.left(at));
}

QString wordPressTestAddress(const QString &host, const QString &page, bool useSsl)
{
    QString p = page;
    p.remove(QLatin1String("/xmlrpc.php"));
    return scheme(useSsl) + host + p;
}

}
