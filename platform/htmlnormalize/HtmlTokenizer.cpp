/*
 * Splits HTML text into tokens, one per call of readToken. That call runs a state machine from
 * m_pos in m_state until one of the emit functions sets m_done, then returns the shared m_token.
 * Text builds up in m_token.text and is emitted as a Characters token before a tag, before a raw
 * text less-than state and at the end of the text. Tag names are lowercased into m_name (or taken
 * straight from m_text) and mapped to ids through m_names. Attributes fill reused slots of
 * m_token.attributes, and m_value points at m_dropped while no kept attribute is open. Character
 * references are decoded from the sorted namedReferences table or by number, and the
 * foreignContent callback decides whether "<![CDATA[" opens a CDATA section.
 */
#include "HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace HtmlNormalize::Html {
namespace {

// One entry of the reference table: name is what follows the '&' (it may or may not end in ';'),
// text is what characterReference appends in its place.
struct NamedReference {
    std::string_view name;
    std::string_view text;
};

// longestReference runs binary searches on this table, so it must be sorted character by
// character, with a name placed before every longer name it is a prefix of.
constexpr NamedReference namedReferences[] = {
#include "HtmlEntities.inc"
};

// Appended in place of a NUL in most states; Data keeps NULs and leaves them to the tree builder.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Only these four count as whitespace between names and attributes; '\r' is not among them.
bool isWhitespace(int c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}

bool isUpper(int c)
{
    return c >= 'A' && c <= 'Z';
}

bool isAlpha(int c)
{
    return isUpper(c) || (c >= 'a' && c <= 'z');
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isAlphanumeric(int c)
{
    return isAlpha(c) || isDigit(c);
}

// A hex digit's value from 0 to 15, or -1 for any other character; -1 ends the digits of a
// hexadecimal reference.
int hexValue(int c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only ASCII letters change; every other byte, including each byte of a UTF-8 sequence, is
// returned unchanged.
char lower(int c)
{
    return char(isUpper(c) ? c + ('a' - 'A') : c);
}

// Encodes one code point as 1 to 4 UTF-8 bytes; for example U+00E9 gives 0xC0|0x03 = 0xC3, then
// 0x80|0x29 = 0xA9. Nothing here checks the range, so this file only passes values that
// referencedCharacter has already limited to 0x10FFFF.
template <typename Text>
void appendUtf8(Text &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// What a numeric character reference stands for: the C1 controls as
// Windows-1252 reads those bytes, nothing, surrogates and what lies past
// Unicode as U+FFFD.
char32_t referencedCharacter(char32_t c)
{
    // Entry i is the character for byte 0x80 + i; for example "&#x80;" gives U+20AC. Entries equal
    // to their own byte (0x81, 0x8D, 0x8F, 0x90, 0x9D) leave that control as it is.
    static constexpr char16_t windows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // characterReference caps its value at 0x110000, so a number of any length lands in the c >
    // 0x10FFFF test instead of wrapping.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    if (c >= 0x80 && c <= 0x9F)
        return windows1252[c - 0x80];
    return c;
}

// The longest name of the table that text starts with: its index and
// length, or {-1, 0}.
std::pair<int, size_t> longestReference(std::string_view text)
{
    // Each step keeps only the names whose k-th character equals text[k]. Names with no k-th
    // character compare as -1, so they sort first and drop out of the range. With the names "amp"
    // and "amp;" and the text "amp;x", k = 2 records length 3, k = 3 records length 4, and k = 4
    // empties the range, giving length 4.
    const NamedReference *lo = std::begin(namedReferences);
    const NamedReference *hi = std::end(namedReferences);
    std::pair<int, size_t> best{-1, 0};
    // The names in [lo, hi) share their first k characters; shorter ones
    // sort first.
    for (size_t k = 0; k < text.size() && lo != hi; ++k) {
        const char c = text[k];
        const auto charAt = [k](const NamedReference &r) { return r.name.size() > k ? int(r.name[k]) : -1; };
        lo = std::partition_point(lo, hi, [&](const NamedReference &r) { return charAt(r) < c; });
        hi = std::partition_point(lo, hi, [&](const NamedReference &r) { return charAt(r) == c; });
        // Within the range, all names share their first k+1 characters and the shorter ones come
        // first, so the only possible exact match is at lo.
        if (lo != hi && lo->name.size() == k + 1)
            best = {int(lo - std::begin(namedReferences)), k + 1};
    }
    return best;
}

}  // namespace

// m_text is a std::string_view, so the text must outlive the tokenizer. foreignContent is called
// with context only when "<![CDATA[" is read.
Tokenizer::Tokenizer(std::string_view text, Names &names, bool (*foreignContent)(const void *), const void *context)
    : m_text(text),
      m_names(names),
      m_foreignContent(foreignContent),
      m_context(context)
{
}

// Resets the tag in place. The attribute slots and their strings are kept for reuse, and only
// attributeCount is zeroed. Until an attribute is started, any value text goes to m_dropped.
void Tokenizer::startTag(bool end)
{
    m_endTag = end;
    m_name.clear();
    m_token.attributeCount = 0;
    m_token.selfClosing = false;
    m_manyAttributes = false;
    m_value = &m_dropped;
}

// Reuses the next slot past attributeCount, keeping its string capacity, and grows the vector only
// when every slot is in use. From here on, value text is written to this attribute.
void Tokenizer::startAttribute()
{
    Token &t = m_token;
    if (t.attributeCount == t.attributes.size())
        t.attributes.emplace_back();
    Attribute &a = t.attributes[t.attributeCount++];
    a.name.clear();
    a.value.clear();
    m_value = &a.value;
}

// A repeated name drops the attribute (its value is read all the same).
void Tokenizer::endAttributeName()
{
    Token &t = m_token;
    const std::string &name = t.attributes[t.attributeCount - 1].name;
    constexpr size_t FewAttributes = 16;
    bool repeated = false;
    if (t.attributeCount <= FewAttributes) {
        for (size_t i = 0; i + 1 < t.attributeCount && !repeated; ++i)
            repeated = t.attributes[i].name == name;
    } else {
        m_manyAttributes = true;  // checked when the tag ends
    }
    if (repeated) {
        --t.attributeCount;
        m_dropped.clear();
        m_value = &m_dropped;
    }
}

// The attributes of a tag, each name once: the first of a repeated name stays.
// Sorted by a hash of the name (a stable radix sort: repeats stay in order),
// only names of one hash are compared.
void Tokenizer::dropRepeatedAttributes()
{
    // Each key pairs 32 bits taken from above bit 31 of std::hash with the attribute's index.
    Token &t = m_token;
    const size_t n = t.attributeCount;
    m_keys.resize(n);
    m_sorted.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_keys[i] = {uint32_t(std::hash<std::string>()(t.attributes[i].name) >> 32), uint32_t(i)};
    // Two counting sort passes of 16 bits each: first the low half of the 32-bit key, then the
    // high half. The exchange loop turns the counts into starting offsets; for example counts 2,
    // 0, 3 become 0, 2, 2. Placing keys in input order at increasing offsets keeps equal hashes in
    // index order.
    constexpr size_t Digit = 16;
    m_counts.assign(size_t(1) << Digit, 0);
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = pass * int(Digit);
        std::fill(m_counts.begin(), m_counts.end(), 0);
        for (const NameKey &k : m_keys)
            ++m_counts[(k.hash >> shift) & 0xFFFF];
        uint32_t sum = 0;
        for (uint32_t &c : m_counts)
            sum += std::exchange(c, sum);
        for (const NameKey &k : m_keys)
            m_sorted[m_counts[(k.hash >> shift) & 0xFFFF]++] = k;
        // After the two passes the sorted keys are back in m_keys, so the code below reads m_keys.
        m_keys.swap(m_sorted);
    }
    m_drop.assign(n, 0);
    bool any = false;
    std::vector<uint32_t> kept;
    // Each group is one run of equal hashes. A group of one can hold no repeat. In a larger group
    // the indices rise, so the first attribute with a given name is kept and each later one with
    // the same name is marked in m_drop.
    for (size_t from = 0; from < n;) {
        size_t to = from + 1;
        while (to < n && m_keys[to].hash == m_keys[from].hash)
            ++to;
        if (to - from > 1) {
            kept.clear();
            for (size_t i = from; i < to; ++i) {
                const uint32_t index = m_keys[i].index;
                const std::string &name = t.attributes[index].name;
                bool repeated = false;
                for (const uint32_t k : kept)
                    repeated = repeated || t.attributes[k].name == name;
                if (repeated) {
                    m_drop[index] = 1;
                    any = true;
                } else {
                    kept.push_back(index);
                }
            }
        }
        from = to;
    }
    if (!any)
        return;
    // Moves the kept attributes to the front in their original order. swap, not assignment, leaves
    // the dropped slots' strings past the count for reuse. For example, with m_drop 0, 1, 0, 1 the
    // attributes at 0 and 2 stay and the count becomes 2.
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        if (m_drop[i])
            continue;
        if (at != i)
            std::swap(t.attributes[at], t.attributes[i]);
        ++at;
    }
    t.attributeCount = at;
}

namespace {

// Per character: 1 where a tag's name ends, 2 where an attribute's does.
constexpr std::array<uint8_t, 256> nameEnds = [] {
    // Bit 1 ends a tag name and bit 2 ends an attribute name. Whitespace, '/', '>' and NUL end
    // both, and '=' ends only an attribute name. NUL is a stop so that the calling state can
    // replace it.
    std::array<uint8_t, 256> e{};
    for (const unsigned char c : {'\t', '\n', '\f', ' ', '/', '>', '\0'})
        e[c] = 1 | 2;
    e['='] = 2;
    return e;
}();

// Lowercases only the appended part, so text already in out is left as it is.
void appendLower(std::string &out, std::string_view text)
{
    const size_t start = out.size();
    out.append(text);
    for (size_t i = start; i < out.size(); ++i)
        out[i] = lower(static_cast<unsigned char>(out[i]));
}

}  // namespace

// The characters of a tag or attribute name from m_pos up to the first that
// ends it or is a NUL (an attribute's name also ends at '='); upper: whether
// there are upper case letters among them.
std::string_view Tokenizer::nameAt(bool attribute, bool &upper)
{
    // m_pos is left on the stopping character (or the end) for the calling state to handle. upper
    // is only ever set to true, so the caller must start it at false.
    const uint8_t stop = attribute ? 2 : 1;
    const size_t from = m_pos;
    size_t at = from;
    for (const size_t n = m_text.size(); at < n; ++at) {
        const unsigned char c = static_cast<unsigned char>(m_text[at]);
        if (nameEnds[c] & stop)
            break;
        upper = upper || isUpper(c);
    }
    m_pos = at;
    return m_text.substr(from, at - from);
}

// Adds the next piece of a name; names with NULs are built from several pieces, the state machine
// appending U+FFFD between them.
void Tokenizer::nameRun(std::string &name, bool attribute)
{
    bool upper = false;
    appendLower(name, nameAt(attribute, upper));
}

// After a '<': a start or end tag's name read at once, and the tag when its
// name ends it (the states TagOpen, EndTagOpen and TagName would read the
// same). False when no name follows.
bool Tokenizer::tagAtOnce()
{
    // Expects m_pos just past the '<'. Returns false with m_pos unchanged when no letter follows
    // "<" or "</". When the name is all lower case and '>' follows at once, emitTag gets a view
    // into m_text, so m_name is not built.
    const bool end = peek() == '/';
    if (!isAlpha(peek(end ? 1 : 0)))
        return false;
    m_pos += end ? 1 : 0;
    startTag(end);
    bool upper = false;
    const std::string_view name = nameAt(false, upper);
    if (!upper && peek() == '>') {
        ++m_pos;
        emitTag(name);  // (no copy of the name needed)
        return true;
    }
    // Otherwise the name is lowercased into m_name, and TagName goes on from the whitespace, '/',
    // NUL or end that stopped it.
    appendLower(m_name, name);
    if (peek() == '>') {
        ++m_pos;
        emitTag(m_name);
    } else {
        m_state = State::TagName;
    }
    return true;
}

// End tags never carry attributes or the self-closing flag, even when they were parsed. Each start
// tag becomes m_lastStartTag, which appropriateEndTag compares against in raw text.
void Tokenizer::emitTag(std::string_view name)
{
    m_state = State::Data;
    m_token.tag = m_names.id(name);
    if (m_endTag) {
        m_token.kind = Token::Kind::EndTag;
        m_token.attributeCount = 0;
        m_token.selfClosing = false;
    } else {
        m_token.kind = Token::Kind::StartTag;
        m_lastStartTag = m_token.tag;
        if (m_manyAttributes)
            dropRepeatedAttributes();
    }
    m_done = true;
}

// The swap moves the comment into the token without copying. Clearing m_comment then throws away
// the text the token held before.
void Tokenizer::emitComment()
{
    m_state = State::Data;
    m_token.kind = Token::Kind::Comment;
    m_token.text.swap(m_comment);
    m_comment.clear();
    m_done = true;
}

// The run of characters read so far (they are read into the token's text).
bool Tokenizer::emitCharacters()
{
    if (m_token.text.empty())
        return false;
    m_token.kind = Token::Kind::Characters;
    m_token.mayHaveNul = std::exchange(m_charsHaveNul, false);
    m_done = true;
    return true;
}

// When text is pending, that text is emitted instead, and the end is met again on a later call.
void Tokenizer::emitEndOfFile()
{
    if (emitCharacters())
        return;
    m_token.kind = Token::Kind::EndOfFile;
    m_done = true;
}

// UINT32_MAX is taken as no start tag emitted yet, so no end tag counts as appropriate. m_name
// holds the lowercased letters read after "</".
bool Tokenizer::appropriateEndTag() const
{
    return m_lastStartTag != UINT32_MAX && m_names.spelling(m_lastStartTag) == m_name;
}

// Called with m_pos just past the '&'. Named references look at no more than 40 characters, so a
// longer name cannot match. A numeric reference may omit its ';'; for example "&#65" gives 'A',
// and "&#x80;" gives U+20AC through referencedCharacter.
template <typename Text>
void Tokenizer::characterReference(Text &out, bool inAttribute)
{
    const int c = peek();
    if (isAlphanumeric(c)) {
        const auto [index, length] = longestReference(m_text.substr(m_pos, 40));
        if (index < 0) {
            // Not a name: the '&' and the letters and digits after it stay text.
            out += '&';
            const size_t from = m_pos;
            while (isAlphanumeric(peek()))
                ++m_pos;
            out.append(m_text.substr(from, m_pos - from));
            return;
        }
        const NamedReference &r = namedReferences[index];
        const int after = peek(length);
        // In attribute values, a name without ';' that is followed by '=' or a letter or digit
        // stays literal. If the table holds "amp" without ';', "&ampx" stays "&ampx" in a value
        // but becomes "&x" in text.
        if (inAttribute && r.name.back() != ';' && (after == '=' || isAlphanumeric(after))) {
            out += '&';
            out.append(m_text.substr(m_pos, length));
        } else {
            out += r.text;
        }
        m_pos += length;
        return;
    }
    // Any other character after '&', or the end of the text, leaves a lone '&' and is read again
    // by the calling state.
    if (c != '#') {
        out += '&';
        return;
    }
    // Everything from the '&' through "#" and an optional 'x' is consumed, so it can be copied
    // back as is when no digit follows. For example "&#x;" gives "&#x" and leaves the ';'.
    const size_t from = m_pos - 1;  // the '&'
    ++m_pos;
    const bool hex = peek() == 'x' || peek() == 'X';
    if (hex)
        ++m_pos;
    if (hex ? hexValue(peek()) < 0 : !isDigit(peek())) {
        out.append(m_text.substr(from, m_pos - from));  // no digits: no reference
        return;
    }
    char32_t code = 0;
    for (;;) {
        const int digit = hex ? hexValue(peek()) : (isDigit(peek()) ? peek() - '0' : -1);
        if (digit < 0)
            break;
        // Capping at 0x110000 keeps the value from overflowing; for example "&#99999999999;" stops
        // at 0x110000, which referencedCharacter turns into U+FFFD.
        code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
        ++m_pos;
    }
    if (peek() == ';')
        ++m_pos;
    appendUtf8(out, referencedCharacter(code));
}

// Called with m_pos just past "<!". "--" starts a comment, and "doctype" in any ASCII case is
// skipped without a token. "[CDATA[" opens a CDATA section only inside foreign content and is
// otherwise the start of a bogus comment. Anything else is read into a bogus comment by
// BogusComment.
void Tokenizer::markupDeclaration()
{
    const std::string_view rest = m_text.substr(m_pos);
    if (rest.substr(0, 2) == "--") {
        m_pos += 2;
        m_comment.clear();
        m_state = State::CommentStart;
        return;
    }
    if (rest.size() >= 7) {
        bool doctype = true;
        for (size_t i = 0; i < 7 && doctype; ++i)
            doctype = lower(static_cast<unsigned char>(rest[i])) == "doctype"[i];
        if (doctype) {
            // A document type declaration, which content ignores: every state
            // of it ends at the first '>'.
            const size_t close = m_text.find('>', m_pos + 7);
            m_pos = close == std::string_view::npos ? m_text.size() : close + 1;
            m_state = State::Data;
            return;
        }
    }
    if (rest.substr(0, 7) == "[CDATA[") {
        m_pos += 7;
        if (m_foreignContent(m_context)) {
            m_state = State::CdataSection;
            return;
        }
        m_comment = "[CDATA[";
        m_state = State::BogusComment;
        return;
    }
    m_comment.clear();
    m_state = State::BogusComment;
}

// m_name collects the lowercased letters for the comparison, and m_buffer collects them as
// written, so a non-matching end tag goes back to the text verbatim. After a <title> start tag in
// Rcdata, "</TITLE>" emits the end tag. "</tit x" adds "</tit" to the text, and the space is read
// again in Rcdata.
void Tokenizer::rawEndTagName(State textState)
{
    for (;;) {
        const int c = peek();
        if (isAlpha(c)) {
            m_name += lower(c);
            m_buffer += char(c);
            ++m_pos;
            continue;
        }
        if ((isWhitespace(c) || c == '/' || c == '>') && appropriateEndTag()) {
            ++m_pos;
            if (c == '>')
                emitTag(m_name);
            else
                m_state = c == '/' ? State::SelfClosingStartTag : State::BeforeAttributeName;
            return;
        }
        m_token.text += "</";
        m_token.text += m_buffer;
        m_state = textState;
        return;
    }
}

// The token from m_pos in m_state (see next).
Token &Tokenizer::readToken()
{
    using S = State;
    Token &t = m_token;
    const size_t n = m_text.size();
    // A run of characters up to the first of the given stops or a NUL.
    const auto run = [&](auto &out, const char *stops) {
        const size_t from = m_pos;
        while (m_pos < n && !std::strchr(stops, m_text[m_pos]))
            ++m_pos;
        out.append(m_text.data() + from, m_pos - from);
    };
    // A run of plain text up to '<' (and '&' when amp), with NUL as stop too.
    const auto textRun = [&](auto &out, bool amp) {
        const size_t from = m_pos;
        while (m_pos < n) {
            const char c = m_text[m_pos];
            if (c == '<' || c == '\0' || (amp && c == '&'))
                break;
            ++m_pos;
        }
        out.append(m_text.data() + from, m_pos - from);
    };
    // Every branch either consumes input, changes state or emits; the loop ends only when an emit
    // function sets m_done, and the same m_token is returned each time.
    while (!m_done) {
        const int c = peek();
        switch (m_state) {
        case S::Data:
            if (c < 0) {
                emitEndOfFile();
            } else if (c == '<') {
                // A '<' that opens nothing stays in the run of text.
                const int after = peek(1);
                // Pending text is emitted first. tagAtOnce then runs only when no text was
                // pending; otherwise the next call starts in TagOpen with m_pos past the '<'.
                if (isAlpha(after) || after == '/' || after == '!' || after == '?') {
                    ++m_pos;
                    m_state = S::TagOpen;
                    if (!emitCharacters())
                        tagAtOnce();
                } else if (after == 0) {
                    // Browsers read a NUL right after '<' as U+FFFD.
                    m_pos += 2;
                    m_token.text += '<';
                    m_token.text += replacementCharacter;
                } else {
                    ++m_pos;
                    m_token.text += '<';
                }
            } else if (c == '&') {
                ++m_pos;
                characterReference(m_token.text, false);
            } else if (c == 0) {
                m_token.text += '\0';  // the tree builder decides
                m_charsHaveNul = true;
                ++m_pos;
            } else {
                textRun(m_token.text, true);
            }
            break;
        case S::Rcdata:
        case S::Rawtext:
        case S::ScriptData:
        case S::Plaintext: {
            const bool rcdata = m_state == S::Rcdata;
            if (c < 0) {
                emitEndOfFile();
            } else if (c == '<' && m_state != S::Plaintext) {
                const int after = peek(1);
                ++m_pos;
                // m_pos is now past the '<', so the less-than state reads the '/' or '!'. Pending
                // text is emitted first when there is some; otherwise the loop goes on.
                if (after == '/' || (after == '!' && m_state == S::ScriptData)) {
                    m_state = m_state == S::Rcdata ? S::RcdataLessThan
                        : m_state == S::Rawtext    ? S::RawtextLessThan
                                                   : S::ScriptDataLessThan;
                    emitCharacters();
                } else {
                    m_token.text += '<';  // opens nothing here
                }
            } else if (c == '&' && rcdata) {
                ++m_pos;
                characterReference(m_token.text, false);
            } else if (c == 0) {
                m_token.text += replacementCharacter;
                ++m_pos;
            } else if (m_state == S::Plaintext) {
                // Plaintext has no way out: everything up to a NUL or the end is text.
                const size_t from = m_pos;
                while (m_pos < n && m_text[m_pos] != '\0')
                    ++m_pos;
                m_token.text.append(m_text.data() + from, m_pos - from);
            } else {
                textRun(m_token.text, rcdata);
            }
            break;
        }
        case S::TagOpen:
            // tagAtOnce leaves m_pos unchanged when it returns false, so c is still the character
            // after '<' for the branches below.
            if (tagAtOnce()) {
                break;
            } else if (c == '!') {
                ++m_pos;
                markupDeclaration();
            } else if (c == '/') {
                ++m_pos;
                m_state = S::EndTagOpen;
            } else if (isAlpha(c)) {
                startTag(false);
                m_state = S::TagName;
            } else if (c == '?') {
                m_comment.clear();
                m_state = S::BogusComment;
            } else if (c == 0) {
                // Browsers read a NUL right after '<' as U+FFFD.
                ++m_pos;
                m_token.text += '<';
                m_token.text += replacementCharacter;
                m_state = S::Data;
            } else {
                m_token.text += '<';
                m_state = S::Data;
            }
            break;
        // "</>" is dropped entirely, "</" at the end is text, and any other character starts a
        // bogus comment that includes it.
        case S::EndTagOpen:
            if (isAlpha(c)) {
                startTag(true);
                m_state = S::TagName;
            } else if (c == '>') {
                ++m_pos;
                m_state = S::Data;
            } else if (c < 0) {
                m_token.text += "</";
                m_state = S::Data;
            } else {
                m_comment.clear();
                m_state = S::BogusComment;
            }
            break;
        // A NUL in a tag name becomes U+FFFD, and nameRun reads the rest up to the next stop.
        case S::TagName:
            if (c < 0) {
                emitEndOfFile();  // a tag cut off by the end is no tag
            } else if (isWhitespace(c)) {
                ++m_pos;
                m_state = S::BeforeAttributeName;
            } else if (c == '/') {
                ++m_pos;
                m_state = S::SelfClosingStartTag;
            } else if (c == '>') {
                ++m_pos;
                emitTag(m_name);
            } else if (c == 0) {
                ++m_pos;
                m_name += replacementCharacter;
            } else {
                nameRun(m_name, false);
            }
            break;
        case S::RcdataLessThan:
        case S::RawtextLessThan:
        case S::ScriptDataLessThan: {
            // m_pos is past the '<'. Any character other than '/' (or '!' in script data) is not
            // consumed, and it is read again in the text state after a literal '<'.
            const S text = m_state == S::RcdataLessThan ? S::Rcdata
                : m_state == S::RawtextLessThan         ? S::Rawtext
                                                        : S::ScriptData;
            if (c == '/') {
                ++m_pos;
                m_buffer.clear();
                m_state = text == S::Rcdata ? S::RcdataEndTagOpen
                    : text == S::Rawtext    ? S::RawtextEndTagOpen
                                            : S::ScriptDataEndTagOpen;
            } else if (c == '!' && text == S::ScriptData) {
                ++m_pos;
                m_token.text += "<!";
                m_state = S::ScriptDataEscapeStart;
            } else {
                m_token.text += '<';
                m_state = text;
            }
            break;
        }
        case S::RcdataEndTagOpen:
        case S::RawtextEndTagOpen:
        case S::ScriptDataEndTagOpen:
        case S::ScriptDataEscapedEndTagOpen: {
            const S text = m_state == S::RcdataEndTagOpen ? S::Rcdata
                : m_state == S::RawtextEndTagOpen         ? S::Rawtext
                : m_state == S::ScriptDataEndTagOpen      ? S::ScriptData
                                                          : S::ScriptDataEscaped;
            // startTag(true) clears m_name for rawEndTagName. Otherwise "</" becomes text and the
            // character is read again.
            if (isAlpha(c)) {
                startTag(true);
                m_state = text == S::Rcdata ? S::RcdataEndTagName
                    : text == S::Rawtext    ? S::RawtextEndTagName
                    : text == S::ScriptData ? S::ScriptDataEndTagName
                                            : S::ScriptDataEscapedEndTagName;
            } else {
                m_token.text += "</";
                m_state = text;
            }
            break;
        }
        case S::RcdataEndTagName:
            rawEndTagName(S::Rcdata);
            break;
        case S::RawtextEndTagName:
            rawEndTagName(S::Rawtext);
            break;
        case S::ScriptDataEndTagName:
            rawEndTagName(S::ScriptData);
            break;
        case S::ScriptDataEscapedEndTagName:
            rawEndTagName(S::ScriptDataEscaped);
            break;
        case S::ScriptDataEscapeStart:
        case S::ScriptDataEscapeStartDash:
            // "<!" then "-" then "-" in script data leads to the escaped states, with every
            // character kept in the text; on anything else ScriptData reads that character again.
            if (c == '-') {
                ++m_pos;
                m_token.text += '-';
                m_state = m_state == S::ScriptDataEscapeStart ? S::ScriptDataEscapeStartDash : S::ScriptDataEscapedDashDash;
            } else {
                m_state = S::ScriptData;
            }
            break;
        case S::ScriptDataEscaped:
        case S::ScriptDataEscapedDash:
        case S::ScriptDataEscapedDashDash:
        case S::ScriptDataDoubleEscaped:
        case S::ScriptDataDoubleEscapedDash:
        case S::ScriptDataDoubleEscapedDashDash: {
            // The escaped states ("<!--" seen) and the double escaped ones
            // ("<script" seen inside that) differ only at '<'.
            const bool twice = m_state == S::ScriptDataDoubleEscaped || m_state == S::ScriptDataDoubleEscapedDash
                || m_state == S::ScriptDataDoubleEscapedDashDash;
            const S plain = twice ? S::ScriptDataDoubleEscaped : S::ScriptDataEscaped;
            const S dash = twice ? S::ScriptDataDoubleEscapedDash : S::ScriptDataEscapedDash;
            const S dashDash = twice ? S::ScriptDataDoubleEscapedDashDash : S::ScriptDataEscapedDashDash;
            // A '-' moves plain to dash and dash to dash-dash, and further dashes stay in
            // dash-dash. Any other character after dashes returns to plain. "-->" returns to
            // ScriptData.
            if (c < 0) {
                emitEndOfFile();
            } else if (c == '-') {
                ++m_pos;
                m_token.text += '-';
                m_state = m_state == plain ? dash : dashDash;
            } else if (c == '<') {
                ++m_pos;
                // In the escaped states a '<' may open "</script", so pending text is emitted
                // first. In the double escaped states it is text and only "</" is watched for.
                if (twice) {
                    m_token.text += '<';
                    m_state = S::ScriptDataDoubleEscapedLessThan;
                } else {
                    m_state = S::ScriptDataEscapedLessThan;
                    emitCharacters();
                }
            } else if (c == '>' && m_state == dashDash) {
                ++m_pos;
                m_token.text += '>';
                m_state = S::ScriptData;
            } else if (c == 0) {
                ++m_pos;
                m_token.text += replacementCharacter;
                m_state = plain;
            } else if (m_state == plain) {
                run(m_token.text, "-<");
            } else {
                ++m_pos;
                m_token.text += char(c);
                m_state = plain;
            }
            break;
        }
        case S::ScriptDataEscapedLessThan:
            // A letter may start "<script", which enters the double escaped states. Its '<' is
            // kept as text because the letters that follow are copied too.
            if (c == '/') {
                ++m_pos;
                m_buffer.clear();
                m_state = S::ScriptDataEscapedEndTagOpen;
            } else if (isAlpha(c)) {
                m_buffer.clear();
                m_token.text += '<';
                m_state = S::ScriptDataDoubleEscapeStart;
            } else {
                m_token.text += '<';
                m_state = S::ScriptDataEscaped;
            }
            break;
        case S::ScriptDataDoubleEscapeStart:
        case S::ScriptDataDoubleEscapeEnd: {
            const bool start = m_state == S::ScriptDataDoubleEscapeStart;
            // m_buffer holds the lowercased letters read. "script" moves the start state into the
            // double escaped states and the end state out of them; any other word leaves things as
            // they were. For example, "<!--<script>" enters, and "</script>" inside it leaves.
            if (isWhitespace(c) || c == '/' || c == '>') {
                ++m_pos;
                m_token.text += char(c);
                const bool script = m_buffer == "script";
                m_state = start == script ? S::ScriptDataDoubleEscaped : S::ScriptDataEscaped;
            } else if (isAlpha(c)) {
                ++m_pos;
                m_buffer += lower(c);
                m_token.text += char(c);
            } else {
                // Any other character is not consumed and is read again in the state that applies.
                m_state = start ? S::ScriptDataEscaped : S::ScriptDataDoubleEscaped;
            }
            break;
        }
        case S::ScriptDataDoubleEscapedLessThan:
            // Only "</" can end double escaping. Any other character is read again in
            // ScriptDataDoubleEscaped, its '<' already in the text.
            if (c == '/') {
                ++m_pos;
                m_token.text += '/';
                m_buffer.clear();
                m_state = S::ScriptDataDoubleEscapeEnd;
            } else {
                m_state = S::ScriptDataDoubleEscaped;
            }
            break;
        case S::BeforeAttributeName:
            if (isWhitespace(c)) {
                ++m_pos;
            } else if (c == '/' || c == '>' || c < 0) {
                m_state = S::AfterAttributeName;
            } else if (c == '=') {
                ++m_pos;
                startAttribute();
                t.attributes[t.attributeCount - 1].name = "=";
                m_state = S::AttributeName;
            } else {
                startAttribute();
                m_state = S::AttributeName;
            }
            break;
        case S::AttributeName: {
            // Taken before the branches, since endAttributeName may drop this attribute by
            // lowering the count.
            std::string &name = t.attributes[t.attributeCount - 1].name;
            if (isWhitespace(c) || c == '/' || c == '>' || c < 0) {
                endAttributeName();
                m_state = S::AfterAttributeName;
            } else if (c == '=') {
                ++m_pos;
                endAttributeName();
                m_state = S::BeforeAttributeValue;
            } else if (c == 0) {
                ++m_pos;
                name += replacementCharacter;
            } else {
                nameRun(name, true);
            }
            break;
        }
        case S::AfterAttributeName:
            if (isWhitespace(c)) {
                ++m_pos;
            } else if (c == '/') {
                ++m_pos;
                m_state = S::SelfClosingStartTag;
            } else if (c == '=') {
                ++m_pos;
                m_state = S::BeforeAttributeValue;
            } else if (c == '>') {
                ++m_pos;
                emitTag(m_name);
            } else if (c < 0) {
                emitEndOfFile();
            } else {
                // The previous attribute keeps an empty value, and this character begins the next
                // name.
                startAttribute();
                m_state = S::AttributeName;
            }
            break;
        case S::BeforeAttributeValue:
            if (isWhitespace(c)) {
                ++m_pos;
            } else if (c == '"') {
                ++m_pos;
                m_state = S::AttributeValueDoubleQuoted;
            } else if (c == '\'') {
                ++m_pos;
                m_state = S::AttributeValueSingleQuoted;
            } else if (c == '>') {
                ++m_pos;
                emitTag(m_name);
            } else {
                m_state = S::AttributeValueUnquoted;
            }
            break;
        case S::AttributeValueDoubleQuoted:
        case S::AttributeValueSingleQuoted: {
            const char quote = m_state == S::AttributeValueDoubleQuoted ? '"' : '\'';
            // A tag cut off inside a quoted value is not emitted; only pending text is.
            if (c < 0) {
                emitEndOfFile();
            } else if (c == quote) {
                ++m_pos;
                m_state = S::AfterAttributeValueQuoted;
            } else if (c == '&') {
                ++m_pos;
                characterReference(value(), true);
            } else if (c == 0) {
                ++m_pos;
                value() += replacementCharacter;
            } else {
                // Reads up to the closing quote, a '&' or a NUL in one step.
                const size_t from = m_pos;
                while (m_pos < n && m_text[m_pos] != quote && m_text[m_pos] != '&' && m_text[m_pos] != '\0')
                    ++m_pos;
                value().append(m_text.data() + from, m_pos - from);
            }
            break;
        }
        case S::AttributeValueUnquoted:
            if (isWhitespace(c)) {
                ++m_pos;
                m_state = S::BeforeAttributeName;
            } else if (c == '&') {
                ++m_pos;
                characterReference(value(), true);
            } else if (c == '>') {
                ++m_pos;
                emitTag(m_name);
            } else if (c == 0) {
                ++m_pos;
                value() += replacementCharacter;
            } else if (c < 0) {
                emitEndOfFile();
            } else {
                // Quotes, '<', '=' and '`' are kept as ordinary value characters.
                ++m_pos;
                value() += char(c);
            }
            break;
        case S::AfterAttributeValueQuoted:
            if (isWhitespace(c)) {
                ++m_pos;
                m_state = S::BeforeAttributeName;
            } else if (c == '/') {
                ++m_pos;
                m_state = S::SelfClosingStartTag;
            } else if (c == '>') {
                ++m_pos;
                emitTag(m_name);
            } else if (c < 0) {
                emitEndOfFile();
            } else {
                // Covers a missing space, as in a="1"b="2"; the character is read again as the
                // start of a name.
                m_state = S::BeforeAttributeName;
            }
            break;
        case S::SelfClosingStartTag:
            if (c == '>') {
                ++m_pos;
                t.selfClosing = true;
                emitTag(m_name);
            } else if (c < 0) {
                emitEndOfFile();
            } else {
                m_state = S::BeforeAttributeName;
            }
            break;
        case S::BogusComment:
            // Unlike a tag, a bogus comment cut off by the end is still emitted.
            if (c < 0) {
                emitComment();
            } else if (c == '>') {
                ++m_pos;
                emitComment();
            } else if (c == 0) {
                ++m_pos;
                m_comment += replacementCharacter;
            } else {
                run(m_comment, ">");
            }
            break;
        case S::MarkupDeclarationOpen:
            markupDeclaration();
            break;
        case S::CommentStart:
            // "<!-->" and "<!--->" both give an empty comment.
            if (c == '-') {
                ++m_pos;
                m_state = S::CommentStartDash;
            } else if (c == '>') {
                ++m_pos;
                emitComment();
            } else {
                m_state = S::Comment;
            }
            break;
        case S::CommentStartDash:
            if (c == '-') {
                ++m_pos;
                m_state = S::CommentEnd;
            } else if (c == '>') {
                ++m_pos;
                emitComment();
            } else if (c < 0) {
                emitComment();
            } else {
                m_comment += '-';
                m_state = S::Comment;
            }
            break;
        case S::Comment:
            if (c < 0) {
                emitComment();
            } else if (c == '<') {
                // The '<' and '!' are kept in the comment, and the two dashes lead to CommentEnd.
                // For example "<!-- a <!-->" gives the comment " a <!".
                ++m_pos;
                m_comment += '<';
                m_state = S::CommentLessThan;
            } else if (c == '-') {
                ++m_pos;
                m_state = S::CommentEndDash;
            } else if (c == 0) {
                ++m_pos;
                m_comment += replacementCharacter;
            } else {
                const size_t from = m_pos;
                while (m_pos < n && m_text[m_pos] != '<' && m_text[m_pos] != '-' && m_text[m_pos] != '\0')
                    ++m_pos;
                m_comment.append(m_text.data() + from, m_pos - from);
            }
            break;
        case S::CommentLessThan:
            if (c == '!') {
                ++m_pos;
                m_comment += '!';
                m_state = S::CommentLessThanBang;
            } else if (c == '<') {
                ++m_pos;
                m_comment += '<';
            } else {
                m_state = S::Comment;
            }
            break;
        case S::CommentLessThanBang:
            if (c == '-') {
                ++m_pos;
                m_state = S::CommentLessThanBangDash;
            } else {
                m_state = S::Comment;
            }
            break;
        case S::CommentLessThanBangDash:
            if (c == '-') {
                ++m_pos;
                m_state = S::CommentLessThanBangDashDash;
            } else {
                m_state = S::CommentEndDash;
            }
            break;
        case S::CommentLessThanBangDashDash:
            // Nothing is consumed; CommentEnd reads the next character.
            m_state = S::CommentEnd;
            break;
        case S::CommentEndDash:
            // One dash followed by anything else is put back into the comment.
            if (c == '-') {
                ++m_pos;
                m_state = S::CommentEnd;
            } else if (c < 0) {
                emitComment();
            } else {
                m_comment += '-';
                m_state = S::Comment;
            }
            break;
        case S::CommentEnd:
            if (c == '>') {
                ++m_pos;
                emitComment();
            } else if (c == '!') {
                ++m_pos;
                m_state = S::CommentEndBang;
            } else if (c == '-') {
                ++m_pos;
                m_comment += '-';
            } else if (c < 0) {
                emitComment();
            } else {
                // "--" not followed by '>' is put back, and the character is read again as comment
                // text.
                m_comment += "--";
                m_state = S::Comment;
            }
            break;
        case S::CommentEndBang:
            // "--!" is put back unless '>' follows, which closes the comment as "-->" would.
            if (c == '-') {
                ++m_pos;
                m_comment += "--!";
                m_state = S::CommentEndDash;
            } else if (c == '>') {
                ++m_pos;
                emitComment();
            } else if (c < 0) {
                emitComment();
            } else {
                m_comment += "--!";
                m_state = S::Comment;
            }
            break;
        case S::CdataSection:
            // The end of the text returns to Data without emitting, so Data emits the pending text
            // and then the end.
            if (c < 0) {
                m_state = S::Data;
            } else if (c == ']') {
                ++m_pos;
                m_state = S::CdataSectionBracket;
            } else {
                const size_t from = m_pos;
                while (m_pos < n && m_text[m_pos] != ']')
                    ++m_pos;
                m_token.text.append(m_text.data() + from, m_pos - from);
                // NULs are kept here as written, which is why the token is marked as possibly
                // holding one.
                m_charsHaveNul = true;  // (it may: CDATA keeps them)
            }
            break;
        case S::CdataSectionBracket:
            if (c == ']') {
                ++m_pos;
                m_state = S::CdataSectionEnd;
            } else {
                m_token.text += ']';
                m_state = S::CdataSection;
            }
            break;
        case S::CdataSectionEnd:
            // In "]]]>" the first ']' is kept, and the last two with '>' close the section.
            if (c == ']') {
                ++m_pos;
                m_token.text += ']';
            } else if (c == '>') {
                ++m_pos;
                m_state = S::Data;
            } else {
                m_token.text += "]]";
                m_state = S::CdataSection;
            }
            break;
        }
    }
    return t;
}

}  // namespace HtmlNormalize::Html
