#pragma once

#include "FtpClient.h"
#include "ProgramClosing.h"
#include "Settings.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

class Feedback;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
struct FTPAccount;

// "Select Image from Remote Host": lists the files of a blog's FTP folder
// with their sizes and lets the user pick one. Each opening (and each
// "Refresh") connects, lists and disconnects; the listing starts one timer
// interval after the window opened. Every network step runs away from the
// window's thread, so the window stays live; "Cancel" (and closing) ends a
// running step at once. A file whose size cannot be read shows "-1".
// Sizes are asked for the first MaxSizedNamesKey names only (500 unless set);
// the others are listed without one, and the status panel says so. Only the
// first MaxListedNames names of a folder are listed (the rest are counted),
// a name longer than a cell can show is shown shortened (the whole name is
// what Select takes), no text from the server sets the window's width, and
// the listing goes when the window closes.
class TfFtpImages : public QDialog {
    Q_OBJECT
public:
    // The setting that bounds how many listed names are asked their size (0: none).
    static constexpr Settings::Key MaxSizedNamesKey{"FtpPicker/MaxSizedNames", "500"};
    // How many names of a folder are listed at most.
    static constexpr Settings::Key MaxListedNames{"FtpPicker/MaxListedNames", "100000"};

    explicit TfFtpImages(QWidget *owner = nullptr);
    ~TfFtpImages() override;

    // Shows the window modally for account (which must outlive the call).
    // QDialog::Accepted (1) when a file was chosen, then imageTag holds its
    // img element; QDialog::Rejected otherwise.
    int SelectImage(const FTPAccount &account);
    // Two blanks and text into the status panel; pending events run.
    void ShowStatus(const QString &text);
    QString statusText() const;
    bool isBusy() const { return busy; }

    // Message boxes (boxes over this window unless replaced) and F1.
    void setFeedback(Feedback *feedback) { m_boxes = feedback; }
    std::function<void(QWidget *control)> showHelp;

    // --- handlers ---
    void Timer1Timer();  // once, after the opening: lists the account's folder
    void btnRefreshClick();
    void btnSelectClick();
    void btnCancelClick();
    void FormClose();

    QString imageTag;  // the chosen file's img element, after Accepted
    QTimer *Timer1;
    QLineEdit *eHost, *eDir;
    QTableWidget *grid;
    QPushButton *btnRefresh, *btnSelect, *btnCancel;
    QLabel *pLog;

    void done(int result) override;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    Feedback &boxes();
    // True (and the window closing as cancelled unless a file was chosen)
    // once a stop was asked for.
    bool stopPolled();
    void requestStop();
    void listFolder();
    // The cell of a listed name (a shortened one keeps the whole name under NameRole).
    static constexpr int NameRole = Qt::UserRole;
    QTableWidgetItem *nameItem(const QString &name);

    const FTPAccount *account = nullptr;
    bool stopRequested = false;
    bool busy = false;
    bool m_chosen = false;
    std::atomic<bool> m_abort{false};
    // Closing the program ends a listing as "Cancel" does.
    StopOnClosing m_abortOnClosing{m_abort};
    FtpClient ftp;
    Feedback *m_boxes = nullptr;
    std::unique_ptr<Feedback> m_ownBoxes;
};

extern TfFtpImages *fFtpImages;
