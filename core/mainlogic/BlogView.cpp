/*
 * Derives what the main window shows for a blog from three stored strings, using BlogRecord's
 * tests of blog type, posting method and FTP host.
 */
#include "BlogView.h"

#include "Blogrecord.h"

BlogView BlogView::of(const QString &blogType, const QString &postVia, const QString &ftpHost)
{
    BlogView v;
    v.bloggerPicture = BlogRecord::isBlogger(blogType);
    v.typeHint = v.bloggerPicture ? QStringLiteral("Blog Type: BLOGGER") : QStringLiteral("Blog Type: WORDPRESS");
    v.menuImage = v.bloggerPicture ? 12 : 11;
    const bool email = BlogRecord::postsByEmail(postVia);
    v.emailPicture = email;
    v.postHint = email ? QStringLiteral("Post via: EMAIL") : QStringLiteral("Post via: REMOTE CONTROL");
    v.showEmail = email;
    // The WordPress and category panels need both remote posting and a WordPress blog, while tags
    // show whenever the post doesn't go by e-mail.
    const bool wpRemote = BlogRecord::postsRemotely(postVia) && BlogRecord::isWordPress(blogType);
    v.showWordPress = wpRemote;
    v.showCategories = wpRemote;
    v.showTags = !email;
    v.ftpTicked = BlogRecord::hasFtpFolder(ftpHost);
    return v;
}
