/*
 * Static helpers of the schedule fixture insert blogs, posts, tags and categories with
 * `Db::Query`. They read tables back as text rows, so a test can build a blog and compare whole
 * tables before and after a command. Inserts return the new row id so tests can attach tags and
 * categories to a post.
 */
#include "ScheduleFixture.h"

#include "Database.h"

int ScheduleTest::addBlog(const QString &title)
{
    // The id comes from `lastInsertId`. Every blog made here is a 'WP' blog posted via 'XMLRPC',
    // whatever the title.
    return Db::Query(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('WP', ?, 'XMLRPC')"), {title})
        .exec()
        .lastInsertId()
        .toInt();
}

qint64 ScheduleTest::addPost(int blogId, const QString &title, const QString &status, const QVariant &publishOn)
{
    // The body is the title wrapped in a paragraph. An invalid `publishOn` is bound as a null
    // value of string type, so the post is stored with no date rather than with an empty text.
    return Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status, PublishOn) values (?, ?, ?, ?, ?)"),
                     {blogId, title, QStringLiteral("<p>") + title + QStringLiteral("</p>"), status,
                      publishOn.isValid() ? publishOn : QVariant(QMetaType(QMetaType::QString))})
        .exec()
        .lastInsertId()
        .toLongLong();
}

void ScheduleTest::addTag(qint64 postId, const QString &tag)
{
    Db::Query(QStringLiteral("insert into tags (post_id, tag) values (?, ?)"), {postId, tag}).exec();
}

void ScheduleTest::addCategory(qint64 postId, const QString &category)
{
    Db::Query(QStringLiteral("insert into categories (post_id, category) values (?, ?)"), {postId, category}).exec();
}

QStringList ScheduleTest::rows(const QString &sql)
{
    // SQL nulls come back as the text NULL, so a missing value can be told apart from an empty
    // string in comparisons.
    return TestSupport::queryRows(sql, {}, QStringLiteral("NULL"));
}

QStringList ScheduleTest::everything()
{
    // `sqlite_sequence` is part of the snapshot, so a comparison also catches any change to the
    // autoincrement counters, not only to the rows.
    return rows(QStringLiteral("select * from articles order by Article_id"))
        + rows(QStringLiteral("select * from tags order by post_id, tag"))
        + rows(QStringLiteral("select * from categories order by post_id, category"))
        + rows(QStringLiteral("select * from sqlite_sequence order by name"));
}
