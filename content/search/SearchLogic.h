#pragma once

#include "Settings.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

class Feedback;

// The rules of the picture and video searches without widgets: the service
// requests, reading their replies, the HTML elements handed to the editor
// and the thumbnail downloads.
namespace Search {

// The addresses of the content services (base addresses: scheme and host,
// optionally a port; read through Settings::serviceAddress) and the
// prefixes their replies and watch addresses begin with.
inline constexpr Settings::Key ImageSearchService{"Services/ImageSearchService", "http://ajax.googleapis.com"};
inline constexpr Settings::Key TinyPicSearchService{"Services/TinyPicSearchService", "http://tinypic.com"};
inline constexpr Settings::Key FlickrSearchService{"Services/FlickrSearchService", "http://www.flickr.com"};
inline constexpr Settings::Key FlickrImageHostPrefix{"Services/FlickrImageHostPrefix", "http://farm"};
inline constexpr Settings::Key VideoFeedService{"Services/VideoFeedService", "http://gdata.youtube.com"};
inline constexpr Settings::Key VideoWatchPrefix{"Services/VideoWatchPrefix", "http://www.youtube.com/watch?v="};
// The most results one page of a search shows, and the time-out of one
// thumbnail download in seconds.
inline constexpr Settings::Key ResultLimit{"Services/SearchResultLimit", "50"};
inline constexpr Settings::Key ThumbnailTimeout{"Services/ThumbnailTimeoutSeconds", "10"};
qint64 resultLimit();

// --- pictures ---------------------------------------------------------------
enum Provider { GoogleImages = 0, TinyPic = 1, Flickr = 2 };

QString pictureRequest(int provider, const QString &host, const QString &encodedKeyword, int pageNumber);

// The links of a reply: character references (and for Google Images JSON
// escapes) read, empty links of a cut-off reply left out, at most
// resultLimit() of them.
struct PictureReply {
    QStringList links;
    QStringList titles;  // Google Images only
};
PictureReply parsePictureReply(int provider, const QString &reply, const QString &flickrPrefix);

// The full-size address for a thumbnail address of the provider.
QString fullSizeLink(int provider, const QString &thumbnail);
// <img src="..."/> for an http(s) address; empty for any other address.
QString imageElement(const QString &link);

// Downloads a thumbnail into the temporary folder under a random name
// (1000-2999 + ".jpg", an older file of that name deleted first), within the
// thumbnail time-out. While it runs, letMessagesRun is called every few
// milliseconds; stop becoming true ends it at once. On failure the user is
// told through feedback (not after a stop) and an empty path is returned.
QString downloadThumbnail(const QString &link, Feedback &feedback, const std::atomic<bool> &stop,
                          const std::function<void()> &letMessagesRun);

// --- videos -----------------------------------------------------------------
QString videoFeedRequest(const QString &host, const QString &encodedKeyword, int pageNumber);

// One media block of the video feed: the last title, description and
// player of the block (title and description without the blanks and line
// breaks around them), the first thumbnail with an address; single quotes
// are removed from the addresses. A block nested deeper than MaxXmlDepth
// is refused.
class YoutubeVideo {
public:
    explicit YoutubeVideo(const QString &groupXml);  // throws Error
    QString thumbnailUrl;
    QString videoDescription;
    QString videoTitle;
    QString playerUrl;
};

// Every "<media:group>...</media:group>" block of the feed, markers kept;
// blocks with nothing in them are left out.
QStringList mediaBlocks(const QString &feed);

// True when the typed address, trimmed and lower-cased, starts with the
// watch prefix.
bool isWatchAddress(const QString &typed, const QString &watchPrefix);
// <embed src="..." .../> for a player or watch address ("watch?v=" becomes
// "v/"); empty for an address that is not http(s).
QString embedElement(QString link);

}
