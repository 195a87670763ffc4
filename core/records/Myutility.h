#pragma once

#include "ManageDates.h"

#include <QString>
#include <QStringList>
#include <memory>

class myLinks;

// Text helpers for cutting replies and pages between marker texts and for
// rewriting post HTML. Every function takes its texts by value and returns a
// new text. An empty marker or pattern occurs nowhere.

// What lies between the first start marker and the first end marker after
// it; empty when either is missing or the two touch or overlap.
QString TextBetween(QString text, const QString &startMarker, const QString &endMarker);
// Every piece between a start marker and the next end marker after it, left
// to right; the search for the next piece goes on after the end marker. A
// start marker without an end marker after it gives an empty piece. Linear
// in the text's length.
QStringList ExtractBetween(QString text, const QString &startMarker, const QString &endMarker, bool withMarkers);
std::unique_ptr<myLinks> CollectLinks(const QString &text, const QString &startMarker, const QString &endMarker);
QString BreakAfterTags(QString text);
QString ReplaceAll(QString text, const QString &oldText, const QString &newText);
QString ReplaceFirst(QString text, const QString &oldText, const QString &newText);
// Every piece that ExtractBetween finds, its markers included, replaced by
// newText, in one pass linear in the text's length. Unchanged when the text
// lacks either marker.
QString ReplaceBetween(QString text, const QString &startMarker, const QString &endMarker, const QString &newText);
// Whole-word replacement outside markup (see WholeWord.h for what a word
// is). At most `maximum` occurrences are examined, markup included; <= 0
// means no limit. A replacement equal to the word changes nothing.
QString ReplaceWord(QString text, const QString &word, const QString &replacement, bool caseSensitive, int maximum);
// As ReplaceWord, a candidate drawn for every occurrence; random defaults to
// the program's generator. An empty list changes nothing.
QString ReplaceWordRandom(QString text, const QString &word, const QStringList &candidates, bool caseSensitive, int maximum,
                          RandomRange random = {});
// The text without leading and trailing blanks and control characters.
QString TrimBlanks(const QString &text);
// True when the occurrence of word at the start of textFromOccurrence lies
// outside an HTML tag: the first '<' or '>' after it is a '<'. The rewriting
// helpers look at the whole text instead (WholeWord::markupRanges).
bool IsOutsideTag(const QString &textFromOccurrence, const QString &word);
