/*
 * Builds the SQL for table blogs from the column/value pairs that writeRecord hands out, so insert
 * and update always cover the same columns. Removal and emptying run several deletes inside one
 * Db::Transaction and commit only after the last one succeeds. The *Asked variants put a Feedback
 * confirmation in front of the store calls and turn any std::exception into an error message and a
 * false result.
 */
#include "BlogStore.h"

#include "BlogRow.h"
#include "Database.h"
#include "Error.h"
#include "Feedback.h"

#include <QStringList>
#include <QVariantList>

namespace Blogs {

// Only forwards to Db::writeBlogRecord; the column choice and password handling described in the
// header are done there.
void writeRecord(const BlogRecord &r, const FieldSetter &set)
{
    Db::writeBlogRecord(r, set);
}

namespace {

// The column names are ours (writeRecord's); every value is bound.
struct Columns {
    QStringList names;
    QVariantList values;
};

// Names and values are appended together in call order, so names[i] always belongs to values[i].
// insertBlog and updateBlog depend on this when they bind placeholders by position.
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

}  // namespace

// With columns A and B this prepares "insert into blogs (A, B) values (?, ?)" and binds the values
// in the same order. Only column names, which come from writeRecord, go into the SQL text; every
// value is bound.
int insertBlog(const BlogRecord &record)
{
    const Columns c = columnsOf(record);
    QStringList marks;
    for (qsizetype i = 0; i < c.names.size(); ++i)
        marks << QStringLiteral("?");
    Db::Query q(QStringLiteral("insert into blogs (%1) values (%2)")
                    .arg(c.names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (const QVariant &v : c.values)
        q.bind(v);
    q.exec();
    return q.lastInsertId().toInt();
}

// With columns A and B the SQL is "update blogs set A = ?, B = ? where Blog_id = ?", so Blog_id is
// bound last, after all the column values.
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
    // An id with no stored row changes 0 rows and is reported as an Error, not ignored.
    if (q.rowsAffected() != 1)
        throw Error(QStringLiteral("The blog %1 is not stored").arg(record.Blog_id));
}

void removeBlog(int blogId)
{
    Db::Transaction transaction;
    // Dependent rows go first. The tags and replacewith deletes find their rows through articles
    // and replace, so they must run before those tables lose this blog's rows.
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
    // A "no" returns before the database is touched.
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

// The id is parsed inside the try, so a non-numeric text gets the same error dialog as a failed
// delete. For example " 12 " trims to 12, while an empty text fails to parse.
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

}  // namespace Blogs
