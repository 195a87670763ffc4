#pragma once

#include "Error.h"

#include <QByteArray>

// The deepest element nesting the program reads in a server's reply. The
// XML-RPC library and Qt's element-text reader recurse, one level of their
// stack per level of the document; no honest reply comes near this.
inline constexpr int MaxXmlDepth = 256;

// How the reader that gets the document finds its tags.
enum class XmlTags {
    // As XML does: markup inside comments, CDATA sections, processing
    // instructions and quoted attribute values is no tag (Qt's readers).
    Xml,
    // Wherever a "<" and a name stand (the XML-RPC library, which searches
    // the text for its tags and knows no comments, CDATA or quoting).
    Anywhere,
};

// True when the elements of xml nest no deeper than maxDepth. One pass over
// the text, without parsing it. An end tag closes an element only when it
// names the innermost open one (a stray end tag closes nothing), so no text
// a reader skips can make the nesting look shallower than the reader finds it.
bool xmlWithinDepth(const QByteArray &xml, int maxDepth = MaxXmlDepth, XmlTags tags = XmlTags::Xml);
// The same, throwing xmlTooDeep(maxDepth) for a deeper document.
void checkXmlDepth(const QByteArray &xml, int maxDepth = MaxXmlDepth, XmlTags tags = XmlTags::Xml);
// "The reply is nested deeper than <maxDepth> levels; it was refused".
Error xmlTooDeep(int maxDepth);
