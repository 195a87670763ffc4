#pragma once

#include <QString>
#include <QVector>

// Finding blogs by a piece of their title, without widgets.
namespace BlogSearch {

// The LIKE pattern of a searched text: "%" + text + "%". Characters of the
// text that LIKE treats as wildcards ("%" and "_") keep that meaning.
QString patternFor(const QString &typed);

// Whether text matches a LIKE pattern: "%" stands for any run of characters
// (none included), "_" for exactly one character, everything else for
// itself. Case is ignored for every script, not only for ASCII letters
// (both sides are case-folded before they are compared).
bool likeMatches(const QString &pattern, const QString &text);

}

// The matches of one title search over table blogs, in Blog_id order, with a
// cursor that stops at either end (as a dataset's does): next() on the last
// match and prior() on the first leave the cursor where it is and return
// false.
class BlogMatches {
public:
    struct Match {
        int blogId = 0;
        QString title;
    };

    // Reads the blogs whose title contains the searched text (see
    // BlogSearch::patternFor) on the calling thread's connection; the first
    // match is current. Throws Error when the database fails.
    void open(const QString &typed);
    // The same over rows already read (Blog_id order is the caller's).
    void open(const QString &typed, const QVector<Match> &blogs);
    void close();
    bool isOpen() const { return m_open; }
    bool isEmpty() const { return m_matches.isEmpty(); }
    int recordCount() const { return int(m_matches.size()); }

    void first() { m_current = 0; }
    bool next();
    bool prior();
    // The current match; Blog_id 0 and an empty title when there is none.
    int blogId() const;
    QString title() const;

private:
    QVector<Match> m_matches;
    int m_current = 0;
    bool m_open = false;
};
