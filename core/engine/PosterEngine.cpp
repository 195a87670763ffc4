#include "PosterEngine.h"

#include "BlogRow.h"
#include "Blogrecord.h"
#include "Clock.h"
#include "Database.h"
#include "EmailServer.h"
#include "Error.h"
#include "InDoubt.h"
#include "Myutility.h"
#include "PostStore.h"
#include "SmtpClient.h"
#include "WorkerThread.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QThread>
#include <exception>

namespace {

// Bound: the e-mail way, the day, the remote way.
const QString kQueueSql = QStringLiteral("select a.Blog_id, a.Article_id, a.PublishOn, b.PostVia from articles a, blogs b"
                                         " where a.Blog_id = b.Blog_id and a.Status = 'R' and b.PostVia = ?"
                                         " and (a.PublishOn is null or a.PublishOn = '' or a.PublishOn <= ?)"
                                         " and a.Article_id not in (select Article_id from sending)"
                                         " union"
                                         " select a.Blog_id, a.Article_id, a.PublishOn, b.PostVia from articles a, blogs b"
                                         " where a.Blog_id = b.Blog_id and a.Status = 'R' and b.PostVia = ?"
                                         " and a.Article_id not in (select Article_id from sending)"
                                         " order by 2");

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

template <typename Connector>
Connector *findConnector(const std::vector<Connector *> &list, int blogId)
{
    for (Connector *c : list)
        if (c && c->GetBlogId() == blogId)
            return c;
    return nullptr;
}

}  // namespace

// The blog and post of the row being sent, read from the engine's own
// connection (the blog through the blogs row mapping, passwords unprotected).
struct PosterEngine::Post {
    std::unique_ptr<BlogRecord> blog;
    QSqlRecord article;

    QString articleText(const char *name) const { return article.value(QLatin1String(name)).toString(); }
    int blogId() const { return blog->Blog_id; }
    int articleId() const { return article.value(QStringLiteral("Article_id")).toInt(); }
    QDate publishOn() const { return Db::toDate(article.value(QStringLiteral("PublishOn"))); }
};

// The claim of the post being sent (see InDoubt.h). It is given back when
// the row ends without the request having gone out or with the blog's
// refusal; it stays when the post may be on the blog: held with a reason,
// or left by an exception after the request went out.
class PosterEngine::Claim {
public:
    explicit Claim(int articleId) : m_articleId(articleId) {}
    ~Claim()
    {
        if (m_state == State::Out && std::uncaught_exceptions() > m_exceptions)
            return;
        if (m_state == State::Unsent || m_state == State::Out) {
            try {
                InDoubt::release(m_articleId);
            } catch (const Error &) {
                // stays in doubt: the user decides
            }
        }
    }
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

    // The request is about to go out.
    void out()
    {
        m_state = State::Out;
        m_exceptions = std::uncaught_exceptions();
    }
    // Removed by the commit that marked the post published.
    void done() { m_state = State::Done; }
    void hold(const QString &reason)
    {
        m_state = State::Held;
        try {
            InDoubt::hold(m_articleId, reason);
        } catch (const Error &) {
            // the row stays with the reason it was claimed with
        }
    }

private:
    enum class State { Unsent, Out, Held, Done };
    int m_articleId;
    State m_state = State::Unsent;
    int m_exceptions = 0;
};

PosterEngine::PosterEngine(EngineHost &host, WorkerThread &thread) : m_host(host), m_thread(thread)
{
}

void PosterEngine::releasePreClaim()
{
    if (!m_preClaimed)
        return;
    try {
        InDoubt::release(m_preClaimed);
    } catch (const Error &) {
    }
    m_preClaimed = 0;
}

void PosterEngine::logPostsInDoubt()
{
    try {
        for (const InDoubt::Post &p : InDoubt::list())
            log(inDoubtText(p));
    } catch (const Error &e) {
        log(e.message());
    }
}

QString PosterEngine::inDoubtText(const InDoubt::Post &p)
{
    return QStringLiteral("Held until you decide: the post ") + quoted(p.title) + QStringLiteral(" of the blog ")
        + quoted(p.blogTitle) + QStringLiteral(" may be on the blog (sent ") + p.claimedAt + QStringLiteral(": ") + p.reason
        + QStringLiteral("); mark it published, send it again or take it out of the queue");
}

// Log texts and queue refreshes are handed to the main thread in order
// without waiting for them: the worker does not need their result, and a
// round trip per line would cost more than sending a post. The lines go in
// batches: at the end of each post and pass, and before anything that may
// wait (a send, a call that waits for the main thread), so what the user
// sees is never behind what the engine waits for. Everything that needs an
// answer (the title normalisation, message boxes) waits.
void PosterEngine::log(const QString &text)
{
    m_pendingLines << text;
}

void PosterEngine::flushLog()
{
    // Refreshes that pile up while the main thread is busy collapse into one.
    const bool refresh = m_refreshWanted && !m_refreshPending.exchange(true);
    m_refreshWanted = false;
    if (m_pendingLines.isEmpty() && !refresh)
        return;
    QStringList lines = std::move(m_pendingLines);
    m_pendingLines.clear();
    m_thread.post([this, refresh, lines = std::move(lines)] {
        for (const QString &line : lines)
            m_host.ShowEngineStatus(line);
        if (refresh) {
            m_refreshPending = false;
            m_host.RefreshQueueView();
        }
        m_host.FlushLog();
    });
}

void PosterEngine::refreshQueueView()
{
    m_refreshWanted = true;  // goes with the next batch of lines
}

std::vector<QueueRow> PosterEngine::selectQueue(const QDate &today)
{
    std::vector<QueueRow> rows;
    Db::Query q(kQueueSql, {QString(PostWay::Email), Db::dateValue(today), QString(PostWay::Remote)});
    q.exec();
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), Db::toDate(q.value(2)), q.value(3).toString()});
    return rows;
}

void PosterEngine::threadExecute(WorkerThread &worker)
{
    Db::ThreadConnection connection;
    // The owner of this run's claims: while it goes on, a post it claimed
    // is being sent; what it leaves when it ends is in doubt.
    InDoubt::Run run;
    m_owner = run.owner();
    // Stop gives up a request to a blog only until it goes out.
    for (BloggerConnector *c : bloggers)
        if (c)
            c->setStopFlag(worker.stopFlag());
    for (WordPressConnector *c : wordpress)
        if (c)
            c->setStopFlag(worker.stopFlag());
    m_preClaimed = 0;
    m_pendingLines.clear();
    m_refreshWanted = false;
    // Whatever this run leaves, a claim made for a post not yet tried goes,
    // and the last lines reach the window.
    struct RunEnd {
        PosterEngine &engine;
        ~RunEnd()
        {
            engine.releasePreClaim();
            engine.flushLog();
        }
    } runEnd{*this};
    logPostsInDoubt();
    try {
        while (!worker.terminated()) {
            log(QStringLiteral("Sending..."));
            std::vector<QueueRow> rows;
            try {
                rows = selectQueue(Clock::today());
            } catch (const Error &e) {
                log(e.message());
            }
            bool endPass = false;
            for (size_t i = 0; i < rows.size() && !endPass;) {
                if (worker.terminated()) {
                    log(QStringLiteral("Stopped - 2"));
                    return;
                }
                m_next = i + 1 < rows.size() ? &rows[i + 1] : nullptr;
                const RowResult result = handleRow(rows[i], worker);
                m_next = nullptr;
                switch (result) {
                case RowResult::Next:
                    ++i;
                    refreshQueueView();
                    break;
                case RowResult::Skip:
                    ++i;
                    break;
                case RowResult::Loop:
                    break;
                case RowResult::EndPass:
                    endPass = true;
                    break;
                }
                flushLog();
            }
            releasePreClaim();
            log(QStringLiteral("Nothing to do"));
            flushLog();
            WaitOrTerminated(passPauseMs, &worker);
            refreshQueueView();
            flushLog();
        }
        log(QStringLiteral("Stopped - 1"));
    } catch (const std::exception &e) {
        // The worker ends; say why before the terminate event reports the stop.
        log(QStringLiteral("Sender error: ") + exceptionMessage(e));
    }
}

PosterEngine::RowResult PosterEngine::handleRow(const QueueRow &row, WorkerThread &worker)
{
    // Claimed before anything goes out; a post that another engine sends or
    // that waits for the user's decision is passed over.
    if (m_preClaimed == row.articleId) {
        m_preClaimed = 0;
    } else {
        releasePreClaim();
        try {
            if (!InDoubt::claim(row.articleId, row.blogId, m_owner)) {
                // Another engine on the file sends it or has sent it.
                if (InDoubt::isClaimed(row.articleId)
                    || Db::scalar(QStringLiteral("select Status from articles where Article_id = ? and Blog_id = ?"),
                                  {row.articleId, row.blogId})
                        == QStringLiteral("P"))
                    return RowResult::Skip;
                log(QStringLiteral("Unable to find the article id - blog id %1 - %2").arg(row.articleId).arg(row.blogId));
                worker.stop();
                return RowResult::Loop;
            }
        } catch (const Error &e) {
            log(QStringLiteral("Unable to claim the post %1 for sending: ").arg(row.articleId) + e.message());
            worker.stop();
            return RowResult::Loop;
        }
    }
    Claim claim(row.articleId);
    Post post;
    {
        Db::Query q(QStringLiteral("select * from blogs where Blog_id = ?"), {row.blogId});
        q.exec();
        if (!q.next()) {
            log(QStringLiteral("Unable to find the blog id: %1").arg(row.blogId));
            worker.stop();
            return RowResult::Loop;
        }
        post.blog = Db::blogRecordFromRow(q.raw().record());
    }
    {
        Db::Query q(QStringLiteral("select * from articles where Article_id = ? and Blog_id = ? and Status = 'R'"),
                    {row.articleId, row.blogId});
        q.exec();
        if (!q.next()) {
            log(QStringLiteral("Unable to find the article id - blog id %1 - %2").arg(row.articleId).arg(row.blogId));
            worker.stop();
            return RowResult::Loop;
        }
        post.article = q.raw().record();
    }
    if (post.blog->emailAccount)
        return sendByEmail(post, worker, claim);
    if (post.blog->isBlogger())
        return sendByBlogger(post, worker, claim);
    if (post.blog->isWordPress())
        return sendByWordPress(post, worker, claim);
    return RowResult::Next;
}

PosterEngine::RowResult PosterEngine::sendByEmail(const Post &post, WorkerThread &worker, Claim &claim)
{
    log(QStringLiteral("DEBUG-8..."));
    log(post.blog->BlogType + QStringLiteral(" Posting ") + quoted(post.articleText("Title"))
        + QStringLiteral(" via email..."));

    const EmailAccount &account = *post.blog->emailAccount;
    const SmtpServer server = smtpServerOf(account);
    log(QStringLiteral("DEBUG-9..."));
    log(QStringLiteral("DEBUG-10..."));

    const QString fromAddress = account.EMEmailAddress;
    const QString postEmail = account.EMPostEmail;
    SmtpMessage message;
    message.recipients = SmtpClient::splitAddresses(postEmail);
    message.fromAddress = fromAddress;
    message.fromName = fromAddress;
    message.subject = post.articleText("Title");
    message.htmlBody = post.articleText("Body");

    SmtpClient smtp;
    smtp.setStopFlag(worker.stopFlag());
    smtp.setConnectedCallback([&] {
        log(QStringLiteral("Connecting using email account: %1 host: %2 port: %3")
                .arg(server.username, server.host)
                .arg(server.port));
        log(QStringLiteral("Posting via email to ") + postEmail + QStringLiteral(" using account ") + fromAddress
            + QStringLiteral("..."));
        flushLog();
    });
    bool sent = false;
    claim.out();
    flushLog();
    try {
        smtp.send(server, message);
        sent = true;
        log(QStringLiteral("Message Sent! Post Done :)"));
    } catch (const StoppedError &) {
        return RowResult::Loop;  // Stop came before the message went out
    } catch (const UnknownOutcomeError &e) {
        unknownOutcome(post, e.message(), worker, claim);
        return RowResult::Loop;
    } catch (const SmtpConnectError &e) {
        log(QStringLiteral("Posting terminated with error"));
        log(QStringLiteral("Unable to post via email using account ") + fromAddress + QStringLiteral(" : ") + e.message()
            + ExplainNetError(e.message()));
        worker.stop();
        return RowResult::Loop;
    } catch (const Error &e) {
        log(QStringLiteral("Error in sending message (posting via email)"));
        log(QStringLiteral("Unable to post via email using account ") + server.username + QStringLiteral(": error - ")
            + e.message());
    } catch (const std::exception &e) {
        claim.hold(exceptionMessage(e));  // not the client's own: the message may have gone out
        throw;
    }
    log(QStringLiteral("Saving status in db..."));
    if (sent) {
        log(QStringLiteral("Updating post status..."));
        if (markPosted(post, worker, claim))
            log(QStringLiteral("Updating post status [OK]..."));
    }
    return RowResult::Next;
}

void PosterEngine::publishedLog(const Post &post, WorkerThread &worker, Claim &claim)
{
    log(QStringLiteral("Message Sent! Post Done :)"));
    log(QStringLiteral("Saving status in db.."));
    if (markPosted(post, worker, claim))
        log(QStringLiteral("Post OK!"));
}

bool PosterEngine::markPosted(const Post &post, WorkerThread &worker, Claim &claim)
{
    // The post is on the blog now: a busy database is waited for (the write
    // is safe to repeat) rather than the post sent a second time. The same
    // commit gives back its claim and claims the next post of the pass, so
    // a post costs one durable commit.
    const QueueRow *next = worker.terminated() ? nullptr : m_next;
    bool nextClaimed = false;
    const QString failure = writeStatus(post.blogId(), post.articleId(), QLatin1Char('P'), statusRetryMs, [&] {
        InDoubt::releaseStatement(post.articleId());
        nextClaimed = next && InDoubt::claimStatement(next->articleId, next->blogId, m_owner);
    });
    const bool ok = failure.isEmpty();
    if (ok) {
        claim.done();
        if (nextClaimed)
            m_preClaimed = next->articleId;
    } else {
        claim.hold(QStringLiteral("it was published, but its status could not be stored: ") + failure);
    }
    refreshQueueView();
    // False only when the database says the post's row is gone (a failed
    // read counts as there).
    const auto rowExists = [&] {
        try {
            return Db::scalar(QStringLiteral("select count(*) from articles where Blog_id = ? and Article_id = ?"),
                              {post.blogId(), post.articleId()})
                       .toInt()
                > 0;
        } catch (const Error &) {
            return true;
        }
    };
    if (!ok) {
        if (rowExists())
            log(QStringLiteral("The post ") + quoted(post.articleText("Title"))
                + QStringLiteral(" was published but could not be marked as posted: it is held until you decide;"
                                 " mark it published (\"Mark Published\") before starting the engine again"));
        else
            log(QStringLiteral("The post ") + quoted(post.articleText("Title"))
                + QStringLiteral(" was published; it was deleted from the database while it was sent, so it is"
                                 " no longer in the queue"));
        worker.stop();  // never deliver the same post twice
    }
    return ok;
}

std::optional<PosterEngine::RemoteResult> PosterEngine::remoteSend(const Post &post, WorkerThread &worker, Claim &claim,
                                                                   const std::function<int()> &send)
{
    claim.out();
    flushLog();
    try {
        return RemoteResult{send(), {}};
    } catch (const StoppedError &) {
        // Stop came before the request went out: the post stays queued.
    } catch (const UnknownOutcomeError &e) {
        unknownOutcome(post, e.message(), worker, claim);
    } catch (const Error &e) {
        // The connectors throw UnknownOutcomeError for whatever may have
        // reached the blog; any other error of theirs came before the
        // request went out or is the blog's refusal.
        return RemoteResult{0, e.message()};
    } catch (const std::exception &e) {
        // Not the connector's own: it says nothing of the request, which may
        // have gone out. The post is held; the worker ends.
        claim.hold(exceptionMessage(e));
        throw;
    }
    return std::nullopt;
}

PosterEngine::RowResult PosterEngine::refusedRemotely(const Post &post, const QString &reason, WorkerThread &worker)
{
    QString line = QStringLiteral("Unable to post via remote control for the blog ") + quoted(post.blog->BlogTitle);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    log(line);
    worker.stop();
    return RowResult::EndPass;
}

void PosterEngine::unknownOutcome(const Post &post, const QString &reason, WorkerThread &worker, Claim &claim)
{
    claim.hold(reason);
    // Sending it again could publish it twice: the user looks first.
    log(QStringLiteral("The post ") + quoted(post.articleText("Title"))
        + QStringLiteral(" may have been published on the blog ") + quoted(post.blog->BlogTitle) + QStringLiteral(" (")
        + reason
        + QStringLiteral("): it is held until you decide; check the blog, then mark it published, send it again"
                         " or take it out of the queue"));
    worker.stop();
}

PosterEngine::RowResult PosterEngine::sendByBlogger(const Post &post, WorkerThread &worker, Claim &claim)
{
    const QString title = post.blog->BlogTitle;
    log(post.blog->BlogType + QStringLiteral(" Posting ") + quoted(post.articleText("Title"))
        + QStringLiteral(" via remote control..."));
    BloggerConnector *blogger = findConnector(bloggers, post.blogId());
    if (!blogger) {
        log(QStringLiteral("Unable to find the blog id %1 in bloggers vector").arg(post.blogId()));
        worker.stop();
        return RowResult::Loop;
    }
    const QStringList labels = PostStore::postTags(post.articleId());
    const QDate date = post.publishOn();
    const auto limitedToday = [&] { return blogger->rateLimited && blogger->rateLimitDate == Clock::today(); };
    const QString skipText =
        QStringLiteral("Blogger Exceeded daily limit, skipping post for blog '") + title + QLatin1Char('\'');
    if (limitedToday()) {
        log(skipText);
        return RowResult::Skip;
    }
    flushLog();  // the login waits for the blog
    if (!blogger->IsLogged() && !blogger->Login(post.blog->Username, post.blog->Password)) {
        if (!worker.terminated())  // not a login given up at Stop
            log(QStringLiteral("Error logging in to blog '") + title + QLatin1Char('\''));
        worker.stop();
        return RowResult::Loop;
    }
    const auto sent = remoteSend(post, worker, claim, [&] {
        return blogger->PostEntry(post.blog->BlogPostURL, post.articleText("Title"), post.articleText("Body"), labels, date);
    });
    if (!sent)
        return RowResult::Loop;
    if (sent->result == 1) {
        publishedLog(post, worker, claim);
        return RowResult::Next;
    }
    if (limitedToday()) {
        log(skipText);
        return RowResult::Skip;
    }
    return refusedRemotely(post, sent->refusal, worker);
}

PosterEngine::RowResult PosterEngine::sendByWordPress(const Post &post, WorkerThread &worker, Claim &claim)
{
    log(post.blog->BlogType + QStringLiteral(" Posting ") + quoted(post.articleText("Title"))
        + QStringLiteral(" via remote control..."));
    WordPressConnector *wp = findConnector(wordpress, post.blogId());
    if (!wp) {
        log(QStringLiteral("Unable to find the blog id %1 in wordpress vector").arg(post.blogId()));
        worker.stop();
        return RowResult::Loop;
    }
    const QStringList labels = PostStore::postTags(post.articleId());
    const QDate date = post.publishOn();
    QString wpTitle;
    const QString rawTitle = post.articleText("Title");
    flushLog();
    m_thread.synchronize([&] { wpTitle = m_host.PrepareWpTitle(rawTitle); });
    const QStringList categories = GetPostCategories(post.articleId());
    const std::unique_ptr<QStringList> pings = GetPingUrls(post.blogId());
    const auto sent = remoteSend(post, worker, claim, [&] {
        return wp->NewPost(post.blog->Username, post.blog->Password, wpTitle, post.articleText("Body"), labels, categories,
                           pings.get(), date);
    });
    if (!sent)
        return RowResult::Loop;
    if (sent->result == 1) {
        publishedLog(post, worker, claim);
        return RowResult::Next;
    }
    return refusedRemotely(post, sent->refusal, worker);
}

bool PosterEngine::SetPostStatus(int blogId, int articleId, QChar status, int busyRetryMs)
{
    return writeStatus(blogId, articleId, status, busyRetryMs, {}).isEmpty();
}

QString PosterEngine::writeStatus(int blogId, int articleId, QChar status, int busyRetryMs,
                                  const std::function<void()> &alsoInCommit)
{
    QString failure;
    QElapsedTimer waited;
    waited.start();
    bool announced = false;
    for (;;) {
        try {
            Db::Transaction t(Db::Transaction::Immediate);
            // One statement: the status and, for "P", today's date on an undated post.
            Db::Query q(QStringLiteral(
                "update articles set Status = ?,"
                " PublishOn = case when ? = 'P' and (PublishOn is null or PublishOn = '') then ? else PublishOn end"
                " where Blog_id = ? and Article_id = ?"));
            q.bind(QString(status)).bind(QString(status)).bind(Db::dateValue(Clock::today())).bind(blogId).bind(articleId);
            q.exec();
            if (q.rowsAffected() == 1) {
                if (alsoInCommit)
                    alsoInCommit();
                t.commit();
                return {};
            }
            failure = QStringLiteral("no post %1 of blog %2").arg(articleId).arg(blogId);
        } catch (const Db::BusyError &e) {
            if (waited.elapsed() < busyRetryMs) {
                if (!announced)
                    log(QStringLiteral("The database is busy: waiting to store the status of the post..."));
                announced = true;
                QThread::msleep(50);
                continue;
            }
            failure = e.message();
        } catch (const Error &e) {
            failure = e.message();
        }
        break;
    }
    const QString text = QStringLiteral("Unable to change status for the currrent post: ") + failure;
    flushLog();
    m_thread.synchronize([&] { m_host.EngineFeedback().error(text); });
    return failure;
}

bool PosterEngine::WaitOrTerminated(int milliseconds, const WorkerThread *worker)
{
    for (int remaining = milliseconds; remaining > 0; remaining -= 100) {
        QThread::msleep(100);
        if (worker && worker->terminated())
            return true;
    }
    return worker && worker->terminated();
}

QString PosterEngine::ExplainNetError(const QString &message)
{
    struct Hint {
        const char *contained;
        const char *hint;
    };
    static const Hint hints[] = {
        {"11001", "This error may occur if the Host property is not set correctly: check it!"},
        {"10060", "This error may occur if the Port property is not set correctly: check it!"},
        {"CREDENTIALS REJECTED",
         "This error may occur if the User and/or the Password property are not set correctly: check them!"},
    };
    QString result;
    for (const Hint &h : hints)
        if (message.contains(QLatin1String(h.contained), Qt::CaseInsensitive))
            result = QStringLiteral("\r\n") + QLatin1String(h.hint);
    return result;
}

QStringList PosterEngine::GetPostCategories(int articleId)
{
    return PostStore::postCategories(articleId);
}

std::unique_ptr<QStringList> PosterEngine::GetPingUrls(int blogId)
{
    const QString value = Db::scalar(QStringLiteral("select pingURL from blogs where Blog_id = ?"), {blogId}).toString();
    if (TrimBlanks(value).isEmpty())
        return nullptr;
    QStringList lines = value.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return std::make_unique<QStringList>(std::move(lines));
}
