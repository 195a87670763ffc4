// The main window's Poster Engine page: starting and stopping the engine,
// the queue's commands and the decisions on the posts in doubt.
#include "Umain.h"

#include "ActivityLog.h"
#include "Blogrecord.h"
#include "Clock.h"
#include "Error.h"
#include "InDoubt.h"
#include "QueueCommands.h"
#include "TPostEditor.h"
#include "WorkerThread.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>

// --- engine control ----------------------------------------------------------

QIcon TfMain::engineImage(EngineImage image)
{
    // Draws the 24 by 24 engine icon on a transparent pixmap each time it is called: a shaded
    // ball, green when the image is Running and red for Stopped, with a dark grey outline.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool running = image == EngineImage::Running;
    // The gradient's centre (9, 9) lies up and to the left of the ball's centre (12, 12), so the
    // light spot sits toward the top left.
    QRadialGradient g(QPointF(9, 9), 12);
    g.setColorAt(0, running ? QColor(180, 255, 180) : QColor(255, 190, 190));
    g.setColorAt(1, running ? QColor(0, 160, 0) : QColor(190, 0, 0));
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.drawEllipse(QRectF(2, 2, 20, 20));
    return QIcon(pm);
}

void TfMain::setEngineImage(EngineImage image)
{
    // Both the LED and the queue button get the icon and also store the enum's value (18 or 19) in
    // "imageIndex", so code that reads the property sees which state is shown; the tray icon
    // follows too.
    for (QToolButton *b : {btnLed, btnQueue}) {
        b->setIcon(engineImage(image));
        b->setProperty("imageIndex", int(image));
    }
    TrayIcon1->setIcon(engineImage(image));
}

bool TfMain::engineRunning() const
{
    // The engine counts as running exactly while its worker thread runs, not while Start is still
    // preparing.
    return thread->isRunning();
}

bool TfMain::refuseWhileEngineRuns(const QString &refused)
{
    // False lets the caller go on; while the worker runs, the warning names the refused command
    // and the caller must stop.
    if (!engineRunning())
        return false;
    feedback().message(QueueCommands::engineRunningText(refused), QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
    return true;
}

void TfMain::clearConnectors()
{
    // The engine's lists hold raw pointers into m_bloggers and m_wordpress, so they are emptied
    // before the connectors they point to are destroyed.
    engine.bloggers.clear();
    engine.wordpress.clear();
    m_bloggers.clear();
    m_wordpress.clear();
}

void TfMain::connectPublishingBlogs()
{
    // The blogs table is refreshed when already open, so blogs added or changed since the last
    // Start get connectors.
    clearConnectors();
    if (!tbPubBlogs.isOpen())
        tbPubBlogs.open();
    else
        tbPubBlogs.refresh();
    for (int row = 0; row < tbPubBlogs.rowCount(); ++row) {
        const QString type = tbPubBlogs.valueAt(row, QStringLiteral("BlogType")).toString();
        const int id = tbPubBlogs.valueAt(row, QStringLiteral("Blog_id")).toInt();
        // A row whose type is neither kind, or whose factory function is empty, gets no connector,
        // and a factory that returns null is skipped as well.
        if (BlogRecord::isBlogger(type) && connectorFactory.blogger) {
            if (auto c = connectorFactory.blogger(id, m_connectorFeedback)) {
                // The engine gets only the pointer, taken before the move; ownership stays with
                // the window until the next clearConnectors.
                engine.bloggers.push_back(c.get());
                m_bloggers.push_back(std::move(c));
            }
        } else if (BlogRecord::isWordPress(type) && connectorFactory.wordpress) {
            auto c = connectorFactory.wordpress(id, tbPubBlogs.valueAt(row, QStringLiteral("WPHost")).toString(),
                                                tbPubBlogs.valueAt(row, QStringLiteral("WPPage")).toString(),
                                                tbPubBlogs.valueAt(row, QStringLiteral("WPPort")).toInt(),
                                                // a blog set to use SSL never sends its password in clear
                                                tbPubBlogs.valueAt(row, QStringLiteral("WPUseSSL")).toBool(),
                                                m_connectorFeedback);
            if (c) {
                engine.wordpress.push_back(c.get());
                m_wordpress.push_back(std::move(c));
            }
        }
    }
}

void TfMain::btnSendClick()
{
    if (engineRunning())
        return;
    // Start is disabled before the connectors are made and the doubt box is shown, so a second
    // click cannot start another run meanwhile.
    btnSend->setEnabled(false);
    try {
        connectPublishingBlogs();
        showPostsInDoubt();
        thread->start();
    } catch (...) {
        // Start did not begin the worker: Start must be usable again.
        if (!engineRunning())
            btnSend->setEnabled(true);
        throw;
    }
}

void TfMain::threadStart()
{
    AddLogLine(QStringLiteral("Sender Started"));
    // While the engine runs, its lines reach the files a post at a time.
    if (!m_logFile)
        m_logFile = std::make_unique<ActivityLog::LogFileWriter>(m_logFolder);
    m_logFile->setBatched(true);
    setEngineImage(EngineImage::Running);
    // The queue decisions are disabled for the whole run; threadTerminate enables them again
    // together with Start.
    for (QPushButton *b : {btnNoPostAll, btnNoPost, btnMarkPublished, btnSendAgain})
        b->setEnabled(false);
}

void TfMain::threadTerminate()
{
    // Batching ends before the stop line is added, so that line is not held back waiting for a
    // post.
    if (m_logFile)
        m_logFile->setBatched(false);
    AddLogLine(QStringLiteral("Sender Stopped"));
    btnSend->setEnabled(true);
    setEngineImage(EngineImage::Stopped);
    for (QPushButton *b : {btnNoPostAll, btnNoPost, btnMarkPublished, btnSendAgain})
        b->setEnabled(true);
}

void TfMain::btnStopClick()
{
    AddLogLine(QStringLiteral("Sender stopped by user request"));
    // Only asks the worker to stop; the buttons and image change in threadTerminate.
    thread->stop();
}

void TfMain::eStatusChange()
{
    // Each change of the status line's text becomes its own activity log line.
    AddLogLine(eStatus->text());
}

// --- the queue ---------------------------------------------------------------

void TfMain::reopen(Data::TableDataset &dataset)
{
    // The claims are reopened first, so the queue view's "In Doubt" column reads fresh claims once
    // the articles open again.
    if (&dataset == &tbViewArticles)
        openInDoubt();  // the queue view's "In Doubt" column
    dataset.close();
    dataset.open();
}

void TfMain::updateQueueCounter()
{
    // Counted by the database: every queued post of every blog.
    lCount->setText(QueueCommands::counterText(tbViewArticles.isOpen() ? QueueCommands::queuedCount() : 0));
}

bool TfMain::QueueBlogPosts(int blogId)
{
    int queued = 0;
    try {
        // On an Error the message is shown and nothing reloads; on success the balloon gives the
        // count, for example "3 posts have been queued".
        queued = QueueCommands::queueBlogPosts(blogId);
    } catch (const Error &e) {
        feedback().error(QStringLiteral("Unable to change status for the currrent post: ") + e.message());
        return false;
    }
    ShowBalloon(btnPublishAll, QString::number(queued) + QStringLiteral(" posts have been queued"), BalloonIcon::Info);
    postEditor->reloadPosts();
    reopen(tbViewArticles);
    return true;
}

void TfMain::SpeedButton6Click()
{
    if (refuseWhileEngineRuns(QStringLiteral("taking the selected post out of the queue")))
        return;
    if (!tbViewArticles.isOpen() || tbViewArticles.currentRow() < 0)
        return;
    try {
        // Only BeingSentError is caught here, for a post another copy of the program is sending;
        // the views reload after either outcome.
        QueueCommands::unqueuePost(tbViewArticles.value(QStringLiteral("Article_id")).toInt(),
                                   tbViewArticles.value(QStringLiteral("Blog_id")).toInt());
    } catch (const InDoubt::BeingSentError &e) {
        showBeingSent(e);
    }
    reopen(tbViewArticles);
    postEditor->reloadPosts();
}

void TfMain::btnNoPostAllClick()
{
    if (refuseWhileEngineRuns(QStringLiteral("taking all the posts out of the queue")))
        return;
    if (!feedback().ask(QStringLiteral("All the posts will be placed in the editor again.\r\n\r\nContinue?"),
                        QStringLiteral("Warning"), MsgIcon::Warning))
        return;
    int left = 0;
    // unqueueAll reports through left how many posts stayed queued; a nonzero count gets its own
    // warning after the reload.
    QueueCommands::unqueueAll(&left);
    reopen(tbViewArticles);
    postEditor->reloadPosts();
    if (left)
        feedback().message(QueueCommands::leftInQueueText(left), QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
}

// --- posts in doubt ----------------------------------------------------------

QVariant TfMain::claimShown(const Data::TableDataset &claims, int row)
{
    // Whether an owner is live is asked once per owner and kept until openInDoubt clears the
    // cache; claims without an Owner field always show their Reason.
    if (claims.hasField(QStringLiteral("Owner"))) {
        const QString owner = claims.valueAt(row, QStringLiteral("Owner")).toString();
        auto live = m_claimOwnersLive.constFind(owner);
        if (live == m_claimOwnersLive.cend())
            live = m_claimOwnersLive.insert(owner, InDoubt::isLive(owner));
        if (*live)
            return QStringLiteral("being sent");
    }
    return claims.valueAt(row, QStringLiteral("Reason"));
}

void TfMain::openInDoubt()
{
    // Clearing the cache makes the next display ask again which runs are still live.
    m_claimOwnersLive.clear();
    tbInDoubt.close();
    try {
        // A failed open leaves tbInDoubt closed and the queue view without the column, with no
        // message.
        tbInDoubt.open();
    } catch (const Error &) {
        // a file that could not take the table (read-only): no column
    }
}

void TfMain::showPostsInDoubt()
{
    const std::vector<InDoubt::Post> posts = InDoubt::list();
    // With no post in doubt, Start shows no box at all.
    if (posts.empty())
        return;
    QString text = QStringLiteral("These posts may already be on their blogs. They are not sent until you decide"
                                  " (Mark Published, Send Again or Don't Post Selected):");
    // At most 20 posts are named; with 23 in doubt the box lists 20 and ends with "and 3 more".
    constexpr size_t shown = 20;
    for (size_t i = 0; i < posts.size() && i < shown; ++i) {
        const InDoubt::Post &p = posts[i];
        text += QStringLiteral("\r\n\"%1\" (blog \"%2\", sent %3: %4)").arg(p.title, p.blogTitle, p.claimedAt, p.reason);
    }
    if (posts.size() > shown)
        text += QStringLiteral("\r\nand %1 more (column \"In Doubt\" of the queue)").arg(posts.size() - shown);
    feedback().message(text, QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
}

void TfMain::showBeingSent(const InDoubt::BeingSentError &refusal)
{
    feedback().message(refusal.message(), QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
}

std::optional<InDoubt::Post> TfMain::selectedPostInDoubt()
{
    if (!tbViewArticles.isOpen() || tbViewArticles.currentRow() < 0)
        return std::nullopt;
    // The post is looked up by its Article_id alone.
    const auto post = InDoubt::find(tbViewArticles.value(QStringLiteral("Article_id")).toInt());
    if (!post)
        feedback().message(QStringLiteral("The selected post is not in doubt."), QStringLiteral("Info"),
                           MsgIcon::Information, MsgOk);
    else if (post->beingSent)
        showBeingSent(InDoubt::BeingSentError(post->title));
    // Null comes back when no row is selected, when the post is not in doubt, or when it is being
    // sent; only the last two show a message.
    if (!post || post->beingSent)
        return std::nullopt;
    return post;
}

void TfMain::decideAboutPostInDoubt(const std::function<QString(const InDoubt::Post &)> &decide)
{
    if (refuseWhileEngineRuns(QStringLiteral("deciding about a post in doubt")))
        return;
    // The decision's returned text goes to the activity log only when it succeeds; the queue view
    // reopens whether it succeeded or another copy refused it.
    if (const auto post = selectedPostInDoubt()) {
        try {
            AddLogLine(decide(*post));
        } catch (const InDoubt::BeingSentError &e) {
            showBeingSent(e);
        }
        reopen(tbViewArticles);
    }
}

void TfMain::btnMarkPublishedClick()
{
    decideAboutPostInDoubt([](const InDoubt::Post &post) {
        // The post is marked published with today's date from Clock.
        InDoubt::markPublished(post.articleId, post.blogId, Clock::today());
        return QStringLiteral("The post \"%1\" of the blog \"%2\" was marked published").arg(post.title, post.blogTitle);
    });
}

void TfMain::btnSendAgainClick()
{
    decideAboutPostInDoubt([](const InDoubt::Post &post) {
        // The post becomes sendable again; the engine picks it up at its next Start, not during
        // the current one.
        InDoubt::sendAgain(post.articleId, post.blogId);
        return QStringLiteral("The post \"%1\" of the blog \"%2\" will be sent again at the next Start")
            .arg(post.title, post.blogTitle);
    });
}
