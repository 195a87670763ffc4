// Benchmark of a blog's synonym and link lists applied to all its posts.
//  1. 5,000 synonym terms of two words (two replacement words each) and 500
//     link rules, read from the blog's lists once, over 1,000 posts of about
//     5 KB of English HTML; against a Python script with one compiled
//     alternation per list over the same data (targets: <= 1 s for the whole
//     run and <= 1.0x the script).
//  2. The time per post at ten times the text size, which must grow about
//     ten times (linear in the length of a post).
#include "Database.h"
#include "Replacement.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <cstdio>

namespace {

// Common English words. They fill most of each post: a roll of 55 to 599 out of 1000 picks one of
// them, and the bold pieces use them too.
const QStringList kCommon{"the",    "of",    "and",   "to",    "in",    "is",    "you",   "that",   "it",   "he",    "was",
                          "for",    "on",    "are",   "as",    "with",  "his",   "they",  "at",     "be",   "this",  "have",
                          "from",   "or",    "one",   "had",   "by",    "word",  "but",   "not",    "what", "all",   "were",
                          "we",     "when",  "your",  "can",   "said",  "there", "use",   "an",     "each", "which", "she",
                          "do",     "how",   "their", "if",    "will",  "up",    "other", "about",  "out",  "many",  "then",
                          "them",   "these", "so",    "some",  "her",   "would", "make",  "like",   "him",  "into",  "time",
                          "has",    "look",  "two",   "more",  "write", "go",    "see",   "number", "no",   "way",   "could",
                          "people", "my",    "than",  "first", "water", "been",  "call",  "who",    "oil",  "its",   "now",
                          "find",   "long",  "down",  "day",   "did",   "get",   "come",  "made",   "may",  "part"};

// Syllables that are joined into made-up words. Vocabulary words and anchors are built from these
// alone, so they come out all lower case until an anchor is capitalised.
const QStringList kSyllables{"ba",  "co",  "di",  "fe",  "ga",   "hi",  "jo",  "ka",  "lu",  "me",  "no",
                             "pa",  "qui", "ro",  "sa",  "te",   "vi",  "wo",  "xa",  "ze",  "bri", "cla",
                             "dro", "fle", "gri", "pla", "stro", "tra", "mon", "ser", "tal", "ven"};

// Holds the lists for one run. The terms and links are stored in the database, and they are also
// written to TSV files for the Python script.
struct Data {
    QStringList vocabulary;
    QList<QStringList> terms;  // term, then its two words
    QList<std::pair<QString, QString>> links;
};

// Joins randomly chosen syllables. Different splits can give the same word (for example "ba"+"co"
// and "baco" from three picks cannot, but "co"+"ba" can repeat), so callers keep a set to reject
// duplicates.
QString madeWord(QRandomGenerator &random, int syllables)
{
    QString w;
    for (int i = 0; i < syllables; ++i)
        w += kSyllables.at(random.bounded(int(kSyllables.size())));
    return w;
}

Data makeLists(QRandomGenerator &random)
{
    Data d;
    QSet<QString> seen;
    // bounded(2, 4) excludes its upper bound, so each vocabulary word has 2 or 3 syllables.
    while (d.vocabulary.size() < 4000) {
        const QString w = madeWord(random, random.bounded(2, 4));
        if (!seen.contains(w)) {
            seen.insert(w);
            d.vocabulary << w;
        }
    }
    auto word = [&] { return d.vocabulary.at(random.bounded(int(d.vocabulary.size()))); };
    QSet<QString> terms;
    // Only the term text must be unique. Its two replacement words are drawn independently, so
    // they can repeat each other or a word of the term.
    while (d.terms.size() < 5000) {
        const QString term = word() + QLatin1Char(' ') + word();
        if (!terms.contains(term)) {
            terms.insert(term);
            d.terms.append({term, word(), word()});
        }
    }
    QSet<QString> anchors;
    while (d.links.size() < 500) {
        QString anchor = madeWord(random, 3);
        anchor[0] = anchor[0].toUpper();
        // Uniqueness is checked in lower case, against earlier anchors and against every
        // vocabulary word. So "Bacoti" is rejected if "bacoti" is already a vocabulary word or an
        // anchor.
        if (!anchors.contains(anchor.toLower()) && !seen.contains(anchor.toLower())) {
            anchors.insert(anchor.toLower());
            d.links.append({anchor, QStringLiteral("https://%1.example.test/page").arg(anchor.toLower())});
        }
    }
    return d;
}

// A post of about `size` characters: paragraphs of sentences of common and
// made-up words, with some of the terms and anchors, bold words and links.
QString makePost(QRandomGenerator &random, const Data &d, int size)
{
    QString post;
    post.reserve(size + 200);
    // A whole paragraph is added before the length is checked again, so a post can run past `size`
    // by up to one paragraph. The reserve is only a hint.
    while (post.size() < size) {
        post += QStringLiteral("<p>");
        const int sentences = random.bounded(3, 7);
        for (int s = 0; s < sentences; ++s) {
            const int words = random.bounded(8, 16);
            for (int w = 0; w < words; ++w) {
                // Out of 1000: 2.5% are terms, 1% anchors, 1% bold common words, 0.5% links, 0.5%
                // "&amp;", 54.5% common words and 40% vocabulary words.
                const int roll = random.bounded(1000);
                QString piece;
                if (roll < 25)
                    piece = d.terms.at(random.bounded(int(d.terms.size())))[0];
                else if (roll < 35)
                    piece = d.links.at(random.bounded(int(d.links.size()))).first;
                else if (roll < 45)
                    piece = QStringLiteral("<b>%1</b>").arg(kCommon.at(random.bounded(int(kCommon.size()))));
                else if (roll < 50)
                    piece = QStringLiteral("<a href=\"https://example.test/a\">the %1</a>")
                                .arg(d.vocabulary.at(random.bounded(int(d.vocabulary.size()))));
                else if (roll < 55)
                    piece = QStringLiteral("&amp;");
                else if (roll < 600)
                    piece = kCommon.at(random.bounded(int(kCommon.size())));
                else
                    piece = d.vocabulary.at(random.bounded(int(d.vocabulary.size())));
                // Capitalises the first word of each sentence. For "<b>" and "&amp;" the first
                // character is not a letter, so toUpper leaves it unchanged.
                if (w == 0)
                    piece[0] = piece[0].toUpper();
                post += piece;
                // Words are separated by a blank, or by ", " one time in twelve. The last word of
                // a sentence is followed by ". ".
                post += w + 1 < words ? (random.bounded(12) == 0 ? QStringLiteral(", ") : QStringLiteral(" "))
                                      : QStringLiteral(". ");
            }
        }
        post += QStringLiteral("</p>\n");
    }
    return post;
}

int storeLists(const Data &d)
{
    // Everything is inserted in one transaction that is committed once, at the end.
    Db::Transaction t;
    const int blog =
        Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', 'XMLRPC', 'b')"))
            .exec()
            .lastInsertId()
            .toInt();
    for (const QStringList &term : d.terms) {
        // The row id of each term is the key for its replacement words in replacewith.
        const int id = Db::Query(QStringLiteral("insert into replace (Blog_id, term) values (?, ?)"), {blog, term[0]})
                           .exec()
                           .lastInsertId()
                           .toInt();
        // Starts at 1 because element 0 is the term itself.
        for (int i = 1; i < term.size(); ++i)
            Db::Query(QStringLiteral("insert into replacewith (replace_id, replace) values (?, ?)"), {id, term[i]}).exec();
    }
    for (const auto &[anchor, link] : d.links)
        Db::Query(QStringLiteral("insert into links (Blog_id, anchor, link) values (?, ?, ?)"), {blog, anchor, link}).exec();
    t.commit();
    return blog;
}

// Seconds to read the lists and rewrite every post with both; the output
// length goes to `written`.
double rewriteAll(int blog, const QStringList &posts, qint64 &written)
{
    QElapsedTimer timer;
    // The timer starts before the rules are read, so reading the lists counts in the result.
    timer.start();
    const WholeWord::Rewriter synonyms = Replacement::rules(Replacement::Page::Synonyms, blog, 0, seededRandom(1));
    const WholeWord::Rewriter links = Replacement::rules(Replacement::Page::Links, blog, 0);
    written = 0;
    for (const QString &post : posts)
        written += links.apply(synonyms.apply(post)).size();
    return timer.nsecsElapsed() / 1e9;
}

double pythonRewrite(const TestSupport::Sandbox &box, const Data &d, const QStringList &posts)
{
    // terms.tsv has the term and its two words, separated by tabs. Posts are joined by the
    // character U+001E into one file.
    QFile terms(box.file(QStringLiteral("terms.tsv"))), links(box.file(QStringLiteral("links.tsv"))),
        text(box.file(QStringLiteral("posts.txt")));
    terms.open(QIODevice::WriteOnly);
    for (const QStringList &t : d.terms)
        terms.write((t.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    links.open(QIODevice::WriteOnly);
    for (const auto &[anchor, link] : d.links)
        links.write((anchor + QLatin1Char('\t') + link + QLatin1Char('\n')).toUtf8());
    text.open(QIODevice::WriteOnly);
    text.write(posts.join(QChar(0x1e)).toUtf8());
    // The files are closed before the script starts, so it reads their full contents.
    terms.close();
    links.close();
    text.close();
    QProcess p;
    p.start(TestSupport::python(), {QStringLiteral(QUILLORA_BENCH_DIR "/replace_baseline.py"), box.path()});
    // -1 waits with no time limit.
    p.waitForFinished(-1);
    const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
    // The script's first space-separated field on stdout is taken as seconds. If it is missing or
    // not a number, this gives 0.
    return out.value(0).toDouble();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    TestSupport::Sandbox box;
    box.openDatabase();
    // A fixed seed gives the same lists and posts on every run, and the script receives this same
    // data.
    QRandomGenerator random(42);
    const Data d = makeLists(random);
    const int blog = storeLists(d);
    QStringList posts, large;
    qint64 chars = 0;
    for (int i = 0; i < count; ++i) {
        posts << makePost(random, d, 5000);
        chars += posts.last().size();
    }
    // There are count/10 posts of 50,000 characters each, so the large set holds about as much
    // text as the small one.
    for (int i = 0; i < count / 10; ++i)
        large << makePost(random, d, 50000);

    qint64 written = 0;
    // The time of this warm-up is discarded, and `written` is overwritten by the next call.
    rewriteAll(blog, posts.mid(0, 20), written);  // warm-up
    const double ours = rewriteAll(blog, posts, written);
    const double python = pythonRewrite(box, d, posts);
    std::printf("lists: %lld terms, %lld links; %d posts, %.1f KB each on average\n", qlonglong(d.terms.size()),
                qlonglong(d.links.size()), count, chars / 1024.0 / count);
    std::printf("rewrite: ours %.3f s (target <= 1 s), Python re %.3f s, ratio %.3f (target <= 1.0)\n", ours, python,
                ours / python);
    qint64 largeWritten = 0;
    const double big = rewriteAll(blog, large, largeWritten);
    // Milliseconds per post. For example, 0.8 s over 1000 posts is 0.8 ms; 0.8 s over 100 large
    // posts is 8 ms, a ratio of 10.
    const double perSmall = ours / count * 1e3, perLarge = big / large.size() * 1e3;
    std::printf("per post: %.3f ms at 5 KB, %.3f ms at 50 KB: %.1fx for 10x the text (linear: about 10x)\n", perSmall,
                perLarge, perLarge / perSmall);
    // Returns 0 whatever the timings; the targets are only printed.
    return 0;
}
