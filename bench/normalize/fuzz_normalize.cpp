// Random tag soup through the HTML normaliser: a program, not a test.
//
//   fuzz_normalize [inputs [seed]]      (default 200000 inputs, seed 1)
//   fuzz_normalize --show SEED INPUT    one input as a C literal, with its normal forms
//
// Each input is random tag soup (tests/support/TagSoup.h). For every input
// the normal form is taken, then the normal form of the normal form, and the
// display copy and its way back are made. (Whether the normal form reads as
// the original is checked by the tests, against a browser's reading.)
//
// The inputs run in a child process; when it dies (an assertion that aborts,
// a crash) the input it was working on is reported and a new child goes on
// with the next one. Reported: inputs that end the process, inputs whose
// normal form changes when normalised again, and the slowest input. The exit
// code is 1 when anything but the timing was found.
//
// Then the hostile texts, each with its time against a plain post of 5 MB:
// the best of seven normal forms of each, in CPU time of the normalising
// thread, the two taken by turns so that both meet the same load of a shared
// machine.
// Target for those marked held (every family at 5 MB): each under 1 s and at
// most 3x the plain post.

#include "HtmlNormalize.h"
#include "TagSoup.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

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
    double slowestMs;
    long slowest;
};

std::string inputNumber(std::uint64_t seed, long index)
{
    return TagSoup::input(seed, index);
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

// Pieces repeated until the text holds about 5 MB.
std::string fiveMegabytes(const std::function<std::string(long)> &piece, const std::string &head = {},
                          const std::string &tail = {})
{
    constexpr size_t Size = 5'000'000;
    std::string out = head;
    out.reserve(Size + 64);
    for (long i = 0; out.size() + tail.size() < Size; ++i)
        out += piece(i);
    return out + tail;
}

std::string fiveMegabytesOf(const std::string &piece, const std::string &head = {}, const std::string &tail = {})
{
    return fiveMegabytes([&](long) { return piece; }, head, tail);
}

std::vector<Hostile> hostileInputs()
{
    const auto half = [](const std::string &first, const std::string &second) {
        const size_t count = 2'500'000 / first.size();
        return repeated(first, int(count)) + repeated(second, int(2'500'000 / second.size()));
    };
    // Attributes without blanks between them: one word to a reader that
    // splits at blanks.
    std::string packed = "<p ";
    for (int i = 0; i < 80000; ++i)
        packed += "a" + std::to_string(i) + "=\"v\"";
    packed += ">x</p>";
    while (packed.size() < 5000000)
        packed += "<p>" + std::string(998, 'x') + "</p>";
    // Prefixes of long entity names: the longest match is looked for.
    static const char *const entityStems[] = {"CounterClockwiseContourIntegra",
                                              "ClockwiseContourIntegra",
                                              "NotNestedGreaterGreate",
                                              "DoubleLongLeftRightArro",
                                              "notin",
                                              "amp",
                                              "nbs",
                                              "c"};
    return {
        {"1,000,000 nested <div>", repeated("<div>", 1000000), true},
        {"nested <div> then as many unmatched </x>", half("<div>", "</x>"), true},
        {"<font> then as many </b>", half("<font>", "</b>"), true},
        {"<div> then as many <body>", half("<div>", "<body>"), true},
        {"<wbr> then as many </x>", half("<wbr>", "</x>"), true},
        {"one tag with 5 MB of attributes",
         fiveMegabytes([](long i) { return " a" + std::to_string(i) + "=1"; }, "<p", ">x</p>"), true},
        {"5,000,000 '<'", std::string(5000000, '<'), true},
        {"1,000,000 '<p>&'", repeated("<p>&", 1000000), true},
        {"5 MB of text in one <p>", "<p>" + std::string(5000000, 'x'), true},
        {"5 MB attribute value", "<a href=\"" + std::string(5000000, 'x'), true},
        {"20 MB of text in one <p>", "<p>" + std::string(20000000, 'x')},
        {"20 MB attribute value", "<a href=\"" + std::string(20000000, 'x')},
        {"1,000,000 '&amp;'", repeated("&amp;", 1000000), true},
        {"table rows", fiveMegabytesOf("<tr><td>a<td>b", "<table>"), true},
        {"an unclosed comment of 5 MB", "<!--" + std::string(5000000, '-'), true},
        {"comments", fiveMegabytesOf("<!-- c -->x"), true},
        {"nested <table><tr><td>", fiveMegabytesOf("<table><tr><td>"), true},
        {"distinct element names", fiveMegabytes([](long i) { return "<e" + std::to_string(i) + ">"; }), true},
        {"80,000 attributes without blanks, then paragraphs", packed, true},
        {"distinct entity names", fiveMegabytes([](long i) { return "&e" + std::to_string(i) + ";"; }), true},
        {"near entity names",
         fiveMegabytes([](long i) { return std::string("&") + entityStems[i % 8] + std::to_string(i) + ";"; }), true},
        {"distinct processing-instruction names",
         fiveMegabytes([](long i) { return "<?pi" + std::to_string(i) + " data?>"; }), true},
        {"distinct formatting elements, reopened in every block",
         fiveMegabytes([](long i) { return i < 3000 ? "<b class=c" + std::to_string(i) + ">" : "<div>x</div>"; }, "<div>"),
         true},
        {"<b> around deep blocks, then as many </b>", "<b>" + half("<div>", "</b>"), true},
        {"1,000,000 identical <b>", repeated("<b>", 1000000), true},
        {"distinct <b> that stay open", fiveMegabytes([](long i) { return "<b a=" + std::to_string(i) + ">"; }), true},
        {"links in a table", fiveMegabytesOf("<a>", "<table>"), true},
    };
}

struct HostileResult {
    double ms;
    double plainMs;  // the plain post's, taken by turns with the text's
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

// The thread's CPU time in milliseconds: what the normaliser costs, however
// busy the machine is with other work.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One timed normal form of text, in milliseconds of CPU time.
double timedMs(const std::string &text, std::string *out = nullptr)
{
    const double start = cpuMs();
    std::string once = HtmlNormalize::normalizeUtf8(text);
    const double ms = cpuMs() - start;
    if (out)
        *out = std::move(once);
    return ms;
}

// The best of rounds timed normal forms of text, and of the plain post when
// given, taken by turns.
double bestMs(const std::string &text, int rounds, std::string *out = nullptr, const std::string *plain = nullptr,
              double *plainBest = nullptr)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        best = std::min(best, timedMs(text, out));
        if (plain)
            *plainBest = std::min(*plainBest, timedMs(*plain));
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
    if (shared->slowest >= 0) {
        const std::string in = inputNumber(seed, shared->slowest);
        std::printf("slowest input: #%ld, %.3f ms, %zu bytes: %s\n", shared->slowest, shared->slowestMs, in.size(),
                    printable(in, 200).c_str());
    }

    // The hostile texts, each in a child of its own.
    auto *result = static_cast<HostileResult *>(
        mmap(nullptr, sizeof(HostileResult), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    bool hostileOk = result != MAP_FAILED;
    const std::string plain = plainPost();
    const double plainMs = bestMs(plain, 9);
    std::printf("plain post of 5 MB: %.1f ms (the ratios are to its time taken by turns with each text)\n", plainMs);
    std::printf("hostile texts (normal form and its check; limit 30 s each; * held to under 1 s and 3x the plain post):\n");
    bool targetMet = true;
    double slowestRatio = 0;
    const char *slowestName = "";
    for (const Hostile &h : hostileInputs()) {
        if (result == MAP_FAILED)
            break;
        *result = HostileResult{-1, 1e300, false, 0};
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            std::string once;
            result->ms = bestMs(h.text, h.held ? 7 : 1, &once, &plain, &result->plainMs);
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
        const double ratio = result->ms / result->plainMs;
        std::printf("%c %-45s %9.1f ms  %5.2fx (plain %5.1f ms)  %9zu bytes in  %9zu bytes out  %s\n", h.held ? '*' : ' ',
                    h.name, result->ms, ratio, result->plainMs, h.text.size(), result->size,
                    result->stable ? "stable" : "NOT STABLE");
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
    return (endings.empty() && shared->unstable == 0 && hostileOk) ? 0 : 1;
}
