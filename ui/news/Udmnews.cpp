#include "Udmnews.h"

#include "HttpClient.h"
#include "NewsLine.h"
#include "Shell.h"
#include "ShownText.h"
#include "WebAddress.h"
#include "WorkerThread.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <memory>

TDMNews::TDMNews(QObject *owner) : QObject(owner)
{
    Timer1.setParent(this);
}

TDMNews::TDMNews(QObject *owner, QLabel *label, QWidget *panel, QString url, Fetch fetch) : TDMNews(owner)
{
    newsLabel = label;
    newsPanel = panel;
    m_fetch = fetch ? std::move(fetch) : Fetch(&TDMNews::httpFetch);
    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, &TDMNews::Timer1Timer);
    if (newsLabel) {
        newsLabel->setTextFormat(Qt::PlainText);
        newsLabel->setCursor(Qt::PointingHandCursor);
        // Its text never sets the width of the window: the label takes what
        // the layout gives and elides the line to it.
        newsLabel->setSizePolicy(QSizePolicy::Ignored, newsLabel->sizePolicy().verticalPolicy());
        newsLabel->setMinimumWidth(0);
        newsLabel->installEventFilter(this);
    }
    if (owner)
        owner->installEventFilter(this);
    Timer1.start();
    newsUrl = std::move(url);
    NewsLink.clear();
    NewsText.clear();
}

TDMNews::~TDMNews()
{
    // Ends a running request before the module's fields go.
    delete m_worker;
}

bool TDMNews::fetching() const
{
    return m_worker && m_worker->isRunning();
}

void TDMNews::Timer1Timer()
{
    Timer1.stop();
    if (!m_fetch || fetching())
        return;
    if (!m_worker)
        m_worker = new WorkerThread(this);
    auto reply = std::make_shared<QByteArray>();
    m_worker->setOnExecute(
        [reply, fetch = m_fetch, url = newsUrl](WorkerThread &worker) { *reply = fetch(url, 60000, worker.stopFlag()); });
    m_worker->setOnTerminate([this, reply](WorkerThread &worker) {
        // A failed request shows nothing and says nothing: the news line is
        // an extra. A dropped one (the window closed) neither.
        if (!worker.terminated() && !worker.lastError())
            showNews(*reply);
        emit fetchEnded();
    });
    m_worker->start();
}

void TDMNews::showNews(const QByteArray &body)
{
    const std::optional<NewsLine::News> news = NewsLine::parseReply(QString::fromUtf8(body));
    if (!news)
        return;
    NewsText = news->text;
    NewsLink = news->link;
    if (newsLabel) {
        // The tooltip shows the line wrapped, and of a very long one its beginning.
        newsLabel->setToolTip(toolTipText(NewsText));
        elide();
        newsLabel->setVisible(true);
    }
    if (newsPanel)
        newsPanel->setVisible(true);
}

QString TDMNews::toolTipText(const QString &news)
{
    return QStringLiteral("<p>") + ShownText::bounded(news, ShownText::BoxLimit).toHtmlEscaped() + QStringLiteral("</p>");
}

void TDMNews::elide()
{
    if (!newsLabel || NewsText.isEmpty())
        return;
    const int width = newsLabel->contentsRect().width();
    // No screen holds more of a line than this: longer text is never laid out.
    newsLabel->setText(newsLabel->fontMetrics().elidedText(ShownText::bounded(NewsText, ShownText::BoxLimit), Qt::ElideRight,
                                                           qMax(width, 0)));
}

void TDMNews::NewsLabelClick()
{
    if (isWebAddress(NewsLink))
        Shell::open(NewsLink);
}

QByteArray TDMNews::httpFetch(const QString &url, int timeoutMs, const std::atomic<bool> *stop)
{
    return HttpClient::getServiceReply(url, timeoutMs, stop, QStringLiteral("The news service answered "));
}

bool TDMNews::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Close && fetching())
        m_worker->stop();  // its reply is dropped
    // The label is compared only for the events handled here: while it goes
    // it still passes events through, no longer being a label.
    if (event->type() == QEvent::Resize && watched == newsLabel)
        elide();
    if (event->type() == QEvent::MouseButtonRelease && watched == newsLabel
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        NewsLabelClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
