/*
 * Builds the request addresses of the picture and video services, reads their replies into link
 * lists and video records, turns links into HTML elements and downloads thumbnails to temporary
 * files. A picture search goes pictureRequest, parsePictureReply, then fullSizeLink or
 * downloadThumbnail, then imageElement; a video search goes videoFeedRequest, mediaBlocks, one
 * YoutubeVideo per block, then embedElement. Both reply readers cap their results with
 * resultLimit(), which reads the setting again on each call.
 */
#include "SearchLogic.h"

#include "Error.h"
#include "Feedback.h"
#include "HttpClient.h"
#include "Mylinks.h"
#include "Myutility.h"
#include "RunAway.h"
#include "Settings.h"
#include "WebAddress.h"
#include "WebText.h"
#include "XmlDepth.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <QXmlStreamReader>

namespace Search {

// --- pictures ---------------------------------------------------------------

QString pictureRequest(int provider, const QString &host, const QString &encodedKeyword, int pageNumber)
{
    QString request;
    switch (provider) {
    case GoogleImages:
        request = host + QStringLiteral("/ajax/services/search/images?v=1.0&rsz=large&q=") + encodedKeyword;
        // Google Images pages by eight results: page 3 asks for start=16, and page 1 or lower adds
        // no offset at all.
        if (pageNumber > 1)
            request += QStringLiteral("&start=") + QString::number((pageNumber - 1) * 8);
        break;
    case TinyPic:
        request = host + QStringLiteral("/search.php?type=images&tag=") + encodedKeyword;
        if (pageNumber > 1)
            request += QStringLiteral("&page=") + QString::number(pageNumber);
        break;
    case Flickr:
        request = host + QStringLiteral("/search/?mt=photos&q=") + encodedKeyword;
        if (pageNumber > 1)
            request += QStringLiteral("#page=") + QString::number(pageNumber);
        break;
    default:
        // A provider number outside the three throws instead of giving an empty request.
        throw Error(QStringLiteral("Unknown image provider"));
    }
    return request;
}

qint64 resultLimit()
{
    return Settings::positiveNumber(ResultLimit);
}

namespace {

// A link as the page or reply means it: JSON escapes (Google Images) and
// character references read, so that the element built from it escapes
// each character once.
QString readLink(const QString &raw, bool json)
{
    // JSON escapes are read before character references, so a reference that was written with
    // escaped characters is still recognised.
    const QString text = json ? DecodeJsonString(raw) : raw;
    return DecodeHtmlReferences(text, {.keepUnknown = true, .lenientNumbers = true});
}

}

PictureReply parsePictureReply(int provider, const QString &reply, const QString &flickrPrefix)
{
    PictureReply result;
    // An empty reply gives no links and no titles.
    if (reply.isEmpty())
        return result;
    QStringList raw;
    switch (provider) {
    case GoogleImages:
        // ExtractBetween gives the text between each pair of markers, in order; titles are
        // extracted in the same order, so index i of both lists belongs to the same picture.
        raw = ExtractBetween(reply, QStringLiteral("\"tbUrl\":\""), QStringLiteral("\"}"), false);
        for (const QString &title :
             ExtractBetween(reply, QStringLiteral("\"contentNoFormatting\":\""), QStringLiteral("\","), false))
            result.titles << DecodeJsonString(title);
        break;
    case TinyPic: {
        const QString part =
            TextBetween(reply, QStringLiteral("<div class=\"browse\">"), QStringLiteral("<br class=\"clear\" />"));
        raw = ExtractBetween(part, QStringLiteral("<img src=\""), QStringLiteral("\" alt=\"\" /></a>"), false);
        break;
    }
    case Flickr: {
        // An empty prefix gives no Flickr links at all.
        if (flickrPrefix.isEmpty())
            break;
        const QString part =
            TextBetween(reply, QStringLiteral("<div class=\"ResultsThumbs\""), QStringLiteral("<div class=\"Paginator\">"));
        for (const QString &link :
             ExtractBetween(part, QStringLiteral("<img src=\"") + flickrPrefix, QStringLiteral("_t.jpg"), false))
            raw << (link.isEmpty() ? QString() : flickrPrefix + link + QStringLiteral("_t.jpg"));
        break;
    }
    default:
        break;
    }
    // A start marker without its end (a reply cut off) gives no link; the
    // titles keep their places beside the links that stay.
    const qint64 limit = resultLimit();
    QStringList titles;
    // The loop stops once limit links are kept: with a limit of 50 and 60 extracted links, only
    // the first 50 non-empty ones are read.
    for (qsizetype i = 0; i < raw.size() && result.links.size() < limit; ++i) {
        if (raw[i].isEmpty())
            continue;
        result.links << readLink(raw[i], provider == GoogleImages);
        // A title is kept only beside a kept link with the same index: if raw link 2 is empty,
        // title 2 is dropped too, and title 3 moves up beside link 3.
        if (i < result.titles.size())
            titles << result.titles[i];
    }
    // For the other providers the titles list stays empty.
    if (provider == GoogleImages)
        result.titles = titles;
    return result;
}

QString fullSizeLink(int provider, const QString &thumbnail)
{
    switch (provider) {
    case GoogleImages: {
        const int colon = thumbnail.lastIndexOf(QLatin1Char(':'));
        return QStringLiteral("http://") + thumbnail.mid(colon + 1);
    }
    case TinyPic:
        // Only the first occurrence is removed, so abc_th.jpg becomes abc.jpg.
        return ReplaceFirst(thumbnail, QStringLiteral("_th"), QString());
    case Flickr:
        return ReplaceFirst(thumbnail, QStringLiteral("_t"), QString());
    default:
        return thumbnail;
    }
}

QString imageElement(const QString &link)
{
    if (!::isWebAddress(link, InnerBlanks::Refuse))
        return {};
    // toHtmlEscaped escapes quotes and ampersands, so the link cannot end the src attribute early.
    return QStringLiteral("<img src=\"") + link.toHtmlEscaped() + QStringLiteral("\"/>");
}

QString downloadThumbnail(const QString &link, Feedback &feedback, const std::atomic<bool> &stop,
                          const std::function<void()> &letMessagesRun)
{
    // bounded excludes the upper end, giving 1000 to 2999; the same name can come up again, so an
    // older file of that name is removed first.
    const int number = QRandomGenerator::global()->bounded(1000, 3000);
    const QString file = QDir(QDir::tempPath()).filePath(QString::number(number) + QStringLiteral(".jpg"));
    QFile::remove(file);
    try {
        if (!::isWebAddress(link, InnerBlanks::Refuse))
            throw Error(QStringLiteral("not a web address"));
        HttpRequest request;
        request.url = QUrl(link);
        request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html, */*")});
        request.headers.append(
            {QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)")});
        request.timeoutSeconds = Settings::positiveNumber(ThumbnailTimeout);
        request.maxRedirects = 3;
        // The transfer runs beside the window, which goes on handling its
        // messages (Stop and Cancel end the transfer at once).
        HttpResponse reply;
        // The client checks the stop flag, so setting it ends the transfer while letMessagesRun
        // keeps the window responsive.
        runAwayPumping(
            [&] {
                HttpClient client;
                client.setStopFlag(&stop);
                reply = client.getPage(request);
            },
            letMessagesRun);
        QFile out(file);
        // A write shorter than the body counts as a failure, so a partly written file is never
        // returned.
        if (!out.open(QIODevice::WriteOnly) || out.write(reply.body) != reply.body.size())
            throw Error(out.errorString());
        return file;
    } catch (const std::exception &) {
        // Any failure deletes the file; a stopped transfer then returns an empty path without a
        // message.
        QFile::remove(file);
        if (stop)
            return {};
        feedback.message(QStringLiteral("Error in downloading image: ") + link
                             + QStringLiteral(" \r\nWrong URL or you are not connected to internet"),
                         QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return {};
    }
}

// --- videos -----------------------------------------------------------------

QString videoFeedRequest(const QString &host, const QString &encodedKeyword, int pageNumber)
{
    // start-index counts from 1 in steps of ten: page 1 gives 1 and page 3 gives 21.
    return host + QStringLiteral("/feeds/api/videos?q=") + encodedKeyword + QStringLiteral("&start-index=")
        + QString::number(pageNumber * 10 - 9) + QStringLiteral("&max-results=10");
}

YoutubeVideo::YoutubeVideo(const QString &groupXml)
{
    if (TrimBlanks(groupXml).isEmpty())
        throw Error(QStringLiteral("Unable to create a Youtube Video object from an empty xml"));
    // The element texts below are read by Qt recursively, one level of the
    // call stack per level of nesting.
    checkXmlDepth(groupXml.toUtf8());
    QXmlStreamReader xml(BreakAfterTags(groupXml));
    // With namespace processing off, qualifiedName keeps the media: prefix as written, so the
    // names below match without a namespace declaration in the block.
    xml.setNamespaceProcessing(false);
    // The first start element is the group itself; the loop then reads its children.
    if (!xml.readNextStartElement())
        throw Error(QStringLiteral("Unable to read the video: ") + xml.errorString());
    while (xml.readNextStartElement()) {
        const QString name = xml.qualifiedName().toString();
        const auto url = [&xml] {
            return xml.attributes().value(QLatin1String("url")).toString().remove(QLatin1Char('\''));
        };
        if (name == QLatin1String("media:title")) {
            // IncludeChildElements joins the text of nested elements; a later media:title
            // overwrites an earlier one.
            videoTitle = TrimBlanks(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (name == QLatin1String("media:description")) {
            videoDescription = TrimBlanks(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (name == QLatin1String("media:player")) {
            playerUrl = url();
            // Skipping to the element's end makes the next read find the following sibling instead
            // of descending into this one.
            xml.skipCurrentElement();
        } else if (name == QLatin1String("media:thumbnail")) {
            // The first thumbnail with a non-empty address wins; an empty one leaves room for a
            // later one.
            if (thumbnailUrl.isEmpty())
                thumbnailUrl = url();
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // A malformed or cut-off block throws here, even when some fields are already set.
    if (xml.hasError())
        throw Error(QStringLiteral("Unable to read the video: ") + xml.errorString());
}

QStringList mediaBlocks(const QString &feed)
{
    const QString start = QStringLiteral("<media:group>"), end = QStringLiteral("</media:group>");
    // A block cut off at the end of the feed (or one with nothing in it)
    // describes no video.
    QStringList blocks;
    const qint64 limit = resultLimit();
    // The markers are put back around the inner text so each block parses as one root element; the
    // limit counts only the blocks kept.
    for (const QString &inner : ExtractBetween(feed, start, end, false))
        if (!TrimBlanks(inner).isEmpty() && blocks.size() < limit)
            blocks << start + inner + end;
    return blocks;
}

bool isWatchAddress(const QString &typed, const QString &watchPrefix)
{
    // An empty prefix would match every address, so it matches none.
    return !watchPrefix.isEmpty() && TrimBlanks(typed).toLower().startsWith(watchPrefix.toLower());
}

QString embedElement(QString link)
{
    // For example .../watch?v=abc becomes .../v/abc.
    if (link.contains(QLatin1String("watch")))
        link = ReplaceAll(link, QStringLiteral("watch?v="), QStringLiteral("v/"));
    if (!::isWebAddress(link, InnerBlanks::Refuse))
        return {};
    return QStringLiteral("<embed src=\"") + link.toHtmlEscaped()
        + QStringLiteral("\" width=\"425\" height=\"350\" type=\"application/x-shockwave-flash\"/>");
}

}
