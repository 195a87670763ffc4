#include "HtmlNormalize.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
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
                out += ' ';   // white space to HTML, refused by the parser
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
        valid = valid && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)
                && code != 0xFFFE && code != 0xFFFF;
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
    for (std::string_view v : {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                               "input", "keygen", "link", "meta", "param", "source", "track", "wbr"})
        if (v == name)
            return true;
    return false;
}

// The elements the parser itself keeps empty (it gives the others children,
// even those HTML calls void).
bool isParserEmpty(std::string_view name)
{
    for (std::string_view v : {"area", "base", "basefont", "br", "col", "frame", "hr", "img", "input", "isindex",
                               "link", "meta", "param"})
        if (sameName(v, name))
            return true;
    return false;
}

// What the parser's work on a text is bounded by. Finding the element an end
// tag closes (and refusing a repeated <body>) looks through the open
// elements, and the attributes of an element are compared with each other
// for repeats. The text is read once with a plain model of the open
// elements to bound both; a text past the bounds is parsed with the depth
// check on, or kept as text (see Fragment).
// Bounds that keep the parse of any text well under a second.
constexpr qint64 StackStepBound = 100'000'000;
constexpr qint64 AttributeBound = 8'000;   // attributes of one tag

struct Costs {
    qint64 stackSteps = 0;      // open elements looked through by end tags
    qint64 mostAttributes = 0;  // the most blank-separated words in one tag
    bool openComment = false;   // a comment runs to the end of the text
};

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

// The name of a tag as written, from text[from]; end is set after it.
std::string_view nameAt(std::string_view text, size_t from, size_t &end)
{
    end = from;
    while (end < text.size() && isNameChar(text[end]))
        ++end;
    return text.substr(from, end - from);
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

Costs measure(std::string_view text)
{
    Costs costs;
    std::vector<std::string_view> open;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (text[i] != '<' || i + 1 >= n) {
            ++i;
            continue;
        }
        if (text.substr(i, 4) == "<!--") {
            // The parser ends a comment at "-->" or "--!>".
            size_t close = text.find("--", i + 4);
            while (close != std::string_view::npos && text.substr(close + 2, 1) != ">"
                   && text.substr(close + 2, 2) != "!>")
                close = text.find("--", close + 1);
            costs.openComment = close == std::string_view::npos;
            i = costs.openComment ? n : close + 3;
            continue;
        }
        if (text[i + 1] == '/' && i + 2 < n && isAsciiLetter(text[i + 2])) {
            size_t end = 0;
            const std::string_view name = nameAt(text, i + 2, end);
            if (costs.stackSteps <= StackStepBound) {   // past the bound the count no longer matters
                size_t depth = open.size();
                while (depth > 0 && !sameName(open[depth - 1], name))
                    --depth;
                costs.stackSteps += qint64(open.size() - depth) + 1;
                if (depth > 0)
                    open.resize(depth - 1);
            }
            i = end;
            continue;
        }
        if (!isAsciiLetter(text[i + 1])) {
            ++i;
            continue;
        }
        size_t end = 0;
        const std::string_view name = nameAt(text, i + 1, end);
        if (sameName(name, "body"))
            costs.stackSteps += qint64(open.size());
        // The words of the tag up to its '>', quoted values skipped.
        qint64 words = 0;
        bool inWord = false;
        char quote = 0;
        size_t k = end;
        for (; k < n; ++k) {
            const char c = text[k];
            if (quote) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '>')
                break;
            if ((c == '"' || c == '\'') && (text[k - 1] == '=' || isBlank(text[k - 1]))) {
                quote = c;
                continue;
            }
            if (isBlank(c)) {
                inWord = false;
            } else if (!inWord) {
                inWord = true;
                ++words;
            }
        }
        costs.mostAttributes = std::max(costs.mostAttributes, words);
        const bool selfClosed = k < n && k > end && text[k - 1] == '/';
        i = k < n ? k + 1 : n;
        if (sameName(name, "script") || sameName(name, "style")) {
            // Their text runs to their end tag.
            const size_t close = findNoCase(text, sameName(name, "script") ? "</script" : "</style", i);
            i = close == std::string_view::npos ? n : close;
            continue;
        }
        if (!selfClosed && !isParserEmpty(name) && costs.stackSteps <= StackStepBound)
            open.push_back(name);
    }
    return costs;
}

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

// One parse of a text as the content of <body>, by libxml2's HTML parser
// (error recovery on, no network, no messages, the document's own encoding
// hints ignored). An explicit <body> comes first, so that nothing of the
// text is moved to a <head>; the <html>, <head> and <body> tags of the text
// itself are dropped by the parser. The tree points nowhere into the text.
class Fragment {
public:
    explicit Fragment(std::string_view cleaned)
    {
        const Costs costs = measure(cleaned);
        if (costs.mostAttributes > AttributeBound)
            return;
        if (cleaned.size() > size_t(INT_MAX) - DocumentStart.size())
            return;
        std::string text;
        text.reserve(DocumentStart.size() + cleaned.size());
        text += DocumentStart;
        text += cleaned;
        // The parser drops a comment that is not closed, and with it the
        // rest of the text; an HTML reader takes the rest as the comment.
        if (costs.openComment)
            text += "-->";
        initParser();
        int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                      | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC;
        // Without the depth check (256 open elements) the parser keeps any
        // depth; with it, the parse is bounded by the depth however many
        // end tags look through the open elements.
        if (costs.stackSteps <= StackStepBound)
            options |= XML_PARSE_HUGE;
        htmlParserCtxtPtr context = htmlNewParserCtxt();
        if (!context)
            return;
        m_doc = htmlCtxtReadMemory(context, text.data(), int(text.size()), nullptr, "UTF-8", options);
        // A parse that stopped early (too deep, out of memory) lost the rest
        // of the text: no tree rather than part of one.
        const bool stopped = context->disableSAX != 0;
        m_repaired = context->wellFormed == 0;
        htmlFreeParserCtxt(context);
        if (stopped && m_doc) {
            xmlFreeDoc(m_doc);
            m_doc = nullptr;
        }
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
    htmlDocPtr m_doc = nullptr;
    bool m_repaired = false;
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
    static constexpr std::string_view elements[] = {
        "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion", "animateTransform",
        "clipPath", "feBlend", "feColorMatrix", "feComponentTransfer", "feComposite", "feConvolveMatrix",
        "feDiffuseLighting", "feDisplacementMap", "feDistantLight", "feDropShadow", "feFlood", "feFuncA",
        "feFuncB", "feFuncG", "feFuncR", "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology",
        "feOffset", "fePointLight", "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence",
        "foreignObject", "glyphRef", "linearGradient", "radialGradient", "textPath"};
    static constexpr std::string_view attributes[] = {
        "attributeName", "attributeType", "baseFrequency", "baseProfile", "calcMode", "clipPathUnits",
        "diffuseConstant", "edgeMode", "filterUnits", "glyphRef", "gradientTransform", "gradientUnits",
        "kernelMatrix", "kernelUnitLength", "keyPoints", "keySplines", "keyTimes", "lengthAdjust",
        "limitingConeAngle", "markerHeight", "markerUnits", "markerWidth", "maskContentUnits", "maskUnits",
        "numOctaves", "pathLength", "patternContentUnits", "patternTransform", "patternUnits", "pointsAtX",
        "pointsAtY", "pointsAtZ", "preserveAlpha", "preserveAspectRatio", "primitiveUnits", "refX", "refY",
        "repeatCount", "repeatDur", "requiredExtensions", "requiredFeatures", "specularConstant",
        "specularExponent", "spreadMethod", "startOffset", "stdDeviation", "stitchTiles", "surfaceScale",
        "systemLanguage", "tableValues", "targetX", "targetY", "textLength", "viewBox", "viewTarget",
        "xChannelSelector", "yChannelSelector", "zoomAndPan"};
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
    return isOneOf(name, {"href", "src", "action", "formaction", "xlink:href", "data", "poster", "background",
                          "lowsrc", "dynsrc", "codebase", "cite", "longdesc", "ping", "manifest", "usemap"});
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
        return true; // event handlers
    if (name == "srcdoc" || name == "http-equiv")
        return true; // inline documents, refresh and cookies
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

bool hasAttribute(const xmlNode *e, std::string_view name)
{
    for (const xmlAttr *a = e->properties; a; a = a->next)
        if (a->name && std::string_view(reinterpret_cast<const char *>(a->name)) == name)
            return true;
    return false;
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
        walk(root, [this](const xmlNode *n) { return visit(n); }, [this](const xmlNode *n) { leave(n); });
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
                text.remove_prefix(1); // the parser's one ignored line feed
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
            return Step::Skip; // document type declarations and the like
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
        for (const xmlAttr *a = e->properties; a; a = a->next)
            attribute(e, a);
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

    void attribute(const xmlNode *e, const xmlAttr *a)
    {
        if (!a->name)
            return;
        std::string_view name(reinterpret_cast<const char *>(a->name));
        if (m_svgDepth > 0)
            name = svgSpelling(name, true);
        const std::string value = attributeValue(a);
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
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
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
    std::vector<const xmlNode *> m_openBodies; // tables whose written <tbody> is open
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
        walk(root, [this](const xmlNode *n) { return visit(n); },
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
               && isOneOf(nameOf(n), {"script", "style", "template", "noscript", "title", "meta", "link", "iframe",
                                      "object", "embed", "noembed", "noframes"});
    }

    static bool isBlock(const xmlNode *n)
    {
        return n->type == XML_ELEMENT_NODE
               && isOneOf(nameOf(n), {"address", "article", "aside", "blockquote", "caption", "center", "dd",
                                      "details", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer",
                                      "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main",
                                      "nav", "ol", "p", "pre", "section", "summary", "table", "tr", "ul"});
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

} // namespace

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

} // namespace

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

} // namespace HtmlNormalize
