#pragma once

#include <QString>
#include <memory>

// The stored values of a blog's kind (column BlogType) and of its way of
// posting (column PostVia). Case counts: "email" is neither way.
namespace BlogKind {
inline constexpr QLatin1StringView Blogger{"BL"};
inline constexpr QLatin1StringView WordPress{"WP"};
}
namespace PostWay {
inline constexpr QLatin1StringView Remote{"XMLRPC"};  // through the blog's own service, shown as "Remote Control"
inline constexpr QLatin1StringView Email{"EMAIL"};
}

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
    QString BlogType;  // BlogKind
    QString Username;
    QString Password;  // in clear while in memory
    QString BlogTitle;
    qint32 Blog_id = 0;  // 0 while the blog is not stored yet
    QString BlogID;  // the service's own id of the blog
    QString BlogLink;
    QString BlogPostURL;
    QString PostVia;  // PostWay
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

    // The kind and the way of posting, from the stored values.
    static bool isBlogger(const QString &blogType) { return blogType == BlogKind::Blogger; }
    static bool isWordPress(const QString &blogType) { return blogType == BlogKind::WordPress; }
    static bool postsByEmail(const QString &postVia) { return postVia == PostWay::Email; }
    static bool postsRemotely(const QString &postVia) { return postVia == PostWay::Remote; }
    bool isBlogger() const { return isBlogger(BlogType); }
    bool isWordPress() const { return isWordPress(BlogType); }
    bool postsByEmail() const { return postsByEmail(PostVia); }
    bool postsRemotely() const { return postsRemotely(PostVia); }

    // The account rule for a record filled from a row.
    static bool hasFtpFolder(const QString &ftpHost) { return !ftpHost.isEmpty(); }
};
