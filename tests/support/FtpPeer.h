#pragma once

#include "Blogrecord.h"
#include "Peer.h"

namespace TestSupport {

// The FTP peer (tests/fixtures/ftp_server.py) with one user whose home is a
// local folder, and the account that logs into it.
class FtpPeer : public Peer {
public:
    // extra: further options of the fixture (e.g. "--greeting-delay", "30").
    FtpPeer(const QString &home, const QString &user, const QString &password, const QStringList &extra = {})
        : Peer(QStringLiteral("ftp_server.py"),
               QStringList{QStringLiteral("--user"), user, QStringLiteral("--password"), password, QStringLiteral("--home"),
                           home}
                   + extra),
          m_user(user),
          m_password(password)
    {
    }

    FTPAccount account(const QString &folder, const QString &fullUrl = QString()) const
    {
        FTPAccount a;
        a.FTPHost = QStringLiteral("127.0.0.1");
        a.FTPPort = port();
        a.FTPUsername = m_user;
        a.FTPPassword = m_password;
        a.FTPRemoteFolder = folder;
        a.FTPFullURL = fullUrl;
        return a;
    }

private:
    QString m_user, m_password;
};

}
