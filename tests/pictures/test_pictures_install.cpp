// The picture commands wired into the main window's post editor.
#include "Database.h"
#include "FtpPeer.h"
#include "InstallPictures.h"
#include "MainWindowHarness.h"
#include "PictureCommands.h"
#include "RecordingFeedback.h"
#include "THTMLed.h"
#include "TPostEditor.h"
#include "Ufftp.h"
#include "Ufftpimages.h"
#include "Uimgurl.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Boxes = TestSupport::RecordingFeedback;

TEST(InstallPictures, EditorCommandsAndButtonsReachThePictureCommands)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    Boxes boxes;
    QList<int> earlier;
    {
        TestSupport::MainWindowHarness harness(box, boxes, [&](TfMain &main) {
            // Handlers registered before keep the codes that are not pictures.
            for (int code = 1; code <= 5; ++code)
                main.postEditor->setEditorCommand(EditorCommand(code), [&earlier, code] { earlier << code; });
            installPictureCommands(main);
        });
        ASSERT_FALSE(harness.main->startupError());
        TPostEditor *editor = harness.main->postEditor;
        ASSERT_TRUE(editor->hasEditorCommand(EditorCommand::PictureByAddress));
        ASSERT_NE(fImgURL, nullptr);
        ASSERT_NE(fFtpImages, nullptr);

        for (int code : {3, 4, 5})
            editor->runEditorCommand(EditorCommand(code));
        EXPECT_EQ(earlier, (QList<int>{3, 4, 5}));

        // Picture by address: the dialog opens; cancelled, nothing changes.
        const QString before = editor->HTMLed2->DocumentHTML();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = fImgURL->isVisible();
            fImgURL->Button2->click();
        });
        editor->runEditorCommand(EditorCommand::PictureByAddress);
        EXPECT_TRUE(shown);
        EXPECT_EQ(editor->HTMLed2->DocumentHTML(), before);

        // The control's picture button opens the picture menu instead of its own action.
        ASSERT_TRUE(editor->HTMLed2->OnToolButtonClick);
        bool cancel = false;
        int index = THTMLed::PictureButton;
        editor->HTMLed2->OnToolButtonClick(editor->HTMLed2, QStringLiteral("Toolbar1"), index, QString(), cancel);
        EXPECT_TRUE(cancel);
        auto *menu = harness.main->findChild<QMenu *>(QStringLiteral("popupImg"));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        menu->hide();

        // The control's FTP errors go to the main window's boxes.
        ASSERT_TRUE(editor->HTMLed2->OnFTPError);
        editor->HTMLed2->OnFTPError(editor->HTMLed2, 2, QStringLiteral("refused"));
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("refused")});
        EXPECT_EQ(boxes.captions, QStringList{QStringLiteral("Error in FTP")});
        EXPECT_TRUE(harness.errors.isEmpty()) << harness.errorText().toStdString();
    }
    EXPECT_EQ(fImgURL, nullptr);
    EXPECT_EQ(fFtpImages, nullptr);
}

// A local picture asked for on the first post while the FTP server takes
// its time: moving to the second post meanwhile, the picture goes into
// neither (the status line says why) and saving the second post stores it
// as it was; a picture whose transfer ends on the post it was asked for goes
// into that post.
TEST(InstallPictures, APictureGoesOnlyIntoThePostItWasAskedFor)
{
    TestSupport::Sandbox box;
    QDir().mkpath(box.file(QStringLiteral("ftphome/img")));
    const QString picture = box.file(QStringLiteral("sunset.png"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2000, 'p'));
    }
    TestSupport::FtpPeer slow(box.file(QStringLiteral("ftphome")), QStringLiteral("pictures"), QStringLiteral("pw"),
                              {QStringLiteral("--greeting-delay"), QStringLiteral("1.5")});
    box.openDatabase();
    Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle, FTPHost, FTPPort, FTPUsername, "
                             "FTPPassword, FTPRemoteFolder, FTPFullURL) values ('BL', 'XMLRPC', 'Blog', '127.0.0.1', ?, "
                             "'pictures', 'pw', 'img', 'http://blog.test/img')"),
              {slow.port()})
        .exec();
    for (const char *body : {"<p>first</p>", "<p>second</p>"})
        Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status) values (1, 'T', ?, 'N')"),
                  {QLatin1String(body)})
            .exec();
    Boxes boxes;
    TestSupport::MainWindowHarness harness(box, boxes, installPictureCommands);
    ASSERT_FALSE(harness.main->startupError());
    TfMain &main = *harness.main;
    TfFtp transfer(&main);
    fFtp = &transfer;
    TPostEditor *editor = main.postEditor;
    main.ViewPosts->trigger();
    QSignalSpy ready(editor->HTMLed2, &THTMLed::pageReady);
    ASSERT_TRUE(editor->HTMLed2->isPageReady() || ready.wait(20000)) << "editing page did not load";
    ASSERT_TRUE(editor->HTMLed2->DocumentHTML().contains(QStringLiteral("first")));

    // The file dialog takes the picture; while the transfer runs, step is done.
    const auto pictureFor = [&](const std::function<void()> &step) {
        QTimer probe;
        bool chosen = false, stepped = false;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible() && !chosen) {
                    chosen = true;
                    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(picture);
                    QTimer::singleShot(0, dialog, [dialog] { QMetaObject::invokeMethod(dialog, "accept"); });
                }
            if (!stepped && transfer.isVisible() && transfer.statusText().startsWith(QLatin1String("Connecting"))) {
                stepped = true;
                step();
            }
        });
        probe.start(10);
        editor->runEditorCommand(EditorCommand::LocalPicture);
        EXPECT_TRUE(chosen);
        EXPECT_TRUE(stepped);
    };
    const auto storedBodies = [] {
        QStringList bodies;
        Db::Query q(QStringLiteral("select Body from articles order by Article_id"));
        q.exec();
        while (q.next())
            bodies << q.value(0).toString();
        return bodies;
    };

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    pictureFor([&] { editor->tbArticles.next(); });
    EXPECT_TRUE(QFile::exists(box.file(QStringLiteral("ftphome/img/sunset.png"))));
    // Nothing was handed to the editor.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(main.StatusBar1Panel0->text(), QLatin1String(PictureCommands::NotInsertedText));
    EXPECT_TRUE(editor->editorHtml().contains(QStringLiteral("second")));
    EXPECT_FALSE(editor->editorHtml().contains(QStringLiteral("<img"))) << editor->editorHtml().toStdString();
    editor->btnSavePostClick(editor->btnSavePost);
    editor->tbArticles.first();
    EXPECT_EQ(storedBodies(), (QStringList{QStringLiteral("<p>first</p>"), QStringLiteral("<p>second</p>")}));

    // Asked for and ended on the same post: it goes in.
    main.StatusBar1Panel0->clear();
    pictureFor([] {});
    EXPECT_TRUE(main.StatusBar1Panel0->text().isEmpty());
    // The page takes the paste; the post's text, read as a save reads it,
    // holds the picture.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return editor->editorHtml().contains(QStringLiteral("src=\"http://blog.test/img/sunset.png\"")); }, 10000))
        << editor->editorHtml().toStdString();
    EXPECT_TRUE(editor->editorHtml().contains(QStringLiteral("first")));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    EXPECT_TRUE(harness.errors.isEmpty()) << harness.errorText().toStdString();
    fFtp = nullptr;
}

}
