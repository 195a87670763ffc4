#pragma once

#include "ManageDates.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>

class Feedback;

// The commands that act on every editor post (status "N") of one blog at
// once: Schedule (publishing dates by a rule), Publish All (queueing) and
// Shuffle (a random order of the posts). Everything here runs on the calling
// thread's database connection and throws Error when a statement fails; the
// blog id reaches the statements as a bound parameter.
namespace Schedule {

// ---- texts and figures the main window shows ------------------------------

// A day in the system's short date format ("" for an invalid date).
QString shortDateText(const QDate &date);
// The latest publishing date of the blog's posts, whatever their status;
// invalid when none has one.
QDate maxPublishDate(int blogId);
// What the interval dialog's lMaxDate (and the planning page's) shows:
// the date in the short format, or "undefined".
QString maxDateText(const QDate &date);
// The interval dialog's lBlog: "Max date for '<title>'".
QString maxDateCaption(const QString &blogTitle);

// Busy window texts.
inline constexpr const char *SchedulingText = "Scheduling posts...";
inline constexpr const char *ShufflingText = "Shuffling posts...";

// The number of the blog's editor posts (what the editor's post list holds).
int editorPostCount(int blogId);

// ---- Schedule --------------------------------------------------------------

// Shown (caption "Error", error icon) when the blog has no editor post.
QString nothingToScheduleText();

// Gives every editor post of the blog, in ascending Article_id (the editor
// list's order), the next date of `dates`, also posts that had a date;
// queued and posted posts keep theirs. Runs in one transaction: after a
// failure no date has changed. Returns the number of posts dated.
//
// The window's command: refuse an empty list (nothingToScheduleText), fill
// the interval dialog's labels (maxDateText(maxPublishDate(id)),
// maxDateCaption(title)), run the dialog, build a ManageDates from its five
// values, show the busy window (SchedulingText), call this, reload the list
// at its first row.
int schedulePosts(int blogId, ManageDates &dates);

// ---- Publish All -----------------------------------------------------------

// The number of the blog's editor posts with no publishing date (null or
// empty). Throws Error when the count cannot be read.
int countNoDate(int blogId);
// The log-file line written when countNoDate fails (the count is then 0).
QString countNoDateLogText(const QString &message);

// First question (caption "Publish all", Yes/No, question icon).
QString publishAllQuestion(int postCount);
// Second question when undated posts exist (caption "Warning", Yes/No, warning icon).
QString noDateQuestion(int undatedCount);

// Publish All, free of widgets:
//   1. asks publishAllQuestion(listedCount); anything but Yes stops;
//   2. counts the undated editor posts (countNoDate; a failure is passed to
//      logCountError with countNoDateLogText and counts 0) and, when some
//      exist, asks noDateQuestion; No stops;
//   3. calls offerSave (the editor's save question for a changed post);
//   4. calls queue(blogId): the window's TfMain::QueueBlogPosts, which turns
//      every editor post of the blog into a queued one and confirms.
// Returns true when the posts were handed to queue.
bool publishAll(int blogId, int listedCount, Feedback &feedback, const std::function<void()> &offerSave,
                const std::function<void(int blogId)> &queue, const std::function<void(const QString &line)> &logCountError);

// ---- Shuffle ---------------------------------------------------------------

// The error box text after a failed Shuffle (caption "Error", error icon).
QString shuffleErrorText(const QString &message);

// Puts the blog's editor posts in a random order by exchanging their ids:
// the same set of ids stays with the blog's editor posts, each post takes
// its tags and categories rows along, and nothing else changes (other blogs,
// the blog's queued and posted posts, rows of removed posts). Ids move
// through free temporary ids above every id in use, so the unique key never
// stops the exchange half-way. Runs in one transaction: after a failure
// everything is as it was. The draws follow the pool walk: for each post in
// ascending id, an id drawn from the remaining pool by random(0, pool size)
// is exchanged with the post's.
//
// Returns the moves made, old id -> new id (posts that kept their id are
// left out), so the window can show the post that was current under its new
// id after reopening the list.
QHash<qint64, qint64> shufflePosts(int blogId, RandomRange random = {});
}
