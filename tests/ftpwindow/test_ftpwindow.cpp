// The FTP transfer window over the pyftpdlib peer: what the user sees and
// that "Cancel" is taken while the upload runs.
#include "NetSettings.h"
#include "Ufftp.h"

#include "Blogrecord.h"
#include "FtpPeer.h"
#include "Peer.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using TestSupport::Peer;

namespace {

// The peer is started with these credentials; the failure test changes only the password in its
// own copy of the account, so the peer keeps expecting this one.
const QString User = QStringLiteral("pictures");
const QString Password = QStringLiteral("secret");

// Closes every message box that comes up and remembers its caption and text.
class BoxCloser {
public:
    // The timer polls every 20 ms for the active modal widget, so a box raised inside UploadImage
    // or TestAccount is closed without blocking the test.
    BoxCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Only a QMessageBox is recorded and closed; any other modal widget is left alone.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // Each entry is "caption: text", which is why the checks below expect the prefix
                // "Error: ".
                texts << box->windowTitle() + QStringLiteral(": ") + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// SetUp creates the images folder, starts the peer with that home and writes the picture that
// every upload sends.
class FtpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::set(NetSettings::ConnectTimeout, 5);
        // The account points at the "images" folder and stored() reads from it, so it must exist
        // before the peer starts.
        QDir().mkpath(sandbox.file(QStringLiteral("home/images")));
        peer = std::make_unique<TestSupport::FtpPeer>(sandbox.file(QStringLiteral("home")), User, Password);
        QFile f(sandbox.file(QStringLiteral("pic.png")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The size the upload test compares the stored copy against.
        f.write(QByteArray(300000, '\x89'));
    }

    FTPAccount account() const { return peer->account(QStringLiteral("images")); }
    QString stored(const QString &name) const { return sandbox.file(QStringLiteral("home/images/") + name); }

    TestSupport::Sandbox sandbox{false};
    std::unique_ptr<TestSupport::FtpPeer> peer;
    // Declared before window, so it exists when window takes it as parent and is destroyed after
    // window, which detaches itself from its parent as it goes.
    QWidget owner;
    TfFtp window{&owner};
};

TEST_F(FtpWindowTest, UploadShowsTheWindowAndClosesIt)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("fFtp"));
    EXPECT_EQ(window.size(), QSize(507, 67));
    bool seenOpen = false;
    QTimer probe;
    // UploadImage hides the window again before it returns, so a 1 ms probe records whether the
    // window was ever shown while it ran.
    QObject::connect(&probe, &QTimer::timeout, [&] { seenOpen = seenOpen || window.isVisible(); });
    probe.start(1);
    EXPECT_TRUE(window.UploadImage(sandbox.file(QStringLiteral("pic.png")), QStringLiteral("up.png"), account()));
    EXPECT_TRUE(seenOpen);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(QFileInfo(stored(QStringLiteral("up.png"))).size(), 300000);
}

TEST_F(FtpWindowTest, FailureKeepsTheErrorLineUntilCancel)
{
    BoxCloser boxes;
    FTPAccount a = account();
    a.FTPPassword = QStringLiteral("wrong");
    // A wrong password makes UploadImage return false and raise exactly one box.
    EXPECT_FALSE(window.UploadImage(sandbox.file(QStringLiteral("pic.png")), QStringLiteral("no.png"), a));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("Error: An Error occurred in trasfering the image via ftp:")));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.statusText(), QStringLiteral("An Error occurred in trasfering the image via ftp"));
    // The button named AdvGlowButton6 acts as Cancel: the window stays visible with the error line
    // until it is clicked.
    window.findChild<QPushButton *>(QStringLiteral("AdvGlowButton6"))->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(QFileInfo::exists(stored(QStringLiteral("no.png"))));
}

TEST_F(FtpWindowTest, CancelIsTakenWhileTheUploadRuns)
{
    // A server that takes 4 s to greet: "Cancel" comes while the client waits
    // for it, from the events that run while the network works.
    Peer slow(QStringLiteral("ftp_server.py"),
              {QStringLiteral("--user"), User, QStringLiteral("--password"), Password, QStringLiteral("--home"),
               sandbox.file(QStringLiteral("home")), QStringLiteral("--greeting-delay"), QStringLiteral("4")});
    FTPAccount a = account();
    // Only the port changes, so the slow peer is reached with the same user, password and folder.
    a.FTPPort = slow.port();
    BoxCloser boxes;
    QString lineAtCancel;
    // The click comes at 300 ms, during the 4 s greeting delay, and reaches the window through the
    // events processed while the network waits.
    QTimer::singleShot(300, [&] {
        lineAtCancel = window.statusText();
        window.findChild<QPushButton *>(QStringLiteral("AdvGlowButton6"))->click();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(window.UploadImage(sandbox.file(QStringLiteral("pic.png")), QStringLiteral("cancelled.png"), a));
    // Under 3 s proves the click ended the wait rather than the greeting arriving.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(lineAtCancel.startsWith(QStringLiteral("Connecting to 127.0.0.1"))) << lineAtCancel.toStdString();
    EXPECT_TRUE(window.stopRequested());
    EXPECT_FALSE(window.isVisible());
    // A cancelled upload raises no box and stores no file.
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(stored(QStringLiteral("cancelled.png"))));
}

// TestAccount reports into the label it is given and does not leave the window shown; a missing
// folder gives "ERROR!" and one box.
TEST_F(FtpWindowTest, AccountTestWritesIntoTheCallersLabel)
{
    QLabel label;
    EXPECT_TRUE(
        window.TestAccount(QStringLiteral("127.0.0.1"), peer->port(), User, Password, QStringLiteral("images"), &label));
    EXPECT_EQ(label.text(), QStringLiteral("Checking directory...[OK]"));
    EXPECT_FALSE(window.isVisible());

    BoxCloser boxes;
    EXPECT_FALSE(
        window.TestAccount(QStringLiteral("127.0.0.1"), peer->port(), User, Password, QStringLiteral("missing"), &label));
    EXPECT_EQ(label.text(), QStringLiteral("ERROR!"));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("Error: An Error occurred in testing your FTP account: ")));
}

}  // namespace
