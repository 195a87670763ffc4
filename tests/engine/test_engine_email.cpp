// The Poster Engine's e-mail road against a real SMTP server on loopback.
#include "Clock.h"
#include "EngineHarness.h"
#include "Peer.h"
#include "Protect.h"
#include "Settings.h"
#include "SmtpClient.h"

#include <QDir>
#include <QJsonObject>
#include <gtest/gtest.h>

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

    std::unique_ptr<Peer> startSmtp(QStringList extra = {})
    {
        if (extra.contains(QLatin1String("--tls"))) {
            const auto &certs = TestSupport::certificates();
            Settings::set(QLatin1String(Settings::CaFile), certs.caFile);
            extra << "--cert" << certs.serverCert << "--key" << certs.serverKey;
        }
        auto peer = std::make_unique<Peer>(QStringLiteral("smtp_server.py"),
                                           QStringList{"--maildir", box.file("mail")} + extra);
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
        Settings::set(QLatin1String(Settings::TransferTimeout), 2);
        Settings::set(QLatin1String(Settings::RequestTimeout), 3);
    }

    QList<QJsonObject> received() const { return TestSupport::receivedMail(box.file("mail")); }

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

TEST_F(EmailEngineTest, SendFailureKeepsThePostQueuedAndTheEngineRunning)
{
    auto smtp = startSmtp({"--refuse-rcpt"});
    const int blog = emailBlog(smtp->port());
    const int post = Rows::post(blog, "refused");
    EngineRun run;
    ASSERT_TRUE(run.passes(2));  // the engine goes on pass after pass
    EXPECT_EQ(Rows::status(post), "R");
    EXPECT_GE(run.host.count("Error in sending message (posting via email)"), 2);
    const int i = int(run.host.log.indexOf("Error in sending message (posting via email)"));
    EXPECT_TRUE(run.host.log.value(i + 1).startsWith("Unable to post via email using account poster: error - "));
    EXPECT_EQ(run.host.log.value(i + 2), "Saving status in db...");
    EXPECT_EQ(run.host.log.value(i + 3), "Nothing to do");
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(EmailEngineTest, ConnectFailureStopsTheEngine)
{
    const int blog = emailBlog(TestSupport::unusedPort());
    const int post = Rows::post(blog, "nowhere");
    EngineRun run;
    ASSERT_TRUE(run.runToStop());
    EXPECT_EQ(Rows::status(post), "R");
    const QStringList &log = run.host.log;
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[log.size() - 3], "Posting terminated with error");
    EXPECT_TRUE(log[log.size() - 2].startsWith("Unable to post via email using account me@example.test : "));
    EXPECT_EQ(log.last(), "Stopped - 2");
    EXPECT_EQ(run.host.count("Connecting using email account: poster host: 127.0.0.1 port: "
                             + QString::number(Db::scalar("select EMPort from blogs").toInt())),
              0);
}

TEST_F(EmailEngineTest, WrongPasswordGivesTheCredentialsHint)
{
    auto smtp = startSmtp({"--auth-user", "poster", "--auth-password", "right"});
    const int blog = emailBlog(smtp->port());
    Db::Query(QStringLiteral("update blogs set EMPassword = ? where Blog_id = ?"),
              {Protect::protect("wrong"), blog}).exec();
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
// by itself; the post stays queued for the user to check.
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
        EXPECT_TRUE(line.endsWith("check the blog before starting the engine again, and take the post out of the "
                                  "queue (\"Don't Post Selected\") if it is there"))
            << line.toStdString();
        EXPECT_EQ(run.host.log.last(), "Stopped - 2");
        EXPECT_EQ(run.host.count("Message Sent! Post Done :)"), 0);
    }
}

TEST_F(EmailEngineTest, RefusalOfTheDataKeepsThePostQueuedAndTheEngineRunning)
{
    auto smtp = startSmtp({"--refuse-data"});
    const int blog = emailBlog(smtp->port());
    const int post = Rows::post(blog, "refused data");
    EngineRun run;
    ASSERT_TRUE(run.passes(2));
    EXPECT_EQ(Rows::status(post), "R");
    EXPECT_GE(run.host.count("Error in sending message (posting via email)"), 2);
    const int i = int(run.host.log.indexOf("Error in sending message (posting via email)"));
    EXPECT_TRUE(run.host.log.value(i + 1).contains("554")) << run.host.log.value(i + 1).toStdString();
}

} // namespace
