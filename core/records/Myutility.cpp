#include "Myutility.h"

#include "Mylinks.h"
#include "WholeWord.h"

namespace {

qsizetype find(const QString &text, const QString &pattern, qsizetype from = 0, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (pattern.isEmpty())
        return -1;
    return text.indexOf(pattern, from, cs);
}

// The first start marker at or after from, and the first end marker at or
// after that start marker (end markers before it play no part). A piece is
// what lies between the end of the start marker and the end marker: empty
// when there is no end marker or the two touch or overlap.
struct Piece {
    qsizetype start = -1;  // of the start marker; -1: none
    qsizetype end = -1;  // of the end marker; -1: none
    QString text;
};

Piece nextPiece(const QString &text, const QString &startMarker, const QString &endMarker, qsizetype from)
{
    Piece piece;
    piece.start = find(text, startMarker, from);
    if (piece.start < 0)
        return piece;
    piece.end = find(text, endMarker, piece.start);
    const qsizetype inner = piece.start + startMarker.size();
    if (piece.end > inner)
        piece.text = text.mid(inner, piece.end - inner);
    return piece;
}

}  // namespace

QString TextBetween(QString text, const QString &startMarker, const QString &endMarker)
{
    return nextPiece(text, startMarker, endMarker, 0).text;
}

QStringList ExtractBetween(QString text, const QString &startMarker, const QString &endMarker, bool withMarkers)
{
    // One pass from left to right: each piece starts the search for the next
    // one after its end marker (after its start marker when it has none).
    // Once no end marker follows a start marker, none follows the later
    // ones either: they are not searched for again (a reply of start markers
    // alone would otherwise be read once per marker).
    QStringList pieces;
    qsizetype from = 0;
    bool endMarkerLeft = true;
    for (;;) {
        Piece piece;
        if (endMarkerLeft)
            piece = nextPiece(text, startMarker, endMarker, from);
        else
            piece.start = find(text, startMarker, from);
        if (piece.start < 0)
            break;
        endMarkerLeft = piece.end >= 0;
        pieces.append(withMarkers ? startMarker + piece.text + endMarker : piece.text);
        const qsizetype afterStart = piece.start + startMarker.size();
        from = piece.end >= afterStart ? piece.end + endMarker.size() : afterStart;
    }
    return pieces;
}

std::unique_ptr<myLinks> CollectLinks(const QString &text, const QString &startMarker, const QString &endMarker)
{
    auto links = std::make_unique<myLinks>();
    for (const QString &piece : ExtractBetween(text, startMarker, endMarker, false))
        links->Add(piece, QString());
    return links;
}

QString BreakAfterTags(QString text)
{
    // Built in one pass: QString::replace works through many occurrences in
    // batches that each move the rest of the text.
    const qsizetype count = text.count(QLatin1Char('>'));
    if (count == 0)
        return text;
    QString out;
    out.reserve(text.size() + 2 * count);
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('>')); at >= 0; at = text.indexOf(QLatin1Char('>'), copied)) {
        out += QStringView(text).sliced(copied, at + 1 - copied);
        out += QLatin1String("\r\n");
        copied = at + 1;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

QString ReplaceAll(QString text, const QString &oldText, const QString &newText)
{
    if (oldText.isEmpty())
        return text;
    return text.replace(oldText, newText, Qt::CaseSensitive);
}

QString ReplaceFirst(QString text, const QString &oldText, const QString &newText)
{
    if (oldText == newText)
        return text;
    const qsizetype pos = find(text, oldText);
    if (pos < 0)
        return text;
    return text.replace(pos, oldText.size(), newText);
}

QString ReplaceBetween(QString text, const QString &startMarker, const QString &endMarker, const QString &newText)
{
    if (find(text, startMarker) < 0 || find(text, endMarker) < 0)
        return text;
    // One pass from left to right over the pieces ExtractBetween finds: each
    // piece, markers included, becomes newText; the search goes on after it.
    // A copy of a piece elsewhere in the text is itself such a piece.
    QString out;
    qsizetype copied = 0, from = 0;
    for (;;) {
        const qsizetype start = find(text, startMarker, from);
        if (start < 0)
            break;
        const qsizetype end = find(text, endMarker, start);
        if (end < 0)
            break;  // no end marker follows this start marker nor any later one
        const qsizetype afterStart = start + startMarker.size();
        if (end < afterStart) {
            from = afterStart;  // the end marker overlaps the start marker: no piece here
            continue;
        }
        if (out.isEmpty())
            out.reserve(text.size());
        out += QStringView(text).sliced(copied, start - copied);
        out += newText;
        copied = from = end + endMarker.size();
    }
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

bool IsOutsideTag(const QString &textFromOccurrence, const QString &word)
{
    for (qsizetype i = word.size(); i < textFromOccurrence.size(); ++i) {
        const QChar c = textFromOccurrence.at(i);
        if (c == QLatin1Char('>'))
            return false;
        if (c == QLatin1Char('<'))
            return true;
    }
    return true;
}

QString ReplaceWord(QString text, const QString &word, const QString &replacement, bool caseSensitive, int maximum)
{
    return WholeWord::Rewriter({{word, {replacement}, maximum, caseSensitive}}).apply(text);
}

QString ReplaceWordRandom(QString text, const QString &word, const QStringList &candidates, bool caseSensitive, int maximum,
                          RandomRange random)
{
    return WholeWord::Rewriter({{word, candidates, maximum, caseSensitive}}, std::move(random)).apply(text);
}

QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}
