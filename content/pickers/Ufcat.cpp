/*
 * Builds the modal category dialog and keeps its check marks consistent as a tri-state tree.
 * Refresh checks that the host's current blog is WordPress and lets the loader fill TV. It then
 * makes every node checkable and unchecked, and turns propagation on. Each change arrives through
 * itemChanged, which restores the state saved under StateRole and passes the node to toggleNode.
 * toggleNode sets the whole subtree and recomputes every ancestor with signals blocked. OK answers
 * 1, Cancel 2, and checkedCategories walks the tree for the result.
 */
#include "Ufcat.h"

#include "Blogrecord.h"
#include "Error.h"
#include "Feedback.h"
#include "HelpKey.h"
#include "PostEditorHost.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

// Reset to null by the destructor of the dialog it points at.
TfCat *fCat = nullptr;

namespace {
// The state a node had after the last change, so that a click is judged
// by it (the tree itself turns a partly checked node into a checked one).
constexpr int StateRole = Qt::UserRole + 1;

Qt::CheckState checkStateOf(int state)
{
    // Values other than Checked and PartlyChecked, including unset ones, map to unchecked.
    switch (state) {
    case TfCat::Checked:
        return Qt::Checked;
    case TfCat::PartlyChecked:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

void forEachNode(QTreeWidget *tree, const std::function<void(QTreeWidgetItem *)> &visit)
{
    // Pre-order walk: each node comes before its children, and top-level items are visited in
    // order.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) {
        visit(node);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
}
}

TfCat::TfCat(PostEditorHost &host, CategoryLoader loadCategories, QWidget *parent)
    : QDialog(parent),
      m_host(host),
      m_loadCategories(std::move(loadCategories))
{
    setObjectName(QStringLiteral("fCat"));
    setWindowTitle(QStringLiteral("Categories"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    stBlog = new QLabel(QStringLiteral("Available Categories for Blog: "), this);
    stBlog->setObjectName(QStringLiteral("stBlog"));
    TV = new QTreeWidget(this);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    TV->setIndentation(35);
    TV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HelpKey::setKeyword(TV, QStringLiteral("Category_Tool.htm"));
    // As a child of TV the panel overlays the tree's top; it stays hidden except during a refresh.
    pRefresh = new QLabel(QStringLiteral("Refreshing..."), TV);
    pRefresh->setObjectName(QStringLiteral("pRefresh"));
    pRefresh->setAutoFillBackground(true);
    pRefresh->setStyleSheet(QStringLiteral("background: yellow; padding: 4px;"));
    pRefresh->hide();
    btnRefreshCats = new QPushButton(QStringLiteral("Refresh"), this);
    btnRefreshCats->setObjectName(QStringLiteral("btnRefreshCats"));
    btnStop = new QPushButton(QStringLiteral("OK"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setDefault(true);
    AdvGlowButton1 = new QPushButton(QStringLiteral("Cancel"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRefreshCats);
    buttons->addStretch();
    buttons->addWidget(btnStop);
    buttons->addWidget(AdvGlowButton1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(stBlog);
    layout->addWidget(TV, 1);
    layout->addLayout(buttons);
    setFixedSize(360, 420);

    connect(btnRefreshCats, &QPushButton::clicked, this, [this] { btnRefreshCatsClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { AdvGlowButton1Click(); });
    connect(TV, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *node, int) { itemChanged(node); });
    // F1 on any of these widgets shows the help page for TV.
    HelpKey::attach({TV, btnRefreshCats, btnStop, AdvGlowButton1}, TV, [this](QWidget *) { CategoryHelp(Qt::Key_F1); });
}

TfCat::~TfCat()
{
    // Only clears the global when it still refers to this dialog.
    if (fCat == this)
        fCat = nullptr;
}

int TfCat::nodeState(const QTreeWidgetItem *node)
{
    switch (node->checkState(0)) {
    case Qt::Checked:
        return Checked;
    case Qt::PartiallyChecked:
        return PartlyChecked;
    default:
        return Unchecked;
    }
}

QStringList TfCat::checkedCategories() const
{
    QStringList names;
    forEachNode(TV, [&](QTreeWidgetItem *node) {
        if (nodeState(node) == Checked)
            names << node->text(0);
    });
    return names;
}

void TfCat::btnRefreshCatsClick()
{
    try {
        const std::unique_ptr<BlogRecord> blog = m_host.GetCurrentBlog();
        // A blog that is not WordPress, or a failure getting the current blog, is reported and
        // nothing is loaded.
        if (!blog->isWordPress()) {
            m_host.feedback().error(QStringLiteral("Current Blog is not of WordPress type"));
            return;
        }
    } catch (const std::exception &e) {
        m_host.feedback().error(exceptionMessage(e));
        return;
    }
    // The panel spans the tree's width at its natural height.
    pRefresh->setGeometry(0, 0, TV->width(), pRefresh->sizeHint().height());
    // While the loader fills the tree, changes do not propagate.
    m_propagation = false;
    if (m_loadCategories)
        m_loadCategories(TV, pRefresh);
    pRefresh->hide();
    // Every loaded node starts unchecked; from now on marks propagate.
    const QSignalBlocker block(TV);
    // Blocked signals keep setState from reaching itemChanged for every loaded node.
    forEachNode(TV, [&](QTreeWidgetItem *node) {
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        setState(node, Unchecked);
    });
    TV->expandAll();
    m_propagation = true;
}

void TfCat::btnStopClick()
{
    // The result 1 tells the import to read checkedCategories().
    done(1);
}

void TfCat::AdvGlowButton1Click()
{
    done(2);
}

void TfCat::CategoryHelp(int key)
{
    if (key == Qt::Key_F1)
        m_host.ShowHelpPage(TV);
}

void TfCat::setState(QTreeWidgetItem *node, int state)
{
    node->setCheckState(0, checkStateOf(state));
    node->setData(0, StateRole, state);
}

void TfCat::itemChanged(QTreeWidgetItem *node)
{
    if (m_changing || !node)
        return;
    // The tree has switched the mark already; judge the click by the state
    // the node had, and put that back before toggling.
    const QVariant before = node->data(0, StateRole);
    // A node without a saved state counts as unchecked.
    const int previous = before.isValid() ? before.toInt() : Unchecked;
    {
        // Restoring the state with signals blocked keeps it from re-entering itemChanged.
        const QSignalBlocker block(TV);
        setState(node, previous);
    }
    toggleNode(node);
}

void TfCat::toggleNode(QTreeWidgetItem *node)
{
    if (!m_propagation)
        return;  // before the first refresh clicks change nothing
    // m_changing and the blocker keep the state changes made here from being taken as clicks.
    m_changing = true;
    const QSignalBlocker block(TV);
    const int state = nodeState(node) == Unchecked ? Checked : Unchecked;
    std::function<void(QTreeWidgetItem *)> down = [&](QTreeWidgetItem *n) {
        setState(n, state);
        for (int i = 0; i < n->childCount(); ++i)
            down(n->child(i));
    };
    down(node);
    // Ancestors are recomputed bottom up. Example: P has unchecked children A and B. Clicking A
    // checks A and makes P partly checked; clicking B then makes P checked.
    for (QTreeWidgetItem *parent = node->parent(); parent; parent = parent->parent()) {
        bool allChecked = true, allUnchecked = true;
        for (int i = 0; i < parent->childCount(); ++i) {
            const int s = nodeState(parent->child(i));
            allChecked = allChecked && s == Checked;
            allUnchecked = allUnchecked && s == Unchecked;
        }
        setState(parent, allChecked ? Checked : allUnchecked ? Unchecked : PartlyChecked);
    }
    m_changing = false;
    // The signals were blocked, so the viewport is repainted explicitly.
    TV->viewport()->update();
}
