/*
 * Holds the post editor's storage rules: the counter and message texts, the decision on leaving a
 * changed post, and the rows of the tags and categories tables keyed by post id. Stored category
 * names are matched to the blog's tree nodes without regard to case under the current locale, and
 * rows with no matching node are deleted only when the tree came from the blog. Every statement
 * runs through Db::Query with bound values.
 */
#include "PostStore.h"

#include "Database.h"
#include "HtmlNormalize.h"
#include "WpCategory.h"

#include <QLocale>
#include <algorithm>

namespace PostStore {

QString counterText(int recNo, int count)
{
    // A negative record number shows as 0, e.g. recNo -1 with 5 posts gives "Article 0 of 5".
    return QStringLiteral("Article ") + QString::number(recNo < 0 ? 0 : recNo) + QStringLiteral(" of ")
        + QString::number(count);
}

QString deletedText(const QString &title)
{
    return QStringLiteral("Post \"") + title + QStringLiteral("\" has been deleted");
}

QString deleteTagsErrorText(const QString &message)
{
    return QStringLiteral("Unable to delete tags for the currrent post: ") + message;
}

QString refreshErrorText(const QString &message)
{
    return QStringLiteral("Unable To refresh categories: ") + message;
}

bool bodyDiffers(const QString &storedBody, const QString &editorHtml)
{
    // An exact match needs no normalisation; otherwise the stored body counts as unchanged when
    // its HtmlNormalize form equals the editor's HTML, which is compared as given.
    if (storedBody.compare(editorHtml, Qt::CaseSensitive) == 0)
        return false;
    return HtmlNormalize::normalize(storedBody).compare(editorHtml, Qt::CaseSensitive) != 0;
}

Leave leaveDecision(RowMode mode, bool fieldsSet, const QString &storedBody, const QString &editorHtml)
{
    return leaveDecision(mode, fieldsSet, bodyDiffers(storedBody, editorHtml));
}

Leave leaveDecision(RowMode mode, bool fieldsSet, bool bodyDiffers)
{
    // A changed body asks in every mode, even while browsing; other edited fields save only
    // outside Browse mode.
    if (bodyDiffers)
        return Leave::Ask;
    return (mode != RowMode::Browse && fieldsSet) ? Leave::Save : Leave::Nothing;
}

bool isChanged(RowMode mode, bool fieldsSet, const QString &storedBody, const QString &editorHtml)
{
    return leaveDecision(mode, fieldsSet, storedBody, editorHtml) != Leave::Nothing;
}

void deletePostTags(int articleId)
{
    Db::Query(QStringLiteral("delete from tags where post_id = ?"), {articleId}).exec();
}

void deletePostRow(int blogId, int articleId)
{
    Db::Query(QStringLiteral("delete from articles where blog_id = ? and article_id = ?"), {blogId, articleId}).exec();
}

std::optional<QString> tagRefusal(bool postListEmpty, bool postEditing)
{
    if (postListEmpty)
        return QString::fromLatin1(AddPostFirstText);
    if (postEditing)
        return QString::fromLatin1(SaveBeforeTagsText);
    return std::nullopt;
}

bool addTag(int articleId, const QString &typed)
{
    // Blank or whitespace-only input adds nothing and returns false; the stored tag is the trimmed
    // text.
    const QString tag = typed.trimmed();
    if (tag.isEmpty())
        return false;
    addPostTags(articleId, {tag});
    return true;
}

void addPostTags(int articleId, const QStringList &tags)
{
    for (const QString &tag : tags)
        Db::Query(QStringLiteral("insert into tags (post_id, tag) values (?, ?)"), {articleId, tag}).exec();
}

QStringList postTags(int articleId)
{
    QStringList tags;
    Db::Query q(QStringLiteral("select tag from tags where post_id = ? order by rowid"), {articleId});
    q.exec();
    while (q.next())
        tags << q.value(0).toString();
    return tags;
}

QVector<TreeLine> parseTreeText(const QString &treeText)
{
    QVector<TreeLine> lines;
    // Lines end at LF (CR LF as written); the leading TABs give the level,
    // and the rest is read as the writer folds a name (WpCategory::lineName).
    const QStringList raw = treeText.split(QLatin1Char('\n'));
    // Each line is taken by value so its trailing CR can be chopped; e.g. "\t\tNews\r" gives depth
    // 2 and the name WpCategory::lineName makes of "News".
    for (QString line : raw) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        int depth = 0;
        while (depth < line.size() && line.at(depth) == QLatin1Char('\t'))
            ++depth;
        const QString name = WpCategory::lineName(line.mid(depth));
        // Blank names are skipped, and a depth beyond MaxTreeDepth is clamped to it rather than
        // dropped.
        if (name.trimmed().isEmpty())
            continue;
        lines.append({std::min(depth, int(WpCategory::MaxTreeDepth)), name});
    }
    return lines;
}

bool sameCategory(const QString &a, const QString &b)
{
    const QLocale locale;
    return locale.toUpper(a) == locale.toUpper(b);
}

Marks matchCategories(const QVector<CategoryRow> &rows, const QStringList &nodes)
{
    const QLocale locale;
    QStringList upperNodes;
    upperNodes.reserve(nodes.size());
    for (const QString &n : nodes)
        upperNodes << locale.toUpper(n);

    Marks marks;
    for (const CategoryRow &row : rows) {
        // indexOf finds the first node with that upper-case name, so duplicate node names only
        // ever mark the first one; a node matched by several rows is listed once.
        const int index = upperNodes.indexOf(locale.toUpper(row.second));
        if (index < 0)
            marks.unmatchedRows << row.first;
        else if (!marks.checkedNodes.contains(index))
            marks.checkedNodes << index;
    }
    return marks;
}

QVector<CategoryRow> postCategoryRows(int articleId)
{
    QVector<CategoryRow> rows;
    Db::Query q(QStringLiteral("select rowid, category from categories where post_id = ? order by rowid"), {articleId});
    q.exec();
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    return rows;
}

QStringList postCategories(int articleId)
{
    QStringList names;
    for (const CategoryRow &row : postCategoryRows(articleId))
        names << row.second;
    return names;
}

QVector<int> markPostCategories(int articleId, const QStringList &nodes, bool treeFromBlog)
{
    // A tree not loaded from the blog is no basis for deleting rows, so nothing is marked or
    // removed.
    if (!treeFromBlog)
        return {};
    const Marks marks = matchCategories(postCategoryRows(articleId), nodes);
    // The unmatched rows go in one transaction, and the checked node indexes come back in the
    // order of the category rows.
    if (!marks.unmatchedRows.isEmpty()) {
        Db::Transaction transaction;
        for (qint64 rowid : marks.unmatchedRows)
            Db::Query(QStringLiteral("delete from categories where rowid = ?"), {rowid}).exec();
        transaction.commit();
    }
    return marks.checkedNodes;
}

void addPostCategories(int articleId, const QStringList &names)
{
    for (const QString &name : names)
        Db::Query(QStringLiteral("insert into categories (post_id, category) values (?, ?)"), {articleId, name}).exec();
}

void replacePostCategories(int articleId, const QStringList &names)
{
    // The delete and the inserts share one transaction, so the post's categories are replaced as a
    // whole, in the order of names.
    Db::Transaction transaction;
    Db::Query(QStringLiteral("delete from categories where post_id = ?"), {articleId}).exec();
    addPostCategories(articleId, names);
    transaction.commit();
}
}
