// The article import window driven as a user would, against the loopback
// search service and directory of tests/fixtures/ezine_server.py, storing
// posts in a sandbox database for a fake main window.
#include "DataControls.h"
#include "EditorFixture.h"
#include "EzineImport.h"
#include "ImportRun.h"
#include "ManageDates.h"
#include "Peer.h"
#include "Settings.h"
#include "Shell.h"
#include "Ufcat.h"
#include "Ufinterval.h"
#include "Uftags.h"
#include "Uimportezine.h"
#include "Uimporttxt.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

// Fixture around one import window, its tag, category and interval pickers, and a loopback server
// that each test starts with serve() before calling run(); posts land in the base fixture's
// sandbox database.
class ImportEzineTest : public EditorTest {
protected:
    // The base SetUp comes first because the pickers and setContext take host, which it prepares.
    void SetUp() override
    {
        EditorTest::SetUp();
        window = std::make_unique<TfImportEzine>();
        tags = std::make_unique<TfTags>(host);
        // The category picker's fill callback clears the tree and adds two unchecked, checkable
        // nodes, so top-level index 0 is "News" and index 1 is "Tech".
        cat = std::make_unique<TfCat>(host, [](QTreeWidget *tree, QWidget *) {
            tree->clear();
            for (const char *name : {"News", "Tech"}) {
                auto *node = new QTreeWidgetItem(tree, {QString::fromLatin1(name)});
                node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
                node->setCheckState(0, Qt::Unchecked);
            }
        });
        interval = std::make_unique<TfInterval>(host.boxes);
        window->setContext(&host, interval.get(), cat.get(), tags.get());
        // Counts the window's requests to reopen the main window's post list instead of reopening
        // anything.
        window->reopenPostList = [this] { ++reopened; };
        // The text-file import's instance is made here because body() calls fImportTxt and
        // TearDown deletes it.
        TfImportTxt::instance();
    }
    // Ends the window first, then the server, then the text-file import's instance, and only then
    // the base fixture.
    void TearDown() override
    {
        window.reset();
        peer.reset();
        delete fImportTxt;
        EditorTest::TearDown();
    }

    // Starts the services with these search pages ("{base}" is the server).
    void serve(const QList<QStringList> &pages)
    {
        // Each page is one JSON array of hit URLs; the "{base}" placeholders are written unchanged
        // for the server to fill in.
        QJsonArray json;
        for (const QStringList &page : pages)
            json.append(QJsonArray::fromStringList(page));
        const QString file = box.file(QStringLiteral("pages.json"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(json).toJson());
        f.close();
        // requests() reads this file, which the server is given with --log.
        log = box.file(QStringLiteral("requests.log"));
        peer = std::make_unique<TestSupport::Peer>(
            QStringLiteral("ezine_server.py"), QStringList{QStringLiteral("--pages"), file, QStringLiteral("--log"), log});
        // The server picks its own port, so base is known only after it has started.
        base = QStringLiteral("http://127.0.0.1:%1").arg(peer->port());
        // The web search, article directory and search site settings all point at the one loopback
        // server.
        for (const Settings::Key &key :
             {EzineImport::WebSearchService, EzineImport::ArticleDirectoryService, EzineImport::SearchSiteUrl})
            Settings::set(key, base);
    }
    // One entry per logged request, in the order made; an unreadable or absent log gives an empty
    // list.
    QStringList requests() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The URL the window lists for a "{base}/Article-Title?id%3D<id>" hit, e.g. hit("2") is base +
    // "/Article-Title?id%3D2".
    QString hit(const QString &id) const { return base + QStringLiteral("/Article-Title?id%3D") + id; }

    // Opens the window for the blog, runs what the user does, then closes it.
    void run(const std::function<void()> &user) { TestSupport::runImportWindow(*window, host.blogId, user); }
    // Types keyword and count and clicks Import with the given answers.
    void import(const QString &keyword, int count, std::initializer_list<int> answers = {MsgYes})
    {
        window->eKeyword->setText(keyword);
        window->eArticles->setValue(count);
        // assign replaces whatever answers an earlier call left queued.
        host.boxes.answers.assign(answers);
        window->btnImportClick();
    }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < window->ListBox1->count(); ++i)
            out << window->ListBox1->item(i)->text();
        return out;
    }
    static QStringList rows(const QString &sql) { return TestSupport::queryRows(sql); }
    // The Body an article with this id is expected to be stored with: the text-file import's
    // NormalizeHTML of a fixed page built around the id.
    QString body(const QString &id) const
    {
        return fImportTxt->NormalizeHTML(QStringLiteral("<html><head><title>Article ") + id
                                         + QStringLiteral("</title></head><body><p>First paragraph of ") + id
                                         + QStringLiteral(".</p><p>Second &amp; last.</p></body></html>"));
    }

    std::unique_ptr<TfImportEzine> window;
    std::unique_ptr<TfCat> cat;
    std::unique_ptr<TfTags> tags;
    std::unique_ptr<TfInterval> interval;
    std::unique_ptr<TestSupport::Peer> peer;
    QString base, log;
    int reopened = 0;
};

}  // namespace

// Each case breaks exactly one check, so the single warning it shows names which check comes
// first: count, then keyword, then rules.
TEST_F(ImportEzineTest, ChecksOfImportInTheirOrder)
{
    serve({});
    const struct {
        const char *keyword;
        int count;
        bool rulesTicked;
        const char *box;  // the one box shown
    } cases[] = {
        {"cars", 0, true, "Please, select the number of articles to get"},
        {"   ", 2, true, "Please, add the keyword"},
        {"cars", 2, true, "Please, define the publishing rules or uncheck the control"},
    };
    run([&] {
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Import from Ezine"));
        EXPECT_EQ(window->stBlog->text(), QStringLiteral("Import articles for blog: My blog"));
        EXPECT_EQ(window->btnCat->text(), QStringLiteral("Tags"));
        EXPECT_FALSE(window->btnStop->isEnabled());
        for (const auto &c : cases) {
            // Cleared per case so that boxes[0] is this case's own warning.
            host.boxes.clear();
            window->CheckBox1->setChecked(c.rulesTicked);
            // The click handler is called directly after the state is set, so the window sees the
            // new tick.
            window->CheckBox1Click();
            import(QLatin1String(c.keyword), c.count, {});
            ASSERT_EQ(host.boxes.boxes.size(), 1) << c.box;
            EXPECT_EQ(host.boxes.boxes[0].text, QLatin1String(c.box));
            EXPECT_EQ(host.boxes.boxes[0].caption, QStringLiteral("Warning"));
        }
        // Not a whole number: the conversion error, on every change and on Import.
        window->eArticles->findChild<QLineEdit *>()->setText(QString());
        host.boxes.clear();
        window->btnImportClick();
        EXPECT_EQ(host.boxes.texts, QStringList({"'' is not a valid integer value"}));
        window->eArticles->setValue(7);
        EXPECT_EQ(window->lNumber->text(), QStringLiteral("Number of articles to import: 7"));
        // The question answered No: nothing is asked of the services.
        window->CheckBox1->setChecked(false);
        window->CheckBox1Click();
        host.boxes.clear();
        import(QStringLiteral("cars"), 2, {MsgNo});
        EXPECT_EQ(host.boxes.boxes.size(), 1);
        EXPECT_EQ(host.boxes.boxes[0].caption, QStringLiteral("Ready?"));
    });
    // The server log stays empty and no article is stored across every case above.
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 0);
}

// Page one holds a hit already stored for another blog, the wanted id 2, a hit without an id and a
// case-only duplicate of id 2; page two supplies ids 3 and 4, enough for the count of three.
TEST_F(ImportEzineTest, SearchesPageByPageAndStoresTheArticlesWithTheirDates)
{
    serve(
        {{"{base}/Article-Title?id%3D1", "{base}/Article-Title?id%3D2", "{base}/?cat=Health", "{base}/article-title?ID%3D2"},
         {"{base}/Article?Title&amp;x%26id%3D3", "{base}/Article-Title?id%3D4", "{base}/Article-Title?id%3D5",
          "{base}/Article-Title?id%3D6"}});
    // Stored for another blog already (the case differs).
    const int other = addBlog(QStringLiteral("WP"));
    // Stored with "ARTICLE-Title", so the match against the hit for id 1 must ignore case.
    Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Source) values (?, 'old', ?)"),
              {other, base + QStringLiteral("/ARTICLE-Title?id%3D1")})
        .exec();
    tags->lTag->addItem(QStringLiteral("chosen"));
    run([&] {
        // Queued so it runs once btnCatClick has opened the tags picker, which then takes the
        // "chosen" entry.
        QTimer::singleShot(0, tags.get(), [&] { tags->AdvGlowButton1Click(); });
        window->btnCatClick();
        window->CheckBox1->setChecked(true);
        window->CheckBox1Click();
        window->publishingRules = std::make_unique<ManageDates>(QDate(2026, 3, 10), 1, 1, 2, 2);
        import(QStringLiteral(" red car"), 3);
        EXPECT_EQ(window->pLog->text(), QStringLiteral("Done!"));
        EXPECT_TRUE(window->Panel1->isEnabled());
        EXPECT_TRUE(window->btnImport->isEnabled());
        EXPECT_TRUE(window->btnStop->isEnabled());
        // The progress bar ends full at its maximum of 6.
        EXPECT_EQ(window->progress->maximum(), 6);
        EXPECT_EQ(window->progress->value(), 6);
    });
    // Stored for another blog, no id, a case-only duplicate: passed over.
    EXPECT_EQ(listed(),
              QStringList(
                  {hit(QStringLiteral("2")), base + QStringLiteral("/Article?Title&x%26id%3D3"), hit(QStringLiteral("4"))}));
    const QStringList asked = requests();
    ASSERT_EQ(asked.size(), 5);
    EXPECT_EQ(asked[0],
              QStringLiteral("/ajax/services/search/web?v=1.0&q=+red+car+site:127.0.0.1+-inurl:opt"
                             "+-inurl:expert_bio+-inurl:comment.php+-inurl:ezinepublisher=+-inurl:expert="
                             "+-inurl:viewtopic.php&start=0"));
    // Pages hold four hits, so the second search asks from result 4.
    EXPECT_TRUE(asked[1].endsWith(QLatin1String("&start=4")));
    // Only the three listed hits are fetched from the directory, each by its id alone.
    EXPECT_EQ(asked.mid(2), QStringList({"/ezinepublisher/?id=2", "/ezinepublisher/?id=3", "/ezinepublisher/?id=4"}));
    const QString blog = QString::number(host.blogId);
    // The three articles take dates two days apart from 2026-03-10 and status N, in the order they
    // were listed.
    EXPECT_EQ(rows(QStringLiteral("select Blog_id, Title, Body, PublishOn, Source, Status from articles where Blog_id = ")
                   + blog + QStringLiteral(" order by Article_id")),
              QStringList({blog + "|Article 2|" + body("2") + "|2026-03-10|" + hit("2") + "|N",
                           blog + "|Article 3|" + body("3") + "|2026-03-12|" + base + "/Article?Title&x%26id%3D3|N",
                           blog + "|Article 4|" + body("4") + "|2026-03-14|" + hit("4") + "|N"}));
    // The picker's choice is named in the question only.
    EXPECT_TRUE(host.boxes.boxes.first().text.contains(QLatin1String("Tags: \r\nchosen\r\n")));
    // The chosen tag is not stored in the tags table.
    EXPECT_EQ(count(QStringLiteral("select count(*) from tags")), 0);
    EXPECT_EQ(host.boxes.texts.last(), QStringLiteral("Done"));
    EXPECT_EQ(reopened, 1) << "the main window's post list is reopened";
}

// The second page has only three hits, fewer than a full page of four, so the search ends there
// although ten articles were asked for.
TEST_F(ImportEzineTest, AShortPageEndsTheSearchAndEveryFailedArticleLetsTheRunGoOn)
{
    serve({{"{base}/Article?id=77", "{base}/A?id%3Dno-paragraph", "{base}/A?id%3Dno-source", "{base}/A?id%3Dmissing"},
           {"{base}/A?id%3Drefused", "{base}/A?id%3D9", "{base}/plain"}});
    // The trigger aborts the insert of the "Article refused" post with its own message, so one
    // failure comes from storing rather than from fetching.
    Db::Query(QStringLiteral("create trigger refuse before insert on articles when new.Title = 'Article refused' "
                             "begin select raise(abort, 'refused by the test'); end"))
        .exec();
    run([&] {
        window->publishingRules.reset();
        window->CheckBox1->setChecked(true);
        window->publishingRules = std::make_unique<ManageDates>(QDate(2026, 1, 1), 1, 1, 1, 1);
        import(QStringLiteral("x"), 10);
    });
    // Seven hits come back; six are listed.
    ASSERT_EQ(window->ListBox1->count(), 6);
    const QString p = QStringLiteral("Error in saving article: ");
    // Expected tooltip prefixes in list order; an empty entry means the tooltip must be empty.
    const QString expected[] = {QString(),
                                p + QStringLiteral("I cannot find <p></p> into the script"),
                                p + QStringLiteral("I cannot find  into the script"),
                                p + QStringLiteral("I cannot find <p></p> into the script"),
                                p + QStringLiteral("refused by the test"),
                                QString()};
    for (int i = 0; i < 6; ++i) {
        const QString tip = window->ListBox1->item(i)->toolTip();
        EXPECT_TRUE(expected[i].isEmpty() ? tip.isEmpty() : tip.startsWith(expected[i])) << i << tip.toStdString();
    }
    const QStringList texts = host.boxes.texts;
    EXPECT_TRUE(texts.contains(QStringLiteral("The link provided doesn't contain an ID")));
    // The fetch that fails is reported once, and the run still reaches "Done".
    EXPECT_EQ(texts.filter(QStringLiteral("Unable to retrieve data from internet: ")).size(), 1);
    EXPECT_EQ(texts.last(), QStringLiteral("Done"));
    // Only the good article is stored, with the first date: the failed ones
    // drew none before it (the refused one did, as it was being stored).
    EXPECT_EQ(rows(QStringLiteral("select Title, PublishOn from articles")), QStringList({"Article 9|2026-01-02"}));
}

// The "&nbsp;" in the second hit's URL cannot be converted, which ends the whole run before any
// article is fetched.
TEST_F(ImportEzineTest, AnUnreadableHitReturnsTheWindowToIdleWithNothingStored)
{
    serve({{"{base}/A?id%3D1", "{base}/A?x&nbsp;%26id%3D2", "{base}/A?id%3D3", "{base}/A?id%3D4"}});
    run([&] {
        import(QStringLiteral("x"), 4);
        EXPECT_TRUE(window->Panel1->isEnabled());
        EXPECT_TRUE(window->btnImport->isEnabled());
        EXPECT_TRUE(window->pLog->text().startsWith(QLatin1String("Unable to read the search result ")))
            << window->pLog->text().toStdString();
        EXPECT_TRUE(window->pLog->text().contains(QLatin1String("Error in html converting")));
    });
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 0);
    // No request reached the directory, so not even the readable first hit was fetched.
    EXPECT_EQ(requests().filter(QStringLiteral("/ezinepublisher/")).size(), 0);
}

TEST_F(ImportEzineTest, StopCancelAndCloseDuringARunEndItAfterTheCurrentStep)
{
    // Three full pages of four hits, ids 0 to 11, so the search could run for all twelve articles.
    QList<QStringList> pages;
    for (int page = 0; page < 3; ++page) {
        QStringList hits;
        for (int i = 0; i < 4; ++i)
            hits << QStringLiteral("{base}/A?id%3D") + QString::number(page * 4 + i);
        pages << hits;
    }
    serve(pages);
    // Stop while the first article is fetched: its fetch ends at once and
    // what it brought is dropped; no further article.
    run([&] {
        // Parented to the window so it goes with it; with interval 0 it checks the log label on
        // every turn of the event loop until the first fetch shows.
        auto *timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, window.get(), [&, timer] {
            if (window->pLog->text() == QLatin1String("Getting article nro 1...")) {
                timer->stop();
                window->btnStopClick();
            }
        });
        timer->start(0);
        import(QStringLiteral("x"), 12);
        EXPECT_EQ(host.boxes.texts.last(), QStringLiteral("Stopped!"));
        EXPECT_TRUE(window->isVisible());
    });
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 0);

    // Cancel, and the title bar's close, while searching: "Stopped!", then the window closes.
    for (const bool cancel : {true, false}) {
        // Each pass starts with no stored articles and no recorded boxes.
        Db::Query(QStringLiteral("delete from articles")).exec();
        host.boxes.clear();
        run([&] {
            // Fires once import() has entered the search, which keeps the event loop running.
            QTimer::singleShot(0, window.get(), [&] {
                if (cancel)
                    window->btnCancelClick();
                else
                    window->reject();
            });
            import(QStringLiteral("x"), 12);
            EXPECT_FALSE(window->isVisible());
        });
        EXPECT_EQ(host.boxes.texts.last(), QStringLiteral("Stopped!"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 0);
    }
}

// An article page that drips or never comes: the window keeps answering (a
// timer fires) while it is fetched, and Stop ends the fetch at once, storing
// nothing and showing no error box.
TEST_F(ImportEzineTest, StopEndsASlowPageFetchAtOnce)
{
    // Two slow article pages in turn, one that sends slowly and one that never answers; each pass
    // serves its own two hits.
    for (const QString &slowId : {QStringLiteral("drip"), QStringLiteral("silent")}) {
        SCOPED_TRACE(slowId.toStdString());
        Db::Query(QStringLiteral("delete from articles")).exec();
        host.boxes.clear();
        serve({{QStringLiteral("{base}/A?id%3D") + slowId, QStringLiteral("{base}/A?id%3D1")}});
        int ticksWhileFetching = 0;
        qint64 stopAt = 0;
        QElapsedTimer clock;
        run([&] {
            auto *tick = new QTimer(window.get());
            // Ticks are counted only while the first article is being fetched, so twenty of them
            // show that the window kept answering for about a second.
            QObject::connect(tick, &QTimer::timeout, window.get(), [&] {
                if (window->pLog->text() != QLatin1String("Getting article nro 1..."))
                    return;
                if (++ticksWhileFetching == 20) {
                    // The time of Stop is kept so the test can check that the run ended within
                    // three seconds after it.
                    stopAt = clock.elapsed();
                    window->btnStop->click();
                }
            });
            tick->start(50);
            clock.start();
            import(QStringLiteral("x"), 2);
            tick->stop();
            EXPECT_EQ(host.boxes.texts.last(), QStringLiteral("Stopped!"));
        });
        EXPECT_GE(ticksWhileFetching, 20);
        EXPECT_LT(clock.elapsed() - stopAt, 3000);
        EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 0);
        EXPECT_TRUE(host.boxes.texts.filter(QStringLiteral("Unable to retrieve")).isEmpty())
            << host.boxes.texts.join(QStringLiteral(" / ")).toStdString();
        // Stopped during the first article, the second one is never requested.
        EXPECT_EQ(requests().filter(QStringLiteral("/ezinepublisher/?id=1")).size(), 0);
    }
}

TEST_F(ImportEzineTest, PickersViewSearchAndRulesAfterReopening)
{
    serve({});
    // With this blog type the picker button reads "Categories" instead of "Tags".
    host.blogType = QStringLiteral("WP");
    QStringList opened;
    // URLs the window would open are collected here; the previous opener is put back after the
    // run.
    const Shell::Opener previous = Shell::setOpener([&](const QString &a) { opened << a; });
    run([&] {
        EXPECT_EQ(window->btnCat->text(), QStringLiteral("Categories"));
        // (The rules group is the text-file import's, tested there.)
        window->CheckBox1->setChecked(true);
        window->CheckBox1Click();
        window->publishingRules = std::make_unique<ManageDates>(QDate(2026, 5, 1), 1, 3, 2, 5);
        // A category chosen, then the picker cancelled: none chosen.
        QTimer::singleShot(0, cat.get(), [&] {
            // Refreshing fills the tree through the fixture's callback; index 1 is "Tech".
            cat->btnRefreshCatsClick();
            cat->toggleNode(cat->TV->topLevelItem(1));
            cat->btnStopClick();
        });
        window->btnCatClick();
        // After that first opening the window's list holds "Tech".
        EXPECT_EQ(window->categoryList, QStringList({QStringLiteral("Tech")}));
        // The second opening ends with AdvGlowButton1Click, and the list is empty afterwards.
        QTimer::singleShot(0, cat.get(), [&] { cat->AdvGlowButton1Click(); });
        window->btnCatClick();
        EXPECT_TRUE(window->categoryList.isEmpty());

        // A blank keyword shows "Type a keyword" and opens nothing; "a&b c" opens one search URL
        // with "&" as %26 and the blank as "+".
        window->eKeyword->setText(QStringLiteral("  "));
        window->AdvGlowButton1Click();
        window->eKeyword->setText(QStringLiteral("a&b c"));
        window->AdvGlowButton1Click();
    });
    Shell::setOpener(previous);
    EXPECT_TRUE(host.boxes.texts.contains(QStringLiteral("Type a keyword")));
    EXPECT_EQ(opened,
              QStringList({base
                           + QStringLiteral("/search?q=a%26b+c+site:127.0.0.1+-inurl:opt+-inurl:comment.php"
                                            "+-inurl:ezinepublisher=+-inurl:expert=+-inurl:expert_bio"
                                            "+-inurl:viewtopic.php")}));
    // Reopened with the box still ticked: the rules must be chosen again.
    EXPECT_EQ(window->publishingRules, nullptr);
    host.boxes.clear();
    // No answer is queued, since the rules warning must be the only box.
    run([&] { import(QStringLiteral("x"), 1, {}); });
    EXPECT_EQ(host.boxes.texts, QStringList({"Please, define the publishing rules or uncheck the control"}));
}
