/*
 * The replacement-list window for the current blog keeps three tables. tbReplace holds the terms.
 * tbReplaceWith holds the replacement words of each term and is tied to tbReplace by replace_id.
 * tbLinks holds the anchors with their links. Both tbReplace and tbLinks are tied to the blogs row
 * by Blog_id. Each table has a grid and a navigator. The Add buttons, and Return in their edits,
 * check the input and append a row. Each slot goes through handle. The Apply buttons ask a
 * question built from the open page and its maximum, then close the modal window with ApplyAll or
 * ApplyCurrent. Callers then build the rewriter through activeRules, from the page that was open
 * and that page's maximum. Close, Esc and the frame all give Close.
 */
#include "Ureplacement.h"

#include "DataGrid.h"
#include "DataLink.h"
#include "Error.h"
#include "Feedback.h"
#include "HelpKey.h"
#include "Myutility.h"
#include "Named.h"
#include "PostEditorHost.h"
#include "Shell.h"
#include "TDBNavBrisel.h"
#include "WebAddress.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

// The destructor sets this back to null when it points at the window being destroyed.
TfReplacement *fReplacement = nullptr;

namespace {

QString text(const char *literal)
{
    // Turns the UTF-8 message constants of Replacement into QStrings.
    return QString::fromUtf8(literal);
}

// The up-down with its edit: the spin box is the up-down, its line edit
// carries the edit's name.
QSpinBox *upDown(QWidget *page, const char *name, const char *editName, QLineEdit *&edit)
{
    // The range 0 to 100 holds the page's maximum, where 0 means all replacements, as the row's
    // label says.
    auto *box = named(new QSpinBox(page), name);
    box->setRange(0, 100);
    box->setValue(0);
    // The spin box's inner line edit gets the edit's name, so it can be found by that name and
    // given the F1 help.
    edit = box->findChild<QLineEdit *>();
    edit->setObjectName(QString::fromLatin1(editName));
    return box;
}

// The label and the up-down of a page's maximum, as one row.
QHBoxLayout *maximumRow(QWidget *page, QSpinBox *upDown)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Max number of replacements (0 = all)"), page));
    row->addWidget(upDown);
    // The stretch keeps the label and the box at the left of the row.
    row->addStretch(1);
    return row;
}

}  // namespace

TfReplacement::TfReplacement(PostEditorHost &host, Data::TableDataset &blogs, QWidget *parent)
    : QDialog(parent),
      m_host(host),
      m_blogs(blogs)
{
    setObjectName(QStringLiteral("fReplacement"));
    setWindowTitle(QStringLiteral("Replace Synonyms and Links"));
    setModal(true);

    // The terms and the links follow the current blogs row through Blog_id; the replacement words
    // follow the current term through replace_id.
    tbReplace.setKeyFields(QStringLiteral("Blog_id"));
    tbReplace.setMaster(&m_blogs, QStringLiteral("Blog_id"), QStringLiteral("Blog_id"));
    tbReplaceWith.setKeyFields(QStringLiteral("replace_id"));
    tbReplaceWith.setMaster(&tbReplace, QStringLiteral("replace_id"), QStringLiteral("replace_id"));
    tbLinks.setKeyFields(QStringLiteral("Blog_id"));
    tbLinks.setMaster(&m_blogs, QStringLiteral("Blog_id"), QStringLiteral("Blog_id"));

    auto *outer = new QVBoxLayout(this);
    stBlog = named(new QLabel(this), "stBlog");
    QFont title = stBlog->font();
    title.setBold(true);
    stBlog->setFont(title);
    outer->addWidget(stBlog);

    pgReplacement = named(new QTabWidget(this), "pgReplacement");
    outer->addWidget(pgReplacement, 1);

    // --- Synonyms ---
    tabSynonims = named(new QWidget(pgReplacement), "tabSynonims");
    pgReplacement->addTab(tabSynonims, QStringLiteral("Synonyms"));
    auto *syn = new QGridLayout(tabSynonims);
    eWord = named(new QLineEdit(tabSynonims), "eWord");
    HelpKey::setKeyword(eWord, QStringLiteral("Replacement-Tool.htm"));
    btnAddWord = named(new QPushButton(QStringLiteral("Add"), tabSynonims), "btnAddWord");
    RxDBGrid20 = named(new Data::DataGrid(tabSynonims), "RxDBGrid20");
    RxDBGrid20->setColumns({{QStringLiteral("term"), QStringLiteral("Word"), 160}});
    RxDBGrid20->setSource(&dsReplace);
    DBNavBrisel1 = makeNavigator(tabSynonims, "DBNavBrisel1", &dsReplace);
    eReplacement = named(new QLineEdit(tabSynonims), "eReplacement");
    btnAddReplacement = named(new QPushButton(QStringLiteral("Add"), tabSynonims), "btnAddReplacement");
    RxDBGrid3 = named(new Data::DataGrid(tabSynonims), "RxDBGrid3");
    RxDBGrid3->setColumns({{QStringLiteral("replace"), QStringLiteral("Replacement"), 160}});
    RxDBGrid3->setSource(&dsReplaceWith);
    DBNavBrisel2 = makeNavigator(tabSynonims, "DBNavBrisel2", &dsReplaceWith);
    udMax = upDown(tabSynonims, "udMax", "eMax", eMax);
    syn->addWidget(eWord, 0, 0);
    syn->addWidget(btnAddWord, 0, 1);
    syn->addWidget(eReplacement, 0, 2);
    syn->addWidget(btnAddReplacement, 0, 3);
    syn->addWidget(RxDBGrid20, 1, 0, 1, 2);
    syn->addWidget(RxDBGrid3, 1, 2, 1, 2);
    syn->addWidget(DBNavBrisel1, 2, 0, 1, 2);
    syn->addWidget(DBNavBrisel2, 2, 2, 1, 2);
    syn->addLayout(maximumRow(tabSynonims, udMax), 3, 0, 1, 4);

    // --- Links ---
    tabLinks = named(new QWidget(pgReplacement), "tabLinks");
    pgReplacement->addTab(tabLinks, QStringLiteral("Links"));
    auto *lnk = new QGridLayout(tabLinks);
    eAnchor = named(new QLineEdit(tabLinks), "eAnchor");
    eLink = named(new QLineEdit(tabLinks), "eLink");
    AdvGlowButton1 = named(new QToolButton(tabLinks), "AdvGlowButton1");
    AdvGlowButton1->setText(QStringLiteral("..."));
    AdvGlowButton1->setToolTip(QStringLiteral("Open the link"));
    btnAddLink = named(new QPushButton(QStringLiteral("Add"), tabLinks), "btnAddLink");
    DBGrid3 = named(new Data::DataGrid(tabLinks), "DBGrid3");
    DBGrid3->setColumns({{QStringLiteral("anchor"), QStringLiteral("Anchor Text"), 160},
                         {QStringLiteral("link"), QStringLiteral("Link"), 260}});
    DBGrid3->setSource(&dsLinks);
    DBNavBrisel3 = makeNavigator(tabLinks, "DBNavBrisel3", &dsLinks);
    udMaxLink = upDown(tabLinks, "udMaxLink", "Edit1", Edit1);
    lnk->addWidget(new QLabel(QStringLiteral("Anchor"), tabLinks), 0, 0);
    lnk->addWidget(eAnchor, 0, 1, 1, 2);
    lnk->addWidget(new QLabel(QStringLiteral("Link"), tabLinks), 1, 0);
    lnk->addWidget(eLink, 1, 1);
    lnk->addWidget(AdvGlowButton1, 1, 2);
    lnk->addWidget(btnAddLink, 1, 3);
    lnk->addWidget(DBGrid3, 2, 0, 1, 4);
    lnk->addWidget(DBNavBrisel3, 3, 0, 1, 4);
    lnk->addLayout(maximumRow(tabLinks, udMaxLink), 4, 0, 1, 4);

    // --- bottom panel ---
    Panel1 = named(new QWidget(this), "Panel1");
    auto *bottom = new QHBoxLayout(Panel1);
    AdvGlowButton2 = named(new QPushButton(QStringLiteral("Apply to all Posts"), Panel1), "AdvGlowButton2");
    AdvGlowButton5 = named(new QPushButton(QStringLiteral("Apply to current Post"), Panel1), "AdvGlowButton5");
    AdvGlowButton3 = named(new QPushButton(QStringLiteral("Close"), Panel1), "AdvGlowButton3");
    bottom->addWidget(AdvGlowButton2);
    bottom->addWidget(AdvGlowButton5);
    bottom->addStretch(1);
    bottom->addWidget(AdvGlowButton3);
    outer->addWidget(Panel1);
    // With auto-default off, Return in an edit runs only that edit's returnPressed handler; the
    // dialog does not also press a button.
    for (QPushButton *b : {btnAddWord, btnAddReplacement, btnAddLink, AdvGlowButton2, AdvGlowButton5, AdvGlowButton3})
        b->setAutoDefault(false);

    // Each slot, including F1 below, runs through handle and so through Data::guarded.
    connect(btnAddWord, &QPushButton::clicked, this, [this] { handle([this] { btnAddWordClick(); }); });
    connect(eWord, &QLineEdit::returnPressed, this, [this] { handle([this] { btnAddWordClick(); }); });
    connect(btnAddReplacement, &QPushButton::clicked, this, [this] { handle([this] { btnAddReplacementClick(); }); });
    connect(eReplacement, &QLineEdit::returnPressed, this, [this] { handle([this] { btnAddReplacementClick(); }); });
    connect(btnAddLink, &QPushButton::clicked, this, [this] { handle([this] { btnAddLinkClick(); }); });
    connect(eAnchor, &QLineEdit::returnPressed, this, [this] { handle([this] { btnAddLinkClick(); }); });
    connect(eLink, &QLineEdit::returnPressed, this, [this] { handle([this] { btnAddLinkClick(); }); });
    connect(AdvGlowButton1, &QToolButton::clicked, this, [this] { handle([this] { AdvGlowButton1Click(); }); });
    connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { handle([this] { AdvGlowButton2Click(); }); });
    connect(AdvGlowButton5, &QPushButton::clicked, this, [this] { handle([this] { AdvGlowButton5Click(); }); });
    connect(AdvGlowButton3, &QPushButton::clicked, this, [this] { handle([this] { AdvGlowButton3Click(); }); });

    // F1 on every edit, grid and button opens the window's help page.
    HelpKey::attach({eWord,          eReplacement,   eMax,           eAnchor,           eLink,      Edit1,
                     udMax,          udMaxLink,      btnAddWord,     btnAddReplacement, btnAddLink, AdvGlowButton1,
                     AdvGlowButton2, AdvGlowButton5, AdvGlowButton3, RxDBGrid20,        RxDBGrid3,  DBGrid3,
                     DBNavBrisel1,   DBNavBrisel2,   DBNavBrisel3},
                    eWord, [this](QWidget *control) { handle([this, control] { m_host.ShowHelpPage(control); }); });
    resize(620, 460);
}

TfReplacement::~TfReplacement()
{
    if (fReplacement == this)
        fReplacement = nullptr;
}

TDBNavBrisel *TfReplacement::makeNavigator(QWidget *page, const char *name, Data::DataSource *source)
{
    auto *nav = named(new TDBNavBrisel(page), name);
    nav->setSource(source);
    // Delete asks through the window's boxes; a term goes together with its
    // replacement words.
    nav->overrideAction = [this, source](TDBNavBrisel::Button button) {
        Data::TableDataset *ds = source->dataset();
        if (button != TDBNavBrisel::nbDelete || !ds || ds->rowCount() == 0 || ds->state() == Data::State::Insert)
            return false;
        if (!m_host.feedback().ask(QStringLiteral("Delete record?"), QStringLiteral("Confirm")))
            return true;
        // A term is removed by its replace_id through Replacement::removeTerm, which also removes
        // its words; tbReplace is then refreshed. Rows of the other tables are simply removed.
        if (ds == &tbReplace) {
            // Settles any edit of the current term before its replace_id is read.
            tbReplace.checkBrowseMode();
            Replacement::removeTerm(tbReplace.value(QStringLiteral("replace_id")).toInt());
            tbReplace.refresh();
        } else {
            ds->remove();
        }
        return true;
    };
    // Only Delete, Edit, Post and Cancel are shown. The label list covers nine buttons, and the
    // first five labels are left empty.
    nav->setVisibleButtons({TDBNavBrisel::nbDelete, TDBNavBrisel::nbEdit, TDBNavBrisel::nbPost, TDBNavBrisel::nbCancel});
    nav->SetLabels({QString(), QString(), QString(), QString(), QString(), QStringLiteral("Delete"), QStringLiteral("Edit"),
                    QStringLiteral("Confirm"), QStringLiteral("Cancel")});
    nav->SetLayout(blGlyphBottom);
    QFont focus(QStringLiteral("MS Sans Serif"));
    focus.setPixelSize(13);
    nav->SetFocusFont(focus);
    return nav;
}

void TfReplacement::handle(const std::function<void()> &handler)
{
    Data::guarded(handler);
}

void TfReplacement::openTables()
{
    tbReplace.open();
    tbReplaceWith.open();
    tbLinks.open();
}

int TfReplacement::blogId() const
{
    // Gives 0 when the blogs table is closed or has no current row.
    return m_blogs.isOpen() && m_blogs.currentRow() >= 0 ? m_blogs.value(QStringLiteral("Blog_id")).toInt() : 0;
}

void TfReplacement::FormShow()
{
    // The heading shows the host's current blog, and the edits start empty on each showing.
    stBlog->setText(m_host.GetCurrentBlog()->BlogTitle);
    // Only the page and the two maximums are kept between showings.
    for (QLineEdit *edit : {eWord, eReplacement, eAnchor, eLink})
        edit->clear();
}

int TfReplacement::ShowReplacement()
{
    FormShow();
    // Returns the code passed to done: ApplyAll, ApplyCurrent or Close.
    return exec();
}

void TfReplacement::reject()
{
    // Closing the window by its frame or Esc is the same as Close.
    done(Close);
}

Replacement::Page TfReplacement::activePage() const
{
    // Any tab other than tabLinks counts as the Synonyms page.
    return pgReplacement->currentWidget() == tabLinks ? Replacement::Page::Links : Replacement::Page::Synonyms;
}

int TfReplacement::activeMaximum() const
{
    // Each page has its own maximum; 0 means all.
    return activePage() == Replacement::Page::Links ? udMaxLink->value() : udMax->value();
}

QString TfReplacement::ApplyReplacements(const QString &text, int blogId)
{
    return activeRules(blogId).apply(text);
}

WholeWord::Rewriter TfReplacement::activeRules(int blogId, RandomRange random) const
{
    // The rewriter is built from the page that is open, the blog, that page's maximum and the
    // given random source.
    return Replacement::rules(activePage(), blogId, activeMaximum(), std::move(random));
}

bool TfReplacement::TermExists(const QString &word)
{
    return Replacement::termExists(blogId(), word);
}

bool TfReplacement::SimilarTermExists(const QString &word)
{
    return Replacement::similarTermExists(blogId(), word);
}

bool TfReplacement::AnchorExists(const QString &anchor)
{
    return Replacement::anchorExists(blogId(), anchor);
}

void TfReplacement::btnAddWordClick()
{
    Feedback &boxes = m_host.feedback();
    // An empty blogs table has no blog to store the term under, so the window shows an error
    // instead.
    if (m_blogs.isEmpty()) {
        boxes.message(text(Replacement::NoBlogMessage), text(Replacement::WarningCaption), MsgIcon::Error, MsgOk);
        return;
    }
    const QString w = TrimBlanks(eWord->text());
    // The exact term is refused. A similar term only warns, and Yes adds the new term anyway.
    if (TermExists(w)) {
        boxes.message(Replacement::alreadyPresent(w), text(Replacement::WarningCaption), MsgIcon::Warning, MsgOk);
        return;
    }
    if (SimilarTermExists(w)
        && !boxes.ask(Replacement::similarPresent(w), text(Replacement::WarningCaption), MsgIcon::Warning))
        return;
    // Stored without the blanks around it, as it was checked: a term with a
    // blank at its edge would never be found as a whole word.
    tbReplace.checkBrowseMode();
    tbReplace.append();
    tbReplace.setValue(QStringLiteral("Blog_id"), blogId());
    tbReplace.setValue(QStringLiteral("term"), w);
    tbReplace.post();  // the stored term is the current one: its (empty) words show
    eWord->clear();
}

void TfReplacement::btnAddReplacementClick()
{
    // A replacement word needs a current term; that term's replace_id becomes the key of the new
    // row.
    if (tbReplace.isEmpty() || tbReplace.currentRow() < 0) {
        m_host.feedback().message(text(Replacement::AddWordFirst), text(Replacement::WarningCaption), MsgIcon::Warning,
                                  MsgOk);
        eWord->setFocus();
        return;
    }
    tbReplace.checkBrowseMode();
    tbReplaceWith.checkBrowseMode();
    tbReplaceWith.append();
    tbReplaceWith.setValue(QStringLiteral("replace_id"), tbReplace.value(QStringLiteral("replace_id")));
    tbReplaceWith.setValue(QStringLiteral("replace"), eReplacement->text());
    tbReplaceWith.post();
    eReplacement->clear();
}

void TfReplacement::btnAddLinkClick()
{
    Feedback &boxes = m_host.feedback();
    const QString caption = text(Replacement::WarningCaption);
    const QString a = TrimBlanks(eAnchor->text());
    // The checks run in this order: empty anchor, then a link that is not a web address, then an
    // anchor already stored. The first two move the focus to the edit at fault.
    if (a.isEmpty()) {
        boxes.message(text(Replacement::EmptyAnchor), caption, MsgIcon::Warning, MsgOk);
        eAnchor->setFocus();
        return;
    }
    if (!isWebAddress(eLink->text())) {
        boxes.message(text(Replacement::BadLink), caption, MsgIcon::Warning, MsgOk);
        eLink->setFocus();
        return;
    }
    if (AnchorExists(a)) {
        boxes.message(Replacement::alreadyPresent(a), caption, MsgIcon::Warning, MsgOk);
        return;
    }
    tbLinks.checkBrowseMode();
    tbLinks.append();
    tbLinks.setValue(QStringLiteral("Blog_id"), blogId());
    tbLinks.setValue(QStringLiteral("anchor"), a);
    // The link is stored without the blanks around it, and so is the anchor above.
    tbLinks.setValue(QStringLiteral("link"), TrimBlanks(eLink->text()));
    tbLinks.post();
    eAnchor->clear();
    eLink->clear();
}

void TfReplacement::AdvGlowButton1Click()
{
    const QString address = TrimBlanks(eLink->text());
    // With no address the window warns; otherwise the address is handed to Shell::open.
    if (address.isEmpty()) {
        m_host.feedback().message(text(Replacement::NoUrl), text(Replacement::WarningCaption), MsgIcon::Warning, MsgOk);
        return;
    }
    Shell::open(address);
}

void TfReplacement::confirmApply(bool allPosts, int result)
{
    // On No the window stays open. The question names the open page, its maximum and whether all
    // posts or only the current one are meant.
    if (m_host.feedback().ask(Replacement::applyQuestion(activePage(), activeMaximum(), allPosts),
                              text(Replacement::ReadyCaption), MsgIcon::Question))
        done(result);
}

void TfReplacement::AdvGlowButton2Click()
{
    confirmApply(true, ApplyAll);
}

void TfReplacement::AdvGlowButton5Click()
{
    confirmApply(false, ApplyCurrent);
}

void TfReplacement::AdvGlowButton3Click()
{
    done(Close);
}
