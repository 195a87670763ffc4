#include "Udmnews.h"

#include "NewsLine.h"
#include "Peer.h"
#include "Settings.h"
#include "Shell.h"
#include "TestSupport.h"

#include <QHBoxLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The main window's foot: a hidden panel with the news label.
struct Foot {
    Foot()
    {
        auto *layout = new QHBoxLayout(&panel);
        panel.resize(600, 40);
        label = new QLabel(&panel);
        layout->addWidget(label);
        panel.hide();
        label->hide();
    }
    QWidget panel;
    QLabel *label;
};

class News : public testing::Test {
protected:
    void SetUp() override
    {
        previous = Shell::setOpener([this](const QString &address) { opened << address; });
    }
    void TearDown() override { Shell::setOpener(std::move(previous)); }

    // The news module as the main window makes it, on a local news service.
    std::unique_ptr<TDMNews> fetchFrom(const QStringList &serverArguments)
    {
        peer = std::make_unique<TestSupport::Peer>(QStringLiteral("news_server.py"),
                                                   serverArguments + QStringList{QStringLiteral("--log"), log});
        Settings::set(NewsLine::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(peer->port()));
        auto news = std::make_unique<TDMNews>(nullptr, foot.label, &foot.panel, NewsLine::serviceAddress());
        news->Timer1Timer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !news->fetching(); }, 30000));
        return news;
    }

    bool shown() const { return !foot.panel.isHidden() && !foot.label->isHidden(); }

    TestSupport::Sandbox box{false};
    QString log = box.file(QStringLiteral("requests.log"));
    std::unique_ptr<TestSupport::Peer> peer;
    Foot foot;
    QStringList opened;
    Shell::Opener previous;
};

TEST_F(News, ShowsTheNewsAndEveryClickOpensTheLink)
{
    const auto news =
        fetchFrom({QStringLiteral("--reply"), QStringLiteral("[  <b>Spring</b> offer|http://127.0.0.1/offer]")});
    EXPECT_FALSE(news->Timer1.isActive());
    ASSERT_TRUE(shown());
    EXPECT_EQ(foot.label->text(), QStringLiteral("  <b>Spring</b> offer"));  // untrimmed, as plain text
    EXPECT_EQ(foot.label->textFormat(), Qt::PlainText);
    EXPECT_EQ(foot.label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(TestSupport::readFile(log), QStringLiteral("/demo/news.php?p=quillora\n"));

    foot.panel.show();
    QTest::mouseClick(foot.label, Qt::LeftButton);
    QTest::mouseClick(foot.label, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("http://127.0.0.1/offer"), QStringLiteral("http://127.0.0.1/offer")}));
}

TEST_F(News, NothingShowsForUnusableReplies)
{
    for (const QStringList &args : QList<QStringList>{
             {QStringLiteral("--reply"), QStringLiteral("[    |http://127.0.0.1/x]")},
             {QStringLiteral("--reply"), QStringLiteral("[Text|no address]")},
             {QStringLiteral("--reply"), QStringLiteral("[Text|file:///etc/passwd]")},
             {QStringLiteral("--reply"), QStringLiteral("Text|http://127.0.0.1/x")},
             {QStringLiteral("--reply"), QString()},
             {QStringLiteral("--status"), QStringLiteral("500")},
         }) {
        const auto news = fetchFrom(args);
        EXPECT_FALSE(shown()) << args.join(QLatin1Char(' ')).toStdString();
        QTest::mouseClick(foot.label, Qt::LeftButton);
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(News, NoServiceIsSilent)
{
    Settings::set(NewsLine::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::unusedPort()));
    TDMNews news(nullptr, foot.label, &foot.panel, NewsLine::serviceAddress());
    EXPECT_NO_THROW(news.Timer1Timer());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !news.fetching(); }, 30000));
    EXPECT_FALSE(shown());
    EXPECT_TRUE(news.NewsText.isEmpty());
}

TEST_F(News, TimerFetchesOnceAfterFiveSeconds)
{
    int calls = 0;
    TDMNews news(nullptr, foot.label, &foot.panel, QStringLiteral("http://127.0.0.1:9/demo/news.php?p=quillora"),
                 [&](const QString &, int timeoutMs, const std::atomic<bool> *) {
                     ++calls;
                     EXPECT_EQ(timeoutMs, 60000);
                     return QByteArray("[Hello|http://127.0.0.1/hello]");
                 });
    EXPECT_TRUE(news.Timer1.isActive());
    EXPECT_EQ(news.Timer1.interval(), 5000);
    EXPECT_TRUE(news.NewsLink.isEmpty());
    news.Timer1.setInterval(10);  // not five seconds in a test
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
    QTest::qWait(200);  // and no second fetch follows
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(news.NewsText, QStringLiteral("Hello"));
    EXPECT_TRUE(shown());

    TDMNews idle(nullptr);
    EXPECT_FALSE(idle.Timer1.isActive());
    idle.Timer1Timer();  // does nothing
    EXPECT_TRUE(idle.NewsText.isEmpty());
}

// A news service that drips its answer or never gives one: the fetch runs
// away from the window's thread (a timer keeps firing while it runs), and
// closing the window that owns the module drops it at once, showing nothing.
TEST_F(News, SlowServiceLeavesTheWindowFreeAndClosingDropsIt)
{
    for (const QStringList &mode :
         QList<QStringList>{{QStringLiteral("--drip"), QStringLiteral("0.5")}, {QStringLiteral("--silent")}}) {
        TestSupport::Peer slow(
            QStringLiteral("news_server.py"),
            mode + QStringList{QStringLiteral("--reply"), QStringLiteral("[Late news|http://127.0.0.1/late]")});
        Settings::set(NewsLine::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(slow.port()));
        QWidget window;
        window.show();
        auto *news = new TDMNews(&window, foot.label, &foot.panel, NewsLine::serviceAddress());
        news->Timer1Timer();
        EXPECT_TRUE(news->fetching()) << mode.join(' ').toStdString();
        // A timer of the window's thread fires again and again while the
        // fetch is still running.
        EXPECT_GE(TestSupport::ticksWhile([&] { return news->fetching(); }, 50, 20000), 10) << mode.join(' ').toStdString();
        EXPECT_TRUE(news->fetching());

        QElapsedTimer closing;
        closing.start();
        window.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !news->fetching(); }, 3000)) << mode.join(' ').toStdString();
        EXPECT_LT(closing.elapsed(), 3000);
        QTest::qWait(200);
        EXPECT_FALSE(shown());
        EXPECT_TRUE(news->NewsText.isEmpty());
    }
}

// A news line far longer than the window is wide: elided in the label,
// whole (wrapped) in its tooltip, and a click still opens its link; the panel keeps
// its width.
TEST_F(News, LongNewsIsElidedWithTheWholeTextInTheTooltip)
{
    const QString text = QStringLiteral("Long news ") + QString(560, QLatin1Char('x'));
    ASSERT_EQ(text.size(), 570);
    const auto news =
        fetchFrom({QStringLiteral("--reply"), QLatin1Char('[') + text + QStringLiteral("|http://127.0.0.1/long]")});
    ASSERT_TRUE(shown());
    QTest::qWait(50);
    EXPECT_EQ(foot.panel.width(), 600);
    EXPECT_LE(foot.label->width(), 600);
    EXPECT_NE(foot.label->text(), text);
    EXPECT_TRUE(foot.label->text().endsWith(QChar(0x2026))) << foot.label->text().toStdString();
    EXPECT_TRUE(text.startsWith(foot.label->text().chopped(1)));
    EXPECT_EQ(foot.label->toolTip(), QStringLiteral("<p>") + text + QStringLiteral("</p>"));
    EXPECT_EQ(news->NewsText, text);
    QTest::mouseClick(foot.label, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1/long")});

    // A wider panel shows more of it.
    const QString narrow = foot.label->text();
    foot.panel.resize(900, 40);
    QTest::qWait(50);
    EXPECT_GT(foot.label->text().size(), narrow.size());
}

// A news line of a megabyte, within the service's reply limit: the label
// shows it elided and hovering it brings up at once a tooltip of its
// beginning; the panel keeps its width and the memory stays put.
TEST_F(News, AMegabyteLineKeepsThePanelAndTheMemory)
{
    const QString text = QStringLiteral("Huge news ") + QString(1024 * 1024 - 64, QLatin1Char('h'));
    const QString file = box.file(QStringLiteral("reply"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QLatin1Char('[') + text + QStringLiteral("|http://127.0.0.1/huge]")).toUtf8());
        ASSERT_LE(f.size(), 1024 * 1024);
    }
    const qint64 before = TestSupport::residentKib();
    const auto news = fetchFrom({QStringLiteral("--reply-file"), file});
    ASSERT_TRUE(shown());
    EXPECT_EQ(news->NewsText, text);
    QTest::qWait(50);
    QElapsedTimer hover;
    hover.start();
    const QPoint at(5, 5);
    QHelpEvent event(QEvent::ToolTip, at, foot.label->mapToGlobal(at));
    QApplication::sendEvent(foot.label, &event);
    EXPECT_LT(hover.elapsed(), 1000);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_LE(QToolTip::text().size(), 2100);
    EXPECT_TRUE(foot.label->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(foot.panel.width(), 600);
    EXPECT_LT(TestSupport::residentKib() - before, 100 * 1024) << "KiB more with the news shown";
    QToolTip::hideText();
}

}
