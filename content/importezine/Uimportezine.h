#pragma once

#include "TableDataset.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Feedback;
class ManageDates;
class PostEditorHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TfCat;
class TfInterval;
class TfTags;

// "Import from Ezine": fills one blog with posts taken from the article
// directory. A web search lists the directory's articles for a keyword that
// are not stored yet; each article's publisher page is then fetched, its
// title and body cut out, and the article stored as a new post of the blog,
// dated by the publishing rules when they are set.
//
// The window also owns the program's page fetch, GetWebPage, which the
// picture and video searches use as well.
class TfImportEzine : public QDialog {
    Q_OBJECT
public:
    explicit TfImportEzine(QWidget *parent = nullptr);
    ~TfImportEzine() override;

    // Fetches one page (see EzineImport::GetWebPage). Boxes go to feedback,
    // which must be safe to call from the calling thread.
    static bool GetWebPage(QString &page, const QString &url, Feedback &feedback);

    // What the import needs of the main window (current blog, message
    // boxes), the interval dialog and the two pickers. Set before
    // ImportForBlog; the window does not own them.
    void setContext(PostEditorHost *host, TfInterval *interval, TfCat *categories, TfTags *tags);
    // Called at the end of a run: the main window's post list is closed and
    // opened again, so that it shows the new posts.
    std::function<void()> reopenPostList;

    // Shows the window modally for the blog. Returns when the window closes.
    void ImportForBlog(int blogId, const QString &blogTitle);

    // The import run: search, then fetch and store.
    void ImportArticles();
    // Fetches one article and cuts out its body and title; false (after the
    // box) for an address without an id. Throws Error when a part is missing.
    bool GetArticle(const QString &url, QString &body, QString &title);
    // Shows the text in the status line and lets pending events run.
    void SetStatus(const QString &text);
    // Whether a run is going on.
    bool running() const { return m_running; }

    // --- event handlers ---
    void FormCreate();
    void FormShow();
    void FormClose();
    void eArticlesChange();
    void btnImportClick();
    void btnStopClick();
    void btnCancelClick();
    void CheckBox1Click();
    void btnSelectClick();
    void btnCatClick();
    void AdvGlowButton1Click();   // View Search

    // --- controls ---
    QWidget *Panel1;
    QLabel *stBlog;
    QLineEdit *eKeyword;
    QSpinBox *eArticles;                 // the count with its up-down
    QSpinBox *&udArticles = eArticles;
    QLabel *lNumber;
    QCheckBox *CheckBox1;
    QPushButton *btnSelect;
    QLabel *Label2;
    QPushButton *btnCat;
    QPushButton *AdvGlowButton1;
    QListWidget *ListBox1;
    QProgressBar *progress;
    QLabel *pLog;
    QPushButton *btnImport, *btnStop, *btnCancel;
    Data::TableDataset tbArticles{QStringLiteral("articles")};

    // --- own fields ---
    int blogId = 0;
    bool stopRequested = false;
    std::unique_ptr<ManageDates> publishingRules;   // none: posts get no date
    QStringList categoryList;   // WordPress: categories; other blogs: tags

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildWindow();
    Feedback &boxes();
    QString currentBlogType();
    // The count field as a whole number; after the conversion error's box none.
    std::optional<int> countValue();
    // The search phase: false when a hit could not be read (the run ends).
    bool searchArticles(int wanted);
    void fetchAndStore();
    void endRun();

    PostEditorHost *m_host = nullptr;
    TfInterval *m_interval = nullptr;
    TfCat *m_cat = nullptr;
    TfTags *m_tags = nullptr;
    bool m_running = false;
    bool m_closeRequested = false;
    int m_closeResult = 0;
};

// The program's one article import window, made at program start.
extern TfImportEzine *fImportEzine;
