#include "HtmlNormalize.h"

#include <gumbo.h>

#include <cstring>
#include <memory>
#include <vector>

namespace HtmlNormalize {
namespace {

// One parse of a text as the content of <body>. The tree points into the
// buffer, so the buffer lives as long as the tree.
class Fragment {
public:
    explicit Fragment(std::string_view html)
    {
        m_options = kGumboDefaultOptions;
        m_options.fragment_context = GUMBO_TAG_BODY;
        m_options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        m_options.max_errors = 0; // errors are of no use here; recording them costs time
        m_output = gumbo_parse_with_options(&m_options, html.data(), html.size());
    }
    ~Fragment()
    {
        if (m_output)
            gumbo_destroy_output(&m_options, m_output);
    }
    Fragment(const Fragment &) = delete;
    Fragment &operator=(const Fragment &) = delete;

    // The element whose children are the parsed nodes (null when parsing failed).
    const GumboNode *root() const { return m_output ? m_output->root : nullptr; }

private:
    GumboOptions m_options;
    GumboOutput *m_output = nullptr;
};

bool isElement(const GumboNode *n)
{
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

bool isHtml(const GumboElement &e, GumboTag tag)
{
    return e.tag == tag && e.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool isVoid(const GumboElement &e)
{
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (e.tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Elements whose text the parser takes literally; it is written back unescaped.
bool isRawText(const GumboElement &e)
{
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (e.tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_PLAINTEXT:
        return true;
    default:
        return false;
    }
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The element's name as it is written: HTML and MathML names in lower case,
// SVG names in their mixed-case spelling (foreignObject, linearGradient).
std::string_view tagName(const GumboElement &e, std::string &scratch)
{
    const bool svg = e.tag_namespace == GUMBO_NAMESPACE_SVG;
    if ((e.tag == GUMBO_TAG_UNKNOWN || svg) && e.original_tag.length > 0) {
        GumboStringPiece piece = e.original_tag;
        gumbo_tag_from_original_text(&piece);
        if (svg) {
            if (const char *fixed = gumbo_normalize_svg_tagname(&piece))
                return fixed;
        }
        scratch.assign(piece.data, piece.length);
        for (char &c : scratch)
            c = lowerAscii(c);
        return scratch;
    }
    const char *name = gumbo_normalized_tagname(e.tag);
    return (name && *name) ? std::string_view(name) : std::string_view("span");
}

// The attribute's qualified name (foreign attributes get their prefix back).
std::string_view attributeName(const GumboAttribute &a, std::string &scratch)
{
    std::string_view name(a.name);
    const char *prefix = nullptr;
    switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: prefix = "xlink:"; break;
    case GUMBO_ATTR_NAMESPACE_XML: prefix = "xml:"; break;
    case GUMBO_ATTR_NAMESPACE_XMLNS: prefix = name == "xmlns" ? nullptr : "xmlns:"; break;
    default: break;
    }
    if (!prefix || name.find(':') != std::string_view::npos)
        return name;
    scratch.assign(prefix);
    scratch.append(name);
    return scratch;
}

// URL-carrying attributes whose value could run script when it names a
// javascript: or vbscript: address.
bool isUrlAttribute(std::string_view name)
{
    static constexpr std::string_view names[] = {
        "href", "src", "action", "formaction", "xlink:href", "data", "poster", "background",
        "lowsrc", "dynsrc", "codebase", "cite", "longdesc", "ping", "manifest", "usemap"};
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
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

// Whether the live page must not see this attribute as it is.
bool mustNeutralize(const GumboElement &e, std::string_view name, std::string_view value)
{
    if (name.size() > 2 && name[0] == 'o' && name[1] == 'n')
        return true; // event handlers
    if (name == "srcdoc" || name == "http-equiv")
        return true; // inline documents, refresh and cookies
    if (!isUrlAttribute(name))
        return false;
    const std::string scheme = urlScheme(value);
    if (scheme == "javascript" || scheme == "vbscript")
        return true;
    if (scheme == "data" && e.tag_namespace == GUMBO_NAMESPACE_HTML) {
        switch (e.tag) {
        case GUMBO_TAG_IFRAME: case GUMBO_TAG_FRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED:
        case GUMBO_TAG_A: case GUMBO_TAG_FORM: case GUMBO_TAG_AREA: case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_INPUT:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool hasAttribute(const GumboElement &e, std::string_view name)
{
    std::string scratch;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
        if (attributeName(*a, scratch) == name)
            return true;
    }
    return false;
}

// What a walk does after visiting a node.
enum class Step { Skip, Descend, Stop };

// Visits the nodes under root depth-first, without recursion (documents may
// nest deeper than the stack would allow). enter(node, parent) decides
// whether to go into an element; leave(element) follows its children.
template <typename Enter, typename Leave>
void walk(const GumboNode *root, Enter enter, Leave leave)
{
    struct Frame {
        const GumboNode *node;
        unsigned next;
    };
    std::vector<Frame> stack;
    stack.push_back({root, 0});
    while (!stack.empty()) {
        const GumboNode *node = stack.back().node;
        const GumboVector &kids = node->v.element.children;
        if (stack.back().next >= kids.length) {
            stack.pop_back();
            if (!stack.empty())
                leave(node->v.element);
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(kids.data[stack.back().next++]);
        const Step step = enter(child, node->v.element);
        if (step == Step::Stop)
            return;
        if (step == Step::Descend)
            stack.push_back({child, 0});
    }
}

class Serializer {
public:
    Serializer(Form form, size_t sizeHint) : m_form(form) { m_out.reserve(sizeHint + sizeHint / 8 + 16); }

    std::string take() { return std::move(m_out); }

    void children(const GumboNode *root)
    {
        walk(root, [this](const GumboNode *child, const GumboElement &parent) { return visit(child, parent); },
             [this](const GumboElement &e) { endTag(e); });
    }

private:
    Step visit(const GumboNode *child, const GumboElement &parent)
    {
        switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &e = child->v.element;
            startTag(e);
            if (isVoid(e))
                return Step::Skip;
            if (isHtml(e, GUMBO_TAG_PLAINTEXT)) {
                // Everything after <plaintext> is its text, end tags included:
                // nothing may follow it.
                for (unsigned i = 0; i < e.children.length; ++i)
                    rawText(static_cast<const GumboNode *>(e.children.data[i]));
                return Step::Stop;
            }
            leadingNewline(e);
            return Step::Descend;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            if (isRawText(parent))
                rawText(child);
            else
                escaped(child->v.text.text, false);
            break;
        case GUMBO_NODE_CDATA:
            m_out += "<![CDATA[";
            m_out += child->v.text.text;
            m_out += "]]>";
            break;
        case GUMBO_NODE_COMMENT:
            m_out += "<!--";
            m_out += child->v.text.text;
            m_out += "-->";
            break;
        case GUMBO_NODE_DOCUMENT:
            break;
        }
        return Step::Skip;
    }

    void rawText(const GumboNode *n)
    {
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE)
            m_out += n->v.text.text;
    }

    // The parser drops one line break right after <pre>, <textarea> and
    // <listing>; a text that starts with one needs an extra one to survive.
    void leadingNewline(const GumboElement &e)
    {
        if (e.tag_namespace != GUMBO_NAMESPACE_HTML || e.children.length == 0)
            return;
        if (e.tag != GUMBO_TAG_PRE && e.tag != GUMBO_TAG_TEXTAREA && e.tag != GUMBO_TAG_LISTING)
            return;
        const auto *first = static_cast<const GumboNode *>(e.children.data[0]);
        if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE)
            && first->v.text.text[0] == '\n')
            m_out += '\n';
    }

    void startTag(const GumboElement &e)
    {
        m_out += '<';
        m_out += tagName(e, m_scratch);
        for (unsigned i = 0; i < e.attributes.length; ++i)
            attribute(e, *static_cast<const GumboAttribute *>(e.attributes.data[i]));
        m_out += '>';
    }

    void attribute(const GumboElement &e, const GumboAttribute &a)
    {
        std::string_view name = attributeName(a, m_attrScratch);
        const std::string_view value(a.value);
        m_out += ' ';
        if (m_form == Form::Display && mustNeutralize(e, name, value)) {
            m_out += inertPrefix;
        } else if (m_form == Form::FromDisplay && name.size() > inertPrefix.size()
                   && name.substr(0, inertPrefix.size()) == inertPrefix) {
            const std::string_view original = name.substr(inertPrefix.size());
            if (hasAttribute(e, original)) {
                // The page has a live attribute of that name (the user set it
                // again); it wins over the parked one.
                m_out.pop_back();
                return;
            }
            name = original;
        }
        m_out += name;
        m_out += "=\"";
        escaped(a.value, true);
        m_out += '"';
    }

    void endTag(const GumboElement &e)
    {
        m_out += "</";
        m_out += tagName(e, m_scratch);
        m_out += '>';
    }

    // Escapes &, <, >, the no-break space and, in attribute values, the quote.
    void escaped(const char *text, bool inAttribute)
    {
        const char *run = text;
        const char *p = text;
        for (;; ++p) {
            const char *entity = nullptr;
            size_t skip = 1;
            switch (*p) {
            case '\0':
                m_out.append(run, size_t(p - run));
                return;
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"':
                if (inAttribute)
                    entity = "&quot;";
                break;
            case '\xC2':
                if (p[1] == '\xA0') {
                    entity = "&nbsp;";
                    skip = 2;
                }
                break;
            default:
                break;
            }
            if (!entity)
                continue;
            m_out.append(run, size_t(p - run));
            m_out += entity;
            p += skip - 1;
            run = p + 1;
        }
    }

    Form m_form;
    std::string m_out;
    std::string m_scratch;
    std::string m_attrScratch;
};

// Collects the text of a tree the way a reader sees it.
class TextCollector {
public:
    QString take()
    {
        while (!m_out.empty() && (m_out.back() == '\n' || m_out.back() == ' '))
            m_out.pop_back();
        return QString::fromUtf8(m_out.data(), qsizetype(m_out.size()));
    }

    void children(const GumboNode *root)
    {
        walk(root, [this](const GumboNode *child, const GumboElement &) { return visit(child); },
             [this](const GumboElement &e) {
                 if (isHtml(e, GUMBO_TAG_PRE))
                     --m_preDepth;
                 if (isBlock(e))
                     lineBreak();
             });
    }

private:
    Step visit(const GumboNode *child)
    {
        if (!isElement(child)) {
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE
                || child->type == GUMBO_NODE_CDATA)
                text(child->v.text.text, m_preDepth > 0);
            return Step::Skip;
        }
        const GumboElement &e = child->v.element;
        if (isSkipped(e))
            return Step::Skip;
        if (isHtml(e, GUMBO_TAG_BR)) {
            m_out += '\n';
            return Step::Skip;
        }
        if (isHtml(e, GUMBO_TAG_TD) || isHtml(e, GUMBO_TAG_TH)) {
            if (!m_out.empty() && m_out.back() != '\n')
                m_out += '\t';
        } else if (isBlock(e)) {
            lineBreak();
        }
        if (isHtml(e, GUMBO_TAG_PRE))
            ++m_preDepth;
        return Step::Descend;
    }

    static bool isSkipped(const GumboElement &e)
    {
        if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
            return false;
        switch (e.tag) {
        case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TITLE: case GUMBO_TAG_HEAD: case GUMBO_TAG_META: case GUMBO_TAG_LINK:
        case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
            return true;
        default:
            return false;
        }
    }

    static bool isBlock(const GumboElement &e)
    {
        if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
            return false;
        switch (e.tag) {
        case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM:
        case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
        case GUMBO_TAG_H6: case GUMBO_TAG_HEADER: case GUMBO_TAG_HR: case GUMBO_TAG_LI:
        case GUMBO_TAG_MAIN: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PRE:
        case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TR:
        case GUMBO_TAG_UL:
            return true;
        default:
            return false;
        }
    }

    void lineBreak()
    {
        while (!m_out.empty() && m_out.back() == ' ')
            m_out.pop_back();
        if (!m_out.empty() && m_out.back() != '\n')
            m_out += '\n';
    }

    void text(const char *t, bool pre)
    {
        if (pre) {
            m_out += t;
            return;
        }
        for (const char *p = t; *p; ++p) {
            const char c = *p;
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

std::string normalizeUtf8(std::string_view html, Form form)
{
    if (html.empty())
        return {};
    const Fragment fragment(html);
    if (!fragment.root())
        return {};
    Serializer serializer(form, html.size());
    serializer.children(fragment.root());
    return serializer.take();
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
    const QByteArray utf8 = html.toUtf8();
    const Fragment fragment(view(utf8));
    if (!fragment.root())
        return {};
    TextCollector collector;
    collector.children(fragment.root());
    return collector.take();
}

} // namespace HtmlNormalize
