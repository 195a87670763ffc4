#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>

// What the Poster Engine needs of a blog connector. TdmBlogger and
// TdmWordPress implement these; the engine's tests use stand-ins.
//
// Sending a post has three outcomes. Published: the result 1. Refused: the
// result 0, or an Error thrown before the request went out (no such host,
// connection refused, TLS not accepted, login refused) or for the blog's
// refusal (an HTTP 4xx); the blog does not have the post. Unknown:
// UnknownOutcomeError (NetError.h) for everything else after the request
// went out (no answer, a cut, unreadable or unexpected reply, a redirect, a
// gateway's 5xx): the post may have been published. The engine reads any
// Error that is not UnknownOutcomeError as a refusal, so a connector throws
// UnknownOutcomeError for whatever may have reached the blog.

// The engine's stop flag, shared by both kinds of connector. A request that
// has not gone out yet is given up when it is set; one that may have reached
// the blog runs to its answer or its time-out.
class StoppableConnector {
public:
    void setStopFlag(const std::atomic<bool> *flag) { m_stop = flag; }
    const std::atomic<bool> *stopFlag() const { return m_stop; }

private:
    const std::atomic<bool> *m_stop = nullptr;
};

class BloggerConnector : public StoppableConnector {
public:
    virtual ~BloggerConnector() = default;
    virtual int GetBlogId() const = 0;
    virtual bool IsLogged() const = 0;
    virtual bool Login(const QString &email, const QString &password) = 0;
    // 1 on success, 0 otherwise. An invalid date means "no date".
    virtual int PostEntry(const QString &postUrl, const QString &title, const QString &content, const QStringList &labels,
                          const QDate &date) = 0;

    // Set when the service said the blog reached its daily limit.
    bool rateLimited = false;
    QDate rateLimitDate;
};

class WordPressConnector : public StoppableConnector {
public:
    virtual ~WordPressConnector() = default;
    virtual int GetBlogId() const = 0;
    // 1 on success, 0 otherwise. pingUrls may be null (no ping addresses);
    // an invalid date means "no date".
    virtual int NewPost(const QString &user, const QString &password, const QString &title, const QString &content,
                        const QStringList &labels, const QStringList &categories, const QStringList *pingUrls,
                        const QDate &date) = 0;
};
