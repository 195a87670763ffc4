#include "BlogStore.h"

#include "Database.h"
#include "Error.h"
#include "Feedback.h"
#include "Protect.h"

#include <QStringList>
#include <QVariantList>

namespace Blogs {

void writeRecord(const BlogRecord &r, const FieldSetter &set)
{
    set(QStringLiteral("BlogType"), r.BlogType);
    set(QStringLiteral("Username"), r.Username);
    set(QStringLiteral("Password"), Protect::protect(r.Password));
    set(QStringLiteral("BlogTitle"), r.BlogTitle);
    set(QStringLiteral("BlogID"), r.BlogID);
    set(QStringLiteral("BlogLink"), r.BlogLink);
    set(QStringLiteral("BlogPostURL"), r.BlogPostURL);
    set(QStringLiteral("PostVia"), r.PostVia);
    set(QStringLiteral("WPHost"), r.WPHost);
    set(QStringLiteral("WPPage"), r.WPPage);
    set(QStringLiteral("WPPort"), r.WPPort);
    set(QStringLiteral("WPUseSSL"), r.WPUseSSL);
    set(QStringLiteral("Description"), r.Description);
    set(QStringLiteral("pingURL"), r.pingURL);
    if (BlogRecord::postsByEmail(r.PostVia) && r.emailAccount) {
        const EmailAccount &em = *r.emailAccount;
        set(QStringLiteral("EMEmailAddress"), em.EMEmailAddress);
        set(QStringLiteral("EMPostEmail"), em.EMPostEmail);
        set(QStringLiteral("EMUsername"), em.EMUsername);
        set(QStringLiteral("EMPassword"), Protect::protect(em.EMPassword));
        set(QStringLiteral("EMHost"), em.EMHost);
        set(QStringLiteral("EMPort"), em.EMPort);
        set(QStringLiteral("EMUseSSL"), em.EMUseSSL);
    }
    if (r.ftpAccount) {
        const FTPAccount &ftp = *r.ftpAccount;
        set(QStringLiteral("FTPPort"), ftp.FTPPort);
        set(QStringLiteral("FTPHost"), ftp.FTPHost);
        set(QStringLiteral("FTPUsername"), ftp.FTPUsername);
        set(QStringLiteral("FTPPassword"), Protect::protect(ftp.FTPPassword));
        set(QStringLiteral("FTPRemoteFolder"), ftp.FTPRemoteFolder);
        set(QStringLiteral("FTPFullURL"), ftp.FTPFullURL);
    }
}

namespace {

// The column names are ours (writeRecord's); every value is bound.
struct Columns {
    QStringList names;
    QVariantList values;
};

Columns columnsOf(const BlogRecord &record)
{
    Columns c;
    writeRecord(record, [&c](const QString &column, const QVariant &value) {
        c.names << column;
        c.values << value;
    });
    return c;
}

void run(const QString &sql, int blogId)
{
    Db::Query(sql, {blogId}).exec();
}

} // namespace

int insertBlog(const BlogRecord &record)
{
    const Columns c = columnsOf(record);
    QStringList marks;
    for (qsizetype i = 0; i < c.names.size(); ++i)
        marks << QStringLiteral("?");
    Db::Query q(QStringLiteral("insert into blogs (%1) values (%2)").arg(c.names.join(QStringLiteral(", ")),
                                                                        marks.join(QStringLiteral(", "))));
    for (const QVariant &v : c.values)
        q.bind(v);
    q.exec();
    return q.lastInsertId().toInt();
}

void updateBlog(const BlogRecord &record)
{
    const Columns c = columnsOf(record);
    QStringList assignments;
    for (const QString &name : c.names)
        assignments << name + QStringLiteral(" = ?");
    Db::Query q(QStringLiteral("update blogs set %1 where Blog_id = ?").arg(assignments.join(QStringLiteral(", "))));
    for (const QVariant &v : c.values)
        q.bind(v);
    q.bind(record.Blog_id);
    q.exec();
    if (q.rowsAffected() != 1)
        throw Error(QStringLiteral("The blog %1 is not stored").arg(record.Blog_id));
}

void removeBlog(int blogId)
{
    Db::Transaction transaction;
    run(QStringLiteral("delete from links where Blog_id = ?"), blogId);
    run(QStringLiteral("delete from tags where post_id in (select Article_id from articles where Blog_id = ?)"), blogId);
    run(QStringLiteral("delete from replacewith where replace_id in (select replace_id from replace where Blog_id = ?)"),
        blogId);
    run(QStringLiteral("delete from replace where Blog_id = ?"), blogId);
    run(QStringLiteral("delete from articles where Blog_id = ?"), blogId);
    run(QStringLiteral("delete from blogs where Blog_id = ?"), blogId);
    transaction.commit();
}

void emptyPosts(int blogId)
{
    Db::Transaction transaction;
    run(QStringLiteral("delete from tags where post_id in (select Article_id from articles where Blog_id = ?)"), blogId);
    run(QStringLiteral("delete from articles where Blog_id = ?"), blogId);
    transaction.commit();
}

bool removeBlogAsked(int blogId, const QString &blogTitle, Feedback &feedback)
{
    const QString question = QStringLiteral("You are about to delete the blog: ") + blogTitle
                             + QStringLiteral("\r\n\r\nThe blog and all the related informations (including posts) "
                                              "will be definitely deleted.\r\n\r\nContinue?");
    if (!feedback.ask(question, QStringLiteral("Warning"), MsgIcon::Warning))
        return false;
    try {
        removeBlog(blogId);
    } catch (const std::exception &e) {
        feedback.error(QStringLiteral("The following error occurred while trying to delete the blog: \r\n\r\n")
                       + exceptionMessage(e) + QStringLiteral("\r\n\r\nUnable to delete the blog"));
        return false;
    }
    feedback.message(QStringLiteral("Blog deleted!"), QStringLiteral("Success"), MsgIcon::Information, MsgOk);
    return true;
}

bool emptyPostsAsked(const QString &blogIdText, Feedback &feedback)
{
    if (!feedback.ask(QStringLiteral("All the articles related to the current blog will be deleted. Continue?"),
                      QStringLiteral("Warning"), MsgIcon::Information))
        return false;
    try {
        bool ok = false;
        const int blogId = blogIdText.trimmed().toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid integer value").arg(blogIdText));
        emptyPosts(blogId);
    } catch (const std::exception &e) {
        feedback.error(QStringLiteral("Unable to delete all the posts for the currrent blog: ") + exceptionMessage(e));
        return false;
    }
    return true;
}

} // namespace Blogs
