// Typing into a long post: the main window in this process, its editor page
// shown (offscreen). 100 letters are typed at the end of a post, then Save;
// the time runs from the first key until Save has stored the letters (checked
// in the database). A post of 2 MB of plain paragraphs, and a short post with
// a pasted picture of 2 MB (a data: address), each against a post of 20 KB,
// median of several runs; target: at most 2 times the 20 KB post. Moving to
// each post until the page shows it is timed too, against one normalisation
// of its body for scale, and 20 letters typed at a user's pace, then Save:
// the time from the last key until they are stored.
// Usage: bench_editor [runs per post, default 5]
#include "Application.h"
#include "BenchSupport.h"
#include "Database.h"
#include "EditorPageDriver.h"
#include "HtmlNormalize.h"
#include "RecordingFeedback.h"
#include "TPostEditor.h"
#include "THTMLed.h"
#include "TestSupport.h"
#include "Umain.h"

#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <vector>

namespace {

constexpr double kRatioTarget = 2.0;
constexpr int kKeys = 100;
// A user's pace: about seven keys a second.
constexpr int kPacedKeys = 20;
constexpr int kPaceMs = 150;

// A post of plain paragraphs, `size` characters or a little more, in the
// editor's own form.
QString body(qsizetype size)
{
    QString text;
    for (int p = 0; text.size() < size; ++p)
        text += QStringLiteral("<p>Paragraph %1 of a long post, a line of ordinary text with a few more words.</p>").arg(p);
    return text;
}

// A short post with a pasted screenshot: a picture of about `size`
// characters in a data: address.
QString pictureBody(qsizetype size)
{
    QString data;
    data.reserve(size);
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (qsizetype i = 0; i < size; ++i)
        data += QLatin1Char(digits[(i * 7919) % 64]);
    return QStringLiteral("<p>The screenshot:</p><p><img src=\"data:image/png;base64,") + data + QStringLiteral("\"></p>")
        + body(2000);
}

QString storedBody(int articleId)
{
    return Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {articleId}).toString();
}

struct Run {
    double typedToStored = 0;  // s, from the first key
    double lastKeyToStored = 0;  // s
    bool stored = false;
};

// Types `keys` letters at the end of the current post, one every paceMs (0:
// as fast as the window takes them), and saves it.
Run typeAndSave(TPostEditor &editor, const TestSupport::EditorPageDriver &page, int articleId, const QString &original,
                int keys, int paceMs)
{
    if (!page.caretAtEnd(60000))
        std::fprintf(stderr, "the page does not show the post\n");
    QString letters;
    for (int i = 0; i < keys; ++i)
        letters += QChar(u'a' + i % 26);
    QWidget *target = page.keyTarget();
    Run run;
    QElapsedTimer t;
    t.start();
    for (const QChar c : letters) {
        QTest::keyClick(target, c.toLatin1());
        if (paceMs > 0)
            QTest::qWait(paceMs);
        else
            QCoreApplication::processEvents();  // as the window turns between a user's keys
    }
    const qint64 lastKey = t.nsecsElapsed();
    editor.SpeedButton1->click();
    run.typedToStored = t.nsecsElapsed() / 1e9;
    run.lastKeyToStored = (t.nsecsElapsed() - lastKey) / 1e9;
    const QString expected = original.left(original.size() - 4) + letters + QStringLiteral("</p>");
    run.stored = storedBody(articleId) == expected;
    if (!run.stored)
        std::fprintf(stderr, "the letters were not stored as typed (%lld characters stored, %lld expected)\n",
                     qlonglong(storedBody(articleId).size()), qlonglong(expected.size()));
    return run;
}

}  // namespace

int main(int argc, char **argv)
{
    BenchSupport::prepareWebEngine();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuilloraApplication app(argc, argv);

    TestSupport::Sandbox box;
    box.openDatabase();
    Db::Query blog(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('BL', 'XMLRPC', 'Blog')"));
    blog.exec();
    const int blogId = blog.lastInsertId().toInt();
    struct Case {
        const char *what;
        QString body;
        int articleId = 0;
        std::vector<double> typed, moves, shown, paced;
        double normalize = 0;
        bool stored = true;
    } cases[] = {{"20 KB post:", body(20 * 1024)},
                 {"2 MB post:", body(2 * 1024 * 1024)},
                 {"2 MB picture:", pictureBody(2 * 1024 * 1024)}};
    for (Case &c : cases) {
        Db::Query post(QStringLiteral("insert into articles (Blog_id, Title, Body, Status) values (?, ?, ?, 'N')"),
                       {blogId, QString::fromLatin1(c.what), c.body});
        post.exec();
        c.articleId = post.lastInsertId().toInt();
        c.normalize = BenchSupport::seconds([&] { (void)HtmlNormalize::toDisplay(c.body); });
    }

    TestSupport::RecordingFeedback boxes;
    {
        TfMain main;
        main.setFeedback(&boxes);
        main.setLogFolder(box.path());
        main.showMaximized();
        TPostEditor &editor = *main.postEditor;
        if (!BenchSupport::waitUntil([&] { return editor.HTMLed2->isPageReady(); }, 30000)) {
            std::fprintf(stderr, "the editor page did not load\n");
            return 1;
        }
        const TestSupport::EditorPageDriver page(*editor.HTMLed2);
        std::printf("== %d letters typed at the end of a post, then Save, until the letters are stored ==\n", kKeys);
        // The posts take turns, so that the machine's other work weighs on each alike.
        for (int round = 0; round <= runs; ++round) {
            for (Case &c : cases) {
                Db::Query(QStringLiteral("update articles set Body = ? where Article_id = ?"), {c.body, c.articleId}).exec();
                editor.reloadPosts();
                // The move to the post: the window's part, then until the page shows it.
                QElapsedTimer moving;
                moving.start();
                editor.tbArticles.locate({QStringLiteral("Article_id")}, {c.articleId});
                const double move = moving.nsecsElapsed() / 1e9;
                page.evaluate(QStringLiteral("true"), 60000);
                const double shown = moving.nsecsElapsed() / 1e9;
                const Run run = typeAndSave(editor, page, c.articleId, c.body, kKeys, 0);
                c.stored = c.stored && run.stored;
                if (round == 0)
                    continue;  // caches, fonts
                c.typed.push_back(run.typedToStored);
                c.moves.push_back(move);
                c.shown.push_back(shown);
            }
        }
        // Typing at a user's pace: the page keeps up, the Save after the last key.
        for (int round = 0; round < std::max(1, runs / 2); ++round) {
            for (Case &c : cases) {
                Db::Query(QStringLiteral("update articles set Body = ? where Article_id = ?"), {c.body, c.articleId}).exec();
                editor.reloadPosts();
                editor.tbArticles.locate({QStringLiteral("Article_id")}, {c.articleId});
                const Run run = typeAndSave(editor, page, c.articleId, c.body, kPacedKeys, kPaceMs);
                c.stored = c.stored && run.stored;
                c.paced.push_back(run.lastKeyToStored);
            }
        }
        for (const Case &c : cases)
            std::printf("%-14s typed and stored %.3f s (median of %zu)%s; moving to it %.3f s (the page shows it "
                        "after %.3f s); one normalisation of its body %.3f s\n",
                        c.what, BenchSupport::median(c.typed), c.typed.size(), c.stored ? "" : ", LETTERS LOST",
                        BenchSupport::median(c.moves), BenchSupport::median(c.shown), c.normalize);
        for (const Case &c : cases)
            std::printf("%-14s %d letters a key every %d ms: stored %.3f s after the last key (median of %zu)\n", c.what,
                        kPacedKeys, kPaceMs, BenchSupport::median(c.paced), c.paced.size());
        const double shortPost = BenchSupport::median(cases[0].typed);
        for (const Case *c : {&cases[1], &cases[2]}) {
            const double ratio = shortPost > 0 ? BenchSupport::median(c->typed) / shortPost : 0;
            std::printf("ratio %s / 20 KB post: %.2f (target <= %.1f) %s\n", c->what, ratio, kRatioTarget,
                        ratio <= kRatioTarget && cases[0].stored && c->stored ? "ok" : "MISSED");
        }
        if (!boxes.texts.isEmpty())
            std::printf("(the window showed %lld boxes: %s)\n", qlonglong(boxes.texts.size()),
                        qPrintable(boxes.texts.first()));
    }
    Db::closeAll();
    return 0;
}
