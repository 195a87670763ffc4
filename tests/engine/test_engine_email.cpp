// The Poster Engine's e-mail road against a real SMTP server on loopback.
#include "Clock.h"
#include "InDoubt.h"
#include "EngineHarness.h"
#include "NetSettings.h"
#include "Peer.h"
#include "Protect.h"
#include "Settings.h"
#include "SmtpClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <algorithm>

using TestSupport::Peer;
using TestSupport::Sandbox;

namespace {

class EmailEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        box.openDatabase();
        QDir(box.path()).mkpath("mail");
    }
    void TearDown() override { Clock::setNowFunction({}); }

    std::unique_ptr<Peer> startSmtp(QStringList extra = {}, const QString &maildir = QStringLiteral("mail"))
    {
        QDir(box.path()).mkpath(maildir);
        if (extra.contains(QLatin1String("--tls"))) {
            const auto &certs = TestSupport::certificates();
            Settings::set(NetSettings::CaFile, certs.caFile);
            extra << "--cert" << certs.serverCert << "--key" << certs.serverKey;
        }
        auto peer =
            std::make_unique<Peer>(QStringLiteral("smtp_server.py"), QStringList{"--maildir", box.file(maildir)} + extra);
        if (extra.contains(QLatin1String("implicit")))
            SmtpClient::setImplicitTlsPort(peer->port());
        return peer;
    }

    int emailBlog(int port, const QString &title = QStringLiteral("Mail blog"), bool useSsl = false)
    {
        const int id = Rows::blog("WP", "EMAIL", title);
        Db::Query(QStringLiteral("update blogs set EMHost = '127.0.0.1', EMPort = ?, EMUsername = 'poster',"
                                 " EMPassword = ?, EMEmailAddress = 'me@example.test',"
                                 " EMPostEmail = 'blog.secret@example.test', EMUseSSL = ? where Blog_id = ?"),
                  {port, Protect::protect(QString()), useSsl ? 1 : 0, id})
            .exec();
        return id;
    }

    // Short time-outs for the cases where the server never answers.
    static void shortTimeouts()
    {
        Settings::set(NetSettings::TransferTimeout, 2);
        Settings::set(NetSettings::RequestTimeout, 3);
    }

    QList<QJsonObject> received(const QString &maildir = QStringLiteral("mail")) const
    {
        return TestSupport::receivedMail(box.file(maildir));
    }
    static QStringList subjects(const QList<QJsonObject> &mails)
    {
        QStringList out;
        for (const QJsonObject &m : mails)
            out << m["parsed"].toObject()["subject"].toString();
        return out;
    }
    void pointBlogAt(int blog, int port)
    {
        Db::Query(QStringLiteral("update blogs set EMPort = ? where Blog_id = ?"), {port, blog}).exec();
    }
    // A second engine over the same file in a process of its own.
    std::unique_ptr<QProcess> startChildEngine(int passes)
    {
        auto child = ::startChildEngine(QStringLiteral(ENGINE_CHILD), box.databaseFile(), passes);
        EXPECT_NE(child->error(), QProcess::FailedToStart);
        return child;
    }

    Sandbox box;
};

TEST_F(EmailEngineTest, APassSendsTheDuePostsAndMarksThemPosted)
{
    const QDate today(2026, 12, 15);
    Clock::setNowFunction([today] { return QDateTime(today, QTime(23, 30)); });
    auto smtp = startSmtp();
    const int blog = emailBlog(smtp->port());
    const int undated = Rows::post(blog, "Héllo wörld");
    const int tomorrow = Rows::post(blog, "tomorrow", "R", today.addDays(1));

    EngineRun run;
    ASSERT_TRUE(run.passes(1));
    EXPECT_EQ(Rows::status(undated), "P");
    EXPECT_EQ(Rows::publishOn(undated), today);
    EXPECT_EQ(Rows::status(tomorrow), "R");

    const QString port = QString::number(smtp->port());
    const QStringList expected{
        "Sending...",
        "WP Posting \"Héllo wörld\" via email...",
        "DEBUG-8...",
        "DEBUG-9...",
        "DEBUG-10...",
        "Connecting using email account: poster host: 127.0.0.1 port: " + port,
        "Posting via email to blog.secret@example.test using account me@example.test...",
        "Message Sent! Post Done :)",
        "Saving status in db...",
        "Updating post status...",
        "Updating post status [OK]...",
        "Nothing to do",
    };
    // "DEBUG-8..." comes first, then the posting line
    QStringList got = run.host.log.mid(0, expected.size());
    EXPECT_EQ(got.value(1), "DEBUG-8...");
    got.swapItemsAt(1, 2);
    EXPECT_EQ(got, expected);

    const auto mails = received();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject parsed = mails[0]["parsed"].toObject();
    EXPECT_EQ(mails[0]["mail_from"].toString(), "me@example.test");
    EXPECT_EQ(parsed["subject"].toString(), "Héllo wörld");
    EXPECT_EQ(parsed["charset"].toString().toLower(), "utf-8");
    EXPECT_TRUE(parsed["body"].toString().contains("<p>body of Héllo wörld</p>"));
}

// A message that never left (no such host, nobody on the port, a
// certificate not trusted) or that the server refused (a recipient, the
// data) is not in doubt: the post stays queued without a claim and the log
// says why, as the server's refusal where it refused. A failed connection
// stops the engine; a refused message leaves it running and is tried again
// at each pass. Against a server that takes it, the next run sends it once.
TEST_F(EmailEngineTest, RefusedOrNeverSentIsNotInDoubt)
{
    auto working = startSmtp({}, "working");
    auto refusingRcpt = startSmtp({"--refuse-rcpt"});
    auto refusingData = startSmtp({"--refuse-data"});
    auto tls = startSmtp({"--tls", "starttls"});
    struct Case {
        const char *name;
        QString host;
        int port;
        bool useSsl;
        bool stops;  // the engine stops (else it goes on pass after pass)
        QString line;  // the start of the line that says why
    } cases[] = {
        {"nobody on the port", "127.0.0.1", TestSupport::unusedPort(), false, true,
         "Unable to post via email using account me@example.test : Socket Error # 10061 Connection refused"},
        {"no such host", "no-such-host.invalid", 25, false, true,
         "Unable to post via email using account me@example.test : Socket Error # 11001 Host not found"},
        {"certificate not trusted", "127.0.0.1", tls->port(), true, true,
         "Unable to post via email using account me@example.test : The server's certificate was not accepted"},
        {"recipient refused", "127.0.0.1", refusingRcpt->port(), false, false,
         "Unable to post via email using account poster: error - The mail server refused the message: 550 5.1.1"
         " <blog.secret@example.test>: Recipient address rejected"},
        {"data refused", "127.0.0.1", refusingData->port(), false, false,
         "Unable to post via email using account poster: error - The mail server refused the message: 554 5.6.0"
         " Message refused"},
    };
    // The test server's certificate is not trusted (no extra CA).
    Settings::set(NetSettings::CaFile, QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Db::Query(QStringLiteral("delete from articles")).exec();
        const int blog = emailBlog(c.port, QStringLiteral("Mail blog"), c.useSsl);
        Db::Query(QStringLiteral("update blogs set EMHost = ? where Blog_id = ?"), {c.host, blog}).exec();
        const QString title = QStringLiteral("refused: %1").arg(QLatin1String(c.name));
        const int post = Rows::post(blog, title);
        {
            EngineRun run;
            if (c.stops)
                ASSERT_TRUE(run.runToStop());
            else
                ASSERT_TRUE(run.passes(2));  // tried again at the next pass
            const QStringList &log = run.host.log;
            EXPECT_EQ(Rows::status(post), "R");
            EXPECT_FALSE(InDoubt::isClaimed(post));
            EXPECT_EQ(log.filter("may have been published").size(), 0);
            const auto line = std::find_if(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(c.line); });
            const qsizetype at = line == log.end() ? -1 : line - log.begin();
            ASSERT_GE(at, 0) << log.join('\n').toStdString();
            if (c.stops) {
                EXPECT_EQ(log.value(at - 1), "Posting terminated with error");
                EXPECT_EQ(log.mid(at + 1), QStringList{"Stopped - 2"});
                EXPECT_EQ(log.filter("Connecting using email account: ").size(), 0);
            } else {
                EXPECT_GE(run.host.count("Error in sending message (posting via email)"), 2);
                EXPECT_EQ(log.value(at - 1), "Error in sending message (posting via email)");
                EXPECT_EQ(log.value(at + 1), "Saving status in db...");
                EXPECT_EQ(log.value(at + 2), "Nothing to do");
            }
        }
        EXPECT_TRUE(received().isEmpty());

        // The blog's server takes it now: sent once.
        Db::Query(QStringLiteral("update blogs set EMHost = '127.0.0.1', EMPort = ?, EMUseSSL = 0 where Blog_id = ?"),
                  {working->port(), blog})
            .exec();
        const qsizetype before = received("working").size();
        EngineRun again;
        ASSERT_TRUE(again.passes(2));
        EXPECT_EQ(Rows::status(post), "P");
        EXPECT_EQ(subjects(received("working")).mid(before), QStringList{title});
    }
}

TEST_F(EmailEngineTest, WrongPasswordGivesTheCredentialsHint)
{
    auto smtp = startSmtp({"--auth-user", "poster", "--auth-password", "right"});
    const int blog = emailBlog(smtp->port());
    Db::Query(QStringLiteral("update blogs set EMPassword = ? where Blog_id = ?"), {Protect::protect("wrong"), blog}).exec();
    Rows::post(blog, "p");
    EngineRun run;
    ASSERT_TRUE(run.runToStop());
    const QString line = run.host.log.value(run.host.log.size() - 2);
    EXPECT_TRUE(line.startsWith("Unable to post via email using account me@example.test : ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("\r\nThis error may occur if the User and/or the Password property are not set "
                              "correctly: check them!"))
        << line.toStdString();
}

TEST_F(EmailEngineTest, PostsOverTls)
{
    struct Case {
        const char *name;
        QStringList peer;
    } cases[] = {{"STARTTLS", {"--tls", "starttls"}}, {"TLS from the first byte", {"--tls", "implicit"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(box.file("mail")).removeRecursively();
        auto smtp = startSmtp(c.peer);
        const int blog = emailBlog(smtp->port(), QStringLiteral("TLS blog"), true);
        const int post = Rows::post(blog, QStringLiteral("over TLS"));
        EngineRun run;
        ASSERT_TRUE(run.passes(1));
        EXPECT_EQ(Rows::status(post), "P") << run.host.log.join('\n').toStdString();
        const auto mails = received();
        ASSERT_EQ(mails.size(), 1);
        EXPECT_TRUE(mails.last()["tls"].toBool());
        SmtpClient::setImplicitTlsPort(465);
    }
}

// Stop pressed while the server holds back its answer to the end of the
// data: the send is not cut, the answer decides, and the post is on the
// server once and marked posted.
TEST_F(EmailEngineTest, StopWhileTheServerAnswersDoesNotCutTheSend)
{
    auto smtp = startSmtp({"--reply-delay", "1.5"});
    const int blog = emailBlog(smtp->port());
    const int post = Rows::post(blog, "slow answer");
    Rows::post(blog, "next one");
    EngineRun run;
    bool stopped = false;
    ASSERT_TRUE(run.runUntil([&] {
        if (!stopped && received().size() == 1) {
            run.worker.stop();  // the message is stored, its answer still to come
            stopped = true;
        }
        return stopped && !run.worker.isRunning();
    }));
    EXPECT_EQ(Rows::status(post), "P") << run.host.log.join('\n').toStdString();
    EXPECT_EQ(received().size(), 1);  // Stop takes effect before the next post
    EXPECT_EQ(run.host.log.last(), "Stopped - 2");

    EngineRun again;
    ASSERT_TRUE(again.passes(1));
    EXPECT_EQ(received().size(), 2);  // only the other post
    EXPECT_EQ(received()[0]["parsed"].toObject()["subject"].toString(), "slow answer");
    EXPECT_EQ(received()[1]["parsed"].toObject()["subject"].toString(), "next one");
}

// The whole message went out and no answer came: the server may hold it.
// The engine stops with a message naming the post and never sends it again
// by itself; the post stays queued and in doubt for the user to decide.
TEST_F(EmailEngineTest, NoAnswerAfterTheDataStopsTheEngineWithoutSendingAgain)
{
    shortTimeouts();
    for (const char *mode : {"--stall-after-store", "--drop-after-store"}) {
        SCOPED_TRACE(mode);
        QDir(box.file("mail")).removeRecursively();
        auto smtp = startSmtp({mode});
        Db::Query(QStringLiteral("delete from articles")).exec();
        const int blog = emailBlog(smtp->port(), QStringLiteral("Mail blog"));
        const int post = Rows::post(blog, "maybe sent");
        Rows::post(blog, "not tried");
        EngineRun run(100);
        ASSERT_TRUE(run.runToStop(20000));
        EXPECT_EQ(received().size(), 1);
        EXPECT_EQ(Rows::status(post), "R");
        EXPECT_EQ(run.host.count("Sending..."), 1);  // no second pass
        const QString line = run.host.log.value(run.host.log.size() - 2);
        EXPECT_TRUE(line.startsWith("The post \"maybe sent\" may have been published on the blog \"Mail blog\" ("))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith("it is held until you decide; check the blog, then mark it published, send it "
                                  "again or take it out of the queue"))
            << line.toStdString();
        const auto held = InDoubt::find(post);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->title, "maybe sent");
        EXPECT_EQ(held->blogTitle, "Mail blog");
        EXPECT_FALSE(held->reason.isEmpty());
        EXPECT_NE(held->reason, InDoubt::interruptedReason());
        InDoubt::forget(post);
        EXPECT_EQ(run.host.log.last(), "Stopped - 2");
        EXPECT_EQ(run.host.count("Message Sent! Post Done :)"), 0);
    }
}

// A server that stores the message and drops the connection before its
// answer: the post is in doubt. Start after Start, and after the database
// was closed and opened again (a restart), the engine sends the other posts
// and never that one, and says at each start which post waits. The user's
// decisions then take effect: sent again, or marked published.
TEST_F(EmailEngineTest, APostInDoubtWaitsForTheUserAcrossStartsAndRestarts)
{
    shortTimeouts();
    auto dropping = startSmtp({"--drop-after-store"}, "dropped");
    const int blog = emailBlog(dropping->port());
    const int doubtful = Rows::post(blog, "maybe sent");
    const int other = Rows::post(blog, "not tried");
    const int third = Rows::post(blog, "third");
    {
        EngineRun run(100);
        ASSERT_TRUE(run.runToStop(20000));
    }
    ASSERT_EQ(received("dropped").size(), 1);
    ASSERT_TRUE(InDoubt::find(doubtful));

    auto smtp = startSmtp();
    pointBlogAt(blog, smtp->port());
    for (const char *how : {"Start", "restart"}) {
        SCOPED_TRACE(how);
        if (QByteArray(how) == "restart") {
            Db::closeAll();
            box.openDatabase();
        }
        EngineRun run;
        ASSERT_TRUE(run.passes(2));
        EXPECT_TRUE(run.host.log.value(0).startsWith(
            "Held until you decide: the post \"maybe sent\" of the blog \"Mail blog\" may be on the blog (sent "))
            << run.host.log.value(0).toStdString();
        EXPECT_EQ(Rows::status(doubtful), "R");
    }
    EXPECT_EQ(subjects(received()), (QStringList{"not tried", "third"}));
    EXPECT_EQ(received("dropped").size(), 1);

    // Send Again: the next Start sends it, once.
    EXPECT_EQ(InDoubt::sendAgain(doubtful, blog), 1);
    {
        EngineRun run;
        ASSERT_TRUE(run.passes(2));
        EXPECT_EQ(run.host.count("Held until you decide"), 0);
    }
    EXPECT_EQ(subjects(received()), (QStringList{"not tried", "third", "maybe sent"}));
    EXPECT_EQ(Rows::status(doubtful), "P");
    EXPECT_TRUE(InDoubt::list().empty());

    // Mark Published: the post is "P" (dated today when it had no date), not sent.
    const int again = Rows::post(blog, "dropped again");
    pointBlogAt(blog, dropping->port());
    {
        EngineRun run(100);
        ASSERT_TRUE(run.runToStop(20000));
    }
    ASSERT_TRUE(InDoubt::find(again));
    EXPECT_EQ(InDoubt::markPublished(again, blog, QDate(2026, 12, 16)), 1);
    EXPECT_EQ(Rows::status(again), "P");
    EXPECT_EQ(Rows::publishOn(again), QDate(2026, 12, 16));
    EXPECT_FALSE(InDoubt::find(again));
    EXPECT_EQ(InDoubt::markPublished(third, blog, QDate(2026, 12, 16)), 0) << "only a post in doubt";
    EXPECT_EQ(InDoubt::sendAgain(other, blog), 0);
}

// An engine killed (SIGKILL) after its claim, with the message on the server
// and its answer not yet given: the next engine opening the file holds that
// post, with the blog, title and time of the claim, and sends the others.
TEST_F(EmailEngineTest, AnEngineKilledMidSendLeavesThePostInDoubt)
{
    auto stalling = startSmtp({"--stall-after-store"}, "stalled");
    const int blog = emailBlog(stalling->port());
    const int first = Rows::post(blog, "on the server");
    const int second = Rows::post(blog, "still queued");
    {
        auto child = startChildEngine(100);
        QElapsedTimer t;
        t.start();
        while (received("stalled").isEmpty() && t.elapsed() < 15000)
            QThread::msleep(20);
        ASSERT_EQ(received("stalled").size(), 1);
        child->kill();
        ASSERT_TRUE(child->waitForFinished(10000));
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    }
    Db::closeAll();
    box.openDatabase();
    EXPECT_EQ(Rows::status(first), "R");
    const auto held = InDoubt::find(first);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->title, "on the server");
    EXPECT_EQ(held->blogTitle, "Mail blog");
    EXPECT_EQ(held->reason, InDoubt::interruptedReason());
    EXPECT_FALSE(held->claimedAt.isEmpty());

    auto smtp = startSmtp();
    pointBlogAt(blog, smtp->port());
    EngineRun run;
    ASSERT_TRUE(run.passes(2));
    EXPECT_EQ(subjects(received()), QStringList{"still queued"});
    EXPECT_EQ(Rows::status(second), "P");
    EXPECT_EQ(Rows::status(first), "R");
    EXPECT_EQ(run.host.count("Held until you decide: the post \"on the server\" of the blog \"Mail blog\" may be on "
                             "the blog (sent "
                             + held->claimedAt + ": " + held->reason
                             + "); mark it published, send it again or take it out of the queue"),
              1);
}

// Two engines on one database file, one in another process: every post
// reaches the server once.
TEST_F(EmailEngineTest, TwoEnginesOnOneFileSendEachPostOnce)
{
    // A slow answer keeps both engines on the same posts at the same time.
    auto smtp = startSmtp({"--reply-delay", "0.05"});
    const int blog = emailBlog(smtp->port());
    QStringList titles;
    for (int i = 0; i < 40; ++i) {
        titles << QStringLiteral("post %1").arg(i);
        Rows::post(blog, titles.last());
    }
    auto child = startChildEngine(3);
    ASSERT_TRUE(child->waitForReadyRead(10000));  // its first pass has begun
    EngineRun run(100);
    ASSERT_TRUE(
        run.runUntil([] { return Db::scalar("select count(*) from articles where Status = 'P'").toInt() == 40; }, 60000))
        << run.host.log.join('\n').toStdString();
    ASSERT_TRUE(child->state() == QProcess::NotRunning || child->waitForFinished(60000));
    const QStringList got = subjects(received());
    EXPECT_EQ(got.size(), 40);
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()), QSet<QString>(titles.begin(), titles.end()));
    EXPECT_TRUE(InDoubt::list().empty());
    EXPECT_EQ(Db::scalar("select count(*) from sending").toInt(), 0);
}

}  // namespace
