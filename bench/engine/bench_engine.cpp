// Benchmarks of the Poster Engine.
//  1. 500 queued e-mail posts sent by the engine to a loopback SMTP server,
//     against Python's smtplib sending the same number of messages with a new
//     connection each, bare (target: engine <= 1.15x) and with the durable
//     status write per message that the engine must do: sqlite3, WAL,
//     synchronous=FULL, one UPDATE committed per message (target <= 1.10x).
//  2. The queue selection on 100,000 articles, against the sqlite3 shell
//     running the same statement.
#include "ActivityLog.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "Database.h"
#include "Peer.h"
#include "PosterEngine.h"
#include "Protect.h"
#include "SmtpClient.h"
#include "TestSupport.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

namespace {

// Does what the main window does with a log text: a view line and a file line.
class BenchHost : public EngineHost {
public:
    // Turns on batching in the log writer, so file lines wait there until FlushLog below calls
    // flush.
    explicit BenchHost(const QString &folder) : files(folder) { files.setBatched(true); }
    void ShowEngineStatus(const QString &text) override
    {
        // Each status also lands in view as a stamped line; engineSend polls the last line of view
        // to know when the pass has ended.
        ActivityLog::appendToView(view, ActivityLog::stampedLine(Clock::now(), text));
        files.write(text);
    }
    void RefreshQueueView() override { ++refreshes; }
    QString PrepareWpTitle(const QString &t) override { return t; }
    Feedback &EngineFeedback() override { return silent; }
    void FlushLog() override { files.flush(); }
    QStringList view;
    ActivityLog::LogFileWriter files;
    int refreshes = 0;
    SilentFeedback silent;
};

// Twenty copies of one paragraph; the engine, the SMTP client and the smtplib script all send this
// same body, so their times compare.
const QString kBody = QStringLiteral("<p>A post of a few lines, as a blog post would be.</p>").repeated(20);

double engineSend(int count, int port, const TestSupport::Sandbox &box)
{
    // One e-mail blog pointing at the loopback server on port, without SSL; its id ties the queued
    // articles to it.
    const int blog = Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle, EMHost, EMPort,"
                                              " EMUsername, EMPassword, EMEmailAddress, EMPostEmail, EMUseSSL)"
                                              " values ('WP', 'EMAIL', 'bench', '127.0.0.1', ?, 'u', ?,"
                                              " 'me@example.test', 'blog@example.test', 0)"),
                               {port, Protect::protect(QString())})
                         .exec()
                         .lastInsertId()
                         .toInt();
    {
        // All count inserts commit together in one transaction; Status 'R' is the status the queue
        // selection picks, and this setup is done before the timer starts.
        Db::Transaction t;
        for (int i = 0; i < count; ++i)
            Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status) values (?, ?, ?, 'R')"),
                      {blog, QStringLiteral("Post %1").arg(i), kBody})
                .exec();
        t.commit();
    }
    BenchHost host(box.path());
    WorkerThread worker;
    PosterEngine engine(host, worker);
    engine.passPauseMs = 60000;
    // The worker runs the engine's threadExecute; this is set before start so the thread has its
    // work from the beginning.
    worker.setOnExecute([&](WorkerThread &w) { engine.threadExecute(w); });
    QElapsedTimer timer;
    // The timer starts before the worker, so the thread's start-up is counted too.
    timer.start();
    worker.start();
    // The pass ends with "Nothing to do" after the last post.
    while (host.view.size() < 3 || !host.view.last().endsWith(QLatin1String("Nothing to do")))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Stop and join the thread before returning, since engine and host, which it uses, are
    // destroyed at the end of this function.
    worker.stop();
    worker.waitFor();
    // Sent posts are counted by Status 'P'; a shortfall is only reported on stderr, and the time
    // is still returned.
    const int posted = Db::scalar(QStringLiteral("select count(*) from articles where Status = 'P'")).toInt();
    if (posted != count)
        std::fprintf(stderr, "only %d of %d posts were sent\n", posted, count);
    return seconds;
}

// The SMTP client alone, one connection per message like the engine.
double clientSend(int count, int port)
{
    SmtpServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = port;
    SmtpMessage m;
    m.fromAddress = m.fromName = QStringLiteral("me@example.test");
    m.recipients = {QStringLiteral("blog@example.test")};
    m.htmlBody = kBody;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        m.subject = QStringLiteral("Post %1").arg(i);
        // A fresh SmtpClient per message; the result of send is not looked at, only the total
        // time.
        SmtpClient().send(server, m);
    }
    return timer.nsecsElapsed() / 1e9;
}

// smtplib, bare, or (with a database file) with the durable status write
// per message that the engine must do.
double pythonSend(int count, int port, const QString &dbFile = {})
{
    // The script gets port, count and body, plus a database file as a fifth argument only for the
    // durable variant.
    QStringList args{QStringLiteral(QUILLORA_BENCH_DIR "/smtp_baseline.py"), QString::number(port), QString::number(count),
                     kBody};
    if (!dbFile.isEmpty())
        args << dbFile;
    QProcess p;
    p.start(TestSupport::python(), args);
    // Waits without a time limit; the script prints its own seconds on stdout, and output that is
    // not a number reads as 0.
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toDouble();
}

// All repeats go into one script, so one shell run covers them: with repeats 20 and a statement S
// the script is twenty lines of "S;".
double shellQueryTime(const QString &file, const QString &sql, int repeats)
{
    QString script;
    for (int i = 0; i < repeats; ++i)
        script += sql + QStringLiteral(";\n");
    return BenchSupport::shellStatementSeconds(file, script);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int mails = argc > 1 ? std::atoi(argv[1]) : 500;
    // "engine": the engine's send alone, for a profiler.
    if (argc > 2 && QByteArray(argv[2]) == "engine") {
        TestSupport::Sandbox box;
        box.openDatabase();
        // Loopback SMTP server started from smtp_server.py; its port feeds every sender below.
        TestSupport::Peer smtp(QStringLiteral("smtp_server.py"), {});
        std::printf("engine %d posts %.3f s\n", mails, engineSend(mails, smtp.port(), box));
        return 0;
    }
    {
        TestSupport::Sandbox box;
        box.openDatabase();
        TestSupport::Peer smtp(QStringLiteral("smtp_server.py"), {});
        // warm-up of the server
        pythonSend(5, smtp.port());
        // The senders run in this order against one server; the engine goes last and uses this
        // sandbox's database, while the durable baseline writes its own file.
        const double python = pythonSend(mails, smtp.port());
        const double durable = pythonSend(mails, smtp.port(), box.file(QStringLiteral("baseline.sqlite")));
        const double client = clientSend(mails, smtp.port());
        const double engine = engineSend(mails, smtp.port(), box);
        // Each ratio divides the engine's time by a baseline: engine 1.10 s against durable 1.00 s
        // prints 1.100, just on the 1.10 target.
        std::printf("e-mail: engine %d posts %.3f s (%.2f ms each); smtplib + durable status write %.3f s,"
                    " ratio %.3f (target <= 1.10); bare smtplib %.3f s, ratio %.3f (target <= 1.15);"
                    " SMTP client alone %.3f s\n",
                    mails, engine, 1000 * engine / mails, durable, engine / durable, python, engine / python, client);
    }
    {
        TestSupport::Sandbox box;
        box.openDatabase();
        const QDate today = QDate::currentDate();
        {
            Db::Transaction t;
            // 50 blogs, XMLRPC for even b and EMAIL for odd b.
            for (int b = 0; b < 50; ++b)
                Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', ?, 'b')"),
                          {b % 2 ? QStringLiteral("EMAIL") : QStringLiteral("XMLRPC")})
                    .exec();
            // Statuses cycle N, R, P, N, so only rows with i % 4 == 1 are 'R': 25,000 of 100,000.
            // PublishOn spans 30 days before today to 29 after; i = 1 gets Blog_id 2 and today
            // minus 29.
            const char *statuses[] = {"N", "R", "P", "N"};
            for (int i = 0; i < 100000; ++i)
                Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status, PublishOn)"
                                         " values (?, 't', 'b', ?, ?)"),
                          {1 + i % 50, QString::fromLatin1(statuses[i % 4]), Db::dateValue(today.addDays(i % 60 - 30))})
                    .exec();
            t.commit();
        }
        const int repeats = 20;
        QElapsedTimer timer;
        timer.start();
        size_t rows = 0;
        // rows keeps the size from the last of the repeated calls; the time covers all of them.
        for (int i = 0; i < repeats; ++i)
            rows = PosterEngine::selectQueue(today).size();
        const double ours = timer.nsecsElapsed() / 1e9;
        // Closes this process's connections before the sqlite3 shell opens the same file.
        Db::closeAll();
        // Dates compare as ISO text, so EMAIL rows qualify only when undated or dated up to today,
        // while XMLRPC rows get no date test; union drops duplicates and order by 2 sorts by
        // Article_id.
        const QString sql =
            QStringLiteral("select a.Blog_id, a.Article_id, a.PublishOn, b.PostVia from articles a, blogs b"
                           " where a.Blog_id = b.Blog_id and a.Status = 'R' and b.PostVia = 'EMAIL'"
                           " and (a.PublishOn is null or a.PublishOn = '' or a.PublishOn <= '%1')"
                           " and a.Article_id not in (select Article_id from sending)"
                           " union select a.Blog_id, a.Article_id, a.PublishOn, b.PostVia from articles a, blogs b"
                           " where a.Blog_id = b.Blog_id and a.Status = 'R' and b.PostVia = 'XMLRPC'"
                           " and a.Article_id not in (select Article_id from sending) order by 2")
                .arg(today.toString(Qt::ISODate));
        const double shell = shellQueryTime(box.databaseFile(), sql, repeats);
        std::printf("queue selection: %zu rows of 100000, ours %.4f s, sqlite3 shell %.4f s (x%d), ratio %.3f\n", rows, ours,
                    shell, repeats, ours / shell);
    }
    // Exit status is 0 whatever the ratios; the targets are only printed.
    return 0;
}
