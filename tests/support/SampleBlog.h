#pragma once

#include "Blogrecord.h"

#include <memory>

namespace TestSupport {

// Fills record as a WordPress blog that posts by e-mail through the SMTP
// peer on 127.0.0.1:smtpPort with the given login, and has an FTP account;
// a test sets the post address and whatever else it looks at.
inline void sampleEmailBlog(BlogRecord &record, int smtpPort, const QString &smtpUser, const QString &smtpPassword)
{
    record.BlogType = "WP";
    record.PostVia = "EMAIL";
    record.BlogTitle = "Old Title";
    record.BlogLink = "http://old.example/";
    record.emailAccount = std::make_unique<EmailAccount>();
    record.emailAccount->EMEmailAddress = "poster@example.test";
    record.emailAccount->EMUsername = smtpUser;
    record.emailAccount->EMPassword = smtpPassword;
    record.emailAccount->EMHost = "127.0.0.1";
    record.emailAccount->EMPort = smtpPort;
    record.ftpAccount = std::make_unique<FTPAccount>();
    record.ftpAccount->FTPHost = "ftp.example";
    record.ftpAccount->FTPPort = 2121;
}
}
