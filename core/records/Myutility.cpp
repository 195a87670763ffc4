#include "Myutility.h"

#include "Mylinks.h"
#include "WholeWord.h"

namespace {

qsizetype find(const QString &text, const QString &pattern, qsizetype from = 0,
               Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (pattern.isEmpty())
        return -1;
    return text.indexOf(pattern, from, cs);
}

// Drops every end marker that comes before the first start marker.
void dropLeadingEndMarkers(QString &work, const QString &startMarker, const QString &endMarker)
{
    for (;;) {
        const qsizetype s = find(work, startMarker);
        const qsizetype e = find(work, endMarker);
        if (s < 0 || e < 0 || e >= s)
            return;
        work.remove(e, endMarker.size());
    }
}

// The text between the first start marker and the first end marker of work,
// empty when there is no end marker or the two touch or overlap.
QString pieceOf(const QString &work, const QString &startMarker, const QString &endMarker)
{
    const qsizetype s = find(work, startMarker);
    const qsizetype e = find(work, endMarker);
    if (s < 0 || e < 0)
        return {};
    const qsizetype from = s + startMarker.size();
    return e > from ? work.mid(from, e - from) : QString();
}

} // namespace

QString TextBetween(QString text, const QString &startMarker, const QString &endMarker)
{
    if (find(text, startMarker) < 0 || find(text, endMarker) < 0)
        return {};
    dropLeadingEndMarkers(text, startMarker, endMarker);
    const qsizetype s = find(text, startMarker);
    const qsizetype e = find(text, endMarker);
    if (s < 0 || e < 0 || s >= e)
        return {};
    return pieceOf(text, startMarker, endMarker);
}

QStringList ExtractBetween(QString text, const QString &startMarker, const QString &endMarker,
                           bool withMarkers)
{
    QStringList pieces;
    while (find(text, startMarker) >= 0) {
        dropLeadingEndMarkers(text, startMarker, endMarker);
        const QString piece = pieceOf(text, startMarker, endMarker);
        text.remove(find(text, startMarker), startMarker.size());
        if (const qsizetype e = find(text, endMarker); e >= 0)
            text.remove(e, endMarker.size());
        pieces.append(withMarkers ? startMarker + piece + endMarker : piece);
        if (const qsizetype p = find(text, piece); p >= 0)
            text.remove(p, piece.size());
    }
    return pieces;
}

std::unique_ptr<myLinks> CollectLinks(const QString &text, const QString &startMarker,
                                      const QString &endMarker)
{
    auto links = std::make_unique<myLinks>();
    for (const QString &piece : ExtractBetween(text, startMarker, endMarker, false))
        links->Add(piece, QString());
    return links;
}

QString BreakAfterTags(QString text)
{
    return text.replace(QLatin1Char('>'), QStringLiteral(">\r\n"));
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

QString ReplaceBetween(QString text, const QString &startMarker, const QString &endMarker,
                       const QString &newText)
{
    if (find(text, startMarker) < 0 || find(text, endMarker) < 0)
        return text;
    const QStringList entries = ExtractBetween(text, startMarker, endMarker, true);
    for (const QString &entry : entries)
        text = ReplaceAll(text, entry, newText);
    return text;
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

QString ReplaceWord(QString text, const QString &word, const QString &replacement,
                    bool caseSensitive, int maximum)
{
    return WholeWord::Rewriter({{word, {replacement}, maximum, caseSensitive}}).apply(text);
}

QString ReplaceWordRandom(QString text, const QString &word, const QStringList &candidates,
                          bool caseSensitive, int maximum, RandomRange random)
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
