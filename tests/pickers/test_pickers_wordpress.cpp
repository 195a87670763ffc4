// The category picker loading the tree of a real WordPress blog
// (tests/fixtures/wordpress_peer.py) through the post editor.
#include "EditorFixture.h"
#include "Peer.h"
#include "Ufcat.h"
#include "WordPressPeer.h"

#include <QTreeWidget>

namespace {

// Stops the shared WordPress peer once, after every test in the run has finished.
class PeerEnvironment : public testing::Environment {
public:
    void TearDown() override { WordPressPeer::stop(); }
};
// gtest takes ownership of the environment; the pointer is kept only so the registration happens
// during static initialisation.
[[maybe_unused]] const auto *environment = testing::AddGlobalTestEnvironment(new PeerEnvironment);

class CategoryPickerBlogTest : public EditorTest {
protected:
    // Adds a "WP" blog with the peer's user and password and opens the editor. The picker's loader
    // then hands the tree and busy panel to the editor's RefreshWpCategories.
    void SetUp() override
    {
        EditorTest::SetUp();
        host.blogId = addBlog("WP");
        host.blogType = "WP";
        host.user = WordPressPeer::User;
        host.password = WordPressPeer::Password;
        TPostEditor &editor = open();
        picker = std::make_unique<TfCat>(
            host, [&editor](QTreeWidget *tree, QWidget *busyPanel) { editor.RefreshWpCategories(tree, busyPanel); });
    }
    void TearDown() override
    {
        // The picker is reset before EditorTest::TearDown, so nothing is left holding the editor
        // reference while the fixture tears down.
        picker.reset();
        EditorTest::TearDown();
    }
    std::unique_ptr<TfCat> picker;
};

}  // namespace

TEST_F(CategoryPickerBlogTest, ShowsTheBlogsCategoriesAndHandsBackTheCheckedOnes)
{
    // wpHost is set in each test, which lets a test aim the picker at the peer or at an address
    // that fails.
    host.wpHost = WordPressPeer::host();
    picker->btnRefreshCatsClick();
    EXPECT_TRUE(host.boxes.boxes.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
    // The peer's blog gives two top-level categories, with one child under "Parent Category".
    ASSERT_EQ(picker->TV->topLevelItemCount(), 2);
    QTreeWidgetItem *parent = picker->TV->topLevelItem(0);
    EXPECT_EQ(parent->text(0), QStringLiteral("Parent Category"));
    ASSERT_EQ(parent->childCount(), 1);
    EXPECT_EQ(parent->child(0)->text(0), QStringLiteral("Child Category"));
    EXPECT_EQ(picker->TV->topLevelItem(1)->text(0), QStringLiteral("Uncategorized"));
    EXPECT_TRUE(picker->pRefresh->isHidden());
    EXPECT_TRUE(picker->checkedCategories().isEmpty()) << "every loaded node starts unchecked";

    // Checking the parent checks its child, so both names come back, parent first.
    parent->setCheckState(0, Qt::Checked);  // as a click on its mark
    EXPECT_EQ(picker->checkedCategories(), QStringList({"Parent Category", "Child Category"}));
}

TEST_F(CategoryPickerBlogTest, AFailedFetchLeavesAnEmptyTreeThatHandsBackNothing)
{
    // A port nothing listens on, so the fetch fails.
    host.wpHost = QStringLiteral("127.0.0.1:%1").arg(TestSupport::unusedPort());
    picker->btnRefreshCatsClick();
    EXPECT_FALSE(host.boxes.boxes.isEmpty()) << "the connector reports the failure";
    EXPECT_EQ(picker->TV->topLevelItemCount(), 0);
    EXPECT_TRUE(picker->checkedCategories().isEmpty());
}

TEST_F(CategoryPickerBlogTest, ARefreshThatFailsAfterASuccessfulOneLeavesTheTreeEmpty)
{
    // A closed port (the fetch fails) and a reply of the wrong shape (the
    // connector cannot read it).
    TestSupport::Peer odd(QStringLiteral("xmlrpc_odd_reply.py"), {});
    // One failing address per kind: nothing listening, and a peer whose reply the connector cannot
    // read.
    const QString failing[] = {QStringLiteral("127.0.0.1:%1").arg(TestSupport::unusedPort()),
                               QStringLiteral("127.0.0.1:%1").arg(odd.port())};
    for (const QString &address : failing) {
        SCOPED_TRACE(address.toStdString());
        // Each round first loads successfully and marks Uncategorized, so there is a checked
        // category that the failing refresh must drop.
        host.wpHost = WordPressPeer::host();
        picker->btnRefreshCatsClick();
        ASSERT_EQ(picker->TV->topLevelItemCount(), 2);
        picker->TV->topLevelItem(1)->setCheckState(0, Qt::Checked);
        ASSERT_EQ(picker->checkedCategories(), QStringList{"Uncategorized"});

        // Clearing the boxes means only the failing refresh's report is counted.
        host.boxes.clear();
        host.wpHost = address;
        picker->btnRefreshCatsClick();
        EXPECT_FALSE(host.boxes.boxes.isEmpty()) << "the failure is reported";
        // After the failure the tree is emptied rather than left with the earlier categories, and
        // the refresh panel is hidden again.
        EXPECT_EQ(picker->TV->topLevelItemCount(), 0);
        EXPECT_TRUE(picker->checkedCategories().isEmpty()) << "stale categories handed back";
        EXPECT_TRUE(picker->pRefresh->isHidden());
    }
}
