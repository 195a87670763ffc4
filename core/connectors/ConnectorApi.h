#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What the Poster Engine needs of a blog connector. TdmBlogger and
// TdmWordPress implement these; the engine's tests use stand-ins.

class BloggerConnector {
public:
    virtual ~BloggerConnector() = default;
    virtual int GetBlogId() const = 0;
    virtual bool IsLogged() const = 0;
    virtual bool Login(const QString &email, const QString &password) = 0;
    // 1 on success, 0 otherwise. An invalid date means "no date".
    virtual int PostEntry(const QString &postUrl, const QString &title, const QString &content,
                          const QStringList &labels, const QDate &date) = 0;

    // Set when the service said the blog reached its daily limit.
    bool rateLimited = false;
    QDate rateLimitDate;
};

class WordPressConnector {
public:
    virtual ~WordPressConnector() = default;
    virtual int GetBlogId() const = 0;
    // 1 on success, 0 otherwise. pingUrls may be null (no ping addresses);
    // an invalid date means "no date".
    virtual int NewPost(const QString &user, const QString &password, const QString &title,
                        const QString &content, const QStringList &labels,
                        const QStringList &categories, const QStringList *pingUrls,
                        const QDate &date) = 0;
};
