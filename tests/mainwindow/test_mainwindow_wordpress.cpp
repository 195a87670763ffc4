// The main window against the real WordPress of tests/fixtures/wordpress_peer.py:
// a post written, tagged and given a category on the Posts page, queued with
// Publish and sent by the Poster Engine through the real connector.
#include "Application.h"
#include "DataControls.h"
#include "Database.h"
#include "EngineHarness.h"
#include "Protect.h"
#include "Settings.h"
#include "Shell.h"
#include "TPostEditor.h"
#include "TestSupport.h"
#include "THTMLed.h"
#include "Umain.h"
#include "WordPress.h"
#include "WordPressPeer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// A test environment whose TearDown stops the WordPress peer once, after every test in the program
// has run, rather than after each test.
class PeerEnvironment : public testing::Environment {
public:
    void TearDown() override { WordPressPeer::stop(); }
};
// Registering at static initialisation adds the environment before the tests start. The pointer is
// kept only to make that happen, and gtest owns and deletes the object.
[[maybe_unused]] const auto *environment = testing::AddGlobalTestEnvironment(new PeerEnvironment);

// Walks every item of the tree in iterator order, depth first, and returns the first one whose
// column-0 text matches. It returns nullptr when nothing matches, and with duplicate captions the
// first in that order wins.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// Each test gets a fresh sandbox database and real TdmWordPress connectors. Error boxes are
// collected in errorBoxes instead of being shown, and TearDown puts every hook back.
class MainWindowWordPressTest : public testing::Test {
protected:
    void SetUp() override
    {
        box.openDatabase();
        Settings::set(TdmWordPress::RequestTimeoutKey, 20);
        // The opener becomes a no-op, so nothing is opened outside the test. The old one is kept
        // for TearDown.
        previousOpener = Shell::setOpener([](const QString &) {});
        previousBox = ExceptionBox::setShower([this](const QString &m) { errorBoxes << m; });
        // The window's WordPress connector is built as a real TdmWordPress from the arguments the
        // window passes, so posting goes over the network to the peer.
        TfMain::connectorFactory.wordpress = [](int blogId, const QString &host, const QString &page, int port, bool useSsl,
                                                Feedback &feedback) -> std::unique_ptr<WordPressConnector> {
            return std::make_unique<TdmWordPress>(blogId, host, page, port, useSsl, feedback);
        };
    }
    void TearDown() override
    {
        // The window goes first, so anything it does while closing still reaches the test's
        // factory and hooks.
        window.reset();
        // Clearing the factory stops later tests from inheriting the real connector.
        TfMain::connectorFactory = {};
        Shell::setOpener(previousOpener);
        ExceptionBox::setShower(previousBox);
    }

    // Declared first, so it is destroyed after every other member.
    TestSupport::Sandbox box;
    RecordingFeedback boxes;
    // Filled by the shower set in SetUp. The test expects it to be empty at the end.
    QStringList errorBoxes;
    std::unique_ptr<TfMain> window;
    Shell::Opener previousOpener;
    ExceptionBox::Shower previousBox;
};

TEST_F(MainWindowWordPressTest, PostWithTagAndCategoryGoesFromTheEditorToTheBlog)
{
    // Ten hex digits of a fresh UUID make the title and tag unique to this run. The peer queries
    // then find only this run's post.
    const QString marker = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const int id = Rows::blog("WP", "XMLRPC", "Real WordPress");
    // Points the blog row at the peer: its user, its password stored through Protect::protect, its
    // host, the XML-RPC page and no SSL.
    Db::Query(QStringLiteral("update blogs set Username = ?, Password = ?, WPHost = ?, WPPage = '/xmlrpc.php',"
                             " WPUseSSL = 0 where Blog_id = ?"),
              {WordPressPeer::User, Protect::protect(WordPressPeer::Password), WordPressPeer::host(), id})
        .exec();
    window = std::make_unique<TfMain>();
    window->setFeedback(&boxes);
    window->setLogFolder(box.path());
    // Shortens the engine's pause between passes, so the wait for the post is not held up by it.
    window->engine.passPauseMs = 200;
    window->show();
    ASSERT_FALSE(window->startupError());
    TfMain &w = *window;
    TPostEditor &e = *w.postEditor;

    // the blog's categories were fetched when it became current, off the
    // window's thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.refreshingCategories(); }, 30000));
    // On failure the feedback messages show why the categories did not load.
    ASSERT_TRUE(e.treeHoldsBlogCategories()) << boxes.messages.join("\n").toStdString();
    QTreeWidgetItem *child = node(e.TV, "Child Category");
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(e.pCategories->isHidden());
    EXPECT_FALSE(e.pAllTags->isHidden());

    // write and save a post, give it a category and a tag
    QTest::mouseClick(e.AdvGlowButton15, Qt::LeftButton);
    QTest::keyClicks(e.DBEdit7, "Editor post " + marker);
    e.HTMLed2->setDocumentHTML("<p>Body of the editor post</p>");
    // SpeedButton1 saves the post, leaving exactly one record whose Article_id is used below.
    QTest::mouseClick(e.SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(e.tbArticles.recordCount(), 1);
    const int post = e.tbArticles.value("Article_id").toInt();
    EXPECT_EQ(Db::scalar(QStringLiteral("select Blog_id from articles where Article_id = ?"), {post}).toInt(), id);
    child->setCheckState(0, Qt::Checked);
    // TVClick stores the checked categories. The query orders them by name, so the child comes
    // before its parent.
    e.TVClick();
    EXPECT_EQ(Db::scalar(QStringLiteral("select group_concat(category, ',') from (select category from categories"
                                        " where post_id = ? order by category)"),
                         {post})
                  .toString(),
              "Child Category,Parent Category");  // a checked child checks its parent
    e.eTag->setText("editor-tag-" + marker);
    // Return adds the typed tag to lTags.
    QTest::keyClick(e.eTag, Qt::Key_Return);
    EXPECT_EQ(e.lTags->count(), 1);

    // Publish, then Start: the post reaches the blog and is marked posted
    QTest::mouseClick(e.btnPubLittle, Qt::LeftButton);
    EXPECT_EQ(Rows::status(post), "R");
    // Publish marks the post "R". Queueing it and pressing Send let the engine pick it up, and the
    // status turns "P" once the post is on the blog. On a timeout the log text is printed.
    w.btnQueueClick();
    QTest::mouseClick(w.btnSend, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows::status(post) == "P"; }, 60000)) << w.mLog->toPlainText().toStdString();
    // The engine is stopped and its end awaited before the checks, so TearDown never destroys a
    // running window.
    w.btnStopClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.engineRunning(); }, 20000));

    // Joins the peer's WordPress tables to list each taxonomy and term name, tab-separated, for
    // the published post with this run's title.
    const QStringList terms = WordPressPeer::query(
        "select tt.taxonomy, t.name from wp_posts p join wp_term_relationships tr on tr.object_id = p.ID"
        " join wp_term_taxonomy tt on tt.term_taxonomy_id = tr.term_taxonomy_id join wp_terms t on t.term_id = tt.term_id"
        " where p.post_type = 'post' and p.post_status = 'publish' and p.post_title = 'Editor post "
        + marker + "' order by tt.taxonomy, t.name");
    // (the tags are this program's own: a WordPress post carries its categories)
    EXPECT_EQ(terms, QStringList({"category\tChild Category", "category\tParent Category"}));
    // The tag stays in this program's own tags table.
    EXPECT_EQ(Db::scalar(QStringLiteral("select tag from tags where post_id = ?"), {post}).toString(),
              "editor-tag-" + marker);
    const QStringList content = WordPressPeer::query("select post_content from wp_posts where post_type = 'post'"
                                                     " and post_title = 'Editor post "
                                                     + marker + "'");
    // Exactly one post on the peer carries this title.
    ASSERT_EQ(content.size(), 1);
    EXPECT_TRUE(content[0].contains("Body of the editor post"));
    // A clean run shows no error box and no feedback message.
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join("\n").toStdString();
    EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join("\n").toStdString();
}

}  // namespace
