#pragma once

// The document tree an HTML text reads as, built the way browsers build it
// (see HtmlParser.cpp). Internal to the normaliser.

#include <cstddef>
#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlNormalize::Html {

// The element names the tree builder and the serialiser treat by name. A
// name's id is its place here; every other name gets an id past these.
// clang-format off
#define QUILLORA_HTML_TAGS(X) \
    X(A, "a") \
    X(Address, "address") \
    X(AnnotationXml, "annotation-xml") \
    X(Applet, "applet") \
    X(Area, "area") \
    X(Article, "article") \
    X(Aside, "aside") \
    X(B, "b") \
    X(Base, "base") \
    X(Basefont, "basefont") \
    X(Bgsound, "bgsound") \
    X(Big, "big") \
    X(Blockquote, "blockquote") \
    X(Body, "body") \
    X(Br, "br") \
    X(Button, "button") \
    X(Caption, "caption") \
    X(Center, "center") \
    X(Code, "code") \
    X(Col, "col") \
    X(Colgroup, "colgroup") \
    X(Dd, "dd") \
    X(Desc, "desc") \
    X(Details, "details") \
    X(Dialog, "dialog") \
    X(Dir, "dir") \
    X(Div, "div") \
    X(Dl, "dl") \
    X(Dt, "dt") \
    X(Em, "em") \
    X(Embed, "embed") \
    X(Fieldset, "fieldset") \
    X(Figcaption, "figcaption") \
    X(Figure, "figure") \
    X(Font, "font") \
    X(Footer, "footer") \
    X(ForeignObject, "foreignobject") \
    X(Form, "form") \
    X(Frame, "frame") \
    X(Frameset, "frameset") \
    X(H1, "h1") \
    X(H2, "h2") \
    X(H3, "h3") \
    X(H4, "h4") \
    X(H5, "h5") \
    X(H6, "h6") \
    X(Head, "head") \
    X(Header, "header") \
    X(Hgroup, "hgroup") \
    X(Hr, "hr") \
    X(Html, "html") \
    X(I, "i") \
    X(Iframe, "iframe") \
    X(Image, "image") \
    X(Img, "img") \
    X(Input, "input") \
    X(Keygen, "keygen") \
    X(Li, "li") \
    X(Link, "link") \
    X(Listing, "listing") \
    X(Main, "main") \
    X(MAlignMark, "malignmark") \
    X(Marquee, "marquee") \
    X(Math, "math") \
    X(Menu, "menu") \
    X(Meta, "meta") \
    X(MGlyph, "mglyph") \
    X(Mi, "mi") \
    X(Mn, "mn") \
    X(Mo, "mo") \
    X(Ms, "ms") \
    X(MText, "mtext") \
    X(Nav, "nav") \
    X(Nobr, "nobr") \
    X(Noembed, "noembed") \
    X(Noframes, "noframes") \
    X(Noscript, "noscript") \
    X(Object, "object") \
    X(Ol, "ol") \
    X(Optgroup, "optgroup") \
    X(Option, "option") \
    X(P, "p") \
    X(Param, "param") \
    X(Plaintext, "plaintext") \
    X(Pre, "pre") \
    X(Rb, "rb") \
    X(Rp, "rp") \
    X(Rt, "rt") \
    X(Rtc, "rtc") \
    X(Ruby, "ruby") \
    X(S, "s") \
    X(Script, "script") \
    X(Section, "section") \
    X(Select, "select") \
    X(Small, "small") \
    X(Source, "source") \
    X(Span, "span") \
    X(Strike, "strike") \
    X(Strong, "strong") \
    X(Style, "style") \
    X(Sub, "sub") \
    X(Summary, "summary") \
    X(Sup, "sup") \
    X(Svg, "svg") \
    X(Table, "table") \
    X(Tbody, "tbody") \
    X(Td, "td") \
    X(Template, "template") \
    X(Textarea, "textarea") \
    X(Tfoot, "tfoot") \
    X(Th, "th") \
    X(Thead, "thead") \
    X(Title, "title") \
    X(Tr, "tr") \
    X(Track, "track") \
    X(Tt, "tt") \
    X(U, "u") \
    X(Ul, "ul") \
    X(Var, "var") \
    X(Wbr, "wbr") \
    X(Xmp, "xmp")
// clang-format on

enum Tag : uint32_t {
#define QUILLORA_TAG_ENUM(id, text) id,
    QUILLORA_HTML_TAGS(QUILLORA_TAG_ENUM)
#undef QUILLORA_TAG_ENUM
        KnownTagCount
};

inline constexpr std::string_view knownSpellings[] = {
#define QUILLORA_TAG_TEXT(id, text) text,
    QUILLORA_HTML_TAGS(QUILLORA_TAG_TEXT)
#undef QUILLORA_TAG_TEXT
};

enum class Ns : uint8_t { Html, Svg, MathMl };

// What the parser and the writer know of an HTML element by its name.
enum TagTrait : uint8_t {
    SpecialTrait = 1,  // "special" to the tree builder
    ScopeEndTrait = 2,  // ends "in scope"
    VoidTrait = 4,  // written without content or end tag
    RawTextTrait = 8,  // its text is read and written as it is
    LeadingNewlineTrait = 16,  // the parser drops a line feed right after its start tag
    PlainStartTrait = 32,  // its start tag looks at no open element (formatting, void, span)
};

namespace detail {
constexpr std::array<uint8_t, KnownTagCount> tagTraits()
{
    std::array<uint8_t, KnownTagCount> t{};
    for (const Tag tag :
         {Address,    Applet,  Area,   Article,  Aside,  Base,     Basefont, Bgsound,  Blockquote, Body,  Br,    Button,
          Caption,    Center,  Col,    Colgroup, Dd,     Details,  Dir,      Div,      Dl,         Dt,    Embed, Fieldset,
          Figcaption, Figure,  Footer, Form,     Frame,  Frameset, H1,       H2,       H3,         H4,    H5,    H6,
          Head,       Header,  Hgroup, Hr,       Html,   Iframe,   Img,      Input,    Keygen,     Li,    Link,  Listing,
          Main,       Marquee, Menu,   Meta,     Nav,    Noembed,  Noframes, Noscript, Object,     Ol,    P,     Param,
          Plaintext,  Pre,     Script, Section,  Select, Source,   Style,    Summary,  Table,      Tbody, Td,    Template,
          Textarea,   Tfoot,   Th,     Thead,    Title,  Tr,       Track,    Ul,       Wbr,        Xmp})
        t[tag] |= SpecialTrait;
    for (const Tag tag : {Applet, Caption, Html, Table, Td, Th, Marquee, Object, Template})
        t[tag] |= ScopeEndTrait;
    for (const Tag tag : {Area, Base, Basefont, Bgsound, Br, Col, Embed, Frame, Hr, Img, Input, Keygen, Link, Meta, Param,
                          Source, Track, Wbr})
        t[tag] |= VoidTrait;
    for (const Tag tag : {Style, Script, Xmp, Iframe, Noembed, Noframes, Plaintext})
        t[tag] |= RawTextTrait;
    for (const Tag tag : {Pre, Textarea, Listing})
        t[tag] |= LeadingNewlineTrait;
    for (const Tag tag : {A, B,    Big, Code,  Em,  Font,   I,   S,     Small, Strike, Strong, Tt,
                          U, Area, Br,  Embed, Img, Keygen, Wbr, Input, Param, Source, Track,  Span})
        t[tag] |= PlainStartTrait;
    return t;
}
inline constexpr std::array<uint8_t, KnownTagCount> traits = tagTraits();

// A name of at most eight characters as a number (names hold no NUL, so
// that the zeros after it tell the length).
constexpr uint64_t shortKey(std::string_view name)
{
    uint64_t key = 0;
    for (size_t i = 0; i < name.size(); ++i)
        key |= uint64_t(static_cast<unsigned char>(name[i])) << (8 * i);
    return key;
}

// The known names of at most eight characters (nearly all) by their key:
// id + 1 per slot, 0 free.
struct ShortNames {
    static constexpr size_t Slots = 512;
    std::array<uint64_t, Slots> keys{};
    std::array<uint16_t, Slots> ids{};
    static constexpr size_t slotOf(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 55); }
    // The id of a name of at most eight characters, or -1.
    constexpr int find(std::string_view name) const
    {
        const uint64_t key = shortKey(name);
        for (size_t at = slotOf(key); ids[at]; at = (at + 1) & (Slots - 1))
            if (keys[at] == key)
                return ids[at] - 1;
        return -1;
    }
};
constexpr ShortNames shortNames()
{
    ShortNames table;
    for (uint32_t i = 0; i < KnownTagCount; ++i) {
        if (knownSpellings[i].size() > sizeof(uint64_t))
            continue;
        const uint64_t key = shortKey(knownSpellings[i]);
        size_t at = ShortNames::slotOf(key);
        while (table.ids[at])
            at = (at + 1) & (ShortNames::Slots - 1);
        table.ids[at] = uint16_t(i + 1);
        table.keys[at] = key;
    }
    return table;
}
inline constexpr ShortNames knownShortNames = shortNames();
}  // namespace detail

// Memory for the parser's large arrays: a block of 2 MB or more is asked
// for in huge pages, where the system has them (the pages of a large text's
// tree are then taken over a few hundred times faster), and kept for the
// thread's next parse; smaller blocks are ordinary ones.
void *allocateLarge(size_t bytes);
void freeLarge(void *block, size_t bytes);
// Gives back to the system the large blocks this thread keeps beyond what
// it used since the last call (at the end of each normalisation).
void trimLargeBlocks();
// Asks for huge pages for what lies in [block, block + bytes) of a fresh
// buffer of 4 MB or more (the whole 2 MB pages in it).
void preferHugePages(void *block, size_t bytes);

template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U> &)
    {
    }
    T *allocate(size_t n) { return static_cast<T *>(allocateLarge(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { freeLarge(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeAllocator<U> &) const
    {
        return true;
    }
};

using Characters = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

// An attribute as the tokenizer reads it.
struct Attribute {
    std::string name;  // ASCII letters in lower case
    std::string value;
};

struct Node {
    enum class Type : uint8_t { Element, Text, Comment };
    Type type = Type::Element;
    Ns ns = Ns::Html;
    // An HTML integration point: MathML annotation-xml with an HTML
    // encoding, SVG foreignObject, desc and title.
    bool integrationPoint = false;
    bool fostered = false;  // put in front of a table
    uint32_t tag = 0;
    // Nodes by number (Tree::at; 0 for none).
    uint32_t self = 0;
    uint32_t parent = 0;
    uint32_t first = 0;  // the first child
    uint32_t prev = 0;  // the sibling before; the first child's is the last child
    uint32_t next = 0;
    // A text's or comment's characters (in Tree::characters, with room for
    // capacity), or an element's attributes (in Tree::attributes).
    uint32_t begin = 0;
    uint32_t length = 0;
    uint32_t capacity = 0;
    int32_t stackIndex = -1;  // while the parser has it open
    int32_t listIndex = -1;  // while among the parser's active formatting elements

    bool is(Tag t) const { return type == Type::Element && ns == Ns::Html && tag == t; }
    bool isHtml() const { return type == Type::Element && ns == Ns::Html; }
    // Whether it is an HTML element with the trait.
    bool has(TagTrait trait) const { return isHtml() && tag < KnownTagCount && (detail::traits[tag] & trait); }
};

// An element's attribute: name and value in Tree::characters.
struct TreeAttribute {
    uint32_t nameBegin, nameLength, valueBegin, valueLength;
};

// An open-addressing table from hashes to values (a name's number, a
// position), three quarters full at most. Entries are found by the hash's upper 32 bits
// and told apart by same(value); they are never removed, only given another
// value. (Eight bytes a slot: large tables stay in the caches longer.)
class HashIndex {
public:
    static constexpr uint32_t None = UINT32_MAX;

    // The slot of the entry with this hash that same(value) accepts: its
    // value, or None for a free slot where such an entry would go.
    template <typename Same>
    uint32_t &find(uint64_t hash, Same same)
    {
        if (m_slots.empty()) {
            m_slots.assign(64, Slot{});
            ++m_moves;
        }
        const uint32_t key = uint32_t(hash >> 32);
        const size_t mask = m_slots.size() - 1;
        for (size_t at = key & mask;; at = (at + 1) & mask) {
            Slot &slot = m_slots[at];
            if (slot.value == None) {
                slot.key = key;
                return slot.value;
            }
            if (slot.key == key && same(slot.value))
                return slot.value;
        }
    }
    // To call once a free slot that find gave has its value.
    void added()
    {
        if (++m_used * 4 > m_slots.size() * 3)
            grow();
    }
    void clear()
    {
        m_slots.clear();
        m_used = 0;
        ++m_moves;
    }
    bool empty() const { return m_used == 0; }
    // Counts the times the slots moved (a slot found stays where it is until then).
    size_t moves() const { return m_moves; }
    // Room for entries entries without growing again.
    void reserve(size_t entries)
    {
        while (m_slots.size() * 3 < entries * 4)
            grow();
    }

private:
    struct Slot {
        uint32_t key = 0;
        uint32_t value = None;
    };
    [[gnu::cold]] void grow()
    {
        std::vector<Slot, LargeAllocator<Slot>> old(std::max<size_t>(64, m_slots.size() * 2));
        old.swap(m_slots);
        ++m_moves;
        const size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.value == None)
                continue;
            size_t at = slot.key & mask;
            while (m_slots[at].value != None)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }
    std::vector<Slot, LargeAllocator<Slot>> m_slots;
    size_t m_used = 0;
    size_t m_moves = 0;
};

// The names of one tree: the known ones first, then each other name once.
class Names {
public:
    // The text's length: a text of many names gets room for them at once.
    void expect(size_t textLength) { m_expected = textLength; }
    uint32_t id(std::string_view lowerCaseName)
    {
        if (lowerCaseName.size() <= sizeof(uint64_t)) {
            if (const int known = detail::knownShortNames.find(lowerCaseName); known >= 0)
                return uint32_t(known);
        }
        return otherId(lowerCaseName);
    }
    std::string_view spelling(uint32_t id) const
    {
        if (id < KnownTagCount)
            return known(id);
        const auto [begin, length] = m_other[id - KnownTagCount];
        return {m_characters.data() + begin, length};
    }
    size_t count() const { return KnownTagCount + m_other.size(); }
    static std::string_view known(uint32_t id) { return knownSpellings[id]; }

private:
    // The id of a name that is not a known one of eight characters or less.
    uint32_t otherId(std::string_view lowerCaseName);
    HashIndex m_index;  // of the other names, by their number
    size_t m_expected = 0;
    std::vector<std::pair<uint32_t, uint32_t>, LargeAllocator<std::pair<uint32_t, uint32_t>>>
        m_other;  // begin and length in m_characters
    Characters m_characters;
};

struct Tree {
    Names names;
    Node *root = nullptr;  // the <html> element the text's nodes are put into
    // The parser moved or re-parented nodes (misnested formatting, content
    // put in front of a table, a form closed around open elements): a tree
    // that its written form may not read back as.
    bool restructured = false;
    Characters characters;  // of texts, comments and attributes
    std::vector<TreeAttribute, LargeAllocator<TreeAttribute>> attributes;

    Tree() = default;
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree()
    {
        for (const auto &[block, bytes] : m_slabs)
            freeLarge(block, bytes);
    }

    // The text's length: a large text's nodes come in large slabs from the
    // start (about a node every eight characters).
    void expect(size_t textLength) { m_expectedChunks = std::min<size_t>(MostSlabChunks, textLength / 8 / ChunkSize); }

    Node *make(Node::Type type)
    {
        if (m_free == m_chunkEnd)
            newChunk();
        // (Ids count up as nodes are made: chunk k holds those from k * ChunkSize + 1.)
        Node *n = new (m_free++) Node;
        n->self = ++m_made;
        n->type = type;
        return n;
    }

    Node *at(uint32_t id) const { return id ? m_chunks[(id - 1) >> ChunkShift] + ((id - 1) & (ChunkSize - 1)) : nullptr; }
    Node *parent(const Node *n) const { return at(n->parent); }
    Node *first(const Node *n) const { return at(n->first); }
    Node *next(const Node *n) const { return at(n->next); }
    Node *lastChild(const Node *n) const { return n->first ? at(at(n->first)->prev) : nullptr; }
    Node *previousSibling(const Node *n) const
    {
        const Node *p = parent(n);
        return p && p->first == n->self ? nullptr : at(n->prev);
    }

    // Takes n out of its parent's children.
    void detach(Node *n)
    {
        Node *p = parent(n);
        if (!p)
            return;
        if (p->first == n->self) {
            p->first = n->next;
            if (n->next)
                at(n->next)->prev = n->prev;  // the last child
        } else {
            at(n->prev)->next = n->next;
            at(n->next ? n->next : p->first)->prev = n->prev;
        }
        n->parent = n->prev = n->next = 0;
    }

    // Puts n into p, before `before` (at the end when null).
    void insert(Node *p, Node *before, Node *n)
    {
        detach(n);
        n->parent = p->self;
        if (before) {
            n->next = before->self;
            n->prev = before->prev;
            if (p->first == before->self)
                p->first = n->self;
            else
                at(before->prev)->next = n->self;
            before->prev = n->self;
        } else if (!p->first) {
            p->first = n->self;
            n->prev = n->self;
            n->next = 0;
        } else {
            Node *head = at(p->first);
            at(head->prev)->next = n->self;
            n->prev = head->prev;
            n->next = 0;
            head->prev = n->self;
        }
    }

    std::string_view data(const Node *n) const { return {characters.data() + n->begin, n->length}; }
    void appendData(Node *n, std::string_view more)
    {
        const size_t length = size_t(n->length) + more.size();
        if (n->begin + n->length == characters.size()) {
            characters.append(more);  // the last text stored grows in place
        } else if (length <= n->capacity) {
            characters.replace(n->begin + n->length, more.size(), more);
        } else {
            // Moved to the end with room to grow: appends stay linear.
            const size_t begin = characters.size();
            characters.append(characters, n->begin, n->length);
            characters.append(more);
            characters.resize(begin + 2 * length);
            n->begin = uint32_t(begin);
            n->capacity = uint32_t(2 * length);
        }
        n->length = uint32_t(length);
        n->capacity = std::max(n->capacity, n->length);
    }
    void setData(Node *n, std::string_view data)
    {
        n->begin = uint32_t(characters.size());
        n->length = n->capacity = uint32_t(data.size());
        characters.append(data);
    }

    std::span<const TreeAttribute> attributesOf(const Node *n) const { return {attributes.data() + n->begin, n->length}; }
    std::string_view name(const TreeAttribute &a) const { return {characters.data() + a.nameBegin, a.nameLength}; }
    std::string_view value(const TreeAttribute &a) const { return {characters.data() + a.valueBegin, a.valueLength}; }

private:
    static constexpr size_t ChunkShift = 12;
    static constexpr size_t ChunkSize = size_t(1) << ChunkShift;
    static constexpr size_t MostSlabChunks = 16;
    // Chunks are cut from slabs that grow with the tree (a small text's stay
    // small, a large one's come in huge pages).
    [[gnu::cold]] void newChunk()
    {
        if (m_slabLeft == 0) {
            const size_t chunks = std::min(MostSlabChunks, std::max({size_t(1), m_chunks.size(), m_expectedChunks}));
            const size_t bytes = chunks * ChunkSize * sizeof(Node);
            m_slabNext = static_cast<Node *>(allocateLarge(bytes));
            m_slabs.emplace_back(m_slabNext, bytes);
            m_slabLeft = chunks;
        }
        m_chunks.push_back(m_slabNext);
        m_free = m_slabNext;
        m_chunkEnd = m_slabNext + ChunkSize;
        m_slabNext += ChunkSize;
        --m_slabLeft;
    }
    std::vector<Node *> m_chunks;
    Node *m_free = nullptr;  // the next node of the last chunk
    Node *m_chunkEnd = nullptr;
    uint32_t m_made = 0;
    std::vector<std::pair<void *, size_t>> m_slabs;
    Node *m_slabNext = nullptr;
    size_t m_slabLeft = 0;
    size_t m_expectedChunks = 0;
};

// The text as the tokenizer reads it: line breaks as line feeds, malformed
// UTF-8 as U+FFFD (each maximal invalid sequence once, as a browser decodes).
Characters inputStream(std::string_view utf8);

// The tree text (an input stream) reads as when it is put into a <body>
// element (its innerHTML), or null when building it would take more than a
// bound linear in the text's length. keepLeadingNewline: the line feed right
// after <pre>, <textarea> and <listing> is kept as text (a page's own
// serialisation does not write the one the parser drops).
std::unique_ptr<Tree> parseFragment(std::string_view text, bool keepLeadingNewline = false);

// Whether a script's text, written between <script> and </script>, ends
// where it started: false when it ends inside "<!--<script>" (a script's
// text that ran to the end of the document there).
bool scriptTextCloses(std::string_view text);

}  // namespace HtmlNormalize::Html
