// The update check wired into the main window's menu command.
#include "Application.h"
#include "BoxRecorder.h"
#include "Database.h"
#include "Peer.h"
#include "Settings.h"
#include "Shell.h"
#include "TestSupport.h"
#include "UpdateCheck.h"
#include "Umain.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

// Wires the update check into the main window, triggers its menu command, and expects the "no
// updates" box. The peer reports the running program's own version.
TEST(InstallUpdateCheck, MenuCommandAsksTheService)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    // The opener is replaced by one that does nothing and restored at the end of the test.
    const auto previousOpener = Shell::setOpener([](const QString &) {});
    const QString reply = box.file(QStringLiteral("reply.txt"));
    {
        QFile f(reply);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The reply carries Shell::programVersion, so the server version equals the running one.
        f.write("[" + Shell::programVersion().toUtf8() + "|http://127.0.0.1:9/quillora]");
    }
    TestSupport::Peer peer(QStringLiteral("update_server.py"), {"--reply", reply});
    Settings::set(QString::fromLatin1(Settings::UpdateServiceUrl), QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));

    BoxRecorder boxes;
    {
        // The window lives in its own scope, so it is destroyed before the opener is restored and
        // the databases are closed.
        auto main = std::make_unique<TfMain>();
        installUpdateCheck(*main);
        // installUpdateCheck must set the checkForUpdates hook before the command can reach it.
        ASSERT_TRUE(main->hooks.checkForUpdates);
        main->setFeedback(&boxes);
        main->setLogFolder(box.path());
        main->show();
        ASSERT_FALSE(main->startupError());
        auto *command = main->findChild<QAction *>(QStringLiteral("CheckforUpdates1"));
        ASSERT_NE(command, nullptr);
        command->trigger();
        // The check runs 3 s later and reports the answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.texts().contains(QStringLiteral("No updates available!")); }, 10000))
            << boxes.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(main->isVisible());
    }
    Shell::setOpener(previousOpener);
    Db::closeAll();
}
