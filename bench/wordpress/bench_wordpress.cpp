// The Poster Engine sending queued posts to a real WordPress on loopback
// (tests/fixtures/wordpress_peer.py), against one curl process posting the
// same metaWeblog.newPost request bodies in sequence (--next) to the same
// server. Rounds alternate so that a server slowing down as its tables grow
// weighs on both alike (curl goes first in every other round). Target: engine <= 1.15x curl.
//
//   bench_wordpress [posts per round, default 100] [rounds, default 4]
#include "Database.h"
#include "EngineHarness.h"
#include "Protect.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WordPress.h"
#include "WordPressPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>

namespace {

// Every sender uses this one body, a paragraph repeated 20 times, so engine, connector and curl
// send posts of the same size.
const QString kBody = QStringLiteral("<p>A post of a few lines, as a blog post would be.</p>\n").repeated(20);
// Every post goes into this one category, so the request bodies differ only in their titles.
const QString kCategory = QStringLiteral("Parent Category");

int benchBlog()
{
    // One blog row aimed at the peer over XML-RPC on port 80 without SSL; the password is stored
    // in its protected form. Returns the new row's id.
    const int blog = Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle, Username, Password,"
                                              " WPHost, WPPage, WPPort, WPUseSSL) values ('WP', 'XMLRPC', 'bench',"
                                              " ?, ?, ?, '/xmlrpc.php', 80, 0)"),
                               {WordPressPeer::User, Protect::protect(WordPressPeer::Password), WordPressPeer::host()})
                         .exec()
                         .lastInsertId()
                         .toInt();
    return blog;
}

// Queues count posts for the blog, runs the engine until its pass logs "Nothing to do", and
// returns the seconds from start until that line was first seen. Any post still in status 'R'
// afterwards ends the program and prints the host's log.
double engineSend(int blog, int count, int round)
{
    {
        Db::Transaction t;
        for (int i = 0; i < count; ++i) {
            const int post = Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status)"
                                                      " values (?, ?, ?, 'R')"),
                                       {blog, QStringLiteral("Engine post %1.%2").arg(round).arg(i), kBody})
                                 .exec()
                                 .lastInsertId()
                                 .toInt();
            Db::Query(QStringLiteral("insert into categories (post_id, category) values (?, ?)"), {post, kCategory}).exec();
        }
        // Committed before the timer starts, so queueing the posts is not part of the measured
        // time.
        t.commit();
    }
    SilentFeedback quiet;
    TdmWordPress wp(blog, WordPressPeer::host(), QStringLiteral("/xmlrpc.php"), 80, false, quiet);
    EngineRun run(60000);
    run.engine.wordpress.push_back(&wp);
    QElapsedTimer timer;
    // 0 means "not seen yet": the first sighting fixes the time, and every later call of the
    // predicate just returns true.
    double seconds = 0;
    timer.start();
    // The pass ends with "Nothing to do" after the last post.
    run.runUntil(
        [&] {
            if (seconds == 0 && run.host.count(QStringLiteral("Nothing to do")) > 0)
                seconds = timer.nsecsElapsed() / 1e9;
            return seconds > 0;
        },
        600000);
    // Checked after the wait, which may also end at the limit, so that a pass that missed posts
    // fails the bench instead of looking fast.
    const int left = Db::scalar(QStringLiteral("select count(*) from articles where Status = 'R'")).toInt();
    if (left != 0) {
        std::fprintf(stderr, "%d posts were not sent:\n%s\n", left, qPrintable(run.host.log.join('\n')));
        std::exit(1);
    }
    return seconds;
}

// The connector alone, posting in a loop on this thread.
double connectorSend(int count, int round)
{
    SilentFeedback quiet;
    // Posts through NewPost with the peer's user and password given directly, without a blog row
    // or the engine around it.
    TdmWordPress wp(0, WordPressPeer::host(), QStringLiteral("/xmlrpc.php"), 80, false, quiet);
    QElapsedTimer timer;
    timer.start();
    // Each NewPost must return 1; any other result ends the program, so a failing connector cannot
    // pass for a fast one.
    for (int i = 0; i < count; ++i)
        if (wp.NewPost(WordPressPeer::User, WordPressPeer::Password,
                       QStringLiteral("Connector post %1.%2").arg(round).arg(i), kBody, {}, {kCategory}, nullptr, {})
            != 1) {
            std::fprintf(stderr, "NewPost failed\n");
            std::exit(1);
        }
    return timer.nsecsElapsed() / 1e9;
}

// One curl process posting the request bodies in sequence.
double curlSend(const QStringList &files)
{
    const QString url = QStringLiteral("http://%1/xmlrpc.php").arg(WordPressPeer::host());
    // Two files give -sS -o /dev/null -H ... --data-binary @f1 url --next -sS ... @f2 url: each
    // request has its own options, but all run in one process, which starts only once.
    QStringList args;
    for (const QString &f : files) {
        if (!args.isEmpty())
            args << QStringLiteral("--next");
        // The leading @ makes curl read the body from the file, and --data-binary sends it as is,
        // line breaks included.
        args << "-sS"
             << "-o"
             << "/dev/null"
             << "-H"
             << "Content-Type: text/xml"
             << "--data-binary"
             << "@" + f << url;
    }
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), args);
    // Waits without limit; a failed start or a nonzero exit ends the program with curl's stderr.
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// Writes, for each post, the exact request text the connector would send into a sandbox file named
// by round and index, so rounds do not overwrite each other. This runs before curlSend starts its
// timer.
QStringList requestFiles(int count, int round, const TestSupport::Sandbox &box)
{
    SilentFeedback quiet;
    TdmWordPress wp(0, WordPressPeer::host(), QStringLiteral("/xmlrpc.php"), 80, false, quiet);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString name = box.file(QStringLiteral("curl-%1-%2.xml").arg(round).arg(i));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(wp.NewPostRequestText(WordPressPeer::User, WordPressPeer::Password,
                                                                QStringLiteral("Curl post %1.%2").arg(round).arg(i), kBody,
                                                                {kCategory}, nullptr, {})));
        files << name;
    }
    return files;
}

// Counts the published posts in the peer's own database, before and after the rounds.
int publishedPosts()
{
    return WordPressPeer::query("select count(*) from wp_posts where post_type = 'post' and post_status = 'publish'")
        .value(0)
        .toInt();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for an argument that is not a number.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    TestSupport::Sandbox box;
    box.openDatabase();
    WordPressPeer::peer();
    const int blog = benchBlog();
    // Warm-up: the first requests of PHP's server are slow.
    curlSend(requestFiles(5, -1, box));

    // Taken after the warm-up, so the warm-up posts are not counted as sent.
    const int before = publishedPosts();
    double engineTotal = 0, curlTotal = 0, connectorTotal = 0;
    for (int round = 0; round < rounds; ++round) {
        // Odd rounds let curl go first.
        const QStringList files = requestFiles(count, round, box);
        // Odd rounds run curl before the engine, even rounds run it after: round 0 is engine then
        // curl, round 1 is curl then engine.
        double curl = round % 2 ? curlSend(files) : 0;
        const double engine = engineSend(blog, count, round);
        if (round % 2 == 0)
            curl = curlSend(files);
        // The connector always runs last; its time is printed for reference and takes no part in
        // the ratio.
        const double connector = connectorSend(count, round);
        std::printf("round %d: engine %.3f s, curl %.3f s, ratio %.3f; connector alone %.3f s\n", round + 1, engine, curl,
                    engine / curl, connector);
        engineTotal += engine;
        curlTotal += curl;
        connectorTotal += connector;
    }
    const int sent = publishedPosts() - before;
    // Each round publishes count posts from each of three senders: 100 posts and 4 rounds expect
    // 1200. A mismatch is only reported, and the exit code stays 0.
    if (sent != 3 * count * rounds)
        std::fprintf(stderr, "WordPress holds %d new posts, expected %d\n", sent, 3 * count * rounds);
    // The ratio is taken from the totals, not as a mean of the per-round ratios.
    std::printf("WordPress: engine %d posts %.3f s (%.1f ms each), curl --next %.3f s (%.1f ms each),"
                " ratio %.3f (target <= 1.15); TdmWordPress::NewPost alone %.1f ms each\n",
                count * rounds, engineTotal, 1000 * engineTotal / (count * rounds), curlTotal,
                1000 * curlTotal / (count * rounds), engineTotal / curlTotal, 1000 * connectorTotal / (count * rounds));
    WordPressPeer::stop();
    return 0;
}
