// Whole-word rewriting on real post HTML: word boundaries in several
// scripts, markup that is never rewritten, lists of rules applied in turn,
// and the random draws.
#include "Myutility.h"
#include "WholeWord.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

// Failures show the texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using WholeWord::Rewriter;
using WholeWord::Rule;

// One boundary case: the input text, the term, its replacement, the text expected, and the maximum
// passed to ReplaceWord as its last argument. Cases that name no maximum get 0, and every
// occurrence is replaced in them.
struct Case {
    const char *name;
    QString text, term, replacement;
    QString expected;
    int maximum = 0;
};

// Lets gtest report a failing parameter by its name rather than by its bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Fixture shared by the Scripts, Markup and Placement suites below; each parameter is one Case.
class BoundaryTest : public testing::TestWithParam<Case> {};

TEST_P(BoundaryTest, ReplacesWholeWordsOnly)
{
    const Case &c = GetParam();
    // The fourth argument is false in every case here, so only the boundary rules and the maximum
    // vary from case to case.
    EXPECT_EQ(ReplaceWord(c.text, c.term, c.replacement, false, c.maximum), c.expected) << c.name;
}

// A boundary is decided per code point. Han and kana next to Latin separate words, while Han next
// to Han also separates, so "東京" is found at the start of "東京都". An accented letter, a combining
// accent, a letter above U+FFFF and an Arabic-Indic digit all join the word they touch. Matching
// ignores case across Cyrillic, sharp s, capital sharp s and Greek final sigma.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BoundaryTest,
    testing::Values(Case{"Cyrillic word inside a longer word", "который кот", "кот", "пёс", "который пёс"},
                    Case{"Cyrillic case", "Кот и КОТ, котик", "кот", "пёс", "пёс и пёс, котик"},
                    Case{"accented letter ends a word", "José Jos", "Jos", "Joe", "José Joe"},
                    Case{"accented letter starts a word", "àla la", "la", "le", "àla le"},
                    Case{"accented term, other case", "Ärger und ärger", "ärger", "Zorn", "Zorn und Zorn"},
                    Case{"combining accent belongs to its letter", "Jose\u0301 Jose", "Jose", "Joe", "Jose\u0301 Joe"},
                    Case{"sharp s inside a word", "Straße Stra", "Stra", "Road", "Straße Road"},
                    Case{"sharp s term", "Maß Maßstab", "maß", "Mass", "Mass Maßstab"},
                    Case{"capital sharp s folds to sharp s", "STRAẞE", "straße", "Road", "Road"},
                    Case{"Greek final sigma", "ΣΟΦΟΣ σοφος", "σοφοσ", "wise", "wise wise"},
                    Case{"Latin next to Han", "東京Tokyo、Tokyoite", "tokyo", "TYO", "東京TYO、Tokyoite"},
                    Case{"Latin between Han", "我喜欢iPhone手机", "iphone", "phone", "我喜欢phone手机"},
                    Case{"Han term inside Han text", "東京都に行く", "東京", "Tokyo", "Tokyo都に行く"},
                    Case{"kana next to Latin", "コーヒーcoffee", "coffee", "tea", "コーヒーtea"},
                    Case{"letter outside the basic plane joins", "\U0001D400cat cat", "cat", "dog", "\U0001D400cat dog"},
                    Case{"emoji separates", "😀cat😀", "cat", "dog", "😀dog😀"},
                    Case{"Arabic-Indic digit joins", "cat٣ cat", "cat", "dog", "cat٣ dog"},
                    Case{"apostrophe separates", "don't", "don", "do", "do't"}));

// References, the insides of script and style elements, comments and the insides of tags are never
// rewritten. An occurrence there still counts toward the maximum. With maximum 1, the "copy"
// inside "&copy;" uses it up and the plain "copy" stays. With 2, the one inside the script and the
// first plain "car" use it, so the second "car" is left.
INSTANTIATE_TEST_SUITE_P(
    Markup, BoundaryTest,
    testing::Values(
        Case{"named reference", "&copy; 2024 copy this", "copy", "duplicate", "&copy; 2024 duplicate this"},
        Case{"reference of the term itself", "&amp; amp", "amp", "amplifier", "&amp; amplifier"},
        Case{"reference read without its semicolon", "&copy 2024 copy", "copy", "dup", "&copy 2024 dup"},
        Case{"numeric references", "&#169; &#x41; 169 x41", "169", "one", "&#169; &#x41; one x41"},
        Case{"numeric reference without semicolon", "&#169 169", "169", "one", "&#169 one"},
        Case{"a bare ampersand is text", "R&D and D", "d", "X", "R&X and X"},
        Case{"script element", "<script>var car = 1;</script> car", "car", "auto", "<script>var car = 1;</script> auto"},
        Case{"style element and class", "<style>.car{}</style><p class=\"car\">car</p>", "car", "auto",
             "<style>.car{}</style><p class=\"car\">auto</p>"},
        Case{"element names in any case", "<SCRIPT type=\"x\">car</Script >car", "car", "auto",
             "<SCRIPT type=\"x\">car</Script >auto"},
        Case{"unclosed script runs to the end", "car <script>car", "car", "auto", "auto <script>car"},
        Case{"comment", "<!-- car --> car", "car", "auto", "<!-- car --> auto"},
        Case{"quoted '>' stays in the tag", "<img alt=\"a > car\"> car", "car", "auto", "<img alt=\"a > car\"> auto"},
        Case{"'>' in text", "car > bike", "car", "auto", "auto > bike"},
        Case{"'<' in text", "a < car", "car", "auto", "a < auto"},
        Case{"tag right after the word", "car<br>car", "car", "auto", "auto<br>auto"},
        Case{"a term running into a tag is left", "big <b>car</b>", "big car", "x", "big <b>car</b>"},
        Case{"occurrence in a reference counts to the maximum", "&copy; copy", "copy", "dup", "&copy; copy", 1},
        Case{"occurrence in a script counts to the maximum", "<script>car</script> car car", "car", "auto",
             "<script>car</script> auto car", 2}));

// The scan goes left to right and resumes after each match. In "a a a" the term "a a" matches at
// 0, and the " a" left over cannot match again. A neighbour that is a word character blocks a
// match wherever the term's own end there is not a word character. For that reason "C++11" and
// "ASP.NET" are kept. In "---", "--" is followed by "-", which is no word character, so it matches
// and gives "–-".
INSTANTIATE_TEST_SUITE_P(
    Placement, BoundaryTest,
    testing::Values(Case{"the whole text", "car", "car", "auto", "auto"},
                    Case{"start and end", "car and car", "car", "auto", "auto and auto"},
                    Case{"repeated", "car car car", "car", "auto", "auto auto auto"},
                    Case{"doubled word is not the word", "carcar car", "car", "auto", "carcar auto"},
                    Case{"overlapping occurrences: leftmost first", "a a a", "a a", "X", "X a"},
                    Case{"two words, blanks as typed", "a big  car, a big car", "big car", "truck", "a big  car, a truck"},
                    Case{"term with signs", "C++ and C++11", "C++", "Cpp", "Cpp and C++11"},
                    Case{"term starting with a sign", "ASP.NET and .NET", ".NET", "dotnet", "ASP.NET and dotnet"},
                    Case{"term without letters", "a -- b --- c", "--", "–", "a – b –- c"},
                    Case{"maximum", "car car car", "car", "auto", "auto auto car", 2}));

TEST(WordChars, LettersDigitsAndMarks)
{
    // Word characters here are letters in several scripts, digits, a combining accent, a letter
    // above U+FFFF and U+200D.
    for (char32_t c : {U'a', U'Z', U'7', U'é', U'ß', U'ж', U'東', U'ん', U'\u0301', U'٣', U'\U0001D400', U'\u200D'})
        EXPECT_TRUE(WholeWord::isWordChar(c)) << quint32(c);
    // None of these counts, underscore and no-break space included; a failure prints the code
    // point as a number.
    for (char32_t c : {U' ', U'_', U'\'', U'-', U'、', U'。', U'\u00A0', U'😀', U'&'})
        EXPECT_FALSE(WholeWord::isWordChar(c)) << quint32(c);
}

// --- lists of rules -----------------------------------------------------------

struct ListCase {
    // Shown by PrintTo below when a case fails.
    const char *name;
    // Applied in list order. Each Rule is braced as term, then candidate list, then an optional
    // maximum; the random tests below fill in the third.
    QList<Rule> rules;
    QString text, expected;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class ListTest : public testing::TestWithParam<ListCase> {};

TEST_P(ListTest, RulesInTurn)
{
    const ListCase &c = GetParam();
    // One Rewriter is built from the whole list, and a single apply runs every rule over the text.
    EXPECT_EQ(Rewriter(c.rules).apply(c.text), c.expected) << c.name;
}

// A link whose address holds the words "shop" and "test". Once the first rule writes it in, later
// rules may change only the link's text.
const QString Shop = QStringLiteral("<a href=\"https://shop.test\">shop</a>");

// Each rule works on what the rules before it produced, and never rescans its own replacement.
// Replacement text joins the word characters beside it, so "東x" becomes "Tokx" and "tokx" then
// matches it. Rules with no candidate, with one candidate equal to the term ignoring case, or with
// an empty term do nothing. Markup that a replacement opens, closes or completes changes what
// later rules may touch.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListTest,
    testing::Values(
        ListCase{"a later rule sees what an earlier one made",
                 {{"car", {"fast auto"}}, {"auto", {"vehicle"}}},
                 "a car",
                 "a fast vehicle"},
        ListCase{"an earlier rule does not see what a later one makes",
                 {{"auto", {"vehicle"}}, {"car", {"fast auto"}}},
                 "a car",
                 "a fast auto"},
        ListCase{"a replacement holding its own term is not searched again", {{"car", {"car park"}}}, "car", "car park"},
        ListCase{"the words of a link are text, its address markup",
                 {{"shop", {Shop}}, {"shop", {"store"}}, {"test", {"x"}}},
                 "shop",
                 "<a href=\"https://shop.test\">store</a>"},
        ListCase{
            "a replacement that joins a word makes one word", {{"東", {"Tok"}}, {"x", {"Z"}}, {"tokx", {"Y"}}}, "東x", "Y"},
        ListCase{"a replacement joins the one before it, word after word",
                 {{"ポケモンGO", {"Pokemon GO"}}},
                 "ポケモンGOポケモンGO",
                 "Pokemon GOPokemon GO"},
        ListCase{"replacements join the words before them, word after word",
                 {{"第1", {"No"}}, {"nono", {"Z"}}},
                 "第1第1第1",
                 "NoNoNo"},
        ListCase{"a run of joined replacements is one word", {{"東", {"a"}}, {"aaaa", {"Z"}}}, "東東東東", "Z"},
        ListCase{"a removed word joins its neighbours", {{"東", {""}}, {"b", {"Z"}}, {"ab", {"X"}}}, "a東b", "X"},
        ListCase{"rules without candidates or equal to their term do nothing",
                 {{"car", {}}, {"car", {"CAR"}}, {"", {"x"}}},
                 "car",
                 "car"},
        ListCase{"many rules sharing a first word",
                 {{"red car", {"A"}}, {"red bus", {"B"}}, {"red", {"C"}}},
                 "red bus, red car, red",
                 "B, A, C"},
        ListCase{"overlapping terms: the earlier rule wins", {{"b c", {"X"}}, {"a b", {"Y"}}}, "a b c", "a X"},
        ListCase{"a replacement that opens a comment hides the rest from later rules",
                 {{"car", {"<!--"}}, {"red", {"X"}}, {"blue", {"Y"}}},
                 "car red --> blue",
                 "<!-- red --> Y"},
        ListCase{"an unclosed tag in a replacement takes the text up to the next >",
                 {{"car", {"<b"}}, {"red", {"X"}}, {"blue", {"Y"}}},
                 "car red> blue",
                 "<b red> Y"},
        ListCase{"a replacement that completes a tag after a plain <", {{"é", {"b"}}, {"red", {"X"}}}, "<é red>", "<b red>"},
        ListCase{"a replacement that completes a reference", {{"é", {"amp;"}}, {"amp", {"X"}}}, "&é and amp", "&amp; and X"},
        ListCase{"closed markup in a replacement leaves the text after it text",
                 {{"car", {"<b>auto</b>"}}, {"auto", {"X"}}, {"red", {"Y"}}},
                 "car red",
                 "<b>X</b> Y"}));

// A plain rewriter that scans the whole text at every position for every
// rule: what the indexed one must agree with on texts whose replacements hold
// no markup. Of the scripts written without blanks only Han is used here.
bool joins(char32_t a, char32_t b)
{
    // Two adjacent code points are one word when both are word characters and either the second is
    // a combining mark or neither is Han. So "東x" splits, but "e" followed by U+0301 stays
    // together.
    const QChar::Category kb = QChar::category(b);
    const bool mark = kb == QChar::Mark_NonSpacing || kb == QChar::Mark_SpacingCombining || kb == QChar::Mark_Enclosing;
    auto han = [](char32_t c) { return QChar::script(c) == QChar::Script_Han; };
    return WholeWord::isWordChar(a) && WholeWord::isWordChar(b) && (mark || (!han(a) && !han(b)));
}

char32_t codePointBefore(QStringView v, qsizetype i)
{
    // Returns the code point ending just before index i, which must be at least 1. It pairs a low
    // surrogate with the unit before it; a low surrogate at index 0 comes back alone.
    return v[i - 1].isLowSurrogate() && i >= 2 ? QChar::surrogateToUcs4(v[i - 2], v[i - 1]) : v[i - 1].unicode();
}

char32_t codePointAt(QStringView v, qsizetype i)
{
    // Returns the code point starting at i, which must be below the size. A high surrogate in the
    // last unit comes back alone.
    return v[i].isHighSurrogate() && i + 1 < v.size() ? QChar::surrogateToUcs4(v[i], v[i + 1]) : v[i].unicode();
}

QString plainRewrite(QString text, const QList<Rule> &rules)
{
    // Each rule reads the text the previous rules left, the order Rewriter must keep.
    for (const Rule &rule : rules) {
        // The same rules that do nothing in the list cases are skipped here.
        if (rule.term.isEmpty() || rule.candidates.isEmpty()
            || (rule.candidates.size() == 1 && rule.term.compare(rule.candidates[0], Qt::CaseInsensitive) == 0))
            continue;
        // Markup is recomputed from the current text for every rule. Tags or comments opened by an
        // earlier replacement therefore hide text from this rule.
        const QList<WholeWord::Range> markup = WholeWord::markupRanges(text);
        // A match overlapping any range is left, with ranges treated as [begin, end). For example,
        // a range [0,6) and a match [5,9) overlap because 0 < 9 and 5 < 6.
        auto inMarkup = [&](qsizetype b, qsizetype e) {
            for (const auto &r : markup)
                if (r.begin < e && b < r.end)
                    return true;
            return false;
        };
        // The term's first and last code points decide whether the neighbours outside the match
        // may stand next to it.
        const char32_t first = codePointAt(rule.term, 0), last = codePointBefore(rule.term, rule.term.size());
        QString out;
        qsizetype done = 0;
        int count = 0;
        // Every start position is tried, comparing as many units as the term has, ignoring case.
        for (qsizetype pos = 0; pos + rule.term.size() <= text.size();) {
            const qsizetype end = pos + rule.term.size();
            bool hit = QStringView(text).sliced(pos, rule.term.size()).compare(rule.term, Qt::CaseInsensitive) == 0;
            // The character before blocks the match when it is a word character and either the
            // term starts with a non-word character or the two join. In "carcar car" at position
            // 3, "r" before "c" joins, so there is no match.
            if (hit && pos > 0) {
                const char32_t before = codePointBefore(text, pos);
                hit = !WholeWord::isWordChar(before) || (WholeWord::isWordChar(first) && !joins(before, first));
            }
            // The character after is checked the same way against the term's last code point.
            if (hit && end < text.size()) {
                const char32_t after = codePointAt(text, end);
                hit = !WholeWord::isWordChar(after) || (WholeWord::isWordChar(last) && !joins(last, after));
            }
            if (!hit) {
                // A miss moves one unit on, so overlapping starts are all tried.
                ++pos;
                continue;
            }
            // Counted before the markup check, so matches inside markup use up the maximum, as the
            // Markup cases require.
            ++count;
            if (!inMarkup(pos, end)) {
                // Text since the previous match is copied unchanged. Only the first candidate is
                // used, and the random tests give each rule exactly one.
                out += QStringView(text).sliced(done, pos - done);
                out += rule.candidates[0];
                done = end;
            }
            // The scan resumes after the match whether it was replaced or not, so a rule never
            // sees its own output.
            pos = end;
            // A maximum of 0 means no limit; random.bounded(4) and bounded(3) below produce 0
            // often.
            if (rule.maximum > 0 && count >= rule.maximum)
                break;
        }
        // The rest after the last match is copied as is.
        out += QStringView(text).sliced(done);
        text = out;
    }
    return text;
}

// One to `most` pieces drawn from `from`, joined.
QString drawPieces(QRandomGenerator &random, const QStringList &from, int most)
{
    QString s;
    // bounded(1, most + 1) yields 1 to most inclusive, so most must be at least 1 and from must
    // not be empty.
    const int n = random.bounded(1, most + 1);
    for (int i = 0; i < n; ++i)
        s += from.at(random.bounded(int(from.size())));
    return s;
}

// The rules as a failure message shows them.
std::string rulesText(const QList<Rule> &rules)
{
    QString detail;
    for (const Rule &r : rules)
        detail += "[" + r.term + "→" + r.candidates[0] + " max " + QString::number(r.maximum) + "] ";
    return detail.toStdString();
}

// Runs 2000 rounds, each with 1 to 5 rules and a text of 1 to 30 pieces. The fixed seed makes any
// failure repeat. Texts mix tags, a quoted attribute, references, a script, a comment, Cyrillic,
// Han, combining accents and a letter above U+FFFF.
TEST(Rewriter, AgreesWithAPlainScanOnRandomTexts)
{
    // pieces of text, and of terms and replacements (no markup in these)
    const QStringList textPieces{"car",
                                 "Car",
                                 "auto",
                                 "red",
                                 "кот",
                                 "東",
                                 "京",
                                 "x",
                                 "é",
                                 "e\u0301",
                                 " ",
                                 " ",
                                 ", ",
                                 "-",
                                 "<b>",
                                 "</b>",
                                 "<i title=\"car red\">",
                                 "&copy;",
                                 "&amp;",
                                 "<script>car red</script>",
                                 "<!-- auto -->",
                                 "ß",
                                 "\U0001D400"};
    const QStringList termPieces{"car", "auto", "red", "кот", "東", "京", "x", "é", " ", "-", "ß"};
    QRandomGenerator random(2026);
    auto pick = [&](const QStringList &from, int most) { return drawPieces(random, from, most); };
    for (int round = 0; round < 2000; ++round) {
        QList<Rule> rules;
        const int ruleCount = random.bounded(1, 6);
        for (int i = 0; i < ruleCount; ++i) {
            // A term that trims to empty becomes "car", because plainRewrite skips empty terms.
            QString term = TrimBlanks(pick(termPieces, 2));
            // One candidate of 1 to 3 pieces and a maximum from 0 to 3.
            rules.append({term.isEmpty() ? QStringLiteral("car") : term, {pick(termPieces, 3)}, random.bounded(4)});
        }
        const QString text = pick(textPieces, 30);
        // ASSERT stops at the first disagreement and prints the text and the rules.
        ASSERT_EQ(Rewriter(rules).apply(text), plainRewrite(text, rules))
            << "text: " << text.toStdString() << "\nrules: " << rulesText(rules);
    }
}

// Runs 20000 rounds, each with 2 to 5 single-word rules. Replacements are built from pieces that
// open or close comments, tags, script elements, quotes and references.
TEST(Rewriter, AgreesWithAPlainScanWhenReplacementsHoldMarkupFragments)
{
    // Replacements may open or close comments, tags and references; every
    // rule must see the markup as the rules before it left it.
    const QStringList textPieces{"car",  "red", "auto",          "x",     " ", " ", "<", "&", "#", "-->", ">", "<b>",
                                 "</b>", "é",   "<!-- auto -->", "&amp;", ";"};
    const QStringList termPieces{"car", "red", "auto", "x", "é"};
    const QStringList replacementPieces{"car", "red",  "auto", "x", " ", "<!--",     "-->",       "<b", ">",   "<",
                                        "&",   "&amp", ";",    "#", "b", "<script>", "</script>", "\"", "<b>", "</b>"};
    QRandomGenerator random(2027);
    auto pick = [&](const QStringList &from, int most) { return drawPieces(random, from, most); };
    for (int round = 0; round < 20000; ++round) {
        QList<Rule> rules;
        const int ruleCount = random.bounded(2, 6);
        for (int i = 0; i < ruleCount; ++i)
            rules.append(
                {termPieces.at(random.bounded(int(termPieces.size()))), {pick(replacementPieces, 3)}, random.bounded(3)});
        const QString text = pick(textPieces, 20);
        ASSERT_EQ(Rewriter(rules).apply(text), plainRewrite(text, rules))
            << "text: " << text.toStdString() << "\nrules: " << rulesText(rules);
    }
}

// --- random draws ---------------------------------------------------------------

TEST(RandomDraws, OneGeneratorForTheRun)
{
    // Ten "w" words and three candidates give 3^10 = 59049 possible outputs. More than 90 distinct
    // results out of 100 shows that the calls do not repeat one another's draws.
    const QStringList candidates{"alpha", "beta", "gamma"};
    const QString text = QStringLiteral("w w w w w w w w w w");
    // Calls in the same millisecond still draw independently.
    QSet<QString> results;
    for (int i = 0; i < 100; ++i)
        results.insert(ReplaceWordRandom(text, "w", candidates, false, 0));
    EXPECT_GT(results.size(), 90);
    // A rewriter of many posts draws on for every post.
    const Rewriter rules({{"w", candidates}});
    results.clear();
    for (int i = 0; i < 100; ++i)
        results.insert(rules.apply(text));
    EXPECT_GT(results.size(), 90);
}

TEST(RandomDraws, ReproducibleWithASeed)
{
    const QStringList candidates{"alpha", "beta", "gamma"};
    // Eight plain "w"s, one inside a title attribute and one inside <b>.
    const QString text = QStringLiteral("w w w w w w w w <b title=\"w\">w</b>");
    const QString a = ReplaceWordRandom(text, "w", candidates, false, 0, seededRandom(7));
    // The same seed gives the same output.
    EXPECT_EQ(ReplaceWordRandom(text, "w", candidates, false, 0, seededRandom(7)), a);
    // The "w" in the attribute is markup and stays.
    EXPECT_TRUE(a.contains(QStringLiteral("title=\"w\"")));
    // Every plain "w" between blanks is replaced.
    EXPECT_FALSE(a.contains(QStringLiteral(" w ")));
    // Two rewriters with equal seeds give equal results on every apply, not only the first.
    const Rewriter first({{"w", candidates}}, seededRandom(9)), second({{"w", candidates}}, seededRandom(9));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(first.apply(text), second.apply(text));
}

}  // namespace
