/*
 * Row helpers that fill the sandbox database for the engine tests, and a launcher for a second
 * engine process. Each helper inserts one row with bound values and returns the new id through
 * lastInsertId. Every blog gets the same user, password and post URL, which the tests expect to
 * see in the fake connectors' calls.
 */
#include "EngineHarness.h"

namespace Rows {

int blog(const QString &type, const QString &postVia, const QString &title)
{
    Db::Query q(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle, Username, Password, BlogPostURL)"
                               " values (?, ?, ?, 'user', 'secret', 'https://post.url/feed')"),
                {type, postVia, title});
    q.exec();
    return q.lastInsertId().toInt();
}

int post(int blogId, const QString &title, const QString &status, const QDate &publishOn)
{
    Db::Query q(
        QStringLiteral("insert into articles (Blog_id, Title, Body, Status, PublishOn) values (?, ?, ?, ?, ?)"),
        {blogId, title, QStringLiteral("<p>body of ") + title + QStringLiteral("</p>"), status, Db::dateValue(publishOn)});
    q.exec();
    return q.lastInsertId().toInt();
}

QString status(int articleId)
{
    return Db::scalar(QStringLiteral("select Status from articles where Article_id = ?"), {articleId}).toString();
}

QDate publishOn(int articleId)
{
    return Db::toDate(Db::scalar(QStringLiteral("select PublishOn from articles where Article_id = ?"), {articleId}));
}

}  // namespace Rows

std::unique_ptr<QProcess> startChildEngine(const QString &program, const QString &databaseFile, int passes)
{
    auto child = std::make_unique<QProcess>();
    // Only standard error is forwarded, so the child's log lines on standard output stay readable
    // by the caller.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(program, {databaseFile, QString::number(passes)});
    child->waitForStarted(10000);
    return child;
}
