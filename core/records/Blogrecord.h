#pragma once

#include <QString>
#include <memory>

// Plain in-memory copies of one blogs row and its two accounts. A record owns
// its accounts; a new record has empty texts, zero numbers, false flags and no
// accounts.

struct EmailAccount {
    QString EMEmailAddress;  // sender address of the post messages
    QString EMPostEmail;  // the blog's post-by-e-mail address (recipient)
    QString EMUsername;
    QString EMPassword;  // in clear while in memory
    QString EMHost;
    qint32 EMPort = 0;
    bool EMUseSSL = false;
};

struct FTPAccount {
    qint32 FTPPort = 0;
    QString FTPHost;
    QString FTPUsername;
    QString FTPPassword;  // in clear while in memory
    QString FTPRemoteFolder;
    QString FTPFullURL;  // web address of FTPRemoteFolder
};

struct BlogRecord {
    QString BlogType;  // "BL" Blogger, "WP" WordPress
    QString Username;
    QString Password;  // in clear while in memory
    QString BlogTitle;
    qint32 Blog_id = 0;  // 0 while the blog is not stored yet
    QString BlogID;  // the service's own id of the blog
    QString BlogLink;
    QString BlogPostURL;
    QString PostVia;  // "XMLRPC" or "EMAIL"
    QString WPHost;
    QString WPPage;
    qint32 WPPort = 0;
    bool WPUseSSL = false;
    std::unique_ptr<EmailAccount> emailAccount;
    std::unique_ptr<FTPAccount> ftpAccount;
    QString Description;
    QString pingURL;

    BlogRecord() = default;
    BlogRecord(const BlogRecord &) = delete;
    BlogRecord &operator=(const BlogRecord &) = delete;
    BlogRecord(BlogRecord &&) = default;
    BlogRecord &operator=(BlogRecord &&) = default;

    // The account rules for a record filled from a row.
    static bool postsByEmail(const QString &postVia) { return postVia == QLatin1String("EMAIL"); }
    static bool hasFtpFolder(const QString &ftpHost) { return !ftpHost.isEmpty(); }
};
