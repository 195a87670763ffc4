#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QWidget;

// Fetches one line of news from the maker's news service once, a few seconds
// after it is made, and shows it in a clickable label (inside its panel) at
// the foot of the main window; a click opens the news link. Every failure
// is silent: the label simply stays hidden.
class TDMNews : public QObject {
    Q_OBJECT
public:
    // The body of the reply at url, waiting at most timeoutMs. Throws on a
    // failed request.
    using Fetch = std::function<QByteArray(const QString &url, int timeoutMs)>;

    // An idle module: its timer stays off and it never fetches.
    explicit TDMNews(QObject *owner);
    // Shows its news in label and panel (neither owned); fetches url once,
    // 5 seconds later. Without fetch the shared HTTP client is used.
    TDMNews(QObject *owner, QLabel *label, QWidget *panel, QString url, Fetch fetch = {});

    // The one fetch: stops the timer, asks the service, shows its news.
    void Timer1Timer();
    // Opens NewsLink in the browser (only an http or https address).
    void NewsLabelClick();

    QTimer Timer1;
    QPointer<QLabel> newsLabel;
    QPointer<QWidget> newsPanel;
    QString NewsLink;
    QString NewsText;
    QString newsUrl;

    // What the program uses: the shared HTTP client, an error status counts
    // as a failure.
    static QByteArray httpFetch(const QString &url, int timeoutMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Fetch m_fetch;
};
