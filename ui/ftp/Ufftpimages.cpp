/*
 * Implements a dialog that lists a blog's FTP folder and returns an img element for the picked
 * file. SelectImage resets the flags, starts the one-second single-shot timer and runs exec; the
 * timer calls listFolder. listFolder runs each FTP call through runAway and checks stopPolled
 * after each one. Select, Cancel and every close call requestStop, which sets stopRequested and
 * m_abort, the client's stop flag. busy marks a running listing: it blocks Refresh and keeps
 * hideEvent from emptying the grid while rows are still being filled.
 */
#include "Ufftpimages.h"

#include "Blogrecord.h"
#include "Error.h"
#include "HelpKey.h"
#include "Named.h"
#include "PictureTags.h"
#include "RunAway.h"
#include "Settings.h"
#include "ShownText.h"
#include "WidgetFeedback.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// Points at the open picker, if any. The destructor clears it only when it still points at that
// object.
TfFtpImages *fFtpImages = nullptr;

namespace {

// The help keyword attached to the grid.
const char *const HelpKeyword = "Image-FTP.htm";

}

TfFtpImages::TfFtpImages(QWidget *owner) : QDialog(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("fFtpImages"));
    setWindowTitle(QStringLiteral("Select Image from Remote Host"));
    resize(412, 415);

    auto *top = new QWidget(this);
    auto *topLayout = new QGridLayout(top);
    eHost = named(new QLineEdit(top), "eHost");
    eDir = named(new QLineEdit(top), "eDir");
    // Host and folder are shown, but they cannot be edited or focused.
    for (QLineEdit *e : {eHost, eDir}) {
        e->setReadOnly(true);
        e->setEnabled(false);
    }
    topLayout->addWidget(new QLabel(QStringLiteral("Host:"), top), 0, 0);
    topLayout->addWidget(eHost, 0, 1);
    topLayout->addWidget(new QLabel(QStringLiteral("Directory:"), top), 1, 0);
    topLayout->addWidget(eDir, 1, 1);

    grid = named(new QTableWidget(0, 2, this), "grid");
    grid->setHorizontalHeaderLabels({QStringLiteral("File name"), QStringLiteral("Size")});
    grid->setColumnWidth(0, 373);
    grid->setColumnWidth(1, 96);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HelpKey::setKeyword(grid, QLatin1String(HelpKeyword));

    auto *buttons = new QHBoxLayout;
    btnRefresh = named(new QPushButton(QStringLiteral("Refresh"), this), "btnRefresh");
    btnSelect = named(new QPushButton(QStringLiteral("Select Image"), this), "btnSelect");
    QFont bold = btnSelect->font();
    bold.setBold(true);
    btnSelect->setFont(bold);
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    // Without auto-default, Enter does not press whichever button has focus.
    for (QPushButton *b : {btnRefresh, btnSelect, btnCancel})
        b->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnCancel);

    pLog = named(new QLabel(this), "pLog");
    QFont logFont(QStringLiteral("Arial"));
    logFont.setPixelSize(15);
    logFont.setBold(true);
    pLog->setFont(logFont);
    pLog->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A status text (a file name from the server among them) never sets the
    // window's width: the panel takes the width the window gives it.
    pLog->setSizePolicy(QSizePolicy::Ignored, pLog->sizePolicy().verticalPolicy());
    // With the Ignored policy and no minimum width, a long status text is cut instead of widening
    // the window.
    pLog->setMinimumWidth(0);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    layout->addWidget(pLog);

    // The listing starts one second after SelectImage or Refresh starts this single-shot timer.
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // F1 on these controls reaches showHelp only when a handler is set.
    HelpKey::attach({eHost, eDir, grid, btnRefresh, btnSelect, btnCancel}, grid, [this](QWidget *control) {
        if (showHelp)
            showHelp(control);
    });
    // The client gets m_abort's address. m_abort is declared before ftp, so it outlives the
    // client.
    ftp.setStopFlag(&m_abort);
}

TfFtpImages::~TfFtpImages()
{
    if (fFtpImages == this)
        fFtpImages = nullptr;
}

Feedback &TfFtpImages::boxes()
{
    // The feedback set through setFeedback comes first. Otherwise a WidgetFeedback over this
    // window is made on first use and kept.
    if (m_boxes)
        return *m_boxes;
    if (!m_ownBoxes)
        m_ownBoxes = std::make_unique<WidgetFeedback>(this);
    return *m_ownBoxes;
}

int TfFtpImages::SelectImage(const FTPAccount &account)
{
    // Every opening clears the previous opening's stop, choice and abort flag, or the new listing
    // would stop at once.
    stopRequested = false;
    m_chosen = false;
    m_abort = false;
    // The account is held only during exec. Afterwards it is null, so a late timer or Refresh does
    // nothing.
    this->account = &account;
    Timer1->start();
    eHost->setText(account.FTPHost);
    eDir->setText(account.FTPRemoteFolder);
    ShowStatus(QStringLiteral("Retrieving information from ") + account.FTPHost + QStringLiteral("..."));
    busy = false;
    const int result = exec();
    this->account = nullptr;
    // Any result other than Accepted is reported as Rejected.
    return result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected;
}

void TfFtpImages::ShowStatus(const QString &text)
{
    // The two leading blanks are what statusText strips again with mid(2).
    pLog->setText(QStringLiteral("  ") + ShownText::bounded(text));
    QApplication::processEvents();
}

QString TfFtpImages::statusText() const
{
    return pLog->text().mid(2);
}

bool TfFtpImages::stopPolled()
{
    // With no stop asked for, this returns false and the caller goes on.
    if (!stopRequested)
        return false;
    // A file chosen while the listing ran stays chosen.
    if (!m_chosen && isVisible())
        QDialog::done(QDialog::Rejected);
    // Returns true once a stop is asked for, so the caller abandons the listing.
    return true;
}

void TfFtpImages::Timer1Timer()
{
    // Stopping a single-shot timer keeps a start from Refresh and a pending one from running
    // twice.
    Timer1->stop();
    if (!account)
        return;
    // While busy, Refresh is ignored and hideEvent leaves the grid alone.
    busy = true;
    listFolder();
    // After a stop, busy stays true until the next SelectImage, so Refresh does nothing in
    // between.
    if (!stopRequested)
        busy = false;
    // Closed while the listing ran: what it listed goes now.
    if (!isVisible())
        grid->setRowCount(0);
}

QTableWidgetItem *TfFtpImages::nameItem(const QString &name)
{
    // A cell shows a few hundred characters at most; Select takes the whole name.
    const QString shown = ShownText::bounded(name);
    auto *item = new QTableWidgetItem(shown);
    // Only a shortened name stores the full one. For an unshortened name, Select reads the cell
    // text.
    if (shown != name)
        item->setData(NameRole, name);
    return item;
}

void TfFtpImages::listFolder()
{
    FtpServer server;
    server.host = account->FTPHost;
    server.username = account->FTPUsername;
    server.password = account->FTPPassword;
    // A port of 0 or less falls back to 21.
    server.port = account->FTPPort > 0 ? account->FTPPort : 21;
    const QString folder = account->FTPRemoteFolder;

    // The old cells are blanked row by row, with pending events run after each row, before the
    // rows are removed.
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int col = 0; col < 2; ++col)
            if (QTableWidgetItem *item = grid->item(row, col))
                item->setText(QString());
        QApplication::processEvents();
    }
    grid->setRowCount(0);
    // A stop asked for before any network step ends here without connecting.
    if (stopPolled())
        return;
    // Each network step runs away from the window's thread, which keeps
    // taking its buttons; "Cancel" aborts the step that runs.
    try {
        ShowStatus(QStringLiteral("Connecting to ") + server.host + QStringLiteral("..."));
        // Dropping any earlier connection first lets Refresh reconnect on the same client.
        runAway([&] {
            ftp.disconnect();
            ftp.connect(server);
        });
        if (stopPolled())
            return;
        runAway([&] { ftp.changeDir(folder); });
        if (stopPolled())
            return;
        ShowStatus(QStringLiteral("Reading files..."));
        QStringList names;
        qsizetype listed = 0;
        // names gets what the client returns under the limit, and listed gets the count it
        // reports; the summary below compares the two.
        const qsizetype maxListed = Settings::positiveNumber(MaxListedNames);
        // A failed listing shows its message in a box without caption or icon, then goes on with
        // whatever names holds, possibly nothing.
        try {
            runAway([&] { names = ftp.nameList(maxListed, &listed); });
        } catch (const std::exception &e) {
            if (stopPolled())
                return;
            // What went wrong, e.g. the limit of the listing and its setting.
            boxes().message(exceptionMessage(e), QString(), MsgIcon::None, MsgOk);
        }
        if (stopPolled())
            return;
        grid->setRowCount(int(names.size()));
        for (int row = 0; row < names.size(); ++row) {
            grid->setItem(row, 0, nameItem(names[row]));
            // Every thousand rows (after rows 999, 1999, and so on) events run and a stop is
            // checked.
            if (row % 1000 == 999) {
                QApplication::processEvents();
                if (stopPolled())
                    return;
            }
        }
        // One round trip per size: only so many names are asked.
        const int sized = int(std::min<qint64>(names.size(), Settings::nonNegativeNumber(MaxSizedNamesKey)));
        for (int row = 0; row < sized; ++row) {
            const QString &name = names[row];
            // The empty cell exists before the request, so the setText below always finds an item.
            grid->setItem(row, 1, new QTableWidgetItem);
            ShowStatus(QStringLiteral("Calculating size for \"") + name + QStringLiteral("\""));
            if (stopPolled())
                return;
            // A size that throws stays -1, and that is what the cell shows.
            qint64 size = -1;
            try {
                runAway([&] { size = ftp.size(name); });
            } catch (const std::exception &) {
                // A name the server cannot size, or that the client will
                // not send, shows no size; the listing goes on.
                if (stopPolled())
                    return;
            }
            grid->item(row, 1)->setText(QString::number(size));
        }
        runAway([&] { ftp.disconnect(); });
        if (stopPolled())
            return;
        // Worked example: listed 150000, names 100000, sized 500 picks the first text. When
        // neither limit cut anything, the panel keeps the last "Calculating size" or "Reading
        // files" line.
        if (listed > names.size() && sized < names.size())
            ShowStatus(QStringLiteral("%1 files: the first %2 listed, sizes shown for the first %3 only (settings %4, %5)")
                           .arg(listed)
                           .arg(names.size())
                           .arg(sized)
                           .arg(QLatin1String(MaxListedNames.name), QLatin1String(MaxSizedNamesKey.name)));
        else if (listed > names.size())
            ShowStatus(QStringLiteral("%1 files: the first %2 listed only (setting %3)")
                           .arg(listed)
                           .arg(names.size())
                           .arg(QLatin1String(MaxListedNames.name)));
        else if (sized < names.size())
            ShowStatus(QStringLiteral("%1 files: sizes shown for the first %2 only (setting %3)")
                           .arg(names.size())
                           .arg(sized)
                           .arg(QLatin1String(MaxSizedNamesKey.name)));
    } catch (const std::exception &e) {
        // On any failure of the steps above, the connection is dropped first. A stop asked for
        // meanwhile suppresses the error box.
        runAway([&] { ftp.disconnect(); });
        if (stopPolled())
            return;
        boxes().message(QStringLiteral("An Error occurred in trasfering the image via ftp:") + exceptionMessage(e),
                        QStringLiteral("Error"), MsgIcon::Error, MsgOk);
        ShowStatus(QStringLiteral("An Error occurred in transfering the image via ftp"));
    }
}

// Refresh restarts the one-second timer only when no listing runs and an account is open.
void TfFtpImages::btnRefreshClick()
{
    if (!busy && account)
        Timer1->start();
}

void TfFtpImages::btnSelectClick()
{
    // No current row, or a row without a name cell, gives an empty name.
    const int row = grid->currentRow();
    const QTableWidgetItem *item = row >= 0 ? grid->item(row, 0) : nullptr;
    const QString name = !item ? QString() : item->data(NameRole).isValid() ? item->data(NameRole).toString() : item->text();
    // A blank name, or no open account, only warns, and the window stays open.
    if (name.trimmed().isEmpty() || !account) {
        boxes().message(QStringLiteral("Please, select an image"), QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return;
    }
    try {
        // A failure to build the tag shows its message and keeps the window open for another
        // choice.
        imageTag = PictureTags::ftpImageTag(account->FTPFullURL, name);
    } catch (const Error &e) {
        boxes().error(e.message());
        return;
    }
    // m_chosen is set before the stop, so a listing that notices the stop does not close the
    // window as rejected.
    m_chosen = true;
    requestStop();
    // Calls the base done directly, not this class's override.
    QDialog::done(QDialog::Accepted);
}

void TfFtpImages::requestStop()
{
    // This flag ends the listing at its next stopPolled.
    stopRequested = true;
    // Also the client's stop flag: a running step ends at once.
    m_abort = true;
}

void TfFtpImages::btnCancelClick()
{
    requestStop();
    // Stops a running step, then closes as rejected.
    QDialog::done(QDialog::Rejected);
}

void TfFtpImages::FormClose()
{
    // A pending timer start is dropped, so no listing begins after the window closed.
    Timer1->stop();
}

void TfFtpImages::done(int result)
{
    // Closing the window (also by its frame or Esc) stops a listing.
    requestStop();
    // Stops a timer that Refresh may have started.
    FormClose();
    QDialog::done(result);
}

void TfFtpImages::hideEvent(QHideEvent *event)
{
    // A hide by the window system keeps the rows. A hide by the program drops them at once, unless
    // a listing runs; in that case Timer1Timer drops them when the listing ends.
    QDialog::hideEvent(event);
    // The listing's memory goes with the window (a running listing lets it
    // go when it has ended).
    if (!event->spontaneous() && !busy)
        grid->setRowCount(0);
}
