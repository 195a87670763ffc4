// The editor's picture commands over a real FTP peer: the clipboard
// hand-over, local pictures by FTP, the address dialog, the FTP picture
// picker behind the toolbar button and the picture menu.
#include "NetSettings.h"
#include "PictureCommands.h"

#include "Blogrecord.h"
#include "Copyhtml.h"
#include "Feedback.h"
#include "FtpPeer.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "THTMLed.h"
#include "TestSupport.h"
#include "Ufftp.h"
#include "Ufftpimages.h"
#include "Uimgurl.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using TestSupport::Peer;

namespace {

// The login the FTP peer accepts; the blog's FTP account is built from the same peer.
const QString User = QStringLiteral("pictures");
const QString Password = QStringLiteral("s3cret-pw");

using Boxes = TestSupport::RecordingFeedback;

// Runs action on the window once it is showing modally.
void whenModal(QWidget *window, std::function<void()> action)
{
    // Polls every 10 ms. Once the window is the active modal widget and visible, it stops,
    // schedules its own deletion and runs action, so action runs at most once.
    auto *probe = new QTimer;
    QObject::connect(probe, &QTimer::timeout, [probe, window, action] {
        if (QApplication::activeModalWidget() == window && window->isVisible()) {
            probe->deleteLater();
            probe->stop();
            action();
        }
    });
    probe->start(10);
}

class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sets the connect timeout setting to 5 before any transfer is attempted.
        Settings::set(NetSettings::ConnectTimeout, 5);
        QDir().mkpath(sandbox.file(QStringLiteral("home/img")));
        // Gives the server's img folder one file, whose name contains a space, for the picker to
        // list.
        QFile f(sandbox.file(QStringLiteral("home/img/on server.gif")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("GIF89a");
        f.close();
        QFile local(sandbox.file(QStringLiteral("my pic.png")));
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        // A 2000-byte local picture; the upload test checks the server copy against this size.
        local.write(QByteArray(2000, 'p'));
        peer = std::make_unique<TestSupport::FtpPeer>(sandbox.file(QStringLiteral("home")), User, Password);
        picker.setFeedback(&boxes);
        // Shortens the picker's Timer1 interval to 20.
        picker.Timer1->setInterval(20);
        address.setFeedback(&boxes);

        PictureHost host;
        host.owner = &owner;
        host.editor = &editor;
        host.feedback = &boxes;
        // The blog is built afresh on each call, so changing withFtp or fullUrl in the middle of a
        // test takes effect at the next command.
        host.currentBlog = [this] {
            auto blog = std::make_unique<BlogRecord>();
            if (withFtp)
                blog->ftpAccount = std::make_unique<FTPAccount>(peer->account(QStringLiteral("img"), fullUrl));
            return blog;
        };
        // Records the code of every command handed back to the host.
        host.runCommand = [this](EditorCommand command) { commandsRun << int(command); };
        // Counts each file dialog shown; an empty chosenFile stands for a cancelled dialog.
        host.choosePictureFile = [this] {
            ++dialogsShown;
            return chosenFile;
        };
        // Uploads go through the real transfer window with the account taken from the blog.
        host.upload = [this](const QString &file, const QString &name, const FTPAccount &account) {
            return transfer.UploadImage(file, name, account);
        };
        commands = std::make_unique<PictureCommands>(std::move(host), &address, &picker);
    }

    TestSupport::Sandbox sandbox{false};
    std::unique_ptr<TestSupport::FtpPeer> peer;
    Boxes boxes;
    QWidget owner;
    THTMLed editor;
    TfFtpImages picker;
    TfImgURL address;
    TfFtp transfer;
    std::unique_ptr<PictureCommands> commands;
    bool withFtp = true;
    QString fullUrl = QStringLiteral("http://blog.test/img");
    QString chosenFile;
    int dialogsShown = 0;
    QList<int> commandsRun;
};

TEST_F(PicturesTest, ClipboardCarriesTheHtmlFormatTextAndTextOnlyWhenGiven)
{
    // With a null plain text the clipboard holds only the "HTML Format" data, equal to
    // HtmlClip::formatText of the fragment, and no text.
    CopyHTMLToClipBoard(QString(), QStringLiteral("<b>x</b>"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(QStringLiteral("HTML Format")), HtmlClip::formatText(QStringLiteral("<b>x</b>")));
    EXPECT_FALSE(data->hasText());
    CopyHTMLToClipBoard(QStringLiteral("plain"), QStringLiteral("<i>y</i>"));
    // When plain text is given, it becomes the clipboard's text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("plain"));

    // The editor takes the fragment back without the header.
    CopyHTMLToClipBoard(QString(), QStringLiteral("<b>x</b>"));
    editor.paste_document();
    EXPECT_TRUE(editor.DocumentHTML().contains(QStringLiteral("<b>x</b>"))) << editor.DocumentHTML().toStdString();
    EXPECT_FALSE(editor.DocumentHTML().contains(QStringLiteral("Version")));
}

TEST_F(PicturesTest, LocalPictureIsUploadedAndInsertedUnderItsOwnName)
{
    chosenFile = sandbox.file(QStringLiteral("my pic.png"));
    // runCommand returns true for a command it handles. The upload keeps the file's name, space
    // included, and src joins fullUrl, "/" and that name.
    ASSERT_TRUE(commands->runCommand(EditorCommand::LocalPicture));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(QFileInfo(sandbox.file(QStringLiteral("home/img/my pic.png"))).size(), 2000);
    EXPECT_TRUE(editor.DocumentHTML().contains(QStringLiteral("src=\"http://blog.test/img/my pic.png\"")))
        << editor.DocumentHTML().toStdString();
}

TEST_F(PicturesTest, LocalPictureRefusals)
{
    withFtp = false;
    // Without an FTP account the command refuses before any file dialog, which leaves dialogsShown
    // at 0, and shows one box.
    commands->FromLocal1Click();
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(boxes.texts,
              QStringList{QStringLiteral("You cannot add local images because you have not configured an FTP "
                                         "account for this blog")});

    // A folder address that is no web address: nothing is uploaded.
    withFtp = true;
    // A folder address that is not a web address gives one box and no upload.
    fullUrl = QStringLiteral("javascript:alert(1)");
    chosenFile = sandbox.file(QStringLiteral("my pic.png"));
    boxes.texts.clear();
    commands->FromLocal1Click();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(sandbox.file(QStringLiteral("home/img/my pic.png"))));

    // Cancelling the file dialog, and a failed upload, insert nothing.
    fullUrl = QStringLiteral("http://blog.test/img");
    chosenFile.clear();
    commands->FromLocal1Click();
    // A file that does not exist makes the upload fail.
    chosenFile = sandbox.file(QStringLiteral("missing.png"));
    QTimer closer;
    bool failureShown = false;
    // Polls every 20 ms: it first dismisses the transfer's message box, and once that has been
    // seen it presses AdvGlowButton6 while the transfer window is visible.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The transfer window shows its own box, then waits for "Cancel".
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            failureShown = true;
            box->done(QMessageBox::Ok);
        } else if (failureShown && transfer.isVisible()) {
            transfer.AdvGlowButton6Click();
        }
    });
    closer.start(20);
    commands->FromLocal1Click();
    EXPECT_TRUE(failureShown);
    EXPECT_FALSE(editor.DocumentHTML().contains(QStringLiteral("<img")));
}

TEST_F(PicturesTest, AddressDialogChecksTheTypedAddress)
{
    // Refused: a scheme with no host, no scheme, javascript and ftp. Surrounding spaces are
    // trimmed, and an https address with an inner space is accepted.
    struct Case {
        const char *typed;
        bool accepted;
    } cases[] = {{"http://", false},
                 {"www.example.test/a.png", false},
                 {"javascript://x.test/%0Aalert(1)", false},
                 {"ftp://x.test/a.png", false},
                 {"  https://x.test/a b.png ", true}};
    for (const Case &c : cases) {
        boxes.texts.clear();
        address.eURL->setText(QString::fromLatin1(c.typed));
        bool accepted = false;
        QObject::connect(
            &address, &QDialog::accepted, &address, [&] { accepted = true; }, Qt::SingleShotConnection);
        // Button1 tries to accept; when the address is refused the dialog stays open, so Button2
        // closes it and exec returns.
        whenModal(&address, [&] {
            address.Button1->click();
            if (address.isVisible())
                address.Button2->click();
        });
        address.exec();
        EXPECT_EQ(accepted, c.accepted) << c.typed;
        EXPECT_EQ(boxes.texts.size(), c.accepted ? 0 : 1) << c.typed;
        if (!c.accepted) {
            EXPECT_EQ(boxes.texts.value(0), QStringLiteral("Please type a valid URL"));
        }
    }

    // Through the command: inserted as typed, escaped; cancel inserts nothing.
    address.eURL->setText(QStringLiteral(" http://x.test/a.png?q=\"1\" "));
    // The typed address is trimmed and its quotes are escaped as &quot; in the inserted HTML.
    whenModal(&address, [&] { address.Button1->click(); });
    ASSERT_TRUE(commands->runCommand(EditorCommand::PictureByAddress));
    EXPECT_TRUE(editor.DocumentHTML().contains(QStringLiteral("a.png?q=&quot;1&quot;")))
        << editor.DocumentHTML().toStdString();
    const QString before = editor.DocumentHTML();
    // Button2 cancels the dialog, so the document is unchanged.
    whenModal(&address, [&] { address.Button2->click(); });
    commands->runCommand(EditorCommand::PictureByAddress);
    EXPECT_EQ(editor.DocumentHTML(), before);
    EXPECT_EQ(address.eURL->text(), QStringLiteral(" http://x.test/a.png?q=\"1\" "));  // kept for next time
}

TEST_F(PicturesTest, ToolbarButtons)
{
    // 25: the FTP picture picker; the chosen file is inserted.
    bool cancel = false;
    int index = THTMLed::FtpPictureButton;
    QTimer chooser;
    // Waits until the picker is visible, no longer busy and listing the server's single file, then
    // selects row 0 and presses Select.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (picker.isVisible() && !picker.isBusy() && picker.grid->rowCount() == 1) {
            picker.grid->setCurrentCell(0, 0);
            picker.btnSelect->click();
        }
    });
    chooser.start(10);
    commands->HTMLed11ToolButtonClick(QStringLiteral("Toolbar1"), index, QString(), cancel);
    chooser.stop();
    // cancel comes back true when the command handles the button itself instead of the control.
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(editor.DocumentHTML().contains(QStringLiteral("src=\"http://blog.test/img/on server.gif\"")))
        << editor.DocumentHTML().toStdString();

    // 25 without an FTP account: the refusal, no picker.
    withFtp = false;
    cancel = false;
    commands->HTMLed11ToolButtonClick(QStringLiteral("Toolbar1"), index, QString(), cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(boxes.texts.size(), 1);

    // 24: the picture menu, whose "From Sources" runs the picture search command.
    cancel = false;
    index = THTMLed::PictureButton;
    commands->HTMLed11ToolButtonClick(QStringLiteral("Toolbar1"), index, QString(), cancel);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(commands->popupImg->isVisible());
    commands->popupImg->hide();
    QStringList items;
    for (QAction *a : commands->popupImg->actions())
        items << a->text() + QLatin1Char('|') + a->shortcut().toString();
    // A title item, a separator with empty text, then three entries with their shortcuts.
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("Insert Image|"), QStringLiteral("|"), QStringLiteral("From Local|Ctrl+J"),
                           QStringLiteral("From Sources|Ctrl+K"), QStringLiteral("Providing Link|Ctrl+U")}));
    // Action 3 is "From Sources", which sends command 3 back to the host.
    commands->popupImg->actions().at(3)->trigger();
    EXPECT_EQ(commandsRun, QList<int>{3});

    // Any other button keeps the control's own action; other codes are not ours.
    cancel = false;
    // Button 19 is not handled here, so cancel stays false and the control's own action runs.
    index = 19;
    commands->HTMLed11ToolButtonClick(QStringLiteral("Toolbar1"), index, QString(), cancel);
    EXPECT_FALSE(cancel);
    // runCommand returns false for each of these codes; even 3, which the menu passes on to the
    // host, is not handled by PictureCommands itself.
    for (int code : {0, 3, 4, 5, 6})
        EXPECT_FALSE(commands->runCommand(EditorCommand(code))) << code;
}

TEST_F(PicturesTest, FtpErrorOfTheControl)
{
    // The message given becomes the text of a single box captioned "Error in FTP".
    commands->HTMLed11FTPError(7, QStringLiteral("No FTP server"));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("No FTP server")});
    EXPECT_EQ(boxes.captions, QStringList{QStringLiteral("Error in FTP")});
}

}
