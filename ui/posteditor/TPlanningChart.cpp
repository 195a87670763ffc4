/*
 * Builds the planning page: three figure labels and a Refresh button above a chart of two line
 * series sharing a date axis and a count axis. Refresh asks the host for the current blog and has
 * Planning compute the figures for today. It then fills the labels, reloads both series from
 * Planning's stored points and fits the axes to them. Errors from a refresh are caught at the
 * button and shown in the host's error box.
 */
#include "TPlanningChart.h"

#include "Clock.h"
#include "Error.h"
#include "Planning.h"
#include "PostEditorHost.h"
#include "Uflog.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}

// A thick line with small markers and no point labels; the name is what the legend shows.
QLineSeries *lineSeries(const char *name, const char *title, const QColor &colour)
{
    auto *s = new QLineSeries;
    s->setObjectName(QLatin1String(name));
    s->setName(QLatin1String(title));
    QPen pen(colour);
    pen.setWidth(3);
    s->setPen(pen);
    s->setPointsVisible(true);
    s->setMarkerSize(3);
    s->setPointLabelsVisible(false);
    return s;
}

// The date axis takes milliseconds since the epoch, so each day sits at its local midnight.
qreal dayValue(const QDate &date)
{
    return qreal(date.startOfDay().toMSecsSinceEpoch());
}
}

TPlanningChart::TPlanningChart(PostEditorHost &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("pPlanning"));
    lMinDate = new QLabel(this);
    lMinDate->setObjectName(QStringLiteral("lMinDate"));
    lMaxDate = new QLabel(this);
    lMaxDate->setObjectName(QStringLiteral("lMaxDate"));
    lAverage = new QLabel(this);
    lAverage->setObjectName(QStringLiteral("lAverage"));
    AdvGlowButton17 = new QPushButton(QStringLiteral("Refresh"), this);
    AdvGlowButton17->setObjectName(QStringLiteral("AdvGlowButton17"));
    AdvGlowButton17->setProperty("helpKeyword", QStringLiteral("Scheduled_Posts_Panel.htm"));

    auto *figures = new QGridLayout;
    figures->addWidget(caption(QStringLiteral("Min date:"), this), 0, 0);
    figures->addWidget(lMinDate, 0, 1);
    figures->addWidget(caption(QStringLiteral("Max date:"), this), 1, 0);
    figures->addWidget(lMaxDate, 1, 1);
    figures->addWidget(caption(QStringLiteral("Average Posts per day:"), this), 2, 0);
    figures->addWidget(lAverage, 2, 1);
    // The button spans the three figure rows, at the right.
    figures->addWidget(AdvGlowButton17, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignVCenter);
    figures->setColumnStretch(1, 1);

    auto *c = new QChart;
    c->setTitle(QLatin1String(Planning::InitialChartTitle));
    c->legend()->setVisible(true);
    Series1 = lineSeries("Series1", Planning::ToPublishTitle, QColor(0, 128, 255));
    Series2 = lineSeries("Series2", Planning::PublishedTitle, Qt::red);
    c->addSeries(Series1);
    c->addSeries(Series2);
    m_dates = new QDateTimeAxis;
    m_dates->setFormat(QLatin1String(Planning::BottomAxisFormat));
    m_dates->setLabelsAngle(-90);
    m_counts = new QValueAxis;
    m_counts->setTitleText(QLatin1String(Planning::LeftAxisTitle));
    m_counts->setLabelFormat(QStringLiteral("%d"));
    c->addAxis(m_dates, Qt::AlignBottom);
    c->addAxis(m_counts, Qt::AlignLeft);
    // Both series share the two axes, so the ranges set in reloadSeries apply to both lines.
    for (QLineSeries *s : {Series1, Series2}) {
        s->attachAxis(m_dates);
        s->attachAxis(m_counts);
    }
    chart = new QChartView(c, this);
    chart->setObjectName(QStringLiteral("chart"));
    chart->setRenderHint(QPainter::Antialiasing);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(figures);
    layout->addWidget(chart, 1);

    connect(AdvGlowButton17, &QPushButton::clicked, this, [this] {
        try {
            AdvGlowButton17Click();
        } catch (const std::exception &e) {
            m_host.feedback().error(exceptionMessage(e));
        }
    });
}

void TPlanningChart::AdvGlowButton17Click()
{
    RefreshPlanning();
}

void TPlanningChart::RefreshPlanning()
{
    // Opens the log window's busy message and closes it in the destructor, so a throw from
    // GetCurrentBlog or Planning still closes it.
    struct BusyWindow {
        BusyWindow()
        {
            if (fLog)
                fLog->LogMessage(QLatin1String(Planning::BusyText));
        }
        ~BusyWindow()
        {
            if (fLog)
                fLog->HideLog();
        }
    } busy;
    const std::unique_ptr<BlogRecord> blog = m_host.GetCurrentBlog();
    chart->chart()->setTitle(Planning::chartTitle(blog->BlogTitle));
    const Planning::Figures figures = Planning::refresh(blog->Blog_id, Clock::today());
    lMaxDate->setText(figures.maxDateText());
    lMinDate->setText(figures.minDateText());
    lAverage->setText(figures.averageText);
    reloadSeries();
}

void TPlanningChart::reloadSeries()
{
    // first, last and highest span both series, so one set of axis ranges fits both lines.
    QDate first, last;
    int highest = 0;
    const auto load = [&](QLineSeries *series, Planning::Series which) {
        QList<QPointF> points;
        for (const Planning::Point &p : Planning::storedPoints(which)) {
            points << QPointF(dayValue(p.date), p.number);
            if (!first.isValid() || p.date < first)
                first = p.date;
            if (!last.isValid() || p.date > last)
                last = p.date;
            highest = std::max(highest, p.number);
        }
        series->replace(points);
    };
    load(Series1, Planning::Series::ToPublish);
    load(Series2, Planning::Series::Published);
    // With no points at all, the axes keep the ranges they had.
    if (first.isValid()) {
        // One day of room on either side so a single point is not on the frame.
        const QDate from = first.addDays(-1), to = last.addDays(1);
        // Say the first and last points are two days apart: the range runs from the day before the
        // first to the day after the last, 4 days, so there are 5 ticks, one per day; a month
        // apart gives 12.
        m_dates->setRange(from.startOfDay(), to.startOfDay());
        // A tick per day while that fits, so no day label shows twice.
        m_dates->setTickCount(int(std::clamp<qint64>(from.daysTo(to) + 1, 2, 12)));
        // Whole numbers of posts: ticks one post apart while that fits.
        m_counts->setRange(0, highest + 1);
        // Say the highest count is 3: the range is 0 to 4, and 5 ticks fall on 0, 1, 2, 3 and 4.
        // At 20, the range is 0 to 21 with 11 ticks, 2.1 apart. At 0, it is 0 to 1 with 2 ticks.
        m_counts->setTickCount(std::clamp(highest + 2, 2, 11));
    }
}
