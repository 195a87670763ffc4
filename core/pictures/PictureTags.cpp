/*
 * Builds the img tags that the editor's picture commands insert, and checks the file names and
 * addresses that go into them. Both tag builders throw Error for anything isWebAddress refuses,
 * and they HTML-escape the src value.
 */
#include "PictureTags.h"

#include "Error.h"
#include "HtmlClipText.h"
#include "WebAddress.h"

namespace PictureTags {

QString fileNameOf(const QString &path)
{
    // lastIndexOf gives -1 when neither separator occurs, so cut + 1 is 0 and the whole path comes
    // back; "C:\a/b.png" gives "b.png".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

QString ftpImageTag(const QString &folderUrl, const QString &fileName)
{
    if (!::isWebAddress(folderUrl))
        throw Error(QStringLiteral("The web address of the blog's FTP folder must start with http:// or https://"));
    return QStringLiteral("<img src=\"") + HTMLEncode(folderUrl + QLatin1Char('/') + fileName) + QStringLiteral("\"/>");
}

QString addressImageTag(const QString &address)
{
    if (!::isWebAddress(address))
        throw Error(QStringLiteral("Please type a valid URL"));
    return QStringLiteral("<img src=\"") + HTMLEncode(address) + QStringLiteral("\" alt=\"\" >");
}

}
