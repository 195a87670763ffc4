#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Random whole numbers from a half-open range: RandomRange(from, to) returns a
// number from `from` up to `to - 1`, uniformly. The scheduling code draws all
// its random choices through one of these so that tests can fix the draws.
using RandomRange = std::function<qint64(qint64 from, qint64 to)>;

// The program's one process-wide generator.
RandomRange programRandom();
// A generator of its own, started from a fixed seed: the same seed gives the
// same draws (tests, benchmarks). Copies of the returned function share it.
RandomRange seededRandom(quint32 seed);

// Publishing-date generator: spreads posts over the days by a rule of "from
// postsFrom to postsTo posts on a publishing day, publishing days daysFrom to
// daysTo days apart", starting on the start date. Each NextDate() hands out
// one date; the count of a day and the gap to the next day are drawn at
// random within the ranges. A generator only moves forward; a new rule means
// a new object.
//
//     ManageDates dates(start, postsFrom, postsTo, daysFrom, daysTo);
//     for (each post) post.PublishOn = dates.NextDate();
class ManageDates {
public:
    // Checks the rule and draws the number of posts of the first day. Throws
    // Error with a message naming the broken part of the rule:
    //   postsFrom > postsTo, daysFrom > daysTo, daysFrom < 1 (in this order),
    //   then postsFrom < 0, a rule of no posts at all (postsTo = 0, which
    //   could never hand out a date) and an invalid start date.
    // random defaults to programRandom().
    ManageDates(const QDate &start, int postsFrom, int postsTo, int daysFrom, int daysTo, RandomRange random = {});

    // The next publishing date; consecutive calls give non-decreasing dates.
    // The first date is the start date unless the first day drew no post. A
    // day that draws 0 posts gets none and only lengthens the gap. Throws
    // Error when the calendar runs out (a gap beyond the last valid date).
    QDate NextDate();
    // The gap in days to the next publishing day: daysFrom to daysTo.
    int RandomDayStep();

    int postsFrom() const { return m_postsFrom; }
    int postsTo() const { return m_postsTo; }
    int daysFrom() const { return m_daysFrom; }
    int daysTo() const { return m_daysTo; }
    // The publishing day being filled.
    QDate currentDate() const { return m_currentDate; }

private:
    int draw(int from, int to);  // inclusive range, through m_random

    int m_postsFrom;
    int m_postsTo;
    int m_daysFrom;
    int m_daysTo;
    QDate m_currentDate;
    int m_postsToday = 0;
    int m_givenToday = 0;
    RandomRange m_random;
};

// The checks of the interval dialog ("Randomize Publishing Interval"), free of
// widgets: the dialog passes the positions of its up-downs and its date and,
// when a problem comes back, shows its message in a box captioned
// IntervalCheck::Caption with the error icon and puts the focus on the named
// control; otherwise it closes with OK.
namespace IntervalCheck {

inline constexpr const char *Caption = "Error";

// The dialog's fields, by the objectName of the control that takes the focus.
enum class Field { PostsFrom, PostsTo, DaysFrom, DaysTo, StartDate };
// "epostfrom", "Edit1", "eNroGiorni", "Edit2" or "date".
QString objectName(Field field);

struct Rule {
    int postsFrom = 0;
    int postsTo = 0;
    int daysFrom = 1;
    int daysTo = 1;
    QDate start;  // invalid = the date edit is empty
};

struct Problem {
    Field field;  // the control to focus
    QString message;  // the text of the error box
};

// The first check the rule fails, in the dialog's order, or nothing when
// the rule may be applied:
//   postsFrom > postsTo      "To post must be greater or equal than From post"
//   both posts 0             "Can't publish 0 posts (From and To are zero)"
//   daysFrom > daysTo        "To days must be greater or equal than From days"
//   no start date            "Please, select the starting date"
// The first two focus the posts' "To" edit, the third the days' "To" edit,
// the last the date edit.
std::optional<Problem> check(const Rule &rule);
}
