#pragma once

#include <QWidget>

class PostEditorHost;
class QLabel;
class QPushButton;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

// The planning page: for the current blog, one line of posts per day still to
// publish and one of posts already published, with the earliest date still
// to come, the latest date of any post and the average number of posts per
// day. Refresh (AdvGlowButton17) rebuilds the figures.
class TPlanningChart : public QWidget {
    Q_OBJECT
public:
    explicit TPlanningChart(PostEditorHost &host, QWidget *parent = nullptr);

    // Rebuilds the figures of the current blog and redraws the chart. An
    // error (no blog, a database error) leaves the busy window closed and
    // reaches the caller.
    void RefreshPlanning();
    void AdvGlowButton17Click();  // Refresh

    QLabel *lMinDate, *lMaxDate, *lAverage;
    QPushButton *AdvGlowButton17;
    QChartView *chart;
    QLineSeries *Series1, *Series2;

private:
    void reloadSeries();

    PostEditorHost &m_host;
    QDateTimeAxis *m_dates;
    QValueAxis *m_counts;
};
