// The reply limits of the shared HTTP client, against the file server of
// the update tests (tests/fixtures/update_server.py), and its overall
// time-out against peers that drip or say nothing (blogger_server.py).
#include "HttpClient.h"

#include "NetSettings.h"
#include "Peer.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <curl/curl.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Each test gets its own sandbox holding a site folder and an answers file, and an
// update_server.py peer started with both paths. Members are initialised in declaration order, so
// box must stay before root and answers, and those before peer, or the peer would be started with
// paths not yet built.
class HttpLimits : public testing::Test {
protected:
    // Serves two replies of 1000 bytes: /file as a plain file of 'x', and /chunkless from the
    // answers file as a 200 of 1000 'y' sent without a length. Each limit case can then be tried
    // with the size announced and unannounced.
    void SetUp() override
    {
        QDir().mkpath(root);
        QFile f(root + QStringLiteral("/file"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
        f.close();
        QFile a(answers);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write(QJsonDocument(QJsonObject{{"/chunkless",
                                           QJsonObject{{"status", 200}, {"no_length", true}, {"body", QString(1000, 'y')}}}})
                    .toJson());
    }
    HttpRequest request(const char *path, qint64 limit = 0, ReplyKind kind = ReplyKind::Page) const
    {
        HttpRequest r;
        r.url = QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(peer.port()).arg(QLatin1String(path)));
        r.maxReplyBytes = limit;
        r.kind = kind;
        return r;
    }

    TestSupport::Sandbox box{false};
    QString root = box.file(QStringLiteral("site"));
    QString answers = box.file(QStringLiteral("answers.json"));
    TestSupport::Peer peer{QStringLiteral("update_server.py"), {"--root", root, "--answers", answers}};
};

TEST_F(HttpLimits, RepliesUpToTheLimitPassAndLongerOnesFailWithTheReason)
{
    // Each case pairs a request's own byte limit with an optional setting for its kind. Traced:
    // "announced past the limit" asks for the 1000-byte file with a limit of 999, so it is
    // refused, and the message names 999 and the Page setting. "the kind's setting" gives no
    // request limit, so the Service setting of 500 bounds the 1000-byte reply. A setting of -1
    // stores the text "lots", which must leave the kind's default in force, and that default lets
    // 1000 bytes through.
    const struct {
        const char *name;
        const char *path;
        qint64 limit;
        ReplyKind kind;
        qint64 setting;  // of the kind, 0: unset
        QString error;  // "" when the reply passes
    } cases[] = {
        {"announced at the limit", "file", 1000, ReplyKind::Page, 0, {}},
        {"unannounced at the limit", "chunkless", 1000, ReplyKind::Page, 0, {}},
        {"announced past the limit", "file", 999, ReplyKind::Page, 0,
         "The reply from 127.0.0.1 is larger than the limit of 999 bytes (setting Network/MaxPageBytes); it was refused"},
        {"unannounced past the limit", "chunkless", 999, ReplyKind::Page, 0,
         "The reply from 127.0.0.1 is larger than the limit of 999 bytes (setting Network/MaxPageBytes); it was refused"},
        {"the kind's setting", "chunkless", 0, ReplyKind::Service, 500,
         "The reply from 127.0.0.1 is larger than the limit of 500 bytes (setting Network/MaxServiceBytes); it was refused"},
        {"a setting that is no number keeps the default", "file", 0, ReplyKind::XmlRpc, -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The key is taken from the client itself, so the test writes the very setting the client
        // reads for this kind.
        const Settings::Key &key = HttpClient::limitKey(c.kind);
        if (c.setting > 0)
            Settings::set(key, c.setting);
        else if (c.setting < 0)
            Settings::set(key, QStringLiteral("lots"));
        try {
            // A reply that passes must come whole. If a case that should fail gets here, the
            // empty-error check fails it.
            const HttpResponse response = HttpClient().perform(request(c.path, c.limit, c.kind));
            EXPECT_EQ(c.error, QString());
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body.size(), 1000);
        } catch (const NetError &e) {
            EXPECT_EQ(e.message(), c.error);
            EXPECT_EQ(e.code(), HttpClient::ReplyTooLarge);
        }
        // Clearing with an empty QVariant unsets the key, so the next case and later tests start
        // from the default.
        Settings::set(key, QVariant());
    }
}

TEST_F(HttpLimits, WhatTheProgressCallbackThrowsEndsTheRequestAndComesBack)
{
    HttpRequest r = request("file");
    int calls = 0;
    // The callback throws on its first call. Counting the calls shows the client does not call it
    // again once it has thrown.
    r.onProgress = [&](qint64, qint64) {
        ++calls;
        throw std::runtime_error("no more");
    };
    // The exception must come out of perform as the same std::runtime_error with its own text, not
    // turned into a NetError.
    try {
        HttpClient().perform(r);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "no more");
    }
    EXPECT_EQ(calls, 1);
    // The client goes on.
    EXPECT_EQ(HttpClient().perform(request("file")).body.size(), 1000);
}

// The page GET hands over the body of a good reply and counts a status of
// 400 or more as a failure that carries the status and says it as a box
// shows it (a long status line cut); a service's reply adds the caller's
// words before it.
TEST_F(HttpLimits, APageGetFailsOnAnErrorStatusWithItsStatusLine)
{
    QFile a(answers);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly | QIODevice::Truncate));
    a.write(QJsonDocument(QJsonObject{{"/busy", QJsonObject{{"status", 503}, {"reason", "Busy"}}},
                                      {"/long", QJsonObject{{"status", 500}, {"reason", QString(400, 'x')}}}})
                .toJson());
    a.close();
    // The status is 0 for a page that comes. The long reason is cut: "HTTP/1.1 500 " is 13
    // characters, so 287 x's fill the line to 300 and an ellipsis follows. A 404 with no answer
    // entry carries the peer's own "Not Found".
    const struct {
        const char *path;
        long status;  // 0: the page comes
        QString text;
    } cases[] = {
        {"file", 0, {}},
        {"missing", 404, "HTTP/1.1 404 Not Found"},
        {"busy", 503, "HTTP/1.1 503 Busy"},
        {"long", 500, "HTTP/1.1 500 " + QString(300 - 13, 'x') + QChar(0x2026)},
    };
    const QString prefix = QStringLiteral("The update service answered ");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Each case goes through both the page GET and the service call. Only the service's
        // message carries the caller's prefix; the status and kind are the same for both.
        for (const bool service : {false, true}) {
            try {
                const QByteArray body = service
                    ? HttpClient::getServiceReply(request(c.path).url.toString(), 5000, nullptr, prefix)
                    : HttpClient().getPage(request(c.path)).body;
                EXPECT_EQ(c.status, 0);
                EXPECT_EQ(body, QByteArray(1000, 'x'));
            } catch (const HttpStatusError &e) {
                EXPECT_EQ(e.status(), c.status);
                EXPECT_EQ(e.message(), service ? prefix + c.text : c.text);
                EXPECT_EQ(e.kind(), NetError::Kind::Other);
            }
        }
    }
}

// Every request is bounded as a whole, also when the caller names no bound:
// a reply that comes 2 bytes a second (never slow enough for the low-speed
// rule) or never comes ends by the kind's time-out.
TEST(HttpTimeout, EveryRequestEndsByItsOverallTimeOut)
{
    TestSupport::Sandbox box{false};
    const QString answers = box.file(QStringLiteral("answers.json"));
    {
        QFile a(answers);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        // /drip sends its reply slowly and /silent is given a delay of 3600 before answering, so
        // only a time-out can end either within the test.
        a.write(QJsonDocument(QJsonObject{{"/drip", QJsonObject{{"drip", true}}}, {"/silent", QJsonObject{{"delay", 3600}}}})
                    .toJson());
    }
    TestSupport::Peer peer{QStringLiteral("blogger_server.py"), {"--plain", "--answers", answers}};
    // Two seconds is set only where the case's bound should come from, and 600 elsewhere, so a
    // client that read the wrong setting would run past the 30-second check. The last case sets
    // both settings to 600 and gives the Service request its own 2 seconds, which must win.
    const struct {
        const char *name;
        const char *path;
        ReplyKind kind;
        long requestSeconds;  // the request's own bound, 0: none
        int requestSetting;  // Network/RequestTimeoutSeconds
        int downloadSetting;  // Update/DownloadTimeoutSeconds
    } cases[] = {
        {"a page that drips", "drip", ReplyKind::Page, 0, 2, 600},
        {"a page that never comes", "silent", ReplyKind::Page, 0, 2, 600},
        {"a WordPress reply that drips", "drip", ReplyKind::XmlRpc, 0, 2, 600},
        {"a download that drips, by its own setting", "drip", ReplyKind::Download, 0, 600, 2},
        {"the request's own bound", "drip", ReplyKind::Service, 2, 600, 600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings::set(NetSettings::RequestTimeout, c.requestSetting);
        Settings::set(NetSettings::DownloadTimeout, c.downloadSetting);
        HttpRequest r;
        r.url = QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(peer.port()).arg(QLatin1String(c.path)));
        r.kind = c.kind;
        r.timeoutSeconds = c.requestSeconds;
        // Frees the test from a request that would never end.
        std::atomic<bool> giveUp{false};
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        // The watchdog waits up to 40 seconds for finished; the predicate also covers a notify
        // that comes before the wait starts. Only when that time passes does it raise giveUp,
        // which the client holds as its stop flag.
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            if (!cv.wait_for(lock, std::chrono::seconds(40), [&] { return finished; }))
                giveUp = true;
        });
        HttpClient client;
        client.setStopFlag(&giveUp);
        QElapsedTimer clock;
        clock.start();
        // Stays 0 if perform returns without an error, which then fails the time-out code check.
        int code = 0;
        try {
            client.perform(r);
        } catch (const NetError &e) {
            code = e.code();
        }
        const qint64 took = clock.elapsed();
        {
            // finished is set under the lock before the notify, so the watchdog cannot test the
            // flag and then miss the wake-up.
            std::lock_guard<std::mutex> lock(m);
            finished = true;
        }
        cv.notify_one();
        watchdog.join();
        // A raised giveUp means the watchdog stopped the request, not the client's own time-out.
        EXPECT_FALSE(giveUp.load()) << "the request did not end by itself";
        EXPECT_EQ(code, CURLE_OPERATION_TIMEDOUT);
        EXPECT_LT(took, 30000);
    }
    // Unsets both time-outs so later tests see the defaults.
    Settings::set(NetSettings::RequestTimeout, QVariant());
    Settings::set(NetSettings::DownloadTimeout, QVariant());
}

// A failed transfer says what happened, in the client's own words rather
// than libcurl's ("Out of memory" for a header line over its limit); a
// request that changes something and was sent is in doubt, with the status
// that came before the failure.
TEST_F(HttpLimits, TransferFailuresSayWhatHappened)
{
    // Only POSTs are in doubt. A 200 KiB status line fails before any status is read, so its
    // status is 0. The cut-short reply has already had its 200 status line, which the in-doubt
    // error keeps.
    const struct {
        const char *name;
        QByteArray method;
        QJsonObject answer;
        QString text;
        bool inDoubt;
        long status;  // of an UnknownOutcomeError
    } cases[] = {
        {"a status line of 200 KiB", "GET", {{"reason", QString(200 * 1024, 'x')}}, "header line too long", false, 0},
        {"a reply cut short", "GET", {{"truncate", true}}, "The reply was cut short", false, 0},
        {"a POST's status line of 200 KiB", "POST", {{"reason", QString(200 * 1024, 'x')}}, "header line too long", true, 0},
        {"a POST's reply cut short", "POST", {{"truncate", true}}, "The reply was cut short", true, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile a(answers);
        // The answers file is rewritten for each case with Truncate, so nothing of a previous,
        // longer answer stays at its end.
        ASSERT_TRUE(a.open(QIODevice::WriteOnly | QIODevice::Truncate));
        a.write(QJsonDocument(QJsonObject{{"/file", c.answer}}).toJson());
        a.close();
        HttpRequest r = request("file");
        r.method = c.method;
        // The body goes with the GET cases too, so the method is the only difference between a GET
        // case and its POST twin.
        r.body = "x=1";
        try {
            HttpClient().perform(r);
            ADD_FAILURE() << "no error";
        } catch (const NetError &e) {
            EXPECT_TRUE(e.message().contains(c.text)) << e.what();
            EXPECT_FALSE(e.message().contains(QLatin1String("Out of memory"))) << e.what();
            EXPECT_FALSE(e.message().contains(QLatin1String("errno"))) << e.what();
            // The in-doubt failure is told apart by its type, UnknownOutcomeError, which carries
            // the status seen before the failure.
            const auto *doubt = dynamic_cast<const UnknownOutcomeError *>(&e);
            EXPECT_EQ(doubt != nullptr, c.inDoubt);
            if (doubt)
                EXPECT_EQ(doubt->httpStatus(), c.status);
        }
    }
}

}  // namespace
