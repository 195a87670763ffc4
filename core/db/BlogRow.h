#pragma once

#include "Blogrecord.h"

#include <QSqlRecord>
#include <QVariant>
#include <functional>
#include <memory>
#include <span>
#include <variant>

namespace Db {

// One column of table blogs and the member of the record (or account) that
// holds it. A protected column holds its value protected (Protect); the key
// column is read, never written.
template <class Record>
struct BlogColumn {
    enum Kind { Plain, Protected, Key };
    const char *name;
    std::variant<QString Record::*, qint32 Record::*, bool Record::*> member;
    Kind kind = Plain;
};

// The columns of the blog itself, of its e-mail account and of its FTP
// account, in the order they are written.
std::span<const BlogColumn<BlogRecord>> blogColumns();
std::span<const BlogColumn<EmailAccount>> emailColumns();
std::span<const BlogColumn<FTPAccount>> ftpColumns();

// A new record from one blogs row (column names matched without regard to
// case), passwords unprotected. The e-mail account is present exactly when
// the blog posts by e-mail (BlogRecord::postsByEmail, case counts); the FTP
// account when FTPHost is not the empty text (blanks count as a host).
std::unique_ptr<BlogRecord> blogRecordFromRow(const QSqlRecord &row);
// The record of the blogs row with that id, or null when there is none.
std::unique_ptr<BlogRecord> loadBlogRecord(int blogId);

// Hands every column of the record but the key to `set`, passwords
// protected: the blog's own columns, the e-mail account's when the blog posts
// by e-mail and has one, the FTP account's when it has one.
using BlogColumnSetter = std::function<void(const QString &column, const QVariant &value)>;
void writeBlogRecord(const BlogRecord &record, const BlogColumnSetter &set);
}
