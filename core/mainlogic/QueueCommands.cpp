#include "QueueCommands.h"

#include "Database.h"
#include "InDoubt.h"

namespace QueueCommands {

int queueBlogPosts(int blogId)
{
    Db::Query q(QStringLiteral("update articles set Status = 'R' where Blog_id = ? and Status = 'N'"), {blogId});
    return q.exec().rowsAffected();
}

int unqueuePost(int articleId, int blogId)
{
    Db::Transaction t;
    Db::Query q(QStringLiteral("update articles set Status = 'N' where Article_id = ? and Blog_id = ? and Status = 'R'"),
                {articleId, blogId});
    const int changed = q.exec().rowsAffected();
    if (changed)
        InDoubt::forget(articleId);
    t.commit();
    return changed;
}

int unqueueAll()
{
    Db::Transaction t;
    Db::Query q(QStringLiteral("update articles set Status = 'N' where Status = 'R'"));
    const int changed = q.exec().rowsAffected();
    InDoubt::forgetAll();
    t.commit();
    return changed;
}

int queuedCount()
{
    return Db::scalar(QStringLiteral("select count(*) from articles where Status = 'R'")).toInt();
}

QString counterText(int count)
{
    return QString::number(count) + QStringLiteral(" posts in queue");
}

QString blogCounterText(int position, int count)
{
    return QStringLiteral("(%1 of %2)").arg(position).arg(count);
}

QString engineRunningText(const QString &refused)
{
    return QStringLiteral("The Poster Engine is running: stop it before %1.").arg(refused);
}
}
