/*
 * Implements a frameless, always-on-top tool window that wraps an FtpTransfer. The transfer
 * reports through Boxes: status texts go to IdFTP1Status, and boxes go through a WidgetFeedback
 * over the window or its owner. The constructor fills the transfer's showWindow, closeWindow,
 * runStep and progress hooks, so the transfer decides when the window shows and closes. Progress
 * may come from another thread and is posted, queued, onto the label, joined with the last status
 * line.
 */
#include "Ufftp.h"

#include "RunAway.h"
#include "WidgetFeedback.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Points at the open transfer window, if any. The destructor clears it only when it still points
// at that object.
TfFtp *fFtp = nullptr;

// The transfer's status texts go to the status line; its boxes come up over
// the window while it is shown, over its owner otherwise (the account test).
class TfFtp::Boxes : public Feedback {
public:
    explicit Boxes(TfFtp &window) : m_window(window) {}
    void status(const QString &text) override { m_window.IdFTP1Status(text); }
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        // While the window is hidden (the account test), the box goes over the owner instead, so
        // it never sits under a hidden window.
        QWidget *parent = m_window.isVisible() ? &m_window : m_window.parentWidget();
        // A fresh WidgetFeedback is made for each box and parented at the moment of asking.
        return WidgetFeedback(parent).message(text, caption, icon, buttons);
    }

private:
    TfFtp &m_window;
};

namespace {

// The status control of a caller: every text is shown at once.
class LabelStatus : public Feedback {
public:
    // The label is held through a QPointer, so a label that was deleted just drops the text.
    LabelStatus(QLabel *label, Feedback &boxes) : m_label(label), m_boxes(boxes) {}
    void status(const QString &text) override
    {
        if (m_label)
            m_label->setText(text);
        // Runs pending events so the label repaints while the caller's thread is busy with the
        // test.
        QCoreApplication::processEvents();
    }
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        return m_boxes.message(text, caption, icon, buttons);
    }

private:
    QPointer<QLabel> m_label;
    Feedback &m_boxes;
};

}  // namespace

// m_boxes is declared before m_transfer, so it exists when m_transfer is handed *m_boxes;
// reordering those members would pass a dangling reference.
TfFtp::TfFtp(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_boxes(std::make_unique<Boxes>(*this)),
      m_transfer(*m_boxes)
{
    setObjectName(QStringLiteral("fFtp"));
    // The window has a fixed size, holding the status label, the endless progress bar and the
    // Cancel button.
    setFixedSize(507, 67);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF7, 0xFC));
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Shape1"));
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet(QStringLiteral("#Shape1 { border: 3px solid #3060a0; }"));
    outer->addWidget(frame);

    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 4, 8, 4);
    auto *column = new QVBoxLayout;
    Label1 = new QLabel(frame);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Arial"), 15);
    font.setBold(true);
    Label1->setFont(font);
    column->addWidget(Label1);
    animator = new QProgressBar(frame);
    animator->setObjectName(QStringLiteral("animator"));
    animator->setRange(0, 0);  // runs endlessly
    animator->setTextVisible(false);
    animator->setFixedHeight(12);
    column->addWidget(animator);
    row->addLayout(column, 1);
    AdvGlowButton6 = new QPushButton(QStringLiteral("Cancel"), frame);
    AdvGlowButton6->setObjectName(QStringLiteral("AdvGlowButton6"));
    row->addWidget(AdvGlowButton6);
    connect(AdvGlowButton6, &QPushButton::clicked, this, &TfFtp::AdvGlowButton6Click);

    // A window that is already visible gets no new showEvent, so its label is cleared here by
    // hand. For a hidden window, show() triggers showEvent, which clears it.
    m_transfer.showWindow = [this] {
        if (isVisible())
            FormShow();  // still open after a failed upload
        centreOnOwner();
        show();
        raise();
        // Lets the window paint before the transfer goes on.
        QCoreApplication::processEvents();
    };
    m_transfer.closeWindow = [this] { close(); };
    // Each network step of the transfer runs through runAway.
    m_transfer.runStep = &runAway;
    // The share of the picture sent so far follows the status text.
    m_transfer.progress = [this](qint64 done, qint64 total) {
        // Worked example: done 512 of total 2048 gives 25. A total of 0 counts as 100.
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        // exchange stores the new share and returns the old one, so an unchanged share posts
        // nothing. IdFTP1Status resets it to -1, so the first share after a new status is always
        // posted.
        if (m_percent.exchange(percent) == percent)
            return;
        // The text is queued to the window's thread and built there. It reads m_statusLine when it
        // runs, giving, for example, "Uploading 25%".
        QMetaObject::invokeMethod(
            this, [this, percent] { Label1->setText(QStringLiteral("%1 %2%").arg(m_statusLine).arg(percent)); },
            Qt::QueuedConnection);
    };
}

TfFtp::~TfFtp()
{
    // Clears the global only if it still names this window.
    if (fFtp == this)
        fFtp = nullptr;
}

bool TfFtp::UploadImage(const QString &localFile, const QString &remoteName, const FTPAccount &account)
{
    return m_transfer.UploadImage(localFile, remoteName, account);
}

bool TfFtp::TestAccount(const QString &host, int port, const QString &username, const QString &password,
                        const QString &remoteFolder, QLabel *statusLabel)
{
    // The test's steps go into the caller's label, and its boxes go through Boxes.
    LabelStatus status(statusLabel, *m_boxes);
    return m_transfer.TestAccount(host, port, username, password, remoteFolder, status);
}

bool TfFtp::TestAccount(const QString &host, int port, const QString &username, const QString &password,
                        const QString &remoteFolder, Feedback &statusLabel, const FtpTransfer::StepRunner &runner)
{
    return m_transfer.TestAccount(host, port, username, password, remoteFolder, statusLabel, runner);
}

void TfFtp::AdvGlowButton6Click()
{
    // Passes Cancel to the transfer.
    m_transfer.cancel();
}

void TfFtp::IdFTP1Status(const QString &text)
{
    // Kept without a share, so the progress hook can append the current percent to it.
    m_statusLine = text;
    m_percent = -1;
    Label1->setText(text);
    // Runs pending events so the new line shows before the transfer's next step.
    QCoreApplication::processEvents();
}

QString TfFtp::statusText() const
{
    // This is the label's text as shown, including any appended percent.
    return Label1->text();
}

void TfFtp::FormShow()
{
    // Each showing starts with an empty status line.
    Label1->clear();
}

void TfFtp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

// Centres the window on its owner's top-level frame, or on the primary screen's free area when it
// has no owner. With neither, it does not move.
void TfFtp::centreOnOwner()
{
    QRect area;
    if (QWidget *owner = parentWidget())
        area = owner->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}
