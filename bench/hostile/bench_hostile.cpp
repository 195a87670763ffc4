// What hostile WordPress replies cost: time and peak memory of each case,
// run in a process of its own so that each peak is its own.
//
//   tree     the category tree text of 100,000 categories with hostile ids:
//            all of one id naming itself as parent, a chain 100,000 deep,
//            and ids drawn at random from 100 values with random parents
//   deep     a reply nested 200,000 levels deep (about 4 MB) to Login and
//            NewPost, from a loopback server
//   endless  an endless 200 reply to Login, from a loopback server
//   wide     a getCategories reply just under the 16 MiB limit: 60,000
//            categories, ids repeated and parents at random, through the
//            whole connector (reply, parse, tree text)
//   fault    a fault string of 15 MiB to Login, from a loopback server: the
//            box shows a short text
//   blogger  a created-entry (201) reply of 16 MiB made of 380,000 content
//            pieces, through the Blogger connector's post (cut, read), from
//            the loopback Blogger server
//
// Targets: each case under 2 s and under 128 MB of peak memory (for the
// tree, the memory the text builds add to that of the lists they read).
//
//   bench_hostile            runs every case
//   bench_hostile <case>     runs one case (what the first form starts)
#include "Blogger.h"
#include "BloggerFixture.h"
#include "Feedback.h"
#include "WordPress.h"
#include "WordPressPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr double MaxSeconds = 2.0;
constexpr long MaxPeakMb = 128;
long s_baseMb = 0;  // memory of a case's input, not counted

long peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::vector<WpCategory> categories(int n, const std::function<void(int, WpCategory &)> &fill)
{
    std::vector<WpCategory> list{size_t(n)};
    for (int i = 0; i < n; ++i) {
        list[size_t(i)].categoryName = QStringLiteral("Category %1").arg(i);
        fill(i, list[size_t(i)]);
    }
    return list;
}

// Seconds the case took; prints what it found.
double treeCase()
{
    const int n = 100000;
    SilentFeedback quiet;
    QRandomGenerator random(12345);
    const std::vector<std::vector<WpCategory>> lists = {
        categories(n,
                   [](int i, WpCategory &c) {
                       c.categoryId = QStringLiteral("7");
                       c.parentId = i == 0 ? QStringLiteral("0") : QStringLiteral("7");
                   }),
        categories(n,
                   [](int i, WpCategory &c) {
                       c.categoryId = QString::number(i + 1);
                       c.parentId = QString::number(i);
                   }),
        categories(n,
                   [&](int i, WpCategory &c) {
                       c.categoryId = QString::number(random.bounded(100));
                       c.parentId = i % 50 == 0 ? QStringLiteral("0") : QString::number(random.bounded(100));
                   }),
    };
    const long before = peakMb();
    QElapsedTimer timer;
    timer.start();
    qint64 chars = 0;
    for (const auto &list : lists) {
        TdmWordPress wp(1, QStringLiteral("127.0.0.1"), QStringLiteral("/xmlrpc.php"), 80, false, quiet);
        wp.categories() = list;
        chars += wp.CategoriesText().size();
    }
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("tree: 3 lists of %d categories (%ld MB), %lld characters of text\n", n, before,
                static_cast<long long>(chars));
    s_baseMb = before;
    return seconds;
}

// Seconds of a Login (and, with post, a NewPost) against a server that gives
// answer; the text of the post's error in postError. Far over the target when
// the login went through.
double loginAgainst(const QByteArray &answer, bool post, QString &postError)
{
    RawServer server(answer);
    SilentFeedback quiet;
    TdmWordPress wp(1, QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("/xmlrpc.php"), 80, false, quiet);
    QElapsedTimer timer;
    timer.start();
    QString name;
    const bool logged = wp.Login(QStringLiteral("u"), QStringLiteral("p"), name);
    if (post) {
        try {
            wp.NewPost(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("B"), {}, {}, nullptr,
                       {});
        } catch (const std::exception &e) {
            postError = exceptionMessage(e);
        }
    }
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("login %s\n", logged ? "accepted (wrong)" : "refused");
    return logged ? 1e9 : seconds;
}

double deepCase()
{
    QByteArray deep = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<methodResponse><params><param>";
    deep += QByteArray("<value><array><data>").repeated(200000);
    std::printf("deep: %lld bytes, ", static_cast<long long>(deep.size()));
    QString error;
    const double seconds = loginAgainst(deep, true, error);
    std::printf("deep: post: %s\n", qPrintable(error));
    return seconds;
}

double endlessCase()
{
    std::printf("endless: ");
    QString unused;
    return loginAgainst(RawServer::endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<methodResponse>"), false, unused);
}

double faultCase()
{
    const QByteArray answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<methodResponse><fault><value><struct>"
                              "<member><name>faultString</name><value><string>"
        + QByteArray(15 * 1024 * 1024, 'F') + "</string></value></member></struct></value></fault></methodResponse>";
    RawServer server(answer);
    qsizetype shown = 0;
    struct Boxes : SilentFeedback {
        qsizetype *longest;
        int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
        {
            *longest = std::max(*longest, text.size());
            return SilentFeedback::message(text, caption, icon, buttons);
        }
    } boxes;
    boxes.longest = &shown;
    TdmWordPress wp(1, QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("/xmlrpc.php"), 80, false, boxes);
    s_baseMb = peakMb();
    QElapsedTimer timer;
    timer.start();
    QString name;
    const bool logged = wp.Login(QStringLiteral("u"), QStringLiteral("p"), name);
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("fault: %lld bytes, login %s, box of %lld characters\n", static_cast<long long>(answer.size()),
                logged ? "accepted (wrong)" : "refused", static_cast<long long>(shown));
    return logged || shown > 1000 ? 1e9 : seconds;
}

double wideCase()
{
    QRandomGenerator random(777);
    QByteArray reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<?xml version=\"1.0\"?><methodResponse><params>"
                       "<param><value><array><data>";
    const int n = 60000;
    for (int i = 0; i < n; ++i) {
        const QByteArray id = QByteArray::number(random.bounded(1000));
        const QByteArray parent = i % 100 == 0 ? QByteArray("0") : QByteArray::number(random.bounded(1000));
        reply += "<value><struct><member><name>categoryId</name><value><int>" + id
            + "</int></value></member><member><name>parentId</name><value><int>" + parent
            + "</int></value></member><member><name>categoryName</name><value><string>Category " + QByteArray::number(i)
            + "</string></value></member></struct></value>";
    }
    reply += "</data></array></value></param></params></methodResponse>";
    RawServer server(reply);
    SilentFeedback quiet;
    TdmWordPress wp(1, QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("/xmlrpc.php"), 80, false, quiet);
    s_baseMb = peakMb();
    QElapsedTimer timer;
    timer.start();
    QString tree;
    const bool read = wp.GetCategories(QStringLiteral("u"), QStringLiteral("p"), tree);
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("wide: %lld bytes, %s, %lld characters of text\n", static_cast<long long>(reply.size()),
                read ? "read" : "refused (wrong)", static_cast<long long>(tree.size()));
    return read ? seconds : 1e9;
}

double bloggerCase()
{
    TestSupport::Sandbox box(false);
    BloggerTesting::BloggerServer server(box);
    QString reply = QStringLiteral("<?xml version='1.0'?><entry xmlns='http://www.w3.org/2005/Atom'><id>tag:x</id>");
    const int pieces = 380000;
    reply.reserve(16 * 1024 * 1024);
    for (int i = 0; i < pieces; ++i)
        reply += QStringLiteral("<content type='html'>piece %1</content>").arg(i);
    reply += QStringLiteral("<title>Created</title></entry>");
    server.setAnswer(QStringLiteral("/feeds/1001/posts/default"), 201, reply);
    struct : SilentFeedback {
        int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
        {
            std::printf("blogger: box: %s\n", qPrintable(text.left(300)));
            return SilentFeedback::message(text, caption, icon, buttons);
        }
    } quiet;
    TdmBlogger blogger(7, quiet);
    blogger.authToken = BloggerTesting::kToken;
    s_baseMb = peakMb();
    QElapsedTimer timer;
    timer.start();
    const int posted = blogger.PostEntry(server.postUrl(), QStringLiteral("T"), QStringLiteral("B"), {}, QDate());
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("blogger: %lld characters, %d pieces, %s\n", static_cast<long long>(reply.size()), pieces,
                posted == 1 ? "posted" : "not posted (wrong)");
    return posted == 1 ? seconds : 1e9;
}

int runOne(const QString &which)
{
    QTemporaryDir dir;
    qputenv("QUILLORA_SETTINGS", dir.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    // The connector writes its request and fault files into the working folder.
    QDir::setCurrent(dir.path());
    double seconds = 0;
    if (which == QLatin1String("tree"))
        seconds = treeCase();
    else if (which == QLatin1String("deep"))
        seconds = deepCase();
    else if (which == QLatin1String("endless"))
        seconds = endlessCase();
    else if (which == QLatin1String("wide"))
        seconds = wideCase();
    else if (which == QLatin1String("fault"))
        seconds = faultCase();
    else if (which == QLatin1String("blogger"))
        seconds = bloggerCase();
    else
        return 2;
    const long peak = peakMb() - s_baseMb;
    const bool ok = seconds <= MaxSeconds && peak <= MaxPeakMb;
    std::printf("%s: %.3f s, peak %ld MB (targets %.1f s, %ld MB) %s\n", qPrintable(which), seconds, peak, MaxSeconds,
                MaxPeakMb, ok ? "OK" : "MISSED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        return runOne(QString::fromLocal8Bit(argv[1]));
    int failed = 0;
    for (const char *which : {"tree", "deep", "endless", "wide", "fault", "blogger"}) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QCoreApplication::applicationFilePath(), {QLatin1String(which)});
        if (!one.waitForFinished(120000) || one.exitStatus() != QProcess::NormalExit || one.exitCode() != 0)
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
