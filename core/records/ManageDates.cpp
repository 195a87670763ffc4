/*
 * Implements the publishing-date generator and the widget-free checks of the interval dialog.
 * ManageDates checks its rule in the constructor and draws the first day's post count. NextDate
 * then hands out the current date until that count is used up, moves forward by a drawn gap and
 * draws a new count. Every draw goes through the RandomRange in m_random, so a seeded generator
 * makes the whole date sequence repeatable. IntervalCheck::check walks a fixed table of checks and
 * returns the first that fails, with the control to focus.
 */
#include "ManageDates.h"

#include "Error.h"

#include <QRandomGenerator>
#include <memory>

RandomRange programRandom()
{
    // QRandomGenerator::bounded with qint64 arguments draws from the half-open range, which
    // matches the RandomRange contract; every caller shares the global generator.
    return [](qint64 from, qint64 to) { return QRandomGenerator::global()->bounded(from, to); };
}

RandomRange seededRandom(quint32 seed)
{
    // Held through a shared_ptr, so copies of the returned std::function draw from one generator
    // state instead of each repeating the same sequence.
    auto generator = std::make_shared<QRandomGenerator>(seed);
    return [generator](qint64 from, qint64 to) { return generator->bounded(from, to); };
}

ManageDates::ManageDates(const QDate &start, int postsFrom, int postsTo, int daysFrom, int daysTo, RandomRange random)
    : m_postsFrom(postsFrom),
      m_postsTo(postsTo),
      m_daysFrom(daysFrom),
      m_daysTo(daysTo),
      m_currentDate(start),
      m_random(random ? std::move(random) : programRandom())
{
    // The checks run in the documented order, so a rule that breaks several gets the first one's
    // message: postsFrom 3, postsTo 1, daysFrom 0 reports the posts range, not the days.
    if (postsFrom > postsTo)
        throw Error(
            QStringLiteral("Random articles per day: from cannot be greater than to (%1 > %2)").arg(postsFrom).arg(postsTo));
    if (daysFrom > daysTo)
        throw Error(
            QStringLiteral("Random days: from-Day cannot be greater than to-Day (%1 > %2)").arg(daysFrom).arg(daysTo));
    if (daysFrom < 1)
        throw Error(QStringLiteral("Random days: from-Day must be greater or equal to 1"));
    // A negative count would hand out the same day for ever, and a rule of
    // no posts at all could never hand out a date.
    if (postsFrom < 0)
        throw Error(QStringLiteral("Random articles per day: from must be greater or equal to 0"));
    // Reached only with 0 <= postsFrom <= postsTo, so postsTo 0 means the range is exactly 0..0.
    if (postsTo == 0)
        throw Error(QStringLiteral("Random articles per day: can't publish 0 posts (from and to are zero)"));
    if (!start.isValid())
        throw Error(QStringLiteral("Random days: the start date is not valid"));
    // Drawn only after every check has passed; a draw of 0 makes the first NextDate call skip the
    // start date.
    m_postsToday = draw(m_postsFrom, m_postsTo);
}

int ManageDates::draw(int from, int to)
{
    // Half-open range [from, to + 1): every number from `from` to `to`.
    const qint64 value = m_random(from, qint64(to) + 1);
    // Guards against a supplied RandomRange that breaks its contract. The upper bound passed is to
    // + 1, widened to qint64 so that an INT_MAX bound cannot overflow, so a valid value lies in
    // from..to inclusive.
    if (value < from || value > to)
        throw Error(QStringLiteral("Random number %1 outside the range %2 to %3").arg(value).arg(from).arg(to));
    return int(value);
}

int ManageDates::RandomDayStep()
{
    return draw(m_daysFrom, m_daysTo);
}

QDate ManageDates::NextDate()
{
    // postsTo >= 1, so every draw has a chance of a post: the loop ends.
    while (m_postsToday == 0 || m_givenToday >= m_postsToday) {
        // Example: postsFrom 0, postsTo 2, daysFrom 2, daysTo 3. Once both posts of a day drawn at
        // 2 have been handed out, the date moves 2 or 3 days on and a new count is drawn; a draw
        // of 0 makes the loop move again.
        const QDate next = m_currentDate.addDays(RandomDayStep());
        // QDate::addDays gives an invalid date past the calendar's range, so the sequence ends
        // with an Error instead of an unusable date.
        if (!next.isValid())
            throw Error(QStringLiteral("Random days: no publishing date after %1").arg(m_currentDate.toString(Qt::ISODate)));
        m_currentDate = next;
        m_postsToday = draw(m_postsFrom, m_postsTo);
        m_givenToday = 0;
    }
    // Counts the date handed out, so the next call knows when the day's quota is full.
    ++m_givenToday;
    return m_currentDate;
}

namespace IntervalCheck {

// Gives the object name the dialog uses to find the control to focus. The return after the switch
// yields an empty name for a value outside the enumeration.
QString objectName(Field field)
{
    switch (field) {
    case Field::PostsFrom:
        return QStringLiteral("epostfrom");
    case Field::PostsTo:
        return QStringLiteral("Edit1");
    case Field::DaysFrom:
        return QStringLiteral("eNroGiorni");
    case Field::DaysTo:
        return QStringLiteral("Edit2");
    case Field::StartDate:
        return QStringLiteral("date");
    }
    return {};
}

std::optional<Problem> check(const Rule &rule)
{
    struct Check {
        bool (*fails)(const Rule &);
        Field field;
        const char *message;
    };
    // Captureless lambdas convert to the plain function pointers in Check, so the table can be a
    // static array built once.
    static const Check checks[] = {
        {[](const Rule &r) { return r.postsFrom > r.postsTo; }, Field::PostsTo,
         "To post must be greater or equal than From post"},
        {[](const Rule &r) { return r.postsFrom == 0 && r.postsTo == 0; }, Field::PostsTo,
         "Can't publish 0 posts (From and To are zero)"},
        {[](const Rule &r) { return r.daysFrom > r.daysTo; }, Field::DaysTo,
         "To days must be greater or equal than From days"},
        {[](const Rule &r) { return !r.start.isValid(); }, Field::StartDate, "Please, select the starting date"},
    };
    // Example: postsFrom 0 and postsTo 0 pass the first entry (0 > 0 is false), fail the second
    // and focus PostsTo.
    for (const Check &c : checks) {
        if (c.fails(rule))
            return Problem{c.field, QString::fromLatin1(c.message)};
    }
    return std::nullopt;
}
}
