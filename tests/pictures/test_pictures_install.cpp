// The picture commands wired into the main window's post editor.
#include "InstallPictures.h"
#include "MainWindowHarness.h"
#include "PictureCommands.h"
#include "RecordingFeedback.h"
#include "THTMLed.h"
#include "TPostEditor.h"
#include "Ufftpimages.h"
#include "Uimgurl.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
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

}
