#include "Unit1.h"

#include "CodeSignature.h"
#include "Error.h"
#include "Feedback.h"
#include "HttpClient.h"
#include "RunAway.h"
#include "RunningProcess.h"
#include "Settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

TForm1::TForm1(const QString &parameters, Feedback &feedback, Starter starter, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_parameters(parameters),
      m_feedback(feedback),
      m_starter(std::move(starter))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(parameters);
    setFixedSize(578, 145);

    Label1 = new QLabel(QStringLiteral("Starting..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);  // a long program path while the restart waits
    CGauge1 = new QProgressBar(this);
    CGauge1->setObjectName(QStringLiteral("CGauge1"));
    CGauge1->setRange(0, 0);
    CGauge1->setTextVisible(true);
    CGauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: red; }"));
    CGauge1->setValue(0);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(CGauge1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    layout->addLayout(buttons);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(2000);
    Timer1.setSingleShot(false);
    TimerMustClose.setObjectName(QStringLiteral("TimerMustClose"));
    TimerMustClose.setInterval(3000);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(&TimerMustClose, &QTimer::timeout, this, &TForm1::TimerMustCloseTimer);
    TimerRestart.setObjectName(QStringLiteral("TimerRestart"));
    TimerRestart.setInterval(200);
    connect(&TimerRestart, &QTimer::timeout, this, &TForm1::checkRestart);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TForm1::FormShow()
{
    m_fields = {};
    try {
        m_fields = UpdateProtocol::parse(m_parameters);
    } catch (const Error &e) {
        // A refused parameter string leaves every field empty; the update
        // then reports the reason.
        m_parseError = e.message();
    }
    setWindowTitle(m_fields.titleText);
    Timer1.start();
}

void TForm1::setMustClose()
{
    MustClose = true;
    m_stop = true;
}

void TForm1::confirmCancel()
{
    if (!m_feedback.ask(QStringLiteral("Are you sure?"), QStringLiteral("Abort update?")))
        return;
    setMustClose();
    TimerMustClose.start();
    m_closeQuestion = false;
}

void TForm1::Button1Click()
{
    confirmCancel();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_closeQuestion)
        confirmCancel();
    if (m_closeQuestion && !MustClose) {
        event->ignore();
        return;
    }
    // Whatever runs ends now; a transfer still going is aborted, and a
    // restart still waiting is not made.
    m_stop = true;
    TimerRestart.stop();
    event->accept();
}

void TForm1::TimerMustCloseTimer()
{
    TimerMustClose.stop();
    m_closeQuestion = false;
    setMustClose();
    close();
}

void TForm1::NMHTTP1PacketRecvd(qint64 received, qint64 total)
{
    if (MustClose) {
        m_stop = true;
        close();
        return;
    }
    ReceivedBytes = received;
    TotalBytes = total;
    Label1->setText(QStringLiteral("%1 bytes of %2 bytes").arg(ReceivedBytes).arg(TotalBytes));
    // The bar holds int values; large files are shown in kilobytes.
    const int scale = TotalBytes > std::numeric_limits<int>::max() ? 1024 : 1;
    CGauge1->setMaximum(int(TotalBytes / scale));
    CGauge1->setValue(int(std::min(ReceivedBytes, TotalBytes) / scale));
}

namespace {

// A GET of the body as stored: its length must match the announced one.
HttpRequest storedBodyRequest(const QUrl &url, ReplyKind kind)
{
    HttpRequest request;
    request.url = url;
    request.kind = kind;
    request.headers.append({QByteArray("Accept-Encoding"), QByteArray("identity")});
    return request;
}

}  // namespace

void TForm1::runTransfer(const std::function<void(HttpClient &)> &transfer)
{
    std::exception_ptr failure;
    try {
        runAway([&] {
            HttpClient client;
            client.setStopFlag(&m_stop);
            transfer(client);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // Progress calls still queued belong to this transfer: run them now so
    // that the counts are final, also after a failure.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (failure)
        std::rethrow_exception(failure);
}

TForm1::Download TForm1::getProgram(const QUrl &url)
{
    HttpRequest request = storedBodyRequest(url, ReplyKind::Download);
    request.onProgress = [this](qint64 received, qint64 total) {
        QMetaObject::invokeMethod(
            this, [this, received, total] { NMHTTP1PacketRecvd(received, total); }, Qt::QueuedConnection);
    };
    Download result;
    runTransfer([&](HttpClient &client) {
        const HttpResponse response = client.perform(request);
        result.status = response.status;
        result.body = response.body;
        bool ok = false;
        const qint64 length = response.header("Content-Length").toLongLong(&ok);
        result.hasLength = ok && length >= 0;
        result.announced = ok && length > 0 ? length : 0;
    });
    return result;
}

QByteArray TForm1::getSignature(const QUrl &url)
{
    const HttpRequest request = storedBodyRequest(url, ReplyKind::Service);
    QByteArray body;
    runTransfer([&](HttpClient &client) { body = client.getPage(request).body; });
    return body;
}

namespace {

// The user closed the window while the update ran: it ends without a message.
struct Closing {};

}  // namespace

void TForm1::leaveIfClosing() const
{
    if (MustClose)
        throw Closing{};
}

void TForm1::Timer1Timer()
{
    Timer1.stop();
    try {
        if (!m_parseError.isEmpty())
            throw Error(m_parseError);
        const std::optional<QByteArray> program = downloadProgram();
        if (!program)
            return;
        checkSignature(*program);
        install(*program);
        reportInstalled();
    } catch (const Closing &) {
        close();
    } catch (const std::exception &e) {
        m_feedback.error(QStringLiteral("Update has not been installed due to the following error: \r\n\r\n")
                         + exceptionMessage(e));
        close();
    }
}

std::optional<QByteArray> TForm1::downloadProgram()
{
    for (;;) {
        leaveIfClosing();
        if (std::optional<QByteArray> program = downloadOnce())
            return program;
        if (m_feedback.message(QStringLiteral("An error occurred while downloading the file. Would you like to retry?"),
                               QStringLiteral("Warning"), MsgIcon::Warning, MsgYes | MsgNo)
            != MsgYes)
            return std::nullopt;
    }
}

std::optional<QByteArray> TForm1::downloadOnce()
{
    ReceivedBytes = 0;
    TotalBytes = 0;
    Download download;
    bool cutOff = false;
    try {
        download = getProgram(QUrl(m_fields.downloadUrl));
    } catch (const NetError &e) {
        leaveIfClosing();
        // A reply that ended before its announced length is an incomplete
        // download, like a short one.
        if (e.kind() != NetError::Kind::PartialReply)
            throw;
        cutOff = true;
    } catch (const std::exception &) {
        leaveIfClosing();
        throw;
    }
    leaveIfClosing();
    // The counts of the finished transfer (also for a body that came in one
    // piece or not at all). A reply without a length (chunked, or ended by
    // closing the connection) is whole when the transfer ended normally: a
    // chunked body cut short fails as cut off, and the signature check
    // refuses any other short file.
    if (!cutOff) {
        ReceivedBytes = download.body.size();
        TotalBytes = download.hasLength ? download.announced : ReceivedBytes;
    }
    NMHTTP1PacketRecvd(ReceivedBytes, TotalBytes);
    if (cutOff || download.status >= 400 || ReceivedBytes != TotalBytes)
        return std::nullopt;
    return download.body;
}

void TForm1::checkSignature(const QByteArray &program)
{
    // The publisher's detached signature lies beside the file.
    QUrl signatureUrl(m_fields.downloadUrl);
    signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".sig"));
    QByteArray signature;
    try {
        signature = getSignature(signatureUrl);
    } catch (const std::exception &e) {
        leaveIfClosing();
        throw Error(QStringLiteral("The signature of the update cannot be downloaded: ") + exceptionMessage(e));
    }
    leaveIfClosing();
    CodeSignature::verify(program, signature, CodeSignature::policyFromSettings());
}

void TForm1::reportInstalled()
{
    m_feedback.message(QStringLiteral("Update installed correctly"), QString(), MsgIcon::None, MsgOk);
    m_closeQuestion = false;
    if (m_fields.restart()) {
        restartWhenEnded();
        return;
    }
    close();
}

void TForm1::restartWhenEnded()
{
    m_restartWait.start();
    checkRestart();
}

void TForm1::checkRestart()
{
    // The old copy holds its locks until it has ended (its engine finishes
    // the send that is out, it may ask about a changed post): a copy started
    // before would be refused.
    const QList<qint64> running = RunningProcess::runningFrom(m_fields.targetPath);
    if (running.isEmpty()) {
        TimerRestart.stop();
        m_starter(m_fields.targetPath, QFileInfo(m_fields.targetPath).absolutePath());
        close();
        return;
    }
    if (m_restartWait.elapsed() >= Settings::positiveNumber(RestartWaitKey) * 1000) {
        TimerRestart.stop();
        m_feedback.message(QStringLiteral("The program is still running, so it was not started again: %1\r\n\r\n"
                                          "Start it when it has closed.")
                               .arg(QDir::toNativeSeparators(m_fields.targetPath)),
                           QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        close();
        return;
    }
    QStringList ids;
    for (const qint64 pid : running)
        ids << QString::number(pid);
    Label1->setText(QStringLiteral("Waiting for the program to close before starting it again: %1 (process %2)")
                        .arg(QDir::toNativeSeparators(m_fields.targetPath), ids.join(QStringLiteral(", "))));
    if (!TimerRestart.isActive())
        TimerRestart.start();
}

void TForm1::install(const QByteArray &program)
{
    const QFileInfo target(m_fields.targetPath);
    if (m_fields.targetPath.isEmpty() || !target.isAbsolute())
        throw Error(QStringLiteral("The program path is not a full path: ") + m_fields.targetPath);
    if (target.isDir())
        throw Error(QStringLiteral("The program path names a folder: ") + m_fields.targetPath);

    // The new file is written beside the old one (so that the final rename
    // stays on one file system and replaces the old file in one step), and
    // checked again as it lies on disk before it is moved into place.
    QTemporaryFile file(QDir(target.absolutePath()).filePath(QStringLiteral(".updater-XXXXXX.tmp")));
    if (!file.open())
        throw Error(
            QStringLiteral("The update cannot be written beside %1: %2").arg(m_fields.targetPath, file.errorString()));
    if (file.write(program) != program.size() || !file.flush())
        throw Error(QStringLiteral("The update cannot be written: ") + file.errorString());
    file.seek(0);
    if (file.readAll() != program)
        throw Error(QStringLiteral("The update was not written correctly"));
    const QFileDevice::Permissions permissions = target.exists()
        ? QFile::permissions(target.absoluteFilePath())
        : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
           | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup
           | QFileDevice::ReadOther | QFileDevice::ExeOther);
    file.setPermissions(permissions);
    file.close();

    const QByteArray from = QFile::encodeName(file.fileName());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    for (;;) {
        // rename() replaces the old file at once: the old program stays
        // whole until the new one takes its place.
        if (std::rename(from.constData(), to.constData()) == 0) {
            file.setAutoRemove(false);
            return;
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        const int answer = m_feedback.message(
            QStringLiteral("An error occurred while trying to copy the file: ") + reason
                + QStringLiteral(
                    " \r\n\r\nMaybe your antivirus is blocking the copying of the file. Would you like to retry?"),
            QStringLiteral("Error in copying"), MsgIcon::Warning, MsgYes | MsgNo | MsgCancel);
        if (answer != MsgYes)
            throw Error(reason);
    }
}
