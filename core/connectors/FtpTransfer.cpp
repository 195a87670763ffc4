/*
 * Drives an FTP picture upload and an FTP account test on behalf of a window. The upload runs
 * connect, change folder, put and disconnect as separate steps through runStep. Between steps it
 * checks the stop flag m_stop, which cancel and closing the program set and which the client also
 * watches. A failure gives one error box. The test connects and changes folder, either through
 * runStep or through a caller's runner that lends each step its own stop flag and can drop the
 * test. m_busy stops a second upload from starting while one runs.
 */
#include "FtpTransfer.h"

#include "Blogrecord.h"
#include "Error.h"
#include "Feedback.h"
#include "ProgramClosing.h"

#include <QScopeGuard>
#include <exception>

namespace {

// Ports are 16-bit: a larger number keeps its low 16 bits.
int port16(int port)
{
    // For example, 65557 becomes 21 and -1 becomes 65535.
    return int(quint16(port));
}

}  // namespace

FtpTransfer::FtpTransfer(Feedback &window) : m_window(window)
{
}

void FtpTransfer::step(const std::function<void()> &fn)
{
    // The step's exception is caught inside it and rethrown here on the caller's side, because
    // runStep must not let a step throw. failure is captured by reference, so runStep must return
    // only after the step has run.
    std::exception_ptr failure;
    const auto guarded = [&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (runStep)
        runStep(guarded);
    else
        guarded();
    if (failure)
        std::rethrow_exception(failure);
}

void FtpTransfer::close()
{
    // Without a hook, closing does nothing.
    if (closeWindow)
        closeWindow();
}

void FtpTransfer::cancel()
{
    // The flag is also the client's stop flag: a running step ends at once.
    m_stop = true;
    close();
}

bool FtpTransfer::UploadImage(const QString &localFile, const QString &remoteName, const FTPAccount &account)
{
    // A nested call while an upload runs (runStep may keep the event loop turning) returns false
    // at once and leaves the running upload alone.
    if (m_busy)
        return false;
    m_busy = true;
    // Clears m_busy on every way out, both returns and exceptions.
    struct Idle {
        bool &busy;
        ~Idle() { busy = false; }
    } idle{m_busy};

    // Cleared so that a Cancel of an earlier upload does not stop this one.
    m_stop = false;
    // Closing the program ends the upload as "Cancel" does.
    const StopOnClosing closing(m_stop);
    if (showWindow)
        showWindow();
    FtpServer server;
    server.host = account.FTPHost;
    server.username = account.FTPUsername;
    server.password = account.FTPPassword;
    server.port = port16(account.FTPPort);
    // The client watches the same flag, so Cancel aborts a network step that is in progress.
    m_client.setStopFlag(&m_stop);
    // The progress hook is looked up at each call, so it may be set or changed after the upload
    // starts.
    m_client.setProgressCallback([this](qint64 done, qint64 total) {
        if (progress)
            progress(done, total);
    });

    // A stop found before or after any step closes the window and ends the upload with false and
    // no box.
    const auto stopped = [this] {
        if (!m_stop)
            return false;
        close();
        return true;
    };
    try {
        if (stopped())
            return false;
        m_window.status(QStringLiteral("Connecting to %1...").arg(server.host.trimmed()));
        step([&] { m_client.connect(server); });
        m_window.status(QStringLiteral("Connected."));
        if (stopped())
            return false;
        m_window.status(QStringLiteral("Opening folder %1...").arg(account.FTPRemoteFolder));
        step([&] { m_client.changeDir(account.FTPRemoteFolder); });
        if (stopped())
            return false;
        // Names the remote file, or the local path when no remote name is given.
        m_window.status(QStringLiteral("Uploading %1...").arg(remoteName.isEmpty() ? localFile : remoteName));
        step([&] { m_client.put(localFile, remoteName); });
        if (stopped())
            return false;
        m_window.status(QStringLiteral("Disconnecting."));
        step([&] { m_client.disconnect(); });
        if (stopped())
            return false;
    } catch (const std::exception &e) {
        // A step aborted by "Cancel" is not a failure: the user asked for it.
        if (stopped())
            return false;
        // The window is not closed here: the box and then the error line stay until Cancel.
        m_window.message(QLatin1String(UploadErrorBox) + exceptionMessage(e), QStringLiteral("Error"), MsgIcon::Error,
                         MsgOk);
        m_window.status(QLatin1String(UploadErrorLine));
        return false;
    }
    // Only a run through every step without a stop closes the window with true.
    close();
    return true;
}

bool FtpTransfer::TestAccount(const QString &host, int port, const QString &username, const QString &password,
                              const QString &remoteFolder, Feedback &statusLabel, const StepRunner &runner)
{
    FtpServer server;
    server.host = host;
    server.port = port16(port);
    server.username = username;
    server.password = password;
    // The test has no "Cancel"; a stop asked of an earlier upload does not end
    // it, only the stop of the runner's run.
    m_client.setStopFlag(nullptr);
    // Thrown only by testStep when the runner says the outcome is no longer wanted. It is caught
    // before the std::exception handler and ends the test with false, no status line and no box.
    struct MovedOn {};
    const auto testStep = [&](const std::function<void()> &fn) {
        if (!runner) {
            step(fn);
            return;
        }
        // For the run's duration the client uses the run's stop flag. The guard resets it to none
        // even when fn throws, so later steps never watch the flag of a finished run.
        const bool wanted = runner([&](const std::atomic<bool> &stop) {
            m_client.setStopFlag(&stop);
            const auto unset = qScopeGuard([this] { m_client.setStopFlag(nullptr); });
            fn();
        });
        if (!wanted)
            throw MovedOn{};
    };
    // Saying QUIT waits for the server's answer (a few seconds at most),
    // which the stop of the runner's run cuts.
    const auto disconnect = [&] {
        if (!runner) {
            m_client.disconnect();
            return;
        }
        // The runner's answer is ignored, so an unwanted QUIT changes nothing in the outcome.
        runner([&](const std::atomic<bool> &stop) {
            m_client.setStopFlag(&stop);
            const auto unset = qScopeGuard([this] { m_client.setStopFlag(nullptr); });
            m_client.disconnect();
        });
    };
    try {
        // A first QUIT ends any session the client still holds before the new connection.
        disconnect();
        statusLabel.status(QStringLiteral("Connecting to your FTP account..."));
        testStep([&] { m_client.connect(server); });
        // Written only after connect has returned, which includes the login.
        statusLabel.status(QStringLiteral("Connecting to your FTP account...[OK]"));
        statusLabel.status(QStringLiteral("Checking directory..."));
        testStep([&] { m_client.changeDir(remoteFolder); });
        statusLabel.status(QStringLiteral("Checking directory...[OK]"));
        disconnect();
    } catch (const MovedOn &) {
        // A QUIT follows on every way out, so no session is left open by the test.
        disconnect();
        return false;
    } catch (const std::exception &e) {
        disconnect();
        statusLabel.status(QStringLiteral("ERROR!"));
        // The box goes to the window's Feedback, while the status lines go to statusLabel.
        m_window.message(QLatin1String(TestErrorBox) + exceptionMessage(e), QStringLiteral("Error"), MsgIcon::Error, MsgOk);
        return false;
    }
    return true;
}
