/*
 * Tests of `Planning::refresh`, which reads one blog's posts as of a given day. It returns two
 * day-by-day series (posts to publish and posts published), the date range, the numbers of days
 * and posts, and an average text. It also writes the series to the `stat` and `statOld` tables.
 * Each case starts from an empty articles table plus a second blog whose posts must never be
 * counted. A trigger that aborts an insert shows that a failed refresh leaves the stored series as
 * they were. The pure text helpers are checked separately.
 */
#include "Error.h"
#include "Database.h"
#include "Planning.h"
#include "ScheduleFixture.h"
#include "Schedule.h"

namespace {

const QDate kToday(2026, 12, 15);

// One kind of post to insert. `count` repeats it, so `{"N", nullptr, 2}` adds two undated editor
// posts.
struct Post {
    const char *status;
    const char *publishOn;  // nullptr: no date
    int count = 1;
};

// Expected figures of one blog. `stat` and `statOld` are the to-publish and published series as
// points in the order `refresh` returns them.
struct Case {
    const char *name;
    std::vector<Post> posts;
    std::vector<std::pair<const char *, int>> stat;  // what stat holds, in the order written
    std::vector<std::pair<const char *, int>> statOld;
    const char *minDate;  // nullptr: none
    const char *maxDate;
    int days, total;
    const char *average;
};

// Turns ISO day texts into points; a text that is not a day would give an invalid `QDate`.
QVector<Planning::Point> points(const std::vector<std::pair<const char *, int>> &list)
{
    QVector<Planning::Point> out;
    for (const auto &[date, number] : list)
        out.append({QDate::fromString(QString::fromLatin1(date), Qt::ISODate), number});
    return out;
}

// A null pointer stands for "no date" and becomes an invalid `QDate`, matching what `refresh`
// returns when a bound is missing.
QDate day(const char *text)
{
    return text ? QDate::fromString(QString::fromLatin1(text), Qt::ISODate) : QDate();
}

class PlanningTest : public ScheduleTest {};

TEST_F(PlanningTest, FiguresOfSmallBlogs)
{
    // Worked figures: in "both series", 3 published points plus 2 to-publish points give 5 days
    // and 7 posts, so 7/5 = 1.40. In "gaps filled", 6 posts over 4 points (May 3 filled with 0)
    // give 1.50. Undated posts, with null or empty text, are counted on today.
    const Case cases[] = {
        {"no posts", {}, {}, {}, nullptr, nullptr, 0, 0, "Unable to evaluate: days = 0"},
        {"undated only",
         {{"N", nullptr, 2}, {"R", nullptr}, {"P", "2026-01-01"}},
         {{"2026-12-15", 3}},
         {{"2026-01-01", 1}},
         nullptr,
         "2026-01-01",
         1,
         1,
         "1.00"},
        {"undated to publish only",
         {{"N", nullptr, 2}, {"R", ""}},
         {{"2026-12-15", 3}},
         {},
         nullptr,
         nullptr,
         0,
         0,
         "Unable to evaluate: days = 0"},
        {"gaps filled",
         {{"N", "2026-05-01", 2}, {"R", "2026-05-02"}, {"N", "2026-05-04", 3}},
         {{"2026-05-01", 2}, {"2026-05-02", 1}, {"2026-05-03", 0}, {"2026-05-04", 3}},
         {},
         "2026-05-01",
         "2026-05-04",
         4,
         6,
         "1.50"},
        {"both series",
         {{"P", "2026-01-01"}, {"P", "2026-01-02"}, {"P", "2026-01-03"}, {"N", "2026-01-10", 2}, {"R", "2026-01-11", 2}},
         {{"2026-01-10", 2}, {"2026-01-11", 2}},
         {{"2026-01-01", 1}, {"2026-01-02", 1}, {"2026-01-03", 1}},
         "2026-01-10",
         "2026-01-11",
         5,
         7,
         "1.40"},
        {"undated and dated today",
         {{"N", nullptr}, {"N", "2026-12-15", 2}},
         {{"2026-12-15", 1}, {"2026-12-15", 2}},
         {},
         "2026-12-15",
         "2026-12-15",
         1,
         2,
         "2.00"},
        // The same day spelled twice and a date that is no day: grouped by day,
        // never an endless gap fill.
        {"repeated and unreadable dates",
         {{"N", "2026-05-03"}, {"N", "2026-05-01 00:00:00"}, {"N", "2026-05-01", 2}, {"N", "soon"}},
         {{"2026-05-01", 3}, {"2026-05-02", 0}, {"2026-05-03", 1}},
         {},
         "2026-05-01",
         nullptr /* max() is the text "soon" */,
         3,
         4,
         "1.33"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only articles are cleared, so blogs pile up across cases, but each case reads its own
        // fresh blog id.
        Db::Query(QStringLiteral("delete from articles")).exec();
        const int blog = addBlog(QString::fromLatin1(c.name));
        const int other = addBlog(QStringLiteral("other"));
        // Posts of another blog on dates inside the tested ranges would change the figures if
        // `refresh` ignored the blog id.
        addPost(other, QStringLiteral("elsewhere"), QStringLiteral("N"), QStringLiteral("2026-05-02"));
        addPost(other, QStringLiteral("elsewhere"), QStringLiteral("P"), QStringLiteral("2026-01-05"));
        for (const Post &p : c.posts) {
            for (int i = 0; i < p.count; ++i)
                addPost(blog, QStringLiteral("post"), QString::fromLatin1(p.status),
                        p.publishOn ? QVariant(QString::fromLatin1(p.publishOn)) : QVariant());
        }
        const Planning::Figures f = Planning::refresh(blog, kToday);
        EXPECT_EQ(f.toPublish, points(c.stat));
        EXPECT_EQ(f.published, points(c.statOld));
        EXPECT_EQ(f.minDate, day(c.minDate));
        EXPECT_EQ(f.maxDate, day(c.maxDate));
        EXPECT_EQ(f.days, c.days);
        EXPECT_EQ(f.total, c.total);
        EXPECT_EQ(f.averageText, QString::fromLatin1(c.average));
        EXPECT_EQ(f.minDateText(), Schedule::shortDateText(day(c.minDate)));
        EXPECT_EQ(f.maxDateText(), c.maxDate ? Schedule::shortDateText(day(c.maxDate)) : QStringLiteral("undefined"));
        // The tables hold the same points (stored as days), read back in date order.
        QVector<Planning::Point> stat = points(c.stat);
        // Stored points come back sorted by date. The stable sort keeps the two points of the same
        // day in their written order, undated first, as in "undated and dated today".
        std::stable_sort(stat.begin(), stat.end(), [](auto &a, auto &b) { return a.date < b.date; });
        EXPECT_EQ(Planning::storedPoints(Planning::Series::ToPublish), stat);
        EXPECT_EQ(Planning::storedPoints(Planning::Series::Published), points(c.statOld));
        // Stored dates must be bare days: "2026-05-01 00:00:00" has to be kept as 2026-05-01. The
        // pattern matches exactly ten characters in that shape.
        EXPECT_EQ(rows(QStringLiteral("select date from stat where date not like '____-__-__'")), QStringList());
    }
}

// The first refresh stores a single published point, 04-01. The new post on 04-03 makes the next
// refresh fill 04-02 with a zero point, the only insert the trigger refuses, so the refresh fails
// partway and both tables must still hold the earlier figures.
TEST_F(PlanningTest, AFailedRefreshKeepsTheLastFigures)
{
    const int blog = addBlog(QStringLiteral("b"));
    addPost(blog, QStringLiteral("a"), QStringLiteral("N"), QStringLiteral("2026-05-01"));
    addPost(blog, QStringLiteral("b"), QStringLiteral("P"), QStringLiteral("2026-04-01"));
    Planning::refresh(blog, kToday);
    const QStringList before = rows(QStringLiteral("select * from stat")) + rows(QStringLiteral("select * from statOld"));
    addPost(blog, QStringLiteral("c"), QStringLiteral("P"), QStringLiteral("2026-04-03"));
    Db::Query(QStringLiteral("create trigger refuse before insert on statOld when new.number = 0"
                             " begin select raise(abort, 'refused by the test'); end"))
        .exec();
    EXPECT_THROW(Planning::refresh(blog, kToday), Error);
    EXPECT_EQ(rows(QStringLiteral("select * from stat")) + rows(QStringLiteral("select * from statOld")), before);
}

TEST(PlanningTexts, AverageAndTitle)
{
    // Zero or negative days give the message instead of a division. Results are shown with two
    // decimals: 2/3 becomes 0.67.
    EXPECT_EQ(Planning::averageText(0, 0), QStringLiteral("Unable to evaluate: days = 0"));
    EXPECT_EQ(Planning::averageText(5, -1), QStringLiteral("Unable to evaluate: days = 0"));
    EXPECT_EQ(Planning::averageText(7, 5), QStringLiteral("1.40"));
    EXPECT_EQ(Planning::averageText(2, 3), QStringLiteral("0.67"));
    EXPECT_EQ(Planning::chartTitle(QStringLiteral("Mine")), QStringLiteral("Posts planning for blog: Mine"));
}

}  // namespace
