/*
 * Turns the bytes of a text file into a post. decodeText chooses UTF-16 by byte-order mark, or
 * UTF-8 with an 8-bit fallback; on the UTF-8 and 8-bit paths it rewrites every line break as CR
 * LF. makePost then takes the title from the first non-blank line or from the file name, and
 * formParagraphs wraps the rest in <p> elements. The message builders supply the window's texts.
 * isDuplicate scans the blog's stored Source values, and storePost writes the article together
 * with its categories and tags inside one transaction.
 */
#include "TextImport.h"

#include "Database.h"
#include "Error.h"
#include "PostStore.h"

#include <QFile>
#include <QStringDecoder>

namespace TextImport {

namespace {

// The line ending that joinLines writes and that makePost and the NewLine rule split on.
const QString CrLf = QStringLiteral("\r\n");

// Blanks and control characters are what a "blank" line may hold.
bool isBlank(const QString &line)
{
    // Any character above code 32 makes the line non-blank, so an empty line counts as blank.
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

// The lines of a text broken at CR LF, a lone CR or a lone LF; a break at
// the very end does not start another (empty) line.
QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Examples: "a\r\nb\rc\n" gives "a", "b", "c", and "a\n\nb" gives "a", "", "b".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start).toString();
        // A CR directly followed by LF is one break, so the LF is skipped instead of yielding an
        // extra empty line.
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line; an empty text gives no lines at all.
    if (start < n)
        lines << text.mid(start).toString();
    return lines;
}

QString joinLines(const QStringList &lines)
{
    QString text;
    // Every line gets CR LF, the last one included, so joinLines(splitLines("a\nb")) is
    // "a\r\nb\r\n".
    for (const QString &line : lines)
        text += line + CrLf;
    return text;
}

// The text up to its first NUL character.
QStringView beforeNul(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// Bytes that are not UTF-8: Windows' Western code page, the one the
// program's 8-bit texts have always been written in (Latin-1 where the
// Qt build has no converter for it).
QString decodeEightBit(QByteArrayView bytes)
{
    QStringDecoder codePage("windows-1252");
    if (codePage.isValid())
        return codePage(bytes);
    return QString::fromLatin1(bytes);
}

}  // namespace

QString readErrorText(const QString &fileName, const QString &message)
{
    return QStringLiteral("The following error occurred while reading from file ") + fileName + QStringLiteral(":\r\n")
        + message;
}

QString noTitleText(const QString &fileName)
{
    return QStringLiteral("No title found for the file: ") + fileName
        + QStringLiteral(". File is empty? \r\nSkipping it...");
}

QString duplicateQuestion(const QString &fileName)
{
    return QStringLiteral("There is another file loaded from ") + fileName
        + QStringLiteral(" already saved in the database for the current blog. Would you like to load again (duplicated) ?");
}

QString savingErrorText(const QString &message)
{
    return QStringLiteral("Error in saving file in db: ") + message;
}

QString rulesText(int postsFrom, int postsTo, int daysFrom, int daysTo)
{
    return QStringLiteral("From %1 to %2 every %3 to %4 days").arg(postsFrom).arg(postsTo).arg(daysFrom).arg(daysTo);
}

QString readyQuestion(int fileCount, const QString &blogTitle, bool wordPress, const QStringList &categories,
                      const QStringList &tags)
{
    auto names = [](const QStringList &list) {
        QString text;
        for (const QString &name : list)
            text += name + CrLf;
        return text;
    };
    QString text = QStringLiteral("You are about to import ") + QString::number(fileCount)
        + QStringLiteral(" files into the blog: ") + blogTitle + CrLf;
    if (wordPress) {
        text += categories.isEmpty() ? QStringLiteral("Categories: none\r\n")
                                     : QStringLiteral("Categories: \r\n") + names(categories);
        text += tags.isEmpty() ? QStringLiteral("Tags: none\r\n") : QStringLiteral("\r\nTags: \r\n") + names(tags);
    } else {
        text += categories.isEmpty() ? QStringLiteral("Tags: none\r\n") : QStringLiteral("Tags: \r\n") + names(categories);
    }
    return text + QStringLiteral("\r\nContinue?");
}

QString decodeText(const QByteArray &bytes)
{
    // Even a single printable byte decodes to an empty text here.
    if (bytes.size() < 2)
        return QString();
    const bool littleEndian = uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE;
    const bool bigEndian = uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF;
    if (littleEndian || bigEndian) {
        QString text;
        // The two mark bytes are excluded and a trailing odd byte is dropped, e.g. 7 bytes give 2
        // units.
        const qsizetype units = (bytes.size() - 2) / 2;
        text.reserve(units);
        const int low = littleEndian ? 0 : 1;  // offset of a unit's low byte
        for (qsizetype i = 0; i < units; ++i) {
            const uchar *unitBytes = reinterpret_cast<const uchar *>(bytes.constData()) + 2 + 2 * i;
            const char16_t unit = char16_t(unitBytes[low] | (unitBytes[1 - low] << 8));
            // A NUL unit ends the text. Line breaks on this path are kept as they are, not passed
            // through splitLines.
            if (unit == 0)
                break;
            text += QChar(unit);
        }
        return text;
    }
    QByteArrayView raw(bytes);
    // The 8-bit paths also stop at the first NUL byte, before any decoding.
    const qsizetype nul = raw.indexOf('\0');
    if (nul >= 0)
        raw = raw.first(nul);
    QStringDecoder utf8(QStringDecoder::Utf8);  // drops a leading byte-order mark
    QString text = utf8(raw);
    // A single invalid UTF-8 sequence anywhere makes the whole text decode as 8-bit.
    if (utf8.hasError())
        text = decodeEightBit(raw);
    return joinLines(splitLines(text));
}

QString readTextFile(const QString &path)
{
    QFile file(path);
    // Both open and read failures surface as Error carrying QFile's errorString.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(file.errorString());
    return decodeText(bytes);
}

QString titleFromFileName(const QString &fileName)
{
    // "notes.v2.txt" gives "notes.v2"; "README" gives an empty title.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.left(dot);
}

QString formParagraphs(const QString &text, Paragraphs paragraphs)
{
    QString body = QStringLiteral("<p>") + text + QStringLiteral("</p>");
    if (paragraphs == Paragraphs::NewLine) {
        // Each CR LF becomes a paragraph break, so "a\r\nb" gives "<p>a</p><p>b</p>".
        body.replace(CrLf, QStringLiteral("</p><p>"));
    } else {
        // Example: "a\r\n\r\nb" gives the lines "<p>a", "", "b</p>". The blank line becomes
        // "</p><p>", and the joined result is "<p>a\r\n</p><p>\r\nb</p>\r\n".
        QStringList lines = splitLines(beforeNul(body));
        for (QString &line : lines)
            if (isBlank(line))
                line = QStringLiteral("</p><p>");
        body = joinLines(lines);
    }
    // Only these exact spellings are removed. Two blank lines in a row produce
    // "</p><p>\r\n</p><p>", whose "<p>\r\n</p>" is dropped, so the result matches a single blank
    // line.
    for (const char *empty : {"<p></p>", "<P></P>", "<p>\r\n</p>", "<P>\r\n</P>"})
        body.remove(QLatin1String(empty), Qt::CaseSensitive);
    return body;
}

std::optional<Post> makePost(const QString &fileName, const QString &text, TitleFrom titleFrom, Paragraphs paragraphs)
{
    Post post;
    QString body;
    if (titleFrom == TitleFrom::FirstLine) {
        // Lines are the pieces between CR LF pairs; a final CR LF ends the
        // last line and starts none.
        QStringList lines = text.split(CrLf);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        qsizetype titleLine = 0;
        // The title is the first non-blank line exactly as it stands; it is not trimmed.
        while (titleLine < lines.size() && isBlank(lines[titleLine]))
            ++titleLine;
        // The text is empty or every line is blank, so the window reports noTitleText.
        if (titleLine == lines.size())
            return std::nullopt;
        post.title = lines[titleLine];
        // Each following line is prefixed by CR LF. "T\r\na\r\nb\r\n" gives title "T" and body
        // "\r\na\r\nb". Under NewLine this becomes "<p></p><p>a</p><p>b</p>", and the leading
        // empty paragraph is then removed.
        for (qsizetype i = titleLine + 1; i < lines.size(); ++i)
            body += CrLf + lines[i];
    } else {
        post.title = titleFromFileName(fileName);
        // With the title taken from the name, the whole text is the body.
        body = text;
    }
    post.body = formParagraphs(body, paragraphs);
    return post;
}

bool isDuplicate(int blogId, const QString &fileName)
{
    // Compared here rather than in SQL, whose case folding knows only ASCII.
    Db::Query q(QStringLiteral("select Source from articles where Blog_id = ? and Source is not null"), {blogId});
    // Every non-null Source of the blog is read, and the first case-insensitive match ends the
    // scan with true.
    q.exec();
    while (q.next())
        if (q.value(0).toString().compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int storePost(const StoredPost &post)
{
    // The commit comes only after the insert and both link helpers; an Error from any of them
    // leaves before commit.
    Db::Transaction transaction;
    Db::Query insert(
        QStringLiteral("insert into articles (Blog_id, Title, Body, PublishOn, Source) values (?, ?, ?, ?, ?)"),
        {post.blogId, post.title, post.body, post.publishOn ? Db::dateValue(*post.publishOn) : QVariant(), post.source});
    insert.exec();
    // The new row's id links the categories and tags to it.
    const int articleId = insert.lastInsertId().toInt();
    PostStore::addPostCategories(articleId, post.categories);
    PostStore::addPostTags(articleId, post.tags);
    transaction.commit();
    return articleId;
}

}  // namespace TextImport
