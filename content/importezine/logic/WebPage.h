#pragma once

#include <QString>
#include <atomic>

class Feedback;

namespace EzineImport {

// The page fetch of the article import and the searches: the shared
// client's page GET (HttpClient::getPage) with the user agent "Mozilla/3.0"
// on an HTTP client made for this call alone (calls from several threads
// share nothing). Redirects are followed, to http and https
// only and at most a few; the network time-out settings bound the whole
// request; an HTTP status of 400 or more counts as a failure. The page is
// decoded by its declared encoding (DecodeWebPage). On failure the
// user is told through feedback ("Unable to retrieve data from internet:
// ...", caption "Error"), which must be safe to call from the calling thread
// (a worker passes one that shows the box on the main thread), and page is
// left as it was. The request ends at once when *stop becomes true: a
// failure that tells the user nothing (they asked for it).
bool GetWebPage(QString &page, const QString &url, Feedback &feedback, const std::atomic<bool> *stop = nullptr);

}
