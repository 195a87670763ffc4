// Benchmarks of the scheduling code, each against the sqlite3 shell running
// the same statements on a copy of the same database file (target: ratio <= 2):
//  1. Schedule: dating the 10,000 editor posts of one blog;
//  2. Shuffle: a random order of those 10,000 posts (with their tags and categories);
//  3. the planning refresh of a blog with 100,000 posts.
// Usage: bench_schedule [posts to schedule and shuffle] [posts of the planning blog]
#include "BenchSupport.h"
#include "Schema.h"
#include "ManageDates.h"
#include "Planning.h"
#include "Schedule.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// kStart is the first date given to ManageDates both in the program's timed run and in the shell
// script, which are built with the same arguments and the same seed for a given round.
const QDate kStart(2027, 1, 1);
const QDate kToday(2026, 12, 15);
// Each side of each benchmark keeps the fastest of this many rounds.
constexpr int kRounds = 3;

// Wall time of the sqlite3 shell running a script, less the time of a shell
// that only opens the file (process start).
double shellSeconds(const QString &file, const QString &script)
{
    // Times the whole shell process, from its start through reading the script on standard input
    // to its exit.
    auto run = [&](const QString &text) {
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        // With -bail the shell stops at the first failing statement.
        p.start(QStringLiteral(QUILLORA_SQLITE3), {QStringLiteral("-bail"), file});
        p.write(text.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(-1);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // A failing script still returns its time; only the shell's error text is printed.
        if (p.exitCode() != 0)
            std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return seconds;
    };
    const QString prologue = QStringLiteral(".output /dev/null\npragma journal_mode = wal;\npragma synchronous = full;\n");
    const double startOnly = run(prologue + QStringLiteral("select 1;\n"));
    // The start-only time is subtracted, for example 0.35 s - 0.02 s = 0.33 s. The result is
    // clamped at zero because noise can make the start-only run the slower one.
    return std::max(0.0, run(prologue + script) - startOnly);
}

// A fresh copy of the prepared database for one round.
QString freshCopy(const QString &master, const QString &name)
{
    // The copy sits beside the master with the name appended, so "ours" and "shell" each get their
    // own file.
    const QString copy = master + QLatin1Char('.') + name;
    // QFile::copy does not overwrite an existing file, so the previous round's copy and its -wal
    // and -shm files are removed first. Each round then starts from the master's content alone.
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    QFile::copy(master, copy);
    // The copy takes the master's permissions; this makes it readable and writable by the owner.
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

void report(const char *what, double ours, double shell)
{
    // The ratio is printed as 0 when the shell time is 0, rather than dividing by zero.
    std::printf("%-40s ours %.4f s, sqlite3 shell %.4f s, ratio %.3f (target <= 2)\n", what, ours, shell,
                shell > 0 ? ours / shell : 0.0);
    std::fflush(stdout);
}

QString sqlDate(const QDate &d)
{
    // Produces a quoted ISO date literal for the shell scripts, for example '2027-01-01'.
    return QLatin1Char('\'') + d.toString(Qt::ISODate) + QLatin1Char('\'');
}

// Blog 1: `posts` editor posts and some queued and posted ones, blog 2
// beside it; every post with two tags and a category.
void fillScheduleBlog(int posts)
{
    // All inserts run in one transaction, committed at the end.
    Db::Transaction t;
    // Two blogs are inserted; the rest of the code uses blog ids 1 and 2.
    for (int b = 0; b < 2; ++b)
        Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', 'XMLRPC', 'b')")).exec();
    Db::Query post(QStringLiteral("insert into articles (Blog_id, Title, Body, Status, PublishOn) values (?, ?, ?, ?, ?)"));
    Db::Query tag(QStringLiteral("insert into tags (post_id, tag) values (?, ?)"));
    Db::Query category(QStringLiteral("insert into categories (post_id, category) values (?, ?)"));
    const QString body = QStringLiteral("<p>A post of a few lines.</p>").repeated(10);
    // Every tenth post is queued or posted, every sixth belongs to blog 2.
    int editor = 0;
    // The loop runs until `posts` editor posts of blog 1 exist, so the table holds more rows than
    // that. Of i = 0..11, i = 5 and 11 go to blog 2 and i = 3 is queued, leaving 9 editor posts.
    for (int i = 0; editor < posts; ++i) {
        const int blog = i % 6 == 5 ? 2 : 1;
        // Only blog 1 posts can be done. At i = 3 the post gets "R"; at i = 13 it gets "P".
        const bool done = blog == 1 && i % 10 == 3;
        const QString status = done ? QString::fromLatin1(i % 20 == 3 ? "R" : "P") : QStringLiteral("N");
        // Adds 1 only for a blog 1 post still in the editor.
        editor += blog == 1 && !done;
        int k = 0;
        // The five values are bound by position in the insert's column order. The dates cycle over
        // 90 days from kToday.
        for (const QVariant &v : {QVariant(blog), QVariant(QStringLiteral("Post %1").arg(i)), QVariant(body),
                                  QVariant(status), Db::dateValue(kToday.addDays(i % 90))})
            post.raw().bindValue(k++, v);
        // The new post's id keys its two tags and its category.
        const qint64 id = post.exec().lastInsertId().toLongLong();
        for (int n = 0; n < 2; ++n) {
            tag.raw().bindValue(0, id);
            // The two tags are tag(i%50) and tag(i%50+1), so tags repeat across posts.
            tag.raw().bindValue(1, QStringLiteral("tag%1").arg(i % 50 + n));
            tag.exec();
        }
        category.raw().bindValue(0, id);
        category.raw().bindValue(1, QStringLiteral("category%1").arg(i % 7));
        category.exec();
    }
    t.commit();
}

// Builds the shell's script for scheduling. It begins a transaction, runs an update that matches
// no row, reads blog 1's editor ids in order, then writes one date per id.
QString scheduleScript(const std::vector<qint64> &ids, quint32 seed)
{
    QString s = QStringLiteral("begin;\nupdate articles set Status = Status where 0;\n"
                               "select Article_id from articles where Blog_id = 1 and Status = 'N' order by Article_id;\n");
    // The arguments match the ManageDates built in main's timed schedule run. The seed is the
    // round number in both places.
    ManageDates dates(kStart, 1, 4, 1, 3, seededRandom(seed));
    // The ids come in Article_id order and take successive NextDate values in that order.
    for (qint64 id : ids)
        s += QStringLiteral("update articles set PublishOn = %1 where Article_id = %2;\n")
                 .arg(sqlDate(dates.NextDate()))
                 .arg(id);
    return s + QStringLiteral("commit;\n");
}

// Renumbers in two passes. First, each moved post and its tags and categories go to a temporary id
// at or above temporaryBase; then each goes from its temporary id to its new id, so no new id
// meets an id not yet moved. For a swap of 7 and 9 with base 100, sorting by new id gives 9→100
// and 7→101, then 100→7 and 101→9.
QString shuffleScript(const QHash<qint64, qint64> &moves, qint64 temporaryBase)
{
    QString s = QStringLiteral(
        "begin;\nupdate articles set Status = Status where 0;\n"
        "select Article_id from articles where Blog_id = 1 and Status = 'N' order by Article_id;\n"
        "select max(id) from (select max(Article_id) as id from articles union all select max(post_id) from tags"
        " union all select max(post_id) from categories);\n");
    std::vector<std::pair<qint64, qint64>> order;  // by new id, as the command moves them
    for (auto it = moves.begin(); it != moves.end(); ++it)
        order.emplace_back(it.key(), it.value());
    // QHash order is unspecified; sorting by new id fixes the order of the statements.
    std::sort(order.begin(), order.end(), [](auto &a, auto &b) { return a.second < b.second; });
    qint64 t = temporaryBase;
    for (const auto &[from, to] : order) {
        s += QStringLiteral("update articles set Article_id = %1 where Article_id = %2 and Blog_id = 1 and Status = 'N';\n"
                            "update tags set post_id = %1 where post_id = %2;\n"
                            "update categories set post_id = %1 where post_id = %2;\n")
                 .arg(t++)
                 .arg(from);
    }
    // Restarting at temporaryBase over the unchanged order pairs each temporary id with the entry
    // that received it.
    t = temporaryBase;
    for (const auto &[from, to] : order) {
        s += QStringLiteral("update articles set Article_id = %1 where Article_id = %2;\n"
                            "update tags set post_id = %1 where post_id = %2;\n"
                            "update categories set post_id = %1 where post_id = %2;\n")
                 .arg(to)
                 .arg(t++);
    }
    return s + QStringLiteral("commit;\n");
}

// Creates two blogs. Every tenth post (i%10 == 9) goes to blog 2, and the statuses cycle N, R, P,
// P, N.
void fillPlanningBlog(int posts)
{
    Db::Transaction t;
    Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', 'XMLRPC', 'b')")).exec();
    Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', 'XMLRPC', 'b')")).exec();
    Db::Query post(
        QStringLiteral("insert into articles (Blog_id, Title, Body, Status, PublishOn) values (?, 't', 'b', ?, ?)"));
    const char *statuses[] = {"N", "R", "P", "P", "N"};
    for (int i = 0; i < posts; ++i) {
        post.raw().bindValue(0, i % 10 == 9 ? 2 : 1);
        post.raw().bindValue(1, QString::fromLatin1(statuses[i % 5]));
        // Dates over three years, every seventh day left out; a few undated.
        const int offset = (i * 37) % 1100;
        post.raw().bindValue(
            2, i % 97 == 0 || offset % 7 == 3 ? Db::dateValue(QDate()) : Db::dateValue(kToday.addDays(offset - 550)));
        post.exec();
    }
    t.commit();
}

// Builds the shell's script for the planning refresh. It empties stat and statOld, reads blog 1's
// latest date, counts undated posts not yet published, then counts posts per date for unpublished
// and published posts. Each count is followed by inserts of the points our run returned.
QString planningScript(const Planning::Figures &f)
{
    const QString counts = QStringLiteral("select PublishOn, count(*) from articles where Blog_id = 1");
    const QString dated = QStringLiteral(" and PublishOn is not null and PublishOn <> '' group by PublishOn order by 1;\n");
    QString s = QStringLiteral("begin;\ndelete from stat;\ndelete from statOld;\n"
                               "select max(PublishOn) from articles where Blog_id = 1;\n"
                               "select count(*) from articles where Blog_id = 1 and Status not in ('P')"
                               " and (PublishOn is null or PublishOn = '');\n");
    s += counts + QStringLiteral(" and Status not in ('P')") + dated;
    for (const Planning::Point &p : f.toPublish)
        s += QStringLiteral("insert into stat (date, number) values (%1, %2);\n").arg(sqlDate(p.date)).arg(p.number);
    s += counts + QStringLiteral(" and Status = 'P'") + dated;
    for (const Planning::Point &p : f.published)
        s += QStringLiteral("insert into statOld (date, number) values (%1, %2);\n").arg(sqlDate(p.date)).arg(p.number);
    return s + QStringLiteral("commit;\n");
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Missing arguments fall back to 10,000 posts to schedule and 100,000 planning posts.
    const int schedulePosts = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int planningPosts = argc > 2 ? std::atoi(argv[2]) : 100000;
    TestSupport::Sandbox box;

    // ---- Schedule and Shuffle --------------------------------------------
    box.openDatabase();
    fillScheduleBlog(schedulePosts);
    // The editor post count is used only in the report labels.
    const int editorPosts = Schedule::editorPostCount(1);
    // The ids are read once from the master. Every round's copy holds the same rows, so one list
    // serves all shell scripts.
    const std::vector<qint64> ids = [] {
        std::vector<qint64> out;
        Db::Query q(
            QStringLiteral("select Article_id from articles where Blog_id = 1 and Status = 'N' order by Article_id"));
        q.exec();
        while (q.next())
            out.push_back(q.value(0).toLongLong());
        return out;
    }();
    // One above the largest id in articles, tags and categories, so the shuffle script's temporary
    // ids collide with none of them.
    const qint64 temporaryBase =
        Db::scalar(QStringLiteral("select max(id) from (select max(Article_id) as id from articles union all"
                                  " select max(post_id) from tags union all select max(post_id) from categories)"))
            .toLongLong()
        + 1;
    Db::closeAll();  // checkpoints the file so that copies hold everything
    const QString master = box.databaseFile();

    // Starting at 1e9 lets the first round's time replace it under std::min.
    double ours = 1e9, shell = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // A fresh copy per round means every run schedules the same unscheduled posts.
        Db::open(freshCopy(master, QStringLiteral("ours")));
        ours = std::min(ours, BenchSupport::seconds([&] {
                            ManageDates dates(kStart, 1, 4, 1, 3, seededRandom(round));
                            Schedule::schedulePosts(1, dates);
                        }));
        Db::closeAll();
        shell = std::min(shell, shellSeconds(freshCopy(master, QStringLiteral("shell")), scheduleScript(ids, round)));
    }
    report(qPrintable(QStringLiteral("schedule %1 posts:").arg(editorPosts)), ours, shell);

    ours = shell = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        Db::open(freshCopy(master, QStringLiteral("ours")));
        QHash<qint64, qint64> moves;
        // Seeds 100 + round differ from the schedule seeds. The moves our run returns are replayed
        // by the shell script, so both sides renumber the same way.
        ours = std::min(ours, BenchSupport::seconds([&] { moves = Schedule::shufflePosts(1, seededRandom(100 + round)); }));
        Db::closeAll();
        shell =
            std::min(shell, shellSeconds(freshCopy(master, QStringLiteral("shell")), shuffleScript(moves, temporaryBase)));
    }
    report(qPrintable(QStringLiteral("shuffle %1 posts:").arg(editorPosts)), ours, shell);

    // ---- Planning ----------------------------------------------------------
    const QString planning = freshCopy(TestSupport::databaseTemplate(), QStringLiteral("planning"));
    Db::open(planning);
    fillPlanningBlog(planningPosts);
    Db::closeAll();
    ours = shell = 1e9;
    Planning::Figures figures;
    for (int round = 0; round < kRounds; ++round) {
        Db::open(freshCopy(planning, QStringLiteral("ours")));
        // The figures of the last round feed planningScript and the day count in the report.
        ours = std::min(ours, BenchSupport::seconds([&] { figures = Planning::refresh(1, kToday); }));
        Db::closeAll();
        shell = std::min(shell, shellSeconds(freshCopy(planning, QStringLiteral("shell")), planningScript(figures)));
    }
    report(qPrintable(QStringLiteral("planning refresh, %1 posts (%2 days):").arg(planningPosts).arg(figures.days)), ours,
           shell);
    return 0;
}
