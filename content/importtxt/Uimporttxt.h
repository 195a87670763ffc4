#pragma once

#include "ImportWindow.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ManageDates;
class PostEditorHost;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeView;
class TfCat;
class TfInterval;
class TfTags;
class THTMLed;

// "Import TXT files": turns plain text files of one folder into posts of one
// blog. The user picks the folder and the files, how the title is found and
// how paragraphs are formed, may set publishing rules and choose categories
// and tags; each selected file becomes one post.
//
// Besides the import the window holds the hidden editor control HTMLed1,
// through which texts that go out as HTML are passed so that they reach the
// blog in the form the editor itself produces.
class TfImportTxt : public ImportWindow {
    Q_OBJECT
public:
    explicit TfImportTxt(QWidget *parent = nullptr);
    ~TfImportTxt() override;

    // The program's instance (fImportTxt), made on first use. Main thread only.
    static TfImportTxt *instance();

    // html in the editor's normal form: the whole document of HTMLed1 is set
    // to html and read back. The control keeps the text until the next use.
    // Main thread only (other threads call it through a synchronised call).
    QString NormalizeHTML(const QString &html);

    // Called at the end of every run, so that the main window's post list
    // shows the new posts.
    std::function<void()> refreshPostList;

    // Shows the window modally for the blog; the posts are stored as the
    // user imports them. Returns when the window closes.
    void ImportForBlog(int blogId, const QString &blogTitle);

    // The import run over the selected files.
    void ImportFiles();
    // The text of a file of the shown folder, or an empty text after a
    // reported read error.
    QString ReadTextFile(const QString &fileName);
    // Shows the text in the status line and lets pending events run.
    void SetStatus(const QString &text);
    // The folder whose ".txt" files the list shows.
    void setFolder(const QString &folder);
    QString folder() const;

    // --- event handlers ---
    void FormCreate();
    void FormShow() override;
    void btnImportClick() override;
    void btnTagClick();
    void filesClick();
    void filesDblClick();
    void SelectAll1Click();
    void Unselect1Click();
    void ImportFromFileHelp(int key);

    // --- controls ---
    QLabel *stBlog;
    QComboBox *DriveComboBox1;
    QTreeView *DirectoryListBox1;
    QListWidget *files;
    QGroupBox *rgTitle, *newPar;
    QButtonGroup *rgTitleButtons, *newParButtons;  // ids are the positions
    QPushButton *btnTag;
    QStatusBar *StatusBar1;
    THTMLed *HTMLed1 = nullptr;  // hidden, for NormalizeHTML alone

    // --- own fields (besides the shared ones) ---
    QStringList tagList;  // WordPress: tags

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    void showSelectionCount();
    void showFolderInTree();
    QString currentBlogTitle();
    int selectedCount() const;

    QFileSystemModel *m_folders = nullptr;
};

// The program's one text-file import window (see TfImportTxt::instance()).
extern TfImportTxt *fImportTxt;
