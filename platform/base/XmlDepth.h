#pragma once

#include "Error.h"

#include <QByteArray>

// The deepest element nesting the program reads in a server's reply. The
// XML-RPC library and Qt's element-text reader recurse, one level of their
// stack per level of the document; no honest reply comes near this.
inline constexpr int MaxXmlDepth = 256;

// True when the elements of xml nest no deeper than maxDepth. One pass over
// the text, without parsing it (comments, CDATA, processing instructions and
// quoted attribute values are stepped over).
bool xmlWithinDepth(const QByteArray &xml, int maxDepth = MaxXmlDepth);
// The same, throwing xmlTooDeep(maxDepth) for a deeper document.
void checkXmlDepth(const QByteArray &xml, int maxDepth = MaxXmlDepth);
// "The reply is nested deeper than <maxDepth> levels; it was refused".
Error xmlTooDeep(int maxDepth);
