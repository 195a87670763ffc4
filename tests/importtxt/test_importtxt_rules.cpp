// The text-file import's rules without widgets: decoding, title and
// paragraphs, the texts of its boxes, the duplicate test and storing.
#include "Database.h"
#include "Error.h"
#include "TestSupport.h"
#include "TextImport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace TextImport;

namespace {

// Builds a byte array from int values, each narrowed to char, so values above 127 become the
// matching raw byte and zero bytes can sit inside the data instead of ending it as they would in a
// C string literal.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

}  // namespace

// Each row hands raw file bytes to decodeText and compares the whole result. Input read as UTF-16
// keeps its own line ends: a lone LF stays and no closing CR LF is added. 8-bit and UTF-8 input
// gets every CR, LF or CR LF turned into CR LF, plus one after an unended last line. Both stop at
// the first NUL. The empty and the one-byte rows decode to an empty string, so "A" does not become
// "A\r\n".
TEST(TextImportDecode, Table)
{
    struct Case {
        const char *what;
        QByteArray in;
        QString out;
    } cases[] = {
        {"empty file", QByteArray(), QString()},
        {"one byte", QByteArray("A"), QString()},
        {"UTF-16 with its mark", bytes({0xFF, 0xFE, 0x41, 0, 0x0D, 0, 0x0A, 0, 0x42, 0}), QStringLiteral("A\r\nB")},
        {"UTF-16, last odd byte ignored", bytes({0xFF, 0xFE, 0x41, 0, 0x0D, 0, 0x0A, 0, 0x42, 0, 0x43}),
         QStringLiteral("A\r\nB")},
        {"UTF-16 keeps a lone LF", bytes({0xFF, 0xFE, 0x41, 0, 0x0A, 0, 0x42, 0}), QStringLiteral("A\nB")},
        {"UTF-16 ends at NUL", bytes({0xFF, 0xFE, 0x41, 0, 0, 0, 0x42, 0}), QStringLiteral("A")},
        {"UTF-16 beyond the BMP", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"UTF-16 big-endian", bytes({0xFE, 0xFF, 0, 0x41, 0, 0x0D, 0, 0x0A, 0, 0xE9, 0x30, 0x42}),
         QString::fromUtf8("A\r\n\xC3\xA9\xE3\x81\x82")},
        {"UTF-16 big-endian, last odd byte ignored, ends at NUL",
         bytes({0xFE, 0xFF, 0, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0, 0, 0, 0x42, 0x43}), QString::fromUtf8("A\xF0\x9F\x98\x80")},
        {"lone LF line ends", QByteArray("one\ntwo\n"), QStringLiteral("one\r\ntwo\r\n")},
        {"lone CR line ends, last line unended", QByteArray("one\rtwo"), QStringLiteral("one\r\ntwo\r\n")},
        {"mixed ends and an empty line", QByteArray("a\r\n\nb\r"), QStringLiteral("a\r\n\r\nb\r\n")},
        {"text ends at a NUL byte", QByteArray("ab\0cd", 5), QStringLiteral("ab\r\n")},
        {"UTF-8 without a mark", QByteArray("caf\xC3\xA9\r\n"), QStringLiteral("caf\u00e9\r\n")},
        {"UTF-8 mark dropped", QByteArray("\xEF\xBB\xBFTitle\r\n"), QStringLiteral("Title\r\n")},
        {"8-bit text of the Western code page", QByteArray("caf\xE9 \x80\r\n"), QStringLiteral("caf\u00e9 \u20ac\r\n")},
    };
    // EXPECT rather than ASSERT lets every row run after one fails, and the streamed label names
    // the failing row.
    for (const Case &c : cases)
        EXPECT_EQ(decodeText(c.in), c.out) << c.what;
}

TEST(TextImportRead, ReadsFilesAndNamesTheReasonOfAFailure)
{
    TestSupport::Sandbox box(false);
    QFile f(box.file(QStringLiteral("a.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A lone LF and no final line end are written; the expected "x\r\ny\r\n" shows readTextFile
    // applies the same line-end rules as decodeText's 8-bit rows.
    f.write("x\ny");
    f.close();
    EXPECT_EQ(readTextFile(f.fileName()), QStringLiteral("x\r\ny\r\n"));
    // A try block instead of EXPECT_THROW so the caught Error's message can be checked; FAIL() is
    // reached only when readTextFile returns normally for the missing file.
    try {
        readTextFile(box.file(QStringLiteral("missing.txt")));
        FAIL() << "no error for a missing file";
    } catch (const Error &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    // A folder cannot be read as a file either.
    EXPECT_THROW(readTextFile(box.path()), Error);
    // The file name goes into a fixed lead-in, then a CR LF, then the reason word for word.
    EXPECT_EQ(readErrorText(QStringLiteral("a.txt"), QStringLiteral("No such file")),
              QStringLiteral("The following error occurred while reading from file a.txt:\r\nNo such file"));
}

// With FirstLine the title is the first line that is not blank, kept with its leading spaces, and
// a text with no such line yields no post; a lone LF does not end that line. With FileName the
// title is the name up to its last dot, or empty without a dot, and even an empty text yields a
// post. NewLine makes each non-empty remaining line a paragraph and drops empty paragraphs in
// either tag case.
TEST(TextImportPost, TitleAndParagraphRules)
{
    const QString file = QStringLiteral("Title\r\n\r\nPara one\r\nstill one\r\n\r\nPara two\r\n");
    struct Case {
        const char *what;
        QString name, text;
        TitleFrom title;
        Paragraphs paragraphs;
        std::optional<Post> expected;
    } cases[] = {
        {"first line, new line", "a.txt", file, TitleFrom::FirstLine, Paragraphs::NewLine,
         Post{"Title", "<p>Para one</p><p>still one</p><p>Para two</p>"}},
        {"first line, new empty line", "a.txt", file, TitleFrom::FirstLine, Paragraphs::EmptyLine,
         Post{"Title", "<p>\r\nPara one\r\nstill one\r\n</p><p>\r\nPara two</p>\r\n"}},
        {"leading blank lines; the title keeps its own blanks", "a.txt", "\r\n \t\r\n  My title\r\nText\r\n",
         TitleFrom::FirstLine, Paragraphs::NewLine, Post{"  My title", "<p>Text</p>"}},
        {"first line of a blank file", "a.txt", " \r\n\t\r\n", TitleFrom::FirstLine, Paragraphs::NewLine, std::nullopt},
        {"first line of an empty file", "a.txt", "", TitleFrom::FirstLine, Paragraphs::EmptyLine, std::nullopt},
        {"a lone LF keeps two lines in the title", "a.txt", "One\nTwo\r\nBody", TitleFrom::FirstLine, Paragraphs::NewLine,
         Post{"One\nTwo", "<p>Body</p>"}},
        {"file name up to the last dot", "report.final.txt", "Body\r\n", TitleFrom::FileName, Paragraphs::NewLine,
         Post{"report.final", "<p>Body</p>"}},
        {"file name without a dot", "README", "", TitleFrom::FileName, Paragraphs::NewLine, Post{"", ""}},
        {"empty file by name, new empty line", "e.txt", "", TitleFrom::FileName, Paragraphs::EmptyLine, Post{"e", "\r\n"}},
        {"upper-case empty paragraphs of the text go too", "a.txt", "<P></P>x", TitleFrom::FileName, Paragraphs::NewLine,
         Post{"a", "<p>x</p>"}},
    };
    for (const Case &c : cases) {
        // In the EmptyLine row a blank line closes one paragraph and opens the next, while line
        // ends inside a paragraph are kept. An empty text by name gives just "\r\n", with no tags
        // left.
        const std::optional<Post> post = makePost(c.name, c.text, c.title, c.paragraphs);
        // ASSERT, not EXPECT: when the presences differ, the lines below would read an empty
        // optional, so the test stops at that row.
        ASSERT_EQ(post.has_value(), c.expected.has_value()) << c.what;
        if (post) {
            EXPECT_EQ(post->title, c.expected->title) << c.what;
            EXPECT_EQ(post->body, c.expected->body) << c.what;
        }
    }
}

// rulesText puts its four numbers into the sentence in argument order. readyQuestion writes "none"
// for an empty list when its flag is true, and otherwise each item on its own line followed by a
// blank line. With the flag false no Categories part is written, and the fourth argument's items
// appear under Tags.
TEST(TextImportTexts, BoxesAndQuestion)
{
    EXPECT_EQ(rulesText(1, 3, 2, 5), QStringLiteral("From 1 to 3 every 2 to 5 days"));
    EXPECT_EQ(noTitleText(QStringLiteral("e.txt")),
              QStringLiteral("No title found for the file: e.txt. File is empty? \r\nSkipping it..."));
    EXPECT_EQ(readyQuestion(2, QStringLiteral("My blog"), true, {}, {}),
              QStringLiteral("You are about to import 2 files into the blog: My blog\r\n"
                             "Categories: none\r\nTags: none\r\n\r\nContinue?"));
    EXPECT_EQ(readyQuestion(1, QStringLiteral("B"), true, {QStringLiteral("News"), QStringLiteral("Tech")},
                            {QStringLiteral("t1")}),
              QStringLiteral("You are about to import 1 files into the blog: B\r\n"
                             "Categories: \r\nNews\r\nTech\r\n\r\nTags: \r\nt1\r\n\r\nContinue?"));
    EXPECT_EQ(readyQuestion(3, QStringLiteral("B"), false, {QStringLiteral("x")}, {}),
              QStringLiteral("You are about to import 3 files into the blog: B\r\nTags: \r\nx\r\n\r\nContinue?"));
}

// Each test opens a fresh sandbox database; TearDown closes every connection before the fixture
// and its sandbox member are destroyed.
class TextImportStore : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }
    void TearDown() override { Db::closeAll(); }
    static int count(const char *sql) { return Db::scalar(QString::fromLatin1(sql)).toInt(); }

    TestSupport::Sandbox box;
};

TEST_F(TextImportStore, StoresThePostWithItsRowsAndFindsDuplicatesPerBlog)
{
    StoredPost post;
    post.blogId = 7;
    // The quote, semicolon and SQL words come back unchanged, so the title reaches the table as a
    // bound value and not as statement text.
    post.title = QStringLiteral("T'itle; drop table articles");
    post.body = QStringLiteral("<p>x</p>");
    post.publishOn = QDate(2026, 3, 10);
    // The upper-case accented letter is looked up below in lower case with an upper-case
    // extension, so the duplicate test ignores case beyond ASCII letters too.
    post.source = QStringLiteral("Caf\u00c9.txt");
    post.categories = {QStringLiteral("News"), QStringLiteral("Tech")};
    post.tags = {QStringLiteral("a"), QStringLiteral("b")};
    const int id = storePost(post);
    ASSERT_GT(id, 0);

    Db::Query q(QStringLiteral("select Blog_id, Title, Body, PublishOn, Source, Status from articles where Article_id = ?"),
                {id});
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    EXPECT_EQ(q.value(1).toString(), post.title);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("2026-03-10"));
    EXPECT_EQ(q.value(4).toString(), post.source);
    // StoredPost sets no status, so the row carries the table's default.
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("N")) << "the column's default";
    // Ordering the inner select by rowid makes group_concat list categories in insertion order,
    // which is the order of post.categories.
    Db::Query c(
        QStringLiteral(
            "select group_concat(category, ',') from (select category from categories where post_id = ? order by rowid)"),
        {id});
    c.exec();
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.value(0).toString(), QStringLiteral("News,Tech"));
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from tags where post_id = ?"), {id}).toInt(), 2);

    // The same struct, stored again with no date and no lists, makes a second article whose
    // PublishOn must be NULL, not an empty text.
    post.publishOn.reset();
    post.categories.clear();
    post.tags.clear();
    const int undated = storePost(post);
    EXPECT_TRUE(Db::scalar(QStringLiteral("select PublishOn from articles where Article_id = ?"), {undated}).isNull());

    EXPECT_TRUE(isDuplicate(7, QStringLiteral("caf\u00e9.TXT"))) << "compared without regard to case";
    EXPECT_FALSE(isDuplicate(8, QStringLiteral("caf\u00e9.txt"))) << "another blog";
    EXPECT_FALSE(isDuplicate(7, QStringLiteral("other.txt")));
}

TEST_F(TextImportStore, AFailedRowStoresNothingOfThePost)
{
    // Without the tags table the post's tag row cannot be written: storePost must throw, and the
    // zero counts show the article and its category were not kept either.
    Db::Query(QStringLiteral("drop table tags")).exec();
    StoredPost post;
    post.blogId = 1;
    post.title = QStringLiteral("t");
    post.source = QStringLiteral("t.txt");
    post.categories = {QStringLiteral("News")};
    post.tags = {QStringLiteral("a")};
    EXPECT_THROW(storePost(post), Error);
    EXPECT_EQ(count("select count(*) from articles"), 0);
    EXPECT_EQ(count("select count(*) from categories"), 0);
}
