// Random tag soup through the HTML normaliser: a program, not a test.
//
//   fuzz_normalize [inputs [seed]]      (default 200000 inputs, seed 1)
//   fuzz_normalize --show SEED INPUT    one input as a C literal, with its normal forms
//
// Each input is a random mix of start and end tags (HTML, table, form,
// formatting, raw-text and foreign elements, the document's own html, head
// and body), attributes (event handlers, script addresses, the editor's inert
// prefix, quotes and entities), text (entities, line breaks, NUL and other
// controls, non-ASCII, malformed UTF-8), comments, processing instructions,
// CDATA and doctype pieces. For every input the normal form is taken, then
// the normal form of the normal form, and the display copy and its way back
// are made.
//
// The inputs run in a child process; when it dies (an assertion that aborts,
// a crash) the input it was working on is reported and a new child goes on
// with the next one. Reported: inputs that end the process, inputs whose
// normal form changes when normalised again, inputs that read otherwise when
// the text is crowded (see crowdedReadsTheSame), and the slowest input. The
// exit code is 1 when anything but the timing was found.
//
// Then the hostile texts, each with its time against a plain post of 5 MB.
// Target for those marked held: each under 1 s and at most 3x the plain post.

#include "HtmlNormalize.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// the inputs

const char *const elements[] = {
    "html",
    "head",
    "body",
    "title",
    "meta",
    "link",
    "base",
    "style",
    "script",
    "noscript",
    "template",
    "p",
    "div",
    "span",
    "a",
    "b",
    "i",
    "em",
    "strong",
    "u",
    "s",
    "font",
    "nobr",
    "big",
    "small",
    "code",
    "h1",
    "h2",
    "h3",
    "h6",
    "ul",
    "ol",
    "li",
    "dl",
    "dt",
    "dd",
    "pre",
    "listing",
    "textarea",
    "xmp",
    "plaintext",
    "blockquote",
    "center",
    "table",
    "caption",
    "colgroup",
    "col",
    "thead",
    "tbody",
    "tfoot",
    "tr",
    "td",
    "th",
    "form",
    "input",
    "button",
    "select",
    "option",
    "optgroup",
    "label",
    "fieldset",
    "legend",
    "img",
    "br",
    "hr",
    "wbr",
    "iframe",
    "frame",
    "frameset",
    "noframes",
    "object",
    "embed",
    "param",
    "source",
    "track",
    "video",
    "audio",
    "map",
    "area",
    "applet",
    "marquee",
    "isindex",
    "keygen",
    "svg",
    "foreignobject",
    "desc",
    "lineargradient",
    "path",
    "g",
    "math",
    "mi",
    "mo",
    "mtext",
    "annotation-xml",
    "custom-tag",
    "x:y",
    "sub",
    "sup",
    "ruby",
    "rt",
    "rp",
    "details",
    "summary",
    "section",
    "article",
    "nav",
    "figure",
    "figcaption",
    "main",
    "header",
    "footer",
    "menu",
    "dir",
};

const char *const attributeNames[] = {
    "class",
    "id",
    "href",
    "src",
    "style",
    "title",
    "alt",
    "width",
    "height",
    "onclick",
    "onload",
    "onerror",
    "srcdoc",
    "http-equiv",
    "content",
    "action",
    "formaction",
    "xlink:href",
    "viewbox",
    "data-x",
    "data-quillora-off-href",
    "data-quillora-off-onclick",
    "encoding",
    "type",
    "value",
    "name",
    "allowfullscreen",
    "selected",
    "checked",
    "colspan",
    "ONCLICK",
    "Href",
    "_x",
    "a.b",
};

const char *const attributeValues[] = {
    "",
    "x",
    "https://example.com/a?b=1&amp;c=2",
    "javascript:alert(1)",
    " JaVa\tScript:x",
    "vbscript:y",
    "data:text/html,<b>x</b>",
    "text/html",
    "0 0 10 10",
    "say \"hi\"",
    "it's",
    "&lt;&gt;&amp;&quot;",
    "&nbsp;",
    "\xE2\x80\x93",
    "a\nb",
    "a\r\nb",
    "\xFF",
    "<",
    ">",
    "&",
    "&#0;",
    "&#x10FFFF;",
    "&bogus;",
};

const char *const texts[] = {
    "text",
    " ",
    "\n",
    "\r\n",
    "\r",
    "\t",
    "a < b",
    "a > b",
    "&",
    "&amp;",
    "&lt;",
    "&gt;",
    "&nbsp;",
    "&copy;",
    "&hellip;",
    "&#65;",
    "&#x42;",
    "&#0;",
    "&#x110000;",
    "&#xD800;",
    "&bogus;",
    "&amp",
    "Caf\xC3\xA9",
    "\xE6\x97\xA5\xE6\x9C\xAC",
    "\xF0\x9F\x98\x80",
    "\xC3\x28",
    "\xFF\xFE",
    "\xED\xA0\x80",
    "\xEF\xBF\xBE",
    "" /* a NUL */,
    "\x01",
    "\x0B",
    "\f",
    "\x7F",
    "\xC2\x85",
    "]]>",
    "--",
    "-->",
    "'",
    "\"",
    "=",
    "/",
    "?",
    "!",
};

const char *const pieces[] = {
    "<!--",
    "-->",
    "<!-- c -->",
    "<!---->",
    "<!-->",
    "<!--->",
    "<!-- a -- b -->",
    "<?php echo 1; ?>",
    "<?xml version=\"1.0\"?>",
    "<![CDATA[x<y]]>",
    "<!DOCTYPE html>",
    "<!doctype>",
    "<",
    "</",
    "<>",
    "</>",
    "/>",
    "<!",
    "<?",
    "</ x>",
    "< p>",
    "<p/>",
    "<br/>",
    "</br>",
    "</p>",
    "<a <b>",
    "<p =x>",
    "<p a=\"unclosed>",
    "<p a='x' a='y'>",
    "<script>if (a < b) {}</script>",
    "<style>p > a {}</style>",
    "</script>",
    "</style>",
    "<textarea>\n\nx</textarea>",
    "<pre>\n\nline</pre>",
    "<math><html><mi><table></table><head></head><body></body></mi></html></math>",
    "<math><html><mi><table></table>",
    "<form>b</form>",
    "<table>x<tr><td>a<td>b</table>",
    "<b><i>x</b>y</i>",
    "<a href=1><a href=2>n</a></a>",
    "<select><option>1<option>2</select>",
};

class Generator {
public:
    explicit Generator(std::uint64_t seed) : m_random(seed) {}

    std::string input()
    {
        std::string out;
        const int tokens = pick(20) == 0 ? int(pick(400)) + 1 : int(pick(40)) + 1;
        for (int t = 0; t < tokens; ++t)
            token(out);
        return out;
    }

private:
    unsigned pick(unsigned n) { return unsigned(m_random() % n); }
    template <size_t N>
    const char *any(const char *const (&list)[N])
    {
        return list[pick(N)];
    }

    void name(std::string &out)
    {
        std::string n = any(elements);
        if (pick(6) == 0)
            for (char &c : n)
                c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        out += n;
    }

    void token(std::string &out)
    {
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: {
            out += '<';
            name(out);
            const unsigned attributes = pick(4) == 0 ? pick(5) : 0;
            for (unsigned a = 0; a < attributes; ++a) {
                out += pick(8) == 0 ? "\n" : " ";
                out += any(attributeNames);
                switch (pick(4)) {
                case 0:
                    break;  // bare
                case 1:
                    out += "=\"";
                    out += any(attributeValues);
                    out += '"';
                    break;
                case 2:
                    out += "='";
                    out += any(attributeValues);
                    out += '\'';
                    break;
                default:
                    out += '=';
                    out += any(attributeValues);
                    break;
                }
            }
            out += pick(10) == 0 ? "/>" : ">";
            break;
        }
        case 3:
        case 4:
            out += "</";
            name(out);
            out += '>';
            break;
        case 5:
        case 6:
        case 7: {
            const std::string_view text = any(texts);
            out += text.empty() ? std::string_view("\0", 1) : text;
            break;
        }
        default:
            out += any(pieces);
            break;
        }
    }

    std::mt19937_64 m_random;
};

std::string printable(const std::string &text, size_t limit = 400)
{
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || c >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    if (out.size() >= limit)
        out += "...";
    return out;
}

// ---------------------------------------------------------------------------
// the child's findings, shared with the parent

struct Shared {
    long current;  // the input being worked on
    long done;  // inputs finished
    long unstable;  // inputs whose normal form changed again
    long firstUnstable[8];  // their numbers
    long crowdedDiffers;  // inputs read otherwise when the text is crowded
    long firstCrowded[8];
    double slowestMs;
    long slowest;
};

std::string inputNumber(std::uint64_t seed, long index)
{
    Generator g(seed * 1000003u + std::uint64_t(index));
    return g.input();
}

// A tag with a given number of attributes: past the normaliser's bound for
// one tag, the whole text is read the crowded way (names and attributes
// handed to the parser rewritten), which must give the same normal form.
std::string attributeTail(int attributes)
{
    std::string tail = "<br";
    for (int i = 0; i < attributes; ++i)
        tail += " z" + std::to_string(i) + "=\"1\"";
    return tail + ">";
}

// Elements of distinct names: past the normaliser's bound, later names the
// parser does not know are handed to it under stand-ins.
std::string namesHead(int names)
{
    std::string head;
    for (int i = 0; i < names; ++i)
        head += "<y" + std::to_string(i) + "></y" + std::to_string(i) + ">";
    return head;
}

// Whether text reads the same crowded as not: crowded by the attributes of
// one tag after it, and by the names before it.
bool crowdedReadsTheSame(const std::string &text)
{
    static const std::string fewNames = namesHead(10);
    static const std::string manyNames = namesHead(1001);
    const std::string plainNames = HtmlNormalize::normalizeUtf8(fewNames + text);
    if (plainNames.compare(0, fewNames.size(), fewNames) == 0
        && HtmlNormalize::normalizeUtf8(manyNames + text) != manyNames + plainNames.substr(fewNames.size()))
        return false;

    static const std::string plain = attributeTail(100);
    static const std::string crowded = attributeTail(130);
    static const std::string last = " z99=\"1\"";
    static const std::string more = crowded.substr(plain.size() - 1, crowded.size() - plain.size());
    std::string expected = HtmlNormalize::normalizeUtf8(text + plain);
    const size_t at = expected.rfind(last);
    if (at == std::string::npos)
        return true;  // the tail is not read as it is written (it ends inside a value and the like)
    expected.insert(at + last.size(), more);
    return HtmlNormalize::normalizeUtf8(text + crowded) == expected;
}

void runChild(Shared *shared, std::uint64_t seed, long from, long count)
{
    for (long i = from; i < count; ++i) {
        shared->current = i;
        const std::string in = inputNumber(seed, i);
        const auto start = std::chrono::steady_clock::now();
        const std::string once = HtmlNormalize::normalizeUtf8(in);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::string twice = HtmlNormalize::normalizeUtf8(once);
        const std::string display = HtmlNormalize::normalizeUtf8(in, HtmlNormalize::Form::Display);
        (void)HtmlNormalize::normalizeUtf8(display, HtmlNormalize::Form::FromDisplay);
        if (!crowdedReadsTheSame(in)) {
            if (shared->crowdedDiffers < 8)
                shared->firstCrowded[shared->crowdedDiffers] = i;
            ++shared->crowdedDiffers;
        }
        if (twice != once) {
            if (shared->unstable < 8)
                shared->firstUnstable[shared->unstable] = i;
            ++shared->unstable;
        }
        if (ms > shared->slowestMs) {
            shared->slowestMs = ms;
            shared->slowest = i;
        }
        shared->done = i + 1;
    }
}

// An input as a C string literal (for a table of test cases).
std::string literal(const std::string &text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X\"\"", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Large texts built to find the parser's slow paths.
struct Hostile {
    const char *name;
    std::string text;
    bool held = false;  // held to the time target
};

std::string repeated(const std::string &piece, int times)
{
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::vector<Hostile> hostileInputs()
{
    std::string attributes = "<p";
    for (int i = 0; i < 50000; ++i)
        attributes += " a" + std::to_string(i) + "=1";
    attributes += ">x</p>";
    // Names the parser keeps in its dictionary, each one new.
    std::string names;
    for (int i = 0; i < 640000; ++i)
        names += "<e" + std::to_string(i) + ">";
    // Attributes without blanks between them: one word to a reader that
    // splits at blanks.
    std::string packed = "<p ";
    for (int i = 0; i < 80000; ++i)
        packed += "a" + std::to_string(i) + "=\"v\"";
    packed += ">x</p>";
    while (packed.size() < 5000000)
        packed += "<p>" + std::string(998, 'x') + "</p>";
    return {
        {"1,000,000 nested <div>", repeated("<div>", 1000000)},
        {"100,000 <div> then 100,000 unmatched </x>", repeated("<div>", 100000) + repeated("</x>", 100000)},
        {"50,000 <font> then 50,000 </b>", repeated("<font>", 50000) + repeated("</b>", 50000)},
        {"50,000 <div> then 50,000 <body>", repeated("<div>", 50000) + repeated("<body>", 50000)},
        {"100,000 <wbr> then 100,000 </x>", repeated("<wbr>", 100000) + repeated("</x>", 100000)},
        {"one tag with 50,000 attributes", attributes},
        {"3,000,000 '<'", std::string(3000000, '<')},
        {"1,000,000 '<p>&'", repeated("<p>&", 1000000)},
        {"20 MB of text in one <p>", "<p>" + std::string(20000000, 'x')},
        {"20 MB attribute value", "<a href=\"" + std::string(20000000, 'x')},
        {"2,000,000 '&amp;'", repeated("&amp;", 2000000)},
        {"100,000 table rows", "<table>" + repeated("<tr><td>a<td>b", 100000)},
        {"an unclosed comment of 3 MB", "<!--" + std::string(3000000, '-')},
        {"200,000 comments", repeated("<!-- c -->x", 200000)},
        {"100,000 nested <table><tr><td>", repeated("<table><tr><td>", 100000)},
        {"640,000 distinct element names", names, true},
        {"80,000 attributes without blanks, 5 MB", packed, true},
    };
}

struct HostileResult {
    double ms;
    bool stable;
    size_t size;
};

// A plain post of 5 MB: headings, paragraphs with links, pictures and
// entities, lists.
std::string plainPost()
{
    std::string post;
    for (int i = 0; post.size() < 5000000; ++i) {
        const std::string n = std::to_string(i);
        post += "<h2>Part " + n + "</h2>\n<p>Some <b>bold</b> and <i>slanted</i> words, a <a href=\"https://example.com/" + n
            + "?a=1&amp;b=2\">link</a> &amp; caf\xC3\xA9 &ndash; more text that runs on for a while.<br>\n"
              "<img src=\"https://img.example.com/"
            + n
            + ".jpg\" alt=\"Picture\" width=\"300\"></p>\n"
              "<ul><li>one</li><li>two</li></ul>\n";
    }
    return post;
}

// The best of rounds timed normal forms of text, in milliseconds.
double bestMs(const std::string &text, int rounds, std::string *out = nullptr)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        std::string once = HtmlNormalize::normalizeUtf8(text);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (out)
            *out = std::move(once);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--show") == 0) {
        // fuzz_normalize --show SEED INPUT: the input, its normal form and that one's
        const std::string in = inputNumber(std::strtoull(argv[2], nullptr, 10), std::atol(argv[3]));
        const std::string once = HtmlNormalize::normalizeUtf8(in);
        std::printf("input: %s\nonce:  %s\ntwice: %s\n", literal(in).c_str(), literal(once).c_str(),
                    literal(HtmlNormalize::normalizeUtf8(once)).c_str());
        return 0;
    }
    const long count = argc > 1 ? std::atol(argv[1]) : 200000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    auto *shared =
        static_cast<Shared *>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) {
        std::perror("mmap");
        return 2;
    }
    *shared = Shared{};
    shared->slowest = -1;

    std::vector<std::pair<long, int>> endings;  // input, signal
    const auto started = std::chrono::steady_clock::now();
    long next = 0;
    while (next < count) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 2;
        }
        if (child == 0) {
            runChild(shared, seed, next, count);
            _exit(0);
        }
        // An input that takes longer than HangSeconds counts as a hang: the
        // child is ended and the next one goes on after it.
        constexpr double HangSeconds = 10;
        int status = 0;
        long watched = -1;
        auto since = std::chrono::steady_clock::now();
        bool hung = false;
        while (waitpid(child, &status, WNOHANG) == 0) {
            usleep(20000);
            if (shared->current != watched) {
                watched = shared->current;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count() > HangSeconds) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                hung = true;
                break;
            }
        }
        if (!hung && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            break;
        const int signal = hung ? 0 : WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
        endings.emplace_back(shared->current, signal);
        next = shared->current + 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("inputs: %ld (seed %llu) in %.1f s\n", count, static_cast<unsigned long long>(seed), seconds);
    std::printf("inputs that ended the process or hung: %zu\n", endings.size());
    for (const auto &[index, signal] : endings)
        std::printf("  #%ld (%s %d): %s\n", index, signal ? "signal" : "hung", signal,
                    printable(inputNumber(seed, index)).c_str());
    std::printf("inputs whose normal form changed when normalised again: %ld\n", shared->unstable);
    for (long k = 0; k < shared->unstable && k < 8; ++k) {
        const long index = shared->firstUnstable[k];
        const std::string in = inputNumber(seed, index);
        const std::string once = HtmlNormalize::normalizeUtf8(in);
        const std::string twice = HtmlNormalize::normalizeUtf8(once);
        size_t at = 0;
        while (at < once.size() && at < twice.size() && once[at] == twice[at])
            ++at;
        const size_t from = at > 80 ? at - 80 : 0;
        std::printf("  #%ld, first difference at byte %zu\n    input: %s\n    once:  ...%s\n    twice: ...%s\n", index, at,
                    printable(in, 1000).c_str(), printable(once.substr(from), 200).c_str(),
                    printable(twice.substr(from), 200).c_str());
    }
    std::printf("inputs read otherwise when the text is crowded: %ld\n", shared->crowdedDiffers);
    for (long k = 0; k < shared->crowdedDiffers && k < 8; ++k)
        std::printf("  #%ld: %s\n", shared->firstCrowded[k],
                    printable(inputNumber(seed, shared->firstCrowded[k]), 1000).c_str());
    if (shared->slowest >= 0) {
        const std::string in = inputNumber(seed, shared->slowest);
        std::printf("slowest input: #%ld, %.3f ms, %zu bytes: %s\n", shared->slowest, shared->slowestMs, in.size(),
                    printable(in, 200).c_str());
    }

    // The hostile texts, each in a child of its own.
    auto *result = static_cast<HostileResult *>(
        mmap(nullptr, sizeof(HostileResult), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    bool hostileOk = result != MAP_FAILED;
    const double plainMs = bestMs(plainPost(), 3);
    std::printf("plain post of 5 MB: %.1f ms\n", plainMs);
    std::printf("hostile texts (normal form and its check; limit 30 s each; * held to under 1 s and 3x the plain post):\n");
    bool targetMet = true;
    double slowestRatio = 0;
    const char *slowestName = "";
    for (const Hostile &h : hostileInputs()) {
        if (result == MAP_FAILED)
            break;
        *result = HostileResult{-1, false, 0};
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            std::string once;
            result->ms = bestMs(h.text, h.held ? 3 : 1, &once);
            result->size = once.size();
            result->stable = HtmlNormalize::normalizeUtf8(once) == once;
            _exit(0);
        }
        int status = 0;
        const auto start = std::chrono::steady_clock::now();
        bool hung = false;
        while (waitpid(child, &status, WNOHANG) == 0) {
            usleep(20000);
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > 30) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                hung = true;
                break;
            }
        }
        if (hung || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("  %-45s %s\n", h.name, hung ? "HUNG" : "ENDED THE PROCESS");
            hostileOk = false;
            targetMet = targetMet && !h.held;
            continue;
        }
        const double ratio = result->ms / plainMs;
        std::printf("%c %-45s %9.1f ms  %5.2fx  %9zu bytes in  %9zu bytes out  %s\n", h.held ? '*' : ' ', h.name, result->ms,
                    ratio, h.text.size(), result->size, result->stable ? "stable" : "NOT STABLE");
        hostileOk = hostileOk && result->stable;
        if (h.held) {
            targetMet = targetMet && result->ms < 1000 && ratio <= 3.0;
            if (ratio > slowestRatio) {
                slowestRatio = ratio;
                slowestName = h.name;
            }
        }
    }
    std::printf("slowest held text: %s, %.2fx the plain post; target (each under 1 s, at most 3x): %s\n", slowestName,
                slowestRatio, targetMet ? "met" : "NOT met");
    return (endings.empty() && shared->unstable == 0 && shared->crowdedDiffers == 0 && hostileOk) ? 0 : 1;
}
