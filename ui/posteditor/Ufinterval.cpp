/*
 * Builds and runs the dialog that asks for the rule of randomized publishing dates: how many posts
 * fall on a publishing day (from/to), how many days lie between publishing days (from/to), and the
 * start date. Execute shows it modally. Apply passes the values to IntervalCheck::check and closes
 * the dialog only when no problem comes back; otherwise it shows an error box through Feedback and
 * focuses the field that was refused. Only after that does Execute copy the values out. F1 on any
 * of its controls opens the same help.
 */
#include "Ufinterval.h"

#include "DataControls.h"
#include "Feedback.h"
#include "HelpKey.h"
#include "ManageDates.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Starts null here; the header declares the same pointer as extern.
TfInterval *fInterval = nullptr;

namespace {
// Every spin box tops out at 100. The post counts start at 0 (range 0..100); the day counts start
// at 1 (range 1..100).
QSpinBox *upDown(QWidget *parent, const char *name, int minimum, int value)
{
    auto *s = new QSpinBox(parent);
    // btnApplyClick later looks a refused field up by its object name, so these names must stay as
    // they are.
    s->setObjectName(QLatin1String(name));
    s->setRange(minimum, 100);
    s->setValue(value);
    return s;
}
}

TfInterval::TfInterval(Feedback &boxes, std::function<void(QWidget *)> showHelp, QWidget *parent)
    : QDialog(parent),
      m_boxes(boxes),
      m_showHelp(std::move(showHelp))
{
    setObjectName(QStringLiteral("fInterval"));
    setWindowTitle(QStringLiteral("Randomize Publishing Interval"));
    // Drops the title bar's "?" button; F1 gives help instead.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    GroupBox1 = new QGroupBox(QStringLiteral(" Publishing Rules"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    epostfrom = upDown(GroupBox1, "epostfrom", 0, 0);
    HelpKey::setKeyword(epostfrom, QStringLiteral("Schedule-Tool.htm"));
    Edit1 = upDown(GroupBox1, "Edit1", 0, 0);
    eNroGiorni = upDown(GroupBox1, "eNroGiorni", 1, 1);
    Edit2 = upDown(GroupBox1, "Edit2", 1, 1);
    date = new Data::DataDateEdit(GroupBox1);
    date->setObjectName(QStringLiteral("date"));
    date->calendarWidget()->setWindowTitle(QStringLiteral("Select the start date"));

    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(new QLabel(QStringLiteral("From"), GroupBox1), 0, 0);
    grid->addWidget(epostfrom, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("To"), GroupBox1), 0, 2);
    grid->addWidget(Edit1, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("posts every"), GroupBox1), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("From"), GroupBox1), 1, 0);
    grid->addWidget(eNroGiorni, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("To"), GroupBox1), 1, 2);
    grid->addWidget(Edit2, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("days, starting from"), GroupBox1), 1, 4);
    // The start date spans all five columns of the third row.
    grid->addWidget(date, 2, 0, 1, 5);

    lBlog = new QLabel(QStringLiteral("Max date for "), this);
    lBlog->setObjectName(QStringLiteral("lBlog"));
    QFont bold = lBlog->font();
    bold.setBold(true);
    lBlog->setFont(bold);
    lMaxDate = new QLabel(QStringLiteral("undefined"), this);
    lMaxDate->setObjectName(QStringLiteral("lMaxDate"));
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    // Makes Enter press Apply, so Enter also goes through the check.
    btnApply->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    auto *maxRow = new QHBoxLayout;
    maxRow->addWidget(lBlog);
    maxRow->addWidget(lMaxDate, 1);
    layout->addLayout(maxRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnApply, &QPushButton::clicked, this, &TfInterval::btnApplyClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfInterval::btnCancelClick);
    // F1 on any of these seven controls goes through ScheduleHelp, which always passes epostfrom.
    HelpKey::attach({epostfrom, Edit1, eNroGiorni, Edit2, date, btnApply, btnCancel}, epostfrom,
                    [this](QWidget *) { ScheduleHelp(Qt::Key_F1); });
}

// Only btnApplyClick accepts, and only after the check passes, so the values written out have
// passed IntervalCheck. Cancel, Escape or the title bar all return 2 and write nothing.
int TfInterval::Execute(int &postsFrom, int &postsTo, int &daysFrom, int &daysTo, QDate &start)
{
    if (exec() != QDialog::Accepted)
        return 2;
    // postfrom, postto, giornifrom and giornito are references to epostfrom, Edit1, eNroGiorni and
    // Edit2.
    postsFrom = postfrom->value();
    postsTo = postto->value();
    daysFrom = giornifrom->value();
    daysTo = giornito->value();
    start = date->value();
    return 1;
}

void TfInterval::btnApplyClick()
{
    IntervalCheck::Rule rule;
    // The narrowing to qint16 keeps the value, since no spin box goes above 100.
    rule.postsFrom = qint16(postfrom->value());
    rule.postsTo = qint16(postto->value());
    rule.daysFrom = qint16(giornifrom->value());
    rule.daysTo = qint16(giornito->value());
    rule.start = date->value();
    // When a problem is reported the dialog stays open, with the entered values kept.
    if (const auto problem = IntervalCheck::check(rule)) {
        m_boxes.message(problem->message, QLatin1String(IntervalCheck::Caption), MsgIcon::Error, MsgOk);
        // When no child carries that object name, nothing gets the focus.
        if (auto *w = findChild<QWidget *>(IntervalCheck::objectName(problem->field)))
            w->setFocus();
        return;
    }
    accept();
}

void TfInterval::btnCancelClick()
{
    reject();
}

void TfInterval::ScheduleHelp(int key)
{
    // Does nothing for any key other than F1, or when no help callback was given.
    if (key == Qt::Key_F1 && m_showHelp)
        m_showHelp(epostfrom);
}
