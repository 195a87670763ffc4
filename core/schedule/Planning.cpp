#include "Planning.h"

#include "Database.h"
#include "Schedule.h"

#include <QMap>

namespace Planning {
namespace {

// Posts per day of one grouped query, merged by day and in date order.
QMap<QDate, int> countsPerDay(const QString &sql, int blogId)
{
    Db::Query q(sql, {blogId});
    q.exec();
    QMap<QDate, int> perDay;
    while (q.next()) {
        const QDate day = Db::toDate(q.value(0));
        if (day.isValid())
            perDay[day] += q.value(1).toInt();
    }
    return perDay;
}

// Appends one point per day from the first to the last day of perDay, the
// days in between as 0, and adds the series' days and posts to the totals.
void fillSeries(const QMap<QDate, int> &perDay, const QString &table, QVector<Point> &points, int &days, int &total)
{
    if (perDay.isEmpty())
        return;
    Db::Query insert(QStringLiteral("insert into %1 (date, number) values (?, ?)").arg(table));
    auto append = [&](const QDate &day, int number) {
        insert.raw().bindValue(0, Db::dateValue(day));
        insert.raw().bindValue(1, number);
        insert.exec();
        points.append({day, number});
    };
    const QDate last = perDay.lastKey();
    auto it = perDay.constBegin();
    for (QDate day = perDay.firstKey(); day <= last; day = day.addDays(1)) {
        int number = 0;
        if (it != perDay.constEnd() && it.key() == day) {
            number = it.value();
            ++it;
        }
        append(day, number);
        ++days;
        total += number;
    }
}

const QString kCountsPerDay = QStringLiteral("select PublishOn, count(*) from articles where Blog_id = ?");
const QString kDated = QStringLiteral(" and PublishOn is not null and PublishOn <> '' group by PublishOn order by 1");

}  // namespace

QString chartTitle(const QString &blogTitle)
{
    return QStringLiteral("Posts planning for blog: ") + blogTitle;
}

QString Figures::minDateText() const
{
    return Schedule::shortDateText(minDate);
}

QString Figures::maxDateText() const
{
    return Schedule::maxDateText(maxDate);
}

QString averageText(int total, int days)
{
    if (days <= 0)
        return QString::fromLatin1(NoAverageText);
    return QString::asprintf("%.02f", double(total) / double(days));
}

Figures refresh(int blogId, const QDate &today)
{
    Figures f;
    Db::Transaction transaction;
    // Writing first takes the write lock before any read, so a Poster Engine
    // commit in between cannot make the transaction fail later.
    Db::Query(QStringLiteral("delete from stat")).exec();
    Db::Query(QStringLiteral("delete from statOld")).exec();
    f.maxDate = Schedule::maxPublishDate(blogId);

    // Undated posts still to publish: one point under today's date.
    const int undated = Db::scalar(QStringLiteral("select count(*) from articles where Blog_id = ?"
                                                  " and Status not in ('P') and (PublishOn is null or PublishOn = '')"),
                                   {blogId})
                            .toInt();
    if (undated > 0) {
        Db::Query(QStringLiteral("insert into stat (date, number) values (?, ?)"), {Db::dateValue(today), undated}).exec();
        f.toPublish.append({today, undated});
    }
    const QMap<QDate, int> toPublish =
        countsPerDay(kCountsPerDay + QStringLiteral(" and Status not in ('P')") + kDated, blogId);
    if (!toPublish.isEmpty())
        f.minDate = toPublish.firstKey();
    fillSeries(toPublish, QStringLiteral("stat"), f.toPublish, f.days, f.total);

    const QMap<QDate, int> published = countsPerDay(kCountsPerDay + QStringLiteral(" and Status = 'P'") + kDated, blogId);
    fillSeries(published, QStringLiteral("statOld"), f.published, f.days, f.total);

    transaction.commit();
    f.averageText = averageText(f.total, f.days);
    return f;
}

QVector<Point> storedPoints(Series series)
{
    const QString table = series == Series::ToPublish ? QStringLiteral("stat") : QStringLiteral("statOld");
    Db::Query q(QStringLiteral("select date, number from %1 order by date").arg(table));
    q.exec();
    QVector<Point> points;
    while (q.next())
        points.append({Db::toDate(q.value(0)), q.value(1).toInt()});
    return points;
}
}
