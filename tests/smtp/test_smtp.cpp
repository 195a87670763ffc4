// SmtpClient against the aiosmtpd peer of tests/fixtures/smtp_server.py.
#include "NetSettings.h"
#include "SmtpClient.h"

#include "Peer.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using TestSupport::Peer;

namespace {

// Login name shared by the peer's --auth-user argument and every SmtpServer this fixture builds,
// so a successful login shows up as this name in the stored mail's auth_user field.
const QString User = QStringLiteral("poster");
// The enumerator order is the row index into the files table in startPeer (Server 0, OtherCa 1,
// WrongHost 2); reordering one without the other pairs a test with the wrong certificate and key.
enum class Cert { Server, OtherCa, WrongHost };
// Handed both to the peer's --auth-password and to the client; it contains a blank, which the
// authenticated cases pass through unchanged.
const QString Password = QStringLiteral("s3cret pass");

class SmtpTest : public ::testing::Test {
protected:
    // Runs before every test: the test CA file becomes the trusted CA, and the connect and
    // transfer time-outs are set to 5 s and 3 s. connectedCalls then counts each call of the
    // connected callback, which the tests compare against 0, 1 or 2.
    void SetUp() override
    {
        const auto &certs = TestSupport::certificates();
        Settings::set(NetSettings::CaFile, certs.caFile);
        Settings::set(NetSettings::ConnectTimeout, 5);
        Settings::set(NetSettings::TransferTimeout, 3);
        client.setConnectedCallback([this] { ++connectedCalls; });
    }

    // Starts the peer storing into maildir(); TLS modes get the chosen certificate.
    std::unique_ptr<Peer> startPeer(QStringList arguments, Cert cert = Cert::Server)
    {
        // Each row is a certificate and its key. For example, Cert::OtherCa appends --cert
        // otherCaCert --key otherCaKey.
        const auto &certs = TestSupport::certificates();
        const QString files[][2] = {{certs.serverCert, certs.serverKey},
                                    {certs.otherCaCert, certs.otherCaKey},
                                    {certs.wrongHostCert, certs.wrongHostKey}};
        // Only TLS peers receive a certificate; plain peers get no --cert or --key.
        if (arguments.contains(QLatin1String("--tls")))
            arguments << QStringLiteral("--cert") << files[int(cert)][0] << QStringLiteral("--key") << files[int(cert)][1];
        // Every peer stores into the sandbox's mail directory, which received() reads back.
        arguments << QStringLiteral("--maildir") << maildir();
        auto peer = std::make_unique<Peer>(QStringLiteral("smtp_server.py"), arguments);
        // An implicit-TLS peer listens on the port the Peer reports, so that port is registered
        // through the static SmtpClient::setImplicitTlsPort before any connection.
        if (arguments.contains(QLatin1String("implicit")))
            SmtpClient::setImplicitTlsPort(peer->port());
        return peer;
    }

    // Account for the peer on loopback with username User. With the default empty password, the
    // tests expect no login and no auth_user.
    SmtpServer serverFor(const Peer &peer, bool useSsl = false, const QString &password = {}) const
    {
        SmtpServer s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = peer.port();
        s.useSsl = useSsl;
        s.username = User;
        s.password = password;
        return s;
    }

    // Static, so two calls give equal messages; tests compare the received body with a fresh
    // message().htmlBody. The body holds non-ASCII text, an entity and a line made of a lone dot,
    // and it must arrive byte for byte.
    static SmtpMessage message(const QString &subject = QStringLiteral("Hello"))
    {
        SmtpMessage m;
        m.fromAddress = QStringLiteral("sender@example.test");
        m.fromName = QStringLiteral("sender@example.test");
        m.recipients = {QStringLiteral("blog.post@example.test")};
        m.subject = subject;
        m.htmlBody = QStringLiteral("<p>Grüße &amp; <b>bold</b></p>\n.\n<p>line after a lone dot</p>");
        return m;
    }

    QString maildir() const { return sandbox.file(QStringLiteral("mail")); }

    // Each stored mail is a JSON object. The tests read mail_from, rcpt_tos, tls, auth_user and
    // the parsed view with subject, headers, from, to, body, charset, content_type and defects.
    QList<QJsonObject> received() const { return TestSupport::receivedMail(maildir()); }

    // Sets stop once the server holds more than `before` messages (at most
    // 30 s from now, however loaded the machine); for a thread of its own.
    void stopOnceStored(std::atomic<bool> &stop, qsizetype before) const
    {
        QElapsedTimer t;
        t.start();
        // The loop ends on any change of the count from before, or after 30000 ms.
        while (received().size() == before && t.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Set even when the wait timed out, so the thread started with this always finishes and
        // can be joined.
        stop = true;
    }

    TestSupport::Sandbox sandbox{false};
    SmtpClient client;
    int connectedCalls = 0;
};

// Turns a JSON array into a QStringList; a value that is not an array gives an empty list, and
// items that are not strings become empty strings.
QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const auto &item : v.toArray())
        out += item.toString();
    return out;
}

// ---- transports that work -------------------------------------------------

struct TransportCase {
    const char *name;
    QStringList peerArguments;
    // What the client is told to use; overTls below is what the peer must report in the stored
    // mail's tls field.
    bool useSsl;
    bool withPassword;
    bool overTls;
};

class SmtpTransportTest : public SmtpTest, public ::testing::WithParamInterface<TransportCase> {};

// testAccount connects once and sends nothing, so the callback count is 1 and no mail is stored.
// send then connects again, giving a count of 2 and exactly one stored mail, whose envelope,
// transport flags and parsed content are checked.
TEST_P(SmtpTransportTest, SendsAndTestsAccount)
{
    const TransportCase &c = GetParam();
    QStringList args = c.peerArguments;
    // The peer demands a login only in the withPassword cases, and then the client gets the same
    // Password.
    if (c.withPassword)
        args << QStringLiteral("--auth-user") << User << QStringLiteral("--auth-password") << Password;
    const auto peer = startPeer(args);
    const SmtpServer server = serverFor(*peer, c.useSsl, c.withPassword ? Password : QString());

    // The peer's own error output is appended so that a failure shows the server side too.
    ASSERT_NO_THROW(client.testAccount(server)) << peer->errors().toStdString();
    EXPECT_EQ(connectedCalls, 1);
    EXPECT_TRUE(received().isEmpty()) << "the account test sends no message";

    ASSERT_NO_THROW(client.send(server, message())) << peer->errors().toStdString();
    EXPECT_EQ(connectedCalls, 2);
    const auto mails = received();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject &m = mails.front();
    EXPECT_EQ(m[QLatin1String("mail_from")].toString(), QStringLiteral("sender@example.test"));
    EXPECT_EQ(strings(m[QLatin1String("rcpt_tos")]), QStringList{QStringLiteral("blog.post@example.test")});
    EXPECT_EQ(m[QLatin1String("tls")].toBool(), c.overTls);
    EXPECT_EQ(m[QLatin1String("auth_user")].toString(), c.withPassword ? User : QString());
    const QJsonObject parsed = m[QLatin1String("parsed")].toObject();
    EXPECT_EQ(parsed[QLatin1String("subject")].toString(), QStringLiteral("Hello"));
    EXPECT_EQ(parsed[QLatin1String("content_type")].toString(), QStringLiteral("text/html"));
    EXPECT_EQ(parsed[QLatin1String("charset")].toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(parsed[QLatin1String("body")].toString(), message().htmlBody);
    // An empty defects array means the server's parser found nothing malformed in the message.
    EXPECT_TRUE(parsed[QLatin1String("defects")].toArray().isEmpty());
}

// The test name is the case's name field. Both StartTLS cases and the implicit case set useSsl and
// expect tls to be true; the two plain cases expect it to be false.
INSTANTIATE_TEST_SUITE_P(
    Transports, SmtpTransportTest,
    ::testing::Values(
        TransportCase{"Plain", {}, false, false, false}, TransportCase{"PlainWithAuth", {}, false, true, false},
        TransportCase{"StartTls", {QStringLiteral("--tls"), QStringLiteral("starttls")}, true, false, true},
        // AUTH is offered only after STARTTLS here.
        TransportCase{"StartTlsWithAuth", {QStringLiteral("--tls"), QStringLiteral("starttls")}, true, true, true},
        TransportCase{"ImplicitTlsWithAuth", {QStringLiteral("--tls"), QStringLiteral("implicit")}, true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- failures: which error, which text, and whether the login was reached --

// Where the failure is met: before the login is through, before the whole
// message is sent (a refusal), or after it with no answer (unknown outcome).
enum class Phase { Connect, Send, Unknown };

struct FailureCase {
    const char *name;
    QStringList peerArguments;  // "UNUSED" instead: no peer on the port
    bool useSsl;
    QString password;
    Phase phase;
    const char *text;  // part of the message
    // Only peers started with --tls use this; it defaults to the trusted server certificate.
    Cert cert = Cert::Server;
};

class SmtpFailureTest : public SmtpTest, public ::testing::WithParamInterface<FailureCase> {};

// One send per case must throw the error type that matches the phase, with text containing c.text,
// within the time bound and with nothing stored. testAccount then either fails the same way or
// succeeds, depending on the phase.
TEST_P(SmtpFailureTest, ReportsTheRightError)
{
    const FailureCase &c = GetParam();
    std::unique_ptr<Peer> peer;
    SmtpServer server;
    // The "UNUSED" sentinel starts no peer. The account is built by hand in the same way as
    // serverFor, on a port where nothing listens.
    if (c.peerArguments == QStringList{QStringLiteral("UNUSED")}) {
        server.host = QStringLiteral("127.0.0.1");
        server.port = TestSupport::unusedPort();
        server.useSsl = c.useSsl;
        server.username = User;
        server.password = c.password;
    } else {
        peer = startPeer(c.peerArguments, c.cert);
        server = serverFor(*peer, c.useSsl, c.password);
    }

    QElapsedTimer timer;
    timer.start();
    // Accepts any callable. The catch block must match the expected phase, and the text check
    // ignores case. Returning without a throw is a failure, and an exception of any other type
    // leaves the lambda and fails the test.
    const auto expectFailure = [&](auto &&call, Phase phase) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const SmtpConnectError &e) {
            EXPECT_EQ(phase, Phase::Connect) << "SmtpConnectError: " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.text), Qt::CaseInsensitive)) << e.what();
        } catch (const SmtpSendError &e) {
            EXPECT_EQ(phase, Phase::Send) << "SmtpSendError: " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.text), Qt::CaseInsensitive)) << e.what();
        } catch (const UnknownOutcomeError &e) {
            EXPECT_EQ(phase, Phase::Unknown) << "UnknownOutcomeError: " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.text), Qt::CaseInsensitive)) << e.what();
            // libcurl's socket error number says nothing here.
            EXPECT_FALSE(e.message().contains(QLatin1String("errno"))) << e.what();
        }
    };
    expectFailure([&] { client.send(server, message()); }, c.phase);
    // A Connect failure comes before the connected callback runs. Send and Unknown failures come
    // after exactly one call of it.
    EXPECT_EQ(connectedCalls, c.phase == Phase::Connect ? 0 : 1);
    // A dead server must not hang the caller (time-outs are 5 s connect, 3 s
    // without data); this bounds a hang, it measures no speed.
    EXPECT_LT(timer.elapsed(), 20000);
    // No case, not even the unknown-outcome ones, may leave a stored message on the peer.
    EXPECT_TRUE(received().isEmpty());

    // Reset so the testAccount call below is counted on its own.
    connectedCalls = 0;
    if (c.phase == Phase::Connect) {
        expectFailure([&] { client.testAccount(server); }, Phase::Connect);
        EXPECT_EQ(connectedCalls, 0);
    } else {
        EXPECT_NO_THROW(client.testAccount(server)) << "the account test does not reach the refusal";
        EXPECT_EQ(connectedCalls, 1);
    }
}

// Building blocks joined with +. For example, startTls + withAuth gives --tls starttls --auth-user
// poster --auth-password followed by Password.
const QStringList withAuth{QStringLiteral("--auth-user"), User, QStringLiteral("--auth-password"), Password};
const QStringList startTls{QStringLiteral("--tls"), QStringLiteral("starttls")};
const QStringList implicitTls{QStringLiteral("--tls"), QStringLiteral("implicit")};

// The expected text differs by path: the plain wrong password must mention the rejected
// credentials, while the StartTLS one only needs the server's reply code. Each certificate case
// expects "certificate" for both TLS modes.
INSTANTIATE_TEST_SUITE_P(
    Failures, SmtpFailureTest,
    ::testing::Values(
        FailureCase{"WrongPassword", withAuth, false, QStringLiteral("wrong"), Phase::Connect, "credentials rejected"},
        FailureCase{"WrongPasswordOverStartTls", startTls + withAuth, true, QStringLiteral("wrong"), Phase::Connect, "535"},
        // libcurl would skip AUTH silently; an unchecked password is a failed login.
        FailureCase{"PasswordButNoAuthOffered", {}, false, Password, Phase::Connect, "offers no login"},
        FailureCase{"StartTlsNotOffered", {}, true, {}, Phase::Connect, "STARTTLS"},
        FailureCase{
            "PeerRefusesMailWithoutStartTls", startTls, false, {}, Phase::Send, "The mail server refused the message: 530"},
        FailureCase{"UntrustedCaStartTls", startTls, true, {}, Phase::Connect, "certificate", Cert::OtherCa},
        FailureCase{"UntrustedCaImplicitTls", implicitTls, true, {}, Phase::Connect, "certificate", Cert::OtherCa},
        FailureCase{"WrongHostNameStartTls", startTls, true, {}, Phase::Connect, "certificate", Cert::WrongHost},
        FailureCase{"WrongHostNameImplicitTls", implicitTls, true, {}, Phase::Connect, "certificate", Cert::WrongHost},
        FailureCase{"RecipientRefused",
                    {QStringLiteral("--refuse-rcpt")},
                    false,
                    {},
                    Phase::Send,
                    "The mail server refused the message: 550 5.1.1 <blog.post@example.test>: Recipient address rejected"},
        // The whole message went out and no answer came: the server may have it.
        FailureCase{
            "DroppedDuringData", {QStringLiteral("--drop-during-data")}, false, {}, Phase::Unknown, "may have accepted"},
        FailureCase{"StalledAfterData", {QStringLiteral("--stall-during-data")}, false, {}, Phase::Unknown, "10060"},
        FailureCase{"DataRefused",
                    {QStringLiteral("--refuse-data")},
                    false,
                    {},
                    Phase::Send,
                    "The mail server refused the message: 554 5.6.0 Message refused"},
        FailureCase{"SilentServer", {QStringLiteral("--silent")}, false, {}, Phase::Connect, "10060"},
        FailureCase{"ConnectionRefused", {QStringLiteral("UNUSED")}, false, {}, Phase::Connect, "10061"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- what the server receives ------------------------------------------------

struct SubjectCase {
    const char *name;
    QString subject;
    QString decoded;  // as a mail reader shows it
};

class SmtpSubjectTest : public SmtpTest, public ::testing::WithParamInterface<SubjectCase> {};

// The sender name needs quoting, and there are two recipients. The envelope recipients must equal
// m.recipients in order, and the subject must read as decoded.
TEST_P(SmtpSubjectTest, ArrivesDecodedAndAddsNoHeader)
{
    const auto peer = startPeer({});
    SmtpMessage m = message(GetParam().subject);
    m.fromName = QStringLiteral("Jörg \"the\" Poster");
    m.recipients = {QStringLiteral("first@example.test"), QStringLiteral("second@example.test")};
    ASSERT_NO_THROW(client.send(serverFor(*peer), m));
    const auto mails = received();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(strings(mails[0][QLatin1String("rcpt_tos")]), m.recipients);
    const QJsonObject parsed = mails[0][QLatin1String("parsed")].toObject();
    EXPECT_EQ(parsed[QLatin1String("subject")].toString(), GetParam().decoded);
    // Exactly these eight headers in this order; a header smuggled in through the subject or
    // sender name would lengthen the list and fail.
    EXPECT_EQ(strings(parsed[QLatin1String("headers")]),
              (QStringList{"From", "To", "Subject", "Date", "Message-ID", "MIME-Version", "Content-Type",
                           "Content-Transfer-Encoding"}));
    // The display name is wrapped in double quotes and its inner quotes are escaped with
    // backslashes.
    EXPECT_EQ(parsed[QLatin1String("from")].toString(), QStringLiteral("\"Jörg \\\"the\\\" Poster\" <sender@example.test>"));
    // Recipients are joined with a comma and a blank in the To header.
    EXPECT_EQ(parsed[QLatin1String("to")].toString(), QStringLiteral("first@example.test, second@example.test"));
    EXPECT_EQ(parsed[QLatin1String("body")].toString(), m.htmlBody);
    EXPECT_TRUE(parsed[QLatin1String("defects")].toArray().isEmpty());
}

// CR LF turns into one blank. In "a\nb\rc\x01\td" each lone break gives a blank, and the two
// controls between c and d give a single one. The encoded-word look-alike must show literally. The
// 245-character Long subject must arrive whole.
INSTANTIATE_TEST_SUITE_P(
    Subjects, SmtpSubjectTest,
    ::testing::Values(
        SubjectCase{"Ascii", QStringLiteral("A plain title"), QStringLiteral("A plain title")},
        SubjectCase{"NonAscii", QStringLiteral("Grüße aus Köln – 東京 🎉"), QStringLiteral("Grüße aus Köln – 東京 🎉")},
        SubjectCase{"HeaderInjection", QStringLiteral("Hi\r\nBcc: spy@example.test"),
                    QStringLiteral("Hi Bcc: spy@example.test")},
        SubjectCase{"LoneLineFeedsAndControls", QStringLiteral("a\nb\rc\x01\td"), QStringLiteral("a b c d")},
        SubjectCase{"LooksEncoded", QStringLiteral("=?UTF-8?B?SGk=?= stays as typed"),
                    QStringLiteral("=?UTF-8?B?SGk=?= stays as typed")},
        SubjectCase{"Long", QString(40, QLatin1Char('x')) + QStringLiteral(" ü ") + QString(200, QLatin1Char('y')),
                    QString(40, QLatin1Char('x')) + QStringLiteral(" ü ") + QString(200, QLatin1Char('y'))},
        SubjectCase{"Empty", QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// Calls the static buildMessage directly, with no network, on a message with line breaks injected
// into the name and subject.
TEST(SmtpMessageText, HeaderLinesAreShortCrlfAndOneHeaderEach)
{
    SmtpMessage m;
    m.fromAddress = QStringLiteral("a@example.test");
    m.fromName = QStringLiteral("Name\r\nX-Evil: 1");
    m.recipients = {QStringLiteral("b@example.test")};
    // 300 copies of é make the subject far longer than one header line, so it has to be split over
    // continuation lines.
    m.subject = QStringLiteral("Title\r\nBcc: c@example.test ") + QString(300, QChar(0x00e9));
    // The body mixes CRLF, a lone LF and a lone CR, and ends with a 500-character run of one
    // letter.
    m.htmlBody = QStringLiteral("<p>x</p>\r\n\n\r") + QString(500, QLatin1Char('z'));
    const QByteArray text = SmtpClient::buildMessage(m);

    // The first blank line ends the header block; at index 0 or absent, the message has no
    // headers.
    const qsizetype headerEnd = text.indexOf("\r\n\r\n");
    ASSERT_GT(headerEnd, 0);
    // Every LF must follow a CR and every CR must precede an LF, anywhere in the text. A LF at
    // index 0 fails.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        } else if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    QStringList names;
    // Splitting on LF keeps each line's trailing CR, so the 100-byte limit counts it. The last
    // header line has no CR, because left(headerEnd) stops before it.
    for (const QByteArray &line : text.left(headerEnd).split('\n')) {
        EXPECT_LE(line.size(), 100) << line.constData();
        // A line that does not start with a blank begins a header, and its name is the text before
        // the colon. With no colon, left(-1) yields the whole line, which then fails the name
        // comparison.
        if (!line.startsWith(' '))
            names += QString::fromLatin1(line.left(line.indexOf(':')));
    }
    EXPECT_EQ(names,
              (QStringList{"From", "To", "Subject", "Date", "Message-ID", "MIME-Version", "Content-Type",
                           "Content-Transfer-Encoding"}));
    // mid(headerEnd + 4) skips the blank line. Each body line, its CR included, may be at most 77
    // bytes long.
    for (const QByteArray &line : text.mid(headerEnd + 4).split('\n'))
        EXPECT_LE(line.size(), 77);
}

// ---- refused before any network -----------------------------------------------

struct AddressCase {
    const char *name;
    QString from;
    QStringList recipients;
};

class SmtpAddressTest : public SmtpTest, public ::testing::WithParamInterface<AddressCase> {};

// Each bad address must be refused with an Error that is not a NetError, before anything connects.
TEST_P(SmtpAddressTest, IsRefusedBeforeConnecting)
{
    SmtpServer server;  // nobody listens: reaching the network would give a NetError
    server.host = QStringLiteral("127.0.0.1");
    server.port = TestSupport::unusedPort();
    SmtpMessage m = message();
    m.fromAddress = GetParam().from;
    m.recipients = GetParam().recipients;
    try {
        client.send(server, m);
        ADD_FAILURE() << "accepted";
    } catch (const NetError &e) {
        ADD_FAILURE() << "reached the network: " << e.what();
    } catch (const Error &e) {
        // The message stays on one line, even where the refused address held a line break.
        EXPECT_FALSE(e.message().contains(QLatin1Char('\n')));
    }
    // The connected callback never runs, because no connection is made.
    EXPECT_EQ(connectedCalls, 0);
}

// Refused inputs: a sender carrying an SMTP command, a recipient with a line feed, angle brackets,
// an inner blank, an empty sender and an empty recipient list.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SmtpAddressTest,
    ::testing::Values(
        AddressCase{"SenderWithCommand", QStringLiteral("a@x.test>\r\nRCPT TO:<spy@x.test"), {QStringLiteral("b@x.test")}},
        AddressCase{"RecipientWithLineFeed", QStringLiteral("a@x.test"), {QStringLiteral("b@x.test\nDATA")}},
        AddressCase{"RecipientInBrackets", QStringLiteral("a@x.test"), {QStringLiteral("<b@x.test>")}},
        AddressCase{"RecipientWithBlank", QStringLiteral("a@x.test"), {QStringLiteral("b@x.test c@x.test")}},
        AddressCase{"EmptySender", QString(), {QStringLiteral("b@x.test")}},
        AddressCase{"NoRecipient", QStringLiteral("a@x.test"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SmtpAddresses, SplitOnCommaAndSemicolon)
{
    // Commas and semicolons both separate addresses, and blanks and tabs around each one are
    // trimmed.
    EXPECT_EQ(SmtpClient::splitAddresses(QStringLiteral("a@x, b@y; c@z")), (QStringList{"a@x", "b@y", "c@z"}));
    // Empty pieces between doubled or leading and trailing separators are dropped.
    EXPECT_EQ(SmtpClient::splitAddresses(QStringLiteral(" ;a@x,, ;\t b@y ;")), (QStringList{"a@x", "b@y"}));
    EXPECT_TRUE(SmtpClient::splitAddresses(QStringLiteral(" , ; ")).isEmpty());
}

// ---- stop flag -------------------------------------------------------------------

TEST_F(SmtpTest, StopFlagEndsAWaitForTheGreeting)
{
    // Raising both time-outs to 60 s leaves the stop flag as the only thing that can end the send
    // within the 10 s bound.
    Settings::set(NetSettings::ConnectTimeout, 60);
    Settings::set(NetSettings::TransferTimeout, 60);
    const auto peer = startPeer({QStringLiteral("--silent")});
    std::atomic<bool> stop{false};
    client.setStopFlag(&stop);
    // Sets the flag after 300 ms, while the silent peer still has not greeted.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    QElapsedTimer timer;
    timer.start();
    // Stopped before any greeting, so the connected callback was never called.
    EXPECT_THROW(client.send(serverFor(*peer), message()), StoppedError);
    stopper.join();
    EXPECT_LT(timer.elapsed(), 10000) << "the stop flag was not seen";
    EXPECT_EQ(connectedCalls, 0);
}

// Once the server has taken the message, Stop no longer cuts the session:
// the answer to the end of the data decides, so the post is neither lost
// nor sent twice.
TEST_F(SmtpTest, StopAfterTheDataWaitsForTheAnswer)
{
    const auto peer = startPeer({QStringLiteral("--reply-delay"), QStringLiteral("1.5")});
    std::atomic<bool> stop{false};
    client.setStopFlag(&stop);
    // the message is stored at about once; the answer comes 1.5 s later
    std::thread stopper([&] { stopOnceStored(stop, 0); });
    // The flag is raised while the client waits for the reply to the data, yet send still returns
    // normally.
    EXPECT_NO_THROW(client.send(serverFor(*peer), message()));
    stopper.join();
    EXPECT_TRUE(stop);
    // Exactly one stored copy: the message is neither lost nor stored twice.
    EXPECT_EQ(received().size(), 1);
}

// The server stores the message and never answers the end of the data (nor
// QUIT): the whole session, that wait and the closing included, ends within
// the request time-out, whatever the transfer time-out. The bound has a wide
// margin; it tells the request time-out from the sum of both.
TEST_F(SmtpTest, RequestTimeoutBoundsTheWaitForTheAnswerToTheData)
{
    // In both cases the transfer time-out is larger than the request time-out. For {10, 5} the
    // session must end between 4000 and 8000 ms, which excludes the 15 s sum; for {60, 15} it must
    // end between 14000 and 18000 ms.
    const struct {
        int transfer, request;
    } cases[] = {{10, 5}, {60, 15}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("transfer %1 s, request %2 s").arg(c.transfer).arg(c.request).toStdString());
        Settings::set(NetSettings::TransferTimeout, c.transfer);
        Settings::set(NetSettings::RequestTimeout, c.request);
        // Empties the mail directory between cases; before then counts whatever is still there.
        QDir(maildir()).removeRecursively();
        const auto peer = startPeer({QStringLiteral("--stall-after-store")});
        const qsizetype before = received().size();
        std::atomic<bool> stop{false};
        client.setStopFlag(&stop);
        // Stop comes once the server has the message: it does not cut the
        // wait for the answer, the time-out does.
        std::thread stopper([&] { stopOnceStored(stop, before); });
        QElapsedTimer timer;
        timer.start();
        try {
            client.send(serverFor(*peer), message());
            ADD_FAILURE() << "no error";
        } catch (const UnknownOutcomeError &e) {
            // The unknown-outcome error must name 10060. Any other exception type leaves the loop
            // and fails the test.
            EXPECT_TRUE(e.message().contains(QLatin1String("10060"))) << e.what();
        }
        // Taken before the join, so only the send itself is measured.
        const qint64 elapsed = timer.elapsed();
        stopper.join();
        EXPECT_EQ(received().size(), before + 1);
        EXPECT_LT(elapsed, (c.request + 3) * 1000) << "the session outlived the request time-out";
        EXPECT_GE(elapsed, (c.request - 1) * 1000);
    }
}

// A password of only blanks and line breaks counts as no password. The client must not try to log
// in, and a login would fail on this peer.
TEST_F(SmtpTest, BlankPasswordMeansNoLogin)
{
    const auto peer = startPeer({});  // offers no AUTH: a login attempt would fail
    EXPECT_NO_THROW(client.send(serverFor(*peer, false, QStringLiteral(" \t\r\n")), message()));
    ASSERT_EQ(received().size(), 1);
    // isNull requires auth_user to be JSON null in the stored mail, not an empty string.
    EXPECT_TRUE(received()[0][QLatin1String("auth_user")].isNull());
}

// The peer refuses only the second address. The send must throw SmtpSendError with nothing stored,
// and the same peer then accepts a send to the first address alone.
TEST_F(SmtpTest, OneRefusedRecipientDeliversToNobody)
{
    // A partial delivery would be sent again with the post and duplicate it.
    const auto peer = startPeer({QStringLiteral("--refuse-rcpt"), QStringLiteral("second@example.test")});
    SmtpMessage m = message();
    // The recipient list is parsed from the semicolon-separated text, giving two addresses.
    m.recipients = SmtpClient::splitAddresses(QStringLiteral("first@example.test; second@example.test"));
    EXPECT_THROW(client.send(serverFor(*peer), m), SmtpSendError);
    EXPECT_TRUE(received().isEmpty());
    m.recipients = {QStringLiteral("first@example.test")};
    EXPECT_NO_THROW(client.send(serverFor(*peer), m));
    EXPECT_EQ(received().size(), 1);
}

// The callback throws a plain Error. send must let that same error through with its message
// intact, not as a NetError, and must store nothing.
TEST_F(SmtpTest, ErrorInConnectedCallbackStopsBeforeTheMessage)
{
    const auto peer = startPeer({});
    client.setConnectedCallback([] { throw Error(QStringLiteral("log failed")); });
    try {
        client.send(serverFor(*peer), message());
        ADD_FAILURE() << "no error";
    } catch (const NetError &e) {
        ADD_FAILURE() << "the callback's own error was replaced: " << e.what();
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("log failed"));
    }
    EXPECT_TRUE(received().isEmpty());
}

}  // namespace
