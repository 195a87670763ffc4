// The update check wired into the main window's menu command.
#include "Application.h"
#include "Database.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "Shell.h"
#include "TestSupport.h"
#include "CheckUpdate.h"
#include "InstallUpdateCheck.h"
#include "Umain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Writes text as the whole of the file at path; false when it cannot.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The main window with the update check installed, shown.
std::unique_ptr<TfMain> shownMain(const TestSupport::Sandbox &box, Feedback &boxes)
{
    auto main = std::make_unique<TfMain>();
    installUpdateCheck(*main);
    main->setFeedback(&boxes);
    main->setLogFolder(box.path());
    main->show();
    EXPECT_FALSE(main->startupError());
    return main;
}

class InstallUpdateCheck : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }

    // Starts the update service on loopback with a file of the sandbox
    // holding text after option (--reply or --answers), and makes it the
    // program's service.
    void serve(const char *option, const QString &fileName, const QByteArray &text)
    {
        const QString file = box.file(fileName);
        ASSERT_TRUE(writeFile(file, text));
        peer = std::make_unique<TestSupport::Peer>(QStringLiteral("update_server.py"),
                                                   QStringList{QString::fromLatin1(option), file});
        Settings::set(TDMCheckUpdate::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(peer->port()));
    }

    TestSupport::Sandbox box;
    std::unique_ptr<TestSupport::Peer> peer;
};
}

TEST_F(InstallUpdateCheck, MenuCommandAsksTheService)
{
    const auto previousOpener = Shell::setOpener([](const QString &) {});
    ASSERT_NO_FATAL_FAILURE(serve("--reply", QStringLiteral("reply.txt"),
                                  "[" + Shell::programVersion().toUtf8() + "|http://127.0.0.1:9/quillora]"));

    TestSupport::RecordingFeedback boxes;
    {
        auto main = shownMain(box, boxes);
        ASSERT_TRUE(main->hooks.checkForUpdates);
        auto *command = main->findChild<QAction *>(QStringLiteral("CheckforUpdates1"));
        ASSERT_NE(command, nullptr);
        command->trigger();
        // The check runs 3 s later and reports the answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.texts.contains(QStringLiteral("No updates available!")); }, 10000))
            << boxes.texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(main->isVisible());
    }
    Shell::setOpener(previousOpener);
    Db::closeAll();
}

TEST_F(InstallUpdateCheck, StartUpCheckWaitsThreeSecondsFromTheFirstShowing)
{
    Settings::set(TDMCheckUpdate::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::unusedPort()));
    TestSupport::RecordingFeedback boxes;
    {
        auto main = shownMain(box, boxes);
        // The check exists from the showing on and its own timer is the only wait.
        const auto checks = main->findChildren<TDMCheckUpdate *>();
        ASSERT_EQ(checks.size(), 1);
        EXPECT_TRUE(checks[0]->TimerStart.isActive());
        EXPECT_EQ(checks[0]->TimerStart.interval(), 3000);
    }
    Db::closeAll();
}

TEST_F(InstallUpdateCheck, UpdaterThatCannotStartKeepsTheMainWindow)
{
    // The check as installed starts the updater from this program's folder,
    // where there is none.
    ASSERT_NO_FATAL_FAILURE(serve("--reply", QStringLiteral("reply.txt"), "[9.9.9.9|http://127.0.0.1:9/quillora]"));
    ASSERT_FALSE(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/update")));

    TestSupport::RecordingFeedback boxes;  // Yes to the update
    {
        auto main = shownMain(box, boxes);
        main->findChild<QAction *>(QStringLiteral("CheckforUpdates1"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.boxes.size() >= 2; }, 10000))
            << boxes.texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Attention: updates available"));
        EXPECT_EQ(boxes.boxes[1].caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes.boxes[1].text,
                  QStringLiteral("Unable to start the updater ") + QCoreApplication::applicationDirPath()
                      + QStringLiteral("/update\r\n\r\nThe application has not been updated."));
        QTest::qWait(100);
        EXPECT_TRUE(main->isVisible());
    }
    Db::closeAll();
}

TEST_F(InstallUpdateCheck, AnUnusableOfferIsExplainedFromTheStartUpCheckAndTheMenu)
{
    // An address holding "|" cannot reach the updater: both checks say so
    // and name it, and no question is asked.
    ASSERT_NO_FATAL_FAILURE(serve("--reply", QStringLiteral("reply.txt"), "[9.9.9.9|http://127.0.0.1:9/quillora|2]"));
    const QString expected = QStringLiteral("The offered update cannot be installed. The download address of the update "
                                            "holds a \"|\":\r\n\r\nhttp://127.0.0.1:9/quillora|2");
    TestSupport::RecordingFeedback boxes;
    {
        auto main = shownMain(box, boxes);
        // The start-up check, 3 s after the showing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.isEmpty(); }, 10000));
        ASSERT_EQ(boxes.boxes.size(), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes.boxes[0].text, expected);

        boxes.clear();
        main->findChild<QAction *>(QStringLiteral("CheckforUpdates1"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.isEmpty(); }, 10000));
        QTest::qWait(100);
        ASSERT_EQ(boxes.boxes.size(), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(boxes.boxes[0].text, expected);
        EXPECT_TRUE(main->isVisible());
    }
    Db::closeAll();
}

TEST_F(InstallUpdateCheck, ASilentServiceNeverHoldsTheWindow)
{
    // The start-up check against a service that takes the request and never
    // answers: the window keeps answering, and closing it ends the check.
    ASSERT_NO_FATAL_FAILURE(serve("--answers", QStringLiteral("answers.json"), R"({"/demo/update.php": {"silent": true}})"));
    TestSupport::RecordingFeedback boxes;
    auto main = shownMain(box, boxes);
    const auto checks = main->findChildren<TDMCheckUpdate *>();
    ASSERT_EQ(checks.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks[0]->checking(); }, 10000));
    // A timer of the window's thread fires again and again while the check
    // is still waiting.
    EXPECT_GE(TestSupport::ticksWhile([&] { return checks[0]->checking(); }, 50, 20000), 10);
    EXPECT_TRUE(checks[0]->checking());
    QElapsedTimer closing;
    closing.start();
    main->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !checks[0]->checking(); }, 3000));
    EXPECT_LT(closing.elapsed(), 3000);
    EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    main.reset();
    Db::closeAll();
}
