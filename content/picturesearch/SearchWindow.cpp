#include "SearchWindow.h"

#include "HelpKey.h"
#include "ResultStrip.h"
#include "ThreadedFeedback.h"
#include "WidgetFeedback.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
    // F1 in any of the window's controls (none of them takes the key).
    HelpKey::attach({this}, eKeyword, [this](QWidget *control) {
        if (showHelp)
            showHelp(control);
    });
}

SearchWindow::~SearchWindow()
{
    stopRequested = true;
    thread.waitFor();
    freeButtons();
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
    if (thread.isRunning())
        return false;
    if (eKeyword->text().trimmed().isEmpty()) {
        boxes().message(QStringLiteral("Please type a keyword"), QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return false;
    }
    return true;
}

bool SearchWindow::nextPageAllowed()
{
    if (thread.isRunning())
        return false;
    lStatus->show();
    lStatus->setText(QStringLiteral("Starting... Please wait..."));
    setSearching(true);
    stopRequested = false;
    return true;
}

SearchWindow::RunGuard SearchWindow::beginRun()
{
    busy = true;
    return RunGuard{this};
}

SearchWindow::RunGuard::~RunGuard()
{
    window->busy = false;
    window->thread.synchronize([w = window] { w->setSearching(false); });
}

std::unique_ptr<Feedback> SearchWindow::workerFeedback()
{
    return std::make_unique<ThreadedFeedback>(&thread, nullptr, [this]() -> Feedback & { return boxes(); });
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
    FormShow();
}

void SearchWindow::reject()
{
    btnCancelClick();
}

void SearchWindow::FormShow()
{
    setSearching(false);
    stopRequested = false;
    if (resultButtons.empty())
        lStatus->hide();
    busy = false;
}

void SearchWindow::btnCancelClick()
{
    // The worker is not waited for: it may be waiting for this thread, and
    // it ends by itself at its next stop test.
    stopRequested = true;
    done(2);
}

void SearchWindow::ShowStatus(const QString &text)
{
    lStatus->show();
    lStatus->setText(text);
    letMessagesRun();
}
