#pragma once

#include "FtpClient.h"

#include <QString>
#include <atomic>
#include <functional>

class Feedback;
struct FTPAccount;

// The logic of the FTP transfer window: uploads a picture into a blog's FTP
// folder and tests an FTP account for the new-blog wizard. The window gives
// its status line and message boxes (the Feedback), shows and closes itself
// through the two hooks, and runs each blocking network step through runStep
// so it can keep painting and take "Cancel" meanwhile.
class FtpTransfer {
public:
    explicit FtpTransfer(Feedback &window);
    FtpTransfer(const FtpTransfer &) = delete;
    FtpTransfer &operator=(const FtpTransfer &) = delete;

    // Shown when an upload starts; closed when it ends or is stopped. A failed
    // upload leaves the window open with the error line until "Cancel".
    std::function<void()> showWindow;
    std::function<void()> closeWindow;
    // Runs one blocking step and returns when it is done; the default runs it
    // directly. The step never throws.
    std::function<void(const std::function<void()> &step)> runStep;
    // Bytes of the picture handed to the server so far, and its size; runs on
    // the thread that runs the step.
    std::function<void(qint64 done, qint64 total)> progress;

    // Stores localFile in the account's remote folder as remoteName (the local
    // name when empty), binary, replacing a file of that name. True when it was
    // stored and no stop was asked for; a failure shows one error box.
    bool UploadImage(const QString &localFile, const QString &remoteName, const FTPAccount &account);
    // Runs one blocking step of the account test (given the stop flag of its
    // run, which ends the step at once) and returns false when the test's
    // outcome is no longer wanted.
    using StepRunner = std::function<bool(const std::function<void(const std::atomic<bool> &stop)> &step)>;
    // Connects, logs in and changes into remoteFolder, writing each step into
    // statusLabel. True when all of that worked; otherwise "ERROR!" and a box.
    // With a runner every network step (the closing QUIT too) goes through
    // it instead of runStep; once it returns false the test ends at once with
    // false and shows nothing more.
    bool TestAccount(const QString &host, int port, const QString &username, const QString &password,
                     const QString &remoteFolder, Feedback &statusLabel, const StepRunner &runner = {});

    // "Cancel": asks the upload to stop (a running network step is aborted)
    // and closes the window.
    void cancel();
    bool stopRequested() const { return m_stop.load(); }
    bool busy() const { return m_busy; }

    // The failure texts of the window.
    static constexpr const char *UploadErrorBox = "An Error occurred in trasfering the image via ftp:";
    static constexpr const char *UploadErrorLine = "An Error occurred in trasfering the image via ftp";
    static constexpr const char *TestErrorBox = "An Error occurred in testing your FTP account: ";

private:
    // Runs fn through runStep and rethrows what it threw.
    void step(const std::function<void()> &fn);
    void close();

    Feedback &m_window;
    FtpClient m_client;
    std::atomic<bool> m_stop{false};
    bool m_busy = false;
};
