/*
 * Records in table sending each post whose sending has begun, so that a post whose outcome stays
 * unknown can be listed and decided on later. A sender claims a post (only while its article has
 * status 'R') under an owner "<process>/<run>", and later releases the claim or holds it with a
 * reason and no owner. An owner counts as live through this process's set of runs or, for another
 * process, through RunningProcess; a Run's destructor clears its owner from its claims, which puts
 * them in doubt. The decision calls refuse a post whose claim a live run holds, inside the same
 * immediate transaction that changes it.
 */
#include "InDoubt.h"

#include "Clock.h"
#include "Database.h"
#include "RunningProcess.h"

#include <QMutex>
#include <QSet>
#include <QStringList>

namespace InDoubt {

QString createSql()
{
    // Article_id is the primary key, so an article has at most one claim, and the "insert or
    // ignore" in claimStatement relies on that to turn a second claim away.
    return QStringLiteral("create table if not exists sending ("
                          " Article_id integer primary key, Blog_id integer, BlogTitle text, Title text,"
                          " ClaimedAt text, Reason text, Owner text)");
}

QString addOwnerSql()
{
    // Adds the owner column to a sending table made without it; the table createSql makes already
    // has one.
    return QStringLiteral("alter table sending add column Owner text");
}

namespace {

// The runs of this process that go on.
QMutex liveRunsMutex;
// Run numbers whose Run object still exists; lastRun only grows, so no number is reused within the
// process and an old claim cannot match a later run.
QSet<int> liveRuns;
int lastRun = 0;

// An owner is "<process>/<run>": the process as RunningProcess names it.
QString processOf(const QString &owner)
{
    // Keeps everything before the last slash, so a process name that contains '/' survives:
    // "a/b/7" gives "a/b".
    return owner.section(QLatin1Char('/'), 0, -2);
}

}  // namespace

Run::Run()
{
    QMutexLocker lock(&liveRunsMutex);
    const int run = ++lastRun;
    liveRuns.insert(run);
    m_owner = RunningProcess::self() + QLatin1Char('/') + QString::number(run);
}

Run::~Run()
{
    {
        QMutexLocker lock(&liveRunsMutex);
        // The run number is the text after the last slash.
        liveRuns.remove(m_owner.section(QLatin1Char('/'), -1).toInt());
    }
    // What the run leaves is in doubt now, also for another process that
    // sees this one still running.
    try {
        Db::Query(QStringLiteral("update sending set Owner = null where Owner = ?"), {m_owner}).exec();
    } catch (const Error &) {
        // the claims name a run that is known to have ended here
    }
}

bool isLive(const QString &owner)
{
    if (owner.isEmpty())
        return false;
    const QString process = processOf(owner);
    if (process == RunningProcess::self()) {
        bool ok = false;
        // A run part that is not a number (ok false) counts as not live.
        const int run = owner.section(QLatin1Char('/'), -1).toInt(&ok);
        QMutexLocker lock(&liveRunsMutex);
        return ok && liveRuns.contains(run);
    }
    // Another process's run ends with the claims it leaves losing their
    // owner; what that process still names is its own while it runs.
    return RunningProcess::isRunning(process);
}

BeingSentError::BeingSentError(const QString &title)
    : Error(QStringLiteral("The post \"%1\" is being sent by another copy of the program right now: it cannot be"
                           " changed until it has been sent.")
                .arg(title))
{
}

QString interruptedReason()
{
    return QStringLiteral("the program ended while the post was being sent");
}

bool claimStatement(int articleId, int blogId, const QString &owner)
{
    Db::Query q(QStringLiteral(
        "insert or ignore into sending (Article_id, Blog_id, BlogTitle, Title, ClaimedAt, Reason, Owner)"
        " select a.Article_id, a.Blog_id, (select b.BlogTitle from blogs b where b.Blog_id = a.Blog_id), a.Title, ?, ?, ?"
        " from articles a where a.Article_id = ? and a.Blog_id = ? and a.Status = 'R'"));
    // Bound in placeholder order: ClaimedAt, Reason and Owner, then Article_id and Blog_id for the
    // where clause. An empty owner is stored as null, which isLive reads as not live; the reason
    // starts as the interrupted one and stays unless hold replaces it.
    q.bind(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .bind(interruptedReason())
        .bind(owner.isEmpty() ? QVariant() : QVariant(owner))
        .bind(articleId)
        .bind(blogId);
    // Exactly 1 only when the article exists under that blog with status 'R' and holds no claim
    // yet; an ignored duplicate or a missing article gives 0.
    return q.exec().rowsAffected() == 1;
}

void releaseStatement(int articleId)
{
    Db::Query(QStringLiteral("delete from sending where Article_id = ?"), {articleId}).exec();
}

bool claim(int articleId, int blogId, const QString &owner)
{
    // The write lock first: the post's letter and the claims read here are
    // what no other engine can change before this commit.
    Db::Transaction t(Db::Transaction::Immediate);
    const bool claimed = claimStatement(articleId, blogId, owner);
    t.commit();
    return claimed;
}

bool isClaimed(int articleId)
{
    // Counts any claim, held or owned, whether or not its article still exists.
    return Db::scalar(QStringLiteral("select count(*) from sending where Article_id = ?"), {articleId}).toInt() > 0;
}

void release(int articleId)
{
    releaseStatement(articleId);
}

void hold(int articleId, const QString &reason)
{
    // The claim stays with no owner, so the post no longer counts as being sent and shows in
    // list().
    Db::Query(QStringLiteral("update sending set Reason = ?, Owner = null where Article_id = ?"), {reason, articleId})
        .exec();
}

namespace {
// The exists test hides claims whose article was deleted; forgetAll is what removes them.
const QString kSelect =
    QStringLiteral("select s.Article_id, s.Blog_id, s.BlogTitle, s.Title, s.ClaimedAt, s.Reason, s.Owner from sending s"
                   " where exists (select 1 from articles a where a.Article_id = s.Article_id)");

Post read(const Db::Query &q)
{
    return {q.value(0).toInt(),    q.value(1).toInt(),    q.value(2).toString(),        q.value(3).toString(),
            q.value(4).toString(), q.value(5).toString(), isLive(q.value(6).toString())};
}

// Refuses a decision on a post that another run sends now (inside the
// decision's transaction, so that the claim read is the one changed).
void refuseWhileSent(int articleId)
{
    Db::Query q(QStringLiteral("select Owner, Title from sending where Article_id = ?"), {articleId});
    q.exec();
    if (q.next() && isLive(q.value(0).toString()))
        throw BeingSentError(q.value(1).toString());
}
}  // namespace

std::vector<Post> list()
{
    std::vector<Post> posts;
    // Oldest claim first: ClaimedAt is stored as "yyyy-MM-dd HH:mm:ss", which sorts by time as
    // text, and equal times fall back to the id.
    Db::Query q(kSelect + QStringLiteral(" order by s.ClaimedAt, s.Article_id"));
    q.exec();
    while (q.next()) {
        Post p = read(q);
        // Posts that a live run is sending right now are left out.
        if (!p.beingSent)
            posts.push_back(std::move(p));
    }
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
    refuseWhileSent(articleId);
    // The case keeps an existing PublishOn and fills today only into a null or empty one; the
    // sending condition makes a post without a claim change nothing and return 0.
    Db::Query q(QStringLiteral("update articles set Status = 'P',"
                               " PublishOn = case when PublishOn is null or PublishOn = '' then ? else PublishOn end"
                               " where Article_id = ? and Blog_id = ? and Article_id in (select Article_id from sending)"));
    q.bind(Db::dateValue(today)).bind(articleId).bind(blogId);
    const int changed = q.exec().rowsAffected();
    // Dropped within the same transaction, so the new status and the removal of the claim commit
    // together.
    if (changed)
        releaseStatement(articleId);
    t.commit();
    return changed;
}

int sendAgain(int articleId, int blogId)
{
    Db::Transaction t(Db::Transaction::Immediate);
    refuseWhileSent(articleId);
    // Status 'R' makes the post ready for sending again, and removing the claim lets claim()
    // succeed for it once more.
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
    refuseWhileSent(articleId);
    releaseStatement(articleId);
}

void forgetAll()
{
    // Removes claims whose article is no longer 'R' or no longer exists; claims on 'R' articles
    // stay, held or live alike.
    Db::Query(QStringLiteral("delete from sending where Article_id in (select Article_id from articles where Status <> 'R')"
                             " or Article_id not in (select Article_id from articles)"))
        .exec();
}

std::vector<int> beingSent()
{
    std::vector<int> ids;
    Db::Query q(QStringLiteral(
        "select s.Article_id, s.Owner from sending s, articles a"
        " where a.Article_id = s.Article_id and a.Status = 'R' and s.Owner is not null order by s.Article_id"));
    q.exec();
    // Liveness is tested per row here, not in SQL, since it depends on this process's runs and on
    // the other processes.
    while (q.next())
        if (isLive(q.value(1).toString()))
            ids.push_back(q.value(0).toInt());
    return ids;
}

}  // namespace InDoubt
