#pragma once

#include "FtpTransfer.h"

#include <QWidget>
#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
struct FTPAccount;

// The small transfer window that uploads a picture into a blog's FTP folder
// (shown on top while it works, with "Cancel") and tests an FTP account for
// the new-blog wizard (without showing itself). The network steps run away
// from the window's thread while the window keeps painting; each call still
// returns only when it is done.
class TfFtp : public QWidget {
    Q_OBJECT
public:
    explicit TfFtp(QWidget *owner = nullptr);
    ~TfFtp() override;

    // True when localFile was stored in the account's remote folder as
    // remoteName (the local name when empty). A failure shows one box and
    // leaves the window open with the error line until "Cancel".
    bool UploadImage(const QString &localFile, const QString &remoteName, const FTPAccount &account);
    // True when the account logs in and its remote folder can be entered; the
    // steps are written into statusLabel. A failure shows one box.
    bool TestAccount(const QString &host, int port, const QString &username, const QString &password,
                     const QString &remoteFolder, QLabel *statusLabel);
    // The same with the steps written into a status control of the caller's,
    // each network step run by runner when given (FtpTransfer::TestAccount).
    bool TestAccount(const QString &host, int port, const QString &username, const QString &password,
                     const QString &remoteFolder, Feedback &statusLabel, const FtpTransfer::StepRunner &runner = {});

    // "Cancel": stops a running upload and closes the window.
    void AdvGlowButton6Click();  // Cancel: stops the transfer
    // A status text of the transfer into the status line.
    void IdFTP1Status(const QString &text);

    bool stopRequested() const { return m_transfer.stopRequested(); }
    QString statusText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Boxes;
    void FormShow();
    void centreOnOwner();

    QLabel *Label1;
    QString m_statusLine;  // the last status text, without the share sent
    std::atomic<int> m_percent{-1};
    QProgressBar *animator;
    QPushButton *AdvGlowButton6;
    std::unique_ptr<Boxes> m_boxes;
    FtpTransfer m_transfer;
};

extern TfFtp *fFtp;
