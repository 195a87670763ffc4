/*
 * Generates random, reproducible tag-soup inputs for the HTML normaliser's tests and fuzzer. Each
 * input is a run of tokens drawn from the fixed lists below: start tags with optional attributes,
 * end tags, text snippets and whole prebuilt pieces. A Generator is seeded once, so the same seed
 * always yields the same input. It can also refuse any token that would spell one of the caller's
 * `avoid` words. The free function input() turns a seed and an index into one generator seed, so a
 * test can walk a numbered series of inputs.
 */
#pragma once

// Random tag soup: start and end tags (HTML, table, form, formatting,
// raw-text and foreign elements, the document's own html, head and body),
// attributes (event handlers, script addresses, the editor's inert prefix,
// quotes and entities), text (entities with and without their semicolon,
// Windows-1252 references, line breaks, NUL and other controls, non-ASCII,
// malformed UTF-8), comments, processing instructions, CDATA, a word
// processor's conditional comments and doctype pieces. Shared by the
// normaliser's tests and its fuzzer.

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace TagSoup {

inline const char *const elements[] = {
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
    "o:p",
    "st1:place",
    "noembed",
    "optgroup",
    "image",
    "nobr",
};

inline const char *const attributeNames[] = {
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

inline const char *const attributeValues[] = {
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

inline const char *const texts[] = {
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
    "&copy 2009",
    "&nbspd",
    "&notit;",
    "&notin;",
    "&ltx",
    "&AMP",
    "&#146;",
    "&#x80;",
    "&#x81;",
    "&#13;",
    "&#1;",
    "&#xFFFE;",
    "&#00000000000000065;",
    "&#x",
    "&#;",
    "&zzzz;",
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

inline const char *const pieces[] = {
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
    "<![CDATA[a]]b]]>",
    "<![if !supportLists]>",
    "<![endif]>",
    "<!--[if gte mso 9]><xml><o:p></o:p></xml><![endif]-->",
    "<!--a--!>",
    "<!--<!-- nested -->",
    "<!-- a <!-->",
    "<?pi-name with text?>",
    "<i><p>First</p><p>Second</p></i>",
    "<b>x<p>y</p>z</b>",
    "</body><b><body><p>",
    "<table><tr><td>a</td></tr><tr>b</table>",
    "<form><div></form><form>",
    "<a><div><a>x</a></div></a>",
    "<p><b a=1><b a=1><b a=1><b a=1>x</p>y",
    "<svg><foreignObject><p>x</p></foreignObject></svg>",
    "<math><annotation-xml encoding=\"text/html\"><p>x</p></annotation-xml></math>",
    "<svg><title><p>x</title>y</svg>",
    "<plaintext>rest",
    "<script><!--<script>x</script>",
    "<template><tr><td>t</td></tr></template>",
    "<noscript><b>n</b></noscript>",
    "<o:p></o:p>",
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
    // avoid: words (in lower case) the input may not hold, in any case.
    explicit Generator(std::uint64_t seed, std::span<const std::string_view> avoid = {}) : m_random(seed), m_avoid(avoid) {}

    std::string input()
    {
        std::string out;
        // One input in 20 gets from 1 to 400 tokens and the rest from 1 to 40, so long inputs stay
        // rare but still occur. For example, pick(20) returning 0 and then pick(400) returning 399
        // gives 400 tokens.
        const int tokens = pick(20) == 0 ? int(pick(400)) + 1 : int(pick(40)) + 1;
        std::string one;
        for (int t = 0; t < tokens; ++t) {
            // A token is redrawn up to 100 times while it would form an avoided word. If every
            // attempt fails, `one` is cleared at the end, and that token adds nothing to the
            // output.
            for (int attempt = 0; attempt < 100; ++attempt) {
                one.clear();
                token(one);
                // On success the loop breaks before the clear below, so the accepted token is kept
                // for appending.
                if (!holdsAvoided(out, one))
                    break;
                one.clear();
            }
            out += one;
        }
        return out;
    }

private:
    // Whether the token, after what is written so far, makes an avoided word.
    bool holdsAvoided(const std::string &before, const std::string &token) const
    {
        // With no avoided words, nothing is checked and any token is accepted.
        if (m_avoid.empty())
            return false;
        constexpr size_t Tail = 16;
        // Only the last 16 characters of the output are joined to the token. The earlier output
        // was already checked token by token, so this only catches words that straddle the join.
        // For example, with "sc" at the end of the output and "ript" as the token, the joined text
        // holds "script". A word is caught this way only when its part before the token fits in
        // those 16 characters.
        std::string lower = before.substr(before.size() > Tail ? before.size() - Tail : 0) + token;
        // Only ASCII capitals are lowered, so the avoided words must be given in lower case to
        // match.
        for (char &c : lower)
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        for (std::string_view word : m_avoid)
            if (lower.find(word) != std::string::npos)
                return true;
        return false;
    }

    // Returns a value in 0..n-1 taken straight from the engine's output. n must not be zero; every
    // caller passes a constant or a non-empty array size.
    unsigned pick(unsigned n) { return unsigned(m_random() % n); }
    template <size_t N>
    const char *any(const char *const (&list)[N])
    {
        return list[pick(N)];
    }

    // About one name in six is written in ASCII capitals, so the normaliser sees tag names in
    // upper case as well as lower case.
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
        // Ten outcomes are split as follows: 3 in 10 give a start tag, 2 in 10 an end tag, 3 in 10
        // a text snippet and 2 in 10 a prebuilt piece.
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: {
            out += '<';
            name(out);
            // Only one start tag in four gets any attributes, and then it gets 0 to 4 of them.
            // Most start tags therefore carry no attributes.
            const unsigned attributes = pick(4) == 0 ? pick(5) : 0;
            for (unsigned a = 0; a < attributes; ++a) {
                // One separator in eight is a line break instead of a space.
                out += pick(8) == 0 ? "\n" : " ";
                out += any(attributeNames);
                // Each attribute takes one of four equally likely forms: bare, double-quoted,
                // single-quoted or unquoted. The value is written as it stands, so a value holding
                // the same quote character ends the quoted value early.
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
            // One start tag in ten is closed with "/>".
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
            // An empty entry in the list is written as a single NUL byte. A C string literal
            // cannot carry an embedded NUL, so the one-byte view supplies it.
            out += text.empty() ? std::string_view("\0", 1) : text;
            break;
        }
        default:
            out += any(pieces);
            break;
        }
    }

    // std::mt19937_64's output sequence is fixed by the C++ standard, and pick() uses only that
    // raw output. The same seed therefore gives the same input on any platform.
    std::mt19937_64 m_random;
    // The span only views the caller's words and does not own them, so they must outlive the
    // generator.
    std::span<const std::string_view> m_avoid;
};

// The input numbered index of a seed.
inline std::string input(std::uint64_t seed, long index, std::span<const std::string_view> avoid = {})
{
    // Seed and index are folded into one engine seed. For example, seed 2 with index 5 gives 2 *
    // 1000003 + 5 = 2000011.
    Generator g(seed * 1000003u + std::uint64_t(index), avoid);
    return g.input();
}

}  // namespace TagSoup
