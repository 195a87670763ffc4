#pragma once

#include "Settings.h"
#include "UpdateProtocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <optional>

class Feedback;
class HttpClient;
class QLabel;
class QProgressBar;
class QPushButton;

// The updater's one window. Shown with the parameter string as its caption;
// 2 s later it downloads the new program file (retried on request), checks
// the publisher's signature, replaces the program file and, when asked to,
// starts it again.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Starts a program detached, without a shell, in the given folder.
    using Starter = std::function<bool(const QString &program, const QString &folder)>;
    // How long the restart waits for the old copy of the program to end.
    static constexpr Settings::Key RestartWaitKey{"Update/RestartWaitSeconds", "120"};

    TForm1(const QString &parameters, Feedback &feedback, Starter starter, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QProgressBar *CGauge1 = nullptr;
    QPushButton *Button1 = nullptr;
    QTimer Timer1;
    QTimer TimerMustClose;
    // Ticks while the restart waits for the old copy to end.
    QTimer TimerRestart;

    UpdateProtocol::CommandLine fields() const { return m_fields; }
    bool mustClose() const { return MustClose; }

    // The update itself (Timer1 runs it once, 2 s after the first showing):
    // the download, the signature check, the install and the restart.
    void Timer1Timer();
    void Button1Click();  // Cancel: asks, then ends the update

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Download {
        long status = 0;
        QByteArray body;
        qint64 announced = 0;  // Content-Length, 0 when none
        bool hasLength = false;  // the reply announced its length
    };
    void FormShow();
    void TimerMustCloseTimer();  // 3 s after the cancel was confirmed: closes the window
    // The download's progress into the label and the bar (or the end when closing).
    void NMHTTP1PacketRecvd(qint64 received, qint64 total);
    void confirmCancel();
    void setMustClose();
    // Runs transfer on a worker thread while the window stays live (Cancel
    // ends it through the stop flag), then the progress calls it queued.
    void runTransfer(const std::function<void(HttpClient &)> &transfer);
    // The program file, its progress shown; its status is the caller's to
    // read. Throws NetError.
    Download getProgram(const QUrl &url);
    // The page GET of the publisher's signature (small: within the service
    // replies' limit): its body; throws NetError (HttpStatusError for a
    // status of 400 or more).
    QByteArray getSignature(const QUrl &url);
    // Throws when the user closed the window meanwhile: the update ends
    // quietly.
    void leaveIfClosing() const;
    // The program file, downloaded again for as long as the user asks to
    // retry an incomplete one; nothing when they decline.
    std::optional<QByteArray> downloadProgram();
    // One download, its counts shown: the file when it came whole, nothing
    // when it was cut off, short or refused by the server.
    std::optional<QByteArray> downloadOnce();
    // Downloads the publisher's signature beside the file and checks the
    // program against it; throws when it cannot be read or does not match.
    void checkSignature(const QByteArray &program);
    void install(const QByteArray &program);
    // "Update installed correctly", then the restart or the window closes.
    void reportInstalled();
    // Starts the program again once no copy of it runs any more (the old
    // one ends after the update closed it, when a send or a question of
    // its own is over), showing what it waits for; after RestartWaitKey it
    // says that the program still runs and starts nothing. Then the window
    // closes.
    void restartWhenEnded();
    void checkRestart();

    QString m_parameters;
    Feedback &m_feedback;
    Starter m_starter;
    QString m_parseError;
    bool m_shown = false;
    bool m_closeQuestion = true;
    std::atomic<bool> m_stop{false};
    QElapsedTimer m_restartWait;

    UpdateProtocol::CommandLine m_fields;
    bool MustClose = false;
    qint64 ReceivedBytes = 0;
    qint64 TotalBytes = 0;
};
