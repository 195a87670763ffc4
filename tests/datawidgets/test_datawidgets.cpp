/*
 * Checks that the data-aware widgets stay in step with a TableDataset over the sandbox blogs
 * table. The grid mirrors the rows and the current row in both directions, and grid cell edits and
 * field controls change the dataset but reach the file only on post. The date edit's popup
 * calendar opens on a useful month. The fixture opens a sandbox database, inserts three blogs,
 * opens the dataset keyed on Blog_id and wraps it in one DataSource that every widget binds to.
 * stored() reads the current row's column back from the file, so a check sees what post() wrote
 * rather than what the dataset holds.
 */
#include "DataControls.h"
#include "DataGrid.h"
#include "Database.h"
#include "Error.h"

#include <QCalendarWidget>
#include <QRadioButton>
#include "TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Data;
using TestSupport::Sandbox;

namespace {

class DataWidgetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        box.openDatabase();
        // The rows differ in PostVia and WPUseSSL, so moving from the first row to the second
        // flips both the checkbox and the radio group; the tests take this insert order as the row
        // order.
        for (const auto &[title, via, ssl] :
             {std::tuple{"one", "XMLRPC", true}, {"two", "EMAIL", false}, {"three", "XMLRPC", false}})
            Db::Query(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia, WPUseSSL) values ('WP', ?, ?, ?)"),
                      {QString::fromLatin1(title), QString::fromLatin1(via), ssl})
                .exec();
        // The key field is set before open(), and stored() finds the current row in the file by
        // this same Blog_id.
        blogs.setKeyFields(QStringLiteral("Blog_id"));
        blogs.open();
    }
    // Reads through Db::scalar, not through the dataset, so a typed but unposted value does not
    // show here; the column name is pasted into the SQL, while the id is bound.
    QString stored(const QString &field) const
    {
        return Db::scalar(QStringLiteral("select %1 from blogs where Blog_id = ?").arg(field),
                          {blogs.value(QStringLiteral("Blog_id"))})
            .toString();
    }

    Sandbox box;
    TableDataset blogs{QStringLiteral("blogs")};
    // Declared after blogs so that the address it takes is of an already constructed dataset;
    // members are built in declaration order and destroyed in reverse, so the source goes before
    // the dataset.
    DataSource source{&blogs};
};

TEST_F(DataWidgetsTest, GridShowsTheRowsAndFollowsTheCurrentRowBothWays)
{
    DataGrid grid;
    // The second column has an empty caption and a zero width, so its header falls back to the
    // field name, as the header check shows.
    grid.setColumns({{QStringLiteral("BlogTitle"), QStringLiteral("Blog Title"), 120}, {QStringLiteral("PostVia"), {}, 0}});
    grid.setSource(&source);
    grid.show();
    ASSERT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "Blog Title");
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "PostVia");
    EXPECT_EQ(grid.model()->index(1, 0).data().toString(), "two");
    EXPECT_EQ(grid.columnWidth(0), 120);
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // Dataset to grid: moving the dataset to its last row moves the grid's current index to row 2.
    blogs.last();
    EXPECT_EQ(grid.currentIndex().row(), 2);

    int scrolled = 0;
    // Grid to dataset: counting afterScroll calls shows that one click moves the dataset exactly
    // once.
    blogs.afterScroll = [&](TableDataset &) { ++scrolled; };
    const QRect cell = grid.visualRect(grid.model()->index(1, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(blogs.text(QStringLiteral("BlogTitle")), "two");
    EXPECT_EQ(scrolled, 1);

    // A refused move puts the selection back.
    blogs.beforeScroll = [](TableDataset &) { throw Error(QStringLiteral("refused")); };
    // When beforeScroll throws, the Error's message reaches the reporter set here, and the dataset
    // and the grid both stay on row 1.
    QString reported;
    setErrorReporter([&](const QString &m) { reported = m; });
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 0)).center());
    // Events are processed before the checks, so anything the grid posted in reaction to the
    // refused move has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, "refused");
    EXPECT_EQ(blogs.currentRow(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    // Both hooks are cleared so the append and post below are not refused.
    setErrorReporter(nullptr);
    blogs.beforeScroll = nullptr;

    // A posted insert shows up; detaching the source empties the grid.
    blogs.append();
    blogs.setValue(QStringLiteral("BlogTitle"), QStringLiteral("four"));
    blogs.post();
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    // With no dataset the model reports no rows; reattaching fills it again from the dataset,
    // including the posted fourth row.
    source.setDataset(nullptr);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    source.setDataset(&blogs);
    EXPECT_EQ(grid.model()->rowCount(), 4);
}

TEST_F(DataWidgetsTest, GridCellEditsGoThroughTheDataset)
{
    DataGrid grid;
    grid.setColumns({{QStringLiteral("BlogTitle"), {}, 0}});
    grid.setSource(&source);
    // setData on row 2 while the dataset is elsewhere moves the dataset to that row and puts it in
    // Edit; the file changes only at post().
    EXPECT_TRUE(grid.model()->setData(grid.model()->index(2, 0), QStringLiteral("renamed")));
    EXPECT_EQ(blogs.state(), State::Edit);
    EXPECT_EQ(blogs.currentRow(), 2);
    blogs.post();
    EXPECT_EQ(stored(QStringLiteral("BlogTitle")), "renamed");

    // A read-only grid refuses setData with false and leaves the dataset as it was.
    grid.setReadOnly(true);
    EXPECT_FALSE(grid.model()->setData(grid.model()->index(0, 0), QStringLiteral("no")));
}

TEST_F(DataWidgetsTest, FieldControlsShowTheCurrentRowAndWriteOnPost)
{
    QWidget window;
    auto *title = new DataEdit(&window);
    auto *memo = new DataMemo(&window);
    auto *date = new DataDateEdit(&window);
    auto *ssl = new DataCheckBox(QStringLiteral("Use SSL"), &window);
    auto *via = new DataRadioGroup(&window);
    via->setItems({QStringLiteral("Remote Control"), QStringLiteral("Email")},
                  {QStringLiteral("XMLRPC"), QStringLiteral("EMAIL")}, 2);
    title->bind(&source, QStringLiteral("BlogTitle"));
    memo->bind(&source, QStringLiteral("Description"));
    date->bind(&source, QStringLiteral("FTPHost"));  // any text column holds the 'YYYY-MM-DD' text
    ssl->bind(&source, QStringLiteral("WPUseSSL"));
    via->bind(&source, QStringLiteral("PostVia"));
    window.show();

    EXPECT_EQ(title->text(), "one");
    EXPECT_TRUE(ssl->isChecked());
    // Captions pair with stored values by position: the first row's XMLRPC checks item 0, the
    // second row's EMAIL checks item 1.
    EXPECT_EQ(via->checkedItem(), 0);
    EXPECT_FALSE(date->value().isValid());
    blogs.next();
    EXPECT_EQ(title->text(), "two");
    EXPECT_FALSE(ssl->isChecked());
    EXPECT_EQ(via->checkedItem(), 1);

    // Typing puts the row in edit mode; nothing is stored before post().
    title->setFocus();
    title->selectAll();
    // Quotes and a semicolon in typed text must come back from the file character for character.
    QTest::keyClicks(title, QStringLiteral("It's; \"two\""));
    EXPECT_EQ(blogs.state(), State::Edit);
    EXPECT_EQ(stored(QStringLiteral("BlogTitle")), "two");
    memo->setPlainText(QStringLiteral("line 1\nline 2"));
    date->setDate(QDate(2026, 7, 1));
    ssl->click();
    // Clicking the first button stores XMLRPC over the second row's EMAIL.
    via->findChildren<QRadioButton *>().at(0)->click();
    blogs.post();
    EXPECT_EQ(stored(QStringLiteral("BlogTitle")), "It's; \"two\"");
    EXPECT_EQ(stored(QStringLiteral("Description")), "line 1\nline 2");
    EXPECT_EQ(stored(QStringLiteral("FTPHost")), "2026-07-01");
    // The second row had WPUseSSL false; one click makes it true, which the file gives back as
    // "1".
    EXPECT_EQ(stored(QStringLiteral("WPUseSSL")), "1");
    EXPECT_EQ(stored(QStringLiteral("PostVia")), "XMLRPC");
    EXPECT_EQ(title->text(), "It's; \"two\"");

    // Emptying the date stores null; cancel shows the stored values again.
    date->setFocus();
    // Delete empties the date edit, and the field becomes null in the dataset at once, before any
    // post.
    QTest::keyClick(date, Qt::Key_Delete);
    EXPECT_TRUE(blogs.isNull(QStringLiteral("FTPHost")));
    // cancel drops the pending null, and the bound controls show the posted date again.
    blogs.cancel();
    EXPECT_EQ(date->value(), QDate(2026, 7, 1));
    title->setText(QStringLiteral("not typed"));  // a program's setText is not an edit
    EXPECT_EQ(blogs.state(), State::Browse);
    blogs.first();
    EXPECT_EQ(title->text(), "one");

    // A read-only radio group ignores clicks.
    via->setReadOnly(true);
    QTest::mouseClick(via->findChildren<QRadioButton *>().at(1), Qt::LeftButton);
    EXPECT_EQ(blogs.state(), State::Browse);
    // The click is ignored, so the first row's item 0 stays checked.
    EXPECT_EQ(via->checkedItem(), 0);
}
// The calendar of an empty date opens on the current month (not on the
// edit's least date, September 1752), that of a date on the date's month,
// each time it is opened with its arrow.
TEST(DataDateEditCalendar, AnEmptyDateOpensOnTheCurrentMonth)
{
    // Uses no database: the edit is bound to nothing, so it starts empty.
    QWidget window;
    auto *date = new DataDateEdit(&window);
    date->resize(160, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shownPage = [&] {
        // A click six pixels in from the right edge at mid-height lands on the drop-down arrow;
        // the popup is then read for its shown year and month and hidden, so the next call opens
        // it afresh.
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2));
        QCalendarWidget *calendar = date->calendarWidget();
        EXPECT_TRUE(calendar && calendar->isVisible());
        const QDate page = calendar ? QDate(calendar->yearShown(), calendar->monthShown(), 1) : QDate();
        if (calendar)
            calendar->window()->hide();
        return page.toString(Qt::ISODate);
    };
    const QDate today = QDate::currentDate();
    // Comparing first-of-month ISO strings makes the check ignore the day within the month.
    const QString thisMonth = QDate(today.year(), today.month(), 1).toString(Qt::ISODate);
    EXPECT_EQ(shownPage(), thisMonth);
    date->setDate(QDate(2020, 3, 15));
    EXPECT_EQ(shownPage(), QStringLiteral("2020-03-01"));
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Delete);
    // Stops the test here if Delete did not empty the date, since the last check would then say
    // nothing.
    ASSERT_FALSE(date->value().isValid());
    EXPECT_EQ(shownPage(), thisMonth);
}
}
