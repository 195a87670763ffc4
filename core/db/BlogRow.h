#pragma once

#include "Blogrecord.h"

#include <QSqlRecord>
#include <memory>

namespace Db {
// A new record from one blogs row (column names matched without regard to
// case), passwords unprotected. The e-mail account is present exactly when
// PostVia is "EMAIL" (case counts); the FTP account when FTPHost is not the
// empty text (blanks count as a host).
std::unique_ptr<BlogRecord> blogRecordFromRow(const QSqlRecord &row);
// The record of the blogs row with that id, or null when there is none.
std::unique_ptr<BlogRecord> loadBlogRecord(int blogId);
}
