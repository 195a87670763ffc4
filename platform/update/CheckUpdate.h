#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class Feedback;

// One update check of the main program: asks the update service for the
// current version 3 s after creation and, when it differs from the program's
// own and the user agrees, starts the updater program with the download
// address and closes the main window. When the updater cannot be started the
// user is told so and the main window stays.
class TDMCheckUpdate : public QObject {
    Q_OBJECT
public:
    // The seams of a check (defaults: the shared HTTP client, QProcess).
    struct Environment {
        Feedback *feedback = nullptr;
        // GET with a time-out; returns the body, throws on a failed request.
        std::function<QByteArray(const QString &url, int timeoutMs)> fetch;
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
    TDMCheckUpdate(QObject *owner, Environment environment, QString serviceUrl, QString updateTitle,
                   QString programPath, int checkInterval, bool showErrors, bool showNoUpdates,
                   QString versionOverride, bool restart);

    // One check now.
    void CheckUpdate();

    bool stopped() const { return m_stopped; }
    QTimer TimerStart;
    QTimer TimerCheck;

    // The name of the updater program in the program's folder.
    static QString updaterProgram(const QString &programFolder);
    // The service address for this product: UpdateServiceUrl (a bare server
    // address gets "/demo/update.php") + "?p=quillora".
    static QString serviceAddress();
    static Environment defaultEnvironment(Feedback &feedback, std::function<void()> closeMainWindow);

private:
    void TimerStartTimer();
    void TimerCheckTimer();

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
};
