// The planning page over small fixtures: its labels and its two series.
#include "EditorFixture.h"

#include "Clock.h"
#include "Planning.h"
#include "Schedule.h"
#include "TPlanningChart.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>

namespace {
// An empty date stores NULL in PublishOn, which is the undated case. Each of the n rows gets the
// title 't'.
void addDated(int blogId, const QString &date, const QString &status, int n)
{
    for (int i = 0; i < n; ++i)
        Db::Query("insert into articles (Blog_id, Title, PublishOn, Status) values (?, 't', ?, ?)",
                  {blogId, date.isEmpty() ? QVariant() : QVariant(date), status})
            .exec();
}

// Each x value is the day's local midnight in milliseconds since the epoch and y is the count. The
// page's series must use the same form for the list comparison to match.
QList<QPointF> expectedPoints(const QList<std::pair<QDate, int>> &days)
{
    QList<QPointF> points;
    for (const auto &[day, n] : days)
        points << QPointF(qreal(day.startOfDay().toMSecsSinceEpoch()), n);
    return points;
}
}

class PlanningChartTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Pins "now" to 2026-04-20 10:00, so undated posts fall on that day.
        Clock::setNowFunction([] { return QDateTime(QDate(2026, 4, 20), QTime(10, 0)); });
    }
    void TearDown() override
    {
        // Clears the clock function set in SetUp so later tests do not see the pinned time.
        Clock::setNowFunction({});
        EditorTest::TearDown();
    }
};

TEST_F(PlanningChartTest, ABlogWithoutPostsHasNoFigures)
{
    // Before AdvGlowButton17Click the chart still has its default "Stats" title; the click runs
    // the refresh.
    TPlanningChart planning(host);
    EXPECT_EQ(planning.chart->chart()->title(), "Stats");
    planning.AdvGlowButton17Click();
    EXPECT_EQ(planning.chart->chart()->title(), "Posts planning for blog: Test blog");
    EXPECT_EQ(planning.lMinDate->text(), "");
    // With no dated posts the lower label stays empty while the upper one says "undefined".
    EXPECT_EQ(planning.lMaxDate->text(), "undefined");
    EXPECT_EQ(planning.lAverage->text(), "Unable to evaluate: days = 0");
    EXPECT_EQ(planning.Series1->count(), 0);
    EXPECT_EQ(planning.Series2->count(), 0);
}

TEST_F(PlanningChartTest, TheSeriesFillTheGapsAndTheAverageCountsBoth)
{
    addDated(host.blogId, "2026-05-01", "N", 2);
    addDated(host.blogId, "2026-05-02", "R", 1);
    addDated(host.blogId, "2026-05-04", "N", 3);
    addDated(host.blogId, "", "N", 2);  // undated: one point today, not in the average
    addDated(host.blogId, "2026-01-01", "P", 1);
    addDated(host.blogId, "2026-01-03", "P", 1);
    addDated(addBlog("BL"), "2026-05-03", "N", 9);  // another blog
    TPlanningChart planning(host);
    planning.RefreshPlanning();

    // Not yet published posts, both N and R: 2026-05-03 is filled with 0 even though the other
    // blog has 9 posts that day, and the two undated posts make the point on the pinned today.
    EXPECT_EQ(planning.Series1->points(),
              expectedPoints({{QDate(2026, 4, 20), 2},
                              {QDate(2026, 5, 1), 2},
                              {QDate(2026, 5, 2), 1},
                              {QDate(2026, 5, 3), 0},
                              {QDate(2026, 5, 4), 3}}));
    // Published posts only, with the missing 2026-01-02 filled with 0.
    EXPECT_EQ(planning.Series2->points(),
              expectedPoints({{QDate(2026, 1, 1), 1}, {QDate(2026, 1, 2), 0}, {QDate(2026, 1, 3), 1}}));
    EXPECT_EQ(planning.lMinDate->text(), Schedule::shortDateText(QDate(2026, 5, 1)));
    EXPECT_EQ(planning.lMaxDate->text(), Schedule::shortDateText(QDate(2026, 5, 4)));
    // (6 + 2) posts over (4 + 3) days
    EXPECT_EQ(planning.lAverage->text(), "1.14");
    EXPECT_EQ(planning.Series1->name(), "Posts Per Day (to be published)");
    EXPECT_EQ(planning.Series2->name(), "Posts Per Day (already published)");
    EXPECT_EQ(planning.Series1->pen().color(), QColor(0, 128, 255));
}

TEST_F(PlanningChartTest, NoBlogIsAnErrorAndTheLabelsStay)
{
    TPlanningChart planning(host);
    planning.lAverage->setText("before");
    // The blog is removed only after the page is built, so RefreshPlanning is what meets the
    // throwing GetCurrentBlog. The unchanged label shows nothing was written before the throw.
    host.blogId = 0;
    EXPECT_THROW(planning.RefreshPlanning(), Error);
    EXPECT_EQ(planning.lAverage->text(), "before");
}
