/*
 * Checks UpdateProtocol's reply parser and its updater command line, built and read back against
 * tables of cases, then drives TDMCheckUpdate against update_server.py run through
 * TestSupport::Peer. The fixture writes the peer's reply into a file and records every box with
 * scripted answers in RecordingFeedback. It also replaces the environment's process start, program
 * version and program folder, so updater launches and main window closes are counted rather than
 * performed. Each check stops the start timer, calls CheckUpdate and waits for checkEnded, and the
 * tests then inspect the boxes, launches, closes and stopped().
 */
#include "CheckUpdate.h"
#include "Error.h"
#include "NetSettings.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "TestSupport.h"
#include "UpdateProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using namespace UpdateProtocol;

// ---- the service's reply ----

TEST(UpdateReply, ReadingRules)
{
    // Each case pairs a raw reply with whether it parses and, if it does, the expected version and
    // address.
    struct Case {
        const char *body;
        bool valid;
        const char *version;
        const char *address;
    } cases[] = {
        {"[2.0.0.0|http://h/q.exe]", true, "2.0.0.0", "http://h/q.exe"},
        // The last character goes whatever it is: a missing "]" shortens the address.
        {"[2.1|http://h/q.exe", true, "2.1", "http://h/q.ex"},
        // Everything after the first "|" is the address.
        {"[2.1|http://h/a|b]", true, "2.1", "http://h/a|b"},
        {"[|]", true, "", ""},
        {"", false, "", ""},
        {"2.1|http://h/q]", false, "", ""},
        {"[2.1 http://h/q]", false, "", ""},
        {"[", false, "", ""},
    };
    // The cases show the rule: the reply must start with "[" and hold a "|". The version is what
    // lies between them, and the address is the rest without its last character. For example,
    // "[|]" gives two empty strings, while "[" alone is refused.
    for (const Case &c : cases) {
        // Tags any failure with the reply being read.
        SCOPED_TRACE(c.body);
        // parseReply returns an empty optional for a reply it refuses.
        const auto reply = parseReply(QString::fromLatin1(c.body));
        ASSERT_EQ(reply.has_value(), c.valid);
        if (reply) {
            EXPECT_EQ(reply->serverVersion, QLatin1String(c.version));
            EXPECT_EQ(reply->downloadUrl, QLatin1String(c.address));
        }
    }
}

// ---- the updater's parameter string ----

TEST(UpdaterCommandLine, BuildAndReadBack)
{
    const CommandLine fields{QStringLiteral("Updating Quillora..."), QStringLiteral("http://127.0.0.1:1/q?x=1&y=2"),
                             QStringLiteral("/opt/quillora/quillora"), QStringLiteral("1")};
    // build joins the four fields with "|" in title, address, path, flag order, and the address is
    // kept as is, including its "?" and "&".
    const QString text = build(fields);
    EXPECT_EQ(text, QStringLiteral("Updating Quillora...|http://127.0.0.1:1/q?x=1&y=2|/opt/quillora/quillora|1"));
    const CommandLine back = parse(text);
    EXPECT_EQ(back.titleText, fields.titleText);
    EXPECT_EQ(back.downloadUrl, fields.downloadUrl);
    EXPECT_EQ(back.targetPath, fields.targetPath);
    EXPECT_EQ(back.restartFlag, fields.restartFlag);
    // The flag "1" means restart.
    EXPECT_TRUE(back.restart());
}

TEST(UpdaterCommandLine, BuildRefusesWhatCannotBeReadBack)
{
    const CommandLine good{QStringLiteral("T"), QStringLiteral("http://h/f"), QStringLiteral("/p"), QStringLiteral("1")};
    // Copies the good command line with one field replaced. The pointer array lists the fields in
    // the same order as limits.
    auto with = [&](int field, const QString &value) {
        CommandLine c = good;
        QString *f[] = {&c.titleText, &c.downloadUrl, &c.targetPath, &c.restartFlag};
        *f[field] = value;
        return c;
    };
    const int limits[] = {MaxTitle, MaxDownloadUrl, MaxTargetPath, MaxRestartFlag};
    // For every field, a value exactly at its limit builds, while one character more, a "|", a
    // line feed or an empty value throws Error.
    for (int field = 0; field < 4; ++field) {
        SCOPED_TRACE(field);
        EXPECT_NO_THROW(build(with(field, QString(limits[field], QLatin1Char('x')))));
        EXPECT_THROW(build(with(field, QString(limits[field] + 1, QLatin1Char('x')))), Error);
        EXPECT_THROW(build(with(field, QStringLiteral("a|b"))), Error);
        EXPECT_THROW(build(with(field, QStringLiteral("a\nb"))), Error);
        EXPECT_THROW(build(with(field, QString())), Error);
    }
}

TEST(UpdaterCommandLine, ReadingRules)
{
    // An empty field ends the reading: it and every later field stay empty.
    CommandLine c = parse(QStringLiteral("|http://h/f|/p|1"));
    // An empty title stops the reading at once, so even the non-empty fields after it stay empty.
    EXPECT_TRUE(c.titleText.isEmpty() && c.downloadUrl.isEmpty() && c.targetPath.isEmpty() && c.restartFlag.isEmpty());
    // An empty third field keeps the address before it but empties the path and everything after.
    c = parse(QStringLiteral("T|http://h/f||1"));
    EXPECT_EQ(c.downloadUrl, QStringLiteral("http://h/f"));
    EXPECT_TRUE(c.targetPath.isEmpty() && c.restartFlag.isEmpty());
    // Missing fields stay empty.
    c = parse(QStringLiteral("T|http://h/f"));
    EXPECT_EQ(c.titleText, QStringLiteral("T"));
    EXPECT_TRUE(c.targetPath.isEmpty());
    // The restart flag: "1" at its start restarts.
    EXPECT_FALSE(parse(QStringLiteral("T|u|/p|0")).restart());
    // Only the first character of the flag counts: "10" restarts and "01" does not.
    EXPECT_TRUE(parse(QStringLiteral("T|u|/p|10")).restart());
    EXPECT_FALSE(parse(QStringLiteral("T|u|/p|01")).restart());

    // Strict bounds: a field over its limit, a fifth field or a control
    // character refuses the whole string.
    EXPECT_NO_THROW(parse(QString(999, QLatin1Char('t')) + QStringLiteral("|u|/p|123456789")));
    EXPECT_THROW(parse(QString(1000, QLatin1Char('t')) + QStringLiteral("|u|/p|1")), Error);
    EXPECT_THROW(parse(QStringLiteral("T|") + QString(2000, QLatin1Char('u')) + QStringLiteral("|/p|1")), Error);
    EXPECT_THROW(parse(QStringLiteral("T|u|") + QString(3000, QLatin1Char('p')) + QStringLiteral("|1")), Error);
    EXPECT_THROW(parse(QStringLiteral("T|u|/p|1234567890")), Error);
    // A fifth field and a CR LF inside the path are refused the same way as an overlong field.
    EXPECT_THROW(parse(QStringLiteral("T|u|/p|1|extra")), Error);
    EXPECT_THROW(parse(QStringLiteral("T|u|/p\r\n|1")), Error);
}

// ---- one check against the service ----

namespace {

// One recorded call of the environment's start function.
struct Launch {
    QString program;
    QStringList arguments;
    QString folder;
};

// Waits until the check's reply has been read (or the check dropped).
void waitFor(TDMCheckUpdate &module, int ms = 30000)
{
    // Returns at once when no check is under way, so a check that already ended is not waited for.
    if (!module.checking())
        return;
    // The loop ends on checkEnded or after ms milliseconds. A timeout is not a failure by itself;
    // callers assert the module's state afterwards.
    QEventLoop loop;
    QObject::connect(&module, &TDMCheckUpdate::checkEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class UpdateCheckTest : public ::testing::Test {
protected:
    TestSupport::Sandbox sandbox{false};
    QString reply = sandbox.file(QStringLiteral("reply.txt"));
    QString log = sandbox.file(QStringLiteral("requests.log"));
    TestSupport::RecordingFeedback boxes;
    QList<Launch> launches;
    // Counts calls of the close callback passed to defaultEnvironment.
    int closes = 0;
    // The value the fake start returns, which decides whether launching the updater succeeds.
    bool startWorks = true;
    QString version = QStringLiteral("2.0.0.0");

    void setReply(const QByteArray &body)
    {
        QFile f(reply);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }

    TDMCheckUpdate::Environment environment()
    {
        auto env = TDMCheckUpdate::defaultEnvironment(boxes, [this] { ++closes; });
        // Records each launch instead of starting a process. The expected program is programFolder
        // with "/update" appended.
        env.start = [this](const QString &program, const QStringList &arguments, const QString &folder) {
            launches.append({program, arguments, folder});
            return startWorks;
        };
        env.programVersion = [this] { return version; };
        env.programFolder = QStringLiteral("/opt/quillora");
        return env;
    }

    // The menu variant unless told otherwise; runs one check.
    std::unique_ptr<TDMCheckUpdate> check(const QString &url, bool fromMenu = true)
    {
        // The title text differs between the menu and start-up variants, and fromMenu fills two of
        // the flags.
        auto module = std::make_unique<TDMCheckUpdate>(
            nullptr, environment(), url,
            fromMenu ? QStringLiteral("Updating Quillora...") : QStringLiteral("Updating Quillora Zavo..."),
            QStringLiteral("/opt/quillora/quillora"), -1, fromMenu, fromMenu, QString(), true);
        // The constructor arms TimerStart for 3000 ms; stopping it keeps this to the one check
        // started right below.
        module->TimerStart.stop();
        module->CheckUpdate();
        waitFor(*module);
        return module;
    }
};

}  // namespace

TEST_F(UpdateCheckTest, NewVersionStartsUpdaterAndClosesMainWindow)
{
    TestSupport::Peer peer(QStringLiteral("update_server.py"), {"--reply", reply, "--log", log});
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
    Settings::set(TDMCheckUpdate::ServiceUrlKey, base);
    // serviceAddress appends the update path and its query to the base set under ServiceUrlKey.
    const QString service = TDMCheckUpdate::serviceAddress();
    EXPECT_EQ(service, base + QStringLiteral("/demo/update.php?p=quillora"));

    // An older server version counts as well.
    setReply("[1.9.0.0|http://127.0.0.1:9/quillora-2]");
    boxes.answers = {MsgYes};
    auto module = check(service);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Attention: updates available"));
    EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Question);
    ASSERT_EQ(launches.size(), 1);
    EXPECT_EQ(launches[0].program, QStringLiteral("/opt/quillora/update"));
    // The single argument is the built command line: title, offered address, target path and
    // restart flag "1".
    EXPECT_EQ(launches[0].arguments,
              QStringList{QStringLiteral("Updating Quillora...|http://127.0.0.1:9/quillora-2|/opt/quillora/quillora|1")});
    EXPECT_EQ(launches[0].folder, QStringLiteral("/opt/quillora"));
    // A successful start closes the main window exactly once.
    EXPECT_EQ(closes, 1);
    // The log shows exactly one request, for the update path.
    EXPECT_EQ(TestSupport::readFile(log), QStringLiteral("/demo/update.php?p=quillora\n"));

    // No: nothing starts.
    boxes.clear();
    boxes.answers = {MsgNo};
    check(service);
    EXPECT_EQ(boxes.boxes.size(), 1);
    // Answering No asks the question but launches nothing and closes nothing.
    EXPECT_EQ(launches.size(), 1);
    EXPECT_EQ(closes, 1);

    // An updater that cannot be started: the user is told, the program stays.
    boxes.clear();
    boxes.answers = {MsgYes};
    startWorks = false;
    check(service);
    // The launch is still tried, which makes two launches in total, but its failure leaves the
    // window open and adds an error box.
    EXPECT_EQ(launches.size(), 2);
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[1].caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes.boxes[1].icon, MsgIcon::Error);
    EXPECT_EQ(boxes.boxes[1].text,
              QStringLiteral("Unable to start the updater /opt/quillora/update\r\n\r\n"
                             "The application has not been updated."));
}

TEST_F(UpdateCheckTest, RepliesThatStartNothing)
{
    TestSupport::Peer peer(QStringLiteral("update_server.py"), {"--reply", reply});
    const QString service = QStringLiteral("http://127.0.0.1:%1/demo/update.php?p=quillora").arg(peer.port());

    // Same version: only the menu variant says so.
    setReply("[2.0.0.0|http://127.0.0.1:9/q]");
    // With equal versions, the start-up variant stays silent and the menu variant shows an Info
    // box.
    check(service, false);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    check(service, true);
    ASSERT_EQ(boxes.texts, QStringList{QStringLiteral("No updates available!")});
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Info"));

    // Malformed replies end the check without a word and without stopping it.
    boxes.clear();
    // An empty reply, one without "[" and one without "|" end the check with no box, and stopped()
    // stays false.
    for (const QByteArray &body : {QByteArray(), QByteArray("2.1|http://h/q]"), QByteArray("[2.1]")}) {
        setReply(body);
        auto module = check(service, true);
        EXPECT_TRUE(boxes.boxes.isEmpty()) << body.constData();
        EXPECT_FALSE(module->stopped());
    }
    EXPECT_TRUE(launches.isEmpty());

    // An address that the updater could not read back is refused, not passed
    // on, and the box says why and names it, from the menu and from the
    // start-up check alike; no question is asked about it.
    struct Refused {
        QByteArray reply;
        QString address, reason;
    };
    // The address is 2109 characters long. The box shows its first 300 characters followed by an
    // ellipsis.
    const QString longAddress = QStringLiteral("http://h/") + QString(2100, QLatin1Char('a'));
    for (const Refused &r :
         {Refused{"[2.1|http://h/a|b]", QStringLiteral("http://h/a|b"), QStringLiteral("holds a \"|\"")},
          Refused{"[2.1|http://h/q\nx]", QStringLiteral("http://h/q\nx"), QStringLiteral("control character")},
          Refused{"[2.1|" + longAddress.toUtf8() + "]", longAddress.left(300) + QChar(0x2026),
                  QStringLiteral("longer than 1999 characters")}}) {
        for (const bool fromMenu : {true, false}) {
            setReply(r.reply);
            boxes.clear();
            // A Yes is scripted, but the single box shows that no question consumed it.
            boxes.answers = {MsgYes};
            auto module = check(service, fromMenu);
            EXPECT_TRUE(launches.isEmpty());
            EXPECT_EQ(closes, 0);
            // Unlike a malformed reply, a refused address leaves the module stopped.
            EXPECT_TRUE(module->stopped());
            ASSERT_EQ(boxes.boxes.size(), 1) << r.reply.constData() << boxes.texts.join(" / ").toStdString();
            EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Error"));
            EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Error);
            EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("The offered update cannot be installed. "
                                                                      "The download address of the update ")))
                << boxes.boxes[0].text.toStdString();
            EXPECT_TRUE(boxes.boxes[0].text.contains(r.reason)) << boxes.boxes[0].text.toStdString();
            // The box ends with a blank line followed by the address.
            EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral(":\r\n\r\n") + r.address))
                << boxes.boxes[0].text.toStdString();
            // The wording differs from the box shown for a failed request.
            EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("internet connection")));
        }
    }
}

// A service that drips its answer or never gives one: the check runs away
// from the window's thread (a timer keeps firing), and closing the window
// that owns the module drops it at once without a box, also from the menu.
TEST_F(UpdateCheckTest, SlowServiceLeavesTheWindowFreeAndClosingDropsIt)
{
    const QString answers = sandbox.file(QStringLiteral("answers.json"));
    setReply("[9.9|http://127.0.0.1:9/q]");
    // The answers file picks, by path, whether the peer drips its reply or stays silent.
    TestSupport::Peer peer(QStringLiteral("update_server.py"), {"--reply", reply, "--answers", answers});
    const QString service = QStringLiteral("http://127.0.0.1:%1/demo/update.php?p=quillora").arg(peer.port());
    for (const QByteArray &mode :
         {QByteArray(R"({"/demo/update.php": {"drip": 0.5}})"), QByteArray(R"({"/demo/update.php": {"silent": true}})")}) {
        {
            QFile f(answers);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(mode);
        }
        boxes.clear();
        QObject window;
        // The module is created as a child of window, so window owns it and deletes it at the end
        // of the scope.
        auto *module = new TDMCheckUpdate(&window, environment(), service, QStringLiteral("Updating Quillora..."),
                                          QStringLiteral("/opt/quillora/quillora"), -1, true, true, QString(), true);
        module->TimerStart.stop();
        // The tick timer counts turns of the event loop: at least 10 ticks at 50 ms within one
        // second shows the loop was not blocked while waiting.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(50);
        module->CheckUpdate();
        EXPECT_TRUE(module->checking()) << mode.constData();
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
        EXPECT_GE(ticks, 10) << mode.constData();
        ASSERT_TRUE(module->checking());

        QElapsedTimer closing;
        closing.start();
        QEvent close(QEvent::Close);
        // The Close event sent to the parent is expected to end the check within 3 s, without a
        // box and without a launch.
        QCoreApplication::sendEvent(&window, &close);
        waitFor(*module, 3000);
        EXPECT_FALSE(module->checking()) << mode.constData();
        EXPECT_LT(closing.elapsed(), 3000);
        EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.texts.join(" / ").toStdString();
        EXPECT_TRUE(launches.isEmpty());
    }
}

TEST_F(UpdateCheckTest, UnreadableVersionStopsChecks)
{
    TestSupport::Peer peer(QStringLiteral("update_server.py"), {"--reply", reply});
    const QString service = QStringLiteral("http://127.0.0.1:%1/demo/update.php?p=quillora").arg(peer.port());
    setReply("[2.1|http://h/q]");
    // An empty program version makes the check fail before any question, with an error box, and
    // leaves the module stopped.
    version.clear();
    auto module = check(service, false);
    ASSERT_EQ(boxes.texts, QStringList{QStringLiteral("Unable to read application version! ")});
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Error in checking update"));
    EXPECT_TRUE(module->stopped());
}

TEST_F(UpdateCheckTest, FailedRequestOnlyReportedFromMenu)
{
    const QString service = QStringLiteral("http://127.0.0.1:%1/demo/update.php?p=quillora").arg(TestSupport::unusedPort());
    // A connection failure in the start-up variant shows nothing but still stops the module.
    auto silent = check(service, false);
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_TRUE(silent->stopped());

    auto menu = check(service, true);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(
        QStringLiteral("Unable to check updates of the application due to the following error: ")));
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral("\r\n\r\nPlease, check your internet connection")));
    EXPECT_TRUE(menu->stopped());

    // An error status is a failed request too, not a reply.
    TestSupport::Peer peer(QStringLiteral("update_server.py"), {"--reply", reply});
    boxes.clear();
    auto missing = check(QStringLiteral("http://127.0.0.1:%1/demo/update.php?p=quillora").arg(peer.port()), true);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("404")));
    EXPECT_TRUE(launches.isEmpty());
}

TEST_F(UpdateCheckTest, ServiceOverHttps)
{
    const auto &certs = TestSupport::certificates();
    // Points the CA file setting at the test certificates, so the HTTPS request to the peer can
    // succeed.
    Settings::set(NetSettings::CaFile, certs.caFile);
    TestSupport::Peer peer(QStringLiteral("update_server.py"),
                           {"--reply", reply, "--cert", certs.serverCert, "--key", certs.serverKey});
    setReply("[2.0.0.0|https://127.0.0.1:9/q]");
    check(QStringLiteral("https://127.0.0.1:%1/demo/update.php?p=quillora").arg(peer.port()));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("No updates available!")});
}

TEST_F(UpdateCheckTest, TimersRunOneCheck)
{
    TestSupport::Peer peer(QStringLiteral("update_server.py"), {"--reply", reply});
    setReply("[2.0.0.0|http://h/q]");
    TDMCheckUpdate module(
        nullptr, environment(), QStringLiteral("http://127.0.0.1:%1/demo/update.php?p=quillora").arg(peer.port()),
        QStringLiteral("Updating Quillora..."), QStringLiteral("/opt/quillora/quillora"), -1, true, true, QString(), true);
    // Construction alone arms TimerStart for 3000 ms. The loop below waits up to 6 s for it to
    // fire.
    EXPECT_TRUE(module.TimerStart.isActive());
    EXPECT_EQ(module.TimerStart.interval(), 3000);
    QEventLoop loop;
    bool fired = false;
    QObject::connect(&module.TimerStart, &QTimer::timeout, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(6000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(fired);
    waitFor(module);
    // After one check, neither timer is active and only the "no updates" box was shown.
    EXPECT_FALSE(module.TimerStart.isActive());
    EXPECT_FALSE(module.TimerCheck.isActive());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("No updates available!")});

    // The plain module never checks.
    TDMCheckUpdate idle;
    EXPECT_FALSE(idle.TimerStart.isActive());
}
