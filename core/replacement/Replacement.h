#pragma once

// A blog's two replacement lists and how they rewrite post HTML:
// synonym rules (a term and the words that may stand for it, one drawn at
// random for each occurrence) and link rules (an anchor text that becomes a
// link). Occurrences are whole words outside HTML tags.
//
//   TReplacement rule(QStringLiteral("car"), candidates, 0);
//   html = rule.Apply(html);
//   html = Replacement::applySynonyms(html, blogId, 3);   // every term of the blog
#include "WholeWord.h"

#include <QString>
#include <QStringList>

// One rule. The candidate list is not copied: the creator keeps it alive
// while the rule is used.
class TReplacement {
public:
    TReplacement(const QString &word, const QStringList &replacements, int maxCount)
        : word(word),
          replacements(replacements),
          maxCount(maxCount)
    {
    }
    // The text with the word replaced (case-insensitive, at most maxCount
    // occurrences examined, 0 = all). A blank text or an empty candidate list
    // comes back unchanged.
    QString Apply(const QString &text) const;

    QString word;
    const QStringList &replacements;
    qint32 maxCount;
};

namespace Replacement {

enum class Page { Synonyms, Links };

// "<a href="link">anchor</a>" (a quote in the address written as &quot;)
QString linkHtml(const QString &anchor, const QString &link);

// The blog's rules of one list, read once and kept for many posts: terms (or
// anchors) in the order they were added, each on the output of the ones
// before. maximum <= 0: every occurrence. random draws the synonyms; empty:
// the program's generator.
WholeWord::Rewriter rules(Page page, int blogId, int maximum, RandomRange random = {});
QString applySynonyms(QString text, int blogId, int maximum);
QString applyLinks(QString text, int blogId, int maximum);
QString apply(Page page, const QString &text, int blogId, int maximum);

// Whether the blog already has the term (equal without regard to case), a
// term that contains it (without regard to case), or the anchor text.
bool termExists(int blogId, const QString &word);
bool similarTermExists(int blogId, const QString &word);
bool anchorExists(int blogId, const QString &anchor);

// Removes a term together with its replacement words, in one transaction.
void removeTerm(int replaceId);

// The question the two apply buttons ask before the lists run.
QString applyQuestion(Page page, int maximum, bool allPosts);

// Messages of the window.
inline constexpr const char *NoBlogMessage = "You must configure a blog first";
inline constexpr const char *WarningCaption = "Warning";
inline constexpr const char *AddWordFirst = "Please, add a word first";
inline constexpr const char *EmptyAnchor = "The Anchor text can't be empty";
inline constexpr const char *BadLink = "Your link should start with http:// or https://";
inline constexpr const char *NoUrl = "Please, type a valid url first";
inline constexpr const char *ReadyCaption = "Ready?";
QString alreadyPresent(const QString &word);
QString similarPresent(const QString &word);
}
