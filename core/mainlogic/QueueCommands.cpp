/*
 * Runs the queue's status changes between editor posts ("N") and queued posts ("R") in the
 * articles table, and builds the counter and refusal texts the window shows. The unqueue commands
 * take an immediate transaction so the status update and the InDoubt bookkeeping commit together,
 * and unqueueAll leaves out the posts InDoubt reports as being sent.
 */
#include "QueueCommands.h"

#include "Database.h"
#include "InDoubt.h"

#include <QStringList>

namespace QueueCommands {

int queueBlogPosts(int blogId)
{
    // Only posts still in the editor change, so a post already queued or sent keeps its status and
    // repeating the command returns 0.
    Db::Query q(QStringLiteral("update articles set Status = 'R' where Blog_id = ? and Status = 'N'"), {blogId});
    return q.exec().rowsAffected();
}

int unqueuePost(int articleId, int blogId)
{
    Db::Transaction t(Db::Transaction::Immediate);
    Db::Query q(QStringLiteral("update articles set Status = 'N' where Article_id = ? and Blog_id = ? and Status = 'R'"),
                {articleId, blogId});
    const int changed = q.exec().rowsAffected();
    // Refused while another copy sends the post: the transaction then
    // changes nothing.
    if (changed)
        InDoubt::forget(articleId);
    t.commit();
    return changed;
}

int unqueueAll(int *left)
{
    Db::Transaction t(Db::Transaction::Immediate);
    // The posts another copy is sending stay queued.
    const std::vector<int> sent = InDoubt::beingSent();
    QString sql = QStringLiteral("update articles set Status = 'N' where Status = 'R'");
    // With nothing being sent the clause is left off; otherwise one placeholder per id is written,
    // e.g. ids 7 and 9 give "not in (?,?)".
    if (!sent.empty()) {
        QStringList marks;
        for (size_t i = 0; i < sent.size(); ++i)
            marks << QStringLiteral("?");
        sql += QStringLiteral(" and Article_id not in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    Db::Query q(sql);
    for (const int id : sent)
        q.bind(id);
    const int changed = q.exec().rowsAffected();
    // This runs before the commit, so it belongs to the same transaction as the status update.
    InDoubt::forgetAll();
    t.commit();
    if (left)
        *left = int(sent.size());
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

QString leftInQueueText(int left)
{
    return QStringLiteral("%1 posts are being sent by another copy of the program: they stay in the queue.").arg(left);
}

QString engineRunningText(const QString &refused)
{
    return QStringLiteral("The Poster Engine is running: stop it before %1.").arg(refused);
}
}
