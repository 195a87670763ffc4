/*
 * Checks an update service for a version different from the program's and offers to run the
 * updater. The start timer fires once and either runs one check or arms the check timer, which
 * re-arms itself until m_stopped is set. Each check runs Environment::fetch on a WorkerThread. Its
 * terminate handler, on the owner's thread, reads the reply, builds the updater's parameters, asks
 * the user and starts the updater. Closing the owner or destroying the module stops the request
 * and drops its reply.
 */
#include "CheckUpdate.h"

#include "Error.h"
#include "Feedback.h"
#include "HttpClient.h"
#include "Settings.h"
#include "Shell.h"
#include "UpdateProtocol.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QProcess>
#include <memory>

// Connects no timeout and sets no fetch, so this module never checks anything.
TDMCheckUpdate::TDMCheckUpdate(QObject *owner) : QObject(owner)
{
    TimerStart.setParent(this);
    TimerCheck.setParent(this);
}

TDMCheckUpdate::TDMCheckUpdate(QObject *owner, Environment environment, QString serviceUrl_, QString updateTitle_,
                               QString programPath_, int checkInterval_, bool showErrors_, bool showNoUpdates_,
                               QString versionOverride_, bool restart)
    : TDMCheckUpdate(owner)
{
    m_env = std::move(environment);
    serviceUrl = std::move(serviceUrl_);
    updateTitle = std::move(updateTitle_);
    programPath = std::move(programPath_);
    checkInterval = checkInterval_;
    showErrors = showErrors_;
    showNoUpdates = showNoUpdates_;
    versionOverride = std::move(versionOverride_);
    restartText = restart ? QStringLiteral("1") : QStringLiteral("0");
    m_stopped = false;
    connect(&TimerStart, &QTimer::timeout, this, &TDMCheckUpdate::TimerStartTimer);
    connect(&TimerCheck, &QTimer::timeout, this, &TDMCheckUpdate::TimerCheckTimer);
    TimerStart.start(3000);
}

void TDMCheckUpdate::TimerStartTimer()
{
    TimerStart.stop();
    TimerCheck.stop();
    // With -1 one check runs now and no periodic check follows. With a positive interval the first
    // check waits a whole interval, e.g. 60000 gives a first check 63 s after creation. With 0 or
    // any other negative value nothing is ever checked.
    if (checkInterval == -1) {
        CheckUpdate();
    } else if (checkInterval > 0) {
        TimerCheck.setInterval(checkInterval);
        TimerCheck.start();
    }
}

void TDMCheckUpdate::TimerCheckTimer()
{
    TimerCheck.stop();
    // Set by failed() and by readReply's unreadable-version and unbuildable-offer cases; once it
    // is set, the timer is not restarted.
    if (m_stopped)
        return;
    CheckUpdate();
    TimerCheck.start();
}

// The worker's destructor drops the terminate handler, which captures this, so the handler never
// runs on a half-destroyed module.
TDMCheckUpdate::~TDMCheckUpdate()
{
    // Ends a running request before the module's fields go.
    delete m_worker;
}

bool TDMCheckUpdate::checking() const
{
    return m_worker && m_worker->isRunning();
}

bool TDMCheckUpdate::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the first check only; stopping makes the terminate handler take
    // its terminated() branch.
    if (watched == parent() && event->type() == QEvent::Close && checking())
        m_worker->stop();  // its reply is dropped
    return QObject::eventFilter(watched, event);
}

void TDMCheckUpdate::CheckUpdate()
{
    if (checking() || !m_env.fetch)
        return;
    if (!m_worker) {
        m_worker = new WorkerThread(this);
        if (parent())
            parent()->installEventFilter(this);
    }
    // Written by the worker thread and read by the terminate handler only after that thread has
    // ended.
    auto reply = std::make_shared<QByteArray>();
    // Copies fetch and the address, so the worker thread reads no field of this object; the 60 s
    // limit and the stop flag end the request.
    m_worker->setOnExecute([reply, fetch = m_env.fetch, url = serviceUrl](WorkerThread &worker) {
        *reply = fetch(url, 60000, worker.stopFlag());
    });
    m_worker->setOnTerminate([this, reply](WorkerThread &worker) {
        // terminated() reports the stop flag, which the program's closing also sets, so a fetch
        // that did complete is dropped too.
        if (worker.terminated()) {
            // The window closed meanwhile: nothing is shown.
        } else if (const std::exception_ptr error = worker.lastError()) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                failed(exceptionMessage(e));
            } catch (...) {
                failed(QStringLiteral("unknown error"));
            }
        } else {
            readReply(*reply);
        }
        emit checkEnded();
    });
    m_worker->start();
}

void TDMCheckUpdate::failed(const QString &reason)
{
    // The periodic check ends even when showErrors hides the message.
    m_stopped = true;
    if (showErrors)
        m_env.feedback->error(QStringLiteral("Unable to check updates of the application due to the following error: ")
                              + reason + QStringLiteral("\r\n\r\nPlease, check your internet connection"));
}

namespace {
// At most this much of an offered address is shown in a box.
constexpr int ShownAddressLength = 300;
}

void TDMCheckUpdate::readReply(const QByteArray &body)
{
    Feedback &feedback = *m_env.feedback;
    try {
        const std::optional<UpdateProtocol::Reply> reply = UpdateProtocol::parseReply(QString::fromUtf8(body));
        // A body not shaped as a reply is ignored without a message and does not stop the periodic
        // check.
        if (!reply)
            return;
        const QString localVersion = !versionOverride.isEmpty() ? versionOverride : m_env.programVersion();
        if (localVersion.isEmpty()) {
            m_stopped = true;
            feedback.message(QStringLiteral("Unable to read application version! "),
                             QStringLiteral("Error in checking update"), MsgIcon::Error, MsgOk);
            return;
        }
        // Any textual difference counts as an update, older server versions included: "1.10"
        // against "1.9" is offered, and so is "1.2" against "1.2.0".
        if (reply->serverVersion != localVersion) {
            // An offer the updater could not read back unchanged is refused
            // before the question, and the user is told why, from the
            // start-up check too.
            QString parameters;
            try {
                parameters = UpdateProtocol::build({updateTitle, reply->downloadUrl, programPath, restartText});
            } catch (const std::exception &e) {
                m_stopped = true;
                QString address = reply->downloadUrl;
                // A 500-character address shows its first 300 characters and an ellipsis.
                if (address.size() > ShownAddressLength)
                    address = address.left(ShownAddressLength) + QChar(0x2026);
                feedback.error(QStringLiteral("The offered update cannot be installed. ") + exceptionMessage(e)
                               + QStringLiteral(":\r\n\r\n") + address);
                return;
            }
            // A refusal leaves m_stopped unset, so a periodic check asks again at its next
            // interval.
            if (!feedback.ask(QStringLiteral("New updates of the application are available: would you like to "
                                             "install them? Application must be closed."),
                              QStringLiteral("Attention: updates available")))
                return;
            const QString updater = updaterProgram(m_env.programFolder);
            // The whole parameter string goes as one argument; when the start fails, m_stopped
            // stays unset and the window stays open.
            if (!m_env.start(updater, {parameters}, m_env.programFolder)) {
                feedback.error(QStringLiteral("Unable to start the updater ") + updater
                               + QStringLiteral("\r\n\r\nThe application has not been updated."));
                return;
            }
            m_env.closeMainWindow();
            return;
        }
        if (showNoUpdates)
            feedback.message(QStringLiteral("No updates available!"), QStringLiteral("Info"), MsgIcon::Information, MsgOk);
    } catch (const std::exception &e) {
        // Anything else thrown while reading ends here and, like a failed request, stops the
        // periodic check.
        failed(exceptionMessage(e));
    }
}

QString TDMCheckUpdate::updaterProgram(const QString &programFolder)
{
    // A bare name without extension: folder "/opt/app" gives "/opt/app/update".
    return QDir(programFolder).filePath(QStringLiteral("update"));
}

QString TDMCheckUpdate::serviceAddress()
{
    return UpdateProtocol::serviceAddress(ServiceUrlKey, QStringLiteral("/demo/update.php"));
}

TDMCheckUpdate::Environment TDMCheckUpdate::defaultEnvironment(Feedback &feedback, std::function<void()> closeMainWindow)
{
    Environment env;
    env.feedback = &feedback;
    // Runs on the worker thread; stop is the worker's flag, so closing the owner or the program
    // ends the request.
    env.fetch = [](const QString &url, int timeoutMs, const std::atomic<bool> *stop) {
        return HttpClient::getServiceReply(url, timeoutMs, stop, QStringLiteral("The update service answered "));
    };
    env.start = [](const QString &program, const QStringList &arguments, const QString &folder) {
        // Detached and without a shell: the parameter string is one argument.
        return QProcess::startDetached(program, arguments, folder);
    };
    env.closeMainWindow = std::move(closeMainWindow);
    env.programVersion = [] { return Shell::programVersion(); };
    env.programFolder = QCoreApplication::applicationDirPath();
    return env;
}
