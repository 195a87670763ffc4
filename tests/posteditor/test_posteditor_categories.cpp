// The post's WordPress categories: matching stored rows with the tree, the
// marking pass and storing the checked nodes, against the real blog of
// tests/fixtures/wordpress_peer.py.
#include "EditorFixture.h"

#include "NetSettings.h"
#include "PostStore.h"
#include "ProgramClosing.h"
#include "Settings.h"
#include "THTMLed.h"
#include "WordPress.h"
#include "WordPressPeer.h"
#include "WorkerThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class PeerEnvironment : public testing::Environment {
public:
    void TearDown() override { WordPressPeer::stop(); }
};
[[maybe_unused]] const auto *environment = testing::AddGlobalTestEnvironment(new PeerEnvironment);

QStringList nodeTexts(QTreeWidget *tree, Qt::CheckState only = Qt::PartiallyChecked)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (only == Qt::PartiallyChecked || (*it)->checkState(0) == only)
            texts << QString((*it)->parent() ? "\t" : "") + (*it)->text(0);
    return texts;
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// Waits for the reply of the page's category refresh.
void settle(TPostEditor &p)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.refreshingCategories(); }, 30000));
}

void addCategory(int postId, const QString &name)
{
    Db::Query("insert into categories (post_id, category) values (?, ?)", {postId, name}).exec();
}
}

class CategoryTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        Settings::set(NetSettings::ConnectTimeout, 5);
        Settings::set(NetSettings::TransferTimeout, 5);
        Settings::set(TdmWordPress::RequestTimeoutKey, 10);
        host.blogId = addBlog("WP");
        host.blogType = "WP";
        host.user = WordPressPeer::User;
        host.password = WordPressPeer::Password;
    }
    void useThePeer() { host.wpHost = WordPressPeer::host(); }
};

TEST_F(CategoryTest, RefreshGivesTheTreeAndMarksThePostsCategories)
{
    useThePeer();
    const int post = addPost(host.blogId, "One", "<p>1</p>");
    const int other = addPost(host.blogId, "Two", "<p>2</p>");
    addCategory(post, "child CATEGORY");
    addCategory(post, "Removed On The Blog");
    addCategory(post, "Also Removed");
    addCategory(other, "Uncategorized");
    auto &p = open();

    p.btnRefreshCats->click();

    settle(p);
    EXPECT_TRUE(host.boxes.boxes.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
    EXPECT_EQ(nodeTexts(p.TV), QStringList({"Parent Category", "\tChild Category", "Uncategorized"}));
    EXPECT_TRUE(p.treeHoldsBlogCategories());
    EXPECT_TRUE(p.pRefresh->isHidden());
    EXPECT_EQ(nodeTexts(p.TV, Qt::Checked), QStringList({"\tChild Category"}));
    // rows that name no category of the blog are gone; the match stays as stored
    EXPECT_EQ(PostStore::postCategories(post), QStringList({"child CATEGORY"}));
    EXPECT_EQ(PostStore::postCategories(other), QStringList({"Uncategorized"}));

    // moving to the next post marks its categories
    p.tbArticles.next();
    EXPECT_EQ(nodeTexts(p.TV, Qt::Checked), QStringList({"Uncategorized"}));

    // checking a child checks its parent; a click stores the checked nodes
    node(p.TV, "Child Category")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(node(p.TV, "Parent Category")->checkState(0), Qt::Checked);
    node(p.TV, "Uncategorized")->setCheckState(0, Qt::Unchecked);
    p.TVClick();
    EXPECT_EQ(PostStore::postCategories(other), QStringList({"Parent Category", "Child Category"}));

    // Save stores them as well
    node(p.TV, "Parent Category")->setCheckState(0, Qt::Unchecked);  // clears the child too
    node(p.TV, "Uncategorized")->setCheckState(0, Qt::Checked);
    p.SpeedButton1->click();
    EXPECT_EQ(PostStore::postCategories(other), QStringList({"Uncategorized"}));
    EXPECT_EQ(PostStore::postCategories(post), QStringList({"child CATEGORY"}));
}

TEST_F(CategoryTest, AFailedRefreshDropsNoStoredCategory)
{
    host.wpHost = "127.0.0.1:" + QString::number(TestSupport::unusedPort());
    const int post = addPost(host.blogId, "One", "<p>1</p>");
    addCategory(post, "Parent Category");
    addCategory(post, "Whatever");
    auto &p = open();

    p.RefreshWpCategories(p.TV, p.pRefresh);

    settle(p);
    EXPECT_FALSE(host.boxes.boxes.isEmpty());  // the connector said why
    EXPECT_EQ(p.TV->topLevelItemCount(), 0);
    EXPECT_FALSE(p.treeHoldsBlogCategories());
    EXPECT_TRUE(p.pRefresh->isHidden());
    p.MarkPostCategories();
    p.TVClick();
    p.SpeedButton1->click();
    EXPECT_EQ(PostStore::postCategories(post), QStringList({"Parent Category", "Whatever"}));

    // a refused login is a failed fetch too
    useThePeer();
    host.password = "wrong";
    host.boxes.clear();
    p.btnRefreshCatsClick();
    settle(p);
    ASSERT_EQ(host.boxes.boxes.size(), 1);
    EXPECT_EQ(host.boxes.boxes[0].text, "Error logging in your WP Account: Incorrect username or password.");
    p.TVClick();
    EXPECT_EQ(PostStore::postCategories(post), QStringList({"Parent Category", "Whatever"}));

    // after a successful fetch, a change of blog forgets the tree
    host.password = WordPressPeer::Password;
    p.btnRefreshCatsClick();
    settle(p);
    ASSERT_TRUE(p.treeHoldsBlogCategories());
    EXPECT_EQ(PostStore::postCategories(post), QStringList({"Parent Category"}));
    const int otherBlog = addBlog("WP");
    host.blogId = otherBlog;
    p.setBlog(otherBlog);
    EXPECT_FALSE(p.treeHoldsBlogCategories());
}

TEST_F(CategoryTest, RefreshOnABloggerBlogIsRefused)
{
    host.blogType = "BL";
    const int post = addPost(host.blogId, "One", "<p>1</p>");
    addCategory(post, "Kept");
    auto &p = open();
    p.btnRefreshCats->click();
    settle(p);
    ASSERT_EQ(host.boxes.boxes.size(), 1);
    EXPECT_EQ(host.boxes.boxes[0].text, "The current Blog is not Word Press");
    EXPECT_EQ(host.boxes.boxes[0].caption, "Error");
    EXPECT_EQ(host.boxes.boxes[0].icon, MsgIcon::Error);
    p.SpeedButton1->click();
    EXPECT_EQ(PostStore::postCategories(post), QStringList({"Kept"}));
}

TEST_F(CategoryTest, TheMarksAlwaysConcernThePostShownAfterEveryCommand)
{
    useThePeer();
    const struct {
        const char *name;
        std::function<void(TPostEditor &, int first)> run;
    } commands[] = {
        {"Delete",
         [&](TPostEditor &p, int) {
             host.boxes.answers = {MsgYes};
             p.AdvGlowButton3Click();
         }},
        {"Publish", [&](TPostEditor &p, int) { p.btnPubClick(); }},
        {"a queue command reading the list again",
         [&](TPostEditor &p, int first) {
             Db::Query("update articles set Status = 'R' where Article_id = ?", {first}).exec();
             p.reloadPosts();
         }},
        {"Shuffle", [&](TPostEditor &p, int) { p.ShufflePostsExecute(); }},
        {"Publish All",
         [&](TPostEditor &p, int) {
             host.boxes.answers = {MsgYes, MsgYes};
             p.PublishAllactionExecute();
         }},
        {"a change of blog and back",
         [&](TPostEditor &p, int) {
             p.setBlog(addBlog("WP"));
             p.setBlog(host.blogId);
             p.btnRefreshCats->click();  // as the main window does for a WordPress blog
             settle(p);
         }},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        page.reset();
        Db::Query(QStringLiteral("delete from articles")).exec();
        Db::Query(QStringLiteral("delete from categories")).exec();
        host.boxes = ScriptedFeedback();
        const int first = addPost(host.blogId, "First", "<p>1</p>");
        const int second = addPost(host.blogId, "Second", "<p>2</p>");
        addCategory(first, "Uncategorized");
        auto &p = open();
        p.btnRefreshCats->click();
        settle(p);
        ASSERT_TRUE(p.treeHoldsBlogCategories());
        ASSERT_EQ(nodeTexts(p.TV, Qt::Checked), QStringList({"Uncategorized"}));

        command.run(p, first);

        const int current = p.tbArticles.currentRow() >= 0 ? p.tbArticles.value("Article_id").toInt() : 0;
        const QStringList shown = nodeTexts(p.TV, Qt::Checked);
        EXPECT_EQ(shown, current ? PostStore::postCategories(current) : QStringList()) << "current post " << current;
        // A click in the tree and Save store the marks on the post they concern.
        p.TVClick();
        if (current)
            p.SpeedButton1->click();
        EXPECT_EQ(PostStore::postCategories(second).size() + PostStore::postCategories(first).size(), 1)
            << "the category moved to another post";
        EXPECT_EQ(count("select count(*) from categories where category = 'Uncategorized'"), 1);
    }
}

TEST_F(CategoryTest, AReplyOfTheWrongShapeEmptiesTheTreeAndKeepsTheStoredCategories)
{
    TestSupport::Peer odd(QStringLiteral("xmlrpc_odd_reply.py"), {});
    const int post = addPost(host.blogId, "One", "<p>1</p>");
    addCategory(post, "Uncategorized");
    auto &p = open();
    useThePeer();
    p.btnRefreshCats->click();
    settle(p);
    ASSERT_TRUE(p.treeHoldsBlogCategories());
    ASSERT_EQ(nodeTexts(p.TV, Qt::Checked), QStringList({"Uncategorized"}));

    host.boxes.clear();
    host.wpHost = QStringLiteral("127.0.0.1:%1").arg(odd.port());
    p.btnRefreshCats->click();
    settle(p);
    ASSERT_EQ(host.boxes.boxes.size(), 1);
    EXPECT_TRUE(host.boxes.boxes[0].text.startsWith("Unable To refresh categories: "))
        << host.boxes.boxes[0].text.toStdString();
    EXPECT_EQ(p.TV->topLevelItemCount(), 0);
    EXPECT_FALSE(p.treeHoldsBlogCategories());
    EXPECT_TRUE(p.pRefresh->isHidden());
    p.TVClick();
    p.SpeedButton1->click();
    EXPECT_EQ(PostStore::postCategories(post), QStringList({"Uncategorized"}));
}

// A blog whose XML-RPC page answers late, drips or stays silent: the refresh
// returns at once with "Refreshing..." shown and the page answering (a timer
// fires); no click stores marks meanwhile; moving to another blog drops the
// late reply, and the other blog's tree is what stays.
TEST_F(CategoryTest, ASlowBlogNeverHoldsThePageAndItsLateReplyIsDropped)
{
    const QString store = box.file(QStringLiteral("slow-posts"));
    for (const QStringList &mode : QList<QStringList>{{QStringLiteral("--reply-delay"), QStringLiteral("2")},
                                                      {QStringLiteral("--drip"), QStringLiteral("0.02")},
                                                      {QStringLiteral("--stall")}}) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        page.reset();
        host.boxes = ScriptedFeedback();
        TestSupport::Peer slow(QStringLiteral("slow_xmlrpc_server.py"),
                               QStringList{QStringLiteral("--store"), store} + mode);
        const int slowBlog = addBlog("WP");
        const int post = addPost(slowBlog, "Slow", "<p>1</p>");
        addCategory(post, "Uncategorized");
        host.blogId = slowBlog;
        host.wpHost = QStringLiteral("127.0.0.1:%1").arg(slow.port());
        auto &p = open();

        QElapsedTimer clock;
        clock.start();
        p.btnRefreshCats->click();
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_TRUE(p.refreshingCategories());
        EXPECT_FALSE(p.pRefresh->isHidden());
        // A timer of the page's thread fires again and again while the
        // refresh is still waiting.
        EXPECT_GE(TestSupport::ticksWhile([&] { return p.refreshingCategories(); }, 20, 20000), 10);
        EXPECT_TRUE(p.refreshingCategories());
        // A click in the tree meanwhile stores nothing.
        p.TVClick();
        EXPECT_EQ(PostStore::postCategories(post), QStringList({"Uncategorized"}));

        // The user moves to another blog; its tree comes from its own reply.
        const QPointer<WorkerThread> slowFetch = TestSupport::runningWorker<WorkerThread>(p);
        ASSERT_TRUE(slowFetch);
        const int otherBlog = addBlog("WP");
        host.blogId = otherBlog;
        useThePeer();
        p.setBlog(otherBlog);
        EXPECT_TRUE(p.pRefresh->isHidden());
        p.btnRefreshCats->click();
        settle(p);
        EXPECT_TRUE(p.treeHoldsBlogCategories());
        const QStringList otherTree = nodeTexts(p.TV);
        EXPECT_EQ(otherTree, QStringList({"Parent Category", "\tChild Category", "Uncategorized"}));
        // The slow blog's request, stopped by the move, changes nothing and
        // says nothing: its worker goes once it has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !slowFetch; }, 20000));
        EXPECT_EQ(nodeTexts(p.TV), otherTree);
        EXPECT_TRUE(p.treeHoldsBlogCategories());
        EXPECT_TRUE(p.pRefresh->isHidden());
        EXPECT_TRUE(host.boxes.boxes.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
        EXPECT_EQ(PostStore::postCategories(post), QStringList({"Uncategorized"}));

        // Going away while a refresh waits on the silent blog ends at once.
        host.blogId = slowBlog;
        host.wpHost = QStringLiteral("127.0.0.1:%1").arg(slow.port());
        p.setBlog(slowBlog);
        p.btnRefreshCats->click();
        clock.restart();
        page.reset();
        EXPECT_LT(clock.elapsed(), 3000);
    }
}

// The program closing while a refresh waits on a silent blog ends the
// refresh: "Refreshing..." goes and the cursor comes back, no box is shown,
// and the page, going afterwards, has no refresh left to stop.
TEST_F(CategoryTest, TheProgramClosingEndsARefreshThatWaits)
{
    TestSupport::Peer silent(
        QStringLiteral("slow_xmlrpc_server.py"),
        {QStringLiteral("--store"), box.file(QStringLiteral("silent-posts")), QStringLiteral("--stall")});
    host.wpHost = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    auto &p = open();
    const QCursor *cursor = QApplication::overrideCursor();
    p.btnRefreshCats->click();
    ASSERT_TRUE(p.refreshingCategories());
    ProgramClosing::begin();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.refreshingCategories(); }, 10000));
    EXPECT_TRUE(p.pRefresh->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), cursor);
    EXPECT_TRUE(host.boxes.boxes.isEmpty()) << host.boxes.texts.join(" / ").toStdString();
    page.reset();
}
