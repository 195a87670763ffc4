#include "Schedule.h"

#include "Database.h"
#include "Error.h"
#include "Feedback.h"

#include <QLocale>
#include <vector>

namespace Schedule {
namespace {

// The blog's editor posts in the editor list's order.
std::vector<qint64> editorPostIds(int blogId)
{
    Db::Query q(QStringLiteral("select Article_id from articles where Blog_id = ? and Status = 'N'"
                               " order by Article_id"),
                {blogId});
    q.exec();
    std::vector<qint64> ids;
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    return ids;
}

// Inside a transaction: takes the database's write lock before the first
// read, waiting while the Poster Engine writes. A transaction that read first
// would fail on its first write if the engine had committed in between.
void lockForWriting()
{
    Db::Query(QStringLiteral("update articles set Status = Status where 0")).exec();
}

// One statement prepared once and run for many rows.
class Repeated {
public:
    explicit Repeated(const QString &sql) : m_query(sql) {}
    int run(std::initializer_list<QVariant> values)
    {
        int i = 0;
        for (const QVariant &v : values)
            m_query.raw().bindValue(i++, v);
        return m_query.exec().rowsAffected();
    }

private:
    Db::Query m_query;
};

}  // namespace

QString shortDateText(const QDate &date)
{
    return date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : QString();
}

QDate maxPublishDate(int blogId)
{
    return Db::toDate(Db::scalar(QStringLiteral("select max(PublishOn) from articles where Blog_id = ?"), {blogId}));
}

QString maxDateText(const QDate &date)
{
    return date.isValid() ? shortDateText(date) : QStringLiteral("undefined");
}

QString maxDateCaption(const QString &blogTitle)
{
    return QStringLiteral("Max date for '") + blogTitle + QLatin1Char('\'');
}

int editorPostCount(int blogId)
{
    return Db::scalar(QStringLiteral("select count(*) from articles where Blog_id = ? and Status = 'N'"), {blogId}).toInt();
}

QString nothingToScheduleText()
{
    return QStringLiteral("Please, add some posts before scheduling. There is nothing to schedule");
}

int schedulePosts(int blogId, ManageDates &dates)
{
    Db::Transaction transaction;
    lockForWriting();
    const std::vector<qint64> ids = editorPostIds(blogId);
    Repeated setDate(QStringLiteral("update articles set PublishOn = ? where Article_id = ?"));
    for (qint64 id : ids)
        setDate.run({Db::dateValue(dates.NextDate()), id});
    transaction.commit();
    return int(ids.size());
}

int countNoDate(int blogId)
{
    return Db::scalar(QStringLiteral("select count(*) from articles where Blog_id = ?"
                                     " and (PublishOn is null or PublishOn = '') and Status = 'N'"),
                      {blogId})
        .toInt();
}

QString countNoDateLogText(const QString &message)
{
    return QStringLiteral("ERROR EXCEPTION in CountNoDate(): ") + message;
}

QString publishAllQuestion(int postCount)
{
    return QStringLiteral("All the %1 posts will be queued to the post engine. \r\n\r\nContinue?").arg(postCount);
}

QString noDateQuestion(int undatedCount)
{
    return QStringLiteral("There are %1 posts where 'Publish On' date is empty. This means that these post will be"
                          " published today.\r\nContinue?")
        .arg(undatedCount);
}

bool publishAll(int blogId, int listedCount, Feedback &feedback, const std::function<void()> &offerSave,
                const std::function<void(int blogId)> &queue, const std::function<void(const QString &line)> &logCountError)
{
    if (!feedback.ask(publishAllQuestion(listedCount), QStringLiteral("Publish all")))
        return false;
    int undated = 0;
    try {
        undated = countNoDate(blogId);
    } catch (const std::exception &e) {
        if (logCountError)
            logCountError(countNoDateLogText(exceptionMessage(e)));
    }
    if (undated > 0 && !feedback.ask(noDateQuestion(undated), QStringLiteral("Warning"), MsgIcon::Warning))
        return false;
    if (offerSave)
        offerSave();
    if (queue)
        queue(blogId);
    return true;
}

QString shuffleErrorText(const QString &message)
{
    return QStringLiteral("An error occurred while shuffling articles: ") + message;
}

QHash<qint64, qint64> shufflePosts(int blogId, RandomRange random)
{
    if (!random)
        random = programRandom();
    Db::Transaction transaction;
    lockForWriting();
    const std::vector<qint64> ids = editorPostIds(blogId);

    // The exchanges, played out in memory first: holder[i] is the original
    // id of the post that holds ids[i] after the exchanges so far. Each post
    // in turn exchanges its id with one drawn from the pool of ids not drawn
    // yet.
    const qint64 n = qint64(ids.size());
    std::vector<qint64> holder(ids);
    std::vector<qint64> pool(ids.size());
    for (qint64 i = 0; i < n; ++i)
        pool[i] = i;  // indexes into ids
    for (qint64 a = 0; a < n; ++a) {
        const qint64 size = qint64(pool.size());
        const qint64 k = random(0, size);
        if (k < 0 || k >= size)
            throw Error(QStringLiteral("Random number %1 outside the range 0 to %2").arg(k).arg(size - 1));
        const qint64 b = pool[k];
        pool.erase(pool.begin() + k);
        std::swap(holder[a], holder[b]);
    }

    // The posts that change their id (original id, final id), by final id.
    std::vector<std::pair<qint64, qint64>> order;
    for (qint64 i = 0; i < n; ++i) {
        if (holder[i] != ids[i])
            order.emplace_back(holder[i], ids[i]);
    }
    QHash<qint64, qint64> moves;
    for (const auto &[from, to] : order)
        moves.insert(from, to);
    if (order.empty()) {
        transaction.commit();
        return moves;
    }

    // Free temporary ids: above every id of the three tables, so no row holds one.
    const qint64 temporaryBase = Db::scalar(QStringLiteral("select max(id) from (select max(Article_id) as id from articles"
                                                           " union all select max(post_id) from tags"
                                                           " union all select max(post_id) from categories)"))
                                     .toLongLong()
        + 1;

    Repeated movePost(QStringLiteral("update articles set Article_id = ? where Article_id = ? and Blog_id = ?"
                                     " and Status = 'N'"));
    Repeated moveTemporary(QStringLiteral("update articles set Article_id = ? where Article_id = ?"));
    Repeated moveTags(QStringLiteral("update tags set post_id = ? where post_id = ?"));
    Repeated moveCategories(QStringLiteral("update categories set post_id = ? where post_id = ?"));

    // Every moving post goes to a temporary id first, then to its new one.
    qint64 temporary = temporaryBase;
    for (const auto &[from, to] : order) {
        if (movePost.run({temporary, from, blogId}) != 1)
            throw Error(QStringLiteral("Post %1 is no longer in the editor").arg(from));
        moveTags.run({temporary, from});
        moveCategories.run({temporary, from});
        ++temporary;
    }
    temporary = temporaryBase;
    for (const auto &[from, to] : order) {
        if (moveTemporary.run({to, temporary}) != 1)
            throw Error(QStringLiteral("Post %1 could not take the id %2").arg(from).arg(to));
        moveTags.run({to, temporary});
        moveCategories.run({to, temporary});
        ++temporary;
    }
    transaction.commit();
    return moves;
}
}
