/*
 * Runs the updater window end to end against a local server script. The script serves files from
 * the sandbox's site folder, follows per-path instructions from answers.json and logs each
 * requested path. A test builds the window from a '|'-separated string of title, download address,
 * target path and restart flag. It also passes a RecordingFeedback that records each box and
 * replies with its queued answers, and a start callback that only records the program and folder.
 * Calling Timer1Timer directly runs the update, after which the tests check the target's bytes,
 * the files left in the install folder, the boxes and the recorded starts.
 */
#include "CodeSignature.h"
#include "NetSettings.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "Signing.h"
#include "TestSupport.h"
#include "Unit1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QByteArray oldProgram = "#!/bin/sh\necho old program\n";
// Padded to more than 64 KiB, so it is far above the 4096-byte limit used in
// ADownloadOverItsLimitIsRefused.
const QByteArray newProgram = QByteArray("#!/bin/sh\necho new program\n") + QByteArray(64 * 1024, 'n');

// One recorded call of the start callback.
struct Start {
    QString program;
    QString folder;
};

class UpdaterTest : public ::testing::Test {
protected:
    // Declared first because the path members below are initialised in declaration order and build
    // on it.
    TestSupport::Sandbox sandbox{false};
    QString root = sandbox.file(QStringLiteral("site"));
    QString install = sandbox.file(QStringLiteral("install"));
    QString target = install + QStringLiteral("/quillora");
    // Written only by tests that change how particular paths are served.
    QString answers = sandbox.file(QStringLiteral("answers.json"));
    // The server lists each requested path here, one per line.
    QString log = sandbox.file(QStringLiteral("requests.log"));
    // Records each box's text and caption and replies with its answers in order.
    TestSupport::RecordingFeedback boxes;
    QList<Start> starts;

    void SetUp() override
    {
        const Signing &s = Signing::instance();
        QDir().mkpath(root);
        QDir().mkpath(install);
        write(target, oldProgram);
        // The target starts out owner-executable. The execute bit is checked again on the replaced
        // file.
        QFile::setPermissions(target,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        // The updater fetches the address and then the same address with .sig, so each served file
        // has its signature beside it. The unsigned file is given none.
        write(root + QStringLiteral("/quillora-2"), newProgram);
        write(root + QStringLiteral("/quillora-2.sig"), s.sign(newProgram, s.publisher));
        write(root + QStringLiteral("/forged"), newProgram);
        write(root + QStringLiteral("/forged.sig"), s.sign(newProgram, s.mallory));
        write(root + QStringLiteral("/unsigned"), newProgram);
        write(root + QStringLiteral("/twonames"), newProgram);
        write(root + QStringLiteral("/twonames.sig"), s.sign(newProgram, s.twoNames));
        write(root + QStringLiteral("/expired"), newProgram);
        write(root + QStringLiteral("/expired.sig"), s.sign(newProgram, s.expired));
        // Only the publisher name issued by the test CA is trusted, so the other leaf, the
        // two-name leaf and the expired leaf are all refused.
        Settings::set(CodeSignature::TrustedPublisherKey, QStringLiteral("Quillora Publisher"));
        Settings::set(CodeSignature::PublisherCaFileKey, s.caFile);
    }

    // ASSERT_TRUE returns only from this function, which is why it returns void. The caller
    // carries on after a failed open.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void setAnswers(const QJsonObject &object) { write(answers, QJsonDocument(object).toJson()); }

    // extra adds server options, such as the certificate and key for HTTPS.
    std::unique_ptr<TestSupport::Peer> startPeer(QStringList extra = {})
    {
        return std::make_unique<TestSupport::Peer>(QStringLiteral("update_server.py"),
                                                   QStringList{"--root", root, "--answers", answers, "--log", log} + extra);
    }
    QString address(const TestSupport::Peer &peer, const QString &file, const QString &scheme = QStringLiteral("http"))
    {
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(peer.port()).arg(file);
    }

    std::unique_ptr<TForm1> form(const QString &parameters)
    {
        // The callback records each start request and returns true, so the window takes the start
        // as successful.
        auto f = std::make_unique<TForm1>(parameters, boxes, [this](const QString &program, const QString &folder) {
            starts.append({program, folder});
            return true;
        });
        // Shown so the tests can see the window hide when the update finishes or is cancelled.
        f->show();
        return f;
    }
    // Shows the window with the parameter string and runs the update at once.
    std::unique_ptr<TForm1> run(const QString &parameters)
    {
        auto f = form(parameters);
        f->Timer1Timer();
        return f;
    }
    // Hidden files are included, so any file the update leaves beside the program shows up. Every
    // test expects only the program itself.
    QStringList leftovers() const { return QDir(install).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
    QByteArray installed() const
    {
        QFile f(target);
        // A missing or unreadable target reads as an empty array, which never equals either
        // program.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

TEST_F(UpdaterTest, SignedDownloadIsInstalledAndRestarted)
{
    auto peer = startPeer();
    // Fields in order: window title, download address, target path and restart flag.
    auto f = form(QStringLiteral("Updating Quillora...|%1|%2|1").arg(address(*peer, "quillora-2"), target));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Updating Quillora..."));
    EXPECT_EQ(f->Label1->text(), QStringLiteral("Starting..."));
    // The window waits 2000 ms before updating. Calling the slot directly skips that wait, and the
    // timer is found stopped afterwards.
    EXPECT_TRUE(f->Timer1.isActive());
    EXPECT_EQ(f->Timer1.interval(), 2000);
    f->Timer1Timer();
    EXPECT_FALSE(f->Timer1.isActive());

    EXPECT_EQ(installed(), newProgram);
    // The installed file keeps the owner execute bit.
    EXPECT_EQ(QFile::permissions(target) & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("quillora")});
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Update installed correctly")});
    // The progress label ends with both counts equal to the file's size.
    EXPECT_EQ(f->Label1->text(), QStringLiteral("%1 bytes of %1 bytes").arg(newProgram.size()));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].program, target);
    EXPECT_EQ(starts[0].folder, install);
    EXPECT_FALSE(f->isVisible());
    // Exactly one request for the program and then one for its signature.
    EXPECT_EQ(TestSupport::readFile(log), QStringLiteral("/quillora-2\n/quillora-2.sig\n"));
}

// The old copy of the program still runs when the update is in place (its
// engine finishes a send, or it asks about a changed post): the program is
// started again only once that copy has ended, and the window says what it
// waits for. A copy that does not end within the bound is named in a box
// that tells the user to start the program when it has closed.
TEST_F(UpdaterTest, RestartWaitsUntilTheOldCopyHasEnded)
{
    auto peer = startPeer();
    const QString parameters = QStringLiteral("T|%1|%2|1").arg(address(*peer, "quillora-2"), target);
    // Processes events for up to 20 s until the condition holds, then checks it once more so that
    // a late success still counts.
    const auto waitUntil = [](const std::function<bool()> &condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    };
    // The first pass uses a wait bound long enough for the test to end the copy itself. The second
    // uses a bound of 1, which runs out while the copy is still running.
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the old copy ends" : "the old copy runs on");
        Settings::set(TForm1::RestartWaitKey, ends ? 120 : 1);
        // The old program: a process running the program file.
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), target));
        QProcess old;
        old.start(target, {QStringLiteral("60")});
        ASSERT_TRUE(old.waitForStarted());
        starts.clear();
        boxes.clear();

        // The update itself completes while the copy runs; only the restart is held back.
        auto f = run(parameters);
        EXPECT_EQ(installed(), newProgram);
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Update installed correctly")});
        EXPECT_TRUE(starts.isEmpty()) << "started while the old copy runs";
        EXPECT_TRUE(f->isVisible());
        // The label names the waiting target and the process id that was found for it.
        EXPECT_EQ(f->Label1->text(),
                  QStringLiteral("Waiting for the program to close before starting it again: %1 (process %2)")
                      .arg(target)
                      .arg(old.processId()));
        if (ends) {
            QTest::qWait(500);  // a few of the checks
            EXPECT_TRUE(starts.isEmpty());
            // Ending the copy has to lead to exactly one start of the target.
            old.terminate();
            ASSERT_TRUE(old.waitForFinished());
            ASSERT_TRUE(waitUntil([&] { return !starts.isEmpty(); }));
            EXPECT_EQ(starts.size(), 1);
            EXPECT_EQ(starts[0].program, target);
        } else {
            // When the bound runs out, the window hides without starting the program.
            ASSERT_TRUE(waitUntil([&] { return !f->isVisible(); }));
            EXPECT_TRUE(starts.isEmpty());
            EXPECT_EQ(boxes.messages.last(),
                      QStringLiteral("Warning: The program is still running, so it was not started again: %1\r\n\r\n"
                                     "Start it when it has closed.")
                          .arg(target));
            // The sleep copy is still running here, so it is killed and reaped before the next
            // pass replaces the target.
            old.kill();
            old.waitForFinished();
        }
        EXPECT_FALSE(f->isVisible());
    }
}

TEST_F(UpdaterTest, RestartOnlyWhenFlagBeginsWithOne)
{
    auto peer = startPeer();
    // Only a flag whose first character is '1' restarts: "0", "01" and "x" do not, while "10"
    // below does.
    for (const char *flag : {"0", "01", "x"}) {
        // Each run begins from the old program, so every case installs again.
        write(target, oldProgram);
        starts.clear();
        auto f = run(QStringLiteral("T|%1|%2|%3").arg(address(*peer, "quillora-2"), target, QLatin1String(flag)));
        EXPECT_EQ(installed(), newProgram) << flag;
        EXPECT_TRUE(starts.isEmpty()) << flag;
    }
    write(target, oldProgram);
    auto f = run(QStringLiteral("T|%1|%2|10").arg(address(*peer, "quillora-2"), target));
    EXPECT_EQ(starts.size(), 1);
}

TEST_F(UpdaterTest, FilesWithoutTheTrustedSignatureAreNotInstalled)
{
    auto peer = startPeer();
    // The publisher's signature of another file.
    write(root + "/tampered", QByteArray("#!/bin/sh\necho changed program\n"));
    // Pairs a different file with the publisher's valid signature of the signed program, so only
    // the content check can refuse it.
    QFile::copy(root + "/quillora-2.sig", root + "/tampered.sig");
    struct Case {
        const char *file;
        const char *reason;
    } cases[] = {
        {"forged", "not by the trusted publisher"},          {"twonames", "not by the trusted publisher"},
        {"expired", "the signer's certificate has expired"}, {"unsigned", "signature of the update cannot be downloaded"},
        {"tampered", "does not match its signature"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        boxes.clear();
        boxes.answers = {MsgOk, MsgNo};  // the error box, then "Abort update?": No
        starts.clear();
        auto f = run(QStringLiteral("T|%1|%2|1").arg(address(*peer, QLatin1String(c.file)), target));
        // Exactly two boxes: the error, then the close question. No retry is offered for a refused
        // signature.
        ASSERT_EQ(boxes.boxes.size(), 2);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(
            QStringLiteral("Update has not been installed due to the following error: \r\n\r\n")));
        EXPECT_TRUE(boxes.boxes[0].text.contains(QLatin1String(c.reason))) << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Are you sure?"));
        EXPECT_EQ(boxes.boxes[1].caption, QStringLiteral("Abort update?"));
        EXPECT_TRUE(f->isVisible());  // the close question was declined
        // The program is left as it was and no temporary file remains.
        EXPECT_EQ(installed(), oldProgram);
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("quillora")});
        EXPECT_TRUE(starts.isEmpty());
    }
}

TEST_F(UpdaterTest, FailedDownloadsAskForRetryAndNeverReplaceTheProgram)
{
    auto peer = startPeer();
    // An error page, a body cut before its announced length, and chunks
    // that end before the last chunk.
    setAnswers({{"/missing-body", QJsonObject{{"status", 404}, {"body", "#!/bin/sh\necho error page\n"}}},
                {"/chunks-cut", QJsonObject{{"chunked", true}, {"truncate", true}}},
                {"/quillora-2", QJsonObject{{"truncate", true}}}});
    // This signature is valid, so any failure comes from the cut transfer alone.
    write(root + "/chunks-cut", newProgram);
    write(root + "/chunks-cut.sig", Signing::instance().sign(newProgram, Signing::instance().publisher));
    for (const char *file : {"missing-body", "chunks-cut", "quillora-2"}) {
        SCOPED_TRACE(file);
        boxes.clear();
        boxes.answers = {MsgYes, MsgNo};  // retry once, then give up
        // Removed so that the request count below covers this case only.
        QFile::remove(log);
        auto f = run(QStringLiteral("T|%1|%2|1").arg(address(*peer, QLatin1String(file)), target));
        ASSERT_EQ(boxes.boxes.size(), 2);
        for (const auto &box : boxes.boxes) {
            EXPECT_EQ(box.text, QStringLiteral("An error occurred while downloading the file. Would you like to retry?"));
            EXPECT_EQ(box.caption, QStringLiteral("Warning"));
        }
        // Two attempts give two requests, so a failed download does not go on to fetch the .sig.
        EXPECT_EQ(TestSupport::readFile(log).count(QLatin1Char('\n')), 2);
        // No: the window stays open with its Cancel button.
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(installed(), oldProgram);
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("quillora")});
    }
}

// Without a Content-Length (chunked, or ended by closing the connection) the
// download is whole when the transfer ends normally; the signature decides.
TEST_F(UpdaterTest, DownloadsWithoutALengthCompleteAndTheSignatureDecides)
{
    auto peer = startPeer();
    setAnswers({{"/chunked", QJsonObject{{"chunked", true}}},
                {"/chunkless", QJsonObject{{"no_length", true}}},
                {"/chunked-forged", QJsonObject{{"chunked", true}}},
                {"/chunkless-short", QJsonObject{{"no_length", true}}}});
    const Signing &sign = Signing::instance();
    for (const char *file : {"chunked", "chunkless"}) {
        write(root + "/" + file, newProgram);
        write(root + "/" + file + ".sig", sign.sign(newProgram, sign.publisher));
    }
    write(root + "/chunked-forged", newProgram);
    write(root + "/chunked-forged.sig", sign.sign(newProgram, sign.mallory));
    // a file that lost its end on the way: the signature of the whole file
    write(root + "/chunkless-short", newProgram.left(newProgram.size() / 2));
    write(root + "/chunkless-short.sig", sign.sign(newProgram, sign.publisher));
    struct Case {
        const char *file;
        bool installs;
    } cases[] = {{"chunked", true}, {"chunkless", true}, {"chunked-forged", false}, {"chunkless-short", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        write(target, oldProgram);
        boxes.clear();
        boxes.answers = {MsgOk, MsgNo};  // never a retry
        starts.clear();
        auto f = run(QStringLiteral("T|%1|%2|1").arg(address(*peer, QLatin1String(c.file)), target));
        // (a refused update then asks the close question)
        ASSERT_FALSE(boxes.texts.isEmpty());
        if (c.installs) {
            EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Update installed correctly")});
            EXPECT_EQ(installed(), newProgram);
            EXPECT_EQ(starts.size(), 1);
            // The label shows the counted total even though no length was announced.
            EXPECT_EQ(f->Label1->text(), QStringLiteral("%1 bytes of %1 bytes").arg(newProgram.size()));
        } else {
            EXPECT_TRUE(
                boxes.texts[0].startsWith(QStringLiteral("Update has not been installed due to the following error: ")))
                << boxes.texts[0].toStdString();
            EXPECT_EQ(installed(), oldProgram);
            EXPECT_TRUE(starts.isEmpty());
        }
        // Whether the update was refused or installed, only the program remains.
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("quillora")});
    }
}

TEST_F(UpdaterTest, ADownloadOverItsLimitIsRefused)
{
    auto peer = startPeer();
    // Far below the new program's size, so both the announced and the unannounced reply exceed it.
    Settings::set(NetSettings::MaxDownloadBytes, 4096);
    // Announced as larger, and sent without a length.
    setAnswers({{"/chunkless", QJsonObject{{"no_length", true}}}});
    write(root + "/chunkless", newProgram);
    for (const char *file : {"quillora-2", "chunkless"}) {
        SCOPED_TRACE(file);
        boxes.clear();
        boxes.answers = {MsgOk, MsgNo};
        auto f = run(QStringLiteral("T|%1|%2|1").arg(address(*peer, QLatin1String(file)), target));
        // Two boxes: the refusal, then the close question. An oversized reply is not offered for
        // retry, and both forms give the same message.
        ASSERT_EQ(boxes.boxes.size(), 2);
        EXPECT_EQ(boxes.boxes[0].text,
                  QStringLiteral("Update has not been installed due to the following error: \r\n\r\n"
                                 "The reply from 127.0.0.1 is larger than the limit of 4096 bytes "
                                 "(setting Update/MaxDownloadBytes); it was refused"));
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(installed(), oldProgram);
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("quillora")});
    }
}

TEST_F(UpdaterTest, NetworkErrorAndRefusedParameters)
{
    // Nothing listens on this port, so the download fails when it tries to connect.
    const QString down = QStringLiteral("http://127.0.0.1:%1/quillora-2").arg(TestSupport::unusedPort());
    // An empty reason accepts any message after the prefix. In the long-string case, the
    // 1000-character title alone makes the string longer than 999.
    struct Case {
        QString parameters;
        const char *reason;
    } cases[] = {
        {QStringLiteral("T|%1|%2|1").arg(down, target), ""},
        // An empty first field leaves all four empty: the empty address fails.
        {QStringLiteral("|%1|%2|1").arg(down, target), ""},
        {QStringLiteral("T|%1|%2|1|x").arg(down, target), "more than four fields"},
        {QString(1000, QLatin1Char('T')) + QStringLiteral("|%1|%2|1").arg(down, target), "longer than 999"},
        {QStringLiteral("T|file:///etc/passwd|%1|1").arg(target), "Refused address"},
        {QStringLiteral("T|%1|relative/quillora|1").arg(down), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parameters.left(80).toStdString());
        boxes.clear();
        boxes.answers = {MsgOk, MsgNo};
        auto f = run(c.parameters);
        ASSERT_EQ(boxes.boxes.size(), 2);
        EXPECT_TRUE(
            boxes.boxes[0].text.startsWith(QStringLiteral("Update has not been installed due to the following error: ")));
        EXPECT_TRUE(boxes.boxes[0].text.contains(QLatin1String(c.reason))) << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(installed(), oldProgram);
    }
    // An empty first field leaves the window title empty as well.
    auto f = form(QStringLiteral("|x|y|1"));
    EXPECT_EQ(f->windowTitle(), QString());
}

TEST_F(UpdaterTest, CancelDuringDownloadClosesWithoutTouchingTheProgram)
{
    auto peer = startPeer();
    // The server holds this reply back, so the download is still under way when Cancel is clicked.
    setAnswers({{"/quillora-2", QJsonObject{{"stall", 20}}}});
    auto f = form(QStringLiteral("T|%1|%2|1").arg(address(*peer, "quillora-2"), target));
    boxes.answers = {MsgYes};  // "Are you sure?"
    // Fires while Timer1Timer is still inside the download, so the click is handled from within
    // that call.
    QTimer::singleShot(500, f.get(), [&] { f->Button1->click(); });
    QElapsedTimer clock;
    clock.start();
    f->Timer1Timer();
    // The cancel ends the download rather than waiting for the held-back reply.
    EXPECT_LT(clock.elapsed(), 3500);
    // mustClose reports the confirmed cancel.
    EXPECT_TRUE(f->mustClose());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Are you sure?")});
    EXPECT_EQ(installed(), oldProgram);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("quillora")});
    EXPECT_TRUE(starts.isEmpty());
}

TEST_F(UpdaterTest, CloseButtonAsksFirst)
{
    // The address is never contacted, because the cancel is confirmed before the update starts.
    auto f = form(QStringLiteral("T|http://127.0.0.1:9/q|%1|1").arg(target));
    boxes.answers = {MsgNo};
    // Answering No keeps the window open, and close() returns false.
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->isVisible());
    boxes.answers = {MsgYes};
    EXPECT_TRUE(f->close());
    EXPECT_TRUE(f->mustClose());
    // A confirmed cancel before the update ends it at once.
    boxes.clear();
    f->Timer1Timer();
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(installed(), oldProgram);
}

TEST_F(UpdaterTest, DownloadOverHttps)
{
    const auto &certs = TestSupport::certificates();
    // The client trusts the test CA that issued the server's certificate.
    Settings::set(NetSettings::CaFile, certs.caFile);
    auto peer = startPeer({"--cert", certs.serverCert, "--key", certs.serverKey});
    // Flag 0, so no restart is expected.
    auto f = run(QStringLiteral("T|%1|%2|0").arg(address(*peer, "quillora-2", QStringLiteral("https")), target));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Update installed correctly")});
    EXPECT_EQ(installed(), newProgram);
}
