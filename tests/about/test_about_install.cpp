// The About box wired into the main window's "About..." command.
#include "InstallAbout.h"
#include "MainWindowHarness.h"
#include "Shell.h"
#include "Uabout.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(InstallAbout, MenuCommandShowsTheBox)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    SilentFeedback boxes;
    {
        // The harness builds the main window with installAbout, which sets the global AboutBox.
        // The check after this scope shows that AboutBox is back to null once the harness is gone.
        TestSupport::MainWindowHarness harness(box, boxes, installAbout);
        ASSERT_FALSE(harness.main->startupError());
        ASSERT_NE(AboutBox, nullptr);
        QAction *about = harness.main->findChild<QAction *>(QStringLiteral("About1"));
        ASSERT_NE(about, nullptr);

        QString shownVersion;
        bool modal = false;
        // trigger blocks inside the dialog's modal loop, so these reads run from a zero-delay
        // timer while the box is up. The OK click then ends the loop and lets trigger return.
        QTimer::singleShot(0, [&] {
            shownVersion = AboutBox->Version->text();
            modal = AboutBox->isModal();
            AboutBox->OKButton->click();
        });
        about->trigger();
        EXPECT_EQ(shownVersion, QStringLiteral("Zavo Version: ") + Shell::programVersion());
        EXPECT_TRUE(modal);
        EXPECT_FALSE(AboutBox->isVisible());
        EXPECT_TRUE(harness.errors.isEmpty()) << harness.errorText().toStdString();
    }
    EXPECT_EQ(AboutBox, nullptr);
}

}
