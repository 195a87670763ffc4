// Normalising HTML: our normal form against the parser's own loop.
//
// Workloads: one post of about 200 KB and 1,000 small titles.
// Ours: HtmlNormalize::normalize on a QString (what the editor and the
// imports call, text conversions included).
// Baseline: gumbo alone on the same text already in UTF-8, parsed as a body
// fragment with the same options, written back by a minimal serialiser (tags
// and attributes without escaping, text as is) and freed.
// The parse alone is shown for reference. Target: ours / baseline <= 1.2.

#include "HtmlNormalize.h"

#include <gumbo.h>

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

void minimalSerialize(const GumboNode *node, std::string &out)
{
    switch (node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement &e = node->v.element;
        const char *name = gumbo_normalized_tagname(e.tag);
        out += '<';
        out += name;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
            out += ' ';
            out += a->name;
            out += "=\"";
            out += a->value;
            out += '"';
        }
        out += '>';
        for (unsigned i = 0; i < e.children.length; ++i)
            minimalSerialize(static_cast<const GumboNode *>(e.children.data[i]), out);
        out += "</";
        out += name;
        out += '>';
        break;
    }
    case GUMBO_NODE_COMMENT:
        out += "<!--";
        out += node->v.text.text;
        out += "-->";
        break;
    case GUMBO_NODE_DOCUMENT:
        break;
    default:
        out += node->v.text.text;
        break;
    }
}

GumboOptions fragmentOptions()
{
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    return options;
}

size_t gumboLoop(const std::string &utf8, bool serialize)
{
    const GumboOptions options = fragmentOptions();
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    size_t size = 0;
    if (serialize) {
        std::string out;
        out.reserve(utf8.size() + utf8.size() / 8);
        const GumboElement &root = output->root->v.element;
        for (unsigned i = 0; i < root.children.length; ++i)
            minimalSerialize(static_cast<const GumboNode *>(root.children.data[i]), out);
        size = out.size();
    }
    gumbo_destroy_output(&options, output);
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
            sink = sink + gumboLoop(t, true);
    });
    const double parseOnly = best(rounds, [&] {
        for (const std::string &t : utf8)
            sink = sink + gumboLoop(t, false);
    });
    const double ratio = ours / baseline;
    std::printf("%-12s ours %8.2f ms   gumbo parse+minimal serialise %8.2f ms   ratio %.2fx   "
                "(gumbo parse only %8.2f ms, ratio %.2fx)\n",
                name, ours, baseline, ratio, parseOnly, ours / parseOnly);
    return ratio <= 1.2;
}

} // namespace

int main()
{
    const QString post = makePost();
    std::printf("post: %lld characters; titles: 1000\n", static_cast<long long>(post.size()));
    bool ok = report("200 KB post", 15, QStringList{post});
    ok = report("1000 titles", 15, makeTitles()) && ok;
    std::printf("target ratio <= 1.20x: %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
