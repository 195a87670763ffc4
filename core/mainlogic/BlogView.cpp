#include "BlogView.h"

BlogView BlogView::of(const QString &blogType, const QString &postVia, const QString &ftpHost)
{
    BlogView v;
    v.bloggerPicture = blogType == QLatin1String("BL");
    v.typeHint = v.bloggerPicture ? QStringLiteral("Blog Type: BLOGGER") : QStringLiteral("Blog Type: WORDPRESS");
    v.menuImage = v.bloggerPicture ? 12 : 11;
    const bool email = postVia == QLatin1String("EMAIL");
    v.emailPicture = email;
    v.postHint = email ? QStringLiteral("Post via: EMAIL") : QStringLiteral("Post via: REMOTE CONTROL");
    v.showEmail = email;
    const bool wpRemote = postVia == QLatin1String("XMLRPC") && blogType == QLatin1String("WP");
    v.showWordPress = wpRemote;
    v.showCategories = wpRemote;
    v.showTags = !email;
    v.ftpTicked = !ftpHost.isEmpty();
    return v;
}
