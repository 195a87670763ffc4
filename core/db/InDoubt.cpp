#include "InDoubt.h"

#include "Clock.h"
#include "Database.h"

namespace InDoubt {

QString createSql()
{
    return QStringLiteral("create table if not exists sending ("
                          " Article_id integer primary key, Blog_id integer, BlogTitle text, Title text,"
                          " ClaimedAt text, Reason text)");
}

QString interruptedReason()
{
    return QStringLiteral("the program ended while the post was being sent");
}

bool claimStatement(int articleId, int blogId)
{
    Db::Query q(QStringLiteral(
        "insert or ignore into sending (Article_id, Blog_id, BlogTitle, Title, ClaimedAt, Reason)"
        " select a.Article_id, a.Blog_id, (select b.BlogTitle from blogs b where b.Blog_id = a.Blog_id), a.Title, ?, ?"
        " from articles a where a.Article_id = ? and a.Blog_id = ? and a.Status = 'R'"));
    q.bind(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .bind(interruptedReason())
        .bind(articleId)
        .bind(blogId);
    return q.exec().rowsAffected() == 1;
}

void releaseStatement(int articleId)
{
    Db::Query(QStringLiteral("delete from sending where Article_id = ?"), {articleId}).exec();
}

bool claim(int articleId, int blogId)
{
    // The write lock first: the post's letter and the claims read here are
    // what no other engine can change before this commit.
    Db::Transaction t(Db::Transaction::Immediate);
    const bool claimed = claimStatement(articleId, blogId);
    t.commit();
    return claimed;
}

bool isClaimed(int articleId)
{
    return Db::scalar(QStringLiteral("select count(*) from sending where Article_id = ?"), {articleId}).toInt() > 0;
}

void release(int articleId)
{
    releaseStatement(articleId);
}

void hold(int articleId, const QString &reason)
{
    Db::Query(QStringLiteral("update sending set Reason = ? where Article_id = ?"), {reason, articleId}).exec();
}

namespace {
const QString kSelect =
    QStringLiteral("select s.Article_id, s.Blog_id, s.BlogTitle, s.Title, s.ClaimedAt, s.Reason from sending s"
                   " where exists (select 1 from articles a where a.Article_id = s.Article_id)");

Post read(const Db::Query &q)
{
    return {q.value(0).toInt(),    q.value(1).toInt(),    q.value(2).toString(),
            q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
}
}  // namespace

std::vector<Post> list()
{
    std::vector<Post> posts;
    Db::Query q(kSelect + QStringLiteral(" order by s.ClaimedAt, s.Article_id"));
    q.exec();
    while (q.next())
        posts.push_back(read(q));
    return posts;
}

std::optional<Post> find(int articleId)
{
    Db::Query q(kSelect + QStringLiteral(" and s.Article_id = ?"), {articleId});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return read(q);
}

int markPublished(int articleId, int blogId, const QDate &today)
{
    Db::Transaction t(Db::Transaction::Immediate);
    Db::Query q(QStringLiteral("update articles set Status = 'P',"
                               " PublishOn = case when PublishOn is null or PublishOn = '' then ? else PublishOn end"
                               " where Article_id = ? and Blog_id = ? and Article_id in (select Article_id from sending)"));
    q.bind(Db::dateValue(today)).bind(articleId).bind(blogId);
    const int changed = q.exec().rowsAffected();
    if (changed)
        releaseStatement(articleId);
    t.commit();
    return changed;
}

int sendAgain(int articleId, int blogId)
{
    Db::Transaction t(Db::Transaction::Immediate);
    Db::Query q(QStringLiteral("update articles set Status = 'R' where Article_id = ? and Blog_id = ?"
                               " and Article_id in (select Article_id from sending)"),
                {articleId, blogId});
    const int changed = q.exec().rowsAffected();
    if (changed)
        releaseStatement(articleId);
    t.commit();
    return changed;
}

void forget(int articleId)
{
    releaseStatement(articleId);
}

void forgetAll()
{
    Db::Query(QStringLiteral("delete from sending where Article_id in (select Article_id from articles where Status <> 'R')"
                             " or Article_id not in (select Article_id from articles)"))
        .exec();
}

}  // namespace InDoubt
