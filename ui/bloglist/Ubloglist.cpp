/*
 * Runs the blog list: a title box with Find Next and Find Previous above a read-only grid that
 * shows table blogs through dsBlogs, with Select and Cancel below. A search reads the matching
 * blogs into query (a BlogMatches) and moves the tbBlogs cursor to the current match by its
 * Blog_id, so the grid follows. Editing the title or showing the window sets newSearch, so the
 * next Find Next searches again. Execute runs the dialog modally and, once it is accepted, reads
 * Blog_id from the current tbBlogs row. Handlers that touch the database run inside Data::guarded.
 */
#include "Ubloglist.h"

#include "DataGrid.h"
#include "DataLink.h"
#include "Feedback.h"
#include "HelpKey.h"
#include "Named.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Set by installBlogList, which clears it again when that window is destroyed.
TfBlogList *fBlogList = nullptr;

namespace {
QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = named(new QPushButton(caption, parent), name);
    // Enter in the title runs the search, it does not close the window.
    b->setAutoDefault(false);
    return b;
}
}

// boxes is kept as a reference, so it must outlive the window; installBlogList keeps it alive
// through its destroyed connection.
TfBlogList::TfBlogList(Feedback &boxes, std::function<void(QWidget *)> showHelp, QWidget *parent)
    : QDialog(parent),
      beep([] { QApplication::beep(); }),
      m_boxes(boxes),
      m_showHelp(std::move(showHelp))
{
    setObjectName(QStringLiteral("fBlogList"));
    setWindowTitle(QStringLiteral("Blog's list"));
    // F1 goes through HelpKey, so the title bar's help button is not shown.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(515, 450);

    tbBlogs.setObjectName(QStringLiteral("tbBlogs"));
    // showMatch finds rows through findKey, which looks them up by this field.
    tbBlogs.setKeyFields(QStringLiteral("Blog_id"));

    auto *top = named(new QWidget(this), "pTop");
    auto *topLayout = new QHBoxLayout(top);
    Label1 = named(new QLabel(QStringLiteral("Blog Title"), top), "Label1");
    eBlogTitle = named(new QLineEdit(top), "eBlogTitle");
    // The whole window uses this keyword, because attach below names eBlogTitle as the keyword
    // control.
    HelpKey::setKeyword(eBlogTitle, QStringLiteral("Find%20Blogs.htm"));
    Label1->setBuddy(eBlogTitle);
    btnNext = button(QStringLiteral("Find Next"), "btnNext", top);
    btnPrev = button(QStringLiteral("Find Previous"), "btnPrev", top);
    topLayout->addWidget(Label1);
    topLayout->addWidget(eBlogTitle, 1);
    topLayout->addWidget(btnNext);
    topLayout->addWidget(btnPrev);

    RxDBGrid2 = named(new Data::DataGrid(this), "RxDBGrid2");
    RxDBGrid2->setColumns({{QStringLiteral("BlogTitle"), QStringLiteral("Blog Title"), 380},
                           {QStringLiteral("BlogType"), QStringLiteral("Type"), 60}});
    RxDBGrid2->setReadOnly(true);
    RxDBGrid2->setSource(&dsBlogs);

    auto *bottom = named(new QWidget(this), "pBottom");
    auto *bottomLayout = new QHBoxLayout(bottom);
    AdvGlowButton1 = button(QStringLiteral("Select"), "AdvGlowButton1", bottom);
    AdvGlowButton2 = button(QStringLiteral("Cancel"), "AdvGlowButton2", bottom);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(AdvGlowButton1);
    bottomLayout->addWidget(AdvGlowButton2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(RxDBGrid2, 1);
    layout->addWidget(bottom);

    // A database error in a handler is shown in the program's error box and
    // the window goes on.
    connect(eBlogTitle, &QLineEdit::textChanged, this, [this] { Data::guarded([this] { eBlogTitleChange(); }); });
    // Enter in the title acts as Find Next. With auto-default off on every button, it never
    // presses Select.
    connect(eBlogTitle, &QLineEdit::returnPressed, this, [this] { Data::guarded([this] { btnNextClick(); }); });
    connect(btnNext, &QPushButton::clicked, this, [this] { Data::guarded([this] { btnNextClick(); }); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { Data::guarded([this] { btnPrevClick(); }); });
    // Select and a double click only accept the dialog, so they need no guard. Execute reads
    // Blog_id after exec returns.
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { AdvGlowButton1Click(); });
    // Rejecting makes Execute return nothing.
    connect(AdvGlowButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(RxDBGrid2, &QAbstractItemView::doubleClicked, this, [this] { RxDBGrid2DblClick(); });
    // F1 on any of these six controls opens eBlogTitle's page.
    HelpKey::attach({eBlogTitle, btnNext, btnPrev, RxDBGrid2, AdvGlowButton1, AdvGlowButton2}, eBlogTitle,
                    [this](QWidget *) { BlogListHelp(Qt::Key_F1); });
}

std::optional<int> TfBlogList::Execute()
{
    // An accepted dialog with no current row, such as an empty table, also gives nothing.
    if (exec() != QDialog::Accepted || tbBlogs.currentRow() < 0)
        return std::nullopt;
    return tbBlogs.value(QStringLiteral("Blog_id")).toInt();
}

void TfBlogList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Recentred on its screen at every showing. This runs after the base showEvent, so rect() has
    // the shown size.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // If open fails, the error is shown and the window stays up without rows.
    Data::guarded([this] { FormShow(); });
}

void TfBlogList::FormShow()
{
    // The first Find Next of a showing always searches anew.
    newSearch = true;
    // Clearing a title that is not empty emits textChanged, so eBlogTitleChange runs here too,
    // before the table is refreshed.
    eBlogTitle->clear();
    // Blogs created or removed since the last showing are listed as they are
    // now; the grid keeps its row when that blog still exists.
    if (tbBlogs.isOpen())
        tbBlogs.refresh();
    else
        tbBlogs.open();
    eBlogTitle->setFocus();
}

void TfBlogList::eBlogTitleChange()
{
    // Any edit discards the current matches' use and sends the grid back to the first blog.
    newSearch = true;
    if (tbBlogs.isOpen())
        tbBlogs.first();
}

void TfBlogList::btnNextClick()
{
    if (newSearch) {
        // Closed first, so a throw from open leaves no old matches for Find Next or Find Previous
        // to step through.
        query.close();
        // A search that failed in the database stays pending.
        query.open(eBlogTitle->text());
        newSearch = false;
        // For example, three matches: the first becomes current and the grid moves to it. Later
        // clicks step to the second and third.
        if (!query.isEmpty()) {
            query.first();
            showMatch();
        } else {
            m_boxes.message(QStringLiteral("No Record Found"), QStringLiteral("Info"), MsgIcon::Warning, MsgOk);
            // After "No Record Found", the next Find Next searches again, and Find Previous beeps
            // because query is closed.
            newSearch = true;
            query.close();
        }
        return;
    }
    // At the last match next() fails and the cursor stays, so the grid stays on that match and the
    // window beeps.
    if (!query.next())
        beep();
    else
        showMatch();
}

void TfBlogList::btnPrevClick()
{
    // Beeps before any search, after a search that found nothing, and at the first match.
    if (!query.isOpen() || !query.prior())
        beep();
    else
        showMatch();
}

void TfBlogList::showMatch()
{
    // Moving tbBlogs is enough, because the grid is bound to it through dsBlogs.
    tbBlogs.findKey({query.blogId()});
}

void TfBlogList::AdvGlowButton1Click()
{
    accept();
}

void TfBlogList::RxDBGrid2DblClick()
{
    accept();
}

void TfBlogList::BlogListHelp(int key)
{
    // Only F1 opens help, and only when a showHelp was given.
    if (key == Qt::Key_F1 && m_showHelp)
        m_showHelp(eBlogTitle);
}
