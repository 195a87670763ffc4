// FTP upload and account test against the pyftpdlib peer of
// tests/fixtures/ftp_server.py.
#include "FtpClient.h"
#include "FtpTransfer.h"

#include "Blogrecord.h"
#include "Feedback.h"
#include "FtpPeer.h"
#include "NetSettings.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using TestSupport::Peer;
using TestSupport::RecordingFeedback;

namespace {

// Login name shared by the peer's account, the transfer's accounts and the raw client's FtpServer,
// so every login in these tests uses one credential pair.
const QString User = QStringLiteral("pictures");
// The password holds an at sign, a colon, a space and a hash, which all mean something in a URL.
// Each successful login below therefore shows they reach the server as given.
const QString Password = QStringLiteral("p@ss:word #1");

// Every byte value, CR LF pairs, lone CR and LF, and a run long enough for
// several reads of the transfer.
QByteArray binaryContent()
{
    // Builds 256 + 19 + 200000 + 2 = 200277 bytes. The first loop gives every byte value once,
    // then a 19-byte run of CR LF pairs and lone CR and LF. Because 7 and 256 share no factor, (i
    // * 7) % 256 cycles through all byte values every 256 steps.
    QByteArray data;
    for (int i = 0; i < 256; ++i)
        data.append(char(i));
    // Appending a string literal stops at its terminating NUL; this literal has no embedded NUL,
    // so all 19 bytes are added.
    data.append("\r\n\r\nline\rmore\nend\r\n");
    for (int i = 0; i < 200000; ++i)
        data.append(char((i * 7) % 256));
    data.append("\r\n");
    return data;
}

class FtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both time-outs are five seconds, which bounds how long a failing step can wait;
        // TestAccountFailures expects each failure in under 5000 ms.
        Settings::set(NetSettings::ConnectTimeout, 5);
        Settings::set(NetSettings::TransferTimeout, 5);
        // The folders must exist before the peer starts serving this home. "my pics #1" holds a
        // space and a hash so that folder names are tested as literally as file names.
        QDir().mkpath(home() + QStringLiteral("/images"));
        QDir().mkpath(home() + QStringLiteral("/my pics #1"));
        // The peer serves home() directly, so a remote path like "images/x.png" is the file
        // remote("images/x.png") on disk.
        peer = std::make_unique<TestSupport::FtpPeer>(home(), User, Password);
        // Counts the window being shown and closed. A good upload must show it once and close it
        // once, while a failed one must leave closed at 0.
        transfer.showWindow = [this] { ++shown; };
        transfer.closeWindow = [this] { ++closed; };
    }

    // remote() maps a path on the FTP side to its file in the sandbox. This is how tests read back
    // exactly what the server stored.
    QString home() const { return sandbox.file(QStringLiteral("ftp-home")); }
    QString remote(const QString &relative) const { return home() + QLatin1Char('/') + relative; }

    // Writes the content under the given name in the sandbox and returns its path. A second call
    // with the same name overwrites the earlier file, and an open failure is recorded but does not
    // stop the test.
    QString localFile(const QByteArray &content, const QString &name = QStringLiteral("picture.png")) const
    {
        const QString path = sandbox.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // The account points at the given remote folder, relative to the FTP root unless it starts
    // with a slash. The URL argument is the same for all tests.
    FTPAccount account(const QString &folder = QStringLiteral("images")) const
    {
        return peer->account(folder, QStringLiteral("http://127.0.0.1/images"));
    }

    // Every file below the FTP home folder, relative to it.
    QStringList storedFiles() const
    {
        // Looks only one level deep: files in home and files in its immediate subfolders, the
        // latter named "folder/file". A file two folders down would not be listed.
        QStringList files;
        const QDir root(home());
        for (const QString &f : root.entryList(QDir::Files))
            files << f;
        for (const QString &d : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &f : QDir(root.filePath(d)).entryList(QDir::Files))
                files << d + QLatin1Char('/') + f;
        return files;
    }

    // window is declared before transfer because members are built in declaration order, and
    // transfer takes window by reference when it is built.
    TestSupport::Sandbox sandbox{false};
    std::unique_ptr<TestSupport::FtpPeer> peer;
    RecordingFeedback window;
    FtpTransfer transfer{window};
    int shown = 0;
    int closed = 0;
};

TEST_F(FtpTest, UploadArrivesByteForByteAndReplaces)
{
    const QByteArray content = binaryContent();
    qint64 sent = 0;
    // Records the last "done" value; every call must report the full size as total, 200277 bytes
    // here.
    transfer.progress = [&](qint64 done, qint64 total) {
        sent = done;
        EXPECT_EQ(total, content.size());
    };
    ASSERT_TRUE(transfer.UploadImage(localFile(content), QStringLiteral("photo.png"), account()));
    // The last progress call reports the whole file, so sent equals 200277.
    EXPECT_EQ(sent, content.size());
    // Cleared before the next uploads, whose totals ("short", "own") would fail the size check in
    // the lambda.
    transfer.progress = nullptr;
    QFile stored(remote(QStringLiteral("images/photo.png")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // An exact byte match, including lone CR, lone LF and all byte values, shows no line-ending
    // conversion took place.
    EXPECT_TRUE(stored.readAll() == content);
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join(QLatin1Char('\n')).toStdString();
    // One successful upload shows the window once and closes it once, and leaves the transfer
    // idle.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(transfer.busy());

    // The same name again replaces the file; an empty name keeps the local one.
    ASSERT_TRUE(transfer.UploadImage(localFile("short"), QStringLiteral("photo.png"), account()));
    EXPECT_EQ(TestSupport::readFile(remote(QStringLiteral("images/photo.png"))), QStringLiteral("short"));
    // A null remote name uploads under the local file's own name, "own name.jpg", space included.
    ASSERT_TRUE(transfer.UploadImage(localFile("own", QStringLiteral("own name.jpg")), QString(), account()));
    EXPECT_EQ(TestSupport::readFile(remote(QStringLiteral("images/own name.jpg"))), QStringLiteral("own"));
}

TEST_F(FtpTest, NamesAreTakenLiterallyAndCannotLeaveTheFolder)
{
    // Characters that mean something in a URL are only characters of the name.
    const QString odd = QStringLiteral("a#b?c=d%20e f;type=a.png");
    // Hash, question mark, equals, "%20", space and ";type=a" must all end up in the stored name
    // unchanged, in a folder whose own name has a space and a hash.
    ASSERT_TRUE(transfer.UploadImage(localFile("x\r\ny"), odd, account(QStringLiteral("my pics #1"))))
        << window.messages.join(QLatin1Char('\n')).toStdString();
    QFile stored(remote(QStringLiteral("my pics #1/") + odd));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == QByteArray("x\r\ny"));  // ";type=a" did not switch to ASCII

    // An absolute folder starts at the account's root.
    ASSERT_TRUE(transfer.UploadImage(localFile("abs"), QStringLiteral("abs.png"), account(QStringLiteral("/images"))));
    EXPECT_EQ(TestSupport::readFile(remote(QStringLiteral("images/abs.png"))), QStringLiteral("abs"));

    // Snapshot taken before the bad names. The final comparison shows nothing was added or
    // removed, including abs.png, which the CR LF names try to delete.
    const QStringList before = storedFiles();
    // A parent reference, "..", forward and back slashes, and a name carrying a second command
    // line: each must be refused.
    for (const QString &bad : {QStringLiteral("../escape.png"), QStringLiteral(".."), QStringLiteral("sub/x.png"),
                               QStringLiteral("sub\\x.png"), QStringLiteral("x.png\r\nDELE abs.png")}) {
        // Cleared per name so the size check counts only this name's message.
        window.messages.clear();
        EXPECT_FALSE(transfer.UploadImage(localFile("bad"), bad, account())) << bad.toStdString();
        // Exactly one message, and its text must match the fixed prefix character for character,
        // as written.
        ASSERT_EQ(window.messages.size(), 1);
        EXPECT_TRUE(
            window.messages[0].startsWith(QStringLiteral("Error: An Error occurred in trasfering the image via ftp:")));
    }
    // A folder with a line break cannot carry a second command either.
    EXPECT_FALSE(
        transfer.UploadImage(localFile("bad"), QStringLiteral("y.png"), account(QStringLiteral("images\r\nDELE abs.png"))));
    EXPECT_EQ(storedFiles(), before);
}

// The failures of an upload: one box, the error line stays in the window,
// which is not closed, and nothing is stored.
TEST_F(FtpTest, FailedUploadsShowOneBoxAndKeepTheWindow)
{
    // change edits a copy of a good account, and inMessage is a substring expected in the error
    // box, compared case-insensitively.
    struct Case {
        const char *what;
        std::function<void(FTPAccount &)> change;
        const char *inMessage;
    };
    const Case cases[] = {
        {"wrong password", [](FTPAccount &a) { a.FTPPassword = QStringLiteral("wrong"); }, "530"},
        {"missing folder", [](FTPAccount &a) { a.FTPRemoteFolder = QStringLiteral("no/such/folder"); }, "no/such/folder"},
        {"refused connection", [](FTPAccount &a) { a.FTPPort = TestSupport::unusedPort(); }, "refused"},
        {"bad host", [](FTPAccount &a) { a.FTPHost = QStringLiteral("127.0.0.1/evil"); }, "not a valid host"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Messages, statuses and the close count are reset per case, so each assertion sees only
        // this case. shown is not reset or checked here.
        window.messages.clear();
        window.statuses.clear();
        closed = 0;
        FTPAccount a = account();
        c.change(a);
        EXPECT_FALSE(transfer.UploadImage(localFile("data"), QStringLiteral("never.png"), a));
        ASSERT_EQ(window.messages.size(), 1);
        EXPECT_TRUE(
            window.messages[0].startsWith(QStringLiteral("Error: An Error occurred in trasfering the image via ftp:")))
            << window.messages[0].toStdString();
        EXPECT_TRUE(window.messages[0].contains(QLatin1String(c.inMessage), Qt::CaseInsensitive))
            << window.messages[0].toStdString();
        // The status line keeps the error text without the "Error: " prefix the box adds.
        EXPECT_EQ(window.statuses.last(), QStringLiteral("An Error occurred in trasfering the image via ftp"));
        EXPECT_EQ(closed, 0);
    }
    // After all four failures nothing is stored. "no" not existing shows the missing
    // "no/such/folder" was not created by the upload.
    EXPECT_TRUE(storedFiles().isEmpty()) << storedFiles().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(QDir(remote(QStringLiteral("no"))).exists());  // no folder was made

    // A missing local file is a failure of its own.
    window.messages.clear();
    // A local path that does not exist also gives exactly one box, which names the file.
    EXPECT_FALSE(transfer.UploadImage(sandbox.file(QStringLiteral("missing.png")), QString(), account()));
    ASSERT_EQ(window.messages.size(), 1);
    EXPECT_TRUE(window.messages[0].contains(QStringLiteral("missing.png")));
}

TEST_F(FtpTest, CancelWhileConnectingStoresNothingAndSaysNothing)
{
    // Cancels from inside the status callback as soon as the "Connecting" status is shown, before
    // any data is sent.
    window.onStatus = [this](const QString &text) {
        if (text.startsWith(QStringLiteral("Connecting")))
            transfer.cancel();
    };
    EXPECT_FALSE(transfer.UploadImage(localFile(binaryContent()), QStringLiteral("cancelled.png"), account()));
    EXPECT_TRUE(window.messages.isEmpty());
    // At least one close is expected, not exactly one.
    EXPECT_GE(closed, 1);
    EXPECT_TRUE(storedFiles().isEmpty());

    // The next upload starts afresh.
    window.onStatus = nullptr;
    EXPECT_TRUE(transfer.UploadImage(localFile("ok"), QStringLiteral("after.png"), account()));
}

TEST_F(FtpTest, CancelDuringTheTransferIsSilent)
{
    // A step that is running when "Cancel" comes is aborted, and the upload
    // ends without a box.
    window.onStatus = [this](const QString &text) {
        if (text.startsWith(QStringLiteral("Uploading")))
            transfer.runStep = [this](const std::function<void()> &step) {
                transfer.cancel();  // pressed just as the transfer starts
                step();
            };
    };
    EXPECT_FALSE(transfer.UploadImage(localFile(binaryContent()), QStringLiteral("aborted.png"), account()));
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FtpTest, TestAccountSucceedsAndReportsEachStep)
{
    RecordingFeedback label;
    EXPECT_TRUE(
        transfer.TestAccount(QStringLiteral("127.0.0.1"), peer->port(), User, Password, QStringLiteral("images"), label));
    // The four statuses in order: each step is announced, then repeated with "[OK]".
    EXPECT_EQ(label.statuses,
              (QStringList{QStringLiteral("Connecting to your FTP account..."),
                           QStringLiteral("Connecting to your FTP account...[OK]"), QStringLiteral("Checking directory..."),
                           QStringLiteral("Checking directory...[OK]")}));
    EXPECT_TRUE(window.messages.isEmpty());
    // TestAccount reports through the label it is given and never opens the transfer window.
    EXPECT_EQ(shown, 0);  // the window itself is not shown

    // A port above 65535 keeps its low 16 bits; an earlier "Cancel" does not stop the test.
    transfer.cancel();
    // Only the low 16 bits of the port are used, so for example 2121 + 65536 = 67657 reaches port
    // 2121 again. The folder is absolute and holds a space and a hash.
    EXPECT_TRUE(transfer.TestAccount(QStringLiteral("127.0.0.1"), peer->port() + 65536, User, Password,
                                     QStringLiteral("/my pics #1"), label));
}

TEST_F(FtpTest, TestAccountFailures)
{
    // statusesBeforeError counts the texts before "ERROR!". It is 1 when the connect step fails,
    // and 3 when the directory check fails after "Connecting...[OK]" and "Checking directory...".
    struct Case {
        const char *what;
        QString host;
        int port;  // 0: the peer's
        QString password;
        QString folder;
        int statusesBeforeError;  // texts shown before "ERROR!"
        const char *inMessage;
    };
    const Case cases[] = {
        {"wrong password", QStringLiteral("127.0.0.1"), 0, QStringLiteral("nope"), QStringLiteral("images"), 1, "530"},
        {"missing folder", QStringLiteral("127.0.0.1"), 0, Password, QStringLiteral("nowhere"), 3, "nowhere"},
        {"refused connection", QStringLiteral("127.0.0.1"), TestSupport::unusedPort(), Password, QStringLiteral("images"), 1,
         "refused"},
        {"empty host", QString(), 0, Password, QStringLiteral("images"), 1, "host"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window.messages.clear();
        RecordingFeedback label;
        QElapsedTimer timer;
        timer.start();
        // A port of 0 in the table stands for the peer's own port.
        EXPECT_FALSE(transfer.TestAccount(c.host, c.port ? c.port : peer->port(), User, c.password, c.folder, label));
        EXPECT_LT(timer.elapsed(), 5000);
        // One more status than statusesBeforeError, because "ERROR!" is always the last one.
        ASSERT_EQ(label.statuses.size(), c.statusesBeforeError + 1) << label.statuses.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(label.statuses.last(), QStringLiteral("ERROR!"));
        ASSERT_EQ(window.messages.size(), 1);
        EXPECT_TRUE(window.messages[0].startsWith(QStringLiteral("Error: An Error occurred in testing your FTP account: ")));
        EXPECT_TRUE(window.messages[0].contains(QLatin1String(c.inMessage), Qt::CaseInsensitive))
            << window.messages[0].toStdString();
    }
}

TEST_F(FtpTest, ClientListsNamesAndSizes)
{
    // Files are written straight into the peer's home on disk. "two words.gif" is left empty so
    // its size is 0.
    QFile f(remote(QStringLiteral("images/one.png")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    f.close();
    QFile g(remote(QStringLiteral("images/two words.gif")));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.close();

    FtpClient client;
    FtpServer server{QStringLiteral("127.0.0.1"), peer->port(), User, Password};
    client.connect(server);
    client.changeDir(QStringLiteral("images"));
    QStringList names = client.nameList();
    // Sorted before comparison, because the server's listing order is not fixed by the test.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("one.png"), QStringLiteral("two words.gif")}));
    EXPECT_EQ(client.size(QStringLiteral("one.png")), 1234);
    EXPECT_EQ(client.size(QStringLiteral("two words.gif")), 0);
    // size() returns -1 for a name the server does not have.
    EXPECT_EQ(client.size(QStringLiteral("missing.png")), -1);

    // Progress reaches the whole size, and a stop asked during the transfer aborts it.
    std::atomic<bool> stop{false};
    // The client reads the stop flag through this pointer, so setting stop later affects a
    // transfer already running.
    client.setStopFlag(&stop);
    qint64 last = 0;
    client.setProgressCallback([&](qint64 done, qint64 total) {
        last = done;
        EXPECT_EQ(total, binaryContent().size());
    });
    client.put(localFile(binaryContent()), QStringLiteral("big.bin"));
    EXPECT_EQ(last, binaryContent().size());
    // Sets stop once any bytes have gone out; put must then throw NetError with code 42 rather
    // than finish.
    client.setProgressCallback([&](qint64 done, qint64) {
        if (done > 0)
            stop = true;
    });
    try {
        client.put(localFile(binaryContent()), QStringLiteral("big2.bin"));
        ADD_FAILURE() << "the stop flag did not abort the transfer";
    } catch (const NetError &e) {
        EXPECT_EQ(e.code(), 42);
    }
    // stop is still true here, so by the FtpQuit cases the session closes without awaiting a QUIT
    // answer.
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
}

}  // namespace

namespace {

TEST(FtpTimeout, ASilentServerEndsWithAnErrorWithinTheTimeOut)
{
    TestSupport::Sandbox sandbox{false};
    Settings::set(NetSettings::ConnectTimeout, 2);
    Settings::set(NetSettings::TransferTimeout, 2);
    QDir().mkpath(sandbox.file(QStringLiteral("home")));
    // The peer delays its greeting by 60 s against 2 s time-outs, so TestAccount must fail with
    // "timed out" in under 6000 ms.
    Peer silent(QStringLiteral("ftp_server.py"),
                {QStringLiteral("--user"), User, QStringLiteral("--password"), Password, QStringLiteral("--home"),
                 sandbox.file(QStringLiteral("home")), QStringLiteral("--greeting-delay"), QStringLiteral("60")});
    RecordingFeedback window, label;
    FtpTransfer transfer(window);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(
        transfer.TestAccount(QStringLiteral("127.0.0.1"), silent.port(), User, Password, QStringLiteral("images"), label));
    EXPECT_LT(timer.elapsed(), 6000);
    ASSERT_EQ(window.messages.size(), 1);
    EXPECT_TRUE(window.messages[0].contains(QStringLiteral("timed out"), Qt::CaseInsensitive))
        << window.messages[0].toStdString();
}

}  // namespace

namespace {

// A server that takes QUIT and never answers it: the client closes the
// session within its short bound, and at once when a stop was asked for; an
// upload through the transfer window is not held by it either.
TEST(FtpQuit, AnUnansweredQuitHoldsNothing)
{
    TestSupport::Sandbox sandbox{false};
    QDir().mkpath(sandbox.file(QStringLiteral("home/images")));
    // This peer accepts QUIT but never answers it.
    TestSupport::FtpPeer mute(sandbox.file(QStringLiteral("home")), User, Password, {QStringLiteral("--silent-quit")});
    const FtpServer server{QStringLiteral("127.0.0.1"), mute.port(), User, Password};
    const struct {
        const char *name;
        bool stopFirst;
        qint64 atLeastMs, atMostMs;
    } cases[] = {
        {"the answer is awaited a few seconds", false, FtpClient::QuitTimeoutSeconds * 1000 - 500,
         FtpClient::QuitTimeoutSeconds * 1000 + 3000},
        {"a stop closes the connection without QUIT", true, 0, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{false};
        FtpClient client;
        client.setStopFlag(&stop);
        client.connect(server);
        client.changeDir(QStringLiteral("images"));
        // Set only after connect and changeDir, so those run normally and only disconnect sees the
        // stop.
        stop = c.stopFirst;
        QElapsedTimer clock;
        clock.start();
        client.disconnect();
        EXPECT_FALSE(client.isConnected());
        EXPECT_GE(clock.elapsed(), c.atLeastMs);
        EXPECT_LT(clock.elapsed(), c.atMostMs);
    }

    RecordingFeedback window;
    FtpTransfer transfer(window);
    const QString file = sandbox.file(QStringLiteral("picture.png"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picture");
    }
    QElapsedTimer clock;
    clock.start();
    // The upload succeeds, stores the file and reports nothing even though QUIT goes unanswered.
    // It also ends within the same quit bound.
    EXPECT_TRUE(transfer.UploadImage(file, QStringLiteral("p.png"), mute.account(QStringLiteral("images"))));
    EXPECT_LT(clock.elapsed(), FtpClient::QuitTimeoutSeconds * 1000 + 3000);
    EXPECT_TRUE(QFile::exists(sandbox.file(QStringLiteral("home/images/p.png"))));
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join(u'\n').toStdString();
}

// A name list of a million names: only the first ones asked for are kept,
// and all of them are counted.
TEST(FtpListing, OnlyTheNamesAskedForAreKept)
{
    TestSupport::Sandbox sandbox{false};
    QDir().mkpath(sandbox.file(QStringLiteral("home/images")));
    const QString listing = sandbox.file(QStringLiteral("listing"));
    {
        QFile f(listing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray names;
        for (int i = 0; i < 1000000; ++i)
            names += "n" + QByteArray::number(i) + "\r\n";
        f.write(names);
    }
    TestSupport::FtpPeer peer(sandbox.file(QStringLiteral("home")), User, Password, {QStringLiteral("--listing"), listing});
    FtpClient client;
    client.connect(FtpServer{QStringLiteral("127.0.0.1"), peer.port(), User, Password});
    client.changeDir(QStringLiteral("images"));
    qsizetype total = 0;
    // Asks for at most 3 names. total receives the count of all names seen, 1000000, while only
    // the first three are returned.
    const QStringList names = client.nameList(3, &total);
    EXPECT_EQ(names, (QStringList{QStringLiteral("n0"), QStringLiteral("n1"), QStringLiteral("n2")}));
    EXPECT_EQ(total, 1000000);
    client.disconnect();
}

}  // namespace
