#pragma once

#include <QString>
#include <string>
#include <string_view>

// The editor's normal form of an HTML text.
//
// A text is read as a browser reads it when it is put into a <body>
// (innerHTML): our own tokenizer and tree builder follow HTML's parsing
// algorithm, as the browser engine of the editor's page runs it (formatting
// elements carried into the blocks they were open around, content put in
// front of a table, "<![...]>" read as a comment, references to the C1
// controls read as Windows-1252, the legacy entities read without their
// semicolon, SVG and MathML). The tree is written back by our own
// serialiser: lower-case tag and attribute names (SVG's and MathML's mixed
// case ones as they spell them), every attribute value in double quotes,
// end tags for every element that is not void, entities decoded except the
// few that must stay escaped (&amp; &lt; &gt; &quot; in attributes, &nbsp;,
// &#13; for a carriage return a reference gave), comments and the text of
// script and style kept as they are. Nothing is dropped: iframes, embeds,
// objects, classes and unknown elements all survive, names with a prefix
// (Word's <o:p>, <st1:place>, <v:shape>) as written. The text's own <html>,
// <head> and <body> tags read as nothing, as they do in a body.
//
// A browser reads the normal form as it read the text, but where the text's
// tree is one no text reads as (misnested markup can give a link inside a
// link, a form inside a form): then the normal form is written and read
// again until it stays, and reads as its own normal form.
//
// Normalising is total: any text, however malformed, large or deeply nested,
// gives a normal form in time about linear in the text without aborting.
// Only a text whose tree would grow far past its length (formatting that
// misnested markup makes anew in every block) is kept as text: its normal
// form is the text itself, escaped.
//
// The result is deterministic and idempotent (normalising a normalised text
// gives the same text). Every function here is re-entrant and may be used
// from any thread at the same time.
namespace HtmlNormalize {

// Which variant of the normal form to write.
enum class Form {
    // The stored form: what the editor keeps and hands out.
    Stored,
    // For the live editing page: event-handler attributes, script URLs,
    // srcdoc and http-equiv are renamed to inert data-* attributes so that
    // nothing in the document can run or navigate there. Attributes whose
    // name already starts with the inert prefix get it once more, so that
    // the way back gives them their own name.
    Display,
    // The way back from the page: undoes the renaming of Display and gives
    // the stored form. The page's text is taken as the page holds it: the
    // line feed a parser drops right after <pre>, <textarea> and <listing>
    // is not dropped again.
    FromDisplay,
};

// Prefix of the inert attributes written by Form::Display.
inline constexpr std::string_view inertPrefix = "data-quillora-off-";

// The normal form of html (UTF-8 in and out).
std::string normalizeUtf8(std::string_view html, Form form = Form::Stored);

// The normal form of html.
QString normalize(const QString &html);
// The copy of an (already normal or not) text that the live page shows.
QString toDisplay(const QString &html);
// The stored form of a text read back from the live page.
QString fromDisplay(const QString &html);

// The document as plain text: the text of the elements with blocks and <br>
// on lines of their own, runs of white space collapsed outside <pre>, and the
// content of script, style, template and similar elements left out.
QString plainText(const QString &html);

}  // namespace HtmlNormalize
