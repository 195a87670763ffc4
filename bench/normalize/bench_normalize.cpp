// Normalising HTML: our normal form against the parser's own loop.
//
// Workloads: one post of about 200 KB and 1,000 small titles.
// Ours: HtmlNormalize::normalize on a QString (what the editor and the
// imports call, text conversions included).
// Baseline: libxml2's HTML parser alone on the same text already in UTF-8,
// parsed with the same options, written back by libxml2's own HTML
// serialiser and freed.
// The parse alone is shown for reference. Target: ours / baseline <= 1.0.

#include "HtmlNormalize.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

QString makePost()
{
    const QString block = QStringLiteral(
        "<h2>Section %1: caf\u00e9 &amp; cr\u00e8me</h2>\n"
        "<p class=\"intro\">Lorem ipsum <b>dolor</b> sit amet, <a href=\"https://example.com/p?id=%1&amp;x=2\" "
        "title=\"Say &quot;hi&quot;\">consectetur</a> adipiscing elit &mdash; sed do eiusmod tempor&nbsp;incididunt "
        "ut labore et dolore magna aliqua. \u65e5\u672c\u8a9e \u00fcber <i>Stra\u00dfe</i>.<br>\n"
        "<img src=\"https://img.example.com/%1.jpg\" alt=\"Picture %1\" width=\"300\" height=\"200\"></p>\n"
        "<ul><li>One<li>Two <em>items</em><li>Three</ul>\n"
        "<div class=\"wp-caption\"><iframe width=\"560\" height=\"315\" src=\"https://video.example.com/embed/%1\" "
        "frameborder=\"0\" allowfullscreen></iframe></div>\n"
        "<table><tr><td>a<td>b</tr></table><!-- note %1 -->\n");
    QString post;
    for (int i = 0; post.size() < 200 * 1024; ++i)
        post += block.arg(i);
    return post;
}

QStringList makeTitles()
{
    QStringList titles;
    for (int i = 0; i < 1000; ++i)
        titles << QStringLiteral("Post %1: Tom &amp; Jerry \u2013 <b>best</b> tips for caf\u00e9s").arg(i);
    return titles;
}

// The parser's own loop: libxml2 parses the text as the editor's
// normaliser does (inside <html><body>, the same options) and, when asked,
// writes the document back with its own HTML serialiser.
size_t parserLoop(const std::string &utf8, bool serialize)
{
    const std::string text = "<html><body>" + utf8;
    htmlDocPtr doc = htmlReadMemory(text.data(), int(text.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                        | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
    size_t size = 0;
    if (serialize && doc) {
        xmlChar *out = nullptr;
        int length = 0;
        htmlDocDumpMemory(doc, &out, &length);
        size = size_t(length);
        xmlFree(out);
    }
    xmlFreeDoc(doc);
    return size;
}

// Best of several rounds, in milliseconds.
double best(int rounds, const std::function<void()> &work)
{
    double bestMs = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        bestMs = std::min(bestMs, timer.nsecsElapsed() / 1e6);
    }
    return bestMs;
}

volatile size_t sink = 0;

bool report(const char *name, int rounds, const QStringList &texts)
{
    std::vector<std::string> utf8;
    for (const QString &t : texts)
        utf8.push_back(t.toStdString());

    const double ours = best(rounds, [&] {
        for (const QString &t : texts)
            sink = sink + size_t(HtmlNormalize::normalize(t).size());
    });
    const double baseline = best(rounds, [&] {
        for (const std::string &t : utf8)
            sink = sink + parserLoop(t, true);
    });
    const double parseOnly = best(rounds, [&] {
        for (const std::string &t : utf8)
            sink = sink + parserLoop(t, false);
    });
    const double ratio = ours / baseline;
    std::printf("%-12s ours %8.2f ms   libxml2 parse+own serialise %8.2f ms   ratio %.2fx   "
                "(libxml2 parse only %8.2f ms, ratio %.2fx)\n",
                name, ours, baseline, ratio, parseOnly, ours / parseOnly);
    return ratio <= 1.0;
}

}  // namespace

int main()
{
    const QString post = makePost();
    std::printf("post: %lld characters; titles: 1000\n", static_cast<long long>(post.size()));
    bool ok = report("200 KB post", 15, QStringList{post});
    ok = report("1000 titles", 15, makeTitles()) && ok;
    std::printf("target ratio <= 1.00x: %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
