/*
 * Drives the TfImportImg search window against a loopback search_server.py peer, checking
 * thumbnails, buttons, the status line, Stop, Cancel and the chosen picture's element. The
 * PictureWindow fixture's start() runs a peer that logs request paths to requests.log, points all
 * three search-service settings at it and shows the window. search() types the keyword, picks the
 * provider, clicks Search and waits for window.thread to end. requests() reads the log back so a
 * test can tell search requests from /img/ thumbnail fetches. Tests that restart the server call
 * peer.reset() first, and remove the log where old lines would mislead.
 */
#include "Uimportimg.h"

#include "Mylinks.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "SearchLogic.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class PictureWindow : public testing::Test {
protected:
    void start(const QStringList &serverArguments)
    {
        // The --log argument is appended after the test's own arguments.
        peer = std::make_unique<TestSupport::Peer>(QStringLiteral("search_server.py"),
                                                   serverArguments + QStringList{QStringLiteral("--log"), log});
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer->port());
        for (const Settings::Key &key :
             {Search::ImageSearchService, Search::TinyPicSearchService, Search::FlickrSearchService})
            Settings::set(key, base);
        Settings::set(Search::FlickrImageHostPrefix, QStringLiteral("http://127.0.0."));
        window.setFeedback(&feedback);
        window.show();
    }
    // Search with the provider and wait until the worker has ended.
    void search(const QString &keyword, int provider)
    {
        window.eKeyword->setText(keyword);
        window.cbProviders->setCurrentIndex(provider);
        QTest::mouseClick(window.btnSearch, Qt::LeftButton);
        // An ASSERT inside this void helper returns only from the helper, so the calling test
        // continues after a timeout.
        ASSERT_TRUE(window.thread.waitFor(30000));
    }
    QStringList requests() const
    {
        QFile f(log);
        // If the log was never written, open fails, readAll gives nothing and the list is empty.
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TestSupport::Sandbox box{false};
    QString log = box.file(QStringLiteral("requests.log"));
    std::unique_ptr<TestSupport::Peer> peer;
    TestSupport::RecordingFeedback feedback;
    // Members are destroyed in reverse order, so the window goes before the feedback recorder it
    // was given in start().
    TfImportImg window;
};

TEST_F(PictureWindow, SearchShowsThumbnailsAndAClickGivesThePicture)
{
    start({QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--missing"), QStringLiteral("1")});
    search(QStringLiteral("red car"), Search::TinyPic);
    ASSERT_EQ(window.resultButtons.size(), 4u);
    // The status still reads 3 of 3 with one thumbnail failed.
    EXPECT_EQ(window.lStatus->text(), QLatin1String("Loaded 3 of 3 images"));
    EXPECT_TRUE(window.btnSearch->isEnabled());
    EXPECT_FALSE(window.btnStop->isEnabled());
    QPushButton *more = window.resultButtons.back();
    EXPECT_EQ(more->text(), QLatin1String("I need more"));
    // The more button sits at x=510, that is 3 × 170, after three 170-pixel buttons laid side by
    // side.
    EXPECT_EQ(more->geometry(), QRect(510, 0, 170, 170));
    // The missing thumbnail keeps its caption, warns once and cannot be chosen.
    EXPECT_TRUE(window.resultButtons[0]->text().isEmpty());
    // The failed button keeps "Loading...", and clicking it leaves the window open.
    EXPECT_EQ(window.resultButtons[1]->text(), QLatin1String("Loading..."));
    ASSERT_EQ(feedback.texts.size(), 1);
    EXPECT_TRUE(feedback.texts[0].startsWith(QLatin1String("Error in downloading image: ")));
    QTest::mouseClick(window.resultButtons[1], Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());

    QTest::mouseClick(window.resultButtons[2], Qt::LeftButton);
    // Clicking a loaded button closes the window with result 1 and stores the element of the
    // picture's full address.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), 1);
    EXPECT_EQ(window.imageTag, QStringLiteral("<img src=\"http://127.0.0.1:%1/img/p2.jpg\"/>").arg(peer->port()));
    // The first logged request is the TinyPic page-1 search, with the space in the keyword turned
    // into "+".
    EXPECT_EQ(requests().first(), QLatin1String("/search.php?type=images&tag=red+car"));
}

TEST_F(PictureWindow, NextPagesAskForTheFollowingResults)
{
    start({QStringLiteral("--count"), QStringLiteral("2")});
    search(QStringLiteral("sun"), Search::GoogleImages);
    ASSERT_EQ(window.resultButtons.size(), 3u);
    // For GoogleImages each thumbnail carries its title as a tooltip.
    EXPECT_EQ(window.resultButtons[0]->toolTip(), QLatin1String("Title 0"));
    window.btnStopClick();  // stop, then the next page loads normally
    QTest::mouseClick(window.resultButtons.back(), Qt::LeftButton);
    ASSERT_TRUE(window.thread.waitFor(30000));
    QTest::mouseClick(window.resultButtons.back(), Qt::LeftButton);
    ASSERT_TRUE(window.thread.waitFor(30000));
    EXPECT_EQ(window.lStatus->text(), QLatin1String("Loaded 2 of 2 images"));
    QStringList searches;
    for (const QString &r : requests())
        if (!r.startsWith(QLatin1String("/img/")))
            searches << r;
    EXPECT_EQ(searches,
              (QStringList{QStringLiteral("/ajax/services/search/images?v=1.0&rsz=large&q=sun"),
                           QStringLiteral("/ajax/services/search/images?v=1.0&rsz=large&q=sun&start=8"),
                           QStringLiteral("/ajax/services/search/images?v=1.0&rsz=large&q=sun&start=16")}));
    // A Google thumbnail gives "http://" and what follows its last colon.
    QTest::mouseClick(window.resultButtons[0], Qt::LeftButton);
    EXPECT_EQ(window.imageTag, QStringLiteral("<img src=\"http://%1/img/p0.jpg?size=1\"/>").arg(peer->port()));
}

TEST_F(PictureWindow, ReplyWithoutResultsAndUnreadablePictures)
{
    start({QStringLiteral("--count"), QStringLiteral("0")});
    search(QStringLiteral("nothing"), Search::Flickr);
    EXPECT_TRUE(window.resultButtons.empty());
    EXPECT_EQ(window.lStatus->text(), QLatin1String("Loaded 0 of 0 images"));

    peer.reset();
    // --broken 0 makes thumbnail 0 unreadable. Its button gets width 0 and tag property -1, while
    // button 1 still loads and gives p1.jpg.
    start({QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--broken"), QStringLiteral("0")});
    search(QStringLiteral("x"), Search::Flickr);
    ASSERT_EQ(window.resultButtons.size(), 3u);
    EXPECT_EQ(window.resultButtons[0]->width(), 0);
    EXPECT_EQ(window.resultButtons[0]->property("tag").toInt(), -1);
    EXPECT_TRUE(window.resultButtons[1]->text().isEmpty());
    QTest::mouseClick(window.resultButtons[1], Qt::LeftButton);
    EXPECT_EQ(window.imageTag, QStringLiteral("<img src=\"http://127.0.0.1:%1/img/p1.jpg\"/>").arg(peer->port()));
}

TEST_F(PictureWindow, MissingKeywordOrProviderIsRefused)
{
    start({});
    // A keyword of only spaces is refused, and so is provider index -1. Each refusal gives one
    // Warning box and starts no worker.
    window.eKeyword->setText(QStringLiteral("   "));
    window.cbProviders->setCurrentIndex(0);
    window.btnSearchClick();
    window.eKeyword->setText(QStringLiteral("cat"));
    window.cbProviders->setCurrentIndex(-1);
    window.btnSearchClick();
    EXPECT_FALSE(window.thread.isRunning());
    EXPECT_EQ(feedback.texts,
              (QStringList{QStringLiteral("Please type a keyword"), QStringLiteral("Please select an image provider")}));
    EXPECT_EQ(feedback.captions, (QStringList{QStringLiteral("Warning"), QStringLiteral("Warning")}));
}

TEST_F(PictureWindow, FailedSearchReportsAndResetsTheButtons)
{
    // A status of 500 from the service gives one box, no buttons, Search enabled again and busy
    // cleared.
    start({QStringLiteral("--status"), QStringLiteral("500")});
    search(QStringLiteral("x"), Search::TinyPic);
    ASSERT_EQ(feedback.texts.size(), 1);
    EXPECT_TRUE(feedback.texts[0].startsWith(QLatin1String("Unable to retrieve data from internet: ")));
    EXPECT_TRUE(window.resultButtons.empty());
    EXPECT_TRUE(window.btnSearch->isEnabled());
    EXPECT_FALSE(window.btnStop->isEnabled());
    EXPECT_FALSE(window.busy);
}

// Cancel and Stop while the page request waits for a silent or dripping
// service: the request ends at once, nothing is shown afterwards (no box,
// no thumbnail), and Search is back.
TEST_F(PictureWindow, CancelAndStopEndTheRequestAtOnce)
{
    const struct {
        QStringList service;
        bool cancel;
    } cases[] = {
        {{QStringLiteral("--silent")}, true},
        {{QStringLiteral("--silent")}, false},
        {{QStringLiteral("--drip"), QStringLiteral("0.5")}, false},
    };
    for (const auto &c : cases) {
        const std::string what = c.service.join(' ').toStdString() + (c.cancel ? " Cancel" : " Stop");
        peer.reset();
        start(c.service);
        feedback.texts.clear();
        window.eKeyword->setText(QStringLiteral("x"));
        window.cbProviders->setCurrentIndex(Search::TinyPic);
        window.btnSearchClick();
        // After "Searching..." appears, the 300 ms pause puts the request in flight before Cancel
        // or Stop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.lStatus->text() == QLatin1String("Searching..."); }, 10000)) << what;
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        if (c.cancel) {
            // Cancel hides the window with result 2. Stop leaves it shown and enables Search at
            // once, before the worker ends.
            window.btnCancelClick();
            EXPECT_FALSE(window.isVisible()) << what;
            EXPECT_EQ(window.result(), 2) << what;
        } else {
            QTest::mouseClick(window.btnStop, Qt::LeftButton);
            EXPECT_TRUE(window.btnSearch->isEnabled()) << what;
        }
        ASSERT_TRUE(window.thread.waitFor(30000)) << what;
        // libcurl looks at the stop flag about once a second.
        EXPECT_LT(clock.elapsed(), 2500) << what;
        // The pause lets any events still queued from the ended worker arrive before the checks.
        QTest::qWait(100);
        EXPECT_TRUE(window.resultButtons.empty()) << what;
        EXPECT_TRUE(feedback.texts.isEmpty()) << what << feedback.texts.join(u'\n').toStdString();
        EXPECT_TRUE(window.btnSearch->isEnabled()) << what;
        EXPECT_FALSE(window.btnStop->isEnabled()) << what;
        if (!c.cancel)
            EXPECT_EQ(window.lStatus->text(), QLatin1String("Stopped!")) << what;
        EXPECT_TRUE(window.imageTag.isEmpty()) << what;
    }
}

}

namespace {

TEST_F(PictureWindow, StopLeavesTheRemainingButtonsLoading)
{
    start({QStringLiteral("--count"), QStringLiteral("3")});
    // The timer is parented to the window, so it is deleted with it. At zero interval it polls the
    // status and presses Stop once while thumbnail 1 of 3 is loading.
    auto *timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, &window, [this, timer] {
        if (window.lStatus->text() == QLatin1String("Loading image 1 of 3")) {
            timer->stop();
            window.btnStopClick();
        }
    });
    timer->start(0);
    search(QStringLiteral("x"), Search::TinyPic);
    ASSERT_EQ(window.resultButtons.size(), 4u);
    // Stop ends the thumbnail under way at once; the loop ends after it.
    EXPECT_TRUE(window.resultButtons[0]->text().isEmpty());
    EXPECT_EQ(window.resultButtons[1]->text(), QLatin1String("Loading..."));
    EXPECT_EQ(window.resultButtons[2]->text(), QLatin1String("Loading..."));
    EXPECT_EQ(window.lStatus->text(), QLatin1String("Loaded 2 of 3 images"));
}

}

namespace {

// A search cancelled while its page is fetched winds down after the window
// was shown again: none of its texts, thumbnails or boxes reach the new
// showing, and a Search pressed meanwhile starts once the old run ended and
// shows its own page only.
TEST_F(PictureWindow, CancelledSearchNeverFillsTheWindowShownAgain)
{
    const struct {
        QStringList slowService;
        // The first case presses Search while the old run still fetches; the second lets a failing
        // old run end first.
        bool searchAtOnce;  // Search pressed while the old run still fetches
    } cases[] = {
        {{"--delay", "2", "--count", "4"}, true},
        {{"--delay", "2", "--status", "500"}, false},
    };
    for (const auto &c : cases) {
        const std::string what = c.slowService.join(' ').toStdString();
        peer.reset();
        // Removing the log makes requests() see only this case's lines.
        QFile::remove(log);
        start(c.slowService);
        feedback.texts.clear();
        window.eKeyword->setText(QStringLiteral("old"));
        window.cbProviders->setCurrentIndex(Search::TinyPic);
        window.btnSearchClick();
        // The wait lasts until the old search reaches the peer. Cancel then leaves the worker
        // running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests().join(' ').contains(QLatin1String("/search.php?")); }, 10000))
            << what;
        window.btnCancelClick();
        ASSERT_TRUE(window.thread.isRunning()) << what;

        const QString quickLog = box.file(QStringLiteral("quick.log"));
        QFile::remove(quickLog);
        // A second peer with its own log takes the new search. Because the settings now point to
        // it, the old peer's log must show no /img/ fetch.
        TestSupport::Peer quick(QStringLiteral("search_server.py"),
                                {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--log"), quickLog});
        const QString quickBase = QStringLiteral("http://127.0.0.1:%1").arg(quick.port());
        for (const Settings::Key &key :
             {Search::ImageSearchService, Search::TinyPicSearchService, Search::FlickrSearchService})
            Settings::set(key, quickBase);
        window.show();
        EXPECT_TRUE(window.btnSearch->isEnabled()) << what;
        // Showing the window again hides the status and keeps Search enabled even though the old
        // worker runs.
        EXPECT_FALSE(window.lStatus->isVisible()) << what;

        window.eKeyword->setText(QStringLiteral("new"));
        window.cbProviders->setCurrentIndex(Search::Flickr);
        if (c.searchAtOnce) {
            QTest::mouseClick(window.btnSearch, Qt::LeftButton);
            // Search pressed during the old run is held in startWaiting, with Search disabled
            // until the old run ends.
            EXPECT_TRUE(window.startWaiting()) << what;
            EXPECT_FALSE(window.btnSearch->isEnabled()) << what;
        } else {
            // The old run ends and leaves the new showing as it was.
            ASSERT_TRUE(window.thread.waitFor(30000)) << what;
            EXPECT_TRUE(window.resultButtons.empty()) << what;
            EXPECT_FALSE(window.lStatus->isVisible()) << what;
            EXPECT_TRUE(window.btnSearch->isEnabled()) << what;
            EXPECT_TRUE(feedback.texts.isEmpty()) << what;
            QTest::mouseClick(window.btnSearch, Qt::LeftButton);
        }
        // The wait lasts until both the held start and the worker have ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.startWaiting() && !window.thread.isRunning(); }, 30000)) << what;

        EXPECT_EQ(window.lStatus->text(), QLatin1String("Loaded 2 of 2 images")) << what;
        // Two results plus the more button give three buttons.
        ASSERT_EQ(window.resultButtons.size(), 3u) << what;
        EXPECT_TRUE(window.btnSearch->isEnabled()) << what;
        EXPECT_FALSE(window.btnStop->isEnabled()) << what;
        EXPECT_TRUE(feedback.texts.isEmpty()) << what;
        EXPECT_FALSE(requests().join(' ').contains(QLatin1String("/img/"))) << what;
        // The quick peer's first request must be the Flickr search for "new".
        EXPECT_TRUE(TestSupport::readFile(quickLog).startsWith(QLatin1String("/search/?mt=photos&q=new\n"))) << what;
        QTest::mouseClick(window.resultButtons[1], Qt::LeftButton);
        EXPECT_EQ(window.imageTag, QStringLiteral("<img src=\"%1/img/p1.jpg\"/>").arg(quickBase)) << what;
    }
}

}
