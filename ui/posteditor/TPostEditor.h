#pragma once

#include "DataSource.h"
#include "EditorCommand.h"
#include "Settings.h"
#include "TableDataset.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class PostEditorHost;
namespace PostStore {
enum class RowMode;
}
class QHBoxLayout;
class QVBoxLayout;
class QToolBar;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class THTMLed;
class TfInterval;

namespace Data {
class DataDateEdit;
class DataEdit;
class DataGrid;
}

// The Posts page: the list of the current blog's posts still in the editor,
// the post's title and publishing date, the HTML editor in a design view
// (HTMLed2) and a source view (Scintilla1), and the side panel with the post's
// WordPress categories and tags. The page keeps its own datasets; the window
// that embeds it provides the current blog and the services through a
// PostEditorHost and forwards its blog changes (setBlog) and its closing
// question (isModified / saveOnClose) to the page.
class TPostEditor : public QWidget {
    Q_OBJECT
public:
    explicit TPostEditor(PostEditorHost &host, QWidget *parent = nullptr);
    ~TPostEditor() override;

    // --- what the embedding window calls ---
    // Shows the posts of another blog (opens the datasets the first time).
    void setBlog(int blogId);
    int blogId() const { return m_blogId; }
    // Opens the post list (and its details) for the current filter.
    void openTables();
    // Whether the current post differs from what is stored.
    bool isModified();
    // Stores the editor's HTML in the current post, with no scroll (closing).
    void saveOnClose();
    // Before a command changes the list under the editor: a changed post is
    // offered for saving (stored without a question when only its fields
    // were set); what is not saved is dropped and the views show the stored
    // post again.
    void settleCurrentPost();
    // Reads the post list again after a command changed it elsewhere (the
    // queue commands, an import): the current post is settled first and
    // stays current when it is still listed.
    void reloadPosts();
    // The editor's HTML as the user last left it: the source view's text in
    // the source view, else the page's latest text.
    QString editorHtml();
    // Adds a button of the embedding window to the page's toolbar, after the
    // page's own buttons.
    void addToolbarButton(QWidget *button);
    // Which post the views show: it changes whenever another post (or a new
    // one) comes into the editor, and stays when the shown post is stored.
    // What is asked for one post (a picture) goes into no other.
    quint64 shownPost() const { return m_shownPost; }

    // --- datasets ---
    Data::TableDataset tbArticles{QStringLiteral("articles")};
    Data::TableDataset tbTags{QStringLiteral("tags")};
    Data::TableDataset tbCategories{QStringLiteral("categories")};
    Data::DataSource dsArticles{&tbArticles};
    Data::DataSource dsTags{&tbTags};

    // --- controls ---
    Data::DataGrid *RxDBGrid1;
    QLabel *lArtCount;
    Data::DataEdit *DBEdit7;
    Data::DataDateEdit *DBDateEdit1;
    QStackedWidget *pgHTML;
    QWidget *tabWysiwyg, *tabCode;
    THTMLed *HTMLed2;
    QsciScintilla *Scintilla1;
    QToolButton *btnCode, *btnVideo, *btnTranslate, *SpeedButton1, *SpeedButton2, *btnPubLittle;
    QPushButton *AdvGlowButton15, *btnSavePost, *AdvGlowButton3, *btnPub;
    QWidget *pTags, *pCategories, *pAllTags, *pRefresh;
    // post list | editor | categories and tags; the user's split is kept
    // in the setting SplitterSetting.
    QSplitter *pSplitter;
    static constexpr Settings::Key SplitterSetting{"Layout/PostsPageSplit"};
    QTreeWidget *TV;
    QPushButton *btnRefreshCats;
    QListWidget *lTags;
    QLineEdit *eTag;
    QTimer *Timer1;
    // The code of the EditorCommand waiting for Timer1 (it keeps its last value).
    int pendingCommand = int(EditorCommand::None);

    // The one table of the editor's keyboard commands: the editor handles
    // Save itself; the program's wiring registers the handler of each other
    // command here (a later registration replaces an earlier one).
    void setEditorCommand(EditorCommand command, std::function<void()> handler);
    bool hasEditorCommand(EditorCommand command) const;
    // Runs the command's handler; a command without one does nothing.
    void runEditorCommand(EditorCommand command);
    // Shows the buttons of the registered commands (call after registering).
    void editorCommandsChanged();
    // Ctrl+0 in the panel's controls: the article import for the current blog.
    std::function<void()> openArticleImport;
    // The interval dialog used by Schedule (a dialog of the page's own when unset).
    TfInterval *fInterval = nullptr;

    // --- dataset handlers ---
    void tbArticlesAfterOpen();
    void tbArticlesAfterScroll();
    void tbArticlesAfterDelete();
    void tbArticlesAfterInsert();
    void tbArticlesAfterPost();
    // Also called directly (no dataset) before the post list changes.
    void tbArticlesBeforeScroll();
    void tbArticlesBeforePost();

    // --- commands ---
    // Save: stores the editor's text, the post's fields and its categories
    // (a balloon says so when sender is the page's own Save button).
    void btnSavePostClick(QObject *sender);
    void AdvGlowButton3Click();  // Delete
    void AdvGlowButton15Click();  // Add a new post
    void btnPubClick();  // Publish the current post
    void btnCodeClick();  // Code: switches between the design view and the source view
    // The editor control's own source view is refused: the page has its own.
    void HTMLed11BeforeCodeViewChange(bool currentlyWysiwyg, bool &cancel);
    // A key typed into the editor: typing into an empty list starts a post,
    // and the Ctrl letters start the page's commands.
    void HTMLed2ASCIIKeyPress(int &keyCode, bool shift, bool control);
    void RxDBGrid1CellClick();  // a click in the post list: the focus passes through the title back to the list
    void Timer1Timer();  // once, just after a command was asked for: runs it
    bool DeletePost(int blogId, int articleId);

    // --- tags and categories ---
    void eTagKeyPress(int key);
    void eTagEnter();
    void lTagsKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // For the page's own tree TV the request runs on a worker thread and
    // the call returns at once: pRefresh shows until the reply comes, and
    // the tree fills then only when the blog it was asked for is still
    // current (a move to another blog, or a newer refresh, drops it). Any
    // other tree (a picker's) is filled before the call returns, the window
    // answering meanwhile; closing the tree's window (or the program) ends
    // the request at once and leaves the tree as it was.
    void RefreshWpCategories(QTreeWidget *tree, QWidget *busyPanel);
    // Whether a refresh of TV is under way.
    bool refreshingCategories() const { return m_categoryWorker != nullptr; }
    void btnRefreshCatsClick();
    void MarkPostCategories();
    void SavePostCategories();
    void TVClick();  // a click in the tree: stores the post's marked categories
    // Whether TV holds the current blog's categories from a successful fetch.
    bool treeHoldsBlogCategories() const;

    // --- commands on all the blog's editor posts ---
    void SchedulaPostExecute();
    void PublishAllactionExecute();
    void ShufflePostsExecute();
    int CountNoDate();

    // Why the post can be neither stored nor left now.
    static constexpr const char *PageTextMissingText =
        "The editor has not handed over the latest text of the post yet, so it was neither saved nor left. "
        "Please wait a moment and try again.";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // F1 (the panel's help page) and Ctrl+S (the deferred save) on controls of the panel.
    void attachPanelKeys(const QList<QWidget *> &controls);
    void keepSplit();

private:
    // The page's parts, the split between them, its keys and the wiring of
    // its controls, built in that order.
    void buildPage();
    QWidget *buildPostList();
    QWidget *buildEditorPart();
    void addTitleRow(QVBoxLayout *right);
    void addCommandRows(QVBoxLayout *right);
    void addViews(QVBoxLayout *right);
    QWidget *buildSidePanel();
    void restoreSplit();
    void attachKeyFilters();
    void wireCommands();
    void wireEditor();
    void updateCounter();
    void loadCurrentPost();
    void showViews(const QString &html);
    // Sets the code view's text (a long post's text costs it a pass of its
    // own: the text it already shows is not set again).
    void showCode(const QString &html);
    void showDesignView();
    void startCommand(EditorCommand command);
    // Takes over the page's latest text; throws when the page did not hand
    // it over in time (nothing may then be stored or left).
    void takePageText();
    // The source view's text into the control, when it was changed.
    void takeSourceText();
    // What to store as the body for the editor's html: the body as loaded
    // while the editor still holds the document it was loaded with.
    QString bodyToStore(const QString &html) const;
    // Whether the editor's html differs from a stored body (see
    // PostStore::bodyDiffers), without a pass over the body the views were
    // loaded with.
    bool bodyDiffers(const QString &stored, const QString &html) const;
    PostStore::RowMode rowMode() const;
    // Stores the row; marks made on it stay with the post it becomes.
    void storeKeepingMarks();
    // Stores a row being edited or inserted as a move would (through
    // BeforePost); drops an untouched new row.
    void storePendingRow();
    // Drops the pending edit or new row; the views show the current post.
    void dropPendingRow();
    void takeEditorEdit();
    int currentArticleId() const;
    bool currentBlogIsWordPress();
    void reopenAt(qint64 articleId);
    void showTags();
    void loadTree(QTreeWidget *tree, const QString &treeText);
    void refreshBlogTree();
    // Drops the refresh of TV under way: its reply will not be used.
    void dropCategoryRefresh();
    void treeItemChanged(QTreeWidgetItem *item);
    QList<QTreeWidgetItem *> treeNodes(QTreeWidget *tree) const;

    PostEditorHost &m_host;
    std::map<EditorCommand, std::function<void()>> m_commands;
    QToolBar *m_tools = nullptr;
    int m_blogId = 0;
    int m_loading = 0;
    // What the code view was last given, while nobody changed it since.
    std::optional<QString> m_codeShown;
    bool m_treeFromBlog = false;
    // The post the tree's marks were made for (0: a new post, not stored yet).
    static constexpr qint64 NoMarks = -1;
    qint64 m_marksFor = NoMarks;
    int m_treeBlogId = 0;
    // Counts the refreshes of TV: a reply is used only by the latest.
    int m_categoryFetch = 0;
    class WorkerThread *m_categoryWorker = nullptr;
    bool m_stateRecursion = true;
    int m_showingTags = 0;
    TfInterval *m_ownInterval = nullptr;
    // The body the views were last loaded with, the editor's text of it and
    // the editor's write that loaded it.
    QString m_shownBody, m_shownNormal;
    int m_shownWrite = -1;
    // shownPost(), and the blog and post it stands for (0: a new post).
    void notePostShown(qint64 articleId);
    quint64 m_shownPost = 0;
    int m_shownPostBlog = 0;
    qint64 m_shownPostId = -1;
};
