// Both searches wired into the post editor of the main window.
#include "InstallSearches.h"
#include "MainWindowHarness.h"
#include "SearchLogic.h"
#include "Settings.h"
#include "TPostEditor.h"
#include "Uimportimg.h"
#include "Uimportvideo.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(InstallSearches, VideoCommandPastesTheElementAndOtherCodesChain)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    Settings::set(Search::VideoWatchPrefix, QStringLiteral("http://www.video.example/watch?v="));
    SilentFeedback boxes;
    QList<int> earlier;
    TestSupport::MainWindowHarness harness(box, boxes, [&](TfMain &main) {
        // Handlers for codes 1 to 5 are set before installSearches. Translation still reaches the
        // earlier handler (code 4), while the picture search and video commands reach none of
        // them.
        for (int code = 1; code <= 5; ++code)
            main.postEditor->setEditorCommand(EditorCommand(code), [&earlier, code] { earlier << code; });
        installSearches(main);
    });
    TfMain &main = *harness.main;
    ASSERT_FALSE(main.startupError());
    // Installing creates exactly one picture window and one video window as children of main.
    ASSERT_EQ(main.findChildren<TfImportImg *>().size(), 1);
    ASSERT_EQ(main.findChildren<TfImportVideo *>().size(), 1);
    TfImportVideo *videos = main.findChildren<TfImportVideo *>().first();
    TfImportImg *pictures = main.findChildren<TfImportImg *>().first();

    main.postEditor->runEditorCommand(EditorCommand::Translation);
    EXPECT_EQ(earlier, QList<int>{4});

    // Cancelled: nothing reaches the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The queued click runs once the command's window is up; a cancelled search leaves the
    // clipboard as it was.
    QTimer::singleShot(0, pictures, [pictures] { pictures->btnCancelClick(); });
    main.postEditor->runEditorCommand(EditorCommand::PictureSearch);
    EXPECT_EQ(QApplication::clipboard()->text(), QLatin1String("before"));

    QTimer::singleShot(0, videos, [videos] {
        videos->eVideoLink->setText(QStringLiteral("http://www.video.example/watch?v=abc"));
        videos->AdvGlowButton1Click();
    });
    main.postEditor->runEditorCommand(EditorCommand::Video);
    // With VideoWatchPrefix set, watch?v=abc becomes /v/abc in a 425 by 350 embed placed on the
    // clipboard as HTML.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->html(),
              QLatin1String("<embed src=\"http://www.video.example/v/abc\" width=\"425\" height=\"350\" "
                            "type=\"application/x-shockwave-flash\"/>"));
    EXPECT_EQ(earlier, QList<int>{4});
    EXPECT_TRUE(harness.errors.isEmpty()) << harness.errorText().toStdString();
}

}
