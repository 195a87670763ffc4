#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// What the text-file import does, without widgets: reading a file into text,
// finding the title and forming the paragraphs of the post, the duplicate
// test and storing a post with its categories, tags and date.
namespace TextImport {

// Where the post's title comes from (the positions of " Article Title is ").
enum class TitleFrom { FileName = 0, FirstLine = 1 };
// What starts a new paragraph (the positions of " Start new paragraph on ").
enum class Paragraphs { EmptyLine = 0, NewLine = 1 };

// The texts the window shows.
QString readErrorText(const QString &fileName, const QString &message);
QString noTitleText(const QString &fileName);
QString duplicateQuestion(const QString &fileName);
QString savingErrorText(const QString &message);
// "From 1 to 3 every 2 to 5 days".
QString rulesText(int postsFrom, int postsTo, int daysFrom, int daysTo);
// The "Ready?" question before a run. categories are the names chosen with
// the first picker button (WordPress categories, or the tags of any other
// blog), tags those of the second (WordPress blogs only).
QString readyQuestion(int fileCount, const QString &blogTitle, bool wordPress, const QStringList &categories,
                      const QStringList &tags);

// The text of a file's bytes. Fewer than 2 bytes give an empty text. A file
// that starts with FF FE is UTF-16 little-endian, one that starts with FE FF
// UTF-16 big-endian (either way a last odd byte is ignored,
// the text ends at a NUL, line breaks stay as they are). Any other file is
// UTF-8 when it is valid UTF-8 (a UTF-8 byte-order mark is dropped) and text
// of the local 8-bit code page otherwise; its lines, broken at CR LF, a lone
// CR or a lone LF, come back each ended by CR LF, and it ends at a NUL byte.
QString decodeText(const QByteArray &bytes);

// The text of a file (see decodeText). Throws Error with the system's
// reason when the file cannot be opened or read.
QString readTextFile(const QString &path);

// The title of a post named after its file: the name up to its last "."
// (empty when it has none).
QString titleFromFileName(const QString &fileName);

struct Post {
    QString title;
    QString body;  // HTML, before the editor's normalisation
};

// The post made of one file's text; nothing when the title is to come from
// the first line and the text has no line that is not blank.
std::optional<Post> makePost(const QString &fileName, const QString &text, TitleFrom titleFrom, Paragraphs paragraphs);
// The paragraphs of a body text, as the window forms them: "<p>" + text +
// "</p>", paragraphs broken by the chosen rule, empty paragraphs removed.
QString formParagraphs(const QString &text, Paragraphs paragraphs);

// Whether the blog has a post imported from a file of this name (compared
// without regard to case).
bool isDuplicate(int blogId, const QString &fileName);

// A new post of the blog with Source = fileName, in one transaction with
// its rows in categories and tags (in list order); the post's Article_id.
// Throws Error with the database's message; nothing is stored then.
struct StoredPost {
    int blogId = 0;
    QString title;
    QString body;
    std::optional<QDate> publishOn;
    QString source;
    QStringList categories;
    QStringList tags;
};
int storePost(const StoredPost &post);

}  // namespace TextImport
