#include "HtmlNormalize.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/SAX2.h>
#include <libxml/chvalid.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/globals.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace HtmlNormalize {
namespace {

// ---------------------------------------------------------------------------
// the text the parser gets

// Line breaks as the HTML parser sees them (CR LF and CR become LF), and no
// character the parser would refuse: a form feed becomes a blank; NUL, the
// other C0 controls but tab and line feed, U+FFFE, U+FFFF and malformed
// UTF-8 become U+FFFD. The parser then never changes or drops a character on its own, so
// the text of a normal form parses back to itself.
std::string cleanText(std::string_view in)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            if (c == '\r') {
                out += '\n';
                i += (i + 1 < in.size() && in[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            if (c == '\f')
                out += ' ';  // white space to HTML, refused by the parser
            else if (c < 0x20 && c != '\t' && c != '\n')
                out += replacement;
            else
                out += char(c);
            ++i;
            continue;
        }
        // The length and the smallest code point of the sequence.
        size_t length = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, minimum = 0x80, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, minimum = 0x800, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, minimum = 0x10000, code = c & 0x07;
        }
        bool valid = length > 0 && i + length <= in.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = byte(i + k);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE
            && code != 0xFFFF;
        if (valid) {
            out.append(in.data() + i, length);
            i += length;
        } else {
            out += replacement;
            ++i;
        }
    }
    return out;
}

// Whether two names are the same in ASCII letters of any case.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    return true;
}

bool isVoidName(std::string_view name)
{
    for (std::string_view v : {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
                               "keygen", "link", "meta", "param", "source", "track", "wbr"})
        if (v == name)
            return true;
    return false;
}

// The elements the parser itself keeps empty (it gives the others children,
// even those HTML calls void).
bool isParserEmpty(std::string_view name)
{
    for (std::string_view v :
         {"area", "base", "basefont", "br", "col", "frame", "hr", "img", "input", "isindex", "link", "meta", "param"})
        if (sameName(v, name))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// reading the markup ahead of the parser

// The parser's work on a text is bounded here, by reading the text once
// ahead of it the way it reads tags, comments and the text of script and
// style. Finding the element an end tag closes (and refusing a repeated
// <body>) looks through the open elements: a plain model of them bounds that,
// and a text past the bound is parsed with the depth check on, or kept as
// text (see Fragment). The parser keeps every name in a dictionary whose
// lookups slow down with each distinct name, and compares the attributes of
// a tag with each other for repeats: a text with very many distinct names, or
// with a tag of very many attributes, is handed to the parser rewritten (see
// Rewrite), so that the parse stays about linear in the text.
constexpr qint64 StackStepBound = 100'000'000;
constexpr size_t DistinctNameBound = 1'000;  // element names, attribute names
constexpr size_t TagAttributeBound = 128;  // attributes of one tag
constexpr size_t NameLimit = 100;  // the parser reads no longer names

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isNameChar(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.';
}

bool isNameStart(char c)
{
    return isAsciiLetter(c) || c == '_' || c == ':' || c == '.';
}

// The end of the name that starts at text[from], as long as the parser reads it.
size_t nameEnd(std::string_view text, size_t from)
{
    size_t end = from;
    while (end < text.size() && end - from < NameLimit && isNameChar(text[end]))
        ++end;
    return end;
}

std::string lowerName(std::string_view name)
{
    std::string out(name);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Where text[from..] holds needle (ASCII, case-insensitively), or npos.
size_t findNoCase(std::string_view text, std::string_view needle, size_t from)
{
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && (text[i + k] | 0x20) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

// Whether text[at] starts a name as the parser reads the target of a
// processing instruction: a letter of any script, '_' or ':'.
bool startsXmlName(std::string_view text, size_t at)
{
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80)
        return isAsciiLetter(char(c)) || c == '_' || c == ':';
    // The text is valid UTF-8 here.
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (at + length > text.size())
        return false;
    unsigned code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return xmlIsBaseChar(code) || xmlIsIdeographic(code);
}

struct AttributeToken {
    size_t name = 0, nameLength = 0;
    size_t value = 0, valueEnd = 0;  // the value as written, quotes included
    bool hasValue = false;
};

struct TagToken {
    size_t from = 0;  // its '<'
    size_t name = 0, nameLength = 0;
    size_t close = 0;  // its '>' or "/>" (the end of the text when it has none)
    size_t end = 0;  // after it
    bool selfClosed = false;
    bool unterminated = false;  // a quoted value runs to the end of the text
    std::vector<AttributeToken> attributes;  // the parser's, bogus ones left out
};

// Tells visitor of the end tag whose "</" is at `at` and returns where the
// text goes on after it (past its '>', or the text's end when it has none);
// npos when no name follows the "</".
template <typename Visitor>
size_t readEndTag(std::string_view text, size_t at, Visitor &visitor)
{
    const size_t name = at + 2;
    if (name >= text.size() || !isNameStart(text[name]))
        return std::string_view::npos;
    const size_t end = nameEnd(text, name);
    visitor.endTag(name, end - name);
    const size_t close = text.find('>', end);
    return close == std::string_view::npos ? text.size() : close + 1;
}

// Reads text as the parser does and tells visitor of its comments
// (comment(from, length, abrupt, open)), end tag names (endTag(from, length))
// and start tags (startTag(tag)).
template <typename Visitor>
void scanMarkup(std::string_view text, Visitor &visitor)
{
    constexpr size_t npos = std::string_view::npos;
    const size_t n = text.size();
    TagToken tag;
    size_t i = 0;
    while (i < n) {
        const void *found = std::memchr(text.data() + i, '<', n - i);
        if (!found)
            return;
        i = size_t(static_cast<const char *>(found) - text.data());
        if (i + 1 >= n)
            return;
        const char next = text[i + 1];
        if (next == '!') {
            if (text.substr(i, 4) == "<!--") {
                // "<!-->" and "<!--->" are empty comments to an HTML reader.
                const size_t abrupt = text.substr(i + 4, 1) == ">" ? 5 : text.substr(i + 4, 2) == "->" ? 6 : 0;
                if (abrupt) {
                    visitor.comment(i, abrupt, true, false);
                    i += abrupt;
                    continue;
                }
                // The parser ends a comment at "-->" or "--!>".
                size_t close = text.find("--", i + 4);
                while (close != npos && text.substr(close + 2, 1) != ">" && text.substr(close + 2, 2) != "!>")
                    close = text.find("--", close + 1);
                if (close == npos) {
                    visitor.comment(i, n - i, false, true);
                    return;
                }
                const size_t end = close + (text[close + 2] == '>' ? 3 : 4);
                visitor.comment(i, end - i, false, false);
                i = end;
                continue;
            }
            if (findNoCase(text.substr(i + 2, 7), "doctype", 0) == 0) {
                const size_t close = text.find('>', i + 2);
                i = close == npos ? n : close + 1;
                // Right after it the parser reads a '<' that opens neither a
                // comment, an instruction nor a start tag (an end tag too)
                // as text.
                if (i + 1 < n && text[i] == '<' && text.substr(i, 4) != "<!--" && text[i + 1] != '?'
                    && !isAsciiLetter(text[i + 1]))
                    ++i;
                continue;
            }
            ++i;
            continue;
        }
        if (next == '?') {
            // A processing instruction runs to its first '>'.
            if (i + 2 < n && startsXmlName(text, i + 2)) {
                const size_t close = text.find('>', i + 2);
                i = close == npos ? n : close + 1;
            } else {
                i += 2;
            }
            continue;
        }
        if (next == '/') {
            const size_t after = readEndTag(text, i, visitor);
            i = after == npos ? i + 1 : after;
            continue;
        }
        if (!isAsciiLetter(next)) {
            ++i;
            continue;
        }
        tag.from = i;
        tag.name = i + 1;
        size_t k = nameEnd(text, i + 1);
        tag.nameLength = k - tag.name;
        tag.attributes.clear();
        tag.selfClosed = false;
        tag.unterminated = false;
        for (;;) {
            while (k < n && isBlank(text[k]))
                ++k;
            if (k >= n) {
                tag.close = tag.end = n;
                break;
            }
            if (text[k] == '>') {
                tag.close = k;
                tag.end = k + 1;
                break;
            }
            const auto slashClose = [&](size_t at) { return text[at] == '/' && at + 1 < n && text[at + 1] == '>'; };
            if (slashClose(k)) {
                tag.close = k;
                tag.end = k + 2;
                tag.selfClosed = true;
                break;
            }
            if (!isNameStart(text[k])) {
                // Not an attribute: the parser skips it up to a blank or the tag's end.
                while (k < n && !isBlank(text[k]) && text[k] != '>' && !slashClose(k))
                    ++k;
                continue;
            }
            AttributeToken a;
            a.name = k;
            k = nameEnd(text, k);
            a.nameLength = k - a.name;
            size_t v = k;
            while (v < n && isBlank(text[v]))
                ++v;
            if (v < n && text[v] == '=') {
                ++v;
                while (v < n && isBlank(text[v]))
                    ++v;
                a.hasValue = true;
                a.value = v;
                if (v < n && (text[v] == '"' || text[v] == '\'')) {
                    const size_t quote = text.find(text[v], v + 1);
                    tag.unterminated = quote == npos;
                    a.valueEnd = tag.unterminated ? n : quote + 1;
                } else {
                    a.valueEnd = v;
                    while (a.valueEnd < n && !isBlank(text[a.valueEnd]) && text[a.valueEnd] != '>')
                        ++a.valueEnd;
                }
                v = a.valueEnd;
            }
            k = v;
            tag.attributes.push_back(a);
        }
        visitor.startTag(tag);
        i = tag.end;
        const std::string_view name = text.substr(tag.name, tag.nameLength);
        if (!tag.selfClosed && tag.close < n && (sameName(name, "script") || sameName(name, "style"))) {
            // Their text runs to their end tag; the parser reads end tags
            // right at its start as end tags.
            const std::string_view closeTag = sameName(name, "script") ? "</script" : "</style";
            while (i + 1 < n && text[i] == '<' && text[i + 1] == '/'
                   && findNoCase(text.substr(i, closeTag.size()), closeTag, 0) != 0) {
                const size_t after = readEndTag(text, i, visitor);
                i = after == npos ? i + 2 : after;
            }
            const size_t close = findNoCase(text, closeTag, i);
            i = close == npos ? n : close;
        }
    }
}

struct NameHash {
    size_t operator()(std::string_view name) const
    {
        size_t h = 14695981039346656037ull;
        for (const char c : name)
            h = (h ^ size_t(c | 0x20)) * 1099511628211ull;
        return h;
    }
};

struct SameName {
    bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
};

// Distinct names, counted up to just past a bound.
class NameCount {
public:
    void add(std::string_view name)
    {
        if (m_names.size() <= DistinctNameBound)
            m_names.insert(name);
    }
    bool overBound() const { return m_names.size() > DistinctNameBound; }

private:
    std::unordered_set<std::string_view, NameHash, SameName> m_names;
};

// The distinct element and attribute names of a text.
struct DistinctNames {
    explicit DistinctNames(std::string_view text) : text(text) { scanMarkup(text, *this); }

    void comment(size_t, size_t, bool, bool) {}
    void endTag(size_t from, size_t length) { elementNames.add(text.substr(from, length)); }
    void startTag(const TagToken &tag)
    {
        elementNames.add(text.substr(tag.name, tag.nameLength));
        for (const AttributeToken &a : tag.attributes)
            attributeNames.add(text.substr(a.name, a.nameLength));
    }

    std::string_view text;
    NameCount elementNames;
    NameCount attributeNames;
};

// What a text costs the parser.
struct Survey {
    explicit Survey(std::string_view text) : text(text)
    {
        scanMarkup(text, *this);
        // Only a text with enough names can have too many distinct ones.
        if (!crowdedTag && (elementNameCount > DistinctNameBound || attributeNameCount > DistinctNameBound)) {
            const DistinctNames names(text);
            crowdedTag = names.elementNames.overBound() || names.attributeNames.overBound();
        }
    }

    // Whether names and attributes must be rewritten for the parser.
    bool crowded() const { return crowdedTag; }

    void comment(size_t, size_t, bool abrupt, bool open)
    {
        abruptComment = abruptComment || abrupt;
        openComment = open;
    }

    void endTag(size_t from, size_t length)
    {
        const std::string_view name = text.substr(from, length);
        ++elementNameCount;
        if (stackSteps > StackStepBound)
            return;  // past the bound the count no longer matters
        size_t depth = open.size();
        while (depth > 0 && !sameName(open[depth - 1], name))
            --depth;
        stackSteps += qint64(open.size() - depth) + 1;
        if (depth > 0)
            open.resize(depth - 1);
    }

    void startTag(const TagToken &tag)
    {
        const std::string_view name = text.substr(tag.name, tag.nameLength);
        ++startTags;
        ++elementNameCount;
        attributeNameCount += tag.attributes.size();
        crowdedTag = crowdedTag || tag.attributes.size() > TagAttributeBound;
        if (sameName(name, "body"))
            stackSteps += qint64(open.size());
        if (!tag.selfClosed && !isParserEmpty(name) && stackSteps <= StackStepBound)
            open.push_back(name);
    }

    std::string_view text;
    size_t startTags = 0;
    qint64 stackSteps = 0;  // open elements looked through by end tags
    bool openComment = false;  // a comment runs to the end of the text
    bool abruptComment = false;  // "<!-->" or "<!--->"
    bool crowdedTag = false;  // a tag with very many attributes, or very many distinct names
    size_t elementNameCount = 0;
    size_t attributeNameCount = 0;
    std::vector<std::string_view> open;
};

// A start tag the parser is given rewritten: its own name when the parser
// gets another one, and its attributes, which the parser reads apart.
struct TagRecord {
    std::string name;
    std::vector<std::string> attributeNames;  // lower-case, each once
    std::vector<std::pair<std::string, std::string>> attributes;  // name, value as read
};

// Name of the attribute that marks a rewritten tag; its value is the
// number of the tag's record.
constexpr std::string_view RecordMark = "q";

// The text as the parser gets it: abrupt comments written as empty ones,
// and, for a crowded text, each element name past the first thousand
// that neither the parser nor HTML knows replaced by one of a few stand-ins
// (the same for the same name, so that start and end tags still match) and the attributes of every tag moved out to a text
// of their own, in small groups under stand-in names. A rewritten tag keeps
// one attribute, RecordMark, numbering its record; the start-tag handler
// (see startElement) gives the element its own name and attributes again.
class Rewrite {
public:
    Rewrite(std::string_view text, bool crowded, size_t startTags) : m_text(text), m_crowded(crowded)
    {
        m_out.reserve(text.size() + text.size() / 16);
        if (crowded)
            m_records.reserve(startTags);
        scanMarkup(text, *this);
        m_out.append(text.substr(m_copied));
        if (!m_groups.empty() || !m_records.empty())
            m_side.insert(0, DocumentStartText);
    }

    std::string &text() { return m_out; }
    std::vector<TagRecord> &records() { return m_records; }
    // The attributes' text: one <b> per group of at most TagAttributeBound.
    const std::string &attributeText() const { return m_side; }
    // Per group, in order: its record and the index of its first attribute.
    const std::vector<std::pair<size_t, size_t>> &groups() const { return m_groups; }

    void comment(size_t from, size_t length, bool abrupt, bool)
    {
        if (!abrupt)
            return;
        copyTo(from);
        m_out += "<!---->";
        m_copied = from + length;
    }

    void endTag(size_t from, size_t length)
    {
        if (!m_crowded)
            return;
        const std::string_view name = m_text.substr(from, length);
        if (keepsName(name))
            return;
        copyTo(from);
        standIn(name);
        m_copied = from + length;
    }

    void startTag(const TagToken &tag)
    {
        if (!m_crowded)
            return;
        const std::string_view name = m_text.substr(tag.name, tag.nameLength);
        const bool known = keepsName(name);
        if (known && tag.attributes.empty())
            return;
        copyTo(tag.from);
        m_out += '<';
        if (sameName(name, "html") || sameName(name, "head") || sameName(name, "body")) {
            // The parser drops these tags of the text, attributes and all.
            m_out += name;
        } else {
            TagRecord record;
            if (known) {
                m_out += name;
            } else {
                standIn(name);
                record.name = lowerName(name);
            }
            addAttributes(tag, record);
            m_out += ' ';
            m_out += RecordMark;
            m_out += "=\"";
            m_out += std::to_string(m_records.size());
            m_out += '"';
            m_records.push_back(std::move(record));
        }
        if (tag.unterminated) {
            // Its last value ran to the end of the text; so does the tag.
            m_out += '>';
            m_copied = m_text.size();
            return;
        }
        m_copied = tag.close;
    }

private:
    static constexpr std::string_view DocumentStartText = "<html><body>";

    // Whether the parser gets the name as it is: the first names of the
    // text, and every name the parser or HTML knows.
    bool keepsName(std::string_view name)
    {
        if (m_keptNames.count(name))
            return true;
        const std::string lower = lowerName(name);
        if (htmlTagLookup(reinterpret_cast<const xmlChar *>(lower.c_str())) != nullptr || isHtmlName(lower))
            return true;
        if (m_keptNames.size() >= DistinctNameBound)
            return false;
        m_keptNames.insert(name);
        return true;
    }

    static bool isHtmlName(std::string_view name)
    {
        static const std::unordered_set<std::string_view> names = {"listing",
                                                                   "xmp",
                                                                   "plaintext",
                                                                   "menu",
                                                                   "dir",
                                                                   "nobr",
                                                                   "noembed",
                                                                   "embed",
                                                                   "wbr",
                                                                   "bgsound",
                                                                   "keygen",
                                                                   "image",
                                                                   "marquee",
                                                                   "blink",
                                                                   "multicol",
                                                                   "spacer",
                                                                   "rb",
                                                                   "rp",
                                                                   "rt",
                                                                   "rtc",
                                                                   "ruby",
                                                                   "article",
                                                                   "aside",
                                                                   "audio",
                                                                   "bdi",
                                                                   "canvas",
                                                                   "data",
                                                                   "datalist",
                                                                   "details",
                                                                   "dialog",
                                                                   "figcaption",
                                                                   "figure",
                                                                   "footer",
                                                                   "header",
                                                                   "hgroup",
                                                                   "main",
                                                                   "mark",
                                                                   "menuitem",
                                                                   "meter",
                                                                   "nav",
                                                                   "output",
                                                                   "picture",
                                                                   "progress",
                                                                   "search",
                                                                   "section",
                                                                   "slot",
                                                                   "source",
                                                                   "summary",
                                                                   "svg",
                                                                   "math",
                                                                   "template",
                                                                   "time",
                                                                   "track",
                                                                   "video",
                                                                   "frame",
                                                                   "frameset",
                                                                   "noframes",
                                                                   "iframe",
                                                                   "object",
                                                                   "param",
                                                                   "applet",
                                                                   "basefont",
                                                                   "isindex",
                                                                   "foreignobject",
                                                                   "desc",
                                                                   "title",
                                                                   "annotation-xml",
                                                                   "mi",
                                                                   "mo",
                                                                   "mn",
                                                                   "ms",
                                                                   "mtext",
                                                                   "malignmark",
                                                                   "mglyph",
                                                                   "selectedcontent"};
        return names.count(name) > 0;
    }

    void copyTo(size_t at)
    {
        m_out.append(m_text.substr(m_copied, at - m_copied));
        m_copied = at;
    }

    // The stand-in of a name: one of its own for each of the first
    // StandIns names, then one picked by the name.
    void standIn(std::string_view name)
    {
        static constexpr size_t StandIns = 2048;
        static const char digits[] = "0123456789abcdef";
        size_t h = 0;
        if (const auto known = m_standIns.find(name); known != m_standIns.end()) {
            h = known->second;
        } else if (m_standIns.size() < StandIns) {
            h = m_standIns.size();
            m_standIns.emplace(name, h);
        } else {
            h = NameHash()(name) % StandIns;
        }
        m_out += "q-";
        m_out += digits[h >> 8];
        m_out += digits[(h >> 4) & 15];
        m_out += digits[h & 15];
    }

    // The tag's attributes, each name once (the first wins, as the parser
    // has it), into the record and the attributes' text.
    void addAttributes(const TagToken &tag, TagRecord &record)
    {
        std::unordered_set<std::string> seen;
        const size_t recordIndex = m_records.size();
        for (const AttributeToken &a : tag.attributes) {
            std::string name = lowerName(m_text.substr(a.name, a.nameLength));
            if (!seen.insert(name).second)
                continue;
            const size_t index = record.attributeNames.size();
            const size_t inGroup = index % TagAttributeBound;
            if (inGroup == 0) {
                if (index > 0)
                    m_side += "></b>";
                m_side += "<b";
                m_groups.emplace_back(recordIndex, index);
            }
            m_side += " a";
            m_side += std::to_string(inGroup);
            if (a.hasValue) {
                m_side += '=';
                if (a.valueEnd == a.value)
                    m_side += "\"\"";
                else
                    m_side.append(m_text.substr(a.value, a.valueEnd - a.value));
            }
            record.attributeNames.push_back(std::move(name));
        }
        if (!record.attributeNames.empty() && !tag.unterminated)
            m_side += "></b>";
    }

    std::string_view m_text;
    bool m_crowded;
    std::string m_out;
    size_t m_copied = 0;
    std::vector<TagRecord> m_records;
    std::string m_side;
    std::vector<std::pair<size_t, size_t>> m_groups;
    std::unordered_set<std::string_view, NameHash, SameName> m_keptNames;
    std::unordered_map<std::string_view, size_t, NameHash, SameName> m_standIns;
};

// ---------------------------------------------------------------------------
// the parse

void initParser()
{
    // Once, before any thread parses.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

constexpr std::string_view DocumentStart = "<html><body>";

// The records of the rewritten tags of the parse running on this thread.
thread_local std::vector<TagRecord> *currentRecords = nullptr;

// The parser's start-tag handler, and then: the element gets its name as
// written, prefix included (the tree builder keeps only what follows the
// colon), and a rewritten tag its own name and attributes.
void startElement(void *context, const xmlChar *name, const xmlChar **attributes)
{
    auto *ctxt = static_cast<htmlParserCtxtPtr>(context);
    TagRecord *record = nullptr;
    if (currentRecords && attributes && attributes[0] && attributes[1] && !attributes[2]
        && std::string_view(reinterpret_cast<const char *>(attributes[0])) == RecordMark) {
        const std::string_view number(reinterpret_cast<const char *>(attributes[1]));
        size_t index = 0;
        bool digits = !number.empty() && number.size() < 12;
        for (const char c : number) {
            digits = digits && c >= '0' && c <= '9';
            index = index * 10 + size_t(c - '0');
        }
        if (digits && index < currentRecords->size())
            record = &(*currentRecords)[index];
    }
    const xmlNode *before = ctxt->node;
    xmlSAX2StartElement(context, name, record ? nullptr : attributes);
    xmlNode *node = ctxt->node;
    if (!node || node == before || node->type != XML_ELEMENT_NODE)
        return;
    const xmlChar *own = record && !record->name.empty() ? reinterpret_cast<const xmlChar *>(record->name.c_str()) : name;
    if (!xmlStrEqual(node->name, own))
        xmlNodeSetName(node, own);
    if (record)
        node->_private = record;
}

// One libxml2 parse of text (which starts with DocumentStart).
struct Parsed {
    htmlDocPtr doc = nullptr;
    bool repaired = false;
};

// The errors of the parse running on this thread: an element name the
// parser does not know is no repair, every other error is.
struct ParseErrors {
    int unknownNames = 0;
    int others = 0;
};
thread_local ParseErrors *currentErrors = nullptr;

void countError(void *, xmlErrorPtr error)
{
    if (!currentErrors || !error)
        return;
    if (error->code == XML_HTML_UNKNOWN_TAG)
        ++currentErrors->unknownNames;
    else
        ++currentErrors->others;
}

Parsed parseDocument(const std::string &text, int options, bool ownStartTags)
{
    Parsed parsed;
    if (text.size() > size_t(INT_MAX))
        return parsed;
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    if (!context)
        return parsed;
    if (ownStartTags && context->sax)
        context->sax->startElement = startElement;
    // The parser reports its errors to this thread's structured handler.
    ParseErrors errors;
    currentErrors = &errors;
    void *const handlerContext = xmlStructuredErrorContext;
    const xmlStructuredErrorFunc handler = xmlStructuredError;
    xmlSetStructuredErrorFunc(nullptr, countError);
    parsed.doc = htmlCtxtReadMemory(context, text.data(), int(text.size()), nullptr, "UTF-8", options);
    xmlSetStructuredErrorFunc(handlerContext, handler);
    currentErrors = nullptr;
    // A parse that stopped early (too deep, out of memory) lost the rest
    // of the text: no tree rather than part of one.
    const bool stopped = context->disableSAX != 0;
    parsed.repaired = context->wellFormed == 0 && (errors.others > 0 || errors.unknownNames == 0);
    htmlFreeParserCtxt(context);
    if (stopped && parsed.doc) {
        xmlFreeDoc(parsed.doc);
        parsed.doc = nullptr;
    }
    return parsed;
}

// The element children of a parsed document's <body>.
const xmlNode *bodyOf(htmlDocPtr doc)
{
    for (const xmlNode *html = doc ? doc->children : nullptr; html; html = html->next)
        if (html->type == XML_ELEMENT_NODE)
            for (const xmlNode *body = html->children; body; body = body->next)
                if (body->type == XML_ELEMENT_NODE && xmlStrEqual(body->name, BAD_CAST "body"))
                    return body;
    return nullptr;
}

// One parse of a text as the content of <body>, by libxml2's HTML parser
// (error recovery on, no network, no messages, the document's own encoding
// hints ignored). An explicit <body> comes first, so that nothing of the
// text is moved to a <head>; the <html>, <head> and <body> tags of the text
// itself are dropped by the parser. The tree points nowhere into the text.
class Fragment {
public:
    explicit Fragment(std::string_view cleaned)
    {
        const Survey survey(cleaned);
        if (cleaned.size() > size_t(INT_MAX) - DocumentStart.size() - 3)
            return;
        std::string text;
        std::string attributeText;
        std::vector<std::pair<size_t, size_t>> groups;
        if (survey.crowded() || survey.abruptComment) {
            Rewrite rewrite(cleaned, survey.crowded(), survey.startTags);
            text.reserve(DocumentStart.size() + rewrite.text().size() + 3);
            text += DocumentStart;
            text += rewrite.text();
            m_records = std::move(rewrite.records());
            attributeText = rewrite.attributeText();
            groups = rewrite.groups();
        } else {
            text.reserve(DocumentStart.size() + cleaned.size() + 3);
            text += DocumentStart;
            text += cleaned;
        }
        // The parser drops a comment that is not closed, and with it the
        // rest of the text; an HTML reader takes the rest as the comment.
        if (survey.openComment)
            text += "-->";
        initParser();
        int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NODEFDTD
            | HTML_PARSE_IGNORE_ENC;
        // Without the depth check (256 open elements) the parser keeps any
        // depth; with it, the parse is bounded by the depth however many
        // end tags look through the open elements.
        if (survey.stackSteps <= StackStepBound)
            options |= XML_PARSE_HUGE;
        if (!groups.empty() && !readAttributes(attributeText, groups, options))
            return;
        currentRecords = m_records.empty() ? nullptr : &m_records;
        const Parsed parsed = parseDocument(text, options, true);
        currentRecords = nullptr;
        m_doc = parsed.doc;
        m_repaired = parsed.repaired;
    }
    ~Fragment()
    {
        if (m_doc)
            xmlFreeDoc(m_doc);
    }
    Fragment(const Fragment &) = delete;
    Fragment &operator=(const Fragment &) = delete;

    // The document node (null when the text is kept as text).
    const xmlNode *root() const { return reinterpret_cast<const xmlNode *>(m_doc); }
    // Whether the parser had to repair the text (misplaced, unclosed or
    // unknown tags and the like).
    bool repaired() const { return m_repaired; }

private:
    // The attributes of the rewritten tags, read by the parser from their
    // own text: each group is one element whose attributes are named a0, a1...
    bool readAttributes(const std::string &text, const std::vector<std::pair<size_t, size_t>> &groups, int options)
    {
        const Parsed parsed = parseDocument(text, options, false);
        const xmlNode *body = bodyOf(parsed.doc);
        size_t group = 0;
        for (const xmlNode *e = body ? body->children : nullptr; e; e = e->next) {
            if (e->type != XML_ELEMENT_NODE)
                continue;
            if (group == groups.size())
                break;
            TagRecord &record = m_records[groups[group].first];
            const size_t first = groups[group].second;
            for (const xmlAttr *a = e->properties; a; a = a->next) {
                const char *name = reinterpret_cast<const char *>(a->name);
                const size_t index = first + size_t(name && name[0] == 'a' ? std::strtoul(name + 1, nullptr, 10) : 0);
                if (!name || name[0] != 'a' || index >= record.attributeNames.size())
                    continue;
                const std::string &own = record.attributeNames[index];
                std::string value;
                for (const xmlNode *c = a->children; c; c = c->next)
                    if (c->content)
                        value += reinterpret_cast<const char *>(c->content);
                // A bare boolean attribute has its name for its value.
                if (!a->children && htmlIsBooleanAttr(reinterpret_cast<const xmlChar *>(own.c_str())))
                    value = own;
                record.attributes.emplace_back(own, std::move(value));
            }
            ++group;
        }
        if (parsed.doc)
            xmlFreeDoc(parsed.doc);
        return group == groups.size();
    }

    htmlDocPtr m_doc = nullptr;
    bool m_repaired = false;
    std::vector<TagRecord> m_records;
};

// ---------------------------------------------------------------------------
// reading the tree

std::string_view nameOf(const xmlNode *n)
{
    return n->name ? std::string_view(reinterpret_cast<const char *>(n->name)) : std::string_view();
}

std::string_view contentOf(const xmlNode *n)
{
    return n->content ? std::string_view(reinterpret_cast<const char *>(n->content)) : std::string_view();
}

bool isElement(const xmlNode *n, std::string_view name)
{
    return n->type == XML_ELEMENT_NODE && nameOf(n) == name;
}

bool isText(const xmlNode *n)
{
    return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

// The document's frame: written as its content only.
bool isFrame(const xmlNode *n)
{
    return n->type == XML_ELEMENT_NODE && isOneOf(nameOf(n), {"html", "head", "body"});
}

// Elements whose text the parser takes literally; it is written back unescaped.
bool isRawText(const xmlNode *n)
{
    return n && n->type == XML_ELEMENT_NODE && isOneOf(nameOf(n), {"script", "style"});
}

// Elements whose text loses one leading line feed when parsed.
bool dropsLeadingNewline(const xmlNode *n)
{
    return n->type == XML_ELEMENT_NODE && isOneOf(nameOf(n), {"pre", "textarea", "listing"});
}

// The element's first child when it is a text that starts with a line feed.
const xmlNode *leadingNewlineText(const xmlNode *e)
{
    const xmlNode *first = e->children;
    return (first && first->type == XML_TEXT_NODE && contentOf(first).substr(0, 1) == "\n") ? first : nullptr;
}

// SVG's mixed-case names (the parser reads every name in lower case).
std::string_view svgSpelling(std::string_view name, bool attribute)
{
    static constexpr std::string_view elements[] = {"altGlyph",
                                                    "altGlyphDef",
                                                    "altGlyphItem",
                                                    "animateColor",
                                                    "animateMotion",
                                                    "animateTransform",
                                                    "clipPath",
                                                    "feBlend",
                                                    "feColorMatrix",
                                                    "feComponentTransfer",
                                                    "feComposite",
                                                    "feConvolveMatrix",
                                                    "feDiffuseLighting",
                                                    "feDisplacementMap",
                                                    "feDistantLight",
                                                    "feDropShadow",
                                                    "feFlood",
                                                    "feFuncA",
                                                    "feFuncB",
                                                    "feFuncG",
                                                    "feFuncR",
                                                    "feGaussianBlur",
                                                    "feImage",
                                                    "feMerge",
                                                    "feMergeNode",
                                                    "feMorphology",
                                                    "feOffset",
                                                    "fePointLight",
                                                    "feSpecularLighting",
                                                    "feSpotLight",
                                                    "feTile",
                                                    "feTurbulence",
                                                    "foreignObject",
                                                    "glyphRef",
                                                    "linearGradient",
                                                    "radialGradient",
                                                    "textPath"};
    static constexpr std::string_view attributes[] = {"attributeName",
                                                      "attributeType",
                                                      "baseFrequency",
                                                      "baseProfile",
                                                      "calcMode",
                                                      "clipPathUnits",
                                                      "diffuseConstant",
                                                      "edgeMode",
                                                      "filterUnits",
                                                      "glyphRef",
                                                      "gradientTransform",
                                                      "gradientUnits",
                                                      "kernelMatrix",
                                                      "kernelUnitLength",
                                                      "keyPoints",
                                                      "keySplines",
                                                      "keyTimes",
                                                      "lengthAdjust",
                                                      "limitingConeAngle",
                                                      "markerHeight",
                                                      "markerUnits",
                                                      "markerWidth",
                                                      "maskContentUnits",
                                                      "maskUnits",
                                                      "numOctaves",
                                                      "pathLength",
                                                      "patternContentUnits",
                                                      "patternTransform",
                                                      "patternUnits",
                                                      "pointsAtX",
                                                      "pointsAtY",
                                                      "pointsAtZ",
                                                      "preserveAlpha",
                                                      "preserveAspectRatio",
                                                      "primitiveUnits",
                                                      "refX",
                                                      "refY",
                                                      "repeatCount",
                                                      "repeatDur",
                                                      "requiredExtensions",
                                                      "requiredFeatures",
                                                      "specularConstant",
                                                      "specularExponent",
                                                      "spreadMethod",
                                                      "startOffset",
                                                      "stdDeviation",
                                                      "stitchTiles",
                                                      "surfaceScale",
                                                      "systemLanguage",
                                                      "tableValues",
                                                      "targetX",
                                                      "targetY",
                                                      "textLength",
                                                      "viewBox",
                                                      "viewTarget",
                                                      "xChannelSelector",
                                                      "yChannelSelector",
                                                      "zoomAndPan"};
    const auto find = [name](const auto &list) -> std::string_view {
        for (std::string_view spelled : list) {
            if (spelled.size() != name.size())
                continue;
            bool same = true;
            for (size_t i = 0; i < name.size() && same; ++i)
                same = (spelled[i] | 0x20) == name[i];
            if (same)
                return spelled;
        }
        return name;
    };
    return attribute ? find(attributes) : find(elements);
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// URL-carrying attributes whose value could run script when it names a
// javascript: or vbscript: address.
bool isUrlAttribute(std::string_view name)
{
    return isOneOf(name,
                   {"href", "src", "action", "formaction", "xlink:href", "data", "poster", "background", "lowsrc", "dynsrc",
                    "codebase", "cite", "longdesc", "ping", "manifest", "usemap"});
}

// The scheme part of a URL as a browser reads it: leading blanks and control
// characters skipped, tabs and line breaks inside ignored, lower-cased.
std::string urlScheme(std::string_view value)
{
    std::string scheme;
    size_t i = 0;
    while (i < value.size() && static_cast<unsigned char>(value[i]) <= 0x20)
        ++i;
    for (; i < value.size() && scheme.size() < 16; ++i) {
        const char c = value[i];
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == ':')
            return scheme;
        scheme.push_back(lowerAscii(c));
    }
    return {};
}

bool startsWithInertPrefix(std::string_view name)
{
    return name.size() > inertPrefix.size() && name.substr(0, inertPrefix.size()) == inertPrefix;
}

// Whether the live page must not see this attribute as it is. Attributes
// that already carry the inert prefix are parked too, so that the way back
// gives them their own name again, not a shorter one.
bool mustNeutralize(std::string_view element, std::string_view name, std::string_view value)
{
    if (startsWithInertPrefix(name))
        return true;
    if (name.size() > 2 && name[0] == 'o' && name[1] == 'n')
        return true;  // event handlers
    if (name == "srcdoc" || name == "http-equiv")
        return true;  // inline documents, refresh and cookies
    if (!isUrlAttribute(name))
        return false;
    const std::string scheme = urlScheme(value);
    if (scheme == "javascript" || scheme == "vbscript")
        return true;
    return scheme == "data"
        && isOneOf(element, {"iframe", "frame", "object", "embed", "a", "form", "area", "button", "input"});
}

// An attribute's value (empty for a bare attribute).
std::string attributeValue(const xmlAttr *a)
{
    std::string value;
    for (const xmlNode *c = a->children; c; c = c->next)
        if (c->content)
            value += reinterpret_cast<const char *>(c->content);
    return value;
}

// The attributes of an element as (name, value), in order: those of a
// rewritten tag from its record.
template <typename Visit>
void forEachAttribute(const xmlNode *e, Visit visit)
{
    if (const auto *record = static_cast<const TagRecord *>(e->_private)) {
        for (const auto &[name, value] : record->attributes)
            visit(std::string_view(name), std::string_view(value));
        return;
    }
    for (const xmlAttr *a = e->properties; a; a = a->next)
        if (a->name)
            visit(std::string_view(reinterpret_cast<const char *>(a->name)), std::string_view(attributeValue(a)));
}

bool hasAttribute(const xmlNode *e, std::string_view name)
{
    bool found = false;
    forEachAttribute(e, [&](std::string_view n, std::string_view) { found = found || n == name; });
    return found;
}

// What a walk does after visiting a node.
enum class Step { Skip, Descend };

// Visits the nodes under root depth-first, without recursion (documents may
// nest deeper than the stack would allow): enter(node) decides whether to go
// into a node's children; leave(node) follows them.
template <typename Enter, typename Leave>
void walk(const xmlNode *root, Enter enter, Leave leave)
{
    const xmlNode *node = root->children;
    while (node) {
        if (enter(node) == Step::Descend && node->children) {
            node = node->children;
            continue;
        }
        if (node->type == XML_ELEMENT_NODE)
            leave(node);
        while (node && !node->next) {
            node = node->parent;
            if (node == root)
                return;
            leave(node);
        }
        if (node)
            node = node->next;
    }
}

class Serializer {
public:
    Serializer(Form form, size_t sizeHint) : m_form(form) { m_out.reserve(sizeHint + sizeHint / 8 + 16); }

    std::string take() { return std::move(m_out); }

    void children(const xmlNode *root)
    {
        walk(
            root, [this](const xmlNode *n) { return visit(n); }, [this](const xmlNode *n) { leave(n); });
    }

private:
    Step visit(const xmlNode *n)
    {
        const xmlNode *parent = n->parent;
        if (parent && isElement(parent, "table"))
            tableRows(parent, n);
        switch (n->type) {
        case XML_ELEMENT_NODE:
            if (isFrame(n))
                return Step::Descend;
            startTag(n);
            return Step::Descend;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
            std::string_view text = contentOf(n);
            if (m_form != Form::FromDisplay && parent && dropsLeadingNewline(parent) && leadingNewlineText(parent) == n)
                text.remove_prefix(1);  // the parser's one ignored line feed
            if (isRawText(parent))
                m_out += text;
            else
                escaped(text, false);
            return Step::Skip;
        }
        case XML_COMMENT_NODE:
            m_out += "<!--";
            m_out += contentOf(n);
            m_out += "-->";
            return Step::Skip;
        case XML_PI_NODE:
            // "<?name text>" is a comment to an HTML reader.
            m_out += "<!--?";
            m_out += nameOf(n);
            if (!contentOf(n).empty()) {
                m_out += ' ';
                m_out += contentOf(n);
            }
            m_out += "-->";
            return Step::Skip;
        default:
            return Step::Skip;  // document type declarations and the like
        }
    }

    void leave(const xmlNode *n)
    {
        if (isFrame(n))
            return;
        if (!m_openBodies.empty() && m_openBodies.back() == n) {
            m_out += "</tbody>";
            m_openBodies.pop_back();
        }
        if (isElement(n, "svg"))
            --m_svgDepth;
        if (isVoidName(nameOf(n)))
            return;
        m_out += "</";
        m_out += elementName(n);
        m_out += '>';
    }

    // Rows written straight into a table get the <tbody> a browser gives them.
    void tableRows(const xmlNode *table, const xmlNode *child)
    {
        const bool open = !m_openBodies.empty() && m_openBodies.back() == table;
        if (isElement(child, "tr")) {
            if (!open) {
                m_out += "<tbody>";
                m_openBodies.push_back(table);
            }
            return;
        }
        const bool neutral = child->type == XML_COMMENT_NODE
            || (isText(child) && contentOf(child).find_first_not_of(" \t\n\f") == std::string_view::npos);
        if (open && !neutral) {
            m_out += "</tbody>";
            m_openBodies.pop_back();
        }
    }

    std::string_view elementName(const xmlNode *e)
    {
        const std::string_view name = nameOf(e);
        return m_svgDepth > 0 ? svgSpelling(name, false) : (name.empty() ? std::string_view("span") : name);
    }

    void startTag(const xmlNode *e)
    {
        if (isElement(e, "svg"))
            ++m_svgDepth;
        m_out += '<';
        m_out += elementName(e);
        forEachAttribute(e, [&](std::string_view name, std::string_view value) { attribute(e, name, value); });
        m_out += '>';
        if (dropsLeadingNewline(e)) {
            // A text that starts with a line feed (after the ignored one)
            // needs one more to keep it.
            if (const xmlNode *first = leadingNewlineText(e)) {
                std::string_view text = contentOf(first);
                if (m_form != Form::FromDisplay)
                    text.remove_prefix(1);
                if (!text.empty() && text.front() == '\n')
                    m_out += '\n';
            }
        }
    }

    void attribute(const xmlNode *e, std::string_view name, std::string_view value)
    {
        if (m_svgDepth > 0)
            name = svgSpelling(name, true);
        const size_t mark = m_out.size();
        m_out += ' ';
        if (m_form == Form::Display && mustNeutralize(nameOf(e), name, value)) {
            m_out += inertPrefix;
        } else if (m_form == Form::FromDisplay && startsWithInertPrefix(name)) {
            const std::string_view original = name.substr(inertPrefix.size());
            if (hasAttribute(e, original)) {
                // The page has a live attribute of that name (the user set it
                // again); it wins over the parked one.
                m_out.resize(mark);
                return;
            }
            name = original;
        }
        m_out += name;
        m_out += "=\"";
        escaped(value, true);
        m_out += '"';
    }

    // Escapes &, <, >, the no-break space and, in attribute values, the quote.
    void escaped(std::string_view text, bool inAttribute)
    {
        size_t run = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char *entity = nullptr;
            size_t skip = 1;
            switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                if (inAttribute)
                    entity = "&quot;";
                break;
            case '\xC2':
                if (i + 1 < text.size() && text[i + 1] == '\xA0') {
                    entity = "&nbsp;";
                    skip = 2;
                }
                break;
            default:
                break;
            }
            if (!entity)
                continue;
            m_out.append(text.data() + run, i - run);
            m_out += entity;
            i += skip - 1;
            run = i + 1;
        }
        m_out.append(text.data() + run, text.size() - run);
    }

    Form m_form;
    std::string m_out;
    std::vector<const xmlNode *> m_openBodies;  // tables whose written <tbody> is open
    int m_svgDepth = 0;
};

// A text kept as text: what normalizing gives when the parser is not asked.
std::string asText(std::string_view cleaned)
{
    std::string out;
    out.reserve(cleaned.size() + cleaned.size() / 8);
    for (size_t i = 0; i < cleaned.size(); ++i) {
        const char c = cleaned[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\xC2' && i + 1 < cleaned.size() && cleaned[i + 1] == '\xA0')
            out += "&nbsp;", ++i;
        else
            out += c;
    }
    return out;
}

// Collects the text of a tree the way a reader sees it.
class TextCollector {
public:
    QString take()
    {
        while (!m_out.empty() && (m_out.back() == '\n' || m_out.back() == ' '))
            m_out.pop_back();
        return QString::fromUtf8(m_out.data(), qsizetype(m_out.size()));
    }

    void children(const xmlNode *root)
    {
        walk(
            root, [this](const xmlNode *n) { return visit(n); },
            [this](const xmlNode *n) {
                if (isElement(n, "pre"))
                    --m_preDepth;
                if (isBlock(n))
                    lineBreak();
            });
    }

private:
    Step visit(const xmlNode *n)
    {
        if (n->type != XML_ELEMENT_NODE) {
            if (isText(n)) {
                std::string_view text = contentOf(n);
                if (n->parent && dropsLeadingNewline(n->parent) && leadingNewlineText(n->parent) == n)
                    text.remove_prefix(1);
                if (!isSkipped(n->parent))
                    this->text(text, m_preDepth > 0);
            }
            return Step::Skip;
        }
        if (isSkipped(n))
            return Step::Skip;
        if (isElement(n, "br")) {
            m_out += '\n';
            return Step::Skip;
        }
        if (isElement(n, "td") || isElement(n, "th")) {
            if (!m_out.empty() && m_out.back() != '\n')
                m_out += '\t';
        } else if (isBlock(n)) {
            lineBreak();
        }
        if (isElement(n, "pre"))
            ++m_preDepth;
        return Step::Descend;
    }

    static bool isSkipped(const xmlNode *n)
    {
        return n && n->type == XML_ELEMENT_NODE
            && isOneOf(nameOf(n),
                       {"script", "style", "template", "noscript", "title", "meta", "link", "iframe", "object", "embed",
                        "noembed", "noframes"});
    }

    static bool isBlock(const xmlNode *n)
    {
        return n->type == XML_ELEMENT_NODE
            && isOneOf(nameOf(n),
                       {"address", "article", "aside",    "blockquote", "caption", "center", "dd",   "details", "div",
                        "dl",      "dt",      "fieldset", "figcaption", "figure",  "footer", "form", "h1",      "h2",
                        "h3",      "h4",      "h5",       "h6",         "header",  "hr",     "li",   "main",    "nav",
                        "ol",      "p",       "pre",      "section",    "summary", "table",  "tr",   "ul"});
    }

    void lineBreak()
    {
        while (!m_out.empty() && m_out.back() == ' ')
            m_out.pop_back();
        if (!m_out.empty() && m_out.back() != '\n')
            m_out += '\n';
    }

    void text(std::string_view t, bool pre)
    {
        if (pre) {
            m_out += t;
            return;
        }
        for (const char c : t) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                if (!m_out.empty() && m_out.back() != ' ' && m_out.back() != '\n' && m_out.back() != '\t')
                    m_out += ' ';
            } else {
                m_out += c;
            }
        }
    }

    std::string m_out;
    int m_preDepth = 0;
};

std::string_view view(const QByteArray &utf8)
{
    return std::string_view(utf8.constData(), size_t(utf8.size()));
}

QString normalized(const QString &html, Form form)
{
    const std::string out = normalizeUtf8(view(html.toUtf8()), form);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

}  // namespace

namespace {

// One parse of a cleaned text, written in the given form. settled: the
// parser repaired nothing, so the written text parses back to the same tree.
struct Pass {
    std::string out;
    bool settled = true;
};

Pass pass(std::string_view cleaned, Form form)
{
    const Fragment fragment(cleaned);
    if (!fragment.root())
        return {asText(cleaned), true};
    Serializer serializer(form, cleaned.size());
    serializer.children(fragment.root());
    return {serializer.take(), !fragment.repaired()};
}

// A repaired tree does not always parse back to itself (the parser's repairs
// depend on more than the tree it builds), so a text it had to repair is
// written and read again until it stays the same.
constexpr int MostPasses = 6;

std::string settle(Pass first)
{
    Pass current = std::move(first);
    for (int n = 1; !current.settled && n < MostPasses; ++n) {
        Pass next = pass(current.out, Form::Stored);
        if (next.out == current.out)
            break;
        current = std::move(next);
    }
    return std::move(current.out);
}

}  // namespace

std::string normalizeUtf8(std::string_view html, Form form)
{
    if (html.empty())
        return {};
    const std::string cleaned = cleanText(html);
    switch (form) {
    case Form::Stored:
        return settle(pass(cleaned, Form::Stored));
    case Form::Display:
        // The page gets the normal form, written with its inert attributes.
        return pass(settle(pass(cleaned, Form::Stored)), Form::Display).out;
    case Form::FromDisplay:
        return settle(pass(cleaned, Form::FromDisplay));
    }
    return {};
}

QString normalize(const QString &html)
{
    return normalized(html, Form::Stored);
}

QString toDisplay(const QString &html)
{
    return normalized(html, Form::Display);
}

QString fromDisplay(const QString &html)
{
    return normalized(html, Form::FromDisplay);
}

QString plainText(const QString &html)
{
    if (html.isEmpty())
        return {};
    const std::string cleaned = cleanText(view(html.toUtf8()));
    const Fragment fragment(cleaned);
    if (!fragment.root())
        return QString::fromUtf8(cleaned.data(), qsizetype(cleaned.size()));
    TextCollector collector;
    collector.children(fragment.root());
    return collector.take();
}

}  // namespace HtmlNormalize
