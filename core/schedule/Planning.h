#pragma once

#include <QDate>
#include <QString>
#include <QVector>

// The figures of the planning page: how many posts of the selected blog fall
// on each day, one series for the posts still to publish (table stat) and
// one for the posts already published (table statOld), the earliest date
// still to come, the latest date of any post and the average posts per day.
namespace Planning {

// Texts of the planning page and its chart.
inline constexpr const char *BusyText = "Calculating stats...";
inline constexpr const char *InitialChartTitle = "Stats";
inline constexpr const char *ToPublishTitle = "Posts Per Day (to be published)";
inline constexpr const char *PublishedTitle = "Posts Per Day (already published)";
inline constexpr const char *LeftAxisTitle = "Posts per day";
inline constexpr const char *BottomAxisFormat = "MM/dd/yyyy";
inline constexpr const char *NoAverageText = "Unable to evaluate: days = 0";
// "Posts planning for blog: <title>".
QString chartTitle(const QString &blogTitle);

struct Point {
    QDate date;
    int number = 0;
    bool operator==(const Point &) const = default;
};

struct Figures {
    QDate minDate;  // earliest dated post still to publish; invalid = none
    QDate maxDate;  // latest publishing date of any post; invalid = none
    QVector<Point> toPublish;  // the rows written to stat, in the order written
    QVector<Point> published;  // the rows written to statOld
    int days = 0;  // days of both series, each from its first to its last date
    int total = 0;  // dated posts of both series
    QString averageText;  // total / days as "1.50", or NoAverageText

    // What the labels show: lMinDate (empty when none), lMaxDate ("undefined"
    // when none) and lAverage.
    QString minDateText() const;
    QString maxDateText() const;
};

// Rebuilds stat and statOld for the blog and returns the figures; runs in one
// transaction, so after a failure (Error) both tables keep the last refresh.
//
// stat: one row under `today` with the number of undated posts still to
// publish (when there are any; they count in neither days nor total), then
// one row per day from the first to the last dated post still to publish,
// days without posts as 0. statOld: the same over the published posts. Dates
// are grouped by day whatever their order or spelling in the table, so a
// repeated or unsorted date cannot upset the gap fill; a date that cannot be
// read as a day is left out of the chart.
//
// The window: show the busy window (BusyText), set the chart's title
// (chartTitle), call this, put the three texts into the labels, reload the
// two series (storedPoints), close the busy window.
Figures refresh(int blogId, const QDate &today);

// Which table a series reads.
enum class Series { ToPublish, Published };
// The points stored by the last refresh, in ascending date order (the chart's
// X order), for drawing the series.
QVector<Point> storedPoints(Series series);

// total / days with two decimals and a point ("1.40"), or NoAverageText when
// days <= 0.
QString averageText(int total, int days);
}
