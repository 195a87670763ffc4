#include "Udmnews.h"

#include "HttpClient.h"
#include "NewsLine.h"
#include "Shell.h"
#include "WebAddress.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

TDMNews::TDMNews(QObject *owner) : QObject(owner)
{
    Timer1.setParent(this);
}

TDMNews::TDMNews(QObject *owner, QLabel *label, QWidget *panel, QString url, Fetch fetch)
    : TDMNews(owner)
{
    newsLabel = label;
    newsPanel = panel;
    m_fetch = fetch ? std::move(fetch) : Fetch(&TDMNews::httpFetch);
    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, &TDMNews::Timer1Timer);
    if (newsLabel) {
        newsLabel->setTextFormat(Qt::PlainText);
        newsLabel->setCursor(Qt::PointingHandCursor);
        newsLabel->installEventFilter(this);
    }
    Timer1.start();
    newsUrl = std::move(url);
    NewsLink.clear();
    NewsText.clear();
}

void TDMNews::Timer1Timer()
{
    Timer1.stop();
    if (!m_fetch)
        return;
    try {
        const std::optional<NewsLine::News> news = NewsLine::parseReply(QString::fromUtf8(m_fetch(newsUrl, 60000)));
        if (!news)
            return;
        NewsText = news->text;
        NewsLink = news->link;
        if (newsLabel) {
            newsLabel->setText(NewsText);
            newsLabel->setVisible(true);
        }
        if (newsPanel)
            newsPanel->setVisible(true);
    } catch (...) {
        // No news is shown and nothing is said: the news line is an extra.
    }
}

void TDMNews::NewsLabelClick()
{
    if (isWebAddress(NewsLink))
        Shell::open(NewsLink);
}

QByteArray TDMNews::httpFetch(const QString &url, int timeoutMs)
{
    HttpRequest request;
    request.url = QUrl(url);
    request.kind = ReplyKind::Service;
    request.timeoutSeconds = (timeoutMs + 999) / 1000;
    const HttpResponse response = HttpClient().perform(request);
    if (response.status >= 400)
        throw NetError(QStringLiteral("The news service answered ") + QString::fromLatin1(response.statusLine), 0);
    return response.body;
}

bool TDMNews::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == newsLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        NewsLabelClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
