// HTML's tree construction, as browsers run it on a text put into a <body>
// element: insertion modes, the stack of open elements, the active
// formatting elements and their adoption agency, foster parenting in
// tables, foreign (SVG and MathML) content, templates.
//
// What it costs is bounded. Every question the rules ask of the open
// elements ("is there a p in button scope", "the nearest special element",
// "the last table") is answered at once from what each entry of the stack
// keeps about the entries below it; only a change in the middle of the stack
// or of the active formatting elements (misnested formatting, a form closed
// around open elements) looks at the entries above it again. The work of a
// parse is counted, and a text whose tree would take more than a bound
// linear in its length is given up (parseFragment returns null). Nothing
// here recurses on the text's depth.

#include "HtmlTokenizer.h"
#include "HtmlTree.h"
#include "Utf8.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace HtmlNormalize::Html {

// ---------------------------------------------------------------------------
// names

namespace {

// Each byte is folded in by xor and then a multiply, so the hash depends on every byte and on
// their order. KnownNames::find and Names::otherId are both given this hash, so the two must use
// this one function.
uint64_t nameHash(std::string_view name)
{
    uint64_t h = 14695981039346656037ull;
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// The known names by hash: id + 1 per slot, 0 free.
struct KnownNames {
    // Slots must be a power of two so that masking a hash with Slots - 1 picks a slot. It must
    // also stay above KnownTagCount: with every slot taken, the probe loops in the constructor and
    // in find would never reach a free slot.
    static constexpr size_t Slots = 512;
    std::array<uint16_t, Slots> slots{};
    // Linear probing: each known spelling takes the first free slot from its hash's slot on,
    // wrapping past the end. find walks the same chain and stops at the first free slot, so no
    // entry is ever removed.
    KnownNames()
    {
        for (uint32_t i = 0; i < KnownTagCount; ++i) {
            size_t at = nameHash(knownSpellings[i]) & (Slots - 1);
            while (slots[at])
                at = (at + 1) & (Slots - 1);
            slots[at] = uint16_t(i + 1);
        }
    }
    // Walks the probe chain from the hash's slot to the first free slot, comparing lengths first
    // and then bytes, and returns the known id or -1. hash must be nameHash(name), or the wrong
    // chain is searched.
    int find(std::string_view name, uint64_t hash) const
    {
        for (size_t at = hash & (Slots - 1); slots[at]; at = (at + 1) & (Slots - 1)) {
            const std::string_view known = knownSpellings[slots[at] - 1];
            if (known.size() != name.size())
                continue;
            size_t i = 0;
            while (i < name.size() && known[i] == name[i])
                ++i;
            if (i == name.size())
                return slots[at] - 1;
        }
        return -1;
    }
};

// Built once during static initialisation and only read after that, by every parse on every
// thread.
const KnownNames knownNames;

}  // namespace

// Gives a name's id. A known spelling gives its known id; any other name gives KnownTagCount plus
// its index among the other names, added on first sight. Example: the first unknown name gets
// KnownTagCount, a second gets KnownTagCount + 1, and the first again gets KnownTagCount.
uint32_t Names::otherId(std::string_view name)
{
    const uint64_t hash = nameHash(name);
    // (The short known names are found by their key.)
    if (const int known = name.size() <= sizeof(uint64_t) ? -1 : knownNames.find(name, hash); known >= 0)
        return uint32_t(known);
    // The index gives a reference to a slot for the hash: either one whose entry spells name, or
    // an unused slot holding None, which is filled just below.
    uint32_t &slot = m_index.find(hash, [&](uint32_t index) { return spelling(KnownTagCount + index) == name; });
    if (slot != HashIndex::None)
        return KnownTagCount + slot;
    // The new name's characters are appended to one shared buffer, and its record keeps the offset
    // and length there. The slot is given the new index before added() is called.
    slot = uint32_t(m_other.size());
    m_other.emplace_back(uint32_t(m_characters.size()), uint32_t(name.size()));
    m_characters.append(name);
    m_index.added();
    // Past a thousand names, room for as many as a tag every eight characters.
    if (m_other.size() == 1024)
        m_index.reserve(m_expected / 8);
    // This equals KnownTagCount + slot, since slot was just set to the index of the appended
    // record.
    return KnownTagCount + uint32_t(m_other.size() - 1);
}

// ---------------------------------------------------------------------------
// memory

namespace {

// Two mebibytes, the huge page size assumed here. allocateLarge and freeLarge send smaller
// requests to the ordinary heap.
constexpr size_t HugePage = size_t(2) << 20;

// A block of whole huge pages (bytes a multiple of them) mapped on its own,
// so that the system gives it huge pages where it has them, not a mix with
// the small pages of the heap around it; unmapping gives them back.
void *mapBlock(size_t bytes)
{
    // Mapped with room to start it on a huge page, the rest unmapped again.
    const size_t room = bytes + HugePage;
    // Failure throws bad_alloc, as operator new does, so callers of allocateLarge never see a null
    // block for a large request.
    void *mapped = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    // begin is start rounded up to the next multiple of HugePage. Example: a mapping that starts 1
    // MiB past a huge page boundary gets begin 1 MiB further on, and that first 1 MiB is unmapped
    // below.
    const uintptr_t begin = (start + HugePage - 1) & ~uintptr_t(HugePage - 1);
    if (begin > start)
        munmap(mapped, begin - start);
    // The tail past begin + bytes is unmapped as well. Because room is one huge page more than
    // bytes, the head and the tail together always add up to exactly HugePage bytes.
    if (start + room > begin + bytes)
        munmap(reinterpret_cast<void *>(begin + bytes), start + room - (begin + bytes));
#ifdef MADV_HUGEPAGE
    // The result of madvise is ignored: the block is used whether or not the system takes the
    // advice.
    madvise(reinterpret_cast<void *>(begin), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void *>(begin);
}

// bytes must be the rounded size the block was mapped with, since munmap releases exactly that
// range.
void unmapBlock(void *block, size_t bytes)
{
    munmap(block, bytes);
}

// Large blocks freed on this thread, kept for the next parse (taking over
// fresh pages costs more than the parse that fills them). What the last
// parse did not need goes back to the system when the next one ends.
struct BlockCache {
    // Kept in no particular order: allocateLarge reuses only a block of exactly the requested
    // rounded size, and trimLargeBlocks sorts the list before it removes anything.
    std::vector<std::pair<size_t, void *>> blocks;  // size, block
    size_t bytes = 0;  // kept
    // Rounded bytes handed out by allocateLarge and not yet returned through freeLarge, whether
    // they came from this cache or from a fresh mapping.
    size_t inUse = 0;
    size_t peak = 0;  // the most in use since the last trim
    BlockCache() = default;
    BlockCache(const BlockCache &) = delete;
    BlockCache &operator=(const BlockCache &) = delete;
    // Runs when the thread ends and unmaps the blocks still cached. Blocks still in use are not in
    // the list, so they are not touched here.
    ~BlockCache()
    {
        for (const auto &[size, block] : blocks)
            unmapBlock(block, size);
    }
};

// At most 512 MiB is kept per thread. A freed block that would take the cache past this is
// unmapped at once.
constexpr size_t MostCached = size_t(512) << 20;

BlockCache &blockCache()
{
    // One cache per thread, so allocation and freeing need no lock. inUse and peak count only the
    // blocks of this thread.
    thread_local BlockCache cache;
    return cache;
}

}  // namespace

// Requests under one huge page use operator new. Larger ones are rounded up to whole huge pages
// and served from a cached block of exactly that size, or freshly mapped when there is none.
// Example: a 5 MiB request rounds up to 6 MiB and can only reuse a cached 6 MiB block.
void *allocateLarge(size_t bytes)
{
    if (bytes < HugePage)
        return ::operator new(bytes);
    const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    BlockCache &cache = blockCache();
    // Counted before the search, so peak includes this block whether it comes from the cache or
    // from a new mapping.
    cache.inUse += rounded;
    cache.peak = std::max(cache.peak, cache.inUse);
    for (size_t i = 0; i < cache.blocks.size(); ++i) {
        if (cache.blocks[i].first == rounded) {
            void *block = cache.blocks[i].second;
            // Removed by moving the last block into its place; the order of the list does not
            // matter here.
            cache.blocks[i] = cache.blocks.back();
            cache.blocks.pop_back();
            cache.bytes -= rounded;
            return block;
        }
    }
    return mapBlock(rounded);
}

// Unmaps cached blocks, largest first, until the cache holds no more than the most that was in use
// since the last trim; peak then starts again from what is in use now. Example: with peak 10 MiB
// and cached blocks of 4, 4 and 8 MiB, the 8 MiB block goes and 8 MiB stay cached.
void trimLargeBlocks()
{
    BlockCache &cache = blockCache();
    const size_t keep = cache.peak;
    cache.peak = cache.inUse;
    std::sort(cache.blocks.begin(), cache.blocks.end());
    while (!cache.blocks.empty() && cache.bytes > keep) {
        cache.bytes -= cache.blocks.back().first;
        unmapBlock(cache.blocks.back().second, cache.blocks.back().first);
        cache.blocks.pop_back();
    }
}

// Asks for huge pages only over the whole aligned huge pages inside the block, leaving out the
// partial pages at either end. Example: a 5 MiB block starting 1 MiB past a boundary gets the
// advice for the 4 MiB that begins at the next boundary.
void preferHugePages(void *block, size_t bytes)
{
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    // Below two huge pages there may be no whole aligned huge page inside the block, so nothing is
    // asked.
    if (bytes < 2 * Huge)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + Huge - 1) & ~(Huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(Huge - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Must be given the same byte count that was passed to allocateLarge, since that count decides
// both the path (heap or mapping) and the rounded size. A null block is ignored.
void freeLarge(void *block, size_t bytes)
{
    if (!block)
        return;
    if (bytes < HugePage) {
        ::operator delete(block);
        return;
    }
    const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    BlockCache &cache = blockCache();
    cache.inUse -= rounded;
    // The cache has a cap: a block that would take it past MostCached is unmapped now instead of
    // kept.
    if (cache.bytes + rounded > MostCached) {
        unmapBlock(block, rounded);
        return;
    }
    cache.blocks.emplace_back(rounded, block);
    cache.bytes += rounded;
}

// ---------------------------------------------------------------------------
// the input stream

Characters inputStream(std::string_view in)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    Characters out;
    out.reserve(in.size());
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
    // Builds the byte stream the tokenizer reads. It normalises line ends and replaces invalid
    // UTF-8, and it reserves the input's size up front, since the output is never much longer than
    // the input.
    size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            // A carriage return becomes a line feed, and a CR LF pair becomes a single line feed,
            // so later stages only ever see line feeds. Example: "a\r\nb\rc" becomes "a\nb\nc".
            if (c == '\r') {
                out += '\n';
                i += (i + 1 < in.size() && in[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            // A plain run.
            const size_t from = i;
            // ASCII bytes are copied as one run up to the next CR or non-ASCII byte: one append
            // per run instead of one per byte.
            while (i < in.size() && byte(i) < 0x80 && in[i] != '\r')
                ++i;
            out.append(in.data() + from, i - from);
            continue;
        }
        // A sequence: the longest valid start of it is one error.
        const Utf8::Sequence seq = Utf8::sequenceAt(reinterpret_cast<const unsigned char *>(in.data()) + i, in.size() - i);
        // A byte that starts no sequence becomes one replacement and is passed over on its own.
        if (seq.length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // A complete valid sequence is copied unchanged. A sequence cut short gives a single
        // replacement for all of its valid leading bytes.
        if (seq.valid == seq.length)
            out.append(in.data() + i, seq.length);
        else
            out += replacement;
        // The index moves by the valid bytes, not the announced length, so the byte that broke the
        // sequence is read again as a possible start. Example: when sequenceAt reports two valid
        // bytes for E2 82 41, they give one replacement and 41 is then read as 'A'.
        i += seq.valid;
    }
    return out;
}

// ---------------------------------------------------------------------------
// script text

bool scriptTextCloses(std::string_view text)
{
    // The script data states that matter for an end tag written after the
    // text: plain, escaped ("<!--" seen) and double escaped ("<script" seen
    // inside that).
    enum { Plain, Escaped, Double } state = Plain;
    const auto lowerAt = [&](size_t i) {
        const char c = text[i];
        return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    };
    const auto wordAt = [&](size_t i, std::string_view word) {
        if (i + word.size() > text.size())
            return false;
        for (size_t k = 0; k < word.size(); ++k)
            if (lowerAt(i + k) != word[k])
                return false;
        return true;
    };
    // The character after "script" must end a tag name for it to count. At the very end of the
    // text nothing follows, so a "<script" in the last characters leaves the state as it is.
    const auto endsWord = [&](size_t i) {
        if (i >= text.size())
            return false;
        const char c = text[i];
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '/' || c == '>';
    };
    // One pass keeps the state. The function returns whether an end tag written right after the
    // text would still close the script, which fails only when the text ends double escaped.
    // Example: "<!--<script>" ends Double and gives false; "<!--<script></script>-->" ends Plain
    // and gives true.
    for (size_t i = 0; i < text.size(); ++i) {
        switch (state) {
        case Plain:
            // compare only looks at what is left of the text, so a "<!--" cut off at the end does
            // not match. The i += 3 plus the loop's own step passes all four characters.
            if (text.compare(i, 4, "<!--") == 0) {
                state = Escaped;
                i += 3;
            }
            break;
        case Escaped:
        case Double:
            // In both escaped states "-->" is tested first and always goes back to Plain, even
            // while double escaped.
            if (text.compare(i, 3, "-->") == 0) {
                state = Plain;
                i += 2;
            } else if (state == Escaped && text[i] == '<' && wordAt(i + 1, "script") && endsWord(i + 7)) {
                state = Double;
                i += 7;
            } else if (state == Double && text.compare(i, 2, "</") == 0 && wordAt(i + 2, "script") && endsWord(i + 8)) {
                state = Escaped;
                i += 8;
            }
            break;
        }
    }
    return state != Double;
}

// ---------------------------------------------------------------------------
// the tree builder

namespace {

using Kind = Token::Kind;

class GiveUp {};  // the parse would cost more than its bound

bool isWhitespace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Case is folded for ASCII letters only; every other byte must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A fold expression: true when tag equals any of the arguments, each converted to uint32_t. With
// no tags it is false.
template <typename... T>
bool oneOf(uint32_t tag, T... tags)
{
    return ((tag == uint32_t(tags)) || ...);
}

// The groups of elements the rules ask the stack about. An entry of the
// stack keeps, for each of the first ones, where the nearest member at or
// below it is; the others are a few names each, found from the nearest
// element of each name.
enum Group : uint8_t {
    Special,
    DefaultScope,  // ends "in scope"
    HtmlElement,
    ListItemStop,  // special elements but address, div and p
    // KeptGroups is the number of groups before it, and each stack entry keeps one index per such
    // group. fillEntry's literal {-1, -1, -1, -1} assumes this number is four.
    KeptGroups,
    // ListItemScope and the groups after it are not stored per entry: nearest() works them out
    // from the nearest open elements of a few names.
    ListItemScope = KeptGroups,
    ButtonScope,
    TableScope,
    SelectScope,  // every element but optgroup and option
    ModeDecisive,  // the elements "reset the insertion mode" stops at
    TableOrTemplate,
    Heading,
    TableSection,  // tbody, thead, tfoot
    Cell,  // td, th
};

// The groups of the HTML elements by name (every other name's is only
// HtmlElement).
constexpr std::array<uint32_t, KnownTagCount> htmlGroups = [] {
    std::array<uint32_t, KnownTagCount> groups{};
    // Computed at compile time from the traits table. Every known HTML name is in HtmlElement; a
    // special one is also in Special and, unless it is address, div or p, in ListItemStop; one
    // with ScopeEndTrait is also in DefaultScope.
    for (uint32_t t = 0; t < KnownTagCount; ++t) {
        uint32_t g = 1u << HtmlElement;
        if (detail::traits[t] & SpecialTrait) {
            g |= 1u << Special;
            if (t != Address && t != Div && t != P)
                g |= 1u << ListItemStop;
        }
        if (detail::traits[t] & ScopeEndTrait)
            g |= 1u << DefaultScope;
        groups[t] = g;
    }
    return groups;
}();

// Only MathML's mi, mo, mn, ms, mtext and annotation-xml and SVG's foreignObject, desc and title
// end scopes and are special. Every other foreign element is in no group at all, not even
// HtmlElement, which lets nearest(HtmlElement) find the nearest HTML element.
[[gnu::noinline]] uint32_t foreignGroupsOf(const Node *n)
{
    const uint32_t t = n->tag;
    const bool scopeEnd =
        n->ns == Ns::MathMl ? oneOf(t, Mi, Mo, Mn, Ms, MText, AnnotationXml) : oneOf(t, ForeignObject, Desc, Title);
    return scopeEnd ? (1u << Special) | (1u << ListItemStop) | (1u << DefaultScope) : 0;
}

// HTML names at or past KnownTagCount are in HtmlElement only: they are neither special nor scope
// ends.
uint32_t groupsOf(const Node *n)
{
    if (n->ns != Ns::Html)
        return foreignGroupsOf(n);
    return n->tag < KnownTagCount ? htmlGroups[n->tag] : 1u << HtmlElement;
}

// annotation-xml is not among these. Whether it is an integration point depends on its encoding
// attribute, which createElement stores in the node's integrationPoint flag.
bool isMathTextIntegrationPoint(const Node *n)
{
    return n->ns == Ns::MathMl && oneOf(n->tag, Mi, Mo, Mn, Ms, MText);
}

// The names SVG spells in mixed case (foreignObject, linearGradient...).
bool hasSvgSpelling(std::string_view name)
{
    // Lower-case spellings, compared with the tag's stored spelling. The set is built on the first
    // call and initialised only once, even if several threads make that first call together.
    static const std::unordered_set<std::string_view> names = {"altglyph",
                                                               "altglyphdef",
                                                               "altglyphitem",
                                                               "animatecolor",
                                                               "animatemotion",
                                                               "animatetransform",
                                                               "clippath",
                                                               "feblend",
                                                               "fecolormatrix",
                                                               "fecomponenttransfer",
                                                               "fecomposite",
                                                               "feconvolvematrix",
                                                               "fediffuselighting",
                                                               "fedisplacementmap",
                                                               "fedistantlight",
                                                               "fedropshadow",
                                                               "feflood",
                                                               "fefunca",
                                                               "fefuncb",
                                                               "fefuncg",
                                                               "fefuncr",
                                                               "fegaussianblur",
                                                               "feimage",
                                                               "femerge",
                                                               "femergenode",
                                                               "femorphology",
                                                               "feoffset",
                                                               "fepointlight",
                                                               "fespecularlighting",
                                                               "fespotlight",
                                                               "fetile",
                                                               "feturbulence",
                                                               "foreignobject",
                                                               "glyphref",
                                                               "lineargradient",
                                                               "radialgradient",
                                                               "textpath"};
    return names.count(name) > 0;
}

// The start tags that leave foreign content.
bool breaksOutOfForeignContent(const Token &t)
{
    // These start tags leave SVG or MathML content: popOutOfForeignContent runs, and then the HTML
    // rules handle the tag.
    if (oneOf(t.tag, B, Big, Blockquote, Body, Br, Center, Code, Dd, Div, Dl, Dt, Em, Embed, H1, H2, H3, H4, H5, H6, Head,
              Hr, I, Img, Li, Listing, Menu, Meta, Nobr, Ol, P, Pre, Ruby, S, Small, Span, Strong, Strike, Sub, Sup, Table,
              Tt, U, Ul, Var))
        return true;
    // A font breaks out only when it has a color, face or size attribute; a bare <font> stays a
    // foreign element.
    return t.tag == Font && (t.attribute("color") || t.attribute("face") || t.attribute("size"));
}

// Builds a Tree from one text in a single pass. The tokenizer yields tokens, dispatch chooses the
// HTML or the foreign rules, and the mode handlers change the stack of open elements and the list
// of active formatting elements. Both structures keep links that answer scope questions from the
// top entry. Every step spends work, and going past the budget throws GiveUp.
class TreeBuilder {
public:
    // The tokenizer is given foreignContent and this, so it can ask the builder in the middle of a
    // token whether a CDATA section may be read. The budget is twice the text's length plus
    // 200,000: a 10,000-byte text may spend 220,000 units.
    TreeBuilder(Tree &tree, std::string_view text, bool keepLeadingNewline)
        : m_tree(tree),
          m_tokenizer(text, tree.names, &TreeBuilder::foreignContent, this),
          m_dropLeadingNewline(!keepLeadingNewline),
          m_budget(2 * text.size() + 200'000)
    {
        // Only the tag of m_context is set. It is never put into the tree; adjustedCurrent returns
        // it while the root is the only open element.
        m_context.tag = Body;
        tree.characters.reserve(text.size() + 16);
        tree.names.expect(text.size());
        tree.expect(text.size());
        // The root html element is entry 0 for the whole parse. popUntilNamed stops at index 1 and
        // the clear-to-context loops stop at Html, so the root is never popped by them.
        Node *root = tree.make(Node::Type::Element);
        root->tag = Html;
        tree.root = root;
        m_stack.reserve(text.size() / 4 + 16);
        // Two keys per known name (HTML and foreign), all set to -1. lastWithKey grows the table
        // later for other names.
        m_lastWithKey.assign(2 * KnownTagCount, -1);
        push(root);
    }

    // Feeds tokens until the end-of-file token has been dispatched. The token is a reference
    // handed out by the tokenizer, and handlers change it in place (removing NULs, dropping a line
    // feed, renaming image to img) before handling it again.
    void run()
    {
        for (;;) {
            Token &t = m_tokenizer.next();
            dispatch(t);
            if (t.kind == Kind::EndOfFile)
                return;
        }
    }

private:
    // Only the modes a body fragment reaches. Head, frameset and after-body modes have no member
    // here: their tags are handled by inHead or dropped.
    enum class Mode : uint8_t {
        InBody,
        Text,
        InTable,
        InTableText,
        InCaption,
        InColumnGroup,
        InTableBody,
        InRow,
        InCell,
        InSelect,
        InSelectInTable,
        InTemplate,
    };

    struct StackEntry {
        Node *node;
        int32_t sameBelow;  // the entry below of the same name (and kind of namespace)
        uint32_t groups;  // of node
        // For each kept group, the index of the nearest entry at or below this one that is in the
        // group, or -1. fillEntry derives it from the entry below, so it is right only while every
        // lower entry is right.
        std::array<int32_t, KeptGroups> nearest;
    };

    struct ListEntry {
        Node *node;  // null: a marker
        // Index of the previous entry of the same tag, or -1; lastFormatting follows
        // m_listLastName to the top of this chain.
        int32_t sameNameBelow;
        // Index of the previous element entry with the same hash. pushFormatting walks this chain
        // to count equal elements.
        int32_t sameHashBelow;
        int32_t lastMarker;  // the nearest marker at or below
        // From hashOf, computed once at push. A copy that takes the entry over keeps it, and
        // insertInList is given it again.
        uint64_t hash;
    };

    // Where a node goes: appended to parent, or put in front of the child before.
    struct Place {
        Node *parent;
        Node *before = nullptr;  // null: at the end
        bool fostered = false;  // put in front of a table (or into a template instead)
    };

    // Where a CDATA section is read: in foreign content, but not at an
    // integration point, where browsers read "<![CDATA[" as in HTML.
    static bool foreignContent(const void *self)
    {
        // self is the builder given to the tokenizer in the constructor. The answer follows the
        // stack as it is when the tokenizer reaches the "<![", so it must be asked then and not
        // earlier.
        const Node *n = static_cast<const TreeBuilder *>(self)->adjustedCurrent();
        return n->ns != Ns::Html && !n->integrationPoint && !isMathTextIntegrationPoint(n);
    }

    // Every unit counts against the budget. Once the budget is passed, GiveUp unwinds the whole
    // parse to parseFragment, which returns null. Nothing in the builder catches it, so
    // half-changed state is never used again.
    void spend(size_t work)
    {
        m_work += work;
        if (m_work > m_budget)
            throw GiveUp();
    }

    // -- the stack of open elements

    Node *current() const { return m_stack.back().node; }
    // The context element (the <body> the text is put into) stands in for
    // the root.
    const Node *adjustedCurrent() const { return m_stack.size() == 1 ? &m_context : current(); }

    // Two keys per name id, even for HTML and odd for foreign, so an HTML element and a foreign
    // element of one name are tracked apart. Example: tag 5 has key 10 in HTML and key 11 in SVG
    // or MathML, which share it.
    size_t keyOf(const Node *n) const { return size_t(n->tag) * 2 + (n->ns == Ns::Html ? 0 : 1); }
    // Grows the table on demand for names past the known ones, at least doubling it, with new
    // slots set to -1. The returned reference is good only until the next call that may grow the
    // table.
    int32_t &lastWithKey(size_t key)
    {
        if (key >= m_lastWithKey.size())
            m_lastWithKey.resize(std::max(key + 1, m_lastWithKey.size() * 2), -1);
        return m_lastWithKey[key];
    }
    // The index of the nearest open HTML element of that name, or -1.
    int32_t nearestNamed(uint32_t tag) const
    {
        // Reads without growing the table: a name never pushed may have no slot yet, and that
        // means none is open.
        const size_t key = size_t(tag) * 2;
        // (There is room for every known name from the start.)
        return tag < KnownTagCount || key < m_lastWithKey.size() ? m_lastWithKey[key] : -1;
    }
    // The odd key gives the nearest open SVG or MathML element of that name. Any tag may lie past
    // the table here, so the bound is checked for every tag.
    int32_t nearestForeignNamed(uint32_t tag) const
    {
        const size_t key = size_t(tag) * 2 + 1;
        return key < m_lastWithKey.size() ? m_lastWithKey[key] : -1;
    }
    // The largest of the indices, that is the nearest open element with any of those names; -1
    // when none is open.
    template <typename... Tags>
    int32_t nearestOf(Tags... tags) const
    {
        return std::max({nearestNamed(uint32_t(tags))...});
    }
    // The index of the nearest open member of the group, or -1.
    int32_t nearest(Group g) const
    {
        // An element is in a scope when its index is at or above the nearest entry that ends the
        // scope. List-item and button scope add ol and ul or button to the default scope ends;
        // table scope ends only at html, table and template.
        switch (g) {
        case ListItemScope:
            return std::max(nearest(DefaultScope), nearestOf(Ol, Ul));
        case ButtonScope:
            return std::max(nearest(DefaultScope), nearestNamed(Button));
        case TableScope:
            return nearestOf(Html, Table, Template);
        case SelectScope: {
            // (Only a few option and optgroup elements are ever above a select.)
            int32_t i = int32_t(m_stack.size()) - 1;
            // Walks down over the option and optgroup entries. The first entry that is neither
            // ends select scope, and 0 comes back when only such entries are above the root.
            while (i > 0 && (m_stack[size_t(i)].node->is(Option) || m_stack[size_t(i)].node->is(Optgroup)))
                --i;
            return i;
        }
        case ModeDecisive:
            return nearestOf(Select, Td, Th, Tr, Tbody, Thead, Tfoot, Caption, Colgroup, Table, Template, Head, Body,
                             Frameset);
        case TableOrTemplate:
            return nearestOf(Table, Template);
        case Heading:
            return nearestOf(H1, H2, H3, H4, H5, H6);
        case TableSection:
            return nearestOf(Tbody, Thead, Tfoot);
        case Cell:
            return nearestOf(Td, Th);
        default:
            // The kept groups come straight from the top entry's array.
            return m_stack.back().nearest[g];
        }
    }

    // Fills entry i from entry i - 1: each kept group points at i when the node is in it, and
    // otherwise copies the lower entry's index. The entry is also linked to the previous open
    // element of its key, and its index is recorded on the node. Entries must be filled from the
    // bottom up, as changeStackAt does.
    void fillEntry(size_t i)
    {
        StackEntry &e = m_stack[i];
        const uint32_t groups = e.groups;
        const std::array<int32_t, KeptGroups> below =
            i > 0 ? m_stack[i - 1].nearest : std::array<int32_t, KeptGroups>{-1, -1, -1, -1};
        for (int g = 0; g < KeptGroups; ++g)
            e.nearest[g] = (groups & (1u << g)) ? int32_t(i) : below[g];
        int32_t &last = lastWithKey(keyOf(e.node));
        e.sameBelow = last;
        last = int32_t(i);
        e.node->stackIndex = int32_t(i);
    }

    void push(Node *n)
    {
        StackEntry &e = m_stack.emplace_back();
        e.node = n;
        e.groups = groupsOf(n);
        fillEntry(m_stack.size() - 1);
    }

    // Puts lastWithKey back to the element below with the same key, undoing fillEntry. stackIndex
    // -1 marks the node as no longer open, which reconstructFormatting and the adoption agency
    // test.
    void pop()
    {
        const StackEntry &e = m_stack.back();
        lastWithKey(keyOf(e.node)) = e.sameBelow;
        e.node->stackIndex = -1;
        m_stack.pop_back();
    }

    // Pops until the stack has index entries, so the entry at index and everything above it go.
    // Example: with five entries, popUntil(2) pops entries 4, 3 and 2.
    void popUntil(int32_t index)
    {
        while (int32_t(m_stack.size()) > index)
            pop();
    }

    // Pops up to and including the nearest open HTML element named tag.
    void popUntilNamed(uint32_t tag) { popUntil(std::max(nearestNamed(tag), 1)); }

    // A change at index: the entries from there up are filled again.
    template <typename Change>
    void changeStackAt(size_t index, Change change)
    {
        // The key links are undone from the top down, so each lastWithKey slot ends as it was
        // below index. Then the change is applied and the entries are refilled from the bottom up.
        spend(4 * (m_stack.size() - index));  // each entry is filled again
        for (size_t i = m_stack.size(); i-- > index;)
            lastWithKey(keyOf(m_stack[i].node)) = m_stack[i].sameBelow;
        change();
        for (size_t i = index; i < m_stack.size(); ++i)
            fillEntry(i);
    }

    // Removing the top entry is a plain pop. Any other removal marks the tree restructured, since
    // elements opened inside the removed one stay open.
    void removeFromStack(Node *n)
    {
        const size_t i = size_t(n->stackIndex);
        if (i + 1 == m_stack.size()) {
            pop();
            return;
        }
        m_tree.restructured = true;
        changeStackAt(i, [&] {
            n->stackIndex = -1;
            m_stack.erase(m_stack.begin() + std::ptrdiff_t(i));
        });
    }

    // The new entry starts with empty links; the refill in changeStackAt computes them.
    void insertInStack(size_t index, Node *n)
    {
        changeStackAt(index, [&] {
            m_stack.insert(m_stack.begin() + std::ptrdiff_t(index), StackEntry{n, -1, groupsOf(n), {}});
        });
    }

    // The same element again, made anew (same name, namespace, attributes).
    void replaceInStack(Node *old, Node *n)
    {
        // No refill is needed: the copy has the same name and namespace as old, so its groups and
        // key, and every link pointing at this index, stay right.
        const int32_t i = old->stackIndex;
        m_stack[size_t(i)].node = n;
        n->stackIndex = i;
        old->stackIndex = -1;
    }

    // True when the nearest open HTML element of tag is at or above the nearest scope end. The
    // element may be its own scope end: a table is in table scope because Table ends table scope.
    bool inScope(uint32_t tag, Group scope) const
    {
        const int32_t at = nearestNamed(tag);
        return at >= 0 && at >= nearest(scope);
    }
    bool groupInScope(Group group, Group scope) const
    {
        const int32_t at = nearest(group);
        return at >= 0 && at >= nearest(scope);
    }
    // For one particular node, by its recorded index; a node that is not open has -1 and is never
    // in scope.
    bool nodeInScope(const Node *n, Group scope) const { return n->stackIndex >= 0 && n->stackIndex >= nearest(scope); }
    bool templateOpen() { return nearestNamed(Template) >= 0; }

    // Pops while the current node is an HTML element whose end tag may be left out, stopping at
    // except. Example: with div, p, li open, except Li pops nothing, while no exception pops li
    // and then p.
    void generateImpliedEndTags(uint32_t except = UINT32_MAX)
    {
        for (;;) {
            const Node *c = current();
            if (!c->isHtml() || c->tag == except || !oneOf(c->tag, Dd, Dt, Li, Optgroup, Option, P, Rb, Rp, Rt, Rtc))
                return;
            pop();
        }
    }

    // Also pops table parts and captions. Its one caller closes a template, where all of these
    // end.
    void generateAllImpliedEndTags()
    {
        for (;;) {
            const Node *c = current();
            if (!c->isHtml()
                || !oneOf(c->tag, Caption, Colgroup, Dd, Dt, Li, Optgroup, Option, P, Rb, Rp, Rt, Rtc, Tbody, Td, Tfoot, Th,
                          Thead, Tr))
                return;
            pop();
        }
    }

    // Pops up to and including the nearest p, after popping the implied-end elements above it.
    // Callers make sure first that a p is in button scope.
    void closePElement()
    {
        generateImpliedEndTags(P);
        popUntilNamed(P);
    }

    void closePIfInButtonScope()
    {
        if (inScope(P, ButtonScope))
            closePElement();
    }

    // -- the active formatting elements

    uint64_t hashOf(const Node *n) const
    {
        // The same for the same name and attributes in any order.
        uint64_t h = 0x9E3779B97F4A7C15ull * (n->tag + 1);
        // Each attribute's mixed hash is added, and addition does not depend on order, so the same
        // attributes in any order give the same hash. sameElement still checks elements whose
        // hashes are equal.
        for (const TreeAttribute &a : m_tree.attributesOf(n)) {
            uint64_t x = std::hash<std::string_view>()(m_tree.name(a)) * 31 + std::hash<std::string_view>()(m_tree.value(a));
            x ^= x >> 29;
            h += x * 0xBF58476D1CE4E5B9ull;
        }
        return h;
    }

    // A marker has no hash slot; an element looks up the slot of its stored hash.
    void fillListEntry(size_t i) { fillListEntry(i, m_list[i].node ? &lastOfHash(m_list[i].hash) : nullptr); }

    // lastOfHash: the slot of the entry's hash (for an element).
    void fillListEntry(size_t i, uint32_t *lastOfHash)
    {
        ListEntry &e = m_list[i];
        const int32_t below = i > 0 ? m_list[i - 1].lastMarker : -1;
        // A marker is its own lastMarker and belongs to no name or hash chain.
        if (!e.node) {
            e.lastMarker = int32_t(i);
            e.sameNameBelow = e.sameHashBelow = -1;
            return;
        }
        e.lastMarker = below;
        // Indexed by tag with room for the known tags only. Only formatting start tags and their
        // copies are pushed, and those are all known.
        int32_t &lastName = m_listLastName[e.node->tag];
        e.sameNameBelow = lastName;
        lastName = int32_t(i);
        uint32_t &last = *lastOfHash;
        // The slot holds the index plus one. added() is told only when a hash that had no slot
        // takes one.
        if (last == HashIndex::None) {
            e.sameHashBelow = -1;
            last = uint32_t(i) + 1;
            m_listLastHash.added();
        } else {
            e.sameHashBelow = int32_t(last) - 1;
            last = uint32_t(i) + 1;
        }
        e.node->listIndex = int32_t(i);
    }

    // Undoes fillListEntry: the name slot and the hash slot go back to the entry below. This is
    // right only when i is the highest entry still filled, which is why changeListAt unfills from
    // the top down.
    void unfillListEntry(size_t i)
    {
        ListEntry &e = m_list[i];
        if (!e.node)
            return;
        m_listLastName[e.node->tag] = e.sameNameBelow;
        lastOfHash(e.hash) = uint32_t(e.sameHashBelow + 1);
    }

    // The same scheme as changeStackAt: unfill from the top down to index, apply the change,
    // refill upwards, at one unit of work per entry from index up.
    template <typename Change>
    void changeListAt(size_t index, Change change)
    {
        spend(m_list.size() - index);
        for (size_t i = m_list.size(); i-- > index;)
            unfillListEntry(i);
        change();
        for (size_t i = index; i < m_list.size(); ++i)
            fillListEntry(i);
    }

    // -1 when there is no marker, so every element index counts as after it.
    int32_t lastMarker() const { return m_list.empty() ? -1 : m_list.back().lastMarker; }
    // The slot of the hash's last entry. The last one found is kept while
    // the slots stay (a text of one formatting tag asks for it again and
    // again).
    uint32_t &lastOfHash(uint64_t hash)
    {
        // The cached slot is reused while the hash is the same and the index has not moved its
        // slots (moves() unchanged). Any move makes the pointer stale and forces a new find. The
        // predicate accepts any slot, since the slot belongs to a hash value, not to one element.
        if (!m_hashSlot || hash != m_slotHash || m_listLastHash.moves() != m_slotMoves) {
            m_hashSlot = &m_listLastHash.find(hash, [](uint32_t) { return true; });
            m_slotHash = hash;
            m_slotMoves = m_listLastHash.moves();
        }
        return *m_hashSlot;
    }

    // The last formatting element of that name after the last marker.
    Node *lastFormatting(uint32_t tag)
    {
        const int32_t at = m_listLastName[tag];
        return at > lastMarker() ? m_list[size_t(at)].node : nullptr;
    }

    void pushMarker()
    {
        m_list.push_back({nullptr, -1, -1, -1, 0});
        fillListEntry(m_list.size() - 1);
    }

    void pushFormatting(Node *n)
    {
        const uint64_t hash = hashOf(n);
        // At most three equal elements after the last marker: a fourth
        // drops the earliest.
        const int32_t marker = lastMarker();
        int equal = 0;
        int32_t earliest = -1;
        // (Found once: removing an entry below changes the values of the
        // hashes, never where they are.)
        uint32_t &lastHash = lastOfHash(hash);
        const uint32_t last = lastHash;
        // (Only the entries that differ are work to count: at most three
        // equal ones are passed, and a text of one formatting tag repeated
        // is no costlier than its length.)
        for (int32_t at = last == HashIndex::None ? -1 : int32_t(last) - 1; at > marker;
             at = m_list[size_t(at)].sameHashBelow) {
            const Node *other = m_list[size_t(at)].node;
            if (!sameElement(other, n)) {
                spend(1);
                continue;
            }
            ++equal;
            earliest = at;
            if (equal == 3)
                break;
        }
        if (equal == 3)
            removeFromList(m_list[size_t(earliest)].node);
        m_list.push_back({n, -1, -1, -1, hash});
        fillListEntry(m_list.size() - 1, &lastHash);
    }

    // Copies made by cloneElement share begin, the attribute range, so they are equal at once.
    // Other elements have their attributes sorted by name and value and compared, at a cost of
    // their count in work.
    bool sameElement(const Node *a, const Node *b)
    {
        if (a->tag != b->tag || a->ns != b->ns || a->length != b->length)
            return false;
        if (a->begin == b->begin)
            return true;  // copies of one element
        // The same attributes in any order.
        using Pair = std::pair<std::string_view, std::string_view>;
        const auto sorted = [this](const Node *n) {
            std::vector<Pair> out;
            for (const TreeAttribute &x : m_tree.attributesOf(n))
                out.emplace_back(m_tree.name(x), m_tree.value(x));
            std::sort(out.begin(), out.end());
            return out;
        };
        spend(a->length);
        return sorted(a) == sorted(b);
    }

    // Removing the last entry only unfills it; removing one from the middle unfills and refills
    // every entry above it.
    void removeFromList(Node *n)
    {
        const size_t i = size_t(n->listIndex);
        if (i + 1 == m_list.size()) {
            unfillListEntry(i);
            n->listIndex = -1;
            m_list.pop_back();
            return;
        }
        changeListAt(i, [&] {
            n->listIndex = -1;
            m_list.erase(m_list.begin() + std::ptrdiff_t(i));
        });
    }

    // Only the node changes: the tag, the attributes and so the stored hash stay right for the
    // copy.
    void replaceInList(Node *old, Node *n)
    {
        const int32_t i = old->listIndex;
        m_list[size_t(i)].node = n;
        n->listIndex = i;
        old->listIndex = -1;
    }

    void insertInList(size_t index, Node *n, uint64_t hash)
    {
        changeListAt(index, [&] { m_list.insert(m_list.begin() + std::ptrdiff_t(index), ListEntry{n, -1, -1, -1, hash}); });
    }

    // Pops element entries down to and including the nearest marker, or empties the list when
    // there is none. Each popped element gets listIndex -1.
    void clearListToLastMarker()
    {
        while (!m_list.empty()) {
            const bool marker = !m_list.back().node;
            unfillListEntry(m_list.size() - 1);
            if (!marker)
                m_list.back().node->listIndex = -1;
            m_list.pop_back();
            if (marker)
                return;
        }
    }

    // Reopens formatting elements that closed while still active. Example: in "<p><b>x</p>y", </p>
    // closes the b as well; before y a copy of b is opened, so y is bold again.
    void reconstructFormatting()
    {
        if (m_list.empty())
            return;
        const ListEntry &last = m_list.back();
        // Nothing is reopened when the last entry is a marker or an element that is still open.
        if (!last.node || last.node->stackIndex >= 0)
            return;
        size_t i = m_list.size() - 1;
        // Walks back to the first entry after the last marker or the last open element; it reaches
        // entry 0 only when every entry there is closed.
        while (i > 0) {
            const ListEntry &e = m_list[i - 1];
            if (!e.node || e.node->stackIndex >= 0)
                break;
            --i;
        }
        for (; i < m_list.size(); ++i) {
            Node *old = m_list[i].node;
            Node *made = cloneElement(old);
            // Each copy becomes the current node, so the next copy is put inside it and the old
            // nesting is rebuilt.
            insertOpenElement(made, appropriatePlace());
            replaceInList(old, made);
        }
    }

    // -- making and placing nodes

    Node *createElement(const Token &t, Ns ns)
    {
        // Attribute names and values are copied into the tree's character buffer. The node keeps
        // the range [begin, begin + length) of the tree's attribute array.
        spend(1);
        Node *n = m_tree.make(Node::Type::Element);
        n->ns = ns;
        n->tag = t.tag;
        n->begin = uint32_t(m_tree.attributes.size());
        n->length = uint32_t(t.attributeCount);
        Characters &chars = m_tree.characters;
        for (size_t i = 0; i < t.attributeCount; ++i) {
            const Attribute &a = t.attributes[i];
            const uint32_t name = uint32_t(chars.size());
            chars += a.name;
            const uint32_t value = uint32_t(chars.size());
            chars += a.value;
            m_tree.attributes.push_back({name, uint32_t(a.name.size()), value, uint32_t(a.value.size())});
        }
        // The flag is set once, here, and cloneElement copies it. htmlRules, foreignContent and
        // popOutOfForeignContent read it.
        if (ns == Ns::MathMl && t.tag == AnnotationXml) {
            const Attribute *encoding = t.attribute("encoding");
            n->integrationPoint = encoding
                && (equalsNoCase(encoding->value, "text/html") || equalsNoCase(encoding->value, "application/xhtml+xml"));
        } else if (ns == Ns::Svg) {
            n->integrationPoint = oneOf(t.tag, ForeignObject, Desc, Title);
        }
        return n;
    }

    Node *createElement(uint32_t tag)
    {
        // m_scratch is reused; the </br> handling also fills it, so tag and attributeCount are set
        // afresh on every call.
        Token &t = m_scratch;
        t.tag = tag;
        t.attributeCount = 0;
        return createElement(t, Ns::Html);
    }

    // The copy shares the original's attribute range instead of copying the attributes, which is
    // what lets sameElement see copies as equal at once.
    Node *cloneElement(const Node *old)
    {
        spend(1);
        Node *n = m_tree.make(Node::Type::Element);
        n->ns = old->ns;
        n->tag = old->tag;
        n->begin = old->begin;
        n->length = old->length;
        n->integrationPoint = old->integrationPoint;
        return n;
    }

    // Usually the target itself. While foster parenting is on and the target is a table part, the
    // content goes in front of the nearest table, or into a template opened above it, or at the
    // end of the root when no table is open. Example: in "<table>x" the text goes into the table's
    // parent, just in front of the table.
    Place appropriatePlace(Node *target = nullptr)
    {
        if (!target)
            target = current();
        if (m_fosterParenting && target->isHtml() && oneOf(target->tag, Table, Tbody, Tfoot, Thead, Tr)) {
            const int32_t lastTemplate = nearestNamed(Template);
            const int32_t lastTable = nearestNamed(Table);
            if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable))
                return {m_stack[size_t(lastTemplate)].node, nullptr, true};
            if (lastTable < 0)
                return {m_stack[0].node, nullptr, true};
            Node *table = m_stack[size_t(lastTable)].node;
            // A table with a parent gets the content in front of it; without one, the content goes
            // at the end of the element below the table on the stack.
            if (Node *parent = m_tree.parent(table))
                return {parent, table, true};
            return {m_stack[size_t(lastTable) - 1].node, nullptr, true};
        }
        return {target, nullptr};
    }

    void insertNode(Place place, Node *n) { m_tree.insert(place.parent, place.before, n); }

    // Text that would follow a text node is appended to that node, so adjacent character tokens
    // form one node, and only a new node costs work.
    void insertText(std::string_view text)
    {
        if (text.empty())
            return;
        const Place place = appropriatePlace();
        Node *prev = place.before ? m_tree.previousSibling(place.before) : m_tree.lastChild(place.parent);
        if (prev && prev->type == Node::Type::Text) {
            m_tree.appendData(prev, text);
            return;
        }
        spend(1);
        Node *n = m_tree.make(Node::Type::Text);
        m_tree.setData(n, text);
        insertNode(place, n);
    }

    void insertComment(Token &t)
    {
        spend(1);
        Node *n = m_tree.make(Node::Type::Comment);
        m_tree.setData(n, t.text);
        insertNode(appropriatePlace(), n);
    }

    // An element put in front of a table is read in the table's scope, and
    // so is what goes into it: its written form may read otherwise, but for
    // elements whose start tag looks at nothing open, while they stay empty.
    void insertOpenElement(Node *n, Place place)
    {
        // Only elements with PlainStartTrait and unknown HTML names can be fostered without
        // marking the tree restructured. Anything put into an element that was itself fostered
        // marks it too.
        if (place.fostered) {
            n->fostered = true;
            const bool looksAtNothing = n->has(PlainStartTrait) || (n->isHtml() && n->tag >= KnownTagCount);
            if (!looksAtNothing)
                m_tree.restructured = true;
        }
        if (place.parent->fostered)
            m_tree.restructured = true;
        insertNode(place, n);
        // Every element inserted this way is pushed as well, so it becomes the current node.
        push(n);
    }

    Node *insertElement(const Token &t, Ns ns = Ns::Html)
    {
        Node *n = createElement(t, ns);
        insertOpenElement(n, appropriatePlace());
        return n;
    }

    Node *insertElement(uint32_t tag)
    {
        Node *n = createElement(tag);
        insertOpenElement(n, appropriatePlace());
        return n;
    }

    // Pushed and popped at once, so a void element never stays open; the self-closing flag plays
    // no part here.
    void insertVoid(const Token &t)
    {
        insertElement(t);
        pop();
    }

    // Raw text (RAWTEXT) or escapable raw text (RCDATA) up to its end tag.
    void rawTextElement(const Token &t, Tokenizer::State state)
    {
        insertElement(t);
        m_tokenizer.setState(state);
        // The mode to return to once the element's end tag or the end of input comes; the Text
        // mode restores it.
        m_originalMode = m_mode;
        m_mode = Mode::Text;
    }

    // -- the dispatcher

    void dispatch(Token &t)
    {
        // Drops one line feed at the start of the first token after <pre>, <listing> or
        // <textarea>, and only when the builder drops leading newlines. A token that was just that
        // line feed is dropped whole. Whatever token comes next clears the flag.
        if (m_skipNewline) {
            m_skipNewline = false;
            if (t.kind == Kind::Characters && !t.text.empty() && t.text.front() == '\n') {
                t.text.erase(0, 1);
                if (t.text.empty())
                    return;
            }
        }
        if (htmlRules(t))
            process(t);
        else
            foreign(t);
    }

    // HTML rules apply when the adjusted current node is HTML or the token is the end. In MathML
    // text integration points they take characters and start tags other than mglyph and
    // malignmark; in annotation-xml an svg start tag; at other integration points characters and
    // start tags.
    bool htmlRules(const Token &t) const
    {
        const Node *n = adjustedCurrent();
        if (n->ns == Ns::Html || t.kind == Kind::EndOfFile)
            return true;
        if (isMathTextIntegrationPoint(n)) {
            if (t.kind == Kind::StartTag && !oneOf(t.tag, MGlyph, MAlignMark))
                return true;
            if (t.kind == Kind::Characters)
                return true;
        }
        if (n->ns == Ns::MathMl && n->tag == AnnotationXml && t.isStart(Svg))
            return true;
        return n->integrationPoint && (t.kind == Kind::StartTag || t.kind == Kind::Characters);
    }

    // Calls the handler of the current mode. Handlers change the mode and call it again when a
    // token must be handled once more in the new mode.
    void process(Token &t)
    {
        switch (m_mode) {
        case Mode::InBody:
            return inBody(t);
        case Mode::Text:
            return text(t);
        case Mode::InTable:
            return inTable(t);
        case Mode::InTableText:
            return inTableText(t);
        case Mode::InCaption:
            return inCaption(t);
        case Mode::InColumnGroup:
            return inColumnGroup(t);
        case Mode::InTableBody:
            return inTableBody(t);
        case Mode::InRow:
            return inRow(t);
        case Mode::InCell:
            return inCell(t);
        case Mode::InSelect:
            return inSelect(t);
        case Mode::InSelectInTable:
            return inSelectInTable(t);
        case Mode::InTemplate:
            return inTemplate(t);
        }
    }

    void resetInsertionMode()
    {
        const int32_t at = nearest(ModeDecisive);
        // Index 0 or -1 means only the root is open; the context, a body, then gives InBody.
        if (at <= 0) {
            m_mode = Mode::InBody;  // the context, <body>
            return;
        }
        const Node *n = m_stack[size_t(at)].node;
        switch (n->tag) {
        case Select: {
            // (No table or template is open above the select.)
            const int32_t ancestor = nearest(TableOrTemplate);
            m_mode = ancestor > 0 && m_stack[size_t(ancestor)].node->tag == Table ? Mode::InSelectInTable : Mode::InSelect;
            return;
        }
        case Td:
        case Th:
            m_mode = Mode::InCell;
            return;
        case Tr:
            m_mode = Mode::InRow;
            return;
        case Tbody:
        case Thead:
        case Tfoot:
            m_mode = Mode::InTableBody;
            return;
        case Caption:
            m_mode = Mode::InCaption;
            return;
        case Colgroup:
            m_mode = Mode::InColumnGroup;
            return;
        case Table:
            m_mode = Mode::InTable;
            return;
        case Template:
            // The template's current mode is the top of m_templateModes, which holds one mode for
            // each open template.
            m_mode = m_templateModes.empty() ? Mode::InBody : m_templateModes.back();
            return;
        default:
            m_mode = Mode::InBody;
            return;
        }
    }

    // -- in body

    void bodyCharacters(Token &t)
    {
        Characters &s = t.text;
        // The text is only scanned for NULs when the tokenizer flagged that it may hold one.
        if (t.mayHaveNul)
            s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
        if (s.empty())
            return;
        // Only text with something left reopens formatting, so a token made of NULs alone adds no
        // elements.
        reconstructFormatting();
        insertText(s);
    }

    void inBody(Token &t)
    {
        switch (t.kind) {
        case Kind::Characters:
            return bodyCharacters(t);
        case Kind::Comment:
            return insertComment(t);
        // At the end with a template open, the template rules close every template; otherwise the
        // open elements simply stay in the tree as they are.
        case Kind::EndOfFile:
            if (!m_templateModes.empty())
                return inTemplate(t);
            return;
        case Kind::StartTag:
            return bodyStartTag(t);
        case Kind::EndTag:
            return bodyEndTag(t);
        }
    }

    void bodyStartTag(Token &t)
    {
        const uint32_t tag = t.tag;
        switch (tag) {
        case Html:
        case Body:
        case Frameset:
            return;  // the root and <body> are the context's
        case Base:
        case Basefont:
        case Bgsound:
        case Link:
        case Meta:
        case Noframes:
        case Script:
        case Style:
        case Template:
        case Title:
            // These go by the head rules even in a body.
            return inHead(t);
        case Address:
        case Article:
        case Aside:
        case Blockquote:
        case Center:
        case Details:
        case Dialog:
        case Dir:
        case Div:
        case Dl:
        case Fieldset:
        case Figcaption:
        case Figure:
        case Footer:
        case Header:
        case Hgroup:
        case Main:
        case Menu:
        case Nav:
        case Ol:
        case P:
        case Section:
        case Summary:
        case Ul:
            // Each of these blocks closes an open p first, since a p cannot hold it.
            closePIfInButtonScope();
            insertElement(t);
            return;
        case H1:
        case H2:
        case H3:
        case H4:
        case H5:
        case H6:
            closePIfInButtonScope();
            // A heading that is the current node closes; one opened deeper stays open.
            if (current()->isHtml() && oneOf(current()->tag, H1, H2, H3, H4, H5, H6))
                pop();
            insertElement(t);
            return;
        case Pre:
        case Listing:
            closePIfInButtonScope();
            insertElement(t);
            // Only sets the flag: dispatch then drops a line feed at the start of the next token.
            m_skipNewline = m_dropLeadingNewline;
            return;
        case Form:
            // While the form pointer is set and no template is open, the start tag is dropped and
            // what follows it goes on into the current element.
            if (m_form && !templateOpen())
                return;
            closePIfInButtonScope();
            {
                // A form inside an open form (its pointer lost to a </form>
                // that closed nothing) is a tree no text reads as.
                m_tree.restructured = m_tree.restructured || nearestNamed(Form) >= 0;
                Node *form = insertElement(t);
                if (!templateOpen())
                    m_form = form;
            }
            return;
        case Li:
        case Dd:
        case Dt: {
            // The nearest open list item of the kind closes, unless a
            // special element (but address, div and p) comes first.
            int32_t item = -1;
            if (tag == Li) {
                item = nearestNamed(Li);
            } else {
                item = std::max(nearestNamed(Dd), nearestNamed(Dt));
            }
            const int32_t stop = nearest(ListItemStop);
            // The open item closes only when it is at or above the nearest stop. Example: in
            // "<li><ul><li>" the ul is a stop, so the second li goes inside the ul.
            if (item >= 0 && item >= stop) {
                const uint32_t closing = m_stack[size_t(item)].node->tag;
                generateImpliedEndTags(closing);
                popUntil(item);
            }
            const Node *stopper = item >= 0 && item < stop ? m_stack[size_t(stop)].node : nullptr;
            closePIfInButtonScope();
            // An item kept open by an element that closing the paragraph
            // then closed (a <noscript> in it) holds the new one: a tree no
            // text reads as.
            if (stopper && stopper->stackIndex < 0)
                m_tree.restructured = true;
            insertElement(t);
            return;
        }
        // Once plaintext starts, everything after it is text: the tokenizer stays in that state to
        // the end of the input.
        case Plaintext:
            closePIfInButtonScope();
            insertElement(t);
            m_tokenizer.setState(Tokenizer::State::Plaintext);
            return;
        case Button:
            // A button inside an open button closes the first one.
            if (inScope(Button, DefaultScope)) {
                generateImpliedEndTags();
                popUntilNamed(Button);
            }
            reconstructFormatting();
            insertElement(t);
            return;
        case A:
            // An a still active after the last marker is closed by the adoption agency before the
            // new one. If it survived that, it is taken off the list and the stack, so links do
            // not nest. Example: "<a>1<a>2" gives two sibling links.
            if (Node *open = lastFormatting(A)) {
                adoptionAgency(A);
                if (open->listIndex >= 0)
                    removeFromList(open);
                if (open->stackIndex >= 0)
                    removeFromStack(open);
            }
            reconstructFormatting();
            pushFormatting(insertElement(t));
            return;
        case B:
        case Big:
        case Code:
        case Em:
        case Font:
        case I:
        case S:
        case Small:
        case Strike:
        case Strong:
        case Tt:
        case U:
            reconstructFormatting();
            pushFormatting(insertElement(t));
            return;
        case Nobr:
            reconstructFormatting();
            // A nobr in scope is closed and formatting is reopened, so a nobr is never opened
            // directly inside another.
            if (inScope(Nobr, DefaultScope)) {
                adoptionAgency(Nobr);
                reconstructFormatting();
            }
            pushFormatting(insertElement(t));
            return;
        case Applet:
        case Marquee:
        case Object:
            reconstructFormatting();
            insertElement(t);
            // The marker after applet, marquee or object keeps formatting opened outside from
            // being reopened or closed inside it.
            pushMarker();
            return;
        case Table:
            // The table closes an open p, then the table modes take over.
            closePIfInButtonScope();
            insertElement(t);
            m_mode = Mode::InTable;
            return;
        case Area:
        case Br:
        case Embed:
        case Img:
        case Keygen:
        case Wbr:
        case Input:
            reconstructFormatting();
            insertVoid(t);
            return;
        case Param:
        case Source:
        case Track:
            insertVoid(t);
            return;
        case Hr:
            closePIfInButtonScope();
            insertVoid(t);
            return;
        // <image> is read as <img> and handled again.
        case Image:
            t.tag = Img;
            return bodyStartTag(t);
        case Textarea:
            insertElement(t);
            // No p is closed and no formatting reopened. A leading line feed is dropped, and the
            // content is read as escapable raw text.
            m_skipNewline = m_dropLeadingNewline;
            m_tokenizer.setState(Tokenizer::State::Rcdata);
            m_originalMode = m_mode;
            m_mode = Mode::Text;
            return;
        case Xmp:
            closePIfInButtonScope();
            reconstructFormatting();
            return rawTextElement(t, Tokenizer::State::Rawtext);
        case Iframe:
        case Noembed:
            return rawTextElement(t, Tokenizer::State::Rawtext);
        case Select:
            reconstructFormatting();
            insertElement(t);
            // Inside a table mode the select gets the mode that closes it on table tags.
            m_mode = (m_mode == Mode::InTable || m_mode == Mode::InCaption || m_mode == Mode::InTableBody
                      || m_mode == Mode::InRow || m_mode == Mode::InCell)
                ? Mode::InSelectInTable
                : Mode::InSelect;
            return;
        case Optgroup:
        case Option:
            if (current()->is(Option))
                pop();
            reconstructFormatting();
            insertElement(t);
            return;
        case Rb:
        case Rtc:
            // Inside a ruby, open implied-end elements close first; for rp and rt an open rtc is
            // kept.
            if (inScope(Ruby, DefaultScope))
                generateImpliedEndTags();
            insertElement(t);
            return;
        case Rp:
        case Rt:
            if (inScope(Ruby, DefaultScope))
                generateImpliedEndTags(Rtc);
            insertElement(t);
            return;
        case Math:
        case Svg:
            reconstructFormatting();
            // Math and svg start foreign content in their own namespace; a self-closing one is
            // popped at once.
            insertElement(t, tag == Math ? Ns::MathMl : Ns::Svg);
            if (t.selfClosing)
                pop();
            return;
        // Table parts, head and frame outside a table are dropped.
        case Caption:
        case Col:
        case Colgroup:
        case Frame:
        case Head:
        case Tbody:
        case Td:
        case Tfoot:
        case Th:
        case Thead:
        case Tr:
            return;
        // Any other name, known or unknown, is an ordinary element.
        default:
            reconstructFormatting();
            insertElement(t);
            return;
        }
    }

    void bodyEndTag(Token &t)
    {
        const uint32_t tag = t.tag;
        switch (tag) {
        case Template:
            return inHead(t);
        case Body:
        case Html:
            return;  // no <body> of the text is open
        case Address:
        case Article:
        case Aside:
        case Blockquote:
        case Button:
        case Center:
        case Details:
        case Dialog:
        case Dir:
        case Div:
        case Dl:
        case Fieldset:
        case Figcaption:
        case Figure:
        case Footer:
        case Header:
        case Hgroup:
        case Listing:
        case Main:
        case Menu:
        case Nav:
        case Ol:
        case Pre:
        case Section:
        case Summary:
        case Ul:
            // The element closes only when one of its name is in scope, and everything above it
            // goes with it; otherwise the end tag is dropped.
            if (!inScope(tag, DefaultScope))
                return;
            generateImpliedEndTags();
            popUntilNamed(tag);
            return;
        case Form: {
            // Inside a template browsers close a form as any other element.
            if (templateOpen())
                return anyOtherEndTag(Form);
            // The form pointer is cleared even when no form closes. Only the form leaves the
            // stack, so elements opened inside it stay open.
            Node *node = m_form;
            m_form = nullptr;
            if (!node || !nodeInScope(node, DefaultScope))
                return;
            generateImpliedEndTags();
            removeFromStack(node);
            return;
        }
        case P:
            // With no p open an empty one is made first, so "</p>" alone gives <p></p>.
            if (!inScope(P, ButtonScope))
                insertElement(P);
            closePElement();
            return;
        case Li:
            if (!inScope(Li, ListItemScope))
                return;
            generateImpliedEndTags(Li);
            popUntilNamed(Li);
            return;
        case Dd:
        case Dt:
            if (!inScope(tag, DefaultScope))
                return;
            generateImpliedEndTags(tag);
            popUntilNamed(tag);
            return;
        case H1:
        case H2:
        case H3:
        case H4:
        case H5:
        case H6:
            // Any heading end tag closes the nearest open heading of any level: "<h1>x</h2>"
            // closes the h1.
            if (!groupInScope(Heading, DefaultScope))
                return;
            generateImpliedEndTags();
            popUntil(nearest(Heading));
            return;
        case A:
        case B:
        case Big:
        case Code:
        case Em:
        case Font:
        case I:
        case Nobr:
        case S:
        case Small:
        case Strike:
        case Strong:
        case Tt:
        case U:
            // Formatting end tags go through the adoption agency, which may rebuild the tree
            // around blocks opened inside the element.
            adoptionAgency(tag);
            return;
        case Applet:
        case Marquee:
        case Object:
            if (!inScope(tag, DefaultScope))
                return;
            generateImpliedEndTags();
            popUntilNamed(tag);
            // The marker pushed at the start tag goes too, with any formatting opened inside.
            clearListToLastMarker();
            return;
        case Br: {
            // </br> is read as <br>. kind and selfClosing are set because m_scratch may last have
            // been used for another token.
            Token &br = m_scratch;
            br.kind = Kind::StartTag;
            br.tag = Br;
            br.attributeCount = 0;
            br.selfClosing = false;
            reconstructFormatting();
            insertVoid(br);
            return;
        }
        default:
            return anyOtherEndTag(tag);
        }
    }

    // Closes the nearest open HTML element of that name unless a special element is nearer.
    // Example: in "<span><div></span>" the div is special and above the span, so the end tag is
    // dropped.
    void anyOtherEndTag(uint32_t tag)
    {
        const int32_t at = nearestNamed(tag);
        if (at < 0 || at < nearest(Special))
            return;
        generateImpliedEndTags(tag);
        popUntil(at);
    }

    // The adoption agency: closes a formatting element that blocks were
    // opened in, making it anew inside them.
    void adoptionAgency(uint32_t subject)
    {
        // Most often the element closed is the current node: it just closes.
        if (Node *c = current(); c->is(Tag(subject))) {
            // A current element that is not in the list just pops.
            if (c->listIndex < 0) {
                pop();
                return;
            }
            // When it is the last active element of its name after the marker, it pops and leaves
            // the list; otherwise the full algorithm runs.
            if (lastFormatting(subject) == c) {
                pop();
                removeFromList(c);
                return;
            }
        }
        adoptionAgencyLoop(subject);
    }

    // Runs at most eight rounds. Example: "<b>1<p>2</b>3" gives <b>1</b><p><b>2</b>3</p>: the p
    // moves out of the b, a copy of b wraps the p's "2", and the second round closes that copy.
    void adoptionAgencyLoop(uint32_t subject)
    {
        for (int outer = 0; outer < 8; ++outer) {
            Node *formatting = lastFormatting(subject);
            // With no active element of that name, the end tag closes like any other.
            if (!formatting) {
                anyOtherEndTag(subject);
                return;
            }
            if (formatting == current()) {
                // (No furthest block above it: it just closes.)
                pop();
                removeFromList(formatting);
                return;
            }
            // An active element that is no longer open only leaves the list.
            if (formatting->stackIndex < 0) {
                removeFromList(formatting);
                return;
            }
            // An element open but out of scope keeps the end tag from doing anything.
            if (!nodeInScope(formatting, DefaultScope))
                return;
            // The furthest block: the first special element above it.
            const size_t formattingAt = size_t(formatting->stackIndex);
            Node *furthest = nullptr;
            for (size_t i = formattingAt + 1; i < m_stack.size(); ++i) {
                spend(1);
                if (m_stack[i].groups & (1u << Special)) {
                    furthest = m_stack[i].node;
                    break;
                }
            }
            // With no special element above it, the formatting element and everything opened
            // inside it close.
            if (!furthest) {
                popUntil(int32_t(formattingAt));
                removeFromList(formatting);
                return;
            }
            // The moves below put nodes where no text puts them, so the tree is marked to be
            // written and read again.
            m_tree.restructured = true;
            Node *commonAncestor = m_stack[formattingAt - 1].node;
            // Where the formatting element's new copy goes among the active
            // formatting elements: in its place, or after this node.
            Node *bookmarkAfter = nullptr;
            // Browsers look at most three elements down from the furthest
            // block (the rule of the standard before it looked at all).
            Node *node = furthest;
            Node *lastNode = furthest;
            size_t nodeAt = size_t(furthest->stackIndex);
            // Each step goes one entry down from the last node. Elements not in the list leave the
            // stack but stay in the tree; active ones are copied, and each copy takes the last
            // node as its child.
            for (int inner = 0; inner < 3; ++inner) {
                --nodeAt;
                node = m_stack[nodeAt].node;
                if (node->listIndex < 0) {
                    removeFromStack(node);
                    continue;
                }
                if (node == formatting)
                    break;
                Node *made = cloneElement(node);
                replaceInList(node, made);
                replaceInStack(node, made);
                node = made;
                if (lastNode == furthest)
                    bookmarkAfter = made;
                // lastNode, with everything it holds, moves into the copy.
                insertNode({node, nullptr}, lastNode);
                lastNode = node;
            }
            // The chain built ends in the common ancestor, or in front of a table when
            // appropriatePlace fosters it.
            insertNode(appropriatePlace(commonAncestor), lastNode);
            Node *made = cloneElement(formatting);
            // The furthest block's children go into the copy, the copy into it.
            spend(1);
            while (Node *child = m_tree.first(furthest)) {
                spend(1);
                insertNode({made, nullptr}, child);
            }
            insertNode({furthest, nullptr}, made);
            // Read before removeFromList clears formatting's listIndex.
            const uint64_t hash = m_list[size_t(formatting->listIndex)].hash;
            // With no copy made, the new copy takes the formatting element's list entry; otherwise
            // it goes right after the first copy, keeping the list's order.
            if (!bookmarkAfter) {
                replaceInList(formatting, made);
            } else {
                removeFromList(formatting);
                insertInList(size_t(bookmarkAfter->listIndex) + 1, made, hash);
            }
            const size_t formattingIndex = size_t(formatting->stackIndex);
            // The formatting element leaves the stack and its copy goes right above the furthest
            // block, in one change, so the entries are refilled once.
            changeStackAt(formattingIndex, [&] {
                formatting->stackIndex = -1;
                m_stack.erase(m_stack.begin() + std::ptrdiff_t(formattingIndex));
                const auto below =
                    std::find_if(m_stack.begin(), m_stack.end(), [&](const StackEntry &e) { return e.node == furthest; });
                m_stack.insert(below + 1, StackEntry{made, -1, groupsOf(made), {}});
            });
        }
    }

    // A template closed around an element that set a marker among the active
    // formatting elements (an object, a cell) leaves that marker behind,
    // which no text whose tags close that element does: a tree its written
    // form may read otherwise.
    void noteTemplateClosing()
    {
        if (nearest(DefaultScope) > nearestNamed(Template))
            m_tree.restructured = true;
    }

    // -- in head (for the elements content may hold)

    void inHead(Token &t)
    {
        // Only </template> comes here as an end tag, and it is dropped when no template is open.
        // Closing one pops implied ends, the template and everything above it, clears the list to
        // its marker and returns to the mode below.
        if (t.kind == Kind::EndTag) {
            // </template>
            if (!templateOpen())
                return;
            generateAllImpliedEndTags();
            noteTemplateClosing();
            popUntilNamed(Template);
            clearListToLastMarker();
            m_templateModes.pop_back();
            resetInsertionMode();
            return;
        }
        switch (t.tag) {
        case Base:
        case Basefont:
        case Bgsound:
        case Link:
        case Meta:
            insertVoid(t);
            return;
        case Title:
            return rawTextElement(t, Tokenizer::State::Rcdata);
        case Noframes:
        case Style:
            return rawTextElement(t, Tokenizer::State::Rawtext);
        case Script:
            return rawTextElement(t, Tokenizer::State::ScriptData);
        case Template:
            insertElement(t);
            pushMarker();
            m_mode = Mode::InTemplate;
            m_templateModes.push_back(Mode::InTemplate);
            return;
        default:
            return;
        }
    }

    // -- text

    void text(Token &t)
    {
        // Characters go in as they are, NULs included. Any end tag pops the raw text element, and
        // the end of input pops it and is handled again in the saved mode.
        switch (t.kind) {
        case Kind::Characters:
            insertText(t.text);
            return;
        case Kind::EndOfFile:
            pop();
            m_mode = m_originalMode;
            return process(t);
        case Kind::EndTag:
            pop();
            m_mode = m_originalMode;
            return;
        default:
            return;
        }
    }

    // -- tables

    void clearToTableContext()
    {
        // Pops until a table, a template or the root is the current node.
        while (!(current()->isHtml() && oneOf(current()->tag, Table, Template, Html)))
            pop();
    }
    void clearToTableBodyContext()
    {
        while (!(current()->isHtml() && oneOf(current()->tag, Tbody, Tfoot, Thead, Template, Html)))
            pop();
    }
    void clearToTableRowContext()
    {
        while (!(current()->isHtml() && oneOf(current()->tag, Tr, Template, Html)))
            pop();
    }

    // Runs the body rules with foster parenting on, so elements and text that cannot be in the
    // table go in front of it.
    void fosterParented(Token &t)
    {
        m_fosterParenting = true;
        inBody(t);
        m_fosterParenting = false;
    }

    void inTable(Token &t)
    {
        switch (t.kind) {
        case Kind::Characters:
            // Characters with a table part current are collected in InTableText until the next
            // other token. Otherwise, as in a fostered element, they go by the body rules with
            // foster parenting.
            if (current()->isHtml() && oneOf(current()->tag, Table, Tbody, Template, Tfoot, Thead, Tr)) {
                m_pendingText.clear();
                m_pendingNonSpace = false;
                m_originalMode = m_mode;
                m_mode = Mode::InTableText;
                return inTableText(t);
            }
            return fosterParented(t);
        case Kind::Comment:
            return insertComment(t);
        case Kind::EndOfFile:
            return inBody(t);
        case Kind::StartTag:
            switch (t.tag) {
            case Caption:
                clearToTableContext();
                pushMarker();
                insertElement(t);
                m_mode = Mode::InCaption;
                return;
            case Colgroup:
                clearToTableContext();
                insertElement(t);
                m_mode = Mode::InColumnGroup;
                return;
            case Col:
                clearToTableContext();
                // A <col> without a colgroup opens one and is handled again in it.
                insertElement(Colgroup);
                m_mode = Mode::InColumnGroup;
                return process(t);
            case Tbody:
            case Tfoot:
            case Thead:
                clearToTableContext();
                insertElement(t);
                m_mode = Mode::InTableBody;
                return;
            case Td:
            case Th:
            case Tr:
                clearToTableContext();
                // A cell or row with no section opens a tbody first.
                insertElement(Tbody);
                m_mode = Mode::InTableBody;
                return process(t);
            case Table:
                // A table inside a table closes the first one and is handled again.
                if (!inScope(Table, TableScope))
                    return;
                popUntilNamed(Table);
                resetInsertionMode();
                return process(t);
            case Style:
            case Script:
            case Template:
                return inHead(t);
            case Input: {
                const Attribute *type = t.attribute("type");
                // An input of type hidden stays in the table as a void element; any other is
                // fostered.
                if (!type || !equalsNoCase(type->value, "hidden"))
                    return fosterParented(t);
                insertVoid(t);
                return;
            }
            case Form: {
                // Browsers keep a form in a table inside a template too.
                if (m_form && !templateOpen())
                    return;
                // A form put into an element put in front of the table (or
                // into an open form) is a tree no text reads as: there a
                // <form> closes a paragraph.
                m_tree.restructured = m_tree.restructured || nearestNamed(Form) >= 0
                    || !(current()->isHtml() && oneOf(current()->tag, Table, Tbody, Tfoot, Thead, Tr, Template));
                Node *form = insertElement(t);
                if (!templateOpen())
                    m_form = form;
                // The form is popped at once: inside a table it holds nothing, and its content
                // goes where it would go without it.
                pop();
                return;
            }
            default:
                return fosterParented(t);
            }
        case Kind::EndTag:
            switch (t.tag) {
            case Table:
                if (!inScope(Table, TableScope))
                    return;
                popUntilNamed(Table);
                resetInsertionMode();
                return;
            case Body:
            case Caption:
            case Col:
            case Colgroup:
            case Html:
            case Tbody:
            case Td:
            case Tfoot:
            case Th:
            case Thead:
            case Tr:
                return;
            case Template:
                return inHead(t);
            default:
                return fosterParented(t);
            }
        }
    }

    // Collects characters, dropping NULs, until another token comes. Then white space alone goes
    // into the table, and text with anything else goes in front of it with formatting reopened
    // there. Example: in "<table> x <tr>" the " x " goes in front of the table.
    void inTableText(Token &t)
    {
        if (t.kind == Kind::Characters) {
            for (const char c : t.text) {
                if (c == '\0')
                    continue;
                m_pendingText += c;
                m_pendingNonSpace = m_pendingNonSpace || !isWhitespace(c);
            }
            return;
        }
        if (!m_pendingText.empty()) {
            if (m_pendingNonSpace) {
                m_fosterParenting = true;
                reconstructFormatting();
                insertText(m_pendingText);
                m_fosterParenting = false;
            } else {
                insertText(m_pendingText);
            }
            m_pendingText.clear();
        }
        m_mode = m_originalMode;
        process(t);
    }

    bool closeCaption()
    {
        // Returns false when no caption is in table scope; callers then drop the token.
        if (!inScope(Caption, TableScope))
            return false;
        generateImpliedEndTags();
        popUntilNamed(Caption);
        clearListToLastMarker();
        m_mode = Mode::InTable;
        return true;
    }

    void inCaption(Token &t)
    {
        if (t.isEnd(Caption)) {
            closeCaption();
            return;
        }
        // Table tags close the caption and are handled again in the table.
        if ((t.kind == Kind::StartTag && oneOf(t.tag, Caption, Col, Colgroup, Tbody, Td, Tfoot, Th, Thead, Tr))
            || t.isEnd(Table)) {
            if (closeCaption())
                process(t);
            return;
        }
        if (t.kind == Kind::EndTag && oneOf(t.tag, Body, Col, Colgroup, Html, Tbody, Td, Tfoot, Th, Thead, Tr))
            return;
        inBody(t);
    }

    void inColumnGroup(Token &t)
    {
        if (t.kind == Kind::Characters) {
            // Each character on its own: white space stays, anything else
            // ends the column group (or is dropped where there is none).
            std::string_view rest = t.text;
            while (!rest.empty()) {
                size_t space = 0;
                while (space < rest.size() && isWhitespace(rest[space]))
                    ++space;
                insertText(rest.substr(0, space));
                rest.remove_prefix(space);
                if (rest.empty())
                    return;
                // When a colgroup is current, the first character that is not white space ends it;
                // without one, such characters are dropped one by one.
                if (current()->is(Colgroup))
                    break;
                rest.remove_prefix(1);
            }
            if (rest.empty())
                return;
            t.text.assign(rest);
        } else if (t.kind == Kind::Comment) {
            return insertComment(t);
        } else if (t.isStart(Html)) {
            return inBody(t);
        } else if (t.isStart(Col)) {
            insertVoid(t);
            return;
        } else if (t.isEnd(Colgroup)) {
            if (current()->is(Colgroup)) {
                pop();
                m_mode = Mode::InTable;
            }
            return;
        } else if (t.isEnd(Col)) {
            return;
        } else if (t.isStart(Template) || t.isEnd(Template)) {
            return inHead(t);
        } else if (t.kind == Kind::EndOfFile) {
            return inBody(t);
        }
        // Anything else ends the colgroup and is handled again in the table. With no colgroup
        // current, as in a template's column content, the token is dropped.
        if (!current()->is(Colgroup))
            return;
        pop();
        m_mode = Mode::InTable;
        process(t);
    }

    void inTableBody(Token &t)
    {
        if (t.isStart(Tr)) {
            clearToTableBodyContext();
            insertElement(t);
            m_mode = Mode::InRow;
            return;
        }
        if (t.isStart(Th) || t.isStart(Td)) {
            clearToTableBodyContext();
            insertElement(Tr);
            m_mode = Mode::InRow;
            return process(t);
        }
        if (t.kind == Kind::EndTag && oneOf(t.tag, Tbody, Tfoot, Thead)) {
            if (!inScope(t.tag, TableScope))
                return;
            clearToTableBodyContext();
            pop();
            m_mode = Mode::InTable;
            return;
        }
        // These close the current section and are handled again in the table; with no section in
        // table scope they are dropped.
        if ((t.kind == Kind::StartTag && oneOf(t.tag, Caption, Col, Colgroup, Tbody, Tfoot, Thead)) || t.isEnd(Table)) {
            if (!groupInScope(TableSection, TableScope))
                return;
            clearToTableBodyContext();
            pop();
            m_mode = Mode::InTable;
            return process(t);
        }
        if (t.kind == Kind::EndTag && oneOf(t.tag, Body, Caption, Col, Colgroup, Html, Td, Th, Tr))
            return;
        inTable(t);
    }

    bool closeRow()
    {
        if (!inScope(Tr, TableScope))
            return false;
        clearToTableRowContext();
        pop();
        m_mode = Mode::InTableBody;
        return true;
    }

    void inRow(Token &t)
    {
        // A cell gets a marker, so formatting opened in it stays in it.
        if (t.isStart(Th) || t.isStart(Td)) {
            clearToTableRowContext();
            insertElement(t);
            m_mode = Mode::InCell;
            pushMarker();
            return;
        }
        if (t.isEnd(Tr)) {
            closeRow();
            return;
        }
        // These close the row and are handled again in the table body.
        if ((t.kind == Kind::StartTag && oneOf(t.tag, Caption, Col, Colgroup, Tbody, Tfoot, Thead, Tr)) || t.isEnd(Table)) {
            if (closeRow())
                process(t);
            return;
        }
        if (t.kind == Kind::EndTag && oneOf(t.tag, Tbody, Tfoot, Thead)) {
            if (!inScope(t.tag, TableScope))
                return;
            if (closeRow())
                process(t);
            return;
        }
        if (t.kind == Kind::EndTag && oneOf(t.tag, Body, Caption, Col, Colgroup, Html, Td, Th))
            return;
        inTable(t);
    }

    void closeCell()
    {
        generateImpliedEndTags();
        popUntil(nearest(Cell));
        clearListToLastMarker();
        m_mode = Mode::InRow;
    }

    void inCell(Token &t)
    {
        // </td> or </th> closes the cell of that name, together with everything still open inside
        // it.
        if (t.kind == Kind::EndTag && oneOf(t.tag, Td, Th)) {
            if (!inScope(t.tag, TableScope))
                return;
            generateImpliedEndTags();
            popUntilNamed(t.tag);
            clearListToLastMarker();
            m_mode = Mode::InRow;
            return;
        }
        // Table part start tags close the open cell first and are handled again in the row.
        if (t.kind == Kind::StartTag && oneOf(t.tag, Caption, Col, Colgroup, Tbody, Td, Tfoot, Th, Thead, Tr)) {
            if (!groupInScope(Cell, TableScope))
                return;
            closeCell();
            return process(t);
        }
        if (t.kind == Kind::EndTag && oneOf(t.tag, Body, Caption, Col, Colgroup, Html))
            return;
        // These end tags close the cell only when their element is in table scope.
        if (t.kind == Kind::EndTag && oneOf(t.tag, Table, Tbody, Tfoot, Thead, Tr)) {
            if (!inScope(t.tag, TableScope))
                return;
            closeCell();
            return process(t);
        }
        inBody(t);
    }

    // -- select

    bool selectInScope() const { return inScope(Select, SelectScope); }

    void closeSelect()
    {
        popUntilNamed(Select);
        resetInsertionMode();
    }

    void inSelect(Token &t)
    {
        switch (t.kind) {
        // NULs are dropped, and the text goes into the select or the option.
        case Kind::Characters: {
            Characters &s = t.text;
            if (t.mayHaveNul)
                s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
            insertText(s);
            return;
        }
        case Kind::Comment:
            return insertComment(t);
        case Kind::EndOfFile:
            return inBody(t);
        case Kind::StartTag:
            switch (t.tag) {
            case Html:
                return inBody(t);
            case Option:
                if (current()->is(Option))
                    pop();
                insertElement(t);
                return;
            case Optgroup:
                if (current()->is(Option))
                    pop();
                if (current()->is(Optgroup))
                    pop();
                insertElement(t);
                return;
            case Select:
                // A select inside a select closes the outer one and is itself dropped.
                if (selectInScope())
                    closeSelect();
                return;
            case Input:
            case Keygen:
            case Textarea:
                // input, keygen and textarea close the select and are handled again.
                if (!selectInScope())
                    return;
                closeSelect();
                return process(t);
            case Script:
            case Template:
                return inHead(t);
            // Other start tags are dropped inside a select.
            default:
                return;
            }
        case Kind::EndTag:
            switch (t.tag) {
            case Optgroup:
                // An option directly inside an optgroup closes with it.
                if (current()->is(Option) && m_stack.size() >= 2 && m_stack[m_stack.size() - 2].node->is(Optgroup))
                    pop();
                if (current()->is(Optgroup))
                    pop();
                return;
            case Option:
                if (current()->is(Option))
                    pop();
                return;
            case Select:
                if (selectInScope())
                    closeSelect();
                return;
            case Template:
                return inHead(t);
            default:
                return;
            }
        }
    }

    void inSelectInTable(Token &t)
    {
        // Table tags close the select: start tags always, end tags only when their element is in
        // table scope. They are then handled again in the restored mode.
        const bool tableTag = oneOf(t.tag, Caption, Table, Tbody, Tfoot, Thead, Tr, Td, Th);
        if (t.kind == Kind::StartTag && tableTag) {
            closeSelect();
            return process(t);
        }
        if (t.kind == Kind::EndTag && tableTag) {
            if (!inScope(t.tag, TableScope))
                return;
            closeSelect();
            return process(t);
        }
        inSelect(t);
    }

    // -- template

    void inTemplate(Token &t)
    {
        switch (t.kind) {
        case Kind::Characters:
        case Kind::Comment:
            return inBody(t);
        case Kind::StartTag: {
            Mode mode = Mode::InBody;
            switch (t.tag) {
            case Base:
            case Basefont:
            case Bgsound:
            case Link:
            case Meta:
            case Noframes:
            case Script:
            case Style:
            case Template:
            case Title:
                return inHead(t);
            case Caption:
            case Colgroup:
            case Tbody:
            case Tfoot:
            case Thead:
                mode = Mode::InTable;
                break;
            case Col:
                mode = Mode::InColumnGroup;
                break;
            case Tr:
                mode = Mode::InTableBody;
                break;
            case Td:
            case Th:
                mode = Mode::InRow;
                break;
            default:
                break;
            }
            // The first table tag decides the template's mode, kept on m_templateModes so later
            // resets come back to it.
            m_templateModes.back() = mode;
            m_mode = mode;
            return process(t);
        }
        case Kind::EndTag:
            if (t.tag == Template)
                return inHead(t);
            return;
        case Kind::EndOfFile:
            // The end closes every open template, each as the end of the
            // text would close it (in a loop: templates may nest deep).
            while (templateOpen()) {
                noteTemplateClosing();
                popUntilNamed(Template);
                clearListToLastMarker();
                m_templateModes.pop_back();
            }
            resetInsertionMode();
            return;
        }
    }

    // -- foreign content

    void foreign(Token &t)
    {
        switch (t.kind) {
        case Kind::Characters: {
            Characters &s = t.text;
            // In foreign content NULs become replacement bytes instead of being dropped.
            if (t.mayHaveNul && s.find('\0') != std::string::npos) {
                Characters replaced;
                replaced.reserve(s.size() + 8);
                for (const char c : s) {
                    if (c == '\0')
                        replaced += "\xEF\xBF\xBD";
                    else
                        replaced += c;
                }
                s.swap(replaced);
            }
            insertText(s);
            return;
        }
        case Kind::Comment:
            return insertComment(t);
        case Kind::StartTag:
            // HTML-only start tags pop back to an HTML element or an integration point, and the
            // HTML rules handle them there.
            if (breaksOutOfForeignContent(t)) {
                popOutOfForeignContent();
                return process(t);
            }
            {
                // A foreign start tag takes the adjusted current node's namespace, so the children
                // of svg are SVG elements.
                const Ns ns = adjustedCurrent()->ns;
                insertElement(t, ns);
                if (t.selfClosing)
                    pop();
            }
            return;
        case Kind::EndTag: {
            // </br> and </p> leave foreign content the same way.
            if (t.tag == Br || t.tag == P) {
                popOutOfForeignContent();
                return process(t);
            }
            // The nearest open foreign element of that name closes, unless
            // an HTML element comes first: then the HTML rules take it.
            // Browsers give such an end tag SVG's spelling first (an
            // SVG-cased name then closes no HTML element).
            const int32_t at = nearestForeignNamed(t.tag);
            // Foreign elements are in no group, so this is the nearest HTML element; the root at
            // index 0 is always one.
            const int32_t html = nearest(HtmlElement);
            // Only a foreign element above every HTML element closes, and everything above it goes
            // with it.
            if (at > html) {
                popUntil(at);
                return;
            }
            // With an SVG adjusted current node, an end tag whose name SVG spells in mixed case is
            // dropped instead of going to the HTML rules.
            if (adjustedCurrent()->ns == Ns::Svg && hasSvgSpelling(m_tree.names.spelling(t.tag)))
                return;
            return process(t);
        }
        case Kind::EndOfFile:
            return process(t);
        }
    }

    void popOutOfForeignContent()
    {
        // Pops until an HTML element or an integration point is current; the root ends the loop in
        // any case.
        for (;;) {
            const Node *c = current();
            if (c->ns == Ns::Html || c->integrationPoint || isMathTextIntegrationPoint(c))
                return;
            pop();
        }
    }

    Tree &m_tree;
    Tokenizer m_tokenizer;
    Node m_context;  // <body>
    // From keepLeadingNewline: when true, pre, listing and textarea keep their leading line feed.
    bool m_dropLeadingNewline;
    size_t m_budget;
    size_t m_work = 0;

    Mode m_mode = Mode::InBody;
    Mode m_originalMode = Mode::InBody;
    std::vector<Mode> m_templateModes;
    std::vector<StackEntry, LargeAllocator<StackEntry>> m_stack;
    std::vector<int32_t, LargeAllocator<int32_t>> m_lastWithKey;
    std::vector<ListEntry, LargeAllocator<ListEntry>> m_list;
    // For each known tag, the index of the last list entry of that name, or -1 for none.
    std::array<int32_t, KnownTagCount> m_listLastName = [] {
        std::array<int32_t, KnownTagCount> a{};
        a.fill(-1);
        return a;
    }();
    // Per hash of the active formatting elements: the index + 1 of the last
    // entry with it (0 for none).
    HashIndex m_listLastHash;
    uint32_t *m_hashSlot = nullptr;  // the last slot found there
    uint64_t m_slotHash = 0;
    // The index's move count when m_hashSlot was found; a different count means the pointer may be
    // stale.
    size_t m_slotMoves = 0;
    // Set by a form start tag outside templates and cleared by </form>. While it is set, further
    // forms outside templates are dropped.
    Node *m_form = nullptr;
    // Set only while fostered table content is inserted; appropriatePlace reads it.
    bool m_fosterParenting = false;
    bool m_skipNewline = false;
    std::string m_pendingText;
    bool m_pendingNonSpace = false;
    // Used for tokens the builder makes itself: elements from a bare tag, and the <br> that </br>
    // gives.
    Token m_scratch;
};

}  // namespace

// Returns the tree, or null when the parse ran past its work budget, in which case the partial
// tree is freed by the unique_ptr. Exceptions other than GiveUp, such as bad_alloc from a failed
// mapping, pass to the caller.
std::unique_ptr<Tree> parseFragment(std::string_view text, bool keepLeadingNewline)
{
    auto tree = std::make_unique<Tree>();
    try {
        TreeBuilder builder(*tree, text, keepLeadingNewline);
        builder.run();
    } catch (const GiveUp &) {
        return nullptr;
    }
    return tree;
}

}  // namespace HtmlNormalize::Html
