#pragma once

#include "NetError.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace Curl {
class Easy;
}

struct FtpServer {
    QString host;
    int port = 21;
    QString username;
    QString password;
};

// An FTP session over libcurl, one step per call, in the order a caller
// wants to poll between them: connect (and log in), change folder, store or
// list, disconnect. The connection stays open between the calls.
//
// Plain FTP, IPv4, passive data connections, binary transfers. The
// credentials go to the server only through USER/PASS, never into a URL;
// folder and file names are percent-encoded, so no character of them can
// change what is asked of the server. A name that could leave the folder
// (a path separator, "." or "..") or that holds control characters is refused
// before anything is sent. Folders never get created.
//
// A name list longer than the setting Network/MaxFtpListingBytes (16 MiB)
// fails the listing with NetError code NetError::ReplyTooLarge.
//
// Every step ends within Network/RequestTimeoutSeconds (120 s) as a whole,
// however slowly the server answers or takes data; the QUIT of disconnect()
// within QuitTimeoutSeconds. The stop flag ends any step at once, QUIT too.
//
// Every failure throws NetError (its message names the step and quotes the
// server's reply when there is one); a transfer stopped through the stop flag
// throws NetError with code CURLE_ABORTED_BY_CALLBACK (42).
class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Aborts a running step when *flag becomes true.
    void setStopFlag(const std::atomic<bool> *flag) { m_stop = flag; }
    // Bytes of a stored file handed to the server so far, and the file's size.
    // Runs inside the transfer, on the thread that called put().
    void setProgressCallback(std::function<void(qint64 done, qint64 total)> callback) { m_progress = std::move(callback); }

    // Closes a session still open, then connects and logs in.
    void connect(const FtpServer &server);
    bool isConnected() const { return m_easy != nullptr; }
    // Changes into folder: relative to the login folder, or from the server's
    // root when it starts with "/". An empty folder is the login folder.
    void changeDir(const QString &folder);
    // Stores localFile in the current folder as remoteName (replacing a file of
    // that name); an empty remoteName stores under the local file's own name.
    void put(const QString &localFile, const QString &remoteName);
    // The names the server lists for the current folder (NLST), the first
    // maxNames of them (all when negative); total gets how many it listed.
    QStringList nameList(qsizetype maxNames = -1, qsizetype *total = nullptr);
    // The size the server reports for a file of the current folder, or -1 when
    // it reports none.
    qint64 size(const QString &name);
    // Says QUIT and closes the connection; nothing happens when none is open.
    // The answer is awaited QuitTimeoutSeconds at most: it says nothing about
    // what the session did. With the stop flag set (and when the client goes)
    // the connection is closed without QUIT.
    void disconnect();
    static constexpr long QuitTimeoutSeconds = 5;

    // Throws Error when name cannot be a plain file name inside a folder.
    static void checkFileName(const QString &name);
    // The URL path (percent-encoded, starting with "/") that names the folder,
    // or a file in it when file is not empty. Throws Error for a folder with
    // control characters or a bad file name.
    static QByteArray urlPath(const QString &folder, const QString &file = QString());

private:
    struct Step;
    void perform(Step &step);
    // Closes a connection still open at once, without QUIT.
    void cutConnection();

    std::unique_ptr<Curl::Easy> m_easy;
    const std::atomic<bool> *m_stop = nullptr;
    std::function<void(qint64, qint64)> m_progress;
    QByteArray m_base;  // "ftp://host:port"
    QString m_user;
    QString m_folder;
    qint64 m_listingLimit = 0;  // bytes of one name list (setting Network/MaxFtpListingBytes)
};
