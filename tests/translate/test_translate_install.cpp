// The translate command wired into the main window.
#include "Application.h"
#include "Database.h"
#include "InstallTranslation.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "Shell.h"
#include "TestSupport.h"
#include "THTMLed.h"
#include "Translation.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(InstallTranslation, CtrlYAndButtonTranslateOtherCodesGoOn)
{
    // The sandbox holds the database. Peer starts translate_server.py, and the service URL setting
    // is pointed at its port.
    TestSupport::Sandbox box;
    box.openDatabase();
    TestSupport::Peer peer(QStringLiteral("translate_server.py"), {});
    Settings::set(Translation::ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));
    QStringList errors;
    // Error boxes are collected instead of shown, and the shell opener does nothing. Both previous
    // handlers are restored at the end.
    const auto previousBox = ExceptionBox::setShower([&](const QString &m) { errors << m; });
    const auto previousOpener = Shell::setOpener([](const QString &) {});
    // One blog and one article in it, titled "Hello" with the body "<p>Hi.</p>".
    Db::Query q(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('BL', 'My blog', 'EMAIL')"));
    q.exec();
    Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status) values (?, 'Hello', '<p>Hi.</p>', 'N')"),
              {q.lastInsertId()})
        .exec();

    TestSupport::RecordingFeedback boxes;
    {
        auto main = std::make_unique<TfMain>();
        QList<int> earlier;
        // Editor commands 1 to 5 are registered before installTranslation. The checks below show
        // that they still run, and that the translation command does not reach them.
        for (int code = 1; code <= 5; ++code)
            main->postEditor->setEditorCommand(EditorCommand(code), [&earlier, code] { earlier << code; });
        installTranslation(*main);
        main->setFeedback(&boxes);
        main->setLogFolder(box.path());
        main->show();
        ASSERT_FALSE(main->startupError());
        ASSERT_NE(fTranslation, nullptr);
        TPostEditor &editor = *main->postEditor;
        EXPECT_EQ(editor.btnTranslate->toolTip(), QStringLiteral("Translate the current text (CTRL+Y)"));

        editor.runEditorCommand(EditorCommand::Video);
        editor.runEditorCommand(EditorCommand::LocalPicture);
        EXPECT_EQ(earlier, (QList<int>{5, 1}));

        // Ctrl+Y: translate and keep.
        QTimer::singleShot(0, [] {
            // Queued before the command runs, so it fires from the event loop once the translation
            // window is open; it splits, then keeps.
            fTranslation->btnSplitClick();
            fTranslation->btnKeepClick();
        });
        editor.runEditorCommand(TranslationCommand::Code);
        EXPECT_EQ(earlier, (QList<int>{5, 1}));
        // The kept translation carries the server's "[es] " prefix in both the title and the body.
        EXPECT_EQ(editor.tbArticles.text(QStringLiteral("Title")), QStringLiteral("[es] Hello"));
        EXPECT_TRUE(editor.HTMLed2->DocumentHTML().contains(QStringLiteral("[es] Hi.")));

        // The button opens the same window; closing it changes nothing.
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = fTranslation->isVisible();
            // Rejecting the window keeps nothing, so the title stays as the earlier keep left it.
            fTranslation->reject();
        });
        editor.btnTranslate->click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(editor.tbArticles.text(QStringLiteral("Title")), QStringLiteral("[es] Hello"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }
    // Destroying the main window clears fTranslation.
    EXPECT_EQ(fTranslation, nullptr);
    Shell::setOpener(previousOpener);
    ExceptionBox::setShower(previousBox);
    Db::closeAll();
}

}  // namespace
