#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>
#include <utility>

// The widget-free side of the post editor: the texts it shows, the decision
// whether a post that is left must be saved, the statements behind deleting a
// post, adding a tag and the post's WordPress categories. Every statement runs
// on the calling thread's connection with bound parameters and throws Error
// when it fails.
namespace PostStore {

// ---- texts ------------------------------------------------------------------

inline constexpr const char *WarningCaption = "Warning";
inline constexpr const char *ErrorCaption = "Error";
inline constexpr const char *ModifiedQuestion = "Current post has been modified. Do you want to save it?";
inline constexpr const char *SavedText = "Post has been saved";
inline constexpr const char *DeleteQuestion = "Are you sure?";
inline constexpr const char *DeleteCaption = "Delete Post";
inline constexpr const char *AddPostFirstText = "Please, add a post first";
inline constexpr const char *SaveBeforeTagsText = "Please, save the post before to start adding tags";
inline constexpr const char *TagHintText = "Type the tag and press Enter ";
inline constexpr const char *NotWordPressText = "The current Blog is not Word Press";
inline constexpr const char *HelpKeyword = "Posts_Panel.htm";

// "Article <n> of <m>"; a record number of -1 (no current row) shows as 0.
QString counterText(int recNo, int count);
// "Post "<title>" has been deleted".
QString deletedText(const QString &title);
// The box after a failed tag delete.
QString deleteTagsErrorText(const QString &message);
// The box after a failed category refresh.
QString refreshErrorText(const QString &message);

// ---- leaving a post -----------------------------------------------------------

// Whether the editor's HTML (in the editor's normal form) differs from the
// stored body: an exact, case-sensitive comparison, made against the stored
// body's normal form as well, so that a body written elsewhere (an import)
// does not count as changed merely because the editor writes it differently.
bool bodyDiffers(const QString &storedBody, const QString &editorHtml);
// How the post list holds the current post.
enum class RowMode {
    Browse,  // as stored
    Edit,  // a stored post being edited
    Insert,  // a new post, not stored yet
};

enum class Leave {
    Nothing,  // leave silently
    Ask,  // the editor's text changed: ask whether to save it
    Save,  // fields of the row were set: store it without asking
};
// What happens when the post list leaves the current post. fieldsSet tells
// whether a field of an edited or new row was set. A new row with no field
// set and an empty editor is untouched: it is dropped, not stored.
Leave leaveDecision(RowMode mode, bool fieldsSet, const QString &storedBody, const QString &editorHtml);
// The same for a caller that knows already whether the body differs.
Leave leaveDecision(RowMode mode, bool fieldsSet, bool bodyDiffers);
// Whether leaving the post would ask or store (the closing question).
bool isChanged(RowMode mode, bool fieldsSet, const QString &storedBody, const QString &editorHtml);

// ---- deleting a post ------------------------------------------------------------

// The post's tag rows.
void deletePostTags(int articleId);
// The post's row of that blog (its categories rows stay).
void deletePostRow(int blogId, int articleId);

// ---- tags ---------------------------------------------------------------------

// Why no tag may be added now (the message of a warning box), or nothing.
std::optional<QString> tagRefusal(bool postListEmpty, bool postEditing);
// Stores one tag row for the post; a text that is empty after trimming adds
// nothing. Returns whether a row was added. The same tag twice gives two rows.
bool addTag(int articleId, const QString &typed);
// Stores a tag row for each of the tags, as given and in their order (an
// import's tags), within the caller's transaction when there is one.
void addPostTags(int articleId, const QStringList &tags);
QStringList postTags(int articleId);

// ---- categories -----------------------------------------------------------------

// One line of a category tree text: its depth (leading tab characters) and name.
struct TreeLine {
    int depth = 0;
    QString name;
    bool operator==(const TreeLine &) const = default;
};
// The lines of a tree text (CR LF or LF separated); blank lines are left out.
// A depth past WpCategory::MaxTreeDepth (names may begin with tabs) counts as
// that depth, so no tree built from the lines is deeper.
QVector<TreeLine> parseTreeText(const QString &treeText);

// Category names match whatever their letter case (both upper-cased with the
// locale's rules).
bool sameCategory(const QString &a, const QString &b);

// One stored category row of a post: its rowid and name.
using CategoryRow = std::pair<qint64, QString>;
struct Marks {
    QVector<int> checkedNodes;  // indexes into the node list, in row order, no repeats
    QVector<qint64> unmatchedRows;  // rows that name no node
};
// Matches each row, in order, with the first node (item order) of the same
// name.
Marks matchCategories(const QVector<CategoryRow> &rows, const QStringList &nodes);

// The post's category rows in stored order.
QVector<CategoryRow> postCategoryRows(int articleId);
QStringList postCategories(int articleId);

// The marking pass: the nodes to check for the post. When the tree holds the
// blog's categories from a successful fetch (treeFromBlog), rows that name no
// node are deleted (the category is gone from the blog); otherwise nothing is
// checked and nothing deleted, so a failed fetch costs no stored category.
QVector<int> markPostCategories(int articleId, const QStringList &nodes, bool treeFromBlog);

// Adds a category row for each name, in their order, to the post's rows,
// within the caller's transaction when there is one.
void addPostCategories(int articleId, const QStringList &names);
// Replaces the post's category rows by the given names, in one transaction.
void replacePostCategories(int articleId, const QStringList &names);
}
