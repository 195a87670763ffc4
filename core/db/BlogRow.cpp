#include "BlogRow.h"

#include "Database.h"
#include "Protect.h"

#include <QSqlField>

namespace Db {
namespace {

// QSqlRecord::indexOf matches case-insensitively.
QVariant field(const QSqlRecord &row, const char *name)
{
    const int i = row.indexOf(QLatin1String(name));
    return i < 0 ? QVariant() : row.value(i);
}

QString text(const QSqlRecord &row, const char *name)
{
    return field(row, name).toString();
}

qint32 number(const QSqlRecord &row, const char *name)
{
    return field(row, name).toInt();
}

bool flag(const QSqlRecord &row, const char *name)
{
    return field(row, name).toBool();
}

} // namespace

std::unique_ptr<BlogRecord> blogRecordFromRow(const QSqlRecord &row)
{
    auto r = std::make_unique<BlogRecord>();
    r->BlogType = text(row, "BlogType");
    r->Username = text(row, "Username");
    r->Password = Protect::unprotect(text(row, "Password"));
    r->BlogTitle = text(row, "BlogTitle");
    r->Blog_id = number(row, "Blog_id");
    r->BlogID = text(row, "BlogID");
    r->BlogLink = text(row, "BlogLink");
    r->BlogPostURL = text(row, "BlogPostURL");
    r->PostVia = text(row, "PostVia");
    r->WPHost = text(row, "WPHost");
    r->WPPage = text(row, "WPPage");
    r->WPPort = number(row, "WPPort");
    r->WPUseSSL = flag(row, "WPUseSSL");
    r->Description = text(row, "Description");
    r->pingURL = text(row, "pingURL");
    if (BlogRecord::postsByEmail(r->PostVia)) {
        auto em = std::make_unique<EmailAccount>();
        em->EMEmailAddress = text(row, "EMEmailAddress");
        em->EMPostEmail = text(row, "EMPostEmail");
        em->EMUsername = text(row, "EMUsername");
        em->EMPassword = Protect::unprotect(text(row, "EMPassword"));
        em->EMHost = text(row, "EMHost");
        em->EMPort = number(row, "EMPort");
        em->EMUseSSL = flag(row, "EMUseSSL");
        r->emailAccount = std::move(em);
    }
    if (BlogRecord::hasFtpFolder(text(row, "FTPHost"))) {
        auto ftp = std::make_unique<FTPAccount>();
        ftp->FTPPort = number(row, "FTPPort");
        ftp->FTPHost = text(row, "FTPHost");
        ftp->FTPUsername = text(row, "FTPUsername");
        ftp->FTPPassword = Protect::unprotect(text(row, "FTPPassword"));
        ftp->FTPRemoteFolder = text(row, "FTPRemoteFolder");
        ftp->FTPFullURL = text(row, "FTPFullURL");
        r->ftpAccount = std::move(ftp);
    }
    return r;
}

std::unique_ptr<BlogRecord> loadBlogRecord(int blogId)
{
    Query q(QStringLiteral("select * from blogs where Blog_id = ?"), {blogId});
    q.exec();
    if (!q.next())
        return nullptr;
    return blogRecordFromRow(q.raw().record());
}

} // namespace Db
