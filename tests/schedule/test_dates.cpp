/*
 * Tests of `ManageDates` and `IntervalCheck`. `ManageDates` hands out publishing dates one at a
 * time from a start date, a range of posts per day and a range of days between publishing days.
 * `IntervalCheck` validates the same five values for the dialog and names the field to focus.
 * Random draws arrive through a `RandomRange` callable: `seededRandom` makes runs reproducible,
 * and a scripted lambda fixes every draw exactly. Refused rules surface as an `Error` thrown by
 * the constructor and are compared by message text.
 */
#include "Error.h"
#include "ManageDates.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

const QDate kMarch10(2026, 3, 10);

// Calls `NextDate` `count` times, so the vector keeps the dates in the order the generator handed
// them out.
std::vector<QDate> take(ManageDates &dates, int count)
{
    std::vector<QDate> out;
    for (int i = 0; i < count; ++i)
        out.push_back(dates.NextDate());
    return out;
}

// Posts per publishing day, in date order.
std::map<QDate, int> perDay(const std::vector<QDate> &dates)
{
    // `std::map` keeps its keys sorted, so iterating the result walks the publishing days in
    // calendar order and neighbours give the gaps.
    std::map<QDate, int> counts;
    for (const QDate &d : dates)
        ++counts[d];
    return counts;
}

// Folds both outcomes into one string: the `Error` message, or "(built)" when the constructor
// accepted the rule. A fixed seed keeps any draw made during construction reproducible.
QString constructionError(const QDate &start, int pf, int pt, int df, int dt)
{
    try {
        ManageDates dates(start, pf, pt, df, dt, seededRandom(1));
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("(built)");
}

TEST(ManageDates, FixedRulesGiveFixedDates)
{
    // With two posts a day and a step of one day, each date is returned twice before the next day
    // starts: 10, 10, 11, 11, 12.
    ManageDates twoADay(kMarch10, 2, 2, 1, 1);
    EXPECT_EQ(take(twoADay, 5),
              (std::vector<QDate>{kMarch10, kMarch10, kMarch10.addDays(1), kMarch10.addDays(1), kMarch10.addDays(2)}));
    ManageDates weekly(kMarch10, 1, 1, 7, 7);
    EXPECT_EQ(take(weekly, 3), (std::vector<QDate>{kMarch10, kMarch10.addDays(7), kMarch10.addDays(14)}));
}

TEST(ManageDates, RandomCountsAndGapsStayWithinTheRule)
{
    struct Case {
        int postsFrom, postsTo, daysFrom, daysTo;
    };
    // The cases cover a zero lower count (days may draw no post), a fixed one-day step with up to
    // ten posts, and zero posts with long gaps.
    for (const Case c : {Case{3, 5, 2, 4}, Case{0, 1, 1, 3}, Case{1, 10, 1, 1}, Case{0, 4, 5, 9}}) {
        for (quint32 seed : {1u, 7u, 12345u}) {
            SCOPED_TRACE(testing::Message() << c.postsFrom << "-" << c.postsTo << " posts, " << c.daysFrom << "-" << c.daysTo
                                            << " days, seed " << seed);
            ManageDates dates(kMarch10, c.postsFrom, c.postsTo, c.daysFrom, c.daysTo, seededRandom(seed));
            // 400 dates give enough publishing days for a varying count to show up and for the gap
            // checks to meet most steps.
            const std::vector<QDate> out = take(dates, 400);
            EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
            EXPECT_GE(out.front(), kMarch10);
            if (c.postsFrom > 0) {
                // Only when at least one post a day is guaranteed must the start day itself be
                // used; with a zero lower count the first day may draw nothing.
                EXPECT_EQ(out.front(), kMarch10);
            }
            const auto counts = perDay(out);
            ASSERT_GT(counts.size(), 2u);
            QDate previous;
            std::set<int> seenCounts;
            for (auto it = counts.begin(); it != counts.end(); ++it) {
                const bool last = std::next(it) == counts.end();
                EXPECT_LE(it->second, c.postsTo);
                if (!last) {  // the last day may not be full yet
                    // A day that drew zero posts never appears in `counts`, so every day present
                    // has at least one post even when `postsFrom` is 0.
                    EXPECT_GE(it->second, std::max(c.postsFrom, 1));
                }
                seenCounts.insert(it->second);
                if (previous.isValid()) {
                    const qint64 gap = previous.daysTo(it->first);
                    // Days that drew no post lengthen the gap by whole steps.
                    EXPECT_GE(gap, c.daysFrom);
                    if (c.postsFrom > 0) {
                        // The upper bound holds only without empty days. With 0-4 posts and steps
                        // of 5-9, a day drawing 0 after a step of 5, then a step of 9, puts the
                        // next publishing day 14 days later.
                        EXPECT_LE(gap, c.daysTo);
                    }
                }
                previous = it->first;
            }
            // The count can vary only if at least two nonzero counts are allowed. For 0-1 posts,
            // `max(0,1)` is 1 and 1-1 is 0, so the check is skipped; for 1-10 it runs.
            if (c.postsTo - std::max(c.postsFrom, 1) >= 1) {
                EXPECT_GT(seenCounts.size(), 1u) << "the count never varied";
            }
        }
    }
}

TEST(ManageDates, SameSeedSameDates)
{
    // Two generators fed by identically seeded draws must produce identical sequences, which is
    // what makes seeded tests repeatable.
    ManageDates a(kMarch10, 0, 3, 1, 5, seededRandom(42));
    ManageDates b(kMarch10, 0, 3, 1, 5, seededRandom(42));
    EXPECT_EQ(take(a, 100), take(b, 100));
}

// Draws come from half-open ranges, the day step before the day's count.
TEST(ManageDates, DrawsHalfOpenRangesInOrder)
{
    std::vector<std::pair<qint64, qint64>> calls;
    std::vector<qint64> answers{0, 3, 1, 2, 2};  // first day 0 posts, step 3, 1 post, step 2, 2 posts
    size_t next = 0;
    // Traced: posts 0-2 and steps 2-4 are drawn from [0,3) and [2,5). The first day draws 0 posts
    // and is skipped. A step of 3 reaches March 13, which draws 1 post. A step of 2 reaches March
    // 15, which draws 2 posts, giving 13, 15, 15 from five draws.
    RandomRange scripted = [&](qint64 from, qint64 to) {
        calls.emplace_back(from, to);
        return answers.at(next++);
    };
    ManageDates dates(kMarch10, 0, 2, 2, 4, scripted);
    EXPECT_EQ(dates.NextDate(), kMarch10.addDays(3));  // the empty first day was skipped
    EXPECT_EQ(dates.NextDate(), kMarch10.addDays(5));
    EXPECT_EQ(dates.NextDate(), kMarch10.addDays(5));
    using P = std::pair<qint64, qint64>;
    EXPECT_EQ(calls, (std::vector<P>{P{0, 3}, P{2, 5}, P{0, 3}, P{2, 5}, P{0, 3}}));
}

TEST(ManageDates, BrokenRulesAreRefused)
{
    struct Case {
        QDate start;
        int pf, pt, df, dt;
        const char *message;
    };
    // The fourth case breaks both the post rule and the day rule, yet reports the post rule, so
    // posts are checked before days.
    const Case cases[] = {
        {kMarch10, 5, 3, 1, 1, "Random articles per day: from cannot be greater than to (5 > 3)"},
        {kMarch10, 1, 1, 4, 2, "Random days: from-Day cannot be greater than to-Day (4 > 2)"},
        {kMarch10, 1, 1, 0, 3, "Random days: from-Day must be greater or equal to 1"},
        {kMarch10, 5, 3, 0, 0, "Random articles per day: from cannot be greater than to (5 > 3)"},
        // A rule of no posts could never hand out a date: refused instead of looping.
        {kMarch10, 0, 0, 1, 1, "Random articles per day: can't publish 0 posts (from and to are zero)"},
        {kMarch10, -2, -1, 1, 1, "Random articles per day: from must be greater or equal to 0"},
        {QDate(), 1, 1, 1, 1, "Random days: the start date is not valid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(constructionError(c.start, c.pf, c.pt, c.df, c.dt), QString::fromLatin1(c.message));
    }
}

TEST(ManageDates, RefusesADrawOutsideTheRange)
{
    // A generator that answers outside the range is reported, not trusted.
    RandomRange broken = [](qint64, qint64) { return qint64(-1); };
    // The throw comes from the constructor itself, so at least one draw happens during
    // construction and is checked against its range there.
    EXPECT_THROW(ManageDates(kMarch10, 0, 1, 1, 1, broken), Error);
}

TEST(IntervalCheck, MessagesAndFocus)
{
    using IntervalCheck::Field;
    struct Case {
        int pf, pt, df, dt;
        QDate start;
        const char *message;  // nullptr: accepted
        Field field;
    };
    // `IntervalCheck` uses dialog wording, different from the `ManageDates` messages above, and
    // each failure names the field that should receive focus.
    const Case cases[] = {
        {3, 2, 1, 1, kMarch10, "To post must be greater or equal than From post", Field::PostsTo},
        {0, 0, 1, 1, kMarch10, "Can't publish 0 posts (From and To are zero)", Field::PostsTo},
        {1, 2, 5, 4, kMarch10, "To days must be greater or equal than From days", Field::DaysTo},
        {1, 2, 1, 1, QDate(), "Please, select the starting date", Field::StartDate},
        // The first failing check wins.
        {3, 2, 5, 4, QDate(), "To post must be greater or equal than From post", Field::PostsTo},
        {0, 0, 5, 4, QDate(), "Can't publish 0 posts (From and To are zero)", Field::PostsTo},
        {0, 1, 1, 1, kMarch10, nullptr, Field::PostsFrom},
        {100, 100, 100, 100, kMarch10, nullptr, Field::PostsFrom},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pf << " " << c.pt << " " << c.df << " " << c.dt);
        const auto problem = IntervalCheck::check({c.pf, c.pt, c.df, c.dt, c.start});
        if (!c.message) {
            EXPECT_FALSE(problem.has_value());
            // What the dialog accepts builds a generator.
            EXPECT_NO_THROW(ManageDates(c.start, c.pf, c.pt, c.df, c.dt));
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->message, QString::fromLatin1(c.message));
        EXPECT_EQ(problem->field, c.field);
    }
    // Fields map to the object names of the dialog widgets that take focus.
    EXPECT_EQ(IntervalCheck::objectName(Field::PostsTo), QStringLiteral("Edit1"));
    EXPECT_EQ(IntervalCheck::objectName(Field::DaysTo), QStringLiteral("Edit2"));
    EXPECT_EQ(IntervalCheck::objectName(Field::StartDate), QStringLiteral("date"));
}

}  // namespace
