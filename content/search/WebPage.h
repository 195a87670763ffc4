#pragma once

#include <QString>

class Feedback;

// Fetches one page with a plain GET on an HTTP client made for this call
// alone (so calls from several threads share nothing). Redirects are
// followed; an HTTP status of 400 or more counts as a failure. On failure the
// user is told through feedback (which must be safe to call from the calling
// thread) and page is left as it was. Shared by the article import and the
// picture and video searches.
bool fetchWebPage(QString &page, const QString &url, Feedback &feedback);
