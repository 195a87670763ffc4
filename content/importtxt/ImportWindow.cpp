/*
 * Builds, wires and resets the controls both import windows share, and lets a close request wait
 * for a running import. A derived window calls buildSharedControls, puts its own widgets in
 * Panel1, then calls layOutWindow; setContext must come before a handler needs the host, the
 * interval dialog or the pickers. done, setRunning and closeIfRequested work together: while a run
 * is marked, done only sets stopRequested and records the result, and the run calls
 * closeIfRequested at its end to close for real.
 */
#include "ImportWindow.h"

#include "Blogrecord.h"
#include "Error.h"
#include "Feedback.h"
#include "ManageDates.h"
#include "PostEditorHost.h"
#include "TextImport.h"
#include "Ufcat.h"
#include "Ufinterval.h"
#include "Uftags.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ImportWindow::ImportWindow(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::setContext(PostEditorHost *host, TfInterval *interval, TfCat *categories, TfTags *tags)
{
    m_host = host;
    m_interval = interval;
    m_cat = categories;
    m_tags = tags;
}

QGroupBox *ImportWindow::buildSharedControls(const QString &cancelCaption)
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    lNumber = new QLabel(Panel1);
    lNumber->setObjectName(QStringLiteral("lNumber"));

    auto *rules = new QGroupBox(QStringLiteral(" Publishing Rules"), Panel1);
    CheckBox1 = new QCheckBox(rules);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    btnSelect = new QPushButton(QStringLiteral("Select"), rules);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    // Select stays disabled until CheckBox1 is ticked; CheckBox1Click keeps the two in step.
    btnSelect->setEnabled(false);
    Label2 = new QLabel(QStringLiteral("No Rules"), rules);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto *rulesRow = new QHBoxLayout(rules);
    rulesRow->addWidget(CheckBox1);
    rulesRow->addWidget(btnSelect);
    rulesRow->addWidget(Label2, 1);

    btnCat = new QPushButton(QStringLiteral("Categories"), Panel1);
    btnCat->setObjectName(QStringLiteral("btnCat"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->hide();
    btnImport = new QPushButton(QStringLiteral("Import"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnCancel = new QPushButton(cancelCaption, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnImport, btnStop, btnCancel, btnSelect, btnCat}) {
        // No button is auto-default, so Enter does not click whichever button has the focus.
        b->setAutoDefault(false);
    }
    for (QPushButton *b : {btnImport, btnStop, btnCancel})
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Each command under the window's error box.
    const auto on = [this](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] {
            try {
                handler();
            } catch (const std::exception &e) {
                if (m_host)
                    m_host->feedback().error(exceptionMessage(e));
            }
        });
    };
    on(CheckBox1, [this] { CheckBox1Click(); });
    on(btnSelect, [this] { btnSelectClick(); });
    on(btnCat, [this] { btnCatClick(); });
    on(btnImport, [this] { btnImportClick(); });
    on(btnStop, [this] { btnStopClick(); });
    on(btnCancel, [this] { btnCancelClick(); });
    return rules;
}

void ImportWindow::layOutWindow(QWidget *statusLine)
{
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(progress, 1);
    buttons->addStretch();
    buttons->addWidget(btnImport);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttons);
    // A status text (a server's among them) never sets the window's width.
    statusLine->setSizePolicy(QSizePolicy::Ignored, statusLine->sizePolicy().verticalPolicy());
    statusLine->setMinimumWidth(0);
    layout->addWidget(statusLine);
}

void ImportWindow::done(int result)
{
    if (m_running) {
        // The run ends after its current step; the window closes then.
        stopRequested = true;
        // The recorded result is what closeIfRequested later passes to done.
        m_closeRequested = true;
        m_closeResult = result;
        return;
    }
    // FormClose clears the count, hides and zeroes the progress bar, re-enables the buttons and
    // drops the rules before the dialog really closes.
    FormClose();
    QDialog::done(result);
}

void ImportWindow::closeIfRequested()
{
    if (!m_closeRequested)
        return;
    // The flag is cleared first; the caller must already have called setRunning(false), or done
    // would only record the request again.
    m_closeRequested = false;
    done(m_closeResult);
}

void ImportWindow::FormShow()
{
    progress->hide();
    lNumber->setText(QString());
    lNumber->show();
    btnStop->setEnabled(false);
    stopRequested = false;
    // The caption follows what btnCatClick opens: the category picker for WordPress, the tag
    // picker otherwise.
    btnCat->setText(currentBlogIsWordPress() ? QStringLiteral("Categories") : QStringLiteral("Tags"));
    btnCat->show();
    categoryList.clear();
}

void ImportWindow::FormClose()
{
    lNumber->setText(QString());
    progress->setValue(0);
    progress->hide();
    btnImport->setEnabled(true);
    btnStop->setEnabled(true);
    publishingRules.reset();
}

void ImportWindow::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        btnSelect->setEnabled(true);
        return;
    }
    btnSelect->setEnabled(false);
    Label2->setText(QStringLiteral("No Rules"));
    // Unticking drops any chosen rules, so posts imported afterwards get no date.
    publishingRules.reset();
}

void ImportWindow::btnSelectClick()
{
    if (!m_interval)
        return;
    // The interval dialog is shown without its blog and maximum-date labels.
    m_interval->lBlog->hide();
    m_interval->lMaxDate->hide();
    int postsFrom = 0, postsTo = 0, daysFrom = 0, daysTo = 0;
    QDate start;
    // Only a result of 1 replaces the rules and the label; any other result keeps the previous
    // rules.
    if (m_interval->Execute(postsFrom, postsTo, daysFrom, daysTo, start) != 1)
        return;
    publishingRules = std::make_unique<ManageDates>(start, postsFrom, postsTo, daysFrom, daysTo);
    Label2->setText(TextImport::rulesText(postsFrom, postsTo, daysFrom, daysTo));
}

void ImportWindow::btnCatClick()
{
    // The list is emptied before a picker opens, so cancelling a picker leaves no categories or
    // tags chosen.
    categoryList.clear();
    if (currentBlogIsWordPress()) {
        if (m_cat && m_cat->exec() == 1)
            categoryList = m_cat->checkedCategories();
    } else if (m_tags && m_tags->exec() == 1) {
        categoryList = m_tags->tags();
    }
}

void ImportWindow::btnStopClick()
{
    stopRequested = true;
}

void ImportWindow::btnCancelClick()
{
    stopRequested = true;
    // The stop flag is set first; if a run is going on, done then only records the close, and the
    // run closes the window when it ends.
    done(1);
}

bool ImportWindow::currentBlogIsWordPress()
{
    if (!m_host)
        return false;
    // A current blog that cannot be read (an Error) counts as not WordPress; other exceptions
    // reach the caller.
    try {
        return m_host->GetCurrentBlog()->isWordPress();
    } catch (const Error &) {
        return false;
    }
}
