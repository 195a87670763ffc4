/*
 * Checks the About dialog. The fixture points the two site-address settings at test hosts and
 * swaps the shell's opener for one that records each address it is given. TearDown restores the
 * previous opener. One test reads the fixed layout, then runs the dialog modally twice to show
 * that each showing reads the settings again. The other test clicks the labels and checks which
 * ones open a site.
 */
#include "Uabout.h"

#include "Settings.h"
#include "Shell.h"
#include "TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class About : public testing::Test {
protected:
    void SetUp() override
    {
        Settings::set(Shell::HelpSiteUrl, QStringLiteral("http://product.example.test/"));
        Settings::set(Shell::MakerSiteUrl, QStringLiteral("http://maker.example.test/"));
        // setOpener returns the opener it replaces, and TearDown puts that opener back. The new
        // lambda captures this, so clicks append to this fixture's opened list.
        previous = Shell::setOpener([this](const QString &address) { opened << address; });
    }
    void TearDown() override { Shell::setOpener(std::move(previous)); }

    // Members are built in declaration order, so the sandbox exists before the dialog. The dialog
    // is built before SetUp writes the settings, which is why the addresses are only checked after
    // exec.
    TestSupport::Sandbox box{false};
    Shell::Opener previous;
    QStringList opened;
    TAboutBox about;
};

TEST_F(About, ShowingFillsTheVersionLineAndTheAddresses)
{
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about.size(), QSize(367, 311));
    EXPECT_EQ(about.ProductName->text(), QStringLiteral("Quillora"));
    EXPECT_TRUE(about.Version->font().bold());
    EXPECT_FALSE(about.ProgramIcon->pixmap().isNull());

    // A zero-delay timer fires once exec's event loop is running, so the click ends the modal run
    // instead of blocking the test forever.
    QTimer::singleShot(0, &about, [this] { about.OKButton->click(); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    // this release's version
    EXPECT_EQ(about.Version->text(), QStringLiteral("Zavo Version: 2.0.0.0"));
    EXPECT_TRUE(about.Label5->text().contains(QStringLiteral("http://product.example.test/")));
    EXPECT_TRUE(about.Label1->text().contains(QStringLiteral("http://maker.example.test/")));

    // Every showing reads the settings again.
    Settings::set(Shell::MakerSiteUrl, QStringLiteral("http://maker2.example.test/"));
    // This run is closed with the Return key instead of a click.
    QTimer::singleShot(0, &about, [this] { QTest::keyClick(&about, Qt::Key_Return); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    EXPECT_TRUE(about.Label1->text().contains(QStringLiteral("http://maker2.example.test/")));
}

TEST_F(About, LinksOpenTheTwoSites)
{
    about.show();
    QTest::mouseClick(about.Label5, Qt::LeftButton);
    QTest::mouseClick(about.Label1, Qt::LeftButton);
    // Version is clicked last so the expected list shows that a plain label adds nothing to
    // opened.
    QTest::mouseClick(about.Version, Qt::LeftButton);  // not a link
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("http://product.example.test/"), QStringLiteral("http://maker.example.test/")}));
    EXPECT_EQ(about.Label5->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(about.Label1->font().underline());
    about.hide();
}

}
