// The table of slow peers: the requests the windows send (translation,
// picture upload, FTP picker, picture and video search, the category
// refresh of the import's picker) against a peer that stays silent, drips
// its answer or never answers QUIT, in the running program. A driver loaded
// into the program takes the road to each request as a user would; while
// the request waits the window's timer goes on ticking, and the program
// closed meanwhile (SIGTERM, or File > Exit) ends within a few seconds and
// gives its lock back.
#include "Database.h"
#include "FtpPeer.h"
#include "Peer.h"
#include "PeerLog.h"
#include "ProgramProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

namespace {

using TestSupport::Peer;

// Longest time from asking the program to close to its end.
constexpr int ClosedWithinMs = 8000;

enum class PeerKind { Translation, Ftp, Search, WordPress };

struct Row {
    const char *name;
    PeerKind peer;
    QStringList peerOptions;
    const char *road;  // QUILLORA_DRIVE
    const char *wait;  // QUILLORA_DRIVE_WAIT
    const char *close;  // QUILLORA_DRIVE_CLOSE
    // The request under way, as the peer notes it: a text of its log, and
    // how many such requests (the WordPress blog's own category refresh at
    // start comes first).
    const char *mark;
    int count = 1;
};

const QString FtpUser = QStringLiteral("pictures");
const QString FtpPassword = QStringLiteral("s3cret-pw");

class SlowPeers : public testing::TestWithParam<Row> {
protected:
    // The program's blog (WordPress on the peer's port: its host names the
    // port, as the blog's discovery gives it, or a Blogger blog) with
    // an FTP account on ftpPort and one post; every service on the peer.
    void prepare(int port, int ftpPort, bool wordpress)
    {
        box.openDatabase();
        Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle, Username, Password, WPHost, WPPage, "
                                 "WPPort, WPUseSSL, FTPHost, FTPPort, FTPUsername, FTPPassword, FTPRemoteFolder, "
                                 "FTPFullURL) values (?, 'XMLRPC', 'Slow blog', 'admin', 'pw', ?, '/xmlrpc.php', ?, 0, "
                                 "'127.0.0.1', ?, ?, ?, 'images', 'http://blog.test/images')"),
                  {wordpress ? QStringLiteral("WP") : QStringLiteral("BL"), QStringLiteral("127.0.0.1:%1").arg(port), port,
                   ftpPort, FtpUser, FtpPassword})
            .exec();
        Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status) values (1, 'A post', "
                                 "'<p>Hello world. How are you?</p>', 'N')"))
            .exec();
        Db::closeAll();
        QSettings settings(box.settingsFile(), QSettings::IniFormat);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        for (const char *key : {"Services/TranslationServiceUrl", "Services/TranslationFormServiceUrl",
                                "Services/ImageSearchService", "Services/VideoFeedService"})
            settings.setValue(QLatin1String(key), base);
        // Nothing else goes out: the update check and the news ask nobody.
        const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::unusedPort());
        settings.setValue(QStringLiteral("Services/UpdateServiceUrl"), nobody);
        settings.setValue(QStringLiteral("Services/NewsServiceUrl"), nobody);
        settings.setValue(QStringLiteral("Services/TranslationTimeoutSeconds"), 120);
    }

    TestSupport::Sandbox box;
};

TEST_P(SlowPeers, TheWindowTicksAndClosingEndsTheProgram)
{
    const Row &row = GetParam();
    QDir().mkpath(box.file(QStringLiteral("ftphome/images")));
    for (const char *name : {"a.png", "b.png"}) {
        QFile f(box.file(QStringLiteral("ftphome/images/") + QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picture");
    }
    const QString picture = box.file(QStringLiteral("picture.png"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'p'));
    }
    std::unique_ptr<Peer> peer;
    std::unique_ptr<TestSupport::FtpPeer> ftp;
    int port = TestSupport::unusedPort(), ftpPort = TestSupport::unusedPort();
    // Where the peer notes the requests it takes.
    QString log = box.file(QStringLiteral("peer.log"));
    const QStringList logged{QStringLiteral("--log"), log};
    switch (row.peer) {
    case PeerKind::Translation:
        peer = std::make_unique<Peer>(QStringLiteral("translate_server.py"), row.peerOptions + logged);
        port = peer->port();
        break;
    case PeerKind::Search:
        peer = std::make_unique<Peer>(QStringLiteral("search_server.py"), row.peerOptions + logged);
        port = peer->port();
        break;
    case PeerKind::WordPress:
        log = box.file(QStringLiteral("requests"));
        peer = std::make_unique<Peer>(QStringLiteral("slow_xmlrpc_server.py"),
                                      QStringList{QStringLiteral("--store"), log} + row.peerOptions);
        port = peer->port();
        break;
    case PeerKind::Ftp:
        ftp = std::make_unique<TestSupport::FtpPeer>(box.file(QStringLiteral("ftphome")), FtpUser, FtpPassword,
                                                     row.peerOptions + logged);
        ftpPort = ftp->port();
        break;
    }
    prepare(port, ftpPort, row.peer == PeerKind::WordPress);

    QProcessEnvironment drive;
    drive.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PROGRAM_DRIVER));
    drive.insert(QStringLiteral("QUILLORA_DRIVE"), QLatin1String(row.road));
    drive.insert(QStringLiteral("QUILLORA_DRIVE_WAIT"), QLatin1String(row.wait));
    drive.insert(QStringLiteral("QUILLORA_DRIVE_CLOSE"), QLatin1String(row.close));
    drive.insert(QStringLiteral("QUILLORA_DRIVE_FILE"), picture);
    drive.insert(QStringLiteral("QUILLORA_DRIVE_PEERLOG"), log);
    drive.insert(QStringLiteral("QUILLORA_DRIVE_PEERMARK"), QLatin1String(row.mark));
    drive.insert(QStringLiteral("QUILLORA_DRIVE_PEERCOUNT"), QString::number(row.count));
    TestSupport::ProgramProcess program(box, QStringLiteral(QUILLORA_BINARY), QStringLiteral("offscreen"),
                                        QStringLiteral("runtime"), drive);
    ASSERT_TRUE(program.waitForStarted());

    // The road to the request is a few clicks; a loaded machine takes its
    // time. Once the peer has the request the window's ticks are counted at
    // once: a window held by the request counts them only after it ended.
    QElapsedTimer clock;
    clock.start();
    qint64 atThePeer = -1;
    while (!program.errors().contains("DRIVE ticks ") && program.state() == QProcess::Running && clock.elapsed() < 180000) {
        if (atThePeer < 0 && TestSupport::peerRequests(log, QLatin1String(row.mark)) >= row.count)
            atThePeer = clock.elapsed();
        program.waitForReadyRead(100);
    }
    ASSERT_TRUE(program.errors().contains("DRIVE ticks ")) << program.errors().toStdString();
    ASSERT_GE(atThePeer, 0);
    EXPECT_LT(clock.elapsed() - atThePeer, 10000) << "the window waited for the request";
    const QRegularExpressionMatch ticks =
        QRegularExpression(QStringLiteral("DRIVE ticks (\\d+) waiting (\\d)")).match(QString::fromUtf8(program.errors()));
    ASSERT_TRUE(ticks.hasMatch()) << program.errors().toStdString();
    EXPECT_GE(ticks.captured(1).toInt(), 20) << "the window stood still while the request waited";
    EXPECT_EQ(ticks.captured(2), QStringLiteral("1")) << "the request no longer waited when the program was closed";

    ASSERT_TRUE(program.waitForError("DRIVE closing", 60000)) << program.errors().toStdString();
    QElapsedTimer closing;
    closing.start();
    const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(60000);
    const qint64 took = closing.elapsed();
    ASSERT_TRUE(ended) << "the program did not end\n" << program.errors().toStdString();
    EXPECT_LT(took, ClosedWithinMs) << program.errors().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.errors().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.errors().toStdString();
    EXPECT_FALSE(program.errors().contains("DRIVE stuck")) << program.errors().toStdString();
    // The next start is not refused.
    EXPECT_FALSE(QFile::exists(box.file(QStringLiteral("runtime/quillora.lock"))));
}

const QStringList Silent{QStringLiteral("--silent")};
const QStringList Dripping{QStringLiteral("--drip"), QStringLiteral("0.5")};

INSTANTIATE_TEST_SUITE_P(
    Requests, SlowPeers,
    testing::Values(
        Row{"TranslationSilent", PeerKind::Translation, Silent, "translate", "Translating", "term", "/translate"},
        Row{"TranslationDripping", PeerKind::Translation, Dripping, "translate", "Translating", "term", "/translate"},
        Row{"UploadSilent",
            PeerKind::Ftp,
            {QStringLiteral("--greeting-delay"), QStringLiteral("3600")},
            "upload",
            "Connecting to",
            "exit",
            "CONNECT"},
        Row{"UploadQuitNeverAnswered",
            PeerKind::Ftp,
            {QStringLiteral("--silent-quit")},
            "upload",
            "Disconnecting.",
            "exit",
            "QUIT"},
        Row{"PickerSilent",
            PeerKind::Ftp,
            {QStringLiteral("--greeting-delay"), QStringLiteral("3600")},
            "picker",
            "Connecting to",
            "term",
            "CONNECT"},
        Row{"PickerDripping", PeerKind::Ftp, {QStringLiteral("--drip-listing")}, "picker", "Reading files", "term", "NLST"},
        Row{"PickerQuitNeverAnswered", PeerKind::Ftp, {QStringLiteral("--silent-quit")}, "picker", "quit", "term", "QUIT"},
        Row{"PictureSearchSilent", PeerKind::Search, Silent, "picturesearch", "Searching...", "term", "/ajax/"},
        Row{"PictureSearchDripping", PeerKind::Search, Dripping, "picturesearch", "Searching...", "term", "/ajax/"},
        Row{"VideoSearchSilent", PeerKind::Search, Silent, "videosearch", "Searching...", "term", "/feeds/"},
        Row{"VideoSearchDripping", PeerKind::Search, Dripping, "videosearch", "Searching...", "term", "/feeds/"},
        // The road of the hang that was: Cancel, the import closed, File > Exit.
        Row{"CategoryRefreshSilentThenExit",
            PeerKind::WordPress,
            {QStringLiteral("--stall")},
            "refresh",
            "",
            "cancel-exit",
            "metaWeblog.getCategories",
            2},
        Row{"CategoryRefreshSilent",
            PeerKind::WordPress,
            {QStringLiteral("--stall")},
            "refresh",
            "",
            "term",
            "metaWeblog.getCategories",
            2},
        Row{"CategoryRefreshDripping",
            PeerKind::WordPress,
            {QStringLiteral("--drip"), QStringLiteral("0.5")},
            "refresh",
            "",
            "term",
            "metaWeblog.getCategories",
            2}),
    [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace
