// The article import and the previous/next post buttons as the main window
// offers them in its posts panel.
#include "DataGrid.h"
#include "Database.h"
#include "EzineImport.h"
#include "MainWindowHarness.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "TPostEditor.h"
#include "THTMLed.h"
#include "TestSupport.h"
#include "Uimportezine.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sets up a sandbox database with one 'BL' blog holding the posts "one", "two" and "three", and
// builds a main window harness over it. The recording feedback answers Yes to any box that offers
// Yes and Ok to every other box, so a "save the modified post?" question stores the post. Tests
// drive the posts panel through the main window's buttons and the Ctrl+0 shortcut. They then check
// the current list row, the stored rows and the message texts the feedback recorded. TearDown
// destroys the harness before closing the database connections, so the window's queries are gone
// before their connections close.
class PostsPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The database must be open before the blog and posts are inserted.
        box.openDatabase();
        Db::Query q(
            QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('BL', 'Panel blog', 'XMLRPC')"));
        q.exec();
        // The import test uses this id to count the imported article in this blog.
        blogId = q.lastInsertId().toInt();
        // The first test expects the list to open on "one" and Next to reach "two", so it walks
        // these three rows in this order.
        for (const char *title : {"one", "two", "three"})
            Db::Query(
                QStringLiteral("insert into articles (Blog_id, Title, Body) values (?, ?, ?)"),
                {blogId, QString::fromLatin1(title), QStringLiteral("<p>") + QLatin1String(title) + QStringLiteral("</p>")})
                .exec();
        // Returns MsgYes whenever the button set includes Yes, so a modified post is always saved;
        // any other box gets MsgOk.
        boxes.answer = [](const QString &, const QString &, MsgIcon, int buttons) {
            return (buttons & MsgYes) ? MsgYes : MsgOk;
        };
        harness = std::make_unique<TestSupport::MainWindowHarness>(box, boxes, [](TfMain &) {});
        // Raw pointer into the harness, valid only while the harness lives.
        main = harness->main.get();
    }
    void TearDown() override
    {
        harness.reset();
        Db::closeAll();
    }
    // Title of the record the posts list currently stands on.
    QString currentTitle() const { return main->postEditor->tbArticles.text(QStringLiteral("Title")); }

    TestSupport::Sandbox box;
    TestSupport::RecordingFeedback boxes;
    std::unique_ptr<TestSupport::MainWindowHarness> harness;
    TfMain *main = nullptr;
    int blogId = 0;
};

}  // namespace

TEST_F(PostsPanelTest, PreviousAndNextPostMoveTheListWithTheLeaveQuestion)
{
    // The tooltips pin AdvGlowButton21 as Previous and AdvGlowButton4 as Next.
    EXPECT_EQ(main->AdvGlowButton21->toolTip(), QStringLiteral("Previous Post"));
    EXPECT_EQ(main->AdvGlowButton4->toolTip(), QStringLiteral("Next Post"));
    ASSERT_EQ(currentTitle(), QStringLiteral("one"));
    main->AdvGlowButton4->click();
    EXPECT_EQ(currentTitle(), QStringLiteral("two"));
    // Moving from an unchanged post asks nothing, so no text is recorded.
    EXPECT_TRUE(boxes.texts.isEmpty()) << "an unchanged post moves without a question";

    // Changing the editor's HTML marks "two" as modified, so the next move asks to save it; the
    // fixture answers Yes.
    main->postEditor->HTMLed2->setDocumentHTML(QStringLiteral("<p>changed two</p>"));
    main->AdvGlowButton21->click();
    EXPECT_EQ(currentTitle(), QStringLiteral("one"));
    EXPECT_EQ(boxes.texts, QStringList({"Current post has been modified. Do you want to save it?"}));
    // The answer Yes stored the edited body before the list moved.
    EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles where Title = 'two'")).toString(),
              QStringLiteral("<p>changed two</p>"));
    // After the move the editor shows the body of "one", not the edit.
    EXPECT_EQ(main->postEditor->HTMLed2->DocumentHTML(), QStringLiteral("<p>one</p>"));
    main->AdvGlowButton21->click();  // at the first post: stays
    EXPECT_EQ(currentTitle(), QStringLiteral("one"));
    EXPECT_TRUE(harness->errors.isEmpty()) << harness->errorText().toStdString();
}

TEST_F(PostsPanelTest, CtrlZeroImportsArticlesForTheCurrentBlogAndTheListShowsThem)
{
    // The fixture server is started with this file as its --pages list; it holds one hit whose id
    // part, id%3D41, leads to the article checked below as "Article 41".
    const QString pages = box.file(QStringLiteral("pages.json"));
    QFile f(pages);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"([["{base}/A?id%3D41"]])");
    f.close();
    TestSupport::Peer peer{QStringLiteral("ezine_server.py"), {QStringLiteral("--pages"), pages}};
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
    // Both services point at the local peer, so the search and the publisher page fetch go there.
    for (const Settings::Key &key : {EzineImport::WebSearchService, EzineImport::ArticleDirectoryService})
        Settings::set(key, base);
    // The import window is created in the global pointer before Ctrl+0 is pressed, and the test
    // deletes it at the end.
    fImportEzine = new TfImportEzine(main);

    QString heading;
    // The zero-delay timer fires once events run after Ctrl+0 opens the window. It reads the
    // heading, asks for one article for keyword "x", imports, and then cancels so the window
    // closes and the key click returns.
    QTimer::singleShot(0, fImportEzine, [&] {
        heading = fImportEzine->stBlog->text();
        fImportEzine->eKeyword->setText(QStringLiteral("x"));
        fImportEzine->eArticles->setValue(1);
        fImportEzine->btnImportClick();
        fImportEzine->btnCancelClick();
    });
    QTest::keyClick(main->postEditor->RxDBGrid1, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(heading, QStringLiteral("Import articles for blog: Panel blog"));
    EXPECT_TRUE(boxes.texts.contains(QStringLiteral("Done"))) << boxes.texts.join('|').toStdString();
    // Three seeded posts plus one imported post make four, so the list was read again after the
    // import.
    EXPECT_EQ(main->postEditor->tbArticles.recordCount(), 4) << "the post list was opened again";
    EXPECT_EQ(
        Db::scalar(QStringLiteral("select count(*) from articles where Blog_id = ? and Title = 'Article 41'"), {blogId})
            .toInt(),
        1);
    EXPECT_TRUE(harness->errors.isEmpty()) << harness->errorText().toStdString();
    delete fImportEzine;
}
