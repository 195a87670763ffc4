#include "FtpClient.h"

#include "Curl.h"
#include "NetSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <sys/socket.h>

namespace {

QString singleLine(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return text.trimmed();
}

bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            return true;
    return false;
}

size_t collectReply(char *data, size_t size, size_t count, void *user)
{
    // Every reply line of the server comes here; keep the last complete reply.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])))
        *static_cast<QByteArray *>(user) = line;
    return size * count;
}

// The socket of the handle's connection still open, or CURL_SOCKET_BAD.
curl_socket_t openSocket(const Curl::Easy *easy)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (!easy || curl_easy_getinfo(easy->handle(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK)
        return CURL_SOCKET_BAD;
    return socket;
}

}  // namespace

// What one perform needs and what it leaves.
struct FtpClient::Step {
    QByteArray path = "/";  // URL path
    bool upload = false;
    bool list = false;
    QFile *file = nullptr;  // read for an upload
    qint64 total = 0;
    qint64 done = 0;
    const std::function<void(qint64, qint64)> *progress = nullptr;
    QByteArray body;  // listing
    qint64 bodyLimit = 0;
    bool tooLarge = false;
    QByteArray reply;  // last server reply line
    long timeoutSeconds = 0;  // a bound below the request time-out (0: none)
    bool lastOfSession = false;  // the connection closes (with QUIT) when the step ends
    int code = CURLE_OK;
    QString error;  // libcurl's message for a failure

    static size_t read(char *buffer, size_t size, size_t count, void *user)
    {
        auto *s = static_cast<Step *>(user);
        const qint64 n = s->file->read(buffer, qint64(size * count));
        if (n < 0)
            return CURL_READFUNC_ABORT;
        s->done += n;
        if (*s->progress && !s->guard.run([&] { (*s->progress)(s->done, s->total); }))
            return CURL_READFUNC_ABORT;
        return size_t(n);
    }

    // A listing past its limit (or one the memory cannot hold) aborts the
    // transfer; nothing is thrown through libcurl.
    static size_t collectBody(char *data, size_t size, size_t count, void *user)
    {
        auto *s = static_cast<Step *>(user);
        const size_t n = size * count;
        if (qint64(n) > s->bodyLimit - s->body.size()) {
            s->tooLarge = true;
            return 0;
        }
        return s->guard.run([&] { s->body.append(data, qsizetype(n)); }) ? n : 0;
    }

    Curl::CallbackGuard guard;

    QString withReply(const QString &text) const
    {
        if (reply.startsWith('4') || reply.startsWith('5'))
            return text + QStringLiteral(": ") + singleLine(QString::fromUtf8(reply));
        return text + QStringLiteral(" (") + error + QLatin1Char(')');
    }
};

FtpClient::FtpClient() = default;

FtpClient::~FtpClient()
{
    // Nobody waits for a session that goes with its client: no QUIT.
    cutConnection();
    m_easy.reset();
}

void FtpClient::cutConnection()
{
    const curl_socket_t socket = openSocket(m_easy.get());
    if (socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
}

void FtpClient::checkFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || hasControl(name))
        throw Error(QStringLiteral("\"%1\" is not a valid file name on the FTP server: a name cannot be "
                                   "empty, \".\" or \"..\", or hold path separators or control characters")
                        .arg(singleLine(name)));
}

QByteArray FtpClient::urlPath(const QString &folder, const QString &file)
{
    if (hasControl(folder))
        throw Error(QStringLiteral("The FTP folder \"%1\" holds control characters").arg(singleLine(folder)));
    // "/" stays the separator of the folder's parts; everything else is encoded.
    QByteArray path = "/";
    if (!folder.isEmpty()) {
        path += QUrl::toPercentEncoding(folder, "/");
        if (!folder.endsWith(QLatin1Char('/')))
            path += '/';
    }
    if (!file.isEmpty()) {
        checkFileName(file);
        path += QUrl::toPercentEncoding(file);
    }
    return path;
}

void FtpClient::perform(Step &step)
{
    CURL *c = m_easy->handle();
    const QByteArray url = m_base + step.path;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, long(step.upload));
    curl_easy_setopt(c, CURLOPT_NOBODY, long(!step.upload && !step.list));
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, long(step.list));
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &step.reply);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Step::collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &step);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, step.upload ? &Step::read : nullptr);
    curl_easy_setopt(c, CURLOPT_READDATA, &step);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(step.upload ? step.total : -1));
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, long(step.lastOfSession));
    m_easy->setStopFlag(m_stop);
    // Every step is bounded as a whole, so that a listing that drips in, or
    // a server that takes an upload a byte now and then, ends too.
    m_easy->setTimeout(step.timeoutSeconds > 0 ? std::min(step.timeoutSeconds, m_easy->requestTimeoutSeconds())
                                               : m_easy->requestTimeoutSeconds());
    step.bodyLimit = m_listingLimit;
    step.code = m_easy->performCode();
    step.guard.rethrow();
    if (step.tooLarge)
        throw NetError(
            Curl::replyTooLargeMessage(QString::fromUtf8(m_base), m_listingLimit, NetSettings::MaxFtpListingBytes),
            NetError::ReplyTooLarge);
    if (step.code != CURLE_OK)
        step.error = m_easy->errorText(step.code);
    if (step.code == CURLE_ABORTED_BY_CALLBACK)
        throw NetError(step.error, step.code);
}

void FtpClient::connect(const FtpServer &server)
{
    disconnect();
    const QString host = server.host.trimmed();
    QUrl base;
    base.setScheme(QStringLiteral("ftp"));
    base.setHost(host, QUrl::StrictMode);
    if (host.isEmpty() || !base.isValid() || base.host().isEmpty() || host.contains(QLatin1Char(':')))
        throw NetError(QStringLiteral("The FTP host \"%1\" is not a valid host name").arg(singleLine(host)), 0);
    if (server.port < 1 || server.port > 65535)
        throw NetError(QStringLiteral("The FTP port %1 is not valid").arg(server.port), 0);

    const auto settings = Settings::open();
    auto easy = std::make_unique<Curl::Easy>(*settings);
    m_listingLimit = Settings::positiveNumber(*settings, NetSettings::MaxFtpListingBytes);
    CURL *c = easy->handle();
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    const QByteArray user = server.username.toUtf8();
    const QByteArray password = server.password.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    // One "CWD <folder>" as typed, relative to the login folder unless absolute.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &collectReply);
    m_easy = std::move(easy);
    base.setPort(server.port);
    m_base = base.toEncoded();
    m_user = server.username;
    m_folder.clear();

    Step step;
    try {
        perform(step);
    } catch (...) {
        m_easy.reset();
        throw;
    }
    if (step.code == CURLE_OK)
        return;
    m_easy.reset();
    if (step.code == CURLE_LOGIN_DENIED)
        throw NetError(step.withReply(QStringLiteral("The FTP server refused the login of \"%1\"").arg(singleLine(m_user))),
                       step.code);
    throw NetError(step.error, step.code);
}

void FtpClient::changeDir(const QString &folder)
{
    if (!m_easy)
        throw NetError(QStringLiteral("Not connected to the FTP server"), 0);
    Step step;
    step.path = urlPath(folder);
    perform(step);
    if (step.code != CURLE_OK)
        throw NetError(step.withReply(QStringLiteral("The FTP folder \"%1\" cannot be opened").arg(singleLine(folder))),
                       step.code);
    m_folder = folder;
}

void FtpClient::put(const QString &localFile, const QString &remoteName)
{
    if (!m_easy)
        throw NetError(QStringLiteral("Not connected to the FTP server"), 0);
    const QString name = remoteName.isEmpty() ? QFileInfo(localFile).fileName() : remoteName;
    Step step;
    step.path = urlPath(m_folder, name);
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the file \"%1\": %2").arg(localFile, file.errorString()));
    step.upload = true;
    step.file = &file;
    step.total = file.size();
    step.progress = &m_progress;
    perform(step);
    if (step.code != CURLE_OK)
        throw NetError(
            step.withReply(QStringLiteral("The file \"%1\" could not be stored on the FTP server").arg(singleLine(name))),
            step.code);
}

QStringList FtpClient::nameList(qsizetype maxNames, qsizetype *total)
{
    if (!m_easy)
        throw NetError(QStringLiteral("Not connected to the FTP server"), 0);
    Step step;
    step.path = urlPath(m_folder);
    step.list = true;
    perform(step);
    if (step.code != CURLE_OK)
        throw NetError(step.withReply(QStringLiteral("The FTP folder \"%1\" cannot be listed").arg(singleLine(m_folder))),
                       step.code);
    // Line by line, without a copy of every line: only the names kept cost memory.
    QStringList names;
    qsizetype count = 0;
    const QByteArrayView body(step.body);
    for (qsizetype start = 0; start < body.size();) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        QByteArrayView line = body.sliced(start, end - start);
        start = end + 1;
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        ++count;
        if (maxNames < 0 || names.size() < maxNames)
            names << QString::fromUtf8(line).remove(QLatin1Char('\r'));
    }
    if (total)
        *total = count;
    return names;
}

qint64 FtpClient::size(const QString &name)
{
    if (!m_easy)
        throw NetError(QStringLiteral("Not connected to the FTP server"), 0);
    Step step;
    step.path = urlPath(m_folder, name);
    perform(step);
    curl_off_t length = -1;
    if (step.code != CURLE_OK
        || curl_easy_getinfo(m_easy->handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return qint64(length);
}

void FtpClient::disconnect()
{
    // Freeing a handle with its connection open says QUIT and waits for the
    // answer up to the server-response time-out, bounded by nothing else.
    // The QUIT goes out instead at the end of one last step of the session,
    // within QuitTimeoutSeconds and cut by the stop flag, after which the
    // handle has no connection left; once a stop was asked for, the
    // connection is cut without a word.
    if (!(m_stop && m_stop->load()) && openSocket(m_easy.get()) != CURL_SOCKET_BAD) {
        Step step;
        step.lastOfSession = true;
        step.timeoutSeconds = QuitTimeoutSeconds;
        try {
            step.path = urlPath(m_folder);
            perform(step);
        } catch (const std::exception &) {
            // The answer to QUIT says nothing about what was done before it.
        }
    }
    cutConnection();
    m_easy.reset();
    m_folder.clear();
}
