#include "WholeWord.h"

#include "Myutility.h"

#include <QChar>
#include <QHash>
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace WholeWord {

namespace {

// How a character takes part in words.
enum class Kind : quint8 {
    Separator,
    Joining,  // a letter or digit that joins its neighbours into one word
    Alone,  // a letter of a script written without blanks: a word by itself
    Mark,  // a combining mark: belongs to the character before it
};

bool standsAlone(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        // the kana blocks' shared signs (prolonged sound mark, iteration marks)
        return (c >= 0x3040 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F);
    }
}

Kind kindOf(char32_t c)
{
    if (c < 0x80) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return alnum ? Kind::Joining : Kind::Separator;
    }
    if (c == 0x200C || c == 0x200D)
        return Kind::Joining;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return Kind::Mark;
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
        return standsAlone(c) ? Kind::Alone : Kind::Joining;
    default:
        return Kind::Separator;
    }
}

// Whether b continues the word that a ends.
bool glues(Kind a, Kind b)
{
    if (a == Kind::Separator || b == Kind::Separator)
        return false;
    if (b == Kind::Mark)
        return true;
    return a != Kind::Alone && b != Kind::Alone;
}

// The code point that starts at i (a lone surrogate stands for itself) and
// its length in UTF-16 units.
char32_t codePointAt(QStringView s, qsizetype i, int *units = nullptr)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        if (units)
            *units = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    if (units)
        *units = 1;
    return c.unicode();
}

// The code point that ends just before i.
char32_t codePointBefore(QStringView s, qsizetype i)
{
    const QChar c = s[i - 1];
    if (c.isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(s[i - 2], c);
    return c.unicode();
}

// Appends s case folded, unit for unit: a character whose folded form would
// take another number of units stays as it is, so positions carry over.
void appendFolded(QString &out, QStringView s)
{
    const qsizetype base = out.size();
    out.resize(base + s.size());
    QChar *d = out.data() + base;
    for (qsizetype i = 0; i < s.size();) {
        const char16_t u = s[i].unicode();
        if (u < 0x80) {
            d[i] = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
            ++i;
            continue;
        }
        int units = 1;
        const char32_t cp = codePointAt(s, i, &units);
        const char32_t f = QChar::toCaseFolded(cp);
        if (units == 2 && QChar::requiresSurrogates(f)) {
            d[i] = QChar(QChar::highSurrogate(f));
            d[i + 1] = QChar(QChar::lowSurrogate(f));
        } else if (units == 1 && !QChar::requiresSurrogates(f)) {
            d[i] = QChar(char16_t(f));
        } else {
            for (int k = 0; k < units; ++k)
                d[i + k] = s[i + k];
        }
        i += units;
    }
}

QString folded(QStringView s)
{
    QString out;
    appendFolded(out, s);
    return out;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiAlnum(char16_t c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool isHtmlSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The end of the tag that starts at i (h[i] is '<'), or -1 when the '<' is
// plain text. A quoted attribute value may hold '>'.
qsizetype tagEnd(QStringView h, qsizetype i)
{
    const qsizetype n = h.size();
    if (h.sliced(i).startsWith(u"<!--")) {
        const qsizetype close = h.indexOf(u"-->", i + 4);
        return close < 0 ? n : close + 3;
    }
    const char16_t next = i + 1 < n ? h[i + 1].unicode() : 0;
    if (!isAsciiLetter(next) && next != '/' && next != '!' && next != '?')
        return -1;
    for (qsizetype k = i + 1; k < n;) {
        const char16_t d = h[k].unicode();
        if (d == '>')
            return k + 1;
        ++k;
        if (d != '=')
            continue;
        while (k < n && isHtmlSpace(h[k].unicode()))
            ++k;
        if (k < n && (h[k] == u'"' || h[k] == u'\'')) {
            const qsizetype close = h.indexOf(h[k], k + 1);
            if (close < 0)
                return n;
            k = close + 1;
        }
    }
    return n;
}

// Whether the tag at i opens an element whose content is not text.
QStringView rawTextElement(QStringView h, qsizetype i)
{
    for (QStringView name : {QStringView(u"script"), QStringView(u"style")}) {
        const qsizetype after = i + 1 + name.size();
        if (after <= h.size() && h.sliced(i + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0
            && (after == h.size() || h[after] == u'>' || h[after] == u'/' || isHtmlSpace(h[after].unicode())))
            return name;
    }
    return {};
}

// Named references that browsers also read without the closing ';'.
bool isBareReference(QStringView name)
{
    static const QStringView names[] = {u"amp", u"lt", u"gt", u"quot", u"nbsp", u"copy", u"reg",
                                        u"AMP", u"LT", u"GT", u"QUOT", u"COPY", u"REG"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The end of the character reference that starts at i (h[i] is '&'), or -1.
qsizetype referenceEnd(QStringView h, qsizetype i)
{
    const qsizetype n = h.size();
    auto at = [&](qsizetype k) -> char16_t { return k < n ? h[k].unicode() : 0; };
    qsizetype k = i + 1;
    if (at(k) == '#') {
        ++k;
        const bool hex = at(k) == 'x' || at(k) == 'X';
        if (hex)
            ++k;
        const qsizetype digits = k;
        auto isDigit = [hex](char16_t d) {
            return (d >= '0' && d <= '9') || (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f');
        };
        while (k < n && isDigit(at(k)))
            ++k;
        if (k == digits)
            return -1;
        return at(k) == ';' ? k + 1 : k;
    }
    if (!isAsciiLetter(at(k)))
        return -1;
    while (isAsciiAlnum(at(k)))
        ++k;
    if (at(k) == ';')
        return k + 1;
    return isBareReference(h.sliced(i + 1, k - i - 1)) ? k : -1;
}

}  // namespace

bool isWordChar(char32_t c)
{
    return kindOf(c) != Kind::Separator;
}

QList<Range> markupRanges(QStringView h)
{
    QList<Range> out;
    const qsizetype n = h.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = h[i];
        qsizetype end = -1;
        if (c == u'<') {
            end = tagEnd(h, i);
            if (end > 0) {
                const QStringView element = rawTextElement(h, i);
                if (!element.isEmpty()) {
                    // everything up to and with the closing tag
                    qsizetype close = end;
                    for (;;) {
                        close = h.indexOf(u"</", close);
                        if (close < 0) {
                            end = n;
                            break;
                        }
                        if (close + 2 + element.size() <= n
                            && h.sliced(close + 2, element.size()).compare(element, Qt::CaseInsensitive) == 0) {
                            end = tagEnd(h, close);
                            break;
                        }
                        close += 2;
                    }
                }
            }
        } else if (c == u'&') {
            end = referenceEnd(h, i);
        }
        if (end > i) {
            out.append({i, end});
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

// --- rules ------------------------------------------------------------------

namespace {

struct CompiledRule {
    Rule rule;
    std::vector<char> opens;  // per candidate: may change how the text after it reads
    QString text;  // the term as compared: folded unless case counts
    qsizetype lead = 0;  // characters before the first word
    int key = -1;  // the first word's entry in the keys; -1: no word character
    Kind first = Kind::Separator, last = Kind::Separator;
};

std::u16string_view viewOf(QStringView s)
{
    return {reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())};
}

}  // namespace

struct Rewriter::Compiled {
    std::vector<CompiledRule> rules;
    std::vector<QString> keys;  // folded first words of the terms
    std::unordered_map<std::u16string_view, int> keyIds;  // views into keys
    RandomRange random;

    int keyOf(QStringView foldedWord) const
    {
        const auto it = keyIds.find(viewOf(foldedWord));
        return it == keyIds.end() ? -1 : it->second;
    }
};

namespace {

// The first word of a term: [begin, end), or begin == -1 when it has none.
std::pair<qsizetype, qsizetype> firstWord(QStringView term)
{
    qsizetype begin = -1;
    Kind previous = Kind::Separator;
    for (qsizetype i = 0; i < term.size();) {
        int units = 1;
        const Kind k = kindOf(codePointAt(term, i, &units));
        if (begin < 0) {
            if (k != Kind::Separator)
                begin = i;
        } else if (!glues(previous, k)) {
            return {begin, i};
        }
        previous = k;
        i += units;
    }
    return {begin, term.size()};
}

// A position in the token list: a token and an offset in it.
struct Pos {
    int token;
    qsizetype offset;
};

struct Token {
    qsizetype begin = 0;  // in the document's chars and folded texts
    qsizetype length = 0;
    int prev = -1, next = -1;
    quint64 label = 0;  // grows along the list
    int key = -1;  // a word that starts a term: its key
    bool word = false;
    bool markup = false;
    bool alive = true;
};

constexpr quint64 LabelSpacing = quint64(1) << 32;

// One text under rewriting: a list of word and separator tokens over the
// original text and every inserted replacement, with the positions of the
// words that start a term. A replacement relinks a few tokens, so a rule
// costs its candidates, not the length of the text.
class Document {
public:
    Document(const Rewriter::Compiled &compiled, const QString &html) : c(compiled)
    {
        chars.reserve(html.size() + html.size() / 4);
        folded.reserve(chars.capacity());
        tokens.reserve(size_t(html.size() / 3 + 16));
        index.resize(c.keys.size());
        dirty.assign(c.keys.size(), 0);
        tokens.push_back(Token{});  // Head
        tokens.push_back(Token{});  // Tail
        tokens[Head].next = Tail;
        tokens[Tail].prev = Head;
        tokens[Tail].label = ~quint64(0);
        insertText(html, Head);
    }

    bool changed = false;
    // The last rule may have changed what is markup beyond the text it
    // inserted: the list must be built again from the text before the next.
    bool stale = false;

    void apply(const CompiledRule &r)
    {
        found.clear();
        if (r.key >= 0)
            findKeyed(r);
        else
            findAnywhere(r);
        if (found.empty())
            return;
        changed = true;
        for (const Found &f : found)
            stale = stale || r.opens[size_t(f.candidate)] || opensBefore(f.start);
        // Right to left: a split never moves a position still to be used,
        // and words are joined only after the last replacement, as joining
        // would drop tokens that found positions to the left still name.
        seams.clear();
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            replace(it->start, it->end, r.rule.candidates.at(it->candidate));
        for (int t : seams)
            joinRunAt(t);
    }

    QString text() const
    {
        QString out;
        out.reserve(chars.size());
        for (int t = tokens[Head].next; t != Tail; t = tokens[t].next)
            out += QStringView(chars).sliced(tokens[t].begin, tokens[t].length);
        return out;
    }

private:
    static constexpr int Head = 0, Tail = 1;

    struct Found {
        Pos start, end;
        qsizetype candidate;
    };

    const Rewriter::Compiled &c;
    QString chars, folded;
    std::vector<Token> tokens;
    std::vector<std::vector<int>> index;  // per key: its word tokens
    std::vector<char> dirty;  // per key: holds dead or unordered tokens
    std::vector<Found> found;
    std::vector<int> fresh;  // scratch: the tokens of one insertion
    std::vector<int> seams;  // tokens whose left edge a replacement made

    // Whether the character before p could begin markup with what a
    // replacement puts at p ("<" of a tag, "&" or "&#" of a reference).
    bool opensBefore(const Pos &p) const
    {
        qsizetype at = -1;
        if (p.offset > 0)
            at = tokens[p.token].begin + p.offset - 1;
        else if (tokens[p.token].prev != Head)
            at = tokens[tokens[p.token].prev].begin + tokens[tokens[p.token].prev].length - 1;
        if (at < 0)
            return false;
        const QChar c = chars.at(at);
        return c == u'<' || c == u'&' || c == u'#';
    }

    bool before(const Pos &a, const Pos &b) const
    {
        const quint64 la = tokens[a.token].label, lb = tokens[b.token].label;
        return la < lb || (la == lb && a.offset < b.offset);
    }

    QStringView view(const Token &t, bool caseCounts) const
    {
        return QStringView(caseCounts ? chars : folded).sliced(t.begin, t.length);
    }

    // --- building the list -----------------------------------------------

    int newToken(qsizetype begin, qsizetype length, bool word, bool markup)
    {
        Token t;
        t.begin = begin;
        t.length = length;
        t.word = word;
        t.markup = markup;
        if (word)
            t.key = c.keyOf(QStringView(folded).sliced(begin, length));
        tokens.push_back(t);
        return int(tokens.size() - 1);
    }

    void linkAfter(int after, int t)
    {
        const int next = tokens[after].next;
        tokens[t].prev = after;
        tokens[t].next = next;
        tokens[after].next = t;
        tokens[next].prev = t;
    }

    void unlink(int t)
    {
        Token &tok = tokens[t];
        tokens[tok.prev].next = tok.next;
        tokens[tok.next].prev = tok.prev;
        tok.alive = false;
        if (tok.key >= 0)
            dirty[size_t(tok.key)] = 1;
    }

    void relabelAll()
    {
        quint64 label = 0;
        for (int t = Head; t != Tail; t = tokens[t].next, label += LabelSpacing)
            tokens[t].label = label;
    }

    // Labels the `count` tokens that follow `after`, between its label and
    // the label of the token after them.
    void label(int after, size_t count)
    {
        if (count == 0)
            return;
        int end = after;
        for (size_t k = 0; k < count; ++k)
            end = tokens[end].next;
        const quint64 low = tokens[after].label, high = tokens[tokens[end].next].label;
        if (high - low <= count) {
            relabelAll();
            return;
        }
        const quint64 step = (high - low) / (count + 1);
        int t = after;
        for (size_t k = 1; k <= count; ++k) {
            t = tokens[t].next;
            tokens[t].label = low + step * k;
        }
    }

    void addToIndex(int t)
    {
        const int key = tokens[t].key;
        if (key < 0)
            return;
        std::vector<int> &list = index[size_t(key)];
        if (!list.empty() && tokens[list.back()].label > tokens[t].label)
            dirty[size_t(key)] = 1;
        list.push_back(t);
    }

    // Appends the text and links its tokens after `after`; returns how many.
    size_t insertText(QStringView text, int after)
    {
        const qsizetype base = chars.size();
        chars += text;
        appendFolded(folded, text);
        const QList<Range> markup = markupRanges(text);
        fresh.clear();
        qsizetype r = 0, start = 0;
        Kind previous = Kind::Separator;
        bool inWord = false, inMarkup = false;
        int last = after;
        auto flush = [&](qsizetype end) {
            const int t = newToken(base + start, end - start, inWord, inMarkup);
            linkAfter(last, t);
            last = t;
            fresh.push_back(t);
        };
        for (qsizetype i = 0; i < text.size();) {
            while (r < markup.size() && markup[r].end <= i)
                ++r;
            const bool m = r < markup.size() && markup[r].begin <= i;
            int units = 1;
            const Kind k = kindOf(codePointAt(text, i, &units));
            const bool w = k != Kind::Separator;
            if (i > 0 && (m != inMarkup || w != inWord || (w && !glues(previous, k)))) {
                flush(i);
                start = i;
            }
            inMarkup = m;
            inWord = w;
            previous = k;
            i += units;
        }
        if (!text.isEmpty())
            flush(text.size());
        label(after, fresh.size());
        for (int t : fresh)
            addToIndex(t);
        return fresh.size();
    }

    // Splits a token at an offset inside it; returns the new right part.
    int split(int t, qsizetype offset)
    {
        Token &left = tokens[t];
        const int right = newToken(left.begin + offset, left.length - offset, left.word, left.markup);
        tokens[t].length = offset;  // `left` may have moved
        linkAfter(t, right);
        label(t, 1);
        return right;
    }

    Kind lastKind(int t) const
    {
        const Token &tok = tokens[t];
        return kindOf(codePointBefore(chars, tok.begin + tok.length));
    }

    Kind firstKind(int t) const { return kindOf(codePointAt(chars, tokens[t].begin)); }

    // Whether the words a and b, neighbours in the list, form one word.
    bool glued(int a, int b) const
    {
        return a != Head && b != Tail && tokens[a].word && tokens[b].word && tokens[a].markup == tokens[b].markup
            && glues(lastKind(a), firstKind(b));
    }

    // Joins the run of neighbouring words that form one word with t into a
    // single token, copying each of them once.
    void joinRunAt(int t)
    {
        if (!tokens[t].alive || t == Tail)
            return;
        int first = t, last = t;
        while (glued(tokens[first].prev, first))
            first = tokens[first].prev;
        while (glued(last, tokens[last].next))
            last = tokens[last].next;
        if (first == last)
            return;
        const qsizetype begin = chars.size();
        const int after = tokens[first].prev;
        const quint64 label = tokens[first].label;
        const bool markup = tokens[first].markup;
        for (int k = first;; k = tokens[k].next) {
            const Token &part = tokens[k];
            chars += QStringView(chars).sliced(part.begin, part.length).toString();
            folded += QStringView(folded).sliced(part.begin, part.length).toString();
            if (k == last)
                break;
        }
        const int joined = newToken(begin, chars.size() - begin, true, markup);
        for (int k = first;;) {
            const int next = tokens[k].next;
            unlink(k);
            if (k == last)
                break;
            k = next;
        }
        linkAfter(after, joined);
        tokens[joined].label = label;
        addToIndex(joined);
    }

    void replace(Pos start, Pos end, const QString &with)
    {
        if (start.offset > 0) {
            const int right = split(start.token, start.offset);
            if (end.token == start.token) {
                end.token = right;
                end.offset -= start.offset;
            }
            start = {right, 0};
        }
        if (end.offset < tokens[end.token].length)
            split(end.token, end.offset);
        const int prev = tokens[start.token].prev;
        for (int t = start.token;;) {
            const int next = tokens[t].next;
            unlink(t);
            if (t == end.token)
                break;
            t = next;
        }
        const int next = tokens[prev].next;
        if (insertText(with, prev) > 0)
            seams.push_back(tokens[prev].next);
        seams.push_back(next);
    }

    // --- finding ------------------------------------------------------------

    // Matches `want` backwards from just before token t; on success start
    // is where it begins.
    bool matchBackward(int t, QStringView want, bool caseCounts, Pos &start, bool &markup) const
    {
        start = {t, 0};
        qsizetype left = want.size();
        for (int cur = tokens[t].prev; left > 0; cur = tokens[cur].prev) {
            if (cur == Head)
                return false;
            const Token &tok = tokens[cur];
            const qsizetype take = std::min(tok.length, left);
            if (view(tok, caseCounts).sliced(tok.length - take) != want.sliced(left - take, take))
                return false;
            markup |= tok.markup;
            left -= take;
            start = {cur, tok.length - take};
        }
        return true;
    }

    // Matches `want` from the position on; on success end is just after it.
    bool matchForward(Pos from, QStringView want, bool caseCounts, Pos &end, bool &markup) const
    {
        end = from;
        qsizetype done = 0;
        for (int cur = from.token; done < want.size(); cur = tokens[cur].next) {
            if (cur == Tail)
                return false;
            const Token &tok = tokens[cur];
            const qsizetype offset = cur == from.token ? from.offset : 0;
            const qsizetype take = std::min(tok.length - offset, want.size() - done);
            if (view(tok, caseCounts).sliced(offset, take) != want.sliced(done, take))
                return false;
            markup |= tok.markup;
            done += take;
            end = {cur, offset + take};
        }
        return true;
    }

    // Whether the neighbours of [start, end) leave it a whole word.
    bool wholeWord(const Pos &start, const Pos &end, const CompiledRule &r) const
    {
        Kind before = Kind::Separator, after = Kind::Separator;
        if (start.offset > 0)
            before = kindOf(codePointBefore(chars, tokens[start.token].begin + start.offset));
        else if (tokens[start.token].prev != Head)
            before = lastKind(tokens[start.token].prev);
        const Token &e = tokens[end.token];
        if (end.offset < e.length)
            after = kindOf(codePointAt(chars, e.begin + end.offset));
        else if (e.next != Tail)
            after = firstKind(e.next);
        const bool leftOk = before == Kind::Separator || (r.first != Kind::Separator && !glues(before, r.first));
        const bool rightOk = after == Kind::Separator || (r.last != Kind::Separator && !glues(r.last, after));
        return leftOk && rightOk;
    }

    // Takes a found occurrence: it counts, draws its candidate and is
    // rewritten unless it touches markup. Returns false at the maximum.
    bool take(const CompiledRule &r, const Pos &start, const Pos &end, bool markup, int &count, Pos &lastEnd)
    {
        ++count;
        const qsizetype n = r.rule.candidates.size();
        const qsizetype candidate = n == 1 ? 0 : qsizetype(c.random(0, n));
        if (!markup)
            found.push_back({start, end, candidate});
        lastEnd = end;
        return r.rule.maximum <= 0 || count < r.rule.maximum;
    }

    void findKeyed(const CompiledRule &r)
    {
        std::vector<int> &candidates = index[size_t(r.key)];
        if (dirty[size_t(r.key)]) {
            std::erase_if(candidates, [this](int t) { return !tokens[t].alive; });
            std::sort(candidates.begin(), candidates.end(),
                      [this](int a, int b) { return tokens[a].label < tokens[b].label; });
            dirty[size_t(r.key)] = 0;
        }
        const bool caseCounts = r.rule.caseSensitive;
        const QStringView lead = QStringView(r.text).first(r.lead), rest = QStringView(r.text).sliced(r.lead);
        int count = 0;
        Pos lastEnd{Head, 0};
        for (int t : candidates) {
            bool markup = false;
            Pos start, end;
            if (!matchBackward(t, lead, caseCounts, start, markup) || before(start, lastEnd)
                || !matchForward({t, 0}, rest, caseCounts, end, markup) || !wholeWord(start, end, r))
                continue;
            if (!take(r, start, end, markup, count, lastEnd))
                return;
        }
    }

    // A term without a word character: tried at every separator.
    void findAnywhere(const CompiledRule &r)
    {
        int count = 0;
        Pos lastEnd{Head, 0};
        for (int t = tokens[Head].next; t != Tail; t = tokens[t].next) {
            if (tokens[t].word)
                continue;
            for (qsizetype offset = 0; offset < tokens[t].length; ++offset) {
                const Pos start{t, offset};
                if (before(start, lastEnd))
                    continue;
                bool markup = false;
                Pos end;
                if (!matchForward(start, r.text, r.rule.caseSensitive, end, markup) || !wholeWord(start, end, r))
                    continue;
                if (!take(r, start, end, markup, count, lastEnd))
                    return;
            }
        }
    }
};

// Whether a replacement may change how the text after it reads: markup of
// its own that is still open at its end (a tag, comment or script element),
// or an end that later text could continue into markup ("<", "&" and the
// letters, digits or "#" after it).
bool opensMarkup(const QString &candidate)
{
    const QString probed = candidate + QStringLiteral(" x>");
    const QList<Range> ranges = markupRanges(probed);
    if (!ranges.isEmpty() && ranges.last().end > candidate.size())
        return true;
    if (candidate.endsWith(u'<'))
        return true;
    const qsizetype amp = candidate.lastIndexOf(u'&');
    if (amp < 0)
        return false;
    for (qsizetype i = amp + 1; i < candidate.size(); ++i)
        if (!isAsciiAlnum(candidate[i].unicode()) && candidate[i] != u'#')
            return false;
    return true;
}

}  // namespace

Rewriter::Rewriter(QList<Rule> rules, RandomRange random) : m(std::make_unique<Compiled>())
{
    m->random = random ? std::move(random) : programRandom();
    QHash<QString, int> keyNumbers;
    for (Rule &rule : rules) {
        if (rule.term.isEmpty() || rule.candidates.isEmpty())
            continue;
        const Qt::CaseSensitivity cs = rule.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        if (rule.candidates.size() == 1 && rule.term.compare(rule.candidates.first(), cs) == 0)
            continue;
        CompiledRule r;
        r.text = rule.caseSensitive ? rule.term : folded(rule.term);
        r.first = kindOf(codePointAt(rule.term, 0));
        r.last = kindOf(codePointBefore(rule.term, rule.term.size()));
        const auto [begin, end] = firstWord(rule.term);
        if (begin >= 0) {
            r.lead = begin;
            const QString key = folded(QStringView(rule.term).sliced(begin, end - begin));
            auto it = keyNumbers.constFind(key);
            if (it == keyNumbers.constEnd()) {
                it = keyNumbers.insert(key, int(m->keys.size()));
                m->keys.push_back(key);
            }
            r.key = it.value();
        }
        for (const QString &candidate : rule.candidates)
            r.opens.push_back(opensMarkup(candidate) ? 1 : 0);
        r.rule = std::move(rule);
        m->rules.push_back(std::move(r));
    }
    for (size_t k = 0; k < m->keys.size(); ++k)
        m->keyIds.emplace(viewOf(m->keys[k]), int(k));
}

Rewriter::~Rewriter() = default;
Rewriter::Rewriter(Rewriter &&) noexcept = default;
Rewriter &Rewriter::operator=(Rewriter &&) noexcept = default;

qsizetype Rewriter::ruleCount() const
{
    return qsizetype(m->rules.size());
}

QString Rewriter::apply(const QString &html) const
{
    if (m->rules.empty() || TrimBlanks(html).isEmpty())
        return html;
    std::optional<Document> doc(std::in_place, *m, html);
    bool changed = false;
    for (const CompiledRule &rule : m->rules) {
        if (doc->stale) {
            const QString text = doc->text();
            doc.emplace(*m, text);
        }
        doc->apply(rule);
        changed = changed || doc->changed;
    }
    return changed ? doc->text() : html;
}

}
