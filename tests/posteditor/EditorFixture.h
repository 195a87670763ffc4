/*
 * A gtest fixture for TPostEditor pages: it opens a sandbox database, inserts one BL blog and
 * binds its id to a FakeHost that stands in for the main window. FakeHost keeps every balloon,
 * help request, log line, queued blog and queue refresh in public members, so tests can read back
 * what the page asked of its host. SetPostStatus and QueueBlogPosts write straight to the articles
 * table, so tests can check stored state. Tests build the page with open(), which constructs it
 * over the host and then calls setBlog. TearDown destroys the page before it closes the databases.
 */
#pragma once

// A post editor page over the sandbox database with a fake main window.

#include "Database.h"
#include "Error.h"
#include "Feedback.h"
#include "PostEditorHost.h"
#include "RecordingFeedback.h"
#include "TPostEditor.h"
#include "TestSupport.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

// Records every box; questions are answered from a script (No when it runs
// out), other boxes are closed with OK.
struct ScriptedFeedback : TestSupport::RecordingFeedback {
    ScriptedFeedback()
    {
        queueForQuestionsOnly = true;
        answerWith(MsgNo);
    }
};

class FakeHost : public PostEditorHost {
public:
    struct Balloon {
        QWidget *control;
        QString text;
        BalloonIcon icon;
    };

    // Zero means no blog: GetCurrentBlog then throws and currentBlogId reports 0. SetUp replaces
    // it with the id of a real row.
    int blogId = 0;
    QString blogType = QStringLiteral("BL");
    QString title = QStringLiteral("Test blog");
    // wpHost starts empty; the WordPress tests fill it with a test peer's address. wpPage defaults
    // to the usual XML-RPC path.
    QString wpHost, wpPage = QStringLiteral("/xmlrpc.php"), user, password;
    ScriptedFeedback boxes;
    QList<Balloon> balloons;
    QList<QWidget *> helpPages;
    QStringList logLines;
    QList<int> queuedBlogs;
    int queueRefreshes = 0;
    // Setting this to false makes SetPostStatus leave the row untouched and report failure, which
    // is how a failed publish is staged.
    bool statusResult = true;

    std::unique_ptr<BlogRecord> GetCurrentBlog() override
    {
        // Each call builds a new record from the current field values, so a test can change
        // blogType or the credentials between calls. The port is always 80.
        if (blogId == 0)
            throw Error(QStringLiteral("No blogs available: please configure a new blog first"));
        auto r = std::make_unique<BlogRecord>();
        r->Blog_id = blogId;
        r->BlogType = blogType;
        r->BlogTitle = title;
        r->WPHost = wpHost;
        r->WPPage = wpPage;
        r->WPPort = 80;
        r->Username = user;
        r->Password = password;
        return r;
    }
    int currentBlogId() override { return blogId; }
    void ShowBalloon(QWidget *control, const QString &text, BalloonIcon icon) override
    {
        balloons.append({control, text, icon});
    }
    void ShowHelpPage(QWidget *control) override { helpPages << control; }
    bool SetPostStatus(int blog, int articleId, QChar status) override
    {
        // The status character is stored as a one-character string, and only when statusResult
        // allows it.
        if (statusResult)
            Db::Query(QStringLiteral("update articles set Status = ? where Blog_id = ? and Article_id = ?"),
                      {QString(status), blog, articleId})
                .exec();
        return statusResult;
    }
    bool QueueBlogPosts(int blog) override
    {
        queuedBlogs << blog;
        // Every N post of the blog becomes R in one statement. The call always reports success.
        Db::Query(QStringLiteral("update articles set Status = 'R' where Blog_id = ? and Status = 'N'"), {blog}).exec();
        return true;
    }
    void RefreshQueueView() override { ++queueRefreshes; }
    void WriteLogFile(const QString &text) override { logLines << text; }
    // The same ScriptedFeedback instance is returned on every call, so a test reads the boxes the
    // page showed from host.boxes.
    Feedback &feedback() override { return boxes; }

    QStringList balloonTexts() const
    {
        QStringList t;
        for (const Balloon &b : balloons)
            t << b.text;
        return t;
    }
};

class EditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        box.openDatabase();
        // Every test starts with one BL blog already bound to the host.
        host.blogId = addBlog(QStringLiteral("BL"));
    }
    void TearDown() override
    {
        // The page goes first so that it drops its queries while the connections are still open.
        page.reset();
        Db::closeAll();
    }

    static int addBlog(const QString &type)
    {
        Db::Query q(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values (?, 'Blog', 'XMLRPC')"), {type});
        q.exec();
        // The new row's rowid, which is also its primary key.
        return q.lastInsertId().toInt();
    }
    static int addPost(int blogId, const QString &title, const QString &body, const QString &status = QStringLiteral("N"))
    {
        Db::Query q(QStringLiteral("insert into articles (Blog_id, Title, Body, Status) values (?, ?, ?, ?)"),
                    {blogId, title, body, status});
        q.exec();
        return q.lastInsertId().toInt();
    }
    static QVariant field(int articleId, const QString &column)
    {
        // The column name is pasted into the SQL text; callers pass fixed literal names only.
        return Db::scalar(QStringLiteral("select ") + column + QStringLiteral(" from articles where Article_id = ?"),
                          {articleId});
    }
    static int count(const QString &sql, std::initializer_list<QVariant> values = {})
    {
        return Db::scalar(sql, values).toInt();
    }
    // Every stored value of the articles, tags and categories tables.
    static QStringList snapshot()
    {
        QStringList rows;
        // Sorting each table on its first column makes two snapshots of the same data compare
        // equal, whatever order the rows come back in.
        for (const char *sql : {"select Article_id, Blog_id, Title, Body, PublishOn, Status from articles order by 1",
                                "select rowid, post_id, tag from tags order by 1",
                                "select rowid, post_id, category from categories order by 1"})
            rows << TestSupport::queryRows(QString::fromLatin1(sql));
        return rows;
    }

    TPostEditor &open()
    {
        // A page from an earlier call is destroyed only after the new one is built. setBlog then
        // loads the current blog's posts into it.
        page = std::make_unique<TPostEditor>(host);
        page->setBlog(host.blogId);
        return *page;
    }

    TestSupport::Sandbox box;
    FakeHost host;
    std::unique_ptr<TPostEditor> page;
};
