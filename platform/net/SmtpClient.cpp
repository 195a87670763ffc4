#include "SmtpClient.h"

#include "Clock.h"
#include "Curl.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <exception>

namespace {

std::atomic<int> implicitTls{465};

// What the libcurl callbacks of one session share with the caller.
struct Session {
    Curl::Easy *easy = nullptr;
    QByteArray payload;
    qsizetype sent = 0;
    // Every byte of the message went to libcurl, which ends the data with
    // "." next: from here the server may hold the message.
    bool dataDone = false;
    QByteArray replyAfterData;  // the server's answer to the end of the data
    bool needLogin = false;
    bool loggedIn = false;  // the server answered 235 to AUTH
    bool connected = false;  // the connect phase (incl. AUTH) is over
    QByteArray lastReply;
    const std::function<void()> *onConnected = nullptr;
    std::exception_ptr failure;
};

size_t readPayload(char *buffer, size_t size, size_t count, void *data)
{
    auto *s = static_cast<Session *>(data);
    // The server accepted DATA: a stop no longer cuts the session, so an
    // answer to the end of the message is never lost to it.
    s->easy->markRequestSent();
    const qsizetype n = std::min(qsizetype(size * count), s->payload.size() - s->sent);
    memcpy(buffer, s->payload.constData() + s->sent, size_t(n));
    s->sent += n;
    if (s->sent == s->payload.size())
        s->dataDone = true;
    return size_t(n);
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// libcurl hands every reply line of the server to the header callback.
size_t collectReply(char *data, size_t size, size_t count, void *target)
{
    auto *s = static_cast<Session *>(target);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // The reply to QUIT says nothing about what went wrong before it.
    if (!line.isEmpty() && !line.startsWith("221")) {
        s->lastReply = line.left(300);
        if (s->dataDone)
            s->replyAfterData = s->lastReply;
        if (line.startsWith("235"))
            s->loggedIn = true;
    }
    return size * count;
}

// Runs after the protocol connect (greeting, EHLO, STARTTLS, AUTH) and before
// the first command of the transfer (MAIL FROM, or NOOP for the account test).
int connectionReady(void *data, char *, char *, int, int)
{
    auto *s = static_cast<Session *>(data);
    if (s->needLogin && !s->loggedIn) {
        // libcurl skips AUTH silently when the server does not offer it; a
        // password that was never checked must not pass for a working login.
        s->failure = std::make_exception_ptr(SmtpConnectError(
            QStringLiteral("Authentication failed: the server offers no login (AUTH) on this connection, so "
                           "the user name and password could not be checked (some servers offer it only "
                           "over TLS: check Use SSL)"),
            CURLE_LOGIN_DENIED));
        return CURL_PREREQFUNC_ABORT;
    }
    s->connected = true;
    if (s->onConnected && *s->onConnected) {
        try {
            (*s->onConnected)();
        } catch (...) {
            s->failure = std::current_exception();
            return CURL_PREREQFUNC_ABORT;
        }
    }
    return CURL_PREREQFUNC_OK;
}

// Text of a header value with every run of control characters (CR, LF, tab,
// other C0/C1 controls, Unicode line separators) replaced by one blank.
QString singleLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029;
        if (control) {
            if (!inBreak)
                out += QLatin1Char(' ');
            inBreak = true;
        } else {
            out += c;
            inBreak = false;
        }
    }
    return out;
}

bool isPlainAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// RFC 2047 encoded words (UTF-8, base64), folded onto continuation lines. Each
// word holds whole UTF-8 characters and stays within 75 characters.
QByteArray encodedWords(const QString &text)
{
    constexpr qsizetype MaxBytes = 42;  // 56 base64 characters + 12 of framing
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min(start + MaxBytes, utf8.size());
        while (end < utf8.size() && end > start + 1 && (uchar(utf8[end]) & 0xc0) == 0x80)
            --end;  // do not cut a character in two
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return out;
}

// An unstructured header value (the subject): as it stands when it is short
// printable ASCII, else encoded words.
QByteArray unstructured(const QString &text, qsizetype nameLength)
{
    const QString line = singleLine(text);
    if (isPlainAscii(line) && !line.contains(QLatin1String("=?")) && nameLength + 2 + line.size() <= 78)
        return line.toLatin1();
    return encodedWords(line);
}

QByteArray mailbox(const QString &name, const QString &address)
{
    const QByteArray addr = singleLine(address).toUtf8();
    const QString display = singleLine(name).trimmed();
    if (display.isEmpty())
        return addr;
    QByteArray phrase;
    if (isPlainAscii(display)) {
        QString quoted = display;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        phrase = '"' + quoted.toLatin1() + '"';
    } else {
        phrase = encodedWords(display);
    }
    return phrase + " <" + addr + '>';
}

QByteArray addressList(const QStringList &addresses)
{
    QByteArray out;
    qsizetype lineLength = 4;  // "To: "
    for (const QString &a : addresses) {
        const QByteArray addr = singleLine(a).toUtf8();
        if (!out.isEmpty()) {
            if (lineLength + 2 + addr.size() > 78) {
                out += ",\r\n ";
                lineLength = 1;
            } else {
                out += ", ";
                lineLength += 2;
            }
        }
        out += addr;
        lineLength += addr.size();
    }
    return out;
}

QByteArray rfc5322Date(const QDateTime &when)
{
    const int offset = when.offsetFromUtc() / 60;
    const int magnitude = std::abs(offset);
    return QLocale::c().toString(when, QStringLiteral("ddd, d MMM yyyy HH:mm:ss")).toLatin1()
        + QStringLiteral(" %1%2%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
              .arg(magnitude % 60, 2, 10, QLatin1Char('0'))
              .toLatin1();
}

QByteArray messageId(const QString &fromAddress)
{
    QByteArray domain;
    for (const char c : fromAddress.section(QLatin1Char('@'), -1).toLatin1())
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
            domain += c;
    if (!fromAddress.contains(QLatin1Char('@')) || domain.isEmpty())
        domain = "localhost";
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray unique = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    return '<' + unique + '.' + QByteArray::number(Clock::now().toMSecsSinceEpoch()) + '@' + domain + '>';
}

// Refuses an address that could change the SMTP command or the header it
// goes into, before anything is sent.
void checkAddress(const QString &address, const QString &role)
{
    if (address.isEmpty())
        throw Error(QStringLiteral("The %1 address is empty").arg(role));
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>') || u == 0x2028
            || u == 0x2029)
            throw Error(QStringLiteral("Refused the %1 address \"%2\": an e-mail address cannot hold line "
                                       "breaks, control characters, blanks or angle brackets")
                            .arg(role, singleLine(address)));
    }
}

QByteArray serverUrl(const SmtpServer &server)
{
    const QString host = server.host.trimmed();
    QUrl url;
    url.setScheme(server.useSsl && server.port == implicitTls.load() ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(host, QUrl::StrictMode);
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
        throw SmtpConnectError(QStringLiteral("The SMTP host \"%1\" is not a valid host name").arg(singleLine(host)), 0);
    if (server.port < 1 || server.port > 65535)
        throw SmtpConnectError(QStringLiteral("The SMTP port %1 is not valid").arg(server.port), 0);
    url.setPort(server.port);
    return url.toEncoded();
}

// One SMTP session: connect, TLS, AUTH when a password is set, then either
// the mail transaction (envelope + payload) or a NOOP.
void runSession(const SmtpServer &server, const std::atomic<bool> *stop, const std::function<void()> &onConnected,
                const QString *from, const QStringList *recipients, const QByteArray &payload)
{
    const QByteArray url = serverUrl(server);
    Session s;
    s.payload = payload;
    // Blanks and control characters around the password do not count.
    s.needLogin = std::any_of(server.password.cbegin(), server.password.cend(),
                              [](QChar c) { return c.unicode() > 0x20 && !c.isSpace(); });
    s.onConnected = &onConnected;

    Curl::Easy easy;
    s.easy = &easy;
    easy.setStopFlag(stop);
    easy.setRequestTimeout();
    CURL *c = easy.handle();
    // The QUIT goes out at the end of the transfer, within its time-out,
    // rather than when the handle is freed, where nothing bounds its wait
    // but the server-response time-out.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Port 465 speaks TLS from the first byte (smtps://); elsewhere TLS is
    // STARTTLS and the session ends when the server does not offer it.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(server.useSsl ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    const QByteArray user = server.username.toUtf8();
    const QByteArray password = server.password.toUtf8();
    if (s.needLogin) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &collectReply);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &connectionReady);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &s);

    Curl::HeaderList rcpt;
    QByteArray mailFrom;
    if (from) {
        mailFrom = '<' + from->toUtf8() + '>';
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
        for (const QString &r : *recipients)
            rcpt.append('<' + r.toUtf8() + '>');
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &readPayload);
        curl_easy_setopt(c, CURLOPT_READDATA, &s);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(s.payload.size()));
    } else {
        // The account test. CONNECT_ONLY would hand the open socket over and
        // send nothing after the login; a NOOP gets a real reply, then QUIT.
        // Servers (aiosmtpd among them) answer NOOP without a login too, so
        // the login itself is proven by the 235 reply (connectionReady).
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
    }

    const int code = easy.performCode();
    if (s.failure)
        std::rethrow_exception(s.failure);
    if (code == CURLE_OK)
        return;
    if (easy.stoppedBeforeSending(code))
        easy.fail(code);
    QString text = easy.errorText(code);
    const auto refusal = [](const QByteArray &reply) { return reply.startsWith('4') || reply.startsWith('5'); };
    if (s.dataDone && !refusal(s.replyAfterData))
        throw UnknownOutcomeError(text
                                      + QStringLiteral(" - no answer from the server after the whole message was "
                                                       "sent: it may have accepted the message"),
                                  code);
    if (refusal(s.lastReply)) {
        const QString reply = singleLine(QString::fromUtf8(s.lastReply));
        // Past the login, a 4xx/5xx reply is the server's refusal of the
        // sender, a recipient, the data or the whole message; libcurl's own
        // code for it ("failed sending data", "weird server reply") would
        // read as a network fault.
        if (s.connected)
            throw SmtpSendError(QStringLiteral("The mail server refused the message: ") + reply, code);
        text += QStringLiteral(" - server reply: ") + reply;
    }
    if (s.connected)
        throw SmtpSendError(text, code);
    throw SmtpConnectError(text, code);
}

}  // namespace

void SmtpClient::send(const SmtpServer &server, const SmtpMessage &message)
{
    checkAddress(message.fromAddress, QStringLiteral("sender"));
    if (message.recipients.isEmpty())
        throw Error(QStringLiteral("The message has no recipient address"));
    for (const QString &r : message.recipients)
        checkAddress(r, QStringLiteral("recipient"));
    runSession(server, m_stop, m_connected, &message.fromAddress, &message.recipients, buildMessage(message));
}

void SmtpClient::testAccount(const SmtpServer &server)
{
    runSession(server, m_stop, m_connected, nullptr, nullptr, {});
}

QByteArray SmtpClient::buildMessage(const SmtpMessage &message)
{
    QByteArray out;
    const auto header = [&out](const QByteArray &name, const QByteArray &value) { out += name + ": " + value + "\r\n"; };
    header("From", mailbox(message.fromName, message.fromAddress));
    header("To", addressList(message.recipients));
    header("Subject", unstructured(message.subject, 7));
    header("Date", rfc5322Date(Clock::now()));
    header("Message-ID", messageId(message.fromAddress));
    header("MIME-Version", "1.0");
    header("Content-Type", "text/html; charset=UTF-8");
    header("Content-Transfer-Encoding", "base64");
    out += "\r\n";
    const QByteArray body = message.htmlBody.toUtf8().toBase64();
    for (qsizetype i = 0; i < body.size(); i += 76)
        out += body.mid(i, 76) + "\r\n";
    return out;
}

void SmtpClient::setImplicitTlsPort(int port)
{
    implicitTls = port;
}

int SmtpClient::implicitTlsPort()
{
    return implicitTls;
}

QStringList SmtpClient::splitAddresses(const QString &text)
{
    QStringList out;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &part : text.split(separators)) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            out += address;
    }
    return out;
}
