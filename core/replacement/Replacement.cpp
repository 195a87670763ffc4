/*
 * Turns a blog's stored synonym and link rows into WholeWord rules and runs them over post HTML,
 * and supplies the lookups and message texts of the replacement window. TReplacement::Apply
 * handles one in-memory rule by handing it to ReplaceWord or ReplaceWordRandom. rules reads rows
 * through readRows and builds one Rewriter, which applySynonyms, applyLinks and apply use for a
 * single text and then discard. The existence checks fetch every value of the blog's column and
 * compare upper-cased copies in C++.
 */
#include "Replacement.h"

#include "Database.h"
#include "Myutility.h"

#include <QHash>

QString TReplacement::Apply(const QString &text) const
{
    if (TrimBlanks(text).isEmpty() || replacements.isEmpty())
        return text;
    // One candidate goes to ReplaceWord as a fixed replacement; two or more go to
    // ReplaceWordRandom, which picks among them.
    if (replacements.size() == 1)
        return ReplaceWord(text, word, replacements.first(), false, maxCount);
    return ReplaceWordRandom(text, word, replacements, false, maxCount);
}

namespace Replacement {

QString linkHtml(const QString &anchor, const QString &link)
{
    // A quote in the address would end the attribute and spill the rest of
    // the address into the post's markup.
    QString address = link;
    // Only the double quote is rewritten, and the anchor text is inserted as it is. For example,
    // link a"b gives href="a&quot;b".
    address.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return QStringLiteral("<a href=\"") + address + QStringLiteral("\">") + anchor + QStringLiteral("</a>");
}

namespace {

// Every row of a statement with one bound value, all its columns. The rows
// are read before any other statement of the connection runs.
QList<QVariantList> readRows(const char *sql, const QVariant &value, int columns)
{
    QList<QVariantList> rows;
    // The single value is bound to the statement's one placeholder. Columns are then read by
    // index, from 0 to columns - 1.
    Db::Query q(QString::fromLatin1(sql), {value});
    q.exec();
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < columns; ++i)
            row.append(q.value(i));
        rows.append(row);
    }
    return rows;
}

}  // namespace

WholeWord::Rewriter rules(Page page, int blogId, int maximum, RandomRange random)
{
    QList<WholeWord::Rule> list;
    if (page == Page::Synonyms) {
        // every word of the blog's terms in one read, in the order they were added
        QHash<int, QStringList> words;
        // Words are grouped by replace_id and ordered by rowid, so each term keeps its candidates
        // in the order they were added.
        for (const QVariantList &row :
             readRows("select w.replace_id, w.replace from replacewith w join replace r on r.replace_id = w.replace_id"
                      " where r.Blog_id = ? order by w.rowid",
                      blogId, 2))
            words[row[0].toInt()].append(row[1].toString());
        // A term with no replacewith rows gets an empty list from words.value, so its rule does
        // nothing.
        for (const QVariantList &term :
             readRows("select replace_id, term from replace where Blog_id = ? order by replace_id", blogId, 2))
            list.append({term[1].toString(), words.value(term[0].toInt()), maximum});
    } else {
        for (const QVariantList &rule :
             readRows("select anchor, link from links where Blog_id = ? order by rowid", blogId, 2)) {
            const QString anchor = rule[0].toString();
            // Each link rule has exactly one candidate, so every occurrence of the anchor becomes
            // the same link, wrapped around the anchor text.
            list.append({anchor, {linkHtml(anchor, rule[1].toString())}, maximum});
        }
    }
    return WholeWord::Rewriter(std::move(list), std::move(random));
}

QString applySynonyms(QString text, int blogId, int maximum)
{
    // The rules are read from the database again on every call; to rewrite many posts, keep the
    // Rewriter returned by rules.
    return rules(Page::Synonyms, blogId, maximum).apply(text);
}

QString applyLinks(QString text, int blogId, int maximum)
{
    return rules(Page::Links, blogId, maximum).apply(text);
}

QString apply(Page page, const QString &text, int blogId, int maximum)
{
    return page == Page::Synonyms ? applySynonyms(text, blogId, maximum) : applyLinks(text, blogId, maximum);
}

namespace {

// The blog's values of one column; compared here rather than in SQL so that
// case folding covers every letter and typed "%" or "_" are plain characters.
QStringList blogValues(const char *sql, int blogId)
{
    QStringList values;
    for (const QVariantList &row : readRows(sql, blogId, 1))
        values.append(row[0].toString());
    return values;
}

}  // namespace

bool termExists(int blogId, const QString &word)
{
    for (const QString &term : blogValues("select term from replace where Blog_id = ?", blogId))
        if (term.toUpper() == word.toUpper())
            return true;
    return false;
}

bool similarTermExists(int blogId, const QString &word)
{
    // Because the check is a containment test, an equal term also counts. An empty word matches
    // any stored term, and a blog with no terms gives false.
    for (const QString &term : blogValues("select term from replace where Blog_id = ?", blogId))
        if (term.toUpper().contains(word.toUpper()))
            return true;
    return false;
}

bool anchorExists(int blogId, const QString &anchor)
{
    for (const QString &a : blogValues("select anchor from links where Blog_id = ?", blogId))
        if (a.toUpper() == anchor.toUpper())
            return true;
    return false;
}

void removeTerm(int replaceId)
{
    Db::Transaction transaction;
    Db::Query(QStringLiteral("delete from replacewith where replace_id = ?"), {replaceId}).exec();
    Db::Query(QStringLiteral("delete from replace where replace_id = ?"), {replaceId}).exec();
    transaction.commit();
}

QString applyQuestion(Page page, int maximum, bool allPosts)
{
    const bool synonyms = page == Page::Synonyms;
    // For example, Synonyms with maximum 3 gives "first 3 word(s) in the post", and maximum 0
    // gives "all words in the post".
    const QString part = maximum != 0
        ? QStringLiteral("first ") + QString::number(maximum)
            + (synonyms ? QStringLiteral(" word(s) in the post") : QStringLiteral(" anchor(s) in the post"))
        : (synonyms ? QStringLiteral("all words in the post") : QStringLiteral("all anchors in the post"));
    // For example, Links with maximum 0 for one post reads "You are about to apply links
    // replacement (all anchors in the post) to the current post:", followed by two line breaks and
    // "Continue?".
    return QStringLiteral("You are about to apply ") + (synonyms ? QStringLiteral("synonims") : QStringLiteral("links"))
        + QStringLiteral(" replacement (") + part
        + (allPosts ? QStringLiteral(") to ALL the posts of the current blog: \r\n\r\nContinue?")
                    : QStringLiteral(") to the current post: \r\n\r\nContinue?"));
}

QString alreadyPresent(const QString &word)
{
    return QStringLiteral("A replacement is already present for ") + word + QStringLiteral("\r\nCan't add the keyword");
}

QString similarPresent(const QString &word)
{
    return QStringLiteral("A replacement which contains the term ") + word
        + QStringLiteral("is already present. This may cause unespected behaviour:\r\nContinue anyway?");
}
}
