#pragma once

#include "Blogrecord.h"
#include "Feedback.h"
#include "FtpTransfer.h"
#include "WizardRules.h"
#include "WpDiscovery.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class StoppableConnector;
class TdmBlogger;
class TdmWordPress;
class TfLog;

// The new-blog wizard: nine pages that lead the user through the blog's
// type, posting method, accounts (each tested before the user may go on),
// ping addresses and title, and fill one BlogRecord. The wizard writes
// nothing to the database; the caller copies the record after OK.
//
// New blog:   TfNewBlog w(owner); if (w.exec() == QDialog::Accepted) use *w.blogRecord
// Edit:       fill *w.blogRecord from the row, then if (w.EditBlog()) use it
//
// Message boxes go through the Feedback given at construction (message
// boxes over the wizard when none); web pages open through Shell::open.
//
// The WordPress detection, the Blogger and WordPress logins, the e-mail test
// and the FTP test run away from the window's thread: the wizard stays live meanwhile,
// only the running page's "Next >>" waits. Leaving the page (Prev) or closing the
// wizard stops the request at once and drops whatever it would have shown.
class TfNewBlog : public QDialog {
    Q_OBJECT
public:
    explicit TfNewBlog(QWidget *owner = nullptr, Feedback *boxes = nullptr);
    ~TfNewBlog() override;

    // Shows the record's values and runs the wizard modally from its first
    // page; true when it closed with OK.
    bool EditBlog();
    // What EditBlog shows before it runs the wizard.
    void ShowRecord();

    // The FTP account test (a TfFtp window's, unless replaced): host, port,
    // user, password and folder of the account; status texts go to the
    // Feedback; each network step runs through the runner, away from the
    // window's thread. False after a box that says why, or when the runner
    // said the outcome is no longer wanted.
    using FtpAccountTest =
        std::function<bool(const FTPAccount &account, Feedback &status, const FtpTransfer::StepRunner &runner)>;
    void setFtpAccountTest(FtpAccountTest test) { m_ftpTest = std::move(test); }
    // Thrown by FetchUrl when the user left the page or closed the wizard
    // before the fetch ended.
    struct MovedOn {};
    // One fetch of the detection, away from the window's thread.
    int FetchUrl(const QString &url, QString &body);
    void ShowHttpError(int status, const QString &firstLine);
    bool DetectWordPressSettings();
    bool TestEmailAccount();

    NewBlog::Page currentPage() const;
    bool isFinished() const { return finished; }

    // Owned by the wizard and freed with it.
    std::unique_ptr<BlogRecord> blogRecord;
    std::unique_ptr<TdmBlogger> bloggerConnector;
    std::unique_ptr<TdmWordPress> wordpressConnector;
    TfLog *busyWindow;

    // Controls (object names as their member names).
    QLabel *imgTopBlog, *imgTopPost, *stTitle;
    QTabWidget *pg;
    QWidget *tabBlogType, *tabPublishMethod, *tabEmail, *tabWPSettings, *tabLogin, *tabBloggerBlogs, *tabFTP, *tabPing,
        *tabAdditional;
    QLabel *imgBlogType, *imgPostVia;
    QGroupBox *rgBlogType, *rgPostVia;
    QButtonGroup *rgBlogTypeItems, *rgPostViaItems;
    QLineEdit *ePostEmail, *eEmailAddress, *eEmailUsername, *eEmailPassword, *eEmailHost, *eEmailPort;
    QCheckBox *cbEmailUseSSL;
    QLineEdit *eWPTest;
    QPushButton *AdvGlowButton18;
    QLabel *lManual;
    QGroupBox *gManual;
    QLineEdit *eWPHost, *eWPPage, *eWPPort;
    QCheckBox *cbWPUseSSL;
    QLineEdit *eUsername, *ePassword;
    QListWidget *lbBlogs;
    QCheckBox *cbUseFTP;
    QLineEdit *eFTPHost, *eFTPPort, *eFTPRemoteFolder, *eFTPFullURL, *eFTPUsername, *eFTPPassword;
    QCheckBox *ckPing;
    QPlainTextEdit *mPing;
    QLineEdit *eBlogTitle, *eBlogURL, *eDescription;
    QPushButton *AdvGlowButton15;
    // Each page's "<< Prev" and "Next >>" (the last page's "Finish").
    QPushButton *AdvGlowButton7;  // blog type: next
    QPushButton *AdvGlowButton12, *AdvGlowButton11;  // publish method: prev, next
    QPushButton *AdvGlowButton13, *AdvGlowButton8;  // e-mail: prev, next
    QPushButton *AdvGlowButton2, *AdvGlowButton3;  // WordPress settings: prev, next
    QPushButton *AdvGlowButton5, *AdvGlowButton4;  // login: prev, next
    QPushButton *AdvGlowButton6, *AdvGlowButton1;  // Blogger blogs: prev, next
    QPushButton *AdvGlowButton10, *btnFinish;  // FTP: prev, next
    QPushButton *AdvGlowButton17, *AdvGlowButton16;  // ping: prev, next
    QPushButton *AdvGlowButton14, *AdvGlowButton9;  // additional information: prev, finish
    QList<QLabel *> helpLabels;  // Label23 .. Label31
    QList<QPixmap> imgListBlogType;

public slots:
    void AdvGlowButton7Click();  // blog type: next (to the publish method)
    void AdvGlowButton11Click();  // publish method: next
    void AdvGlowButton12Click();  // publish method: prev (to the blog type)
    void AdvGlowButton8Click();  // e-mail: next (tests the account)
    void AdvGlowButton13Click();  // e-mail: prev (to the publish method)
    void AdvGlowButton3Click();  // WordPress settings: next (detects them unless entered by hand)
    void AdvGlowButton2Click();  // WordPress settings: prev (to the publish method)
    void AdvGlowButton4Click();  // login: next (a Blogger login lists its blogs)
    void AdvGlowButton5Click();  // login: prev
    void AdvGlowButton1Click();  // Blogger blogs: next (takes the chosen blog)
    void AdvGlowButton6Click();  // Blogger blogs: prev (to the login)
    void btnFinishClick();  // FTP: next (tests the account when FTP is used)
    void AdvGlowButton10Click();  // FTP and additional information: prev
    void AdvGlowButton16Click();  // ping: next
    void AdvGlowButton17Click();  // ping: prev (to FTP)
    void AdvGlowButton9Click();  // additional information: finish
    void rgBlogTypeClick();
    void rgPostViaClick();
    void cbUseFTPOn();
    void cbUseFTPOff();
    void ckPingClick();
    void eBlogTitleChange();
    void AdvGlowButton15Click();  // additional information: opens the blog address ("Test")
    void lManualClick();
    void eWPTestChange();
    void AdvGlowButton18Click();  // WordPress settings: opens the address in the browser
    void HelpLabel();
    void reject() override;
    void done(int result) override;
    // Closes the wizard as Cancel with Yes to its close question would
    // (nothing is kept), without asking: the program is ending.
    void closeUnasked();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class BusyFeedback;
    class OffThread;

    void buildWindow();
    // Adds a page to pg (prevName null: no "<< Prev"); returns it and the
    // layout of its content.
    std::pair<QWidget *, QVBoxLayout *> addPage(const char *name, const QString &title, QPushButton *&prev,
                                                const char *prevName, QPushButton *&next, const char *nextName,
                                                const QString &nextCaption);
    // Each page's controls, built in the pages' order.
    void buildBlogTypePage();
    void buildPublishMethodPage();
    void buildEmailPage();
    void buildWordPressPage();
    void buildLoginPage();
    void buildBloggerBlogsPage();
    void buildFtpPage();
    void buildPingPage();
    void buildAdditionalPage();
    void setPage(NewBlog::Page page);
    // Shows the refusal's box and puts the focus on its field (when focus is set).
    void refuse(const NewBlog::Refusal &refusal, bool focus = true);
    Feedback &boxes() { return *m_boxes; }
    void NewBlogHelp();
    void loadRememberedEntries();
    void saveRememberedEntries();
    void setFtpEditsEnabled(bool enabled);
    void prepareLastPage();
    // The login page's steps ("Next"): the Blogger login (true once the
    // account is taken), the listing of its blogs onto the blog list page,
    // and the WordPress login onto the FTP page. Each shows its own refusal.
    bool loginToBlogger();
    void listBloggerBlogs();
    void loginToWordPress();
    // Runs step away from the window's thread while the wizard's events go
    // on, handing it the stop flag of this run; rethrows what it threw.
    // False when the user moved on before it ended: its outcome is dropped.
    bool runOffThread(const std::function<void(const std::atomic<bool> &stop)> &step);
    // runOffThread for one step of a connector, which sees the run's stop
    // flag while the step runs.
    bool runConnector(StoppableConnector &connector, const std::function<void()> &step);
    // A connector's feedback for the current visit of the page: its texts
    // and boxes are handed to the window's thread, and dropped once the user
    // moved on.
    std::unique_ptr<Feedback> visitFeedback();
    // Another page, or the wizard closing: the running request is stopped
    // and its outcome dropped.
    void movedOn();

    std::unique_ptr<Feedback> m_ownBoxes;
    Feedback *m_boxes;
    std::unique_ptr<BusyFeedback> m_busyFeedback;
    FtpAccountTest m_ftpTest;
    // The connectors' feedback (visitFeedback), each alive with its connector.
    std::unique_ptr<Feedback> m_bloggerFeedback;
    std::unique_ptr<Feedback> m_wordpressFeedback;
    SilentFeedback m_dropped;
    // Counts the moves to another page (and the closing); a request started
    // in one visit of a page shows its outcome only in that visit.
    quint64 m_visit = 0;
    std::shared_ptr<std::atomic<bool>> m_runStop;  // of the request that runs
    bool finished = false;
};
