#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class PostEditorHost;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// "Categories": the WordPress categories of the current blog as a tree with
// check marks, for the imports to attach to the posts they create. It only
// collects a choice: after OK the import reads checkedCategories(). The tree
// keeps its nodes and marks for the whole run, until the next refresh.
class TfCat : public QDialog {
    Q_OBJECT
public:
    // Fills a tree with the current blog's categories, showing busyPanel
    // while it works (the post editor's RefreshWpCategories); every node
    // it loads is checkable and unchecked.
    using CategoryLoader = std::function<void(QTreeWidget *tree, QWidget *busyPanel)>;

    TfCat(PostEditorHost &host, CategoryLoader loadCategories, QWidget *parent = nullptr);
    ~TfCat() override;

    // A node's check state: 1 unchecked, 2 checked, 3 partly checked.
    enum NodeState { Unchecked = 1, Checked = 2, PartlyChecked = 3 };
    static int nodeState(const QTreeWidgetItem *node);

    // The text of every checked node, each node before its children, top to
    // bottom (partly checked nodes are left out, their checked children not).
    QStringList checkedCategories() const;

    void btnRefreshCatsClick();
    void btnStopClick();  // "OK"
    void AdvGlowButton1Click();  // "Cancel"
    void CategoryHelp(int key);
    // A click on a node's check mark: unchecked becomes checked, checked or
    // partly checked becomes unchecked; with propagation on the state goes
    // down to every descendant and each ancestor follows its children.
    void toggleNode(QTreeWidgetItem *node);

    QLabel *stBlog;
    QTreeWidget *TV;
    QWidget *pRefresh;
    QPushButton *btnRefreshCats, *btnStop, *AdvGlowButton1;

    // Closing by the title bar or Esc answers 2, like Cancel.
    void reject() override { done(2); }

protected:
private:
    void itemChanged(QTreeWidgetItem *node);
    void setState(QTreeWidgetItem *node, int state);

    PostEditorHost &m_host;
    CategoryLoader m_loadCategories;
    bool m_propagation = false;  // on once the tree was loaded
    bool m_changing = false;
};

// The program's category picker (made with the first import that needs it).
extern TfCat *fCat;
