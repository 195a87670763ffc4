#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>

class QLabel;
class QWidget;
class WorkerThread;

// Fetches one line of news from the maker's news service once, a few seconds
// after it is made, and shows it in a clickable label (inside its panel) at
// the foot of the main window; a click opens the news link. Every failure
// is silent: the label simply stays hidden. The request runs on a worker
// thread; closing the owner or destroying the module drops it. A line too
// long for the label is shown elided, its beginning wrapped in the label's
// tooltip: neither widens a window, however long the line.
class TDMNews : public QObject {
    Q_OBJECT
public:
    // The body of the reply at url, waiting at most timeoutMs; runs on a
    // worker thread. Throws on a failed request, and when *stop becomes true.
    using Fetch = std::function<QByteArray(const QString &url, int timeoutMs, const std::atomic<bool> *stop)>;

    // An idle module: its timer stays off and it never fetches.
    explicit TDMNews(QObject *owner);
    // Shows its news in label and panel (neither owned); fetches url once,
    // 5 seconds later. Without fetch the shared HTTP client is used.
    TDMNews(QObject *owner, QLabel *label, QWidget *panel, QString url, Fetch fetch = {});

    ~TDMNews() override;

    // The one fetch: stops the timer and asks the service; the news shows
    // when the reply comes.
    void Timer1Timer();
    // Whether the request is under way.
    bool fetching() const;
    // Opens NewsLink in the browser (only an http or https address).
    void NewsLabelClick();

    QTimer Timer1;
    QPointer<QLabel> newsLabel;
    QPointer<QWidget> newsPanel;
    QString NewsLink;
    QString NewsText;
    QString newsUrl;

    // The label's tooltip for a news line: rich text that wraps, of a line
    // longer than a box shows (ShownText::BoxLimit) its beginning.
    static QString toolTipText(const QString &news);

    // What the program uses: the shared HTTP client, an error status counts
    // as a failure.
    static QByteArray httpFetch(const QString &url, int timeoutMs, const std::atomic<bool> *stop);

signals:
    // The fetch has ended (news shown or not, or dropped).
    void fetchEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNews(const QByteArray &body);
    void elide();

    Fetch m_fetch;
    WorkerThread *m_worker = nullptr;
};
