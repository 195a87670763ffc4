// Start-up and post-list benchmarks.
//  1. The real program, started offscreen on an empty database and on one
//     with one blog of 10,000 posts (3,334 in the editor, 3,333 queued, 3,333
//     posted; 2 KB bodies): the time from launch to the first turn of its
//     event loop and its peak memory, median of several runs. Targets: the
//     start with 10,000 posts takes at most 1.10 times the empty start, its
//     peak memory at most 15 MiB more. A bare Qt WebEngine window with one
//     editable page is started the same way, for scale.
//  2. The main window in this process: switching to that blog and moving
//     through its post list (target: under 50 ms per step).
//  3. The post list's dataset on 10,000 rows: open, move (reading each row's
//     body, as the editor does), locate, against the sqlite3 shell running
//     the same statements.
// Usage: bench_startup [runs per start, default 5] [--program PATH]
//        (--program times another build of quillora, e.g. an older one, with
//        QUILLORA_DB_TEMPLATE naming its delivered database file)
//        bench_startup --bare-window      (the bare window alone)
#include "Application.h"
#include "BenchSupport.h"
#include "Schema.h"
#include "DataGrid.h"
#include "RecordingFeedback.h"
#include "TPostEditor.h"
#include "TableDataset.h"
#include "TestSupport.h"
#include "THTMLed.h"
#include "Umain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kPosts = 10000;
constexpr double kStartRatioTarget = 1.10;
constexpr double kGrowthTargetMiB = 15;
constexpr double kStepTargetMs = 50;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A body of about 2 KB in the editor's own form (so that loading it into the
// editor and reading it back leaves it unchanged).
QString body(int n)
{
    QString text;
    for (int p = 0; text.size() < 2000; ++p)
        text += QStringLiteral("<p>Paragraph %1 of post %2, a line of ordinary text to fill the body with words.</p>")
                    .arg(p)
                    .arg(n);
    return text;
}

int addBlog(const QString &title)
{
    Db::Query q(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle, BlogLink) values ('BL', 'XMLRPC', ?, "
                               "'http://127.0.0.1/')"),
                {title});
    q.exec();
    return q.lastInsertId().toInt();
}

// `posts` posts of the blog: the first third in the editor, then queued, then
// posted; the queued and posted ones dated.
void addPosts(int blogId, int posts)
{
    Db::Transaction t;
    Db::Query q(QStringLiteral("insert into articles (Blog_id, Title, Body, Status, PublishOn) values (?, ?, ?, ?, ?)"));
    const int editor = (posts + 2) / 3, queued = (posts - editor + 1) / 2;
    for (int i = 0; i < posts; ++i) {
        const char *status = i < editor ? "N" : i < editor + queued ? "R" : "P";
        int k = 0;
        for (const QVariant &v : {QVariant(blogId), QVariant(QStringLiteral("Post number %1 of the blog").arg(i)),
                                  QVariant(body(i)), QVariant(QString::fromLatin1(status)),
                                  i < editor ? QVariant() : Db::dateValue(QDate(2027, 1, 1).addDays(i % 365))})
            q.raw().bindValue(k++, v);
        q.exec();
    }
    t.commit();
}

// A working folder for the program: its database (a copy of the delivered
// file, filled by `fill`), settings and runtime folder.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::function<void()> &fill)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Database"));
        QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(file(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString db = file(QStringLiteral("Database/quilloraDB.abs"));
        QFile::copy(TestSupport::databaseTemplate(), db);
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (fill) {
            Db::open(db);
            fill();
            Db::closeAll();  // checkpoints the file
        }
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

struct StartRun {
    double seconds = 0;  // launch to the first turn of the event loop
    double peakMiB = 0;  // the process's peak resident memory by then
    double maxRssMiB = 0;  // the whole run's, by /usr/bin/time
};

bool startOnce(const ProgramFolder &folder, const QString &program, const QStringList &args, StartRun &run)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.file(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QUILLORA_SETTINGS"), folder.file(QStringLiteral("settings.ini")));
    env.insert(QStringLiteral("QUILLORA_BOX_TIMEOUT_MS"), QStringLiteral("300"));
    env.insert(QStringLiteral("QUILLORA_STARTUP_PROBE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder.path());
    const qint64 launched = monotonicNs();
    p.start(QStringLiteral("/usr/bin/time"),
            QStringList{QStringLiteral("-f"), QStringLiteral("BENCH-MAXRSS %M"), program} + args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        std::fprintf(stderr, "%s did not end within 60 s\n", qPrintable(program));
        return false;
    }
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    static const QRegularExpression probe(QStringLiteral("STARTUP-PROBE (\\d+) (\\d+)"));
    static const QRegularExpression rss(QStringLiteral("BENCH-MAXRSS (\\d+)"));
    const auto pm = probe.match(err);
    const auto rm = rss.match(err);
    if (!pm.hasMatch() || !rm.hasMatch()) {
        std::fprintf(stderr, "no start-up probe from %s:\n%s\n", qPrintable(program), qPrintable(err));
        return false;
    }
    run.seconds = (pm.captured(1).toLongLong() - launched) / 1e9;
    run.peakMiB = pm.captured(2).toDouble() / 1024;
    run.maxRssMiB = rm.captured(1).toDouble() / 1024;
    return true;
}

struct StartCase {
    const char *what;
    const ProgramFolder *folder;
    QString program;
    QStringList args;
    std::vector<double> seconds, peaks, rss;

    StartRun median() const
    {
        return {BenchSupport::median(seconds), BenchSupport::median(peaks), BenchSupport::median(rss)};
    }
    void print() const
    {
        const StartRun m = median();
        std::printf("%-44s start %.3f s, peak memory %.1f MiB at the first event (whole run %.1f MiB); median of %zu\n",
                    what, m.seconds, m.peakMiB, m.maxRssMiB, seconds.size());
    }
};

void benchStarts(const QString &self, const QString &program, int runs)
{
    std::printf("== start of %s, offscreen, to the first turn of the event loop ==\n", qPrintable(program));
    const ProgramFolder empty(nullptr);
    const ProgramFolder full([] { addPosts(addBlog(QStringLiteral("Ten thousand posts")), kPosts); });
    const ProgramFolder single([] { addPosts(addBlog(QStringLiteral("One post")), 1); });
    // One blog with one post tells the cost of showing a blog's pages apart
    // from the cost of its number of posts.
    StartCase cases[] = {
        {"empty database:", &empty, program, {}, {}, {}, {}},
        {"one blog, 10,000 posts:", &full, program, {}, {}, {}, {}},
        {"one blog, one post:", &single, program, {}, {}, {}, {}},
        {"bare WebEngine window, one editable page:", &empty, self, {QStringLiteral("--bare-window")}, {}, {}, {}}};
    // The cases take turns, so that the machine's other work weighs on each
    // alike; each case's first start is not counted (file caches, fonts).
    for (int round = 0; round <= runs; ++round) {
        for (StartCase &c : cases) {
            StartRun r;
            if (!startOnce(*c.folder, c.program, c.args, r) || round == 0)
                continue;
            c.seconds.push_back(r.seconds);
            c.peaks.push_back(r.peakMiB);
            c.rss.push_back(r.maxRssMiB);
        }
    }
    for (const StartCase &c : cases)
        c.print();
    if (cases[0].seconds.empty() || cases[1].seconds.empty() || cases[2].seconds.empty()) {
        std::printf("the program gave no start-up figures: targets not measured\n\n");
        return;
    }
    const StartRun e = cases[0].median(), f = cases[1].median(), one = cases[2].median();
    const double ratio = e.seconds > 0 ? f.seconds / e.seconds : 0;
    const double growth = f.peakMiB - e.peakMiB;
    std::printf("start ratio 10,000 posts / empty: %.3f (target <= %.2f) %s\n", ratio, kStartRatioTarget,
                ratio <= kStartRatioTarget ? "ok" : "MISSED");
    std::printf("peak memory growth: %.1f MiB (target <= %.0f MiB) %s\n", growth, kGrowthTargetMiB,
                growth <= kGrowthTargetMiB ? "ok" : "MISSED");
    std::printf("start ratio 10,000 posts / one post: %.3f, peak memory growth %.1f MiB\n\n",
                one.seconds > 0 ? f.seconds / one.seconds : 0, f.peakMiB - one.peakMiB);
    std::fflush(stdout);
}

// One user step: the call and the window's reaction to it (painting included).
double stepMs(const std::function<void()> &step)
{
    QElapsedTimer t;
    t.start();
    step();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

void reportSteps(const char *what, const std::vector<double> &ms)
{
    const double worst = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    std::printf("%-44s median %.2f ms, worst %.2f ms of %zu (target < %.0f ms) %s\n", what, BenchSupport::median(ms), worst,
                ms.size(), kStepTargetMs, worst < kStepTargetMs ? "ok" : "MISSED");
    std::fflush(stdout);
}

void benchWindow()
{
    std::printf("== main window: switching to a blog with 10,000 posts, moving through its post list ==\n");
    TestSupport::Sandbox box;
    box.openDatabase();
    addPosts(addBlog(QStringLiteral("Ten thousand posts")), kPosts);
    addPosts(addBlog(QStringLiteral("Three posts")), 9);
    TestSupport::RecordingFeedback boxes;
    const auto previous =
        ExceptionBox::setShower([](const QString &m) { std::fprintf(stderr, "error box: %s\n", qPrintable(m)); });
    {
        TfMain main;
        main.setFeedback(&boxes);
        main.setLogFolder(box.path());
        main.showMaximized();
        TPostEditor &editor = *main.postEditor;
        if (!BenchSupport::waitUntil([&] { return editor.HTMLed2->isPageReady(); }, 20000))
            std::fprintf(stderr, "the editor page did not load\n");

        std::vector<double> switches;
        for (int i = 0; i < 5; ++i) {
            stepMs([&] { main.SpeedButton5Click(); });  // to the small blog
            switches.push_back(stepMs([&] { main.SpeedButton4Click(); }));
        }
        reportSteps("switch to the blog with 10,000 posts:", switches);

        std::vector<double> moves;
        for (int i = 0; i < 100; ++i)
            moves.push_back(stepMs([&] { editor.tbArticles.next(); }));
        moves.push_back(stepMs([&] { editor.tbArticles.last(); }));
        moves.push_back(stepMs([&] { editor.tbArticles.first(); }));
        for (int row : {1700, 3000, 12}) {
            moves.push_back(stepMs([&] { editor.RxDBGrid1->setCurrentIndex(editor.RxDBGrid1->model()->index(row, 0)); }));
        }
        reportSteps("move in its post list of 3,334 posts:", moves);
        if (!boxes.texts.isEmpty())
            std::printf("(the window asked %lld questions: %s)\n", qlonglong(boxes.texts.size()),
                        qPrintable(boxes.texts.first()));
    }
    ExceptionBox::setShower(previous);
    Db::closeAll();
    std::printf("\n");
}

void reportVsShell(const char *what, double ours, double shell)
{
    std::printf("%-44s ours %.4f s, sqlite3 shell %.4f s, ratio %.2f\n", what, ours, shell, shell > 0 ? ours / shell : 0);
    std::fflush(stdout);
}

void benchDataset()
{
    std::printf("== the post list's dataset on 10,000 rows against the sqlite3 shell ==\n");
    TestSupport::Sandbox box;
    box.openDatabase();
    const int blog = addBlog(QStringLiteral("Ten thousand editor posts"));
    addPosts(blog, 3 * kPosts);  // 10,000 editor posts among 30,000
    const QString where = QStringLiteral("(Status = 'N' and Blog_id = %1)").arg(blog);
    const QString select =
        QStringLiteral(
            "select rowid, \"Article_id\", \"Blog_id\", \"Title\", \"PublishOn\", \"Status\" from \"articles\" where ")
        + where + QStringLiteral(" order by \"Article_id\", \"Blog_id\", rowid;\n");
    const auto bodyOf = [](qint64 rowid) {
        return QStringLiteral("select \"Body\", \"Source\" from \"articles\" where rowid = %1;\n").arg(rowid);
    };

    Data::TableDataset posts(QStringLiteral("articles"));
    posts.setKeyFields(QStringLiteral("Article_id;Blog_id"));
    posts.setFilter(QStringLiteral("Status = 'N' and Blog_id = ?"), {blog});
    posts.setLazyFields(QStringLiteral("Body;Source"));
    double open = 1e9;
    for (int i = 0; i < 5; ++i) {
        posts.close();
        open = std::min(open, BenchSupport::seconds([&] { posts.open(); }));
    }
    std::vector<qint64> ids;
    for (int r = 0; r < posts.rowCount(); ++r)
        ids.push_back(posts.valueAt(r, QStringLiteral("Article_id")).toLongLong());
    const QString file = box.databaseFile();
    reportVsShell(qPrintable(QStringLiteral("open (%1 rows):").arg(posts.recordCount())), open,
                  BenchSupport::shellStatementSeconds(file, select));

    qint64 bodyBytes = 0;
    const double move = BenchSupport::seconds([&] {
        posts.first();
        bodyBytes += posts.text(QStringLiteral("Body")).size();
        for (posts.next(); !posts.eof(); posts.next())
            bodyBytes += posts.text(QStringLiteral("Body")).size();
    });
    QString moves;
    for (qint64 id : ids)
        moves += bodyOf(id);  // the rowid is the key
    reportVsShell("move through every row, reading its body:", move, BenchSupport::shellStatementSeconds(file, moves));

    std::vector<qint64> wanted;
    for (size_t i = 0; i < 100; ++i)
        wanted.push_back(ids[ids.size() - 1 - (i * 97) % ids.size()]);
    const double locate = BenchSupport::seconds([&] {
        for (qint64 id : wanted) {
            posts.locate({QStringLiteral("Article_id")}, {id});
            bodyBytes += posts.text(QStringLiteral("Body")).size();
        }
    });
    QString locates;
    for (qint64 id : wanted)
        locates += QStringLiteral("select rowid from \"articles\" where ") + where
            + QStringLiteral(" and \"Article_id\" = %1;\n").arg(id) + bodyOf(id);
    reportVsShell("locate 100 keys, reading each body:", locate, BenchSupport::shellStatementSeconds(file, locates));
    posts.close();
    Db::closeAll();
    std::printf("(%lld body characters read)\n", bodyBytes);
}

int bareWindow(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setHtml(QStringLiteral("<html><body contenteditable=\"true\"><p>A post</p></body></html>"));
    view.showMaximized();
    armStartupProbe();
    return app.exec();
}

}  // namespace

int main(int argc, char **argv)
{
    // This process and the programs it starts run as the tests do.
    BenchSupport::prepareWebEngine();
    if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0)
        return bareWindow(argc, argv);
    int runs = 5;
    QString program = QStringLiteral(QUILLORA_BINARY);
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = QString::fromLocal8Bit(argv[++i]);
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuilloraApplication app(argc, argv);
    benchStarts(QCoreApplication::applicationFilePath(), program, runs);
    benchWindow();
    benchDataset();
    return 0;
}
