/*
 * Tests the table and query datasets against a sandbox database, seeding rows through bound SQL
 * and checking ordering, filtering, navigation, editing, handler order, master/detail links,
 * lookups, lazy fields and error cases. Each test builds one or more TableDataset objects,
 * configures keys, filters, masters or lookups before open(), then drives moves and edits and
 * compares the results with direct SQL through Db::scalar. EventLog attaches a recorder to every
 * handler slot so the tests can assert the exact order in which handlers fire. LongListTest seeds
 * 700 posts, every seventh one queued, to exercise lazily read long texts far from the first rows.
 */
#include "Database.h"
#include "Error.h"
#include "HandlerGuard.h"
#include "QueryDataset.h"
#include "TableDataset.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Data;
using TestSupport::Sandbox;

namespace {

// Base fixture; gtest builds a new instance per test, so each test gets its own Sandbox with the
// database opened in SetUp before the test body runs.
class DatasetTest : public testing::Test {
protected:
    void SetUp() override { box.openDatabase(); }

    // Inserts a blog with bound values and returns its id from lastInsertId; BlogType is always
    // 'WP'.
    static int addBlog(const QString &title, const QString &postVia = QStringLiteral("XMLRPC"))
    {
        Db::Query q(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('WP', ?, ?)"),
                    {title, postVia});
        q.exec();
        return q.lastInsertId().toInt();
    }
    // Inserts an article with bound values and returns its id; PublishOn defaults to a null
    // QVariant, which binds as SQL NULL.
    static int addPost(int blog, const QString &title, const QString &status = QStringLiteral("N"),
                       const QVariant &publishOn = QVariant())
    {
        Db::Query q(QStringLiteral("insert into articles (Blog_id, Title, Status, PublishOn) values (?, ?, ?, ?)"),
                    {blog, title, status, publishOn});
        q.exec();
        return q.lastInsertId().toInt();
    }
    static QStringList column(TableDataset &ds, const QString &field)
    {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.valueAt(r, field).toString();
        return out;
    }
    // Runs a one-value query with bound values and returns its result as an int, for counts
    // checked straight against the table.
    static int count(const QString &sql, std::initializer_list<QVariant> values = {})
    {
        return Db::scalar(sql, values).toInt();
    }

    // Owns the test database; SetUp opens it, so no helper above may run before SetUp.
    Sandbox box;
};

// Records the handlers in the order they run.
struct EventLog {
    // Event names in the order their handlers ran.
    QStringList names;
    // The stored lambdas capture this, so the log must stay alive for as long as the dataset can
    // still run those handlers.
    void attach(TableDataset &ds)
    {
        const std::pair<Event, const char *> all[] = {
            {Event::BeforeScroll, "BeforeScroll"}, {Event::AfterScroll, "AfterScroll"},
            {Event::BeforePost, "BeforePost"},     {Event::AfterPost, "AfterPost"},
            {Event::AfterOpen, "AfterOpen"},       {Event::AfterRefresh, "AfterRefresh"},
            {Event::AfterInsert, "AfterInsert"},   {Event::BeforeDelete, "BeforeDelete"},
            {Event::AfterDelete, "AfterDelete"}};
        // handler(event) is assigned, so it yields the writable slot for that event, the same slot
        // as the named members such as afterScroll.
        for (const auto &[event, name] : all) {
            const QString n = QString::fromLatin1(name);
            ds.handler(event) = [this, n](TableDataset &) { names << n; };
        }
    }
    // Returns the names gathered so far and leaves the list empty, so each check sees only the
    // events since the previous take.
    QStringList take() { return std::exchange(names, {}); }
};

// Key fields and field names are given in mixed case; rows sort by Blog_id and then PublishOn.
// Blog A's only 'R' post comes first, then B's posts by date. The 'N' post is filtered out.
TEST_F(DatasetTest, RowsComeInKeyOrderThroughTheFilterWithFieldNamesInAnyCase)
{
    const int a = addBlog(QStringLiteral("A")), b = addBlog(QStringLiteral("B"));
    addPost(b, QStringLiteral("b-late"), QStringLiteral("R"), QStringLiteral("2026-03-01"));
    addPost(a, QStringLiteral("a-editor"), QStringLiteral("N"));
    addPost(b, QStringLiteral("b-early"), QStringLiteral("R"), QStringLiteral("2026-01-01"));
    addPost(a, QStringLiteral("a-queued"), QStringLiteral("R"), QStringLiteral("2026-02-01"));

    TableDataset queue(QStringLiteral("ARTICLES"));
    // Key fields are a semicolon-separated list.
    queue.setKeyFields(QStringLiteral("blog_ID;publishon"));
    queue.setFilter(QStringLiteral("Status = ?"), {QStringLiteral("R")});
    // open() leaves the first row current, so recNo below is 1-based and reads 1.
    queue.open();
    EXPECT_EQ(column(queue, QStringLiteral("TITLE")),
              QStringList({QStringLiteral("a-queued"), QStringLiteral("b-early"), QStringLiteral("b-late")}));
    EXPECT_EQ(queue.recordCount(), 3);
    EXPECT_EQ(queue.recNo(), 1);

    // A changed filter applies at the next refresh.
    queue.setFilter(QStringLiteral("Status = ? and Blog_id = ?"), {QStringLiteral("N"), a});
    // Still 3: the new filter and its values are stored but not yet used.
    EXPECT_EQ(queue.recordCount(), 3);
    queue.refresh();
    // Only blog A's 'N' post matches the new filter.
    EXPECT_EQ(column(queue, QStringLiteral("Title")), QStringList{QStringLiteral("a-editor")});
}

// Checks that recordCount is complete as soon as the dataset opens, not only after a walk through
// the rows.
TEST_F(DatasetTest, CountsEveryRowOfALongQueue)
{
    const int blog = addBlog(QStringLiteral("Big"));
    {
        // All 300 inserts go in one transaction, committed before the dataset reads them.
        Db::Transaction t;
        for (int i = 0; i < 300; ++i)
            addPost(blog, QStringLiteral("post %1").arg(i), QStringLiteral("R"));
        t.commit();
    }
    TableDataset queue(QStringLiteral("articles"));
    queue.setFilter(QStringLiteral("Status = 'R'"));
    int counted = -1;
    // afterOpen runs once open() has finished, and it must already see all 300 rows.
    queue.afterOpen = [&](TableDataset &ds) { counted = ds.recordCount(); };
    queue.open();
    EXPECT_EQ(counted, 300);
    int walked = 0;
    for (queue.first(); !queue.eof(); queue.next())
        ++walked;
    EXPECT_EQ(walked, 300);
    queue.last();
    // last() on 300 rows gives recNo 300, which confirms the 1-based count.
    EXPECT_EQ(queue.recNo(), 300);
}

// Pins down which moves run BeforeScroll and AfterScroll, and that opening and refreshing run
// neither.
TEST_F(DatasetTest, MovesRunScrollHandlersButOpeningDoesNot)
{
    for (const char *t : {"one", "two", "three"})
        addBlog(QString::fromLatin1(t));
    TableDataset blogs(QStringLiteral("blogs"));
    blogs.setKeyFields(QStringLiteral("Blog_id"));
    EventLog log;
    log.attach(blogs);

    blogs.open();
    EXPECT_EQ(log.take(), QStringList{"AfterOpen"});
    EXPECT_EQ(blogs.text(QStringLiteral("BlogTitle")), "one");

    // A move that cannot happen still runs BeforeScroll but not AfterScroll, and it sets bof.
    blogs.prior();  // on the first row: only BeforeScroll
    EXPECT_EQ(log.take(), QStringList{"BeforeScroll"});
    EXPECT_TRUE(blogs.bof());
    blogs.next();
    EXPECT_EQ(log.take(), QStringList({"BeforeScroll", "AfterScroll"}));
    blogs.last();
    EXPECT_EQ(log.take(), QStringList({"BeforeScroll", "AfterScroll"}));
    blogs.next();  // on the last row: only BeforeScroll, the row stays
    EXPECT_EQ(log.take(), QStringList{"BeforeScroll"});
    EXPECT_TRUE(blogs.eof());
    EXPECT_EQ(blogs.text(QStringLiteral("BlogTitle")), "three");
    // moveTo takes a 0-based index; index 2 is the third row, which is already current.
    blogs.moveTo(2);  // already current: nothing
    EXPECT_TRUE(log.take().isEmpty());

    // refresh keeps the current row, here the third, and runs only AfterRefresh.
    blogs.refresh();
    EXPECT_EQ(log.take(), QStringList{"AfterRefresh"});
    EXPECT_EQ(blogs.text(QStringLiteral("BlogTitle")), "three");

    // A BeforeScroll handler that throws stops the move.
    blogs.beforeScroll = [](TableDataset &) { throw Error(QStringLiteral("stay")); };
    // The exception leaves first() before the row changes, so the third row stays current.
    EXPECT_THROW(blogs.first(), Error);
    EXPECT_EQ(blogs.text(QStringLiteral("BlogTitle")), "three");
}

// Traces the handler order for append, post, an implicit post on a move, delete and cancel.
TEST_F(DatasetTest, EditingRunsItsHandlersInOrder)
{
    const int blog = addBlog(QStringLiteral("B"));
    addPost(blog, QStringLiteral("first"));
    addPost(blog, QStringLiteral("second"));
    TableDataset posts(QStringLiteral("articles"));
    posts.setKeyFields(QStringLiteral("Article_id;Blog_id"));
    posts.open();
    EventLog log;
    log.attach(posts);

    posts.append();
    // append runs BeforeScroll, then AfterInsert, then AfterScroll. While inserting, recNo is -1
    // and recordCount still 2, because the row is not stored yet.
    EXPECT_EQ(log.take(), QStringList({"BeforeScroll", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(posts.state(), State::Insert);
    EXPECT_EQ(posts.recNo(), -1);
    EXPECT_EQ(posts.recordCount(), 2);
    posts.setValue(QStringLiteral("Title"), QStringLiteral("third"));
    posts.post();
    EXPECT_EQ(log.take(), QStringList({"BeforePost", "AfterPost"}));
    // Once stored, the new row counts: it is the third row, so recNo is 3.
    EXPECT_EQ(posts.recNo(), 3);

    // A field edit is stored before the move leaves the row.
    posts.first();
    log.take();
    posts.edit();
    posts.setValue(QStringLiteral("title"), QStringLiteral("first, retitled"));
    posts.next();
    // The pending edit is posted before the scroll events, so the store happens while the edited
    // row is still current.
    EXPECT_EQ(log.take(), QStringList({"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(posts.text(QStringLiteral("Title")), "second");
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles where Title = 'first, retitled'")), 1);

    // Editing without a change is dropped without a store.
    posts.edit();
    posts.prior();
    // Only scroll events fire: an edit with no setValue is dropped without BeforePost or
    // AfterPost.
    EXPECT_EQ(log.take(), QStringList({"BeforeScroll", "AfterScroll"}));

    // Deletes the first row. The remaining rows are 'second' and 'third', which is why recordCount
    // is 2 below.
    posts.remove();
    // BeforeDelete runs before the move to the next row; AfterDelete comes after BeforeScroll and
    // before AfterScroll.
    EXPECT_EQ(log.take(), QStringList({"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));

    // Cancelling a new row makes the previous row current again.
    posts.last();
    log.take();
    posts.insert();
    log.take();
    posts.cancel();
    EXPECT_EQ(log.take(), QStringList({"BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(posts.text(QStringLiteral("Title")), "third");
    EXPECT_EQ(posts.recordCount(), 2);
}

// Covers both append and insert from each of the three rows; after cancel the dataset must be back
// in Browse on the same recNo and title, with the count unchanged.
TEST_F(DatasetTest, CancellingANewRowReturnsToTheRowCurrentBefore)
{
    const int blog = addBlog(QStringLiteral("B"));
    for (const char *title : {"one", "two", "three"})
        addPost(blog, QString::fromLatin1(title));
    TableDataset posts(QStringLiteral("articles"));
    posts.setKeyFields(QStringLiteral("Article_id;Blog_id"));
    posts.open();
    // Appended at the end or inserted before it, from every position.
    for (bool append : {true, false})
        for (int position : {1, 2, 3}) {
            // Labels each failure with the mode and position, because the loop runs six cases.
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(append ? "append" : "insert").arg(position).toStdString());
            // moveTo is 0-based while recNo is 1-based, hence position - 1 here and position in
            // the check.
            posts.moveTo(position - 1);
            const QString before = posts.text(QStringLiteral("Title"));
            append ? posts.append() : posts.insert();
            posts.cancel();
            EXPECT_EQ(posts.state(), State::Browse);
            EXPECT_EQ(posts.recordCount(), 3);
            EXPECT_EQ(posts.recNo(), position);
            EXPECT_EQ(posts.text(QStringLiteral("Title")), before);
        }
}

// Checks that stored values are bound, not spliced into SQL; that the database supplies the
// generated key and column defaults; and that cancel, post and remove keep the list and the table
// in step.
TEST_F(DatasetTest, StoresRowsWithBoundValuesAndLetsTheDatabaseFillKeysAndDefaults)
{
    const int blog = addBlog(QStringLiteral("B"));
    TableDataset posts(QStringLiteral("articles"));
    posts.setKeyFields(QStringLiteral("Article_id;Blog_id"));
    posts.open();
    EXPECT_TRUE(posts.isEmpty());
    // An empty open dataset has no current row, shown as -1.
    EXPECT_EQ(posts.currentRow(), -1);

    // Quotes, semicolons and a comment marker: any splicing into SQL text would break the
    // statement or change what it does.
    const QString nasty = QStringLiteral("It's \"quoted\"; '); drop table articles; --");
    posts.edit();  // on an empty list: a new row
    EXPECT_EQ(posts.state(), State::Insert);
    posts.setValue(QStringLiteral("Blog_id"), QString::number(blog));  // decimal text is stored as a number
    posts.setValue(QStringLiteral("Title"), nasty);
    posts.setValue(QStringLiteral("Article_id"), 999);  // never written on insert
    // post() returns the key the database generated; the 999 set before is discarded and the row
    // is read back with the real key.
    const QVariant first = posts.post();
    EXPECT_NE(first.toInt(), 999);
    EXPECT_EQ(posts.value(QStringLiteral("Article_id")).toInt(), first.toInt());
    // Status was never set, so the read-back row carries the column default 'N'.
    EXPECT_EQ(posts.text(QStringLiteral("Status")), "N");  // the column default
    EXPECT_EQ(posts.text(QStringLiteral("Title")), nasty);

    posts.append();
    posts.setValue(QStringLiteral("Blog_id"), blog);
    const QVariant second = posts.post();
    // The second generated key follows the first, and the new row sorts after it by Article_id.
    EXPECT_EQ(second.toInt(), first.toInt() + 1);
    EXPECT_EQ(posts.recNo(), 2);

    // The nasty title found by a bound filter value.
    TableDataset found(QStringLiteral("articles"));
    found.setFilter(QStringLiteral("Title = ?"), {nasty});
    found.open();
    ASSERT_EQ(found.recordCount(), 1);
    // A separate dataset filtered on the bound title finds exactly the first row.
    EXPECT_EQ(found.value(QStringLiteral("Article_id")), first);

    // Edit, cancel restores; edit, post writes.
    posts.first();
    posts.edit();
    posts.setValue(QStringLiteral("Title"), QStringLiteral("changed"));
    // cancel restores the title as it was before edit.
    posts.cancel();
    EXPECT_EQ(posts.text(QStringLiteral("Title")), nasty);
    posts.edit();
    // Db::dateValue yields a value the table stores as ISO date text, checked below as
    // "2026-05-04".
    posts.setValue(QStringLiteral("PublishOn"), Db::dateValue(QDate(2026, 5, 4)));
    posts.post();
    EXPECT_EQ(Db::scalar(QStringLiteral("select PublishOn from articles where Article_id = ?"), {first}).toString(),
              "2026-05-04");
    // Changing only PublishOn leaves the stored Title unchanged.
    EXPECT_EQ(Db::scalar(QStringLiteral("select Title from articles where Article_id = ?"), {first}).toString(), nasty);

    posts.remove();
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles")), 1);
    EXPECT_EQ(posts.recordCount(), 1);
    // After remove the remaining row becomes current.
    EXPECT_EQ(posts.value(QStringLiteral("Article_id")), second);
}

// Checks that a BeforePost handler's setValue replaces what the user typed, and that a throwing
// handler prevents the store.
TEST_F(DatasetTest, BeforePostHasTheLastWordOnTheStoredValues)
{
    const int blog = addBlog(QStringLiteral("B"));
    addPost(blog, QStringLiteral("p"));
    TableDataset posts(QStringLiteral("articles"));
    // Runs inside post() before the write, so its value replaces 'typed' in the table.
    posts.beforePost = [](TableDataset &ds) { ds.setValue(QStringLiteral("Body"), QStringLiteral("<p>from editor</p>")); };
    posts.open();
    posts.edit();
    posts.setValue(QStringLiteral("Body"), QStringLiteral("typed"));
    posts.post();
    EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles")).toString(), "<p>from editor</p>");

    // A failing BeforePost keeps the row in edit mode, nothing is written.
    posts.beforePost = [](TableDataset &) { throw Error(QStringLiteral("no")); };
    posts.edit();
    posts.setValue(QStringLiteral("Title"), QStringLiteral("never"));
    EXPECT_THROW(posts.post(), Error);
    // The dataset stays in Edit, so the pending change can still be posted or cancelled.
    EXPECT_EQ(posts.state(), State::Edit);
    EXPECT_EQ(Db::scalar(QStringLiteral("select Title from articles")).toString(), "p");
}

// Table-driven check of findKey on single and two-field keys: BeforeScroll always runs,
// AfterScroll and the move only when a row matches.
TEST_F(DatasetTest, FindKeyRunsBeforeScrollAndMovesOnlyWhenFound)
{
    int ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = addBlog(QStringLiteral("blog %1").arg(i));
    // posts[0] belongs to ids[1] and posts[1] to ids[2], which the last two cases rely on.
    const int posts[] = {addPost(ids[1], QStringLiteral("x")), addPost(ids[2], QStringLiteral("y"))};

    struct Case {
        const char *table;
        const char *keys;
        QVariantList key;
        bool found;
        const char *titleField;
        QString expected;
    };
    // The second case gives the key as decimal text and must still match. Cases that miss stay on
    // the first row: 'blog 0' in blogs and 'x' in articles. The last case pairs posts[1] with the
    // wrong blog, so the two-field key does not match.
    const Case cases[] = {
        {"blogs", "Blog_id", {ids[2]}, true, "BlogTitle", QStringLiteral("blog 2")},
        {"blogs", "Blog_id", {QString::number(ids[1])}, true, "BlogTitle", QStringLiteral("blog 1")},
        {"blogs", "Blog_id", {ids[2] + 100}, false, "BlogTitle", QStringLiteral("blog 0")},
        {"articles", "Article_id;Blog_id", {posts[1], ids[2]}, true, "Title", QStringLiteral("y")},
        {"articles", "Article_id;Blog_id", {posts[1], ids[1]}, false, "Title", QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        // Labels a failure with the table name and the first key value.
        SCOPED_TRACE(std::string(c.table) + " " + c.key.first().toString().toStdString());
        TableDataset ds(QString::fromLatin1(c.table));
        ds.setKeyFields(QString::fromLatin1(c.keys));
        ds.open();
        EventLog log;
        log.attach(ds);
        EXPECT_EQ(ds.findKey(c.key), c.found);
        EXPECT_EQ(log.take(), c.found ? QStringList({"BeforeScroll", "AfterScroll"}) : QStringList{"BeforeScroll"});
        EXPECT_EQ(ds.text(QString::fromLatin1(c.titleField)), c.expected);
    }
}

// Checks that a detail dataset reloads its rows from the master's current key. It covers inserts
// that take the master key, an unsaved master row, delete-while-walking and closing the master.
TEST_F(DatasetTest, DetailFollowsTheMastersCurrentRow)
{
    const int blog = addBlog(QStringLiteral("B"));
    const int p1 = addPost(blog, QStringLiteral("p1")), p2 = addPost(blog, QStringLiteral("p2"));
    for (const auto &[post, tag] : {std::pair{p1, "a"}, {p2, "b"}, {p2, "c"}})
        Db::Query(QStringLiteral("insert into tags (post_id, tag) values (?, ?)"), {post, QString::fromLatin1(tag)}).exec();

    TableDataset posts(QStringLiteral("articles"));
    posts.setKeyFields(QStringLiteral("Article_id;Blog_id"));
    TableDataset tags(QStringLiteral("tags"));
    tags.setKeyFields(QStringLiteral("post_id"));
    // The detail's post_id follows the master's Article_id.
    tags.setMaster(&posts, QStringLiteral("Article_id"), QStringLiteral("post_id"));
    tags.open();  // master closed: no rows
    EXPECT_TRUE(tags.isEmpty());
    EventLog log;
    log.attach(tags);

    posts.open();
    // Opening the master fills the detail with p1's one tag without any call on tags.
    EXPECT_EQ(column(tags, QStringLiteral("tag")), QStringList{"a"});
    posts.next();
    EXPECT_EQ(column(tags, QStringLiteral("tag")), QStringList({"b", "c"}));
    EXPECT_TRUE(log.take().isEmpty());  // following runs no handler of the detail

    // A new detail row gets the master's key.
    tags.append();
    tags.setValue(QStringLiteral("tag"), QStringLiteral("d"));
    tags.post();
    // post_id was never set on the new tag row; it must have come from the master's current row,
    // p2.
    EXPECT_EQ(count(QStringLiteral("select count(*) from tags where post_id = ? and tag = 'd'"), {p2}), 1);

    // A master row that is not stored yet has no details.
    posts.append();
    EXPECT_TRUE(tags.isEmpty());
    // cancel makes p2 current again, so the detail shows b, c and d once more.
    posts.cancel();
    EXPECT_EQ(tags.recordCount(), 3);

    // Deleting while walking examines each row once ("next or delete").
    int examined = 0;
    // remove() already makes the next row current, so the loop calls next() only when it keeps a
    // row; calling it after a remove as well would skip a row.
    for (tags.first(); !tags.eof();) {
        ++examined;
        if (tags.text(QStringLiteral("tag")) == QLatin1String("a"))
            tags.next();
        else
            tags.remove();
    }
    // p2 has b, c and d; none is 'a', so all three are removed and each is looked at once, while
    // p1's 'a' is untouched.
    EXPECT_EQ(examined, 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from tags where post_id = ?"), {p2}), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from tags where post_id = ?"), {p1}), 1);

    posts.close();
    EXPECT_TRUE(tags.isEmpty());
}

// Checks lookup fields filled from another open dataset: plain copies, cut to a width, a computed
// value, null when no source row matches, and rejection of writes.
TEST_F(DatasetTest, LookedUpFieldsComeFromTheirDataset)
{
    const int a = addBlog(QStringLiteral("A blog whose title is longer than thirty characters"), QStringLiteral("EMAIL"));
    addPost(a, QStringLiteral("queued"), QStringLiteral("R"));
    // This post points at a blog that does not exist, so its lookups find no source row.
    addPost(a + 50, QStringLiteral("orphan"), QStringLiteral("R"));

    TableDataset blogs(QStringLiteral("blogs"));
    TableDataset queue(QStringLiteral("articles"));
    // The orphan's Blog_id is higher than a, so it sorts second: row 1 below.
    queue.setKeyFields(QStringLiteral("Blog_id;PublishOn"));
    queue.setFilter(QStringLiteral("Status = 'R'"));
    // The arguments are the lookup's name, the source dataset, the key field here, the matching
    // field in the source, the source field to copy, and a width; the title is cut to 30
    // characters.
    queue.addLookup(QStringLiteral("BlogTitle"), &blogs, QStringLiteral("Blog_id"), QStringLiteral("Blog_id"),
                    QStringLiteral("BlogTitle"), 30);
    queue.addLookup(QStringLiteral("PostVia"), &blogs, QStringLiteral("Blog_id"), QStringLiteral("Blog_id"),
                    QStringLiteral("PostVia"), 10);
    // a value made of the source row's fields
    queue.addLookup(QStringLiteral("Kind"), &blogs, QStringLiteral("Blog_id"), QStringLiteral("Blog_id"),
                    [](const TableDataset &source, int row) {
                        // Builds a value from the source row: PostVia in lower case, a slash and
                        // the source row index; the only blog is at row 0, giving "email/0".
                        return QVariant(source.valueAt(row, QStringLiteral("PostVia")).toString().toLower() + "/"
                                        + QString::number(row));
                    });
    blogs.open();
    queue.open();
    EXPECT_TRUE(queue.fieldNames().contains(QStringLiteral("BlogTitle")));
    // The field name is matched in any case, and the 51-character title is cut to its first 30
    // characters.
    EXPECT_EQ(queue.text(QStringLiteral("blogtitle")), "A blog whose title is longer t");
    EXPECT_EQ(queue.text(QStringLiteral("PostVia")), "EMAIL");
    EXPECT_EQ(queue.text(QStringLiteral("Kind")), "email/0");
    EXPECT_TRUE(queue.valueAt(1, QStringLiteral("BlogTitle")).isNull());
    EXPECT_TRUE(queue.valueAt(1, QStringLiteral("Kind")).isNull());
    queue.edit();
    // Lookup fields are read-only even in Edit.
    EXPECT_THROW(queue.setValue(QStringLiteral("BlogTitle"), QStringLiteral("x")), Error);
}

// Each misuse must throw Error. An open that fails on an unknown table or key field leaves the
// dataset closed.
TEST_F(DatasetTest, MisuseIsAClearError)
{
    TableDataset missing(QStringLiteral("nosuchtable"));
    EXPECT_THROW(missing.open(), Error);
    EXPECT_FALSE(missing.isOpen());

    TableDataset badKey(QStringLiteral("articles"));
    badKey.setKeyFields(QStringLiteral("Article_id;Nope"));
    EXPECT_THROW(badKey.open(), Error);

    TableDataset blogs(QStringLiteral("blogs"));
    EXPECT_THROW(blogs.first(), Error);  // not open
    blogs.open();
    EXPECT_THROW(blogs.remove(), Error);  // empty
    addBlog(QStringLiteral("x"));
    blogs.refresh();
    // refresh() returns the dataset to Browse with the new row, and setValue needs Edit or Insert.
    EXPECT_THROW(blogs.setValue(QStringLiteral("BlogTitle"), QStringLiteral("y")), Error);  // browse mode
    EXPECT_THROW(blogs.value(QStringLiteral("NoSuchField")), Error);
}

// Checks that HandlerGuard detaches the listed handlers for its lifetime and reattaches them when
// it is destroyed, including during unwinding from an exception and when guards are nested.
TEST_F(DatasetTest, GuardReattachesHandlersAlsoAfterAnException)
{
    addBlog(QStringLiteral("a"));
    addBlog(QStringLiteral("b"));
    TableDataset blogs(QStringLiteral("blogs"));
    blogs.open();
    EventLog log;
    log.attach(blogs);

    try {
        HandlerGuard guard(blogs, {Event::BeforeScroll, Event::AfterScroll});
        {
            // The inner guard overlaps the outer one on AfterScroll; when it ends, AfterScroll
            // must stay detached because the outer guard still holds it.
            HandlerGuard inner(blogs, {Event::AfterScroll, Event::AfterPost});
            blogs.next();
        }
        EXPECT_FALSE(blogs.afterScroll);  // still detached by the outer guard
        EXPECT_TRUE(blogs.afterPost);
        throw Error(QStringLiteral("failed while detached"));
    } catch (const Error &) {
    }
    // Taken after the catch, so the outer guard has already been destroyed during unwinding.
    EXPECT_TRUE(log.take().isEmpty());
    blogs.first();
    EXPECT_EQ(log.take(), QStringList({"BeforeScroll", "AfterScroll"}));
}

TEST_F(DatasetTest, ABeforeScrollHandlerMayStoreTheRowItLeaves)
{
    // The editor's pattern: leaving a post stores the editor's text with the
    // scroll handlers detached, and the move then reaches the chosen post.
    const int blog = addBlog(QStringLiteral("B"));
    // All four posts are 'N', so the filtered list starts as p0 to p3.
    for (const char *t : {"p0", "p1", "p2", "p3"})
        addPost(blog, QString::fromLatin1(t));
    TableDataset posts(QStringLiteral("articles"));
    posts.setKeyFields(QStringLiteral("Article_id;Blog_id"));
    posts.setFilter(QStringLiteral("Status = 'N'"));
    posts.open();
    QStringList loaded;
    posts.afterScroll = [&](TableDataset &ds) { loaded << ds.text(QStringLiteral("Title")); };
    // Runs before each move: it stores the row being left, which stays current while the handler
    // runs.
    posts.beforeScroll = [&](TableDataset &ds) {
        // With both scroll handlers detached, the store inside this handler runs no scroll
        // handler, so it cannot call itself again.
        HandlerGuard guard(ds, {Event::BeforeScroll, Event::AfterScroll});
        ds.edit();
        ds.setValue(QStringLiteral("Body"), QStringLiteral("saved ") + ds.text(QStringLiteral("Title")));
        if (ds.text(QStringLiteral("Title")) == QLatin1String("p1"))
            ds.setValue(QStringLiteral("Status"), QStringLiteral("R"));  // leaves the list
        ds.post();
    };
    // Leaving p0 stores it; AfterScroll then records p1.
    posts.moveTo(1);
    // p1 is stored as 'R' and leaves the filtered list, so the rows shift. The test expects the
    // move to end on p3, the row chosen before the store, not on whatever row ends up at index 3.
    posts.moveTo(3);  // p1 leaves the list while it is stored: the move still reaches p3
    EXPECT_EQ(loaded, QStringList({QStringLiteral("p1"), QStringLiteral("p3")}));
    // p0, p2 and p3 remain; p0 and p1 were stored with a 'saved' body, hence the count of 2.
    EXPECT_EQ(posts.recordCount(), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from articles where Body like 'saved %'")), 2);
    EXPECT_TRUE(posts.beforeScroll);
    EXPECT_TRUE(posts.afterScroll);
}

// A blog with many posts, each with a body and source of its own.
class LongListTest : public DatasetTest {
protected:
    // With i % 7 == 3 queued, 100 of the 700 posts are 'R' and 600 are listed.
    static constexpr int Posts = 700;  // well beyond one screen or page of rows

    // The base SetUp must run first because it opens the database these inserts use.
    void SetUp() override
    {
        DatasetTest::SetUp();
        blog = addBlog(QStringLiteral("Big"));
        Db::Transaction t;
        // One prepared statement is reused for every row, with values bound by position through
        // raw().
        Db::Query q(QStringLiteral("insert into articles (Blog_id, Title, Body, Source, Status) values (?, ?, ?, ?, ?)"));
        for (int i = 0; i < Posts; ++i) {
            int k = 0;
            for (const QVariant &v :
                 {QVariant(blog), QVariant(QStringLiteral("post %1").arg(i)), QVariant(bodyOf(i)),
                  QVariant(QStringLiteral("source %1").arg(i)), QVariant(QString::fromLatin1(i % 7 == 3 ? "R" : "N"))})
                q.raw().bindValue(k++, v);
            // ids[i] is the key of post i, which the tests use to reach a post by its number.
            ids << q.exec().lastInsertId().toInt();
        }
        t.commit();
        // Configures posts but leaves it closed; each test opens it.
        posts.setKeyFields(QStringLiteral("Article_id;Blog_id"));
        posts.setFilter(QStringLiteral("Status = 'N' and Blog_id = ?"), {blog});
        // Body and Source are lazy fields; the tests below check that each row shows its own
        // values wherever it is reached.
        posts.setLazyFields(QStringLiteral("Body;Source"));
    }
    // Body of post i: one paragraph repeated 20 times, so each body is long and unique to its
    // post.
    static QString bodyOf(int i) { return QStringLiteral("<p>body of post %1</p>").arg(i).repeated(20); }
    // The post number in the title of the current row.
    int shown() const { return posts.text(QStringLiteral("Title")).mid(5).toInt(); }

    int blog = 0;
    QList<int> ids;
    TableDataset posts{QStringLiteral("articles")};
};

TEST_F(LongListTest, LongTextsAreTheirRowsOwnWhereverTheRowIs)
{
    posts.open();
    // 700 - 700 / 7 = 600 listed posts.
    const int listed = Posts - Posts / 7;  // every seventh post is queued
    ASSERT_EQ(posts.recordCount(), listed);
    EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(0));

    // Every row read front to back, and some again out of order, shows its
    // own texts; other rows' texts can be read without moving.
    int walked = 0;
    for (posts.first(); !posts.eof(); posts.next()) {
        ++walked;
        ASSERT_EQ(posts.text(QStringLiteral("Body")), bodyOf(shown())) << posts.recNo();
    }
    EXPECT_EQ(walked, listed);
    EXPECT_EQ(posts.recNo(), listed);
    EXPECT_EQ(posts.text(QStringLiteral("Source")), QStringLiteral("source %1").arg(shown()));
    // Reads bodies of rows far from the current row, in no order; the body must match the title on
    // the same row.
    for (int row : {550, 3, 551, 599, 0})
        EXPECT_EQ(posts.valueAt(row, QStringLiteral("Body")).toString(),
                  bodyOf(posts.valueAt(row, QStringLiteral("Title")).toString().mid(5).toInt()));
    EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(shown()));  // still the current row's

    // Found beyond the first rows: by key, by an ordinary field, by a long text.
    struct Case {
        QStringList fields;
        QVariantList values;
        int post;
    };
    const Case cases[] = {
        {{QStringLiteral("Article_id")}, {ids[650]}, 650},
        {{QStringLiteral("Title")}, {QStringLiteral("post 698")}, 698},
        {{QStringLiteral("Body")}, {bodyOf(600)}, 600},
        {{QStringLiteral("Article_id"), QStringLiteral("Body")}, {ids[12], bodyOf(12)}, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.post);
        ASSERT_TRUE(posts.locate(c.fields, c.values));
        EXPECT_EQ(shown(), c.post);
        // recNo of post p is p, less the queued posts before it, plus 1. The queued count is p /
        // 7, plus 1 when p % 7 > 3. For 650: 92 + 1 = 93 queued, so recNo is 650 - 93 + 1 = 558.
        // For 12: 1 + 1 = 2 queued, so recNo is 11.
        EXPECT_EQ(posts.recNo(), c.post - c.post / 7 - (c.post % 7 > 3 ? 1 : 0) + 1);
        EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(c.post));
    }
    // Post 3 is queued (3 % 7 == 3), so locate fails and the current row stays on post 12.
    EXPECT_FALSE(posts.locate({QStringLiteral("Body")}, {bodyOf(3)}));  // queued: not in the list
    EXPECT_EQ(shown(), 12);
}

// Checks how the lazy Body follows edits, cancels, posts, refreshes, changes made outside the
// dataset, new rows and deletes.
TEST_F(LongListTest, EditsPostsAndOtherWritersShowInTheCurrentRowsBody)
{
    posts.open();
    // Uses both key fields: Article_id and Blog_id.
    ASSERT_TRUE(posts.findKey({ids[502], blog}));

    // Edited and cancelled: the stored text again; edited and stored: the new one.
    posts.edit();
    // In Edit the body shows the stored text before any change.
    EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(502));
    posts.setValue(QStringLiteral("Body"), QStringLiteral("<p>draft</p>"));
    EXPECT_EQ(posts.text(QStringLiteral("Body")), "<p>draft</p>");
    posts.cancel();
    EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(502));
    posts.edit();
    posts.setValue(QStringLiteral("Body"), QStringLiteral("<p>stored</p>"));
    posts.post();
    EXPECT_EQ(shown(), 502);
    EXPECT_EQ(posts.text(QStringLiteral("Body")), "<p>stored</p>");
    EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {ids[502]}).toString(),
              "<p>stored</p>");
    // Only Body was set, so the write does not touch Source.
    EXPECT_EQ(posts.text(QStringLiteral("Source")), "source 502");  // not set, not written over

    // A title edit stored by moving on leaves the body alone.
    posts.edit();
    posts.setValue(QStringLiteral("Title"), QStringLiteral("post 502"));
    posts.next();
    EXPECT_EQ(shown(), 503);
    // Moving on stores the title edit; the next row shows its own body, and the stored body of 502
    // remains "<p>stored</p>".
    EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(503));
    EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles where Article_id = ?"), {ids[502]}).toString(),
              "<p>stored</p>");

    // Another writer's change shows once the rows are read again, and a
    // text changed before its row is first shown shows at once.
    Db::Query(QStringLiteral("update articles set Body = 'elsewhere' where Article_id = ?"), {ids[503]}).exec();
    posts.refresh();
    EXPECT_EQ(posts.text(QStringLiteral("Body")), "elsewhere");
    Db::Query(QStringLiteral("update articles set Body = 'not yet shown' where Article_id = ?"), {ids[641]}).exec();
    // Post 641 had not been shown yet, so its body is read with the outside change already in
    // place.
    posts.findKey({ids[641]});
    EXPECT_EQ(posts.text(QStringLiteral("Body")), "not yet shown");

    // A new row has no texts until they are set; stored, it shows its own.
    posts.append();
    // A new row starts with null texts.
    EXPECT_TRUE(posts.isNull(QStringLiteral("Body")));
    posts.setValue(QStringLiteral("Blog_id"), blog);
    posts.setValue(QStringLiteral("Body"), QStringLiteral("<p>new</p>"));
    const QVariant id = posts.post();
    EXPECT_EQ(posts.value(QStringLiteral("Article_id")), id);
    EXPECT_EQ(posts.text(QStringLiteral("Body")), "<p>new</p>");
    EXPECT_TRUE(posts.isNull(QStringLiteral("Source")));

    // Deleting the current row: the next row shows its own body, not the
    // deleted one's.
    posts.findKey({ids[653]});
    posts.remove();
    // 653 is deleted and 654 is queued (654 % 7 == 3), so post 655 follows.
    EXPECT_EQ(shown(), 655);  // 654 is queued
    EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(655));
}

// Checks fields other than the keys on rows reached out of order: reads, locate, outside deletes,
// edit/cancel and partial posts.
TEST_F(LongListTest, FieldsBeyondTheKeysAreReadForTheRowsShownAndKeepTheirRows)
{
    posts.open();
    const int listed = Posts - Posts / 7;
    ASSERT_EQ(posts.recordCount(), listed);

    // Rows far down the list, read out of order and before any row near
    // them, show their own fields; locate finds a title on such a row.
    for (int row : {580, 3, 579, 417, listed - 1})
        EXPECT_EQ(posts.valueAt(row, QStringLiteral("Title")).toString().mid(5).toInt(),
                  posts.valueAt(row, QStringLiteral("Article_id")).toInt() - ids[0])
            << row;
    ASSERT_TRUE(posts.locate({QStringLiteral("Title")}, {QStringLiteral("post 688")}));
    EXPECT_EQ(posts.value(QStringLiteral("Article_id")).toInt(), ids[688]);
    EXPECT_EQ(posts.text(QStringLiteral("Status")), "N");
    // 689 % 7 == 3, so post 689 is queued and cannot be located; the current row stays on 688.
    EXPECT_FALSE(posts.locate({QStringLiteral("Title")}, {QStringLiteral("post 689")}));  // queued
    EXPECT_EQ(posts.value(QStringLiteral("Article_id")).toInt(), ids[688]);

    // A row deleted by another writer before its fields were read keeps its
    // place and its key, its other fields null, until the rows are read again.
    posts.close();
    // Reopening starts with no row's other fields read, so the outside delete below hits a row
    // whose fields have not been read.
    posts.open();
    Db::Query(QStringLiteral("delete from articles where Article_id = ?"), {ids[400]}).exec();
    ASSERT_TRUE(posts.findKey({ids[400]}));
    // The key is still in the list, but the row is gone from the table, so its other fields read
    // as null.
    EXPECT_TRUE(posts.isNull(QStringLiteral("Title")));
    EXPECT_EQ(posts.recordCount(), listed);
    posts.refresh();
    // Only reading the rows again removes the deleted one from the count.
    EXPECT_EQ(posts.recordCount(), listed - 1);

    // Editing a row whose fields were not read yet: a cancel shows them
    // again, a stored change of one field leaves the others as they were.
    posts.close();
    posts.open();
    ASSERT_TRUE(posts.findKey({ids[600]}));
    posts.edit();
    posts.setValue(QStringLiteral("Title"), QStringLiteral("draft"));
    posts.cancel();
    EXPECT_EQ(posts.text(QStringLiteral("Title")), "post 600");
    posts.close();
    posts.open();
    ASSERT_TRUE(posts.findKey({ids[601]}));
    posts.edit();
    posts.setValue(QStringLiteral("Body"), QStringLiteral("<p>new</p>"));
    posts.post();
    // Title and Status joined into one value show that neither was changed by the Body post.
    EXPECT_EQ(Db::scalar(QStringLiteral("select Title || Status from articles where Article_id = ?"), {ids[601]}).toString(),
              "post 601N");
    EXPECT_EQ(posts.text(QStringLiteral("Title")), "post 601");

    // A looked-up field whose key in its source is not one of the source's keys.
    TableDataset byTitle(QStringLiteral("articles"));
    byTitle.setKeyFields(QStringLiteral("Article_id"));
    // Filtered by blog only, so queued posts are included, post 689 among them.
    byTitle.setFilter(QStringLiteral("Blog_id = ?"), {blog});
    byTitle.open();
    TableDataset tags(QStringLiteral("tags"));
    tags.addLookup(QStringLiteral("Status"), &byTitle, QStringLiteral("tag"), QStringLiteral("Title"),
                   QStringLiteral("Status"), 1);
    // Tag 'post 689' is matched against byTitle's Title; post 689 is queued, so the looked-up
    // Status is 'R'.
    Db::Query(QStringLiteral("insert into tags (post_id, tag) values (0, 'post 689')")).exec();
    tags.open();
    EXPECT_EQ(tags.text(QStringLiteral("Status")), "R");
}

// Checks master/detail and a filter change when the master's current row lies far down the long
// list.
TEST_F(LongListTest, DetailsAndFiltersFollowAMasterRowFarDownTheList)
{
    // Tags go to posts 5, 600 and 601.
    for (int i : {5, 600, 601})
        Db::Query(QStringLiteral("insert into tags (post_id, tag) values (?, ?)"), {ids[i], QStringLiteral("tag%1").arg(i)})
            .exec();
    TableDataset tags(QStringLiteral("tags"));
    tags.setKeyFields(QStringLiteral("post_id"));
    tags.setMaster(&posts, QStringLiteral("Article_id"), QStringLiteral("post_id"));
    tags.open();
    posts.open();
    // Post 600 is found by its key, and its detail row follows at once.
    ASSERT_TRUE(posts.findKey({ids[600]}));
    EXPECT_EQ(column(tags, QStringLiteral("tag")), QStringList{"tag600"});
    tags.append();
    tags.setValue(QStringLiteral("tag"), QStringLiteral("added"));
    tags.post();
    // The tag added while 600 is current joins the seeded one, giving 2.
    EXPECT_EQ(count(QStringLiteral("select count(*) from tags where post_id = ?"), {ids[600]}), 2);
    posts.next();
    EXPECT_EQ(column(tags, QStringLiteral("tag")), QStringList{"tag601"});
    EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(601));

    // Another filter over the same many rows: the queued posts.
    posts.setFilter(QStringLiteral("Status = 'R' and Blog_id = ?"), {blog});
    posts.refresh();
    // The 100 queued posts (i % 7 == 3).
    EXPECT_EQ(posts.recordCount(), Posts / 7);
    posts.last();
    EXPECT_EQ(posts.text(QStringLiteral("Body")), bodyOf(shown()));
    EXPECT_EQ(shown() % 7, 3);
}

// Checks that open() refuses lazy fields that are key fields or unknown fields, and refuses a lazy
// field that links a detail to its master. The dataset stays closed in each case.
TEST_F(LongListTest, FieldsThatOrderOrLinkRowsAreNeverLazy)
{
    // Article_id is not a key field here, yet listing it must still fail, as must a list holding a
    // key field or an unknown field.
    for (const char *lazy : {"Article_id", "Blog_id;Body", "nosuchfield"}) {
        SCOPED_TRACE(lazy);
        TableDataset ds(QStringLiteral("articles"));
        ds.setKeyFields(QStringLiteral("Blog_id"));
        ds.setLazyFields(QString::fromLatin1(lazy));
        EXPECT_THROW(ds.open(), Error);
        EXPECT_FALSE(ds.isOpen());
    }
    TableDataset tags(QStringLiteral("tags"));
    tags.setMaster(&posts, QStringLiteral("Article_id"), QStringLiteral("post_id"));
    tags.setLazyFields(QStringLiteral("post_id"));
    EXPECT_THROW(tags.open(), Error);
}

// Checks QueryDataset: bound parameters, walking rows from open(), field errors, null at eof,
// affected-row counts and a failing open.
TEST_F(DatasetTest, QueryDatasetBindsIteratesAndExecutes)
{
    const int blog = addBlog(QStringLiteral("B"));
    const QString nasty = QStringLiteral("a'b;\"c");
    addPost(blog, nasty);
    addPost(blog, QStringLiteral("plain"));

    QueryDataset q(QStringLiteral("select Article_id, Title from articles where Blog_id = ? order by Article_id"), {blog});
    q.open();
    QStringList titles;
    // No first() call: open() already leaves the first row current.
    for (; !q.eof(); q.next())
        titles << q.text(QStringLiteral("title"));
    EXPECT_EQ(titles, QStringList({nasty, QStringLiteral("plain")}));
    EXPECT_EQ(q.recordCount(), 2);
    q.first();
    EXPECT_THROW(q.value(QStringLiteral("nope")), Error);
    q.next();
    q.next();
    // Past the last row a known field reads as null rather than throwing.
    EXPECT_TRUE(q.value(QStringLiteral("Title")).isNull());  // at eof

    // execute() returns the number of rows changed: 1 for the matching title, 0 for a blog id with
    // no posts.
    EXPECT_EQ(QueryDataset(QStringLiteral("update articles set Status = 'R' where Title = ?"), {nasty}).execute(), 1);
    EXPECT_EQ(QueryDataset(QStringLiteral("update articles set Status = 'R' where Blog_id = ?"), {blog + 1}).execute(), 0);
    EXPECT_THROW(QueryDataset(QStringLiteral("select * from nowhere")).open(), Error);
}
}
