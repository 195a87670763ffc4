// The category and tag pickers of the imports.
#include "EditorFixture.h"
#include "Ufcat.h"
#include "Uftags.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

// Shows a dialog modally, runs what the user does in it, and returns the
// dialog's answer.
int runModal(QDialog &dialog, const std::function<void()> &user)
{
    // singleShot(0) queues user until exec's event loop runs, so the dialog is already showing
    // modally when user acts; exec's result is returned.
    QTimer::singleShot(0, &dialog, user);
    return dialog.exec();
}

class CategoryPickerTest : public testing::Test {
protected:
    void SetUp() override { host.blogId = 1; }

    // The blog's tree as the post editor loads it: Parent (A1, A2), Other.
    void load(QTreeWidget *tree)
    {
        ++loads;
        tree->clear();
        auto node = [](QTreeWidgetItem *item, const char *name) {
            item->setText(0, QString::fromLatin1(name));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            return item;
        };
        QTreeWidgetItem *parent = node(new QTreeWidgetItem(tree), "Parent");
        node(new QTreeWidgetItem(parent), "A1");
        node(new QTreeWidgetItem(parent), "A2");
        node(new QTreeWidgetItem(tree), "Other");
    }
    // "Parent" is top-level item 0; child(0) is A1 and child(1) is A2.
    QTreeWidgetItem *parent() { return picker.TV->topLevelItem(0); }
    QTreeWidgetItem *child(int i) { return parent()->child(i); }

    FakeHost host;
    int loads = 0;
    // host and loads are declared before picker, so both are already built when the picker's
    // constructor receives the loader.
    TfCat picker{host, [this](QTreeWidget *tree, QWidget *) { load(tree); }};
};

}  // namespace

TEST_F(CategoryPickerTest, FirstOpeningHandsBackNothingAndRefreshNeedsAWordPressBlog)
{
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Categories"));
    EXPECT_EQ(picker.stBlog->text(), QStringLiteral("Available Categories for Blog: "));
    // Stopping the dialog answers 1, and with no tree loaded nothing is checked.
    EXPECT_EQ(runModal(picker, [&] { picker.btnStopClick(); }), 1);
    EXPECT_TRUE(picker.checkedCategories().isEmpty());

    // Refreshing for a blog of type "BL" shows one error box and never calls the loader (loads
    // stays 0), so the tree stays empty.
    host.blogType = QStringLiteral("BL");
    picker.btnRefreshCatsClick();
    EXPECT_EQ(loads, 0);
    ASSERT_EQ(host.boxes.boxes.size(), 1);
    EXPECT_EQ(host.boxes.boxes[0].text, QStringLiteral("Current Blog is not of WordPress type"));
    EXPECT_EQ(host.boxes.boxes[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(host.boxes.boxes[0].icon, MsgIcon::Error);
    EXPECT_EQ(picker.TV->topLevelItemCount(), 0);
}

TEST_F(CategoryPickerTest, MarksGoDownToChildrenAndParentsFollowTheirChildren)
{
    host.blogType = QStringLiteral("WP");
    // For a "WP" blog the loader runs once and the refresh panel is hidden afterwards.
    picker.btnRefreshCatsClick();
    ASSERT_EQ(loads, 1);
    EXPECT_TRUE(picker.pRefresh->isHidden());
    ASSERT_EQ(picker.TV->topLevelItemCount(), 2);

    // Checking the parent checks both of its children.
    picker.toggleNode(parent());
    EXPECT_EQ(TfCat::nodeState(child(0)), TfCat::Checked);
    EXPECT_EQ(TfCat::nodeState(child(1)), TfCat::Checked);
    EXPECT_EQ(picker.checkedCategories(), QStringList({"Parent", "A1", "A2"})) << "each node before its children";

    // With A1 unchecked the parent becomes PartlyChecked, and a partly checked node is not handed
    // back, which leaves only A2.
    picker.toggleNode(child(0));
    EXPECT_EQ(TfCat::nodeState(parent()), TfCat::PartlyChecked);
    EXPECT_EQ(picker.checkedCategories(), QStringList({"A2"}));

    // A click as the tree makes it: the tree turns a partly checked node into
    // a checked one, the picker into an unchecked one with its children.
    parent()->setCheckState(0, Qt::Checked);
    // The picker turns the tree's Checked into Unchecked for a partly checked parent, and the
    // children are cleared with it.
    EXPECT_EQ(TfCat::nodeState(parent()), TfCat::Unchecked);
    EXPECT_EQ(TfCat::nodeState(child(1)), TfCat::Unchecked);
    // One checked child of two makes the parent partly checked; checking the second makes it fully
    // checked.
    child(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(TfCat::nodeState(child(1)), TfCat::Checked);
    EXPECT_EQ(TfCat::nodeState(parent()), TfCat::PartlyChecked);
    child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(TfCat::nodeState(parent()), TfCat::Checked) << "all children checked";
    picker.TV->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // The order is the order of the tree: Parent, its children, then Other.
    EXPECT_EQ(picker.checkedCategories(), QStringList({"Parent", "A1", "A2", "Other"}));

    // A new refresh starts every node unchecked.
    picker.btnRefreshCatsClick();
    // The loader rebuilds every node as unchecked, so earlier marks are lost.
    EXPECT_TRUE(picker.checkedCategories().isEmpty());
}

TEST_F(CategoryPickerTest, CancelAndTheCloseBoxAnswerTwoAndKeepTheMarks)
{
    host.blogType = QStringLiteral("WP");
    picker.btnRefreshCatsClick();
    // Toggling Other and then AdvGlowButton1Click answers 2, yet the mark stays for the next
    // opening.
    EXPECT_EQ(runModal(picker,
                       [&] {
                           picker.toggleNode(picker.TV->topLevelItem(1));
                           picker.AdvGlowButton1Click();
                       }),
              2);
    EXPECT_EQ(runModal(picker, [&] { picker.close(); }), 2);
    EXPECT_EQ(picker.checkedCategories(), QStringList({"Other"})) << "shown again at the next opening";
}

TEST_F(CategoryPickerTest, F1OpensTheCategoryHelpPage)
{
    // F1 on the stop button and F1 on the tree each record the tree as the help widget, once per
    // key press.
    QTest::keyClick(picker.btnStop, Qt::Key_F1);
    QTest::keyClick(picker.TV, Qt::Key_F1);
    EXPECT_EQ(host.helpPages, QList<QWidget *>({picker.TV, picker.TV}));
    EXPECT_EQ(picker.TV->property("helpKeyword").toString(), QStringLiteral("Category_Tool.htm"));
}

// Adding trims the typed text ("  news\t" becomes "news") and empties the field; blank text is
// ignored; duplicates are kept; Return and Enter both add; AdvGlowButton1Click answers 1.
TEST(TagPicker, CollectsTrimmedTagsThatStayForTheWholeRun)
{
    FakeHost host;
    host.blogId = 1;
    host.title = QStringLiteral("First blog");
    TfTags picker(host);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Tags"));

    EXPECT_EQ(runModal(picker,
                       [&] {
                           // The label takes the host's title as it is when the dialog shows, as
                           // the second opening with "Second blog" confirms.
                           EXPECT_EQ(picker.stBlog->text(), QStringLiteral("  Blog: First blog"));
                           picker.eTag->setText(QStringLiteral("  news\t"));
                           picker.btnAddClick();
                           EXPECT_TRUE(picker.eTag->text().isEmpty());
                           picker.eTag->setText(QStringLiteral("   "));
                           picker.btnAddClick();
                           EXPECT_EQ(picker.eTag->text(), QStringLiteral("   ")) << "a blank text changes nothing";
                           picker.eTag->setText(QStringLiteral("news"));
                           QTest::keyClick(picker.eTag, Qt::Key_Return);
                           EXPECT_TRUE(picker.isVisible()) << "Enter adds, it does not close";
                           picker.eTag->setText(QStringLiteral("tech"));
                           QTest::keyClick(picker.eTag, Qt::Key_Enter);
                           picker.AdvGlowButton1Click();
                       }),
              1);
    EXPECT_EQ(picker.tags(), QStringList({"news", "news", "tech"}));

    // Another blog, Cancel: the list is offered unchanged and keeps its items.
    host.title = QStringLiteral("Second blog");
    // AdvGlowButton2Click answers 2 and leaves the list as it was.
    EXPECT_EQ(runModal(picker,
                       [&] {
                           EXPECT_EQ(picker.stBlog->text(), QStringLiteral("  Blog: Second blog"));
                           picker.AdvGlowButton2Click();
                       }),
              2);
    EXPECT_EQ(picker.tags(), QStringList({"news", "news", "tech"}));

    picker.Clear1Click();  // nothing selected: nothing removed
    EXPECT_EQ(picker.tags().size(), 3);
    // Row 1 is the second "news", so removing it leaves "news" and "tech".
    picker.lTag->setCurrentRow(1);
    picker.Clear1Click();
    EXPECT_EQ(picker.tags(), QStringList({"news", "tech"}));
    picker.Clear2Click();
    EXPECT_TRUE(picker.tags().isEmpty());

    // F1 on the tag list records the tag field, not the list, as the help widget.
    QTest::keyClick(picker.lTag, Qt::Key_F1);
    EXPECT_EQ(host.helpPages, QList<QWidget *>({picker.eTag}));
    EXPECT_EQ(runModal(picker, [&] { picker.close(); }), 2);
}
