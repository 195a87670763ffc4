#include "HtmlNormalize.h"

#include "HtmlTree.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace HtmlNormalize {
namespace {

using Html::Node;
using Html::Ns;
using Html::Tree;
namespace T = Html;  // tag ids

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

template <typename... Tags>
bool isHtml(const Node *n, Tags... tags)
{
    return n && n->isHtml() && ((n->tag == uint32_t(tags)) || ...);
}

// ---------------------------------------------------------------------------
// names as they are written

// SVG's mixed-case names (the tokenizer reads every name in lower case).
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

std::string_view attributeSpelling(const Node *e, std::string_view name)
{
    if (e->ns == Ns::Svg)
        return svgSpelling(name, true);
    if (e->ns == Ns::MathMl && name == "definitionurl")
        return "definitionURL";
    return name;
}

// Elements written without content or end tag.
bool isVoid(const Node *e)
{
    return e->has(Html::VoidTrait);
}

// Elements whose text is written as it is (the tokenizer reads it so).
bool isRawText(const Node *e)
{
    return e && e->has(Html::RawTextTrait);
}

// Elements whose first line feed the parser drops.
bool dropsLeadingNewline(const Node *e)
{
    return e->has(Html::LeadingNewlineTrait);
}

// ---------------------------------------------------------------------------
// what the live page must not see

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
bool mustNeutralize(const Node *element, std::string_view name, std::string_view value)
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
        && isHtml(element, T::Iframe, T::Frame, T::Object, T::Embed, T::A, T::Form, T::Area, T::Button, T::Input);
}

// ---------------------------------------------------------------------------
// writing a tree

// What a walk does after visiting a node.
enum class Step { Skip, Descend };

// Visits the nodes under root depth-first, without recursion (documents may
// nest deeper than the stack would allow): enter(node) decides whether to go
// into a node's children; leave(node) follows them (elements only).
template <typename Enter, typename Leave>
void walk(const Tree &tree, const Node *root, Enter enter, Leave leave)
{
    const Node *node = tree.first(root);
    while (node) {
        if (enter(node) == Step::Descend && node->first) {
            node = tree.first(node);
            continue;
        }
        if (node->type == Node::Type::Element)
            leave(node);
        while (node && !node->next) {
            node = tree.parent(node);
            if (node == root)
                return;
            leave(node);
        }
        if (node)
            node = tree.next(node);
    }
}

// Whether nothing follows the node in the document but end tags.
bool endsTheDocument(const Tree &tree, const Node *n)
{
    for (; n && n != tree.root; n = tree.parent(n))
        if (n->next)
            return false;
    return true;
}

// The text of an element's children that are texts.
std::string childText(const Tree &tree, const Node *e)
{
    std::string out;
    for (const Node *c = tree.first(e); c; c = tree.next(c))
        if (c->type == Node::Type::Text)
            out += tree.data(c);
    return out;
}

// The text a serialiser writes: its string is lengthened in large steps and
// written through a pointer, so that a tag costs a copy, not a resize.
class Output {
public:
    explicit Output(size_t reserve)
    {
        m_text.reserve(reserve);
        Html::preferHugePages(m_text.data(), m_text.capacity());
        m_at = m_end = m_text.data();
    }

    // The end of the text written so far, made n characters longer.
    char *grow(size_t n)
    {
        if (n > size_t(m_end - m_at))
            lengthen(n);
        char *at = m_at;
        m_at += n;
        return at;
    }
    Output &operator+=(std::string_view text)
    {
        copy(text, grow(text.size()));
        return *this;
    }
    // Copies text to `to`: names and entities are short, a copy of a few
    // characters costs less than a call.
    static char *copy(std::string_view text, char *to)
    {
        if (text.size() > 16)
            return static_cast<char *>(std::memcpy(to, text.data(), text.size())) + text.size();
        for (const char c : text)
            *to++ = c;
        return to;
    }
    Output &operator+=(char c)
    {
        *grow(1) = c;
        return *this;
    }

    std::string take()
    {
        m_text.resize(size_t(m_at - m_text.data()));
        m_at = m_end = m_text.data();
        return std::move(m_text);
    }

private:
    [[gnu::cold]] void lengthen(size_t n)
    {
        constexpr size_t Step = 64 * 1024;
        const size_t used = size_t(m_at - m_text.data());
        // Within the room reserved a step at a time (its pages are taken as
        // they are written), past it as the string grows.
        const size_t room = m_text.capacity() >= used + n ? std::min(m_text.capacity(), used + n + Step) : used + n;
        m_text.resize(room);
        m_at = m_text.data() + used;
        m_end = m_text.data() + m_text.size();
    }

    std::string m_text;
    char *m_at = nullptr;
    char *m_end = nullptr;
};

class Serializer {
public:
    // Room for the end tags and entities a normal form adds: at most a few
    // times the text.
    Serializer(const Tree &tree, Form form, size_t sizeHint) : m_tree(tree), m_form(form), m_out(4 * sizeHint + 64) {}

    std::string write()
    {
        walk(
            m_tree, m_tree.root, [this](const Node *n) { return visit(n); }, [this](const Node *n) { leave(n); });
        return m_out.take();
    }

private:
    Step visit(const Node *n)
    {
        if (m_ended)
            return Step::Skip;
        switch (n->type) {
        case Node::Type::Element:
            startTag(n);
            return isVoid(n) ? Step::Skip : Step::Descend;
        case Node::Type::Text:
            if (isRawText(m_tree.parent(n)))
                m_out += m_tree.data(n);
            else
                escaped(m_tree.data(n), false);
            return Step::Skip;
        case Node::Type::Comment:
            m_out += "<!--";
            m_out += m_tree.data(n);
            m_out += "-->";
            return Step::Skip;
        }
        return Step::Skip;
    }

    [[gnu::always_inline]] void leave(const Node *n)
    {
        if (m_ended || isVoid(n))
            return;
        if (isHtml(n, T::Plaintext, T::Script) && endsUnclosed(n))
            return;
        const std::string_view name = spelledName(n);
        char *at = m_out.grow(name.size() + 3);
        *at++ = '<';
        *at++ = '/';
        at = Output::copy(name, at);
        *at = '>';
    }

    // Nothing closes <plaintext>, nor a script whose text ends inside
    // "<!--<script>": when nothing but end tags follow, none are written, so
    // that the text reads back as it is.
    [[gnu::noinline]] bool endsUnclosed(const Node *n)
    {
        if (isHtml(n, T::Script) && Html::scriptTextCloses(childText(m_tree, n)))
            return false;
        m_ended = endsTheDocument(m_tree, n);
        return m_ended;
    }

    std::string_view spelledName(const Node *e) const
    {
        const std::string_view name = m_tree.names.spelling(e->tag);
        return e->ns == Ns::Svg ? svgSpelling(name, false) : name;
    }

    void startTag(const Node *e)
    {
        const std::string_view name = spelledName(e);
        const auto attributes = m_tree.attributesOf(e);
        if (attributes.empty()) {
            char *at = m_out.grow(name.size() + 2);
            *at++ = '<';
            at = Output::copy(name, at);
            *at = '>';
        } else {
            startTagWithAttributes(e, name, attributes);
        }
        // A text that starts with a line feed needs one more, for the one
        // the parser drops.
        if (dropsLeadingNewline(e)) {
            if (const Node *first = m_tree.first(e);
                first && first->type == Node::Type::Text && m_tree.data(first).substr(0, 1) == "\n")
                m_out += '\n';
        }
    }

    [[gnu::noinline]] void startTagWithAttributes(const Node *e, std::string_view name,
                                                  std::span<const Html::TreeAttribute> attributes)
    {
        m_out += '<';
        m_out += name;
        for (const Html::TreeAttribute &a : attributes)
            attribute(e, attributes, m_tree.name(a), m_tree.value(a));
        m_out += '>';
    }

    void attribute(const Node *e, std::span<const Html::TreeAttribute> all, std::string_view name, std::string_view value)
    {
        if (m_form == Form::Display && mustNeutralize(e, name, value)) {
            m_out += ' ';
            m_out += inertPrefix;
        } else if (m_form == Form::FromDisplay && startsWithInertPrefix(name)) {
            const std::string_view original = name.substr(inertPrefix.size());
            for (const Html::TreeAttribute &other : all)
                if (m_tree.name(other) == original)
                    return;  // the page has a live attribute of that name (the user set it again): it wins
            name = original;
            m_out += ' ';
        } else {
            m_out += ' ';
        }
        m_out += attributeSpelling(e, name);
        m_out += "=\"";
        escaped(value, true);
        m_out += '"';
    }

    // Escapes &, <, >, the no-break space, a carriage return (which the
    // parser would read as a line feed) and, in attribute values, the quote.
    void escaped(std::string_view text, bool inAttribute)
    {
        size_t run = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            std::string_view entity;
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
            case '\r':
                entity = "&#13;";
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
            if (entity.empty())
                continue;
            m_out += text.substr(run, i - run);
            m_out += entity;
            i += skip - 1;
            run = i + 1;
        }
        m_out += text.substr(run);
    }

    const Tree &m_tree;
    Form m_form;
    Output m_out;
    bool m_ended = false;
};

std::string written(const Tree &tree, Form form, size_t sizeHint)
{
    return Serializer(tree, form, sizeHint).write();
}

// A text kept as text: what normalising gives when the tree would cost too
// much. A browser drops the NULs of a text.
std::string asText(std::string_view stream)
{
    std::string out;
    out.reserve(stream.size() + stream.size() / 8);
    for (size_t i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\xC2' && i + 1 < stream.size() && stream[i + 1] == '\xA0')
            out += "&nbsp;", ++i;
        else if (c != '\0')
            out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// the normal form

struct NormalForm {
    std::string text;
    std::unique_ptr<Tree> tree;  // what text reads as (null for a text kept as text)
};

// A tree the parser restructured may not read back as itself from its
// written form (no text reads as a link inside a link, for one): such a
// text is written and read again until it stays the same.
constexpr int MostPasses = 4;

constexpr size_t MostCharacters = size_t(1) << 28;

NormalForm normalForm(std::string_view stream, Form form)
{
    // (The tree counts its characters in 32 bits.)
    if (stream.size() > MostCharacters)
        return {asText(stream), nullptr};
    std::unique_ptr<Tree> tree = Html::parseFragment(stream, form == Form::FromDisplay);
    if (!tree)
        return {asText(stream), nullptr};
    std::string out = written(*tree, form, stream.size());
    if (!tree->restructured)
        return {std::move(out), std::move(tree)};
    tree.reset();
    for (int pass = 0; pass < MostPasses; ++pass) {
        std::unique_ptr<Tree> again = Html::parseFragment(out);
        if (!again)
            break;
        std::string next = written(*again, Form::Stored, out.size());
        if (next == out)
            return {std::move(out), std::move(again)};
        out = std::move(next);
    }
    return {asText(stream), nullptr};
}

// ---------------------------------------------------------------------------
// plain text

// Collects the text of a tree the way a reader sees it.
class TextCollector {
public:
    explicit TextCollector(const Tree &tree) : m_tree(tree) {}

    QString take()
    {
        while (!m_out.empty() && (m_out.back() == '\n' || m_out.back() == ' '))
            m_out.pop_back();
        return QString::fromUtf8(m_out.data(), qsizetype(m_out.size()));
    }

    void children(const Node *root)
    {
        walk(
            m_tree, root, [this](const Node *n) { return visit(n); },
            [this](const Node *n) {
                if (isHtml(n, T::Pre, T::Listing, T::Textarea))
                    --m_preDepth;
                if (isBlock(n))
                    lineBreak();
            });
    }

private:
    Step visit(const Node *n)
    {
        if (n->type == Node::Type::Comment)
            return Step::Skip;
        if (n->type == Node::Type::Text) {
            text(m_tree.data(n), m_preDepth > 0);
            return Step::Skip;
        }
        if (isSkipped(n))
            return Step::Skip;
        if (isHtml(n, T::Br)) {
            m_out += '\n';
            return Step::Skip;
        }
        if (isHtml(n, T::Td, T::Th)) {
            if (!m_out.empty() && m_out.back() != '\n')
                m_out += '\t';
        } else if (isBlock(n)) {
            lineBreak();
        }
        if (isHtml(n, T::Pre, T::Listing, T::Textarea))
            ++m_preDepth;
        return Step::Descend;
    }

    static bool isSkipped(const Node *n)
    {
        return isHtml(n, T::Script, T::Style, T::Template, T::Noscript, T::Title, T::Meta, T::Link, T::Iframe, T::Object,
                      T::Embed, T::Noembed, T::Noframes);
    }

    static bool isBlock(const Node *n)
    {
        return isHtml(n, T::Address, T::Article, T::Aside, T::Blockquote, T::Caption, T::Center, T::Dd, T::Details, T::Div,
                      T::Dl, T::Dt, T::Fieldset, T::Figcaption, T::Figure, T::Footer, T::Form, T::H1, T::H2, T::H3, T::H4,
                      T::H5, T::H6, T::Header, T::Hr, T::Li, T::Main, T::Nav, T::Ol, T::P, T::Pre, T::Listing, T::Section,
                      T::Summary, T::Table, T::Tr, T::Ul);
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

    const Tree &m_tree;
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

std::string normalFormOf(std::string_view html, Form form)
{
    const Html::Characters stream = Html::inputStream(html);
    if (form == Form::Display) {
        // The page gets the normal form, written with its inert attributes.
        NormalForm normal = normalForm(stream, Form::Stored);
        return normal.tree ? written(*normal.tree, Form::Display, normal.text.size()) : std::move(normal.text);
    }
    return normalForm(stream, form).text;
}

}  // namespace

std::string normalizeUtf8(std::string_view html, Form form)
{
    if (html.empty())
        return {};
    std::string out = normalFormOf(html, form);
    Html::trimLargeBlocks();
    return out;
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
    QString text;
    {
        const Html::Characters stream = Html::inputStream(view(html.toUtf8()));
        const std::unique_ptr<Tree> tree = stream.size() <= MostCharacters ? Html::parseFragment(stream) : nullptr;
        if (tree) {
            TextCollector collector(*tree);
            collector.children(tree->root);
            text = collector.take();
        } else {
            text = QString::fromUtf8(stream.data(), qsizetype(stream.size()));
        }
    }
    Html::trimLargeBlocks();
    return text;
}

}  // namespace HtmlNormalize
