#pragma once

#include "ConnectorApi.h"
#include "Feedback.h"
#include "InDoubt.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WorkerThread;
struct SmtpServer;

// What the Poster Engine needs from the window that runs it. Every call is
// made on the main thread (the engine's worker reaches it through the worker
// component's synchronised call and waits).
class EngineHost {
public:
    virtual ~EngineHost() = default;
    // A log text: status bar panel, tray hint, log view and log file.
    virtual void ShowEngineStatus(const QString &text) = 0;
    // Reopens the queue view.
    virtual void RefreshQueueView() = 0;
    // The HTML normalisation of a WordPress title.
    virtual QString PrepareWpTitle(const QString &title) = 0;
    // Message boxes of the engine (the status change's error box).
    virtual Feedback &EngineFeedback() = 0;
    // The lines of one post (or pass) are complete: the log files get them
    // now (lines written while the engine runs may wait for this).
    virtual void FlushLog() {}
};

// One queued post that is due, as the queue selection delivers it.
struct QueueRow {
    int blogId = 0;
    int articleId = 0;
    QDate publishOn;
    QString postVia;
};

// The Poster Engine: the sender loop run on the worker of the main window's
// worker-thread component, and the services that go with it. The connector
// lists belong to the window (built by Start); the engine only reads them.
class PosterEngine {
public:
    PosterEngine(EngineHost &host, WorkerThread &thread);

    std::vector<BloggerConnector *> bloggers;
    std::vector<WordPressConnector *> wordpress;

    // The worker body: pass after pass until a stop is requested.
    void threadExecute(WorkerThread &worker);

    // Status change of one post; for "P" an undated post gets today's date.
    // Fails (with the error box) when the statement fails or no row changed.
    // A database held busy by another connection is tried again until
    // busyRetryMs have passed.
    bool SetPostStatus(int blogId, int articleId, QChar status, int busyRetryMs = 0);

    // Sleeps in steps of 100 ms; true as soon as the worker's stop flag is set.
    static bool WaitOrTerminated(int milliseconds, const WorkerThread *worker);
    // A hint for a network error message (empty when none applies).
    static QString ExplainNetError(const QString &message);

    // The categories of a post, in the order stored.
    static QStringList GetPostCategories(int articleId);
    // The ping addresses of a blog, or null when it has none.
    static std::unique_ptr<QStringList> GetPingUrls(int blogId);

    // The queued posts that are due on the given (local) day, without those
    // claimed (being sent by an engine, or in doubt).
    static std::vector<QueueRow> selectQueue(const QDate &today);

    // "Held until you decide: ..." for a post in doubt (logged at each run's start).
    static QString inDoubtText(const InDoubt::Post &post);

    // The time between passes (3000 ms in the program).
    int passPauseMs = 3000;
    // How long the status change after a delivery waits for a busy database.
    int statusRetryMs = 120000;

private:
    // Next: row done, next row and queue refresh; Skip: next row without a
    // refresh; Loop: same position (a stop was requested); EndPass: leave the pass.
    enum class RowResult { Next, Skip, Loop, EndPass };
    struct Post;
    class Claim;

    void log(const QString &text);
    void refreshQueueView();
    void flushLog();
    RowResult handleRow(const QueueRow &row, WorkerThread &worker);
    RowResult sendByEmail(const Post &post, WorkerThread &worker, Claim &claim);
    RowResult sendByBlogger(const Post &post, WorkerThread &worker, Claim &claim);
    RowResult sendByWordPress(const Post &post, WorkerThread &worker, Claim &claim);
    // The status change after a post was delivered. When it fails the engine
    // stops rather than deliver the post a second time on the next pass.
    // Its claim stays then, the post in doubt.
    bool markPosted(const Post &post, WorkerThread &worker, Claim &claim);
    void publishedLog(const Post &post, WorkerThread &worker, Claim &claim);
    // What a connector's send ended in: its result (1 published), and for an
    // error it threw before the request went out or as the blog's refusal,
    // the error's text (result 0).
    struct RemoteResult {
        int result = 0;
        QString refusal;
    };
    // Runs a connector's send. Empty when the row ends here: Stop came before
    // the request went out, or it went out and no answer came (then the
    // engine stops with the unknown-outcome message). An exception that is
    // no Error leaves the post held and the worker ends.
    std::optional<RemoteResult> remoteSend(const Post &post, WorkerThread &worker, Claim &claim,
                                           const std::function<int()> &send);
    // Not published and not in doubt: the post stays queued, its claim goes,
    // and the engine stops at the end of the pass.
    RowResult refusedRemotely(const Post &post, const QString &reason, WorkerThread &worker);
    // The request reached the blog or mail server but its answer never came:
    // the post is held in doubt.
    void unknownOutcome(const Post &post, const QString &reason, WorkerThread &worker, Claim &claim);
    // The status change in one commit with alsoInCommit (run after the
    // update, inside the transaction); the failure text, empty on success.
    QString writeStatus(int blogId, int articleId, QChar status, int busyRetryMs, const std::function<void()> &alsoInCommit);
    void releasePreClaim();
    void logPostsInDoubt();

    EngineHost &m_host;
    WorkerThread &m_thread;
    std::atomic<bool> m_refreshPending{false};
    // The row after the one being sent, and a claim of it made by the
    // commit that marked the one before (0: none).
    const QueueRow *m_next = nullptr;
    int m_preClaimed = 0;
    QString m_owner;  // of the claims of the run going on (InDoubt::Run)
    QStringList m_pendingLines;  // log lines not yet handed to the window
    bool m_refreshWanted = false;  // a queue refresh to go with them
};
