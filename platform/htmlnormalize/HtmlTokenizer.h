#pragma once

// HTML's tokenizer: the text of a document as start and end tags, comments
// and runs of characters, read the way browsers read it. Internal to the
// normaliser.

#include "HtmlTree.h"

#include <string>
#include <string_view>
#include <vector>

namespace HtmlNormalize::Html {

struct Token {
    enum class Kind : uint8_t { Characters, StartTag, EndTag, Comment, EndOfFile };
    Kind kind = Kind::EndOfFile;
    uint32_t tag = 0;
    bool selfClosing = false;
    // The tag's attributes: the first attributeCount (the vector keeps its
    // strings for the next tag).
    std::vector<Attribute, LargeAllocator<Attribute>> attributes;
    size_t attributeCount = 0;
    Characters text;  // the characters, or the comment's text
    bool mayHaveNul = false;  // whether the characters may hold a NUL

    bool isStart(Tag t) const { return kind == Kind::StartTag && tag == t; }
    bool isEnd(Tag t) const { return kind == Kind::EndTag && tag == t; }
    const Attribute *attribute(std::string_view name) const
    {
        for (size_t i = 0; i < attributeCount; ++i)
            if (attributes[i].name == name)
                return &attributes[i];
        return nullptr;
    }
};

class Tokenizer {
public:
    enum class State : uint8_t {
        Data,
        Rcdata,
        Rawtext,
        ScriptData,
        Plaintext,
        TagOpen,
        EndTagOpen,
        TagName,
        RcdataLessThan,
        RcdataEndTagOpen,
        RcdataEndTagName,
        RawtextLessThan,
        RawtextEndTagOpen,
        RawtextEndTagName,
        ScriptDataLessThan,
        ScriptDataEndTagOpen,
        ScriptDataEndTagName,
        ScriptDataEscapeStart,
        ScriptDataEscapeStartDash,
        ScriptDataEscaped,
        ScriptDataEscapedDash,
        ScriptDataEscapedDashDash,
        ScriptDataEscapedLessThan,
        ScriptDataEscapedEndTagOpen,
        ScriptDataEscapedEndTagName,
        ScriptDataDoubleEscapeStart,
        ScriptDataDoubleEscaped,
        ScriptDataDoubleEscapedDash,
        ScriptDataDoubleEscapedDashDash,
        ScriptDataDoubleEscapedLessThan,
        ScriptDataDoubleEscapeEnd,
        BeforeAttributeName,
        AttributeName,
        AfterAttributeName,
        BeforeAttributeValue,
        AttributeValueDoubleQuoted,
        AttributeValueSingleQuoted,
        AttributeValueUnquoted,
        AfterAttributeValueQuoted,
        SelfClosingStartTag,
        BogusComment,
        MarkupDeclarationOpen,
        CommentStart,
        CommentStartDash,
        Comment,
        CommentLessThan,
        CommentLessThanBang,
        CommentLessThanBangDash,
        CommentLessThanBangDashDash,
        CommentEndDash,
        CommentEnd,
        CommentEndBang,
        CdataSection,
        CdataSectionBracket,
        CdataSectionEnd,
    };

    // foreignContent(context): whether the tree builder is in foreign
    // content, where a CDATA section is read.
    Tokenizer(std::string_view text, Names &names, bool (*foreignContent)(const void *), const void *context);

    // The next token (valid until the next call). Characters come in runs;
    // a run ends before every '<'.
    Token &next()
    {
        m_done = false;
        // The text of the last token: a run of characters is read into it
        // (one ends before every tag and comment, which find it empty).
        m_token.text.clear();
        // A tag that ends with its name is read at once.
        if (m_state == State::Data && peek() == '<') {
            ++m_pos;
            if (!tagAtOnce())
                --m_pos;
            else if (m_done)
                return m_token;
        }
        return readToken();
    }
    void setState(State state) { m_state = state; }

private:
    int peek(size_t ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? static_cast<unsigned char>(m_text[m_pos + ahead]) : -1;
    }
    Token &readToken();
    void startTag(bool end);
    bool tagAtOnce();
    void startAttribute();
    void endAttributeName();
    std::string_view nameAt(bool attribute, bool &upper);
    void nameRun(std::string &name, bool attribute);
    void dropRepeatedAttributes();
    std::string &value() { return *m_value; }
    void emitTag(std::string_view name);
    void emitComment();
    bool emitCharacters();
    void emitEndOfFile();
    bool appropriateEndTag() const;
    // Reads the character reference at m_pos (after its '&') into out.
    template <typename Text>
    void characterReference(Text &out, bool inAttribute);
    void markupDeclaration();
    // A raw text end tag name (RCDATA, RAWTEXT, script data, escaped
    // script data): the tag when it is the appropriate one, else back to
    // text in textState.
    void rawEndTagName(State textState);

    std::string_view m_text;
    size_t m_pos = 0;
    State m_state = State::Data;
    Names &m_names;
    bool (*m_foreignContent)(const void *);
    const void *m_context;
    Token m_token;
    bool m_done = false;
    bool m_endTag = false;
    bool m_charsHaveNul = false;  // whether the run of characters read so far may hold a NUL
    std::string m_name;  // the tag's name being read
    std::string m_buffer;  // the temporary buffer of raw end tags and script escapes
    Characters m_comment;
    std::string m_dropped;  // the value of a repeated attribute
    std::string *m_value = &m_dropped;
    // A tag with many attributes drops its repeated names when it ends, all
    // at once (see dropRepeatedAttributes).
    bool m_manyAttributes = false;
    struct NameKey {
        uint32_t hash;
        uint32_t index;
    };
    std::vector<NameKey, LargeAllocator<NameKey>> m_keys, m_sorted;
    std::vector<uint32_t, LargeAllocator<uint32_t>> m_counts;
    std::vector<uint8_t, LargeAllocator<uint8_t>> m_drop;
    uint32_t m_lastStartTag = UINT32_MAX;
};

}  // namespace HtmlNormalize::Html
