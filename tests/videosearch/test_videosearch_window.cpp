/*
 * Drives the video search window against a scripted feed service that each test starts with
 * arguments for its scenario, pointing the feed-service setting at that service's port. Tests
 * click Search, Stop or Cancel, then check the result buttons, the status line, the messages the
 * recording feedback collects and the request log the service writes. The fixture swaps the shell
 * opener for one that records addresses, so menu actions that would open a browser can be checked.
 * Searches run on the window's thread, so tests wait on that thread or on the log before reading
 * the outcome. Later tests stop or cancel a run while its request or a thumbnail download is under
 * way and check that the stopped run never fills the window.
 */
#include "Uimportvideo.h"

#include "Peer.h"
#include "RecordingFeedback.h"
#include "SearchLogic.h"
#include "Settings.h"
#include "Shell.h"
#include "TestSupport.h"
#include "XmlDepth.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class VideoWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Opens are recorded in opened instead of reaching a browser. The lambda captures this, so
        // TearDown must put the previous opener back before the fixture is destroyed.
        previous = Shell::setOpener([this](const QString &address) { opened << address; });
        Settings::set(Search::VideoWatchPrefix, QStringLiteral("http://www.video.example/watch?v="));
    }
    void TearDown() override { Shell::setOpener(std::move(previous)); }

    // (Re)starts the feed service; the window reads its address per search.
    void serve(const QStringList &serverArguments)
    {
        // Resetting first ends the old service before the new one is made. Every service gets the
        // same log path, so feedRequests() reads one file for the whole test.
        peer.reset();
        peer = std::make_unique<TestSupport::Peer>(QStringLiteral("search_server.py"),
                                                   serverArguments + QStringList{QStringLiteral("--log"), log});
        // Only the setting changes. The window reads it per search, so a window that is already
        // open picks up a restarted service, which the hostile-feed loop relies on.
        Settings::set(Search::VideoFeedService, QStringLiteral("http://127.0.0.1:%1").arg(peer->port()));
    }
    void start(const QStringList &serverArguments)
    {
        serve(serverArguments);
        window = std::make_unique<TfImportVideo>();
        window->setFeedback(&feedback);
        window->show();
    }
    void search(const QString &keyword)
    {
        window->eKeyword->setText(keyword);
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        // Waits up to 30 s for the search run. A failed ASSERT here returns only from search();
        // the calling test goes on to its next check.
        ASSERT_TRUE(window->thread.waitFor(30000));
    }
    QStringList feedRequests() const
    {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        // If the log is missing, open() fails and readAll() is empty, so the list is empty. Only
        // /feeds/ lines count, which leaves out image requests such as the /img/ ones checked at
        // the end.
        QStringList out;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1String("/feeds/")))
                out << line;
        return out;
    }

    // box is declared before log because members are initialised in declaration order and log
    // calls box.file().
    TestSupport::Sandbox box{false};
    QString log = box.file(QStringLiteral("requests.log"));
    std::unique_ptr<TestSupport::Peer> peer;
    TestSupport::RecordingFeedback feedback;
    QStringList opened;
    Shell::Opener previous;
    std::unique_ptr<TfImportVideo> window;
};

TEST_F(VideoWindow, FeedShowsOneButtonPerVideoAndTheMenuSelectsIt)
{
    // Three videos, and the thumbnail of video 2 fails to load. The window still lists all three,
    // plus the More button, which makes four buttons.
    start({QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--missing"), QStringLiteral("2")});
    search(QStringLiteral("funny cats"));
    ASSERT_EQ(window->resultButtons.size(), 4u);
    EXPECT_EQ(window->lStatus->text(), QLatin1String("Loaded 3 of 3 videos"));
    QPushButton *more = window->resultButtons.back();
    EXPECT_EQ(more->text(), QLatin1String("I Need More"));
    // Buttons are 145 pixels apart. Three video buttons put More at 3 × 145 = 435; one puts it at
    // 145 and none at 0, as the other tests check.
    EXPECT_EQ(more->x(), 435);
    EXPECT_EQ(more->toolTip(), QLatin1String("Click here to search for more 10 videos"));
    EXPECT_EQ(window->resultButtons[1]->toolTip(), QLatin1String("About video 1"));
    EXPECT_EQ(window->resultButtons[1]->menu(), window->PopupMenu1);
    // The video whose thumbnail is missing keeps its caption and has no menu.
    EXPECT_EQ(window->resultButtons[2]->text(), QLatin1String("Loading..."));
    EXPECT_EQ(window->resultButtons[2]->menu(), nullptr);
    ASSERT_EQ(feedback.texts.size(), 1);
    EXPECT_TRUE(feedback.texts[0].startsWith(QLatin1String("Error in downloading image: ")));

    // Opening a button's menu fills the one shared popup from that video. The browser address
    // comes from the feed entry, not from the watch-prefix setting.
    window->btntestDropDown(window->resultButtons[1]);
    EXPECT_EQ(window->VideoTitle1->text(), QLatin1String("Video 1"));
    window->Viewvideoinbrowser1->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1/watch?v=v1")});
    window->Selectthisvideo1->trigger();
    // Selecting a video closes the window with result 1 (cancelling gives 2). The embed tag is
    // built from the feed's link at a fixed 425 by 350.
    EXPECT_EQ(window->result(), 1);
    EXPECT_EQ(window->embedTag,
              QLatin1String("<embed src=\"http://127.0.0.1/v/v1\" width=\"425\" height=\"350\" "
                            "type=\"application/x-shockwave-flash\"/>"));
    EXPECT_EQ(feedRequests(), QStringList{QStringLiteral("/feeds/api/videos?q=funny+cats&start-index=1&max-results=10")});
}

TEST_F(VideoWindow, NextPageAfterStopAndAnEmptyPage)
{
    start({QStringLiteral("--count"), QStringLiteral("0")});
    search(QStringLiteral("x"));
    ASSERT_EQ(window->resultButtons.size(), 1u);
    EXPECT_EQ(window->resultButtons[0]->x(), 0);
    EXPECT_EQ(window->lStatus->text(), QLatin1String("Loaded 0 of 0 videos"));
    window->btnStopClick();
    EXPECT_TRUE(window->btnSearch->isEnabled());
    QTest::mouseClick(window->resultButtons.back(), Qt::LeftButton);
    ASSERT_TRUE(window->thread.waitFor(30000));
    // The next page starts at 1 + 10 = 11 even though the first page held no videos, because the
    // index moves by the page size, not by the number of videos received.
    EXPECT_EQ(feedRequests(),
              (QStringList{QStringLiteral("/feeds/api/videos?q=x&start-index=1&max-results=10"),
                           QStringLiteral("/feeds/api/videos?q=x&start-index=11&max-results=10")}));
    EXPECT_EQ(window->lStatus->text(), QLatin1String("Loaded 0 of 0 videos"));
}

TEST_F(VideoWindow, TypedAddressIsCheckedInLowerCaseAndKeepsItsCase)
{
    start({});
    window->eVideoLink->setText(QStringLiteral("http://other.example/watch?v=abc"));
    window->AdvGlowButton1Click();
    ASSERT_EQ(feedback.texts.size(), 1);
    EXPECT_EQ(feedback.texts[0],
              QLatin1String("Please, type a YouTube video link in the form \r\n\r\n"
                            "http://www.video.example/watch?v=lkadfals"));
    EXPECT_TRUE(window->isVisible());

    // Upper case and surrounding spaces pass the check, which compares in lower case. The embed
    // tag keeps the typed case, with the spaces trimmed.
    window->eVideoLink->setText(QStringLiteral("  HTTP://WWW.VIDEO.EXAMPLE/WATCH?V=AbC "));
    window->AdvGlowButton1Click();
    EXPECT_EQ(window->result(), 1);
    EXPECT_EQ(window->embedTag,
              QLatin1String("<embed src=\"HTTP://WWW.VIDEO.EXAMPLE/WATCH?V=AbC\" width=\"425\" "
                            "height=\"350\" type=\"application/x-shockwave-flash\"/>"));
}

TEST_F(VideoWindow, RefusalsAndFailures)
{
    start({QStringLiteral("--status"), QStringLiteral("503")});
    // A blank keyword is refused before any run starts, so no thread is running.
    window->eKeyword->setText(QStringLiteral("  "));
    window->btnSearchClick();
    EXPECT_FALSE(window->thread.isRunning());
    window->Viewvideoinbrowser1Click();  // no link yet
    search(QStringLiteral("x"));
    ASSERT_EQ(feedback.texts.size(), 3);
    EXPECT_EQ(feedback.texts[0], QLatin1String("Please type a keyword"));
    EXPECT_EQ(feedback.texts[1], QLatin1String("Unexpected error: video link is empty"));
    EXPECT_EQ(feedback.captions[1], QLatin1String("Error"));
    EXPECT_TRUE(feedback.texts[2].startsWith(QLatin1String("Unable to retrieve data from internet: ")));
    EXPECT_TRUE(window->resultButtons.empty());
    EXPECT_TRUE(window->lStatus->text().isEmpty());
    EXPECT_TRUE(window->btnSearch->isEnabled());
    EXPECT_FALSE(window->btnStop->isEnabled());
    EXPECT_TRUE(opened.isEmpty());
}

// Each hostile feed ends its search in an error box with an empty status
// line; the window goes on and the next search against a sound feed shows
// its videos.
TEST_F(VideoWindow, HostileFeedsEndInAnErrorAndTheNextSearchWorks)
{
    const struct {
        QStringList arguments;
        QString error;  // the box's text begins with it
    } cases[] = {
        {{"--status", "503"}, QStringLiteral("Unable to retrieve data from internet: ")},
        {{"--deep", "200000"}, QStringLiteral("The reply is nested deeper than %1 levels; it was refused").arg(MaxXmlDepth)},
    };
    // One window serves every case; only the service is restarted under it.
    start({});
    for (const auto &c : cases) {
        const std::string what = c.arguments.join(' ').toStdString();
        serve(c.arguments);
        feedback.texts.clear();
        search(QStringLiteral("x"));
        ASSERT_EQ(feedback.texts.size(), 1) << what;
        EXPECT_TRUE(feedback.texts[0].startsWith(c.error)) << what << ": " << feedback.texts[0].toStdString();
        EXPECT_TRUE(window->resultButtons.empty()) << what;
        EXPECT_TRUE(window->lStatus->text().isEmpty()) << what;
        EXPECT_TRUE(window->btnSearch->isEnabled()) << what;
        EXPECT_FALSE(window->btnStop->isEnabled()) << what;

        // A service started with no arguments answers with three videos, so the search after the
        // failure must fill the window again.
        serve({});
        search(QStringLiteral("x"));
        EXPECT_EQ(feedback.texts.size(), 1) << what;
        EXPECT_EQ(window->lStatus->text(), QLatin1String("Loaded 3 of 3 videos")) << what;
        ASSERT_EQ(window->resultButtons.size(), 4u) << what;
        // The first button shows video 0, so nothing from the failed search is left in front of
        // the new results.
        window->btntestDropDown(window->resultButtons[0]);
        EXPECT_EQ(window->VideoTitle1->text(), QLatin1String("Video 0")) << what;
    }
}

}

namespace {

// Presses Stop once the status line shows the text (checked whenever the
// window lets messages run).
void stopAt(TfImportVideo &window, const QString &status)
{
    // The timer is parented to the window, so it goes away with the window and never calls into a
    // destroyed window through its captured reference.
    auto *timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, status] {
        if (window.lStatus->text() == status) {
            // The timer is stopped before Stop is pressed, so Stop is pressed only once even if
            // the status keeps that text.
            timer->stop();
            window.btnStopClick();
        }
    });
    timer->start(0);
}

// Stop while the feed request waits for a silent or dripping service: the
// request ends at once, nothing is shown afterwards and Search is back; a
// Search pressed while the stopped run winds down searches once it ended.
TEST_F(VideoWindow, StopEndsTheFeedRequestAtOnce)
{
    for (const QStringList &service :
         QList<QStringList>{{QStringLiteral("--silent")}, {QStringLiteral("--drip"), QStringLiteral("0.5")}}) {
        const std::string what = service.join(' ').toStdString();
        start(service);
        feedback.texts.clear();
        window->eKeyword->setText(QStringLiteral("x"));
        window->btnSearchClick();
        // This status means the feed request is under way. The extra 300 ms lets the request
        // settle into waiting on the service.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->lStatus->text() == QLatin1String("Searching..."); }, 10000))
            << what;
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        // Timed from the click. Search must be back at once, and the run must end within 2.5 s
        // even though the service would keep the request open.
        QTest::mouseClick(window->btnStop, Qt::LeftButton);
        EXPECT_TRUE(window->btnSearch->isEnabled()) << what;
        ASSERT_TRUE(window->thread.waitFor(30000)) << what;
        EXPECT_LT(clock.elapsed(), 2500) << what;
        // Lets any late events from the ended run arrive, so the checks below would catch results
        // or messages shown after Stop.
        QTest::qWait(100);
        EXPECT_TRUE(window->resultButtons.empty()) << what;
        EXPECT_TRUE(feedback.texts.isEmpty()) << what << feedback.texts.join(u'\n').toStdString();
        EXPECT_TRUE(window->btnSearch->isEnabled()) << what;
        EXPECT_FALSE(window->btnStop->isEnabled()) << what;
        EXPECT_EQ(window->lStatus->text(), QLatin1String("Stopped!")) << what;

        // Search pressed right after Stop, while the stopped run still winds
        // down, searches once that run has ended.
        const qsizetype asked = feedRequests().size();
        window->btnSearchClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return feedRequests().size() == asked + 1; }, 10000)) << what;
        window->btnStopClick();
        // The stopped run is still winding down here, so the Search below cannot start at once.
        ASSERT_TRUE(window->thread.isRunning()) << what;
        window->btnSearchClick();
        // The held Search sends its request once the old run has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return feedRequests().size() == asked + 2; }, 10000)) << what;
        QTest::mouseClick(window->btnStop, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->thread.isRunning() && !window->startWaiting(); }, 10000)) << what;
        EXPECT_TRUE(window->btnSearch->isEnabled()) << what;
        EXPECT_TRUE(feedback.texts.isEmpty()) << what << feedback.texts.join(u'\n').toStdString();
    }
}

TEST_F(VideoWindow, StopDuringADownloadDropsThatButton)
{
    start({QStringLiteral("--count"), QStringLiteral("3")});
    stopAt(*window, QStringLiteral("Loading video 2 of 3"));
    search(QStringLiteral("x"));
    // Only video 1 and More remain; the button whose download was in progress is dropped.
    ASSERT_EQ(window->resultButtons.size(), 2u);
    EXPECT_TRUE(window->resultButtons[0]->text().isEmpty());
    EXPECT_EQ(window->resultButtons[1]->text(), QLatin1String("I Need More"));
    EXPECT_EQ(window->resultButtons[1]->x(), 145);
    EXPECT_EQ(window->lStatus->text(), QLatin1String("Loaded 1 of 3 videos"));
}

}

namespace {

// A search cancelled while its feed is fetched keeps out of the window shown
// again: a Search pressed meanwhile waits for the old run, Stop drops that
// waiting start, and the next Search shows its own videos only.
TEST_F(VideoWindow, CancelledSearchNeverFillsTheWindowShownAgain)
{
    // The service waits before replying, so the feed request is still open when Cancel is pressed.
    start({QStringLiteral("--delay"), QStringLiteral("2"), QStringLiteral("--count"), QStringLiteral("4")});
    window->eKeyword->setText(QStringLiteral("old"));
    window->btnSearchClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !feedRequests().isEmpty(); }, 10000));
    window->btnCancelClick();
    EXPECT_EQ(window->result(), 2);

    // A second service with its own log keeps the cancelled run's requests apart from the new
    // ones.
    const QString quickLog = box.file(QStringLiteral("quick.log"));
    TestSupport::Peer quick(QStringLiteral("search_server.py"),
                            {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--log"), quickLog});
    Settings::set(Search::VideoFeedService, QStringLiteral("http://127.0.0.1:%1").arg(quick.port()));
    window->show();
    window->eKeyword->setText(QStringLiteral("new"));
    QTest::mouseClick(window->btnSearch, Qt::LeftButton);
    // The old run has not ended, so this Search is held as a waiting start and the Search button
    // is disabled.
    ASSERT_TRUE(window->startWaiting());
    EXPECT_FALSE(window->btnSearch->isEnabled());
    // Stop drops the waiting start and restores Search and the status at once.
    QTest::mouseClick(window->btnStop, Qt::LeftButton);
    EXPECT_FALSE(window->startWaiting());
    EXPECT_TRUE(window->btnSearch->isEnabled());
    EXPECT_EQ(window->lStatus->text(), QLatin1String("Stopped!"));
    ASSERT_TRUE(window->thread.waitFor(30000));
    QTest::qWait(50);
    EXPECT_FALSE(window->thread.isRunning());
    EXPECT_TRUE(window->resultButtons.empty());
    EXPECT_EQ(window->lStatus->text(), QLatin1String("Stopped!"));

    QTest::mouseClick(window->btnSearch, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->startWaiting() && !window->thread.isRunning(); }, 30000));
    EXPECT_EQ(window->lStatus->text(), QLatin1String("Loaded 2 of 2 videos"));
    ASSERT_EQ(window->resultButtons.size(), 3u);
    EXPECT_EQ(window->resultButtons[2]->text(), QLatin1String("I Need More"));
    EXPECT_TRUE(feedback.texts.isEmpty());
    // The cancelled run loaded none of its thumbnails; the new one asked once.
    EXPECT_EQ(feedRequests(), QStringList{QStringLiteral("/feeds/api/videos?q=old&start-index=1&max-results=10")});
    EXPECT_FALSE(TestSupport::readFile(log).contains(QLatin1String("/img/")));
    EXPECT_TRUE(
        TestSupport::readFile(quickLog).startsWith(QLatin1String("/feeds/api/videos?q=new&start-index=1&max-results=10\n")));
    window->btntestDropDown(window->resultButtons[1]);
    EXPECT_EQ(window->VideoTitle1->text(), QLatin1String("Video 1"));
}

}
