#pragma once

#include "Settings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>

class Feedback;
class WorkerThread;

// One update check of the main program: asks the update service for the
// current version 3 s after creation and, when it differs from the program's
// own and the user agrees, starts the updater program with the download
// address and closes the main window. When the updater cannot be started the
// user is told so and the main window stays. The request runs on a worker
// thread: the window's thread only reads the reply and asks the question.
// Closing the owner (or destroying the module) drops a running request.
class TDMCheckUpdate : public QObject {
    Q_OBJECT
public:
    // The seams of a check (defaults: the shared HTTP client, QProcess).
    struct Environment {
        Feedback *feedback = nullptr;
        // GET with a time-out, on a worker thread; returns the body, throws on
        // a failed request. A request ends (throws) when *stop becomes true.
        std::function<QByteArray(const QString &url, int timeoutMs, const std::atomic<bool> *stop)> fetch;
        // Starts a program detached, without a shell; false when it could not be started.
        std::function<bool(const QString &program, const QStringList &arguments, const QString &folder)> start;
        // Closes the application's main window (its own close handling runs).
        std::function<void()> closeMainWindow;
        // The running program's own version (empty: unreadable).
        std::function<QString()> programVersion;
        // The folder of the running program (where the updater lies).
        QString programFolder;
    };

    // A module that never checks.
    explicit TDMCheckUpdate(QObject *owner = nullptr);
    TDMCheckUpdate(QObject *owner, Environment environment, QString serviceUrl, QString updateTitle, QString programPath,
                   int checkInterval, bool showErrors, bool showNoUpdates, QString versionOverride, bool restart);

    ~TDMCheckUpdate() override;

    // One check: the request starts now and the reply is read when it
    // comes. Does nothing while a check of this module runs.
    void CheckUpdate();
    // Whether a check's request is under way.
    bool checking() const;

    bool stopped() const { return m_stopped; }
    QTimer TimerStart;
    QTimer TimerCheck;

    // The name of the updater program in the program's folder.
    static QString updaterProgram(const QString &programFolder);
    // The update service's address.
    static constexpr Settings::Key ServiceUrlKey{"Services/UpdateServiceUrl", "https://www.quillora.example"};
    // The service address for this product: ServiceUrlKey (a bare server
    // address gets "/demo/update.php") + "?p=quillora".
    static QString serviceAddress();
    static Environment defaultEnvironment(Feedback &feedback, std::function<void()> closeMainWindow);

signals:
    // A check has ended (its reply read, its boxes answered, or dropped).
    void checkEnded();

protected:
    // A close of the owner drops the request under way.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Once, 3 s after the start: checks now (interval -1) or starts the
    // periodic check (interval > 0).
    void TimerStartTimer();
    void TimerCheckTimer();  // every interval until stopped: checks again
    void readReply(const QByteArray &body);
    void failed(const QString &reason);

    Environment m_env;
    QString serviceUrl;
    QString updateTitle;
    QString programPath;
    int checkInterval = 0;
    bool showErrors = false;
    bool showNoUpdates = false;
    QString restartText;
    QString versionOverride;
    bool m_stopped = false;
    WorkerThread *m_worker = nullptr;
};
