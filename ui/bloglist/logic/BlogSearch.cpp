/*
 * Finds blogs by title in memory. The database open reads every blog's Blog_id and title in
 * Blog_id order. The second open keeps the titles that likeMatches accepts against "%text%".
 * BlogMatches holds those matches and an index, m_current, that the cursor calls move within
 * bounds.
 */
#include "BlogSearch.h"

#include "QueryDataset.h"

#include <QList>

namespace BlogSearch {

QString patternFor(const QString &typed)
{
    // An empty text gives "%%", which matches every title, the empty one included.
    return QLatin1Char('%') + typed + QLatin1Char('%');
}

bool likeMatches(const QString &pattern, const QString &text)
{
    // Whole characters, so that "_" stands for one character outside the
    // basic plane too.
    const QList<uint> p = pattern.toCaseFolded().toUcs4();
    const QList<uint> t = text.toCaseFolded().toUcs4();
    // Goes left to right. On a mismatch it goes back to the last "%" and lets it swallow one more
    // text character.
    qsizetype pi = 0, ti = 0;
    qsizetype starP = -1, starT = 0;  // the last "%" seen and where its run ends
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == U'%') {
            // At first a "%" matches nothing; starT records where its run would end.
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi] == U'_' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (starP >= 0) {
            // Let the last "%" take one more character and try again.
            pi = starP + 1;
            // Pattern "%ab%" on "aab": "a" matches t[0], then "b" fails on t[1]. The "%" takes
            // t[0], and "ab" then matches t[1..2], giving true.
            ti = ++starT;
        } else {
            return false;
        }
    }
    // A trailing "%" may match nothing after the text ends.
    while (pi < p.size() && p[pi] == U'%')
        ++pi;
    return pi == p.size();
}

}

void BlogMatches::open(const QString &typed)
{
    // The whole table is read, so matching follows likeMatches and not the database's own LIKE.
    Data::QueryDataset query(QStringLiteral("select Blog_id, BlogTitle from blogs order by Blog_id"));
    QVector<Match> blogs;
    for (query.open(); !query.eof(); query.next())
        blogs.append({query.value(0).toInt(), query.value(1).toString()});
    open(typed, blogs);
}

void BlogMatches::open(const QString &typed, const QVector<Match> &blogs)
{
    const QString pattern = BlogSearch::patternFor(typed);
    m_matches.clear();
    for (const Match &blog : blogs)
        if (BlogSearch::likeMatches(pattern, blog.title))
            m_matches.append(blog);
    // With no matches m_current is still 0, and blogId() gives 0.
    m_current = 0;
    m_open = true;
}

void BlogMatches::close()
{
    m_matches.clear();
    m_current = 0;
    m_open = false;
}

bool BlogMatches::next()
{
    // With three matches and m_current at 2, the test 3 >= 3 stops the move. With none, 1 >= 0
    // stops it.
    if (m_current + 1 >= m_matches.size())
        return false;
    ++m_current;
    return true;
}

bool BlogMatches::prior()
{
    if (m_current <= 0 || m_matches.isEmpty())
        return false;
    --m_current;
    return true;
}

int BlogMatches::blogId() const
{
    return m_current < m_matches.size() ? m_matches[m_current].blogId : 0;
}

QString BlogMatches::title() const
{
    return m_current < m_matches.size() ? m_matches[m_current].title : QString();
}
