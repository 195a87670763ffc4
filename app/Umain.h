#pragma once

#include "Blogrecord.h"
#include "DataSource.h"
#include "PosterEngine.h"
#include "TableDataset.h"
#include "ThreadedFeedback.h"

#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QSystemTrayIcon;
class QTabWidget;
namespace Data {
class DataGrid;
class DataEdit;
class DataCheckBox;
class DataRadioGroup;
}
class QToolButton;
class QGroupBox;
class TBalloon;
class WorkerThread;

namespace ActivityLog {
class LogFileWriter;
}

// How the blog connectors are made when the Poster Engine starts (one per
// blogs row of their type). The program installs the real connectors; tests
// install stand-ins. An empty function makes no connector of that type.
struct ConnectorFactory {
    std::function<std::unique_ptr<BloggerConnector>(int blogId, Feedback &feedback)> blogger;
    std::function<std::unique_ptr<WordPressConnector>(int blogId, const QString &host, const QString &page,
                                                      int port, bool useSsl, Feedback &feedback)>
        wordpress;
};

// What the post editor hands the main window (the editor fills these in when
// it builds its page in tsPosts). Empty functions mean "no editor yet".
struct PostEditorHooks {
    // The stored body of the current post differs from the editor's HTML.
    std::function<bool()> isModified;
    // Stores the editor's HTML in the current post (closing: no handlers run).
    std::function<void()> saveOnClose;
    // The editor's save command (btnSavePostClick).
    std::function<void()> savePost;
    // The unsaved-post check run before another blog becomes current.
    std::function<void()> beforeBlogChange;
    // Loads the WordPress category tree of the current blog.
    std::function<void()> refreshWpCategories;
    // Rebuilds the planning chart.
    std::function<void()> refreshPlanning;
};

// The commands other windows provide (blog list, wizard, About box, update
// check, news line). Empty functions do nothing.
struct MainWindowHooks {
    std::function<std::optional<int>()> pickBlog;  // the blog list: the chosen Blog_id
    std::function<void()> createBlog;
    std::function<void()> editBlog;
    std::function<void()> removeBlog;
    std::function<void()> emptyPosts;
    std::function<void()> publishAll;
    std::function<void()> about;
    std::function<void(bool fromMenu)> checkForUpdates;
    std::function<void()> startNews;
    std::function<void()> openReplacementTables;
};

// The main window: blog pages, post editor page, Poster Engine page.
class TfMain : public QMainWindow, public EngineHost {
    Q_OBJECT
public:
    explicit TfMain(QWidget *owner = nullptr);
    ~TfMain() override;

    // --- seams ---
    static ConnectorFactory connectorFactory;
    PostEditorHooks editor;
    MainWindowHooks hooks;
    // The window's message boxes (QMessageBox unless replaced).
    void setFeedback(Feedback *feedback) { m_boxes = feedback; }
    Feedback &feedback();
    // Where log1.txt and log2.txt go (the program's folder unless set before the first line).
    void setLogFolder(const QString &folder);
    // The exception that stopped the first showing, if any.
    std::exception_ptr startupError() const { return m_startupError; }

    // --- first showing, shut-down ---
    void FormShow();
    bool FormCloseQuery();
    void FormClose();

    // --- current blog ---
    std::unique_ptr<BlogRecord> GetCurrentBlog();
    std::unique_ptr<BlogRecord> LoadBlogRecord(int blogId);
    void tbBlogsAfterOpen();
    // After a blogs row was stored: the blog pages show once a blog exists.
    void tbBlogsAfterPost();
    void tbBlogsAfterScroll();
    void tbBlogsBeforeScroll();
    void ViewBlogListExecute();

    // --- navigation ---
    void SpeedButton4Click();  // previous blog
    void SpeedButton5Click();  // next blog
    void ViewPostsExecute();
    void BlogViewSettingsExecute();
    void ViewBlogPostPlanningExecute();
    void btnQueueClick();
    void AdvGlowButton22Click();
    void Exit1Click();

    // --- help, balloons, links ---
    void ShowHelpPage(QWidget *control);
    void ShowBalloon(QWidget *control, const QString &text, int iconCode);
    void HelpIndex1Click();
    void ViewBlogUrlExecute();
    void AdvGlowButton18Click();
    void Label24Click();
    // F1 on each control opens the page of keywordControl's help keyword.
    void attachHelp(const QList<QWidget *> &controls, QWidget *keywordControl);
    // A control's help keyword, in its address form ("Posts_Panel.htm").
    static void setHelpKeyword(QWidget *control, const QString &keyword);
    static QString helpKeyword(const QWidget *control);

    // --- Poster Engine ---
    void btnSendClick();
    void btnStopClick();
    void threadStart();
    void threadTerminate();
    bool QueueBlogPosts(int blogId);
    void btnPubClick();
    void SpeedButton6Click();  // Don't Post Selected
    void btnNoPostAllClick();
    void eStatusChange();
    bool engineRunning() const;
    // For commands that must not run while the engine sends (removing or
    // emptying a blog, taking posts out of the queue): shows why and returns true.
    bool refuseWhileEngineRuns();

    // --- activity log and status (EngineHost) ---
    void ShowEngineStatus(const QString &text) override;
    void RefreshQueueView() override;
    QString PrepareWpTitle(const QString &title) override;
    Feedback &EngineFeedback() override { return feedback(); }
    void AddLogLine(const QString &text);
    void WriteLogFile(const QString &text);

    // The two engine state images (18 running, 19 stopped).
    static QIcon engineImage(int index);
    QString statusPanelText(int panel) const;
    QString trayHint() const { return m_trayHint; }

    // --- datasets ---
    Data::TableDataset tbBlogs{QStringLiteral("blogs")};
    Data::TableDataset tbArticles{QStringLiteral("articles")};
    Data::TableDataset tbTags{QStringLiteral("tags")};
    Data::TableDataset tbCategories{QStringLiteral("categories")};
    Data::TableDataset tbViewArticles{QStringLiteral("articles")};
    Data::TableDataset tbPubBlogs{QStringLiteral("blogs")};
    Data::DataSource dsBlogs{&tbBlogs};
    Data::DataSource dsArticles{&tbArticles};
    Data::DataSource dsPublishing{&tbViewArticles};

    // --- controls (named as in the window's description) ---
    QTabWidget *pgMain;
    QWidget *tabMainBlog, *tabMainPoster;
    QWidget *pToolbar;
    QLabel *imgBlogType, *imgBlogPost, *stTitle;
    Data::DataEdit *DBEdit1;
    QTabWidget *pgBlogs;
    QWidget *tabBlogConfiguration, *tsPosts, *tabPlanning, *TabSheet4;
    QLabel *Label24;
    QWidget *pNewsletter;  // the news line (hidden until it has news)
    QLabel *lNewsletter;
    QToolButton *btnViewOnline, *SpeedButton4, *SpeedButton5, *btnBlogList, *btnEditBlog, *btnAddBlog,
        *btnRemoveBlog, *btnView, *btnViewPosts, *btnViewPlanning, *btnQueue;
    // configuration panel
    Data::DataEdit *DBEdit8, *DBEdit10, *DBEdit11;
    QPushButton *AdvGlowButton18;
    Data::DataRadioGroup *DBRadioGroup1;
    QGroupBox *pWP, *pEmail, *pFTP;
    Data::DataEdit *eWPHost, *eWPPage, *eWPPort;
    Data::DataCheckBox *cbWPUseSSL;
    Data::DataEdit *eEMPostEmail, *eEMUsername, *eEMHost, *eEMPort;
    Data::DataCheckBox *cbEMUseSSL;
    Data::DataEdit *FTP1, *FTP2, *FTP3, *FTP4, *FTP5;
    QCheckBox *cbFTP;
    // posts page: the editor adds its controls to pPostEditor
    QWidget *pPostEditor, *pCategories, *pAllTags;
    QPushButton *btnPub, *btnPubLittle, *btnPublishAll;
    // planning page
    QPushButton *AdvGlowButton17;
    // Poster Engine page
    QPushButton *AdvGlowButton20, *AdvGlowButton22, *btnNoPost, *btnNoPostAll, *btnSend, *btnStop;
    QToolButton *btnLed;
    Data::DataGrid *DBGrid1;
    QLabel *lCount;
    QLineEdit *eStatus;
    QPlainTextEdit *mLog;
    QLabel *StatusBar1Panel0, *StatusBar1Panel1;
    QSystemTrayIcon *TrayIcon1;
    TBalloon *ballLog, *ball2;
    // menu and actions
    QMenu *mnuCurrentBlog;
    QAction *ViewBlogUrl, *ViewBlogList, *EditBlog, *CreateBlog, *RemoveBlog, *BlogViewSettings, *ViewPosts,
        *ViewBlogPostPlanning, *PublishAllaction, *EmptyPost;
    QAction *actPreviousBlog, *actNextBlog, *actPosterEngine;

    WorkerThread *thread;
    PosterEngine engine;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    QWidget *buildBlogPage();
    QWidget *buildConfigPanel();
    QWidget *buildPostsPage();
    QWidget *buildPosterPage();
    void buildDatasets();
    void attachHelpKeys();
    void setEngineImage(int index);
    void updateQueueCounter();
    void reopen(Data::TableDataset &dataset);
    void clearConnectors();

    std::vector<std::unique_ptr<BloggerConnector>> m_bloggers;
    std::vector<std::unique_ptr<WordPressConnector>> m_wordpress;
    QWidget *m_rememberedBlogPage = nullptr;
    QString wpTitle;

    std::unique_ptr<Feedback> m_widgetBoxes;
    Feedback *m_boxes = nullptr;
    ThreadedFeedback m_connectorFeedback;
    std::unique_ptr<ActivityLog::LogFileWriter> m_logFile;
    QString m_logFolder;
    QString m_trayHint;
    QHash<QObject *, QWidget *> m_helpSource;
    bool m_shown = false;
    std::exception_ptr m_startupError;
};

extern TfMain *fMain;

// Runs a window's event handler; an exception that leaves it is shown in the
// program's standard error box and the window goes on.
void runHandler(const std::function<void()> &handler);
