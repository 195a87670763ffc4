#pragma once

#include "ImportWindow.h"
#include "TableDataset.h"

#include <QString>
#include <QStringList>
#include <atomic>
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
class TfImportEzine : public ImportWindow {
    Q_OBJECT
public:
    explicit TfImportEzine(QWidget *parent = nullptr);
    ~TfImportEzine() override;

    // Fetches one page (see EzineImport::GetWebPage). Boxes go to feedback,
    // which must be safe to call from the calling thread; *stop becoming
    // true ends the request at once, without a box.
    static bool GetWebPage(QString &page, const QString &url, Feedback &feedback, const std::atomic<bool> *stop = nullptr);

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

    // --- event handlers ---
    void FormCreate();
    void FormClose() override;
    void eArticlesChange();
    void btnImportClick() override;
    void AdvGlowButton1Click();  // View Search

    // --- controls (besides the shared ones) ---
    QLabel *stBlog;
    QLineEdit *eKeyword;
    QSpinBox *eArticles;  // the count with its up-down
    QSpinBox *&udArticles = eArticles;
    QPushButton *AdvGlowButton1;
    QListWidget *ListBox1;
    QLabel *pLog;
    Data::TableDataset tbArticles{QStringLiteral("articles")};

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    Feedback &boxes();
    // The window's own page fetch: off the window's thread, which keeps
    // taking Stop, Cancel and closing; Stop ends the request at once and
    // drops what it brought (false, no box).
    bool fetchPage(QString &page, const QString &url);
    // The count field as a whole number; after the conversion error's box none.
    std::optional<int> countValue();
    // The search phase: false when a hit could not be read (the run ends).
    bool searchArticles(int wanted);
    void fetchAndStore();
    void endRun();
};

// The program's one article import window, made at program start.
extern TfImportEzine *fImportEzine;
