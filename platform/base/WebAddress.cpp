/*
 * Trims the address and refuses control characters, plus blanks under Refuse. It then accepts the
 * address only when QUrl's tolerant parse is valid, the scheme is http or https, and the host is
 * not empty.
 */
#include "WebAddress.h"

#include <QUrl>

bool isWebAddress(const QString &address, InnerBlanks blanks)
{
    const QString a = address.trimmed();
    for (const QChar c : a) {
        if (c.category() == QChar::Other_Control)
            return false;
        if (blanks == InnerBlanks::Refuse && c.isSpace())
            return false;
    }
    const QUrl url(a, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}
