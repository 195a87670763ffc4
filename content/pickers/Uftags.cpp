/*
 * Builds the modal tag dialog: a line edit, an Add button and a list with a context menu for
 * deleting the current item or clearing all. Tags enter only through btnAddClick, which trims
 * blanks and control characters at both ends and ignores an empty result. Enter in the edit is
 * caught by the event filter and routed there instead of closing the dialog. Each showing
 * refreshes the heading with the current blog's title. Ok answers 1, Cancel 2, and tags() returns
 * the list as it stands.
 */
#include "Uftags.h"

#include "Blogrecord.h"
#include "Error.h"
#include "HelpKey.h"
#include "PostEditorHost.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

// Reset to null by the destructor of the dialog it points at.
TfTags *fTags = nullptr;

namespace {
// The text without blanks and control characters at either end.
QString trimmedOfControls(const QString &text)
{
    // Example: " \tfoo bar\r\n" gives "foo bar". Inner blanks stay, and an all-blank text gives an
    // empty one.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}
}

TfTags::TfTags(PostEditorHost &host, QWidget *parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("fTags"));
    setWindowTitle(QStringLiteral("Tags"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    stBlog = new QLabel(QStringLiteral("  Blog: "), this);
    stBlog->setObjectName(QStringLiteral("stBlog"));
    eTag = new QLineEdit(this);
    eTag->setObjectName(QStringLiteral("eTag"));
    HelpKey::setKeyword(eTag, QStringLiteral("Tag_Tool.htm"));
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    // Buttons that are not auto-default do not become the Enter target when they take focus.
    btnAdd->setAutoDefault(false);
    lTag = new QListWidget(this);
    lTag->setObjectName(QStringLiteral("lTag"));
    // The list's own actions form its right-click menu.
    lTag->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *deleteSelected = new QAction(QStringLiteral("Delete Selected"), lTag);
    deleteSelected->setObjectName(QStringLiteral("Clear1"));
    auto *separator = new QAction(lTag);
    separator->setSeparator(true);
    auto *clear = new QAction(QStringLiteral("Clear"), lTag);
    clear->setObjectName(QStringLiteral("Clear2"));
    lTag->addActions({deleteSelected, separator, clear});
    AdvGlowButton1 = new QPushButton(QStringLiteral("Ok"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    AdvGlowButton1->setAutoDefault(false);
    AdvGlowButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton2->setAutoDefault(false);

    auto *layout = new QGridLayout(this);
    layout->addWidget(stBlog, 0, 0, 1, 2);
    layout->addWidget(eTag, 1, 0);
    layout->addWidget(btnAdd, 1, 1);
    layout->addWidget(lTag, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AdvGlowButton1);
    buttons->addWidget(AdvGlowButton2);
    layout->addLayout(buttons, 3, 0, 1, 2);
    setFixedSize(340, 380);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(deleteSelected, &QAction::triggered, this, [this] { Clear1Click(); });
    connect(clear, &QAction::triggered, this, [this] { Clear2Click(); });
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { AdvGlowButton1Click(); });
    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { AdvGlowButton2Click(); });
    HelpKey::attach({eTag, btnAdd, AdvGlowButton1, AdvGlowButton2, lTag}, eTag, [this](QWidget *) { TagHelp(Qt::Key_F1); });
    // The filter intercepts Return and Enter typed into eTag.
    eTag->installEventFilter(this);
}

TfTags::~TfTags()
{
    if (fTags == this)
        fTags = nullptr;
}

QStringList TfTags::tags() const
{
    QStringList list;
    for (int i = 0; i < lTag->count(); ++i)
        list << lTag->item(i)->text();
    return list;
}

void TfTags::FormShow()
{
    QString title;
    try {
        // An Error from GetCurrentBlog leaves the title empty; other exceptions are not caught
        // here.
        title = m_host.GetCurrentBlog()->BlogTitle;
    } catch (const Error &) {
        // no blog: the heading names none
    }
    stBlog->setText(QStringLiteral("  Blog: ") + title);
}

void TfTags::eTagKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        btnAddClick();
}

void TfTags::btnAddClick()
{
    const QString tag = trimmedOfControls(eTag->text());
    if (tag.isEmpty())
        return;
    // The tag is appended at the end with no duplicate check.
    lTag->addItem(tag);
    eTag->clear();
}

void TfTags::Clear1Click()
{
    const int row = lTag->currentRow();
    // Deletes only when the current item is also selected; with no current row nothing happens.
    if (row >= 0 && lTag->currentItem()->isSelected())
        delete lTag->takeItem(row);
}

void TfTags::Clear2Click()
{
    lTag->clear();
}

void TfTags::AdvGlowButton1Click()
{
    done(1);
}

void TfTags::AdvGlowButton2Click()
{
    done(2);
}

void TfTags::TagHelp(int key)
{
    if (key == Qt::Key_F1)
        m_host.ShowHelpPage(eTag);
}

void TfTags::showEvent(QShowEvent *event)
{
    // The heading is set before the base class handles the show.
    FormShow();
    QDialog::showEvent(event);
}

bool TfTags::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only Return or Enter on eTag is consumed; all other keys and widgets go on to the base
        // filter.
        if (watched == eTag && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            eTagKeyPress(key);
            return true;  // Enter adds the tag; it does not close the dialog
        }
    }
    return QDialog::eventFilter(watched, event);
}
