/*
 * Checks the database layer against a sandbox file. It covers the delivered schema's ids and
 * defaults, column names in any case, bound parameters, WAL journaling and full sync, and the
 * mapping of blogs rows to records with protected passwords. It also covers the in-doubt claims on
 * posts being sent, password protection with a key file, and Db::open's refusal of missing or
 * foreign files. DbTest points the Protect key file into the sandbox before the database opens, so
 * every value protected in these tests uses a throwaway key. insertBlog protects its three
 * passwords on the way in, so loading a record also exercises unprotect.
 */
#include "BlogRow.h"
#include "Schema.h"
#include "Error.h"
#include "InDoubt.h"
#include "Protect.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using TestSupport::Sandbox;

namespace {

class DbTest : public testing::Test {
protected:
    void SetUp() override
    {
        Settings::set(Protect::KeyFile, box.file("key/password.key"));
        box.openDatabase();
    }
    Sandbox box;
};

// Returns the new Blog_id through lastInsertId; the email and FTP passwords get the prefixes em-
// and ftp-, so each unprotected value can be told apart from the main password.
int insertBlog(const QString &postVia, const QString &ftpHost, const QString &password = QStringLiteral("pw"))
{
    Db::Query q(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia, Password, EMHost, EMPort,"
                               " EMPassword, FTPHost, FTPUsername, FTPPassword, FTPPort) values"
                               " ('WP', 'T', ?, ?, 'smtp.local', 25, ?, ?, 'fu', ?, 21)"),
                {postVia, Protect::protect(password), Protect::protect(QStringLiteral("em-") + password), ftpHost,
                 Protect::protect(QStringLiteral("ftp-") + password)});
    q.exec();
    return q.lastInsertId().toInt();
}

TEST_F(DbTest, NewPostGetsStatusNAndIdsAreNeverReused)
{
    // With two rows, say ids 1 and 2, deleting 2 and inserting again must give 3: a deleted
    // highest id is not handed out again.
    Db::Query(QStringLiteral("insert into articles (Blog_id, Title) values (1, 'a')")).exec();
    Db::Query(QStringLiteral("insert into articles (Blog_id, Title) values (1, 'b')")).exec();
    EXPECT_EQ(Db::scalar(QStringLiteral("select Status from articles where Title = 'a'")).toString(), "N");
    const int last = Db::scalar(QStringLiteral("select max(Article_id) from articles")).toInt();
    Db::Query(QStringLiteral("delete from articles where Article_id = ?"), {last}).exec();
    Db::Query(QStringLiteral("insert into articles (Blog_id, Title) values (1, 'c')")).exec();
    EXPECT_EQ(Db::scalar(QStringLiteral("select Article_id from articles where Title = 'c'")).toInt(), last + 1);

    // replace is a table of the schema; its first row in a fresh file gets id 1.
    Db::Query(QStringLiteral("insert into replace (Blog_id, term) values (1, 't')")).exec();
    EXPECT_EQ(Db::scalar(QStringLiteral("select replace_id from replace")).toInt(), 1);
    EXPECT_GT(insertBlog("XMLRPC", ""), 0);
}

TEST_F(DbTest, ColumnNamesIgnoreCase)
{
    const int id = insertBlog("XMLRPC", "");
    // blog_Id and Blog_ID both reach the Blog_id column, because SQLite matches column names
    // without regard to case.
    Db::Query(QStringLiteral("insert into articles (blog_Id, Title) values (?, 'x')"), {id}).exec();
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from articles where Blog_ID = ?"), {id}).toInt(), 1);
}

TEST_F(DbTest, TypedTextIsBoundNotPasted)
{
    // The title holds a quote, a semicolon, a second statement and a comment marker; bound as a
    // parameter, it is stored as is and the blogs table survives.
    const QString title = QStringLiteral("it's \"quoted\"; drop table blogs; --");
    Db::Query(QStringLiteral("insert into articles (Blog_id, Title) values (1, ?)"), {title}).exec();
    EXPECT_EQ(Db::scalar(QStringLiteral("select Title from articles")).toString(), title);
}

TEST_F(DbTest, DeliveredFileUsesWalAndTheConfigRow)
{
    EXPECT_EQ(Db::scalar(QStringLiteral("pragma journal_mode")).toString(), "wal");
    EXPECT_EQ(Db::scalar(QStringLiteral("pragma synchronous")).toInt(), 2);  // FULL
    // The config table's archive column is expected to start as N in the delivered file.
    EXPECT_EQ(Db::scalar(QStringLiteral("select archive from config")).toString(), "N");
}

TEST_F(DbTest, AccountsFollowTheRowRules)
{
    struct Case {
        const char *postVia, *ftpHost;
        bool email, ftp;
    } cases[] = {
        {"EMAIL", "", true, false},
        {"email", "", false, false},  // PostVia is compared with case
        {"XMLRPC", "ftp.host", false, true},
        {"XMLRPC", " ", false, true},  // a blank counts as a host
    };
    // Expected: an email account only when PostVia is exactly EMAIL, and an FTP account whenever
    // FTPHost is non-empty, even if it holds only a space.
    for (const Case &c : cases) {
        const int id = insertBlog(c.postVia, c.ftpHost);
        auto r = Db::loadBlogRecord(id);
        ASSERT_TRUE(r);
        EXPECT_EQ(bool(r->emailAccount), c.email) << c.postVia;
        EXPECT_EQ(bool(r->ftpAccount), c.ftp) << c.ftpHost;
        EXPECT_EQ(r->Blog_id, id);
        // Password comes back in clear, so loadBlogRecord unprotects it; the email and FTP
        // passwords are checked only when their sub-record exists.
        EXPECT_EQ(r->Password, "pw");
        if (r->emailAccount) {
            EXPECT_EQ(r->emailAccount->EMPassword, "em-pw");
        }
        if (r->ftpAccount) {
            EXPECT_EQ(r->ftpAccount->FTPPassword, "ftp-pw");
            EXPECT_EQ(r->ftpAccount->FTPPort, 21);
        }
    }
    // An id with no row gives an empty result, not an exception.
    EXPECT_FALSE(Db::loadBlogRecord(9999));
}

// The blogs row mapping names every column of the delivered table exactly
// once, with the table's own spelling, and protects exactly the passwords.
TEST_F(DbTest, ColumnTableCoversTheBlogsTable)
{
    QStringList mapped, protectedColumns;
    // Appends each column's name, and also its name to protectedColumns when its kind is
    // Protected; decay_t of the element's type reaches the enum of whichever column type the table
    // uses.
    const auto collect = [&](const auto &columns) {
        for (const auto &column : columns) {
            mapped << QLatin1String(column.name);
            if (column.kind == std::decay_t<decltype(column)>::Protected)
                protectedColumns << QLatin1String(column.name);
        }
    };
    collect(Db::blogColumns());
    collect(Db::emailColumns());
    collect(Db::ftpColumns());
    QStringList table;
    Db::Query info(QStringLiteral("pragma table_info(blogs)"));
    info.exec();
    // table_info gives one row per column, with its name in field 1.
    while (info.next())
        table << info.value(1).toString();
    // Sorting both lists and comparing them shows that every table column is mapped once, with no
    // extra or repeated name; protectedColumns stays unsorted, so its order is that of the three
    // column lists.
    mapped.sort();
    table.sort();
    EXPECT_EQ(mapped, table);
    EXPECT_EQ(protectedColumns, (QStringList{"Password", "EMPassword", "FTPPassword"}));
}

TEST_F(DbTest, PasswordsNeverReachTheFileInClear)
{
    // The secret has a non-ASCII letter, so the search below looks for its UTF-8 bytes, not for
    // Latin-1 ones.
    const QString secret = QStringLiteral("S3cret-päss");
    const int id = insertBlog("EMAIL", "h", secret);
    EXPECT_EQ(Db::loadBlogRecord(id)->Password, secret);
    // Connections are closed before the raw bytes are read, and every file in the Database folder
    // is read, so a WAL file beside the main file is searched too.
    Db::closeAll();
    QByteArray all;
    for (const QString &f : QDir(box.file("Database")).entryList(QDir::Files)) {
        QFile file(box.file("Database/" + f));
        file.open(QIODevice::ReadOnly);
        all += file.readAll();
    }
    EXPECT_FALSE(all.contains(secret.toUtf8()));
    // Searching for the ASCII prefix as well would find a stored form that kept only the non-ASCII
    // part hidden.
    EXPECT_FALSE(all.contains("S3cret"));
}

// A claim is being sent while the engine run that made it goes on: no
// decision about it is taken and it is not listed in doubt. A claim named
// by a run of another boot or machine (a folder restored from a backup), or
// held by its run, or left by a run that has ended, is in doubt.
TEST_F(DbTest, AClaimIsBeingSentWhileItsRunGoesOn)
{
    const int blog = insertBlog(QStringLiteral("EMAIL"), QString());
    // Four queued posts (status R), each id taken from lastInsertId.
    int posts[4];
    for (int &p : posts)
        p = Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Status) values (?, 'p', 'R')"), {blog})
                .exec()
                .lastInsertId()
                .toInt();
    // Carries this process's pid but another boot's name; isLive must still be false, so liveness
    // depends on more than the pid.
    const QString elsewhere = QStringLiteral("another-boot/%1/1/1").arg(qint64(::getpid()));
    EXPECT_FALSE(InDoubt::isLive(QString()));
    EXPECT_FALSE(InDoubt::isLive(elsewhere));
    {
        // The Run's owner is live only inside this scope; when it ends, the claims made under it
        // are left in doubt.
        InDoubt::Run run;
        EXPECT_TRUE(InDoubt::isLive(run.owner()));
        ASSERT_TRUE(InDoubt::claim(posts[0], blog, run.owner()));
        ASSERT_TRUE(InDoubt::claim(posts[1], blog, elsewhere));
        // posts[0], [2] and [3] are claimed by the live run and are being sent; posts[1], claimed
        // for the foreign owner, is in doubt at once.
        ASSERT_TRUE(InDoubt::claim(posts[2], blog, run.owner()));
        ASSERT_TRUE(InDoubt::claim(posts[3], blog, run.owner()));
        EXPECT_TRUE(InDoubt::find(posts[0])->beingSent);
        EXPECT_FALSE(InDoubt::find(posts[1])->beingSent);
        // While a post is being sent, each of the three decisions throws BeingSentError instead of
        // acting.
        EXPECT_THROW(InDoubt::markPublished(posts[0], blog, QDate(2026, 1, 1)), InDoubt::BeingSentError);
        EXPECT_THROW(InDoubt::sendAgain(posts[0], blog), InDoubt::BeingSentError);
        EXPECT_THROW(InDoubt::forget(posts[0]), InDoubt::BeingSentError);
        EXPECT_EQ(InDoubt::beingSent(), (std::vector<int>{posts[0], posts[2], posts[3]}));
        // hold moves posts[2] from being sent into the in-doubt list with its reason, so the list
        // now holds posts[1] and posts[2].
        InDoubt::hold(posts[2], QStringLiteral("no answer"));
        EXPECT_FALSE(InDoubt::find(posts[2])->beingSent);
        ASSERT_EQ(InDoubt::list().size(), 2u);
        EXPECT_EQ(InDoubt::list()[0].articleId, posts[1]);
        // sendAgain returns 1 and takes posts[1] out of doubt.
        EXPECT_EQ(InDoubt::sendAgain(posts[1], blog), 1);
    }
    // The run has ended: what it left waits for the user.
    EXPECT_FALSE(InDoubt::find(posts[0])->beingSent);
    // Ending the run clears every Owner, so no row still names a run.
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from sending where Owner is not null")).toInt(), 0);
    // Three in doubt: posts[0] and posts[3] left by the ended run, plus the held posts[2];
    // posts[1] was sent again.
    EXPECT_EQ(InDoubt::list().size(), 3u);
    // The same call that threw while the run lived now succeeds and changes one row.
    EXPECT_EQ(InDoubt::markPublished(posts[0], blog, QDate(2026, 1, 1)), 1);
    EXPECT_TRUE(InDoubt::beingSent().empty());
}

TEST(Protect, RoundTripMarkerAndDamage)
{
    Sandbox box(false);
    Settings::set(Protect::KeyFile, box.file("k/password.key"));
    const QString stored = Protect::protect(QStringLiteral("pässword"));
    EXPECT_TRUE(Protect::isProtected(stored));
    EXPECT_NE(stored, Protect::protect(QStringLiteral("pässword")));  // fresh nonce each time
    EXPECT_EQ(Protect::unprotect(stored), "pässword");
    // A value without the marker is taken as clear text and returned unchanged.
    EXPECT_EQ(Protect::unprotect(QStringLiteral("clear-text")), "clear-text");
    EXPECT_EQ(Protect::unprotect(Protect::protect(QString())), QString());

    // mid(7) skips the seven-character marker, which is put back on the damaged value; flipping
    // one bit of decoded byte 15 must make unprotect throw rather than return text.
    QByteArray raw = QByteArray::fromBase64(stored.mid(7).toLatin1());
    raw[15] = char(raw[15] ^ 1);
    const QString tampered = QStringLiteral("qprot1:") + QString::fromLatin1(raw.toBase64());
    EXPECT_THROW(Protect::unprotect(tampered), Error);
    // A marked value too short to hold a protected payload throws as well.
    EXPECT_THROW(Protect::unprotect(QStringLiteral("qprot1:short")), Error);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(box.file("k/password.key")).constData(), &st), 0);
    // The key file is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // another user's key cannot read it
    Settings::set(Protect::KeyFile, box.file("k/other.key"));
    // With a different key file, the value protected under the first key cannot be unprotected.
    EXPECT_THROW(Protect::unprotect(stored), Error);
}

TEST(Open, MissingFileIsAnErrorAndCreatesNothing)
{
    Sandbox box(false);
    // Open neither creates the file nor its folder: it throws whether the Database folder is
    // missing or present but empty.
    EXPECT_THROW(Db::open(), Error);
    EXPECT_FALSE(QFile::exists(box.file("Database/quilloraDB.abs")));
    QDir(box.path()).mkpath("Database");
    EXPECT_THROW(Db::open(), Error);
    EXPECT_FALSE(QFile::exists(box.file("Database/quilloraDB.abs")));
}

TEST(Open, RefusedFilesStayAsTheyWere)
{
    Sandbox box(false);
    QDir(box.path()).mkpath("Database");
    const QString file = box.file("Database/quilloraDB.abs");
    // an empty file, and a database of some other program (rollback journal)
    QByteArray other;
    {
        // A genuine SQLite file of another program, made over its own named connection; the
        // connection is closed and removed before the bytes are read.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(box.file("other.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("create table notes (t text)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    {
        QFile f(box.file("other.db"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        other = f.readAll();
    }
    // For an empty file and the foreign database: open must throw naming blogs, leave Db closed,
    // leave the bytes unchanged and add no journal or other file to the folder.
    for (const QByteArray &content : {QByteArray(), other}) {
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        try {
            Db::open();
            FAIL() << "opened a file without the tables";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains("blogs")) << e.message().toStdString();
        }
        EXPECT_FALSE(Db::isOpen());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content) << content.size() << " bytes";
        EXPECT_EQ(QDir(box.file("Database")).entryList(QDir::Files), QStringList{"quilloraDB.abs"});
    }
}

TEST(Open, FileWithoutTheTablesIsAnError)
{
    Sandbox box;
    {
        box.openDatabase();
        // The file is otherwise the delivered one, so the error must come from the missing stat
        // table and name it.
        Db::Query(QStringLiteral("drop table stat")).exec();
        Db::closeAll();
    }
    try {
        box.openDatabase();
        FAIL() << "opened a file without table stat";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("stat")) << e.message().toStdString();
    }
}

// A file delivered before the engine kept its claims, or before the claims
// knew their owner: it opens, gets the table or the column (the same columns
// as the delivered file's), its posts keep their letters and an old claim
// stays in doubt; the claims then work on it.
TEST(Open, FileWithoutTheClaimsTableOrItsOwnerGetsThem)
{
    for (const bool oldTable : {false, true}) {
        SCOPED_TRACE(oldTable ? "a claims table without owners" : "no claims table");
        Sandbox box;
        // Lists each column of sending as name, type and primary-key flag (fields 1, 2 and 5 of
        // table_info), so a rebuilt table can be compared with the delivered one.
        const auto columns = [] {
            QStringList out;
            Db::Query q(QStringLiteral("pragma table_info(sending)"));
            q.exec();
            while (q.next())
                out << q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString() + QLatin1Char(' ')
                        + q.value(5).toString();
            return out;
        };
        box.openDatabase();
        const QStringList delivered = columns();
        ASSERT_FALSE(delivered.isEmpty());
        EXPECT_TRUE(delivered.contains("Owner TEXT 0", Qt::CaseInsensitive)) << delivered.join(", ").toStdString();
        // Dropping sending stands for an old file; in the oldTable case it is recreated without
        // Owner and with one old claim.
        Db::Query(QStringLiteral("drop table sending")).exec();
        Db::Query(QStringLiteral("insert into blogs (BlogType, PostVia, BlogTitle) values ('WP', 'EMAIL', 'B')")).exec();
        // Articles 1 to 4 get statuses N, R, P and R, and each status also serves as the title.
        for (const char *status : {"N", "R", "P", "R"})
            Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Status) values (1, ?, ?)"),
                      {QString::fromLatin1(status), QString::fromLatin1(status)})
                .exec();
        if (oldTable) {
            Db::Query(QStringLiteral("create table sending (Article_id integer primary key, Blog_id integer,"
                                     " BlogTitle text, Title text, ClaimedAt text, Reason text)"))
                .exec();
            // The old claim is on article 4, the second queued post, with its own reason.
            Db::Query(QStringLiteral("insert into sending values (4, 1, 'B', 'R', '2026-01-02 03:04:05', 'no answer')"))
                .exec();
        }
        Db::closeAll();

        box.openDatabase();
        // After reopening, sending has exactly the delivered columns, and the article statuses are
        // untouched.
        EXPECT_EQ(columns(), delivered);
        EXPECT_EQ(Db::scalar(QStringLiteral(
                                 "select group_concat(Status, '') from (select Status from articles order by Article_id)"))
                      .toString(),
                  "NRPR");
        // Only a queued post not yet claimed can be claimed: article 1 (N) and article 3 (P) are
        // refused, and article 2 succeeds once.
        EXPECT_FALSE(InDoubt::claim(1, 1)) << "an editor post";
        EXPECT_TRUE(InDoubt::claim(2, 1));
        EXPECT_FALSE(InDoubt::claim(2, 1)) << "claimed once";
        EXPECT_FALSE(InDoubt::claim(3, 1)) << "a published post";
        const auto posts = InDoubt::list();
        // A claim made without an owner is in doubt with interruptedReason and comes last; the old
        // claim, when present, keeps its own reason and comes first.
        ASSERT_EQ(posts.size(), oldTable ? 2u : 1u);
        EXPECT_EQ(posts.back().blogTitle, "B");
        EXPECT_EQ(posts.back().reason, InDoubt::interruptedReason());
        if (oldTable)
            EXPECT_EQ(posts.front().reason, "no answer");
        Db::closeAll();
    }
}

}  // namespace
