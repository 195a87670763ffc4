#pragma once

// Whole-word rewriting of post HTML.
//
// A word character is a Unicode letter, a decimal digit, a combining mark or
// one of the joiners U+200C/U+200D; every other character ("_", apostrophes
// and blanks included) separates words. Letters of scripts written without
// blanks between words (Han, kana, Thai, Lao, Khmer, Myanmar, Yi, Bopomofo)
// each stand as a word of their own, so "Tokyo" is a whole word in
// "東京Tokyo" and "東京" in "東京都". An occurrence is a whole word when
// neither neighbour is a word character that joins it. Case is ignored by
// Unicode simple case folding, character by character.
//
// Tags, comments, character references and the content of script and style
// elements are markup: an occurrence there (or running into one) is counted
// towards a rule's maximum but never rewritten.
//
//   WholeWord::Rewriter rewriter({{"car", {"auto", "vehicle"}}, {"auto", {"automobile"}}});
//   html = rewriter.apply(html);   // rules in turn, each sees what the earlier ones made
#include "ManageDates.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace WholeWord {

bool isWordChar(char32_t c);

// Where markup lies in an HTML text: sorted, disjoint [begin, end) ranges.
// Linear in the length of the text; an unclosed tag, comment or element runs
// to the end.
struct Range {
    qsizetype begin, end;
};
QList<Range> markupRanges(QStringView html);

struct Rule {
    QString term;
    // One candidate is inserted as it is; with more, one is drawn for every
    // occurrence found. A rule without candidates does nothing.
    QStringList candidates;
    // How many occurrences are examined, markup included; <= 0: all.
    int maximum = 0;
    bool caseSensitive = false;
};

// A list of rules prepared once and applied to many texts. Each text is
// rewritten in time linear in its length plus the occurrences of the rules'
// terms: a rule whose first word is not in the text costs one look-up. A term
// without any word character is searched at every separator.
class Rewriter {
public:
    // random draws the candidates; empty: the program's generator.
    explicit Rewriter(QList<Rule> rules, RandomRange random = {});
    ~Rewriter();
    Rewriter(Rewriter &&) noexcept;
    Rewriter &operator=(Rewriter &&) noexcept;

    // The text rewritten by every rule in order. A text of blanks and control
    // characters only comes back unchanged.
    QString apply(const QString &html) const;

    qsizetype ruleCount() const;

    struct Compiled;

private:
    std::unique_ptr<Compiled> m;
};

}
