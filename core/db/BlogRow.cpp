/*
 * Maps the columns of table blogs to the fields of a BlogRecord and its e-mail and FTP accounts
 * through three static column tables, then reads and writes records generically over those tables.
 * Each entry pairs a column name with a pointer to member held in a variant; the read and write
 * templates visit that variant and pick the conversion from the member's type. Protected columns
 * pass through Protect in both directions, and the key column is skipped on write. Reading builds
 * the sub-accounts only when the row shows they apply; writing hands each value to a setter the
 * caller supplies, so no statement is issued here.
 */
#include "BlogRow.h"

#include "Database.h"
#include "Protect.h"

#include <QSqlField>

namespace Db {
namespace {

using B = BlogColumn<BlogRecord>;
using E = BlogColumn<EmailAccount>;
using F = BlogColumn<FTPAccount>;

// The entry order is the order in which writeBlogRecord hands values to the setter; Blog_id is
// marked Key, so it is read into the record but never handed out.
const B kBlogColumns[] = {
    {"BlogType", &BlogRecord::BlogType},
    {"Username", &BlogRecord::Username},
    {"Password", &BlogRecord::Password, B::Protected},
    {"BlogTitle", &BlogRecord::BlogTitle},
    {"Blog_id", &BlogRecord::Blog_id, B::Key},
    {"BlogID", &BlogRecord::BlogID},
    {"BlogLink", &BlogRecord::BlogLink},
    {"BlogPostURL", &BlogRecord::BlogPostURL},
    {"PostVia", &BlogRecord::PostVia},
    {"WPHost", &BlogRecord::WPHost},
    {"WPPage", &BlogRecord::WPPage},
    {"WPPort", &BlogRecord::WPPort},
    {"WPUseSSL", &BlogRecord::WPUseSSL},
    {"Description", &BlogRecord::Description},
    {"pingURL", &BlogRecord::pingURL},
};

const E kEmailColumns[] = {
    {"EMEmailAddress", &EmailAccount::EMEmailAddress},
    {"EMPostEmail", &EmailAccount::EMPostEmail},
    {"EMUsername", &EmailAccount::EMUsername},
    {"EMPassword", &EmailAccount::EMPassword, E::Protected},
    {"EMHost", &EmailAccount::EMHost},
    {"EMPort", &EmailAccount::EMPort},
    {"EMUseSSL", &EmailAccount::EMUseSSL},
};

const F kFtpColumns[] = {
    {"FTPPort", &FTPAccount::FTPPort},
    {"FTPHost", &FTPAccount::FTPHost},
    {"FTPUsername", &FTPAccount::FTPUsername},
    {"FTPPassword", &FTPAccount::FTPPassword, F::Protected},
    {"FTPRemoteFolder", &FTPAccount::FTPRemoteFolder},
    {"FTPFullURL", &FTPAccount::FTPFullURL},
};

// QSqlRecord::indexOf matches case-insensitively.
QVariant field(const QSqlRecord &row, const char *name)
{
    // A column the row lacks gives an invalid QVariant, which converts to an empty text, false or
    // 0, so a row without, for example, the FTP columns still reads.
    const int i = row.indexOf(QLatin1String(name));
    return i < 0 ? QVariant() : row.value(i);
}

template <class Record>
void readColumns(std::span<const BlogColumn<Record>> columns, const QSqlRecord &row, Record &record)
{
    for (const BlogColumn<Record> &column : columns) {
        const QVariant value = field(row, column.name);
        // The visitor receives the member pointer held in the variant, so if constexpr chooses the
        // conversion at compile time: QString members take toString (unprotected for Protected
        // columns), bool members take toBool, and the remaining alternative, qint32, takes toInt.
        std::visit(
            [&](auto member) {
                auto &target = record.*member;
                using T = std::decay_t<decltype(target)>;
                if constexpr (std::is_same_v<T, QString>)
                    target = column.kind == BlogColumn<Record>::Protected ? Protect::unprotect(value.toString())
                                                                          : value.toString();
                else if constexpr (std::is_same_v<T, bool>)
                    target = value.toBool();
                else
                    target = value.toInt();
            },
            column.member);
    }
}

template <class Record>
void writeColumns(std::span<const BlogColumn<Record>> columns, const Record &record, const BlogColumnSetter &set)
{
    for (const BlogColumn<Record> &column : columns) {
        if (column.kind == BlogColumn<Record>::Key)
            continue;
        std::visit(
            [&](auto member) {
                const auto &value = record.*member;
                using T = std::decay_t<decltype(value)>;
                // Only text members can be Protected; bool and qint32 values reach the setter
                // unchanged, wrapped in a QVariant.
                if constexpr (std::is_same_v<T, QString>)
                    set(QLatin1String(column.name),
                        column.kind == BlogColumn<Record>::Protected ? Protect::protect(value) : value);
                else
                    set(QLatin1String(column.name), value);
            },
            column.member);
    }
}

}  // namespace

std::span<const BlogColumn<BlogRecord>> blogColumns()
{
    return kBlogColumns;
}
std::span<const BlogColumn<EmailAccount>> emailColumns()
{
    return kEmailColumns;
}
std::span<const BlogColumn<FTPAccount>> ftpColumns()
{
    return kFtpColumns;
}

std::unique_ptr<BlogRecord> blogRecordFromRow(const QSqlRecord &row)
{
    auto r = std::make_unique<BlogRecord>();
    readColumns(blogColumns(), row, *r);
    // Unless the blog posts by e-mail, its e-mail columns are not read and emailAccount stays
    // null.
    if (r->postsByEmail()) {
        r->emailAccount = std::make_unique<EmailAccount>();
        readColumns(emailColumns(), row, *r->emailAccount);
    }
    // FTPHost is read straight from the row because the account that would hold it does not exist
    // yet.
    if (BlogRecord::hasFtpFolder(field(row, "FTPHost").toString())) {
        r->ftpAccount = std::make_unique<FTPAccount>();
        readColumns(ftpColumns(), row, *r->ftpAccount);
    }
    return r;
}

std::unique_ptr<BlogRecord> loadBlogRecord(int blogId)
{
    Query q(QStringLiteral("select * from blogs where Blog_id = ?"), {blogId});
    q.exec();
    // An id with no row gives null rather than a record of default values.
    if (!q.next())
        return nullptr;
    return blogRecordFromRow(q.raw().record());
}

void writeBlogRecord(const BlogRecord &r, const BlogColumnSetter &set)
{
    writeColumns(blogColumns(), r, set);
    // Both conditions are needed: a blog that posts by e-mail but has no account writes no e-mail
    // columns, and an account kept on a blog that does not post by e-mail is not written.
    if (r.postsByEmail() && r.emailAccount)
        writeColumns(emailColumns(), *r.emailAccount, set);
    if (r.ftpAccount)
        writeColumns(ftpColumns(), *r.ftpAccount, set);
}

}  // namespace Db
