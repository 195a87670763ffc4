#pragma once

#include "Blogrecord.h"
#include "InDoubt.h"
#include "DataSource.h"
#include "PostEditorHost.h"
#include "PosterEngine.h"
#include "TableDataset.h"
#include "ThreadedFeedback.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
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
class TPostEditor;
class TPlanningChart;
class TfNewBlog;

namespace ActivityLog {
class LogFileWriter;
}

// How the blog connectors are made when the Poster Engine starts (one per
// blogs row of their type). The program installs the real connectors; tests
// install stand-ins. An empty function makes no connector of that type.
struct ConnectorFactory {
    std::function<std::unique_ptr<BloggerConnector>(int blogId, Feedback &feedback)> blogger;
    std::function<std::unique_ptr<WordPressConnector>(int blogId, const QString &host, const QString &page, int port,
                                                      bool useSsl, Feedback &feedback)>
        wordpress;
};

// The commands other windows provide (blog list, About box, update check,
// news line). Empty functions do nothing. The four blog commands run the
// window's own handlers (the new-blog wizard and the blog store) unless a
// function is set here in their place.
struct MainWindowHooks {
    std::function<std::optional<int>()> pickBlog;  // the blog list: the chosen Blog_id
    std::function<void()> createBlog;
    std::function<void()> editBlog;
    std::function<void()> removeBlog;
    std::function<void()> emptyPosts;
    std::function<void()> about;
    std::function<void(bool fromMenu)> checkForUpdates;
    std::function<void()> startNews;
    std::function<void()> openReplacementTables;
};

// The main window: blog pages, post editor page, Poster Engine page.
class TfMain : public QMainWindow, public EngineHost, public PostEditorHost {
    Q_OBJECT
public:
    explicit TfMain(QWidget *owner = nullptr);
    ~TfMain() override;

    // --- seams ---
    static ConnectorFactory connectorFactory;
    MainWindowHooks hooks;
    // The window's message boxes (QMessageBox unless replaced).
    void setFeedback(Feedback *feedback) { m_boxes = feedback; }
    Feedback &feedback() override;
    // Where log1.txt and log2.txt go (the program's folder unless set before the first line).
    void setLogFolder(const QString &folder);
    // The exception that stopped the first showing, if any.
    std::exception_ptr startupError() const { return m_startupError; }

    // --- first showing, shut-down ---
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    // The normal shut-down when nobody can answer (the system ends the
    // program): a changed post is stored as the close question's Yes would,
    // and an open new-blog wizard is left as its Cancel would, unasked.
    void CloseUnattended();

    // --- current blog ---
    std::unique_ptr<BlogRecord> GetCurrentBlog() override;
    // Blog_id of the current blogs row, 0 when there is none.
    int currentBlogId() override;
    std::unique_ptr<BlogRecord> LoadBlogRecord(int blogId);
    void tbBlogsAfterOpen();
    // After a blogs row was stored: the blog pages show once a blog exists.
    void tbBlogsAfterPost();
    void tbBlogsAfterScroll();
    void tbBlogsBeforeScroll();
    void ViewBlogListExecute();

    // --- creating, editing, removing and emptying blogs ---
    // "New": a new blogs row through the new-blog wizard; once stored it is
    // the current blog. Offers to save a changed post first.
    void CreateBlogExecute();
    // Runs the wizard for the row being inserted: stores it on OK, cancels
    // the insert otherwise (the previous blog is loaded again).
    void tbBlogsAfterInsert();
    // "Edit Configuration": the current blog through the wizard.
    void EditBlogExecute();
    // Runs the wizard on the row in edit mode: stores it on OK (columns of an
    // account the record no longer has keep their stored values), cancels the
    // edit otherwise.
    void tbBlogsAfterEdit();
    // "Remove": the current blog with everything that belongs to it; the
    // first remaining blog is loaded.
    void RemoveBlogExecute();
    // "Empty": every post of the current blog (of every status) and its tags.
    void EmptyPostExecute();

    // --- navigation ---
    void SpeedButton4Click();  // previous blog
    void SpeedButton5Click();  // next blog
    // What the first-run balloon points at: "New", or the tool bar's
    // overflow button while "New" lies in the overflow.
    QWidget *newBlogControl() const;
    void ViewPostsExecute();
    void BlogViewSettingsExecute();
    void ViewBlogPostPlanningExecute();
    void btnQueueClick();
    void AdvGlowButton22Click();  // back to the blogs (closes the sender)
    void Exit1Click();  // Exit: closes the window, as its close button does

    // --- help, balloons, links ---
    void ShowHelpPage(QWidget *control) override;
    void ShowBalloon(QWidget *control, const QString &text, BalloonIcon icon) override;
    void HelpIndex1Click();  // Help: opens the help's index page
    void ViewBlogUrlExecute();
    void AdvGlowButton18Click();  // View: opens the blog's address
    void Label24Click();  // the link of the page without blogs: opens the introductory video

    // --- posts page ---
    void btnPubClick();
    // The previous and the next post of the list (the usual leave question first).
    void AdvGlowButton21Click();  // previous post
    void AdvGlowButton4Click();  // next post
    // The article import for the current blog (Ctrl+0 in the posts panel).
    void ImportfromeZineArticles1Click();
    // The posts commands of the current blog (run by their actions).
    void SchedulaPostExecute();
    void PublishAllactionExecute();
    void ShufflePostsExecute();
    // Deletes one post of one blog and its tags; true when it is gone.
    bool DeletePost(int blogId, int articleId);

    // --- Poster Engine (UmainEngine.cpp): the engine, the queue, the posts in doubt ---
    void btnSendClick();
    void btnStopClick();
    void threadStart();
    void threadTerminate();
    void eStatusChange();
    bool engineRunning() const;
    // For commands that must not run while the engine sends (removing or
    // emptying a blog, taking posts out of the queue): says which command was
    // refused and why, and returns true.
    bool refuseWhileEngineRuns(const QString &refused);
    bool QueueBlogPosts(int blogId) override;
    bool SetPostStatus(int blogId, int articleId, QChar status) override
    {
        return engine.SetPostStatus(blogId, articleId, status);
    }
    void SpeedButton6Click();  // Don't Post Selected
    void btnNoPostAllClick();
    // The decisions on the selected post when it is in doubt (it may be on its
    // blog): it is there, or it is not and goes out again. Taking it out of
    // the queue is Don't Post Selected.
    void btnMarkPublishedClick();
    void btnSendAgainClick();

    // --- activity log and status (EngineHost) ---
    void ShowEngineStatus(const QString &text) override;
    void RefreshQueueView() override;
    QString PrepareWpTitle(const QString &title) override;
    Feedback &EngineFeedback() override { return feedback(); }
    void FlushLog() override;
    void AddLogLine(const QString &text);
    void WriteLogFile(const QString &text) override;

    // The two engine state images; the values are their image list indexes
    // (a button's "imageIndex" property holds the one it shows).
    enum class EngineImage { Running = 18, Stopped = 19 };
    static QIcon engineImage(EngineImage image);
    QString statusPanelText(int panel) const;
    QString trayHint() const { return m_trayHint; }

    // --- datasets ---
    Data::TableDataset tbBlogs{QStringLiteral("blogs")};
    Data::TableDataset tbViewArticles{QStringLiteral("articles")};
    Data::TableDataset tbPubBlogs{QStringLiteral("blogs")};
    // The engine's claims: the queue view's "In Doubt" column.
    Data::TableDataset tbInDoubt{QStringLiteral("sending")};
    Data::DataSource dsBlogs{&tbBlogs};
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
    QToolButton *btnViewOnline, *SpeedButton4, *SpeedButton5, *btnBlogList, *btnEditBlog, *btnAddBlog, *btnRemoveBlog,
        *btnView, *btnViewPosts, *btnViewPlanning, *btnQueue;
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
    // posts page (the post editor, with the blog's posts commands in its toolbar)
    TPostEditor *postEditor;
    QToolButton *btnSchedule, *btnShuffle, *btnPublishAll, *btnEmpty;
    QPushButton *AdvGlowButton21, *AdvGlowButton4;  // previous and next post
    // planning page
    TPlanningChart *planning;
    // Poster Engine page
    QPushButton *AdvGlowButton20, *AdvGlowButton22, *btnNoPost, *btnNoPostAll, *btnSend, *btnStop;
    QPushButton *btnMarkPublished, *btnSendAgain;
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
        *ViewBlogPostPlanning, *PublishAllaction, *EmptyPost, *SchedulaPost, *ShufflePosts;
    QAction *actPreviousBlog, *actNextBlog, *actPosterEngine;

    WorkerThread *thread;
    PosterEngine engine;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    QWidget *buildBlogPage();
    QWidget *buildConfigPanel();
    QWidget *buildPostsPage();
    QWidget *buildPosterPage();
    void buildDatasets();
    void attachHelpKeys();
    void setEngineImage(EngineImage image);
    // The connectors of the blogs the engine sends to, made again at each Start.
    void connectPublishingBlogs();
    void updateQueueCounter();
    void openInDoubt();
    // The box at Start that names the posts in doubt (none: no box).
    void showPostsInDoubt();
    // The queue view's current post when it is in doubt (otherwise says so,
    // also when another copy of the program is sending it).
    std::optional<InDoubt::Post> selectedPostInDoubt();
    // The "In Doubt" column of a claim: "being sent" while the run that owns
    // it goes on, otherwise why it is in doubt.
    QVariant claimShown(const Data::TableDataset &claims, int row);
    // A decision refused because another copy is sending the post: says so.
    void showBeingSent(const InDoubt::BeingSentError &refusal);
    // A decision on the selected post in doubt, refused while the engine
    // runs: decide stores it and returns the activity log's line; the queue
    // view shows the outcome.
    void decideAboutPostInDoubt(const std::function<QString(const InDoubt::Post &)> &decide);
    void reopen(Data::TableDataset &dataset);
    // What becoming the current blog shows: pictures, menu, panels, counter,
    // category tree, planning chart; the post list too when reloadPosts.
    void showCurrentBlog(bool reloadPosts);
    // What the window shows once no blog is left: no pictures, the menu's
    // own caption, no blog panels, an empty post list.
    void showNoBlog();
    // Shows the new-blog wizard modally, for a new blog or (given its record)
    // an existing one; the filled record after OK, null otherwise.
    std::unique_ptr<BlogRecord> runNewBlogWizard(std::unique_ptr<BlogRecord> existing);
    // Copies the wizard's record into the row in insert or edit mode and
    // stores it; on a failure the row goes back to browse mode unchanged.
    void postWizardRecord(const BlogRecord &record);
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
    bool m_shown = false;
    bool m_unattendedClose = false;
    QHash<QString, bool> m_claimOwnersLive;  // read once per opening of the claims
    QPointer<TfNewBlog> m_wizard;  // while the new-blog wizard is shown
    // The context of the timers the first showing starts: it goes first when
    // the window goes, so that none of them fires while the window's parts
    // go (their waits for a worker let events run).
    QObject *m_showingTimers;
    std::exception_ptr m_startupError;
};

extern TfMain *fMain;

// Runs a window's event handler; an exception that leaves it is shown in the
// program's standard error box and the window goes on.
void runHandler(const std::function<void()> &handler);
