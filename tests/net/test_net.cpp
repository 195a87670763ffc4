// The reply limits of the shared HTTP client, against the file server of
// the update tests (tests/fixtures/update_server.py).
#include "HttpClient.h"

#include "Peer.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class HttpLimits : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(root);
        QFile f(root + QStringLiteral("/file"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
        f.close();
        QFile a(answers);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write(QJsonDocument(QJsonObject{{"/chunkless", QJsonObject{{"status", 200}, {"no_length", true}, {"body", QString(1000, 'y')}}}})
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
    const struct {
        const char *name;
        const char *path;
        qint64 limit;
        ReplyKind kind;
        qint64 setting;  // of the kind, 0: unset
        QString error;   // "" when the reply passes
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
        const char *key = HttpClient::limitKey(c.kind);
        if (c.setting > 0)
            Settings::set(QLatin1String(key), c.setting);
        else if (c.setting < 0)
            Settings::set(QLatin1String(key), QStringLiteral("lots"));
        try {
            const HttpResponse response = HttpClient().perform(request(c.path, c.limit, c.kind));
            EXPECT_EQ(c.error, QString());
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body.size(), 1000);
        } catch (const NetError &e) {
            EXPECT_EQ(e.message(), c.error);
            EXPECT_EQ(e.code(), HttpClient::ReplyTooLarge);
        }
        Settings::set(QLatin1String(key), QVariant());
    }
}

TEST_F(HttpLimits, WhatTheProgressCallbackThrowsEndsTheRequestAndComesBack)
{
    HttpRequest r = request("file");
    int calls = 0;
    r.onProgress = [&](qint64, qint64) {
        ++calls;
        throw std::runtime_error("no more");
    };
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

} // namespace
