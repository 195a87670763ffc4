#pragma once

// The replacement-list window: the current blog's synonym rules (terms and
// their replacement words) and link rules, edited in place and stored at
// once, and the two commands that apply the list of the page shown to all
// the blog's posts or to the post in the editor.
//
//   TfReplacement window(host, main.tbBlogs);
//   window.openTables();                          // follows the blogs list from now on
//   const int result = window.ShowReplacement();  // 1 all posts, 6 current post
//   html = window.ApplyReplacements(html, blogId);
//   const auto rules = window.activeRules(blogId);  // many posts: read the lists once
#include "DataSource.h"
#include "Replacement.h"
#include "TableDataset.h"

#include <QDialog>

class PostEditorHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TDBNavBrisel;
namespace Data {
class DataGrid;
}

class TfReplacement : public QDialog {
    Q_OBJECT
public:
    // Modal results of the apply buttons and of Close.
    enum Result { ApplyAll = 1, Close = 2, ApplyCurrent = 6 };

    TfReplacement(PostEditorHost &host, Data::TableDataset &blogs, QWidget *parent = nullptr);
    ~TfReplacement() override;

    // Opens the three datasets; they stay open and follow the blogs list.
    void openTables();
    // Puts the current blog's title on top (throws Error without a blog),
    // then shows the window modally; returns its modal result.
    int ShowReplacement();

    // The text rewritten by the rules of the page shown, with the maximum of
    // that page.
    QString ApplyReplacements(const QString &text, int blogId);
    // The same rules read once, for rewriting many texts.
    WholeWord::Rewriter activeRules(int blogId, RandomRange random = {}) const;
    Replacement::Page activePage() const;
    int activeMaximum() const;

    bool TermExists(const QString &word);
    bool SimilarTermExists(const QString &word);
    bool AnchorExists(const QString &anchor);

    void FormShow();
    void btnAddWordClick();
    void btnAddReplacementClick();
    void btnAddLinkClick();
    void AdvGlowButton1Click();  // opens the link ("...")
    void AdvGlowButton2Click();  // Apply to all Posts
    void AdvGlowButton5Click();  // Apply to current Post
    void AdvGlowButton3Click();  // Close

    Data::TableDataset tbReplace{QStringLiteral("replace")};
    Data::TableDataset tbReplaceWith{QStringLiteral("replacewith")};
    Data::TableDataset tbLinks{QStringLiteral("links")};
    Data::DataSource dsReplace{&tbReplace};
    Data::DataSource dsReplaceWith{&tbReplaceWith};
    Data::DataSource dsLinks{&tbLinks};

    QLabel *stBlog;
    QTabWidget *pgReplacement;
    QWidget *tabSynonims, *tabLinks;
    QLineEdit *eWord, *eReplacement, *eMax;
    QPushButton *btnAddWord, *btnAddReplacement;
    Data::DataGrid *RxDBGrid20, *RxDBGrid3;
    TDBNavBrisel *DBNavBrisel1, *DBNavBrisel2;
    QSpinBox *udMax;
    QLineEdit *eAnchor, *eLink, *Edit1;
    QToolButton *AdvGlowButton1;
    QPushButton *btnAddLink;
    Data::DataGrid *DBGrid3;
    TDBNavBrisel *DBNavBrisel3;
    QSpinBox *udMaxLink;
    QWidget *Panel1;
    QPushButton *AdvGlowButton2, *AdvGlowButton5, *AdvGlowButton3;

public slots:
    void reject() override;

protected:
private:
    int blogId() const;
    void confirmApply(bool allPosts, int result);
    TDBNavBrisel *makeNavigator(QWidget *page, const char *name, Data::DataSource *source);
    void handle(const std::function<void()> &handler);

    PostEditorHost &m_host;
    Data::TableDataset &m_blogs;
};

extern TfReplacement *fReplacement;
