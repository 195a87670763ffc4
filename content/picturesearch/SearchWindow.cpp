#include "SearchWindow.h"

#include "HelpKey.h"
#include "ResultStrip.h"
#include "ThreadedFeedback.h"
#include "WidgetFeedback.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

SearchWindow::SearchWindow(const QString &caption, int stripHeight, const QString &helpKeyword, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setWindowFlags(windowFlags() | Qt::Tool);
    ScrollBox = new ResultStrip(stripHeight, this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    eKeyword = new QLineEdit(this);
    eKeyword->setObjectName(QStringLiteral("eKeyword"));
    HelpKey::setKeyword(eKeyword, helpKeyword);
    btnSearch = new QPushButton(QStringLiteral("Search"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lStatus = new QLabel(this);
    lStatus->setObjectName(QStringLiteral("lStatus"));
    QFont bold = lStatus->font();
    bold.setBold(true);
    lStatus->setFont(bold);
    connect(btnCancel, &QPushButton::clicked, this, &SearchWindow::btnCancelClick);
    // Queued: the start comes after the ended run's last event has been served.
    connect(&thread, &WorkerThread::finishedRun, this, &SearchWindow::startWaitingRun, Qt::QueuedConnection);
    // F1 in any of the window's controls (none of them takes the key).
    HelpKey::attach({this}, eKeyword, [this](QWidget *control) {
        if (showHelp)
            showHelp(control);
    });
}

SearchWindow::~SearchWindow()
{
    endWorker();
    freeButtons();
}

void SearchWindow::endWorker()
{
    m_startWaiting = false;
    m_searchAfterRun = false;
    m_currentRun = 0;
    requestStop();
    thread.waitFor();
}

void SearchWindow::requestStop()
{
    stopRequested = true;
    thread.stop();
}

Feedback &SearchWindow::boxes()
{
    if (m_feedback)
        return *m_feedback;
    if (!m_ownBoxes)
        m_ownBoxes = std::make_unique<WidgetFeedback>(this);
    return *m_ownBoxes;
}

void SearchWindow::setSearching(bool searching)
{
    btnSearch->setEnabled(!searching);
    btnStop->setEnabled(searching);
}

bool SearchWindow::searchAllowed()
{
    if (m_startWaiting || (thread.isRunning() && ownsWindow(m_startedRun))) {
        // A stopped run still winds down (its request is cut, its last
        // steps run): this Search comes once it has ended.
        if (!m_startWaiting && thread.terminated())
            m_searchAfterRun = true;
        return false;
    }
    if (eKeyword->text().trimmed().isEmpty()) {
        boxes().message(QStringLiteral("Please type a keyword"), QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return false;
    }
    return true;
}

bool SearchWindow::nextPageAllowed()
{
    if (m_startWaiting || (thread.isRunning() && ownsWindow(m_startedRun)))
        return false;
    lStatus->show();
    lStatus->setText(QStringLiteral("Starting... Please wait..."));
    setSearching(true);
    stopRequested = false;
    return true;
}

void SearchWindow::startRun()
{
    if (thread.isRunning()) {
        m_startWaiting = true;
        return;
    }
    m_startWaiting = false;
    m_currentRun = ++m_startedRun;
    thread.start();
}

void SearchWindow::startWaitingRun()
{
    if (thread.isRunning())
        return;
    if (m_searchAfterRun) {
        m_searchAfterRun = false;
        btnSearch->click();
        return;
    }
    if (m_startWaiting)
        startRun();
}

bool SearchWindow::dropWaitingStart()
{
    if (!m_startWaiting && !m_searchAfterRun)
        return false;
    m_startWaiting = false;
    m_searchAfterRun = false;
    setSearching(false);
    ShowStatus(QStringLiteral("Stopped!"));
    return true;
}

void SearchWindow::handOver(int run, const std::function<void()> &step)
{
    thread.synchronize([&] {
        if (ownsWindow(run))
            step();
    });
}

SearchWindow::RunGuard SearchWindow::beginRun(int run)
{
    busy = true;
    return RunGuard{this, run};
}

SearchWindow::RunGuard::~RunGuard()
{
    window->busy = false;
    window->handOver(run, [w = window] {
        w->setSearching(false);
        if (w->lStatus->text().toUpper().contains(QLatin1String("STOPPING")))
            w->lStatus->setText(QStringLiteral("Stopped!"));
    });
}

std::unique_ptr<Feedback> SearchWindow::workerFeedback(int run)
{
    return std::make_unique<ThreadedFeedback>(&thread, nullptr,
                                              [this, run]() -> Feedback & { return ownsWindow(run) ? boxes() : m_dropped; });
}

void SearchWindow::freeButtons()
{
    for (QPushButton *button : resultButtons)
        delete button;
    resultButtons.clear();
    ScrollBox->updateExtent();
}

void SearchWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window system's own show events (a restore from the task bar, the
    // map after show()) are no new showing: a search under way goes on.
    if (!event->spontaneous())
        FormShow();
}

void SearchWindow::reject()
{
    btnCancelClick();
}

void SearchWindow::FormShow()
{
    // A run still winding down from the last showing no longer owns the
    // window, and a start that waited for it belongs to that showing too.
    m_currentRun = 0;
    m_startWaiting = false;
    m_searchAfterRun = false;
    setSearching(false);
    stopRequested = false;
    if (resultButtons.empty())
        lStatus->hide();
    busy = false;
}

void SearchWindow::btnCancelClick()
{
    // The worker is not waited for: it may be waiting for this thread, and
    // it ends by itself at once (its request is cut).
    requestStop();
    m_startWaiting = false;
    m_searchAfterRun = false;
    done(2);
}

void SearchWindow::ShowStatus(const QString &text)
{
    lStatus->show();
    lStatus->setText(text);
    letMessagesRun();
}
