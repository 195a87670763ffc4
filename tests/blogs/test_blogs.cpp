// Blogs rows from the wizard's record and back, removal and emptying.
#include "BlogStore.h"

#include "BlogRow.h"
#include "Database.h"
#include "Error.h"
#include "Feedback.h"
#include "Protect.h"
#include "RecordingFeedback.h"
#include "TestSupport.h"

#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

// Answers Yes to a question unless told otherwise, and remembers the boxes.
using Boxes = TestSupport::RecordingFeedback;

// Runs the query and reads its first value as an int; the overload below binds one id to the
// query's "?".
int count(const QString &sql)
{
    return Db::scalar(sql).toInt();
}

int count(const QString &sql, int id)
{
    return Db::scalar(sql, {id}).toInt();
}

// An e-mail blog that also has an FTP account. The title holds quotes and a semicolon and must
// come back unchanged, and the description holds a CRLF line break.
BlogRecord emailBlog()
{
    BlogRecord r;
    r.BlogType = QStringLiteral("BL");
    r.Username = QStringLiteral("me@example.test");
    r.Password = QStringLiteral("blog secret");
    r.BlogTitle = QStringLiteral("It's \"quoted\"; drop table blogs; --");
    r.BlogID = QStringLiteral("42");
    r.BlogLink = QStringLiteral("https://blog.example.test/");
    r.BlogPostURL = QStringLiteral("https://blog.example.test/feeds/posts");
    r.PostVia = QStringLiteral("EMAIL");
    r.Description = QStringLiteral("line one\r\nline two");
    r.emailAccount = std::make_unique<EmailAccount>();
    r.emailAccount->EMEmailAddress = QStringLiteral("me@example.test");
    r.emailAccount->EMPostEmail = QStringLiteral("secret.word@blog.example.test");
    r.emailAccount->EMUsername = QStringLiteral("me");
    r.emailAccount->EMPassword = QStringLiteral("mail secret");
    r.emailAccount->EMHost = QStringLiteral("smtp.example.test");
    r.emailAccount->EMPort = 587;
    r.emailAccount->EMUseSSL = true;
    r.ftpAccount = std::make_unique<FTPAccount>();
    r.ftpAccount->FTPPort = 21;
    r.ftpAccount->FTPHost = QStringLiteral("ftp.example.test");
    r.ftpAccount->FTPUsername = QStringLiteral("pictures");
    r.ftpAccount->FTPPassword = QStringLiteral("ftp secret");
    r.ftpAccount->FTPRemoteFolder = QStringLiteral("public_html/img");
    r.ftpAccount->FTPFullURL = QStringLiteral("http://blog.example.test/img");
    return r;
}

// A blog that posts over XMLRPC. Its ping addresses are one CRLF-separated string.
BlogRecord wordPressBlog()
{
    BlogRecord r;
    r.BlogType = QStringLiteral("WP");
    r.Username = QStringLiteral("admin");
    r.Password = QStringLiteral("wp secret");
    r.BlogTitle = QStringLiteral("WordPress");
    r.BlogID = QStringLiteral("1");
    r.BlogLink = QStringLiteral("http://127.0.0.1/wp/");
    r.PostVia = QStringLiteral("XMLRPC");
    r.WPHost = QStringLiteral("127.0.0.1");
    r.WPPage = QStringLiteral("/wp/xmlrpc.php");
    r.WPPort = 8080;
    r.WPUseSSL = true;
    r.pingURL = QStringLiteral("http://a.test/\r\nhttp://b.test/rpc/\r\nhttp://c.test/ping.php");
    // Left over from an e-mail page: not written for a blog that posts remotely.
    r.emailAccount = std::make_unique<EmailAccount>();
    r.emailAccount->EMHost = QStringLiteral("smtp.example.test");
    r.emailAccount->EMPassword = QStringLiteral("never stored");
    return r;
}

// Reads the whole stored row for an id. A missing row is recorded as a test failure without
// stopping the test.
QSqlRecord row(int id)
{
    Db::Query q(QStringLiteral("select * from blogs where Blog_id = ?"), {id});
    q.exec();
    EXPECT_TRUE(q.next());
    return q.raw().record();
}

class BlogStoreTest : public ::testing::Test {
protected:
    // Each test opens a fresh database in its own sandbox, and TearDown closes every connection.
    void SetUp() override { sandbox.openDatabase(); }
    void TearDown() override { Db::closeAll(); }

    // A blog with two posts of each status, tags, categories, links and
    // synonym terms with replacement words.
    int filledBlog(const QString &title)
    {
        BlogRecord r = wordPressBlog();
        r.BlogTitle = title;
        const int id = Blogs::insertBlog(r);
        // Six posts, two for each status N, R and P. Each post gets two tags and one category, so
        // 12 tags and 6 categories.
        for (const char *status : {"N", "N", "R", "R", "P", "P"}) {
            Db::Query a(QStringLiteral("insert into articles (Blog_id, Title, Status) values (?, ?, ?)"),
                        {id, title, QString::fromLatin1(status)});
            a.exec();
            const int post = a.lastInsertId().toInt();
            Db::Query(QStringLiteral("insert into tags (post_id, tag) values (?, 'one'), (?, 'two')"), {post, post}).exec();
            Db::Query(QStringLiteral("insert into categories (post_id, category) values (?, 'cat')"), {post}).exec();
        }
        Db::Query(QStringLiteral("insert into links (Blog_id, anchor, link) values (?, 'a', 'http://x.test')"), {id}).exec();
        // Two terms, each with two replacement words: 2 terms and 4 words.
        for (int i = 0; i < 2; ++i) {
            Db::Query t(QStringLiteral("insert into replace (Blog_id, term) values (?, 'term')"), {id});
            t.exec();
            const int term = t.lastInsertId().toInt();
            Db::Query(QStringLiteral("insert into replacewith (replace_id, replace) values (?, 'w1'), (?, 'w2')"),
                      {term, term})
                .exec();
        }
        return id;
    }

    // The row counts that belong to one blog, table by table, compared field by field through the
    // defaulted ==.
    struct Belongings {
        int posts, tags, categories, links, terms, words, blogs;
        bool operator==(const Belongings &) const = default;
    };
    Belongings of(int id)
    {
        // Tags and categories are reached through the blog's articles, and words through its
        // terms. Once the posts are gone, their tags and categories no longer count here, whether
        // or not their rows still exist.
        return {count(QStringLiteral("select count(*) from articles where Blog_id = ?"), id),
                count(QStringLiteral("select count(*) from tags where post_id in "
                                     "(select Article_id from articles where Blog_id = ?)"),
                      id),
                count(QStringLiteral("select count(*) from categories where post_id in "
                                     "(select Article_id from articles where Blog_id = ?)"),
                      id),
                count(QStringLiteral("select count(*) from links where Blog_id = ?"), id),
                count(QStringLiteral("select count(*) from replace where Blog_id = ?"), id),
                count(QStringLiteral("select count(*) from replacewith where replace_id in "
                                     "(select replace_id from replace where Blog_id = ?)"),
                      id),
                count(QStringLiteral("select count(*) from blogs where Blog_id = ?"), id)};
    }
    // What filledBlog leaves: 6 posts, 12 tags, 6 categories, 1 link, 2 terms, 4 words and 1 blog
    // row.
    static constexpr Belongings Full{6, 12, 6, 1, 2, 4, 1};

    TestSupport::Sandbox sandbox;
};

TEST_F(BlogStoreTest, RecordRoundTripWithProtectedPasswords)
{
    const BlogRecord in = emailBlog();
    const int id = Blogs::insertBlog(in);
    ASSERT_GT(id, 0);

    // No password is in the row in clear.
    const QSqlRecord stored = row(id);
    // The blog password and both account passwords are stored in protected form; none of them
    // shows its clear text.
    for (const char *column : {"Password", "EMPassword", "FTPPassword"}) {
        const QString value = stored.value(QLatin1String(column)).toString();
        EXPECT_TRUE(Protect::isProtected(value)) << column;
        EXPECT_FALSE(value.contains(QStringLiteral("secret"))) << column;
    }

    // Loading turns the protected passwords back into the values typed in, and fills both accounts
    // from the row.
    const auto out = Db::loadBlogRecord(id);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Blog_id, id);
    EXPECT_EQ(out->BlogTitle, in.BlogTitle);
    EXPECT_EQ(out->Password, in.Password);
    EXPECT_EQ(out->Description, in.Description);
    EXPECT_EQ(out->BlogPostURL, in.BlogPostURL);
    ASSERT_TRUE(out->emailAccount);
    EXPECT_EQ(out->emailAccount->EMPassword, QStringLiteral("mail secret"));
    EXPECT_EQ(out->emailAccount->EMPostEmail, in.emailAccount->EMPostEmail);
    EXPECT_EQ(out->emailAccount->EMPort, 587);
    EXPECT_TRUE(out->emailAccount->EMUseSSL);
    ASSERT_TRUE(out->ftpAccount);
    EXPECT_EQ(out->ftpAccount->FTPPassword, QStringLiteral("ftp secret"));
    EXPECT_EQ(out->ftpAccount->FTPRemoteFolder, in.ftpAccount->FTPRemoteFolder);
    EXPECT_EQ(out->ftpAccount->FTPFullURL, in.ftpAccount->FTPFullURL);

    // A remote blog: the e-mail account it still holds is not written, nor
    // the FTP columns of the account it has not got.
    const int wp = Blogs::insertBlog(wordPressBlog());
    const QSqlRecord wpRow = row(wp);
    // The remote blog's row keeps null in these e-mail and FTP columns.
    for (const char *column : {"EMHost", "EMPassword", "EMPort", "FTPHost", "FTPPassword", "FTPPort"})
        EXPECT_TRUE(wpRow.value(QLatin1String(column)).isNull()) << column;
    const auto back = Db::loadBlogRecord(wp);
    // Null account columns load as no account at all.
    EXPECT_FALSE(back->emailAccount);
    EXPECT_FALSE(back->ftpAccount);
    EXPECT_EQ(back->pingURL, wordPressBlog().pingURL);
    EXPECT_EQ(back->WPPort, 8080);
    EXPECT_TRUE(back->WPUseSSL);
}

TEST_F(BlogStoreTest, ColumnsHandedToTheDatasetRow)
{
    QStringList columns;
    // writeRecord passes each column with its value to the callback. A full e-mail blog with FTP
    // gives 27 columns, and Blog_id is never among them.
    Blogs::writeRecord(emailBlog(), [&](const QString &column, const QVariant &) { columns << column; });
    EXPECT_EQ(columns.size(), 27);
    EXPECT_FALSE(columns.contains(QStringLiteral("Blog_id")));
    for (const QString &c : columns)
        EXPECT_GE(row(Blogs::insertBlog(wordPressBlog())).indexOf(c), 0) << c.toStdString();

    columns.clear();
    BlogRecord lower = emailBlog();
    // Lower-case "email" does not count as posting by e-mail, and without FTP the account columns
    // drop out: 27 less 13 leaves 14.
    lower.PostVia = QStringLiteral("email");  // only "EMAIL" posts by e-mail
    lower.ftpAccount.reset();
    Blogs::writeRecord(lower, [&](const QString &column, const QVariant &) { columns << column; });
    EXPECT_EQ(columns.size(), 14);
}

TEST_F(BlogStoreTest, EditKeepsTheColumnsOfADroppedAccount)
{
    BlogRecord r = emailBlog();
    r.Blog_id = Blogs::insertBlog(r);
    r.ftpAccount.reset();  // FTP switched off in the wizard
    r.BlogTitle = QStringLiteral("Renamed");
    r.emailAccount->EMPassword = QStringLiteral("new mail secret");
    // Updating without an FTP account leaves the FTP columns already stored as they are, while the
    // e-mail password is replaced.
    Blogs::updateBlog(r);

    const auto out = Db::loadBlogRecord(r.Blog_id);
    EXPECT_EQ(out->BlogTitle, QStringLiteral("Renamed"));
    EXPECT_EQ(out->emailAccount->EMPassword, QStringLiteral("new mail secret"));
    ASSERT_TRUE(out->ftpAccount);
    EXPECT_EQ(out->ftpAccount->FTPPassword, QStringLiteral("ftp secret"));

    // Updating an id that has no row throws Error.
    r.Blog_id = 9999;
    EXPECT_THROW(Blogs::updateBlog(r), Error);
}

TEST_F(BlogStoreTest, RemovalTakesOnlyThatBlogsRows)
{
    const int a = filledBlog(QStringLiteral("A"));
    const int b = filledBlog(QStringLiteral("B"));
    ASSERT_EQ(of(a), Full);
    const int categoriesBefore = count(QStringLiteral("select count(*) from categories"));

    Boxes boxes;
    // The first box is the question, answered Yes by default, and the second is the success box;
    // each is recorded with its kind as a prefix.
    EXPECT_TRUE(Blogs::removeBlogAsked(a, QStringLiteral("A"), boxes));
    EXPECT_EQ(boxes.messages,
              (QStringList{QStringLiteral("Warning: You are about to delete the blog: A\r\n\r\nThe blog and all the "
                                          "related informations (including posts) will be definitely deleted.\r\n\r\n"
                                          "Continue?"),
                           QStringLiteral("Success: Blog deleted!")}));
    // All seven counts of A drop to zero, while B keeps everything.
    EXPECT_EQ(of(a), (Belongings{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(of(b), Full);
    // The categories rows of its posts stay.
    EXPECT_EQ(count(QStringLiteral("select count(*) from categories")), categoriesBefore);

    // "No" removes nothing.
    boxes.answers = {MsgNo};
    EXPECT_FALSE(Blogs::removeBlogAsked(b, QStringLiteral("B"), boxes));
    EXPECT_EQ(of(b), Full);
}

TEST_F(BlogStoreTest, RemovalIsAllOrNothing)
{
    const int a = filledBlog(QStringLiteral("A"));
    // The last statement fails: every earlier one must be undone.
    Db::Query(QStringLiteral("create temp trigger keep_blog before delete on blogs begin "
                             "select raise(abort, 'the blog is locked'); end"))
        .exec();
    Boxes boxes;
    EXPECT_FALSE(Blogs::removeBlogAsked(a, QStringLiteral("A"), boxes));
    // The two boxes are the question and the error box, which carries the database's own message.
    ASSERT_EQ(boxes.messages.size(), 2);
    EXPECT_TRUE(boxes.messages[1].startsWith(
        QStringLiteral("Error: The following error occurred while trying to delete the blog: \r\n\r\n")));
    EXPECT_TRUE(boxes.messages[1].contains(QStringLiteral("the blog is locked")));
    EXPECT_TRUE(boxes.messages[1].endsWith(QStringLiteral("\r\n\r\nUnable to delete the blog")));
    // A still has every row, so the whole removal was rolled back.
    EXPECT_EQ(of(a), Full);
}

TEST_F(BlogStoreTest, EmptyingRemovesPostsOfEveryStatusWithTheirTags)
{
    const int a = filledBlog(QStringLiteral("A"));
    const int b = filledBlog(QStringLiteral("B"));
    Boxes boxes;
    // The blog id is given as text, which is how it arrives from the caller.
    EXPECT_TRUE(Blogs::emptyPostsAsked(QString::number(a), boxes));
    EXPECT_EQ(
        boxes.messages,
        QStringList{QStringLiteral("Warning: All the articles related to the current blog will be deleted. Continue?")});
    const Belongings left = of(a);
    EXPECT_EQ(left.posts, 0);
    // The 24 tags named "one" or "two" fall to 12, all of them B's, because A's tags went with A's
    // posts.
    EXPECT_EQ(count(QStringLiteral("select count(*) from tags where tag in ('one', 'two')")), 12);  // B's only
    // Emptying removes posts only: A keeps its link, its terms and its blog row.
    EXPECT_EQ(left.links, 1);
    EXPECT_EQ(left.terms, 2);
    EXPECT_EQ(left.blogs, 1);
    EXPECT_EQ(of(b), Full);

    // No id (no blog at all) is an error box; "No" does nothing.
    boxes.messages.clear();
    // Text with no id still gets the question first; the error box that follows quotes the failed
    // conversion of the empty text.
    EXPECT_FALSE(Blogs::emptyPostsAsked(QString(), boxes));
    ASSERT_EQ(boxes.messages.size(), 2);
    EXPECT_EQ(
        boxes.messages[1],
        QStringLiteral("Error: Unable to delete all the posts for the currrent blog: '' is not a valid integer value"));
    boxes.answers = {MsgNo};
    EXPECT_FALSE(Blogs::emptyPostsAsked(QString::number(b), boxes));
    EXPECT_EQ(of(b), Full);

    // All or nothing: posts that cannot go keep their tags too.
    Db::Query(QStringLiteral("create temp trigger keep_posts before delete on articles begin "
                             "select raise(abort, 'posts are locked'); end"))
        .exec();
    boxes.answers = {MsgYes};
    EXPECT_FALSE(Blogs::emptyPostsAsked(QString::number(b), boxes));
    EXPECT_TRUE(boxes.messages.last().contains(QStringLiteral("posts are locked")));
    // B keeps its posts and also the tags of those posts, so the tag deletes were undone too.
    EXPECT_EQ(of(b), Full);
}

}  // namespace
