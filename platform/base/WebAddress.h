#pragma once

#include <QString>

// Whether blanks may stand inside an address.
enum class InnerBlanks {
    // A typed picture address keeps its blanks; the element escapes them.
    Allow,
    // An address taken from a server's reply goes into markup as it stands.
    Refuse,
};

// True for an absolute http or https address with a host: the one test for
// every address the program opens, inserts or stores as a link. Blanks
// around it are ignored; a control character anywhere refuses it, and so
// does a blank inside it under InnerBlanks::Refuse.
bool isWebAddress(const QString &address, InnerBlanks blanks = InnerBlanks::Allow);
