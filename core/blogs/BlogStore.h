#pragma once

#include "Blogrecord.h"

#include <QString>
#include <QVariant>
#include <functional>

class Feedback;

// A blog as one row of table blogs: the new-blog wizard's record written into
// the row, the removal of a blog with everything that belongs to it, and the
// emptying of its post list. Passwords are protected on the way into the row
// (Db::blogRecordFromRow unprotects them on the way out).
namespace Blogs {

using FieldSetter = std::function<void(const QString &column, const QVariant &value)>;

// Hands every column the record fills to set, passwords protected: the blog's
// own columns (never Blog_id, which the database assigns), the e-mail columns
// only when the record posts by e-mail (BlogRecord::postsByEmail) and has an
// e-mail account, the FTP columns only when it has an FTP account. Columns of an absent account are
// not handed over, so a stored row keeps them as they are.
void writeRecord(const BlogRecord &record, const FieldSetter &set);

// A new blogs row from the record; returns its Blog_id.
int insertBlog(const BlogRecord &record);
// Writes the record into the row whose Blog_id is record.Blog_id.
void updateBlog(const BlogRecord &record);

// Deletes the blog's links, the tags of its posts, the replacement words of
// its synonym terms, the terms, its posts (of every status) and its row, in
// one transaction: on any failure nothing is deleted. The categories rows of
// its posts stay. Throws Error.
void removeBlog(int blogId);
// Deletes the blog's posts of every status and their tags, in one
// transaction. Throws Error.
void emptyPosts(int blogId);

// The main window's "Remove": asks, removes, and says how it went. True when
// the blog was removed.
bool removeBlogAsked(int blogId, const QString &blogTitle, Feedback &feedback);
// The main window's "Empty": asks, then empties the blog whose id is the
// text blogIdText (an id that is not a number, as when no blog exists, is an
// error). True when the posts were deleted.
bool emptyPostsAsked(const QString &blogIdText, Feedback &feedback);
}
