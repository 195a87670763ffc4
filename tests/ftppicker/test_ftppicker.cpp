// The FTP picture picker over the pyftpdlib peer: listing, choosing, the
// refusals and stopping before anything is sent.
#include "NetSettings.h"
#include "Ufftpimages.h"

#include "Blogrecord.h"
#include "Feedback.h"
#include "FtpPeer.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using TestSupport::Peer;

namespace {

const QString User = QStringLiteral("pictures");
const QString Password = QStringLiteral("s3cret-pw");

using Boxes = TestSupport::RecordingFeedback;

class FtpPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::set(NetSettings::ConnectTimeout, 5);
        QDir().mkpath(sandbox.file(QStringLiteral("home/images")));
        QDir().mkpath(sandbox.file(QStringLiteral("home/empty")));
        write(QStringLiteral("a.png"), 1234);
        write(QStringLiteral("my pic.jpg"), 10);
        peer = std::make_unique<TestSupport::FtpPeer>(sandbox.file(QStringLiteral("home")), User, Password);
        window.setFeedback(&boxes);
        window.Timer1->setInterval(20);
    }
    void write(const QString &name, int size)
    {
        QFile f(sandbox.file(QStringLiteral("home/images/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    FTPAccount account(const QString &folder = QStringLiteral("images")) const
    {
        return peer->account(folder, QStringLiteral("http://blog.test/images"));
    }
    // Runs the window for a, doing step once the listing has ended (or at
    // once when the listing need not end first).
    int run(const FTPAccount &a, std::function<void()> step, bool afterListing = true)
    {
        QTimer probe;
        bool done = false;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (done || !window.isVisible())
                return;
            // The status line moves on from its opening text once the listing runs.
            const bool listed = !window.isBusy() && !window.statusText().startsWith(QLatin1String("Retrieving"));
            if (!afterListing || listed) {
                done = true;
                step();
            }
        });
        probe.start(5);
        return window.SelectImage(a);
    }
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < window.grid->rowCount(); ++r)
            out << window.grid->item(r, 0)->text() + QLatin1Char('=')
                    + (window.grid->item(r, 1) ? window.grid->item(r, 1)->text() : QString());
        out.sort();
        return out;
    }

    TestSupport::Sandbox sandbox{false};
    std::unique_ptr<TestSupport::FtpPeer> peer;
    Boxes boxes;
    TfFtpImages window;
};

TEST_F(FtpPickerTest, ListsTheFolderAndBuildsTheChosenFilesElement)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("fFtpImages"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Select Image from Remote Host"));
    const FTPAccount a = account();
    QStringList seen;
    const int result = run(a, [&] {
        seen = rows();
        for (int r = 0; r < window.grid->rowCount(); ++r)
            if (window.grid->item(r, 0)->text() == QLatin1String("my pic.jpg"))
                window.grid->setCurrentCell(r, 0);
        window.btnSelect->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a.png=1234"), QStringLiteral("my pic.jpg=10")}));
    EXPECT_EQ(window.imageTag, QStringLiteral("<img src=\"http://blog.test/images/my pic.jpg\"/>"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(window.eHost->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(window.eDir->text(), QStringLiteral("images"));
}

TEST_F(FtpPickerTest, EmptyFolderAndNoChoiceGiveTheWarning)
{
    const FTPAccount a = account(QStringLiteral("empty"));
    int rowCount = -1;
    const int result = run(a, [&] {
        rowCount = window.grid->rowCount();
        window.btnSelect->click();  // nothing to choose: the window stays
        EXPECT_TRUE(window.isVisible());
        window.btnCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(rowCount, 0);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Please, select an image")});
    EXPECT_EQ(boxes.captions, QStringList{QStringLiteral("Warning")});
}

TEST_F(FtpPickerTest, BlankNameIsNoChoice)
{
    const FTPAccount a = account();
    const int result = run(a, [&] {
        window.grid->item(0, 0)->setText(QStringLiteral("   "));
        window.grid->setCurrentCell(0, 0);
        window.btnSelect->click();
        window.btnCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Please, select an image")});
}

TEST_F(FtpPickerTest, LoginFailureShowsTheErrorWithoutThePasswordAndRefreshTriesAgain)
{
    FTPAccount a = account();
    a.FTPPassword = QStringLiteral("wrong-pw");
    QString status;
    bool refreshed = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!window.isVisible() || window.isBusy() || boxes.texts.isEmpty())
            return;
        if (!refreshed) {
            status = window.statusText();
            refreshed = true;
            a.FTPPassword = Password;  // the account is read again by the next listing
            window.btnRefresh->click();
        } else if (window.grid->rowCount() == 2) {
            window.btnCancel->click();
        }
    });
    probe.start(10);
    EXPECT_EQ(window.SelectImage(a), QDialog::Rejected);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("An Error occurred in trasfering the image via ftp:")))
        << boxes.texts[0].toStdString();
    EXPECT_EQ(boxes.captions[0], QStringLiteral("Error"));
    EXPECT_FALSE(boxes.texts[0].contains(QStringLiteral("wrong-pw")));
    EXPECT_EQ(status, QStringLiteral("An Error occurred in transfering the image via ftp"));
    // The refresh listed both files (the window closed on seeing them); the
    // listing went with the window.
    EXPECT_EQ(window.grid->rowCount(), 0);
}

TEST_F(FtpPickerTest, CancelBeforeTheListingConnectsToNothing)
{
    FTPAccount a = account();
    a.FTPPort = TestSupport::unusedPort();  // a connection attempt would fail with a box
    window.Timer1->setInterval(300);
    const int result = run(
        a, [&] { window.btnCancel->click(); }, false);
    EXPECT_EQ(result, QDialog::Rejected);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400)
        QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(window.statusText(), QStringLiteral("Retrieving information from 127.0.0.1..."));
}

}

namespace {

TEST_F(FtpPickerTest, RefreshWhileListingIsIgnoredAndAChoiceMadeMeanwhileWins)
{
    const FTPAccount a = account();
    bool refreshStartedTimer = true;
    bool tried = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Runs inside the listing, whose status texts let events through.
        if (tried || !window.isBusy() || window.grid->rowCount() == 0 || !window.grid->item(0, 0))
            return;
        tried = true;
        window.btnRefresh->click();
        refreshStartedTimer = window.Timer1->isActive();
        window.grid->setCurrentCell(0, 0);
        window.btnSelect->click();
    });
    probe.start(0);
    EXPECT_EQ(window.SelectImage(a), QDialog::Accepted);
    EXPECT_TRUE(tried);
    EXPECT_FALSE(refreshStartedTimer);
    EXPECT_TRUE(window.imageTag.startsWith(QStringLiteral("<img src=\"http://blog.test/images/")));
}

}

namespace {

// Servers and folders no well-behaved blog host has. Each case checks what
// the window shows, and that the same window lists the ordinary folder
// afterwards.
TEST_F(FtpPickerTest, HostileServersAndNamesEndInTheWindowGoingOn)
{
    QDir().mkpath(sandbox.file(QStringLiteral("home/odd")));
    const auto put = [&](const QString &name, int size) {
        QFile f(sandbox.file(QStringLiteral("home/odd/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(QByteArray(size, 'x'));
    };
    put(QStringLiteral("back\\slash.png"), 5);
    put(QStringLiteral("tab\there.png"), 6);
    put(QStringLiteral("\u00fcn\u00efcode \u00e9.png"), 7);
    put(QStringLiteral("..."), 8);
    TestSupport::FtpPeer slow(sandbox.file(QStringLiteral("home")), User, Password, {"--greeting-delay", "30"});

    const struct {
        const char *name;
        FTPAccount account;
        qint64 listingLimit;  // 0: the default
        bool cancelAfter300ms;
        QStringList rows;
        QStringList boxes;
    } cases[] = {
        {"names the client will not send show no size",
         account(QStringLiteral("odd")),
         0,
         false,
         {QStringLiteral("...=8"), QStringLiteral("back\\slash.png=-1"), QStringLiteral("tab\there.png=-1"),
          QStringLiteral("\u00fcn\u00efcode \u00e9.png=7")},
         {}},
        // The box names the limit and its setting.
        {"a name list over its limit",
         account(),
         8,
         false,
         {},
         {QStringLiteral("The reply from ftp://127.0.0.1:%1 is larger than the limit of 8 bytes (setting "
                         "Network/MaxFtpListingBytes); it was refused")
              .arg(peer->port())}},
        {"Cancel while a slow server has not greeted yet",
         slow.account(QStringLiteral("images"), QStringLiteral("http://blog.test/images")),
         0,
         true,
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes = {};
        window.grid->setRowCount(0);
        if (c.listingLimit)
            Settings::set(NetSettings::MaxFtpListingBytes, c.listingLimit);
        QElapsedTimer clock;
        clock.start();
        qint64 cancelledAt = -1;
        QStringList seen;
        int result;
        if (c.cancelAfter300ms) {
            QTimer::singleShot(300, &window, [&] {
                EXPECT_TRUE(window.isBusy());
                cancelledAt = clock.elapsed();
                window.btnCancel->click();
            });
            result = window.SelectImage(c.account);
        } else {
            result = run(c.account, [&] {
                seen = rows();
                window.btnCancel->click();
            });
        }
        Settings::set(NetSettings::MaxFtpListingBytes, QVariant());
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(boxes.texts, c.boxes);
        if (c.cancelAfter300ms) {
            // The window took the click while the step ran, and the step
            // ended at once.
            ASSERT_GE(cancelledAt, 0);
            EXPECT_LT(clock.elapsed() - cancelledAt, 2000);
        }

        boxes = {};
        QStringList after;
        EXPECT_EQ(run(account(),
                      [&] {
                          after = rows();
                          window.btnCancel->click();
                      }),
                  QDialog::Rejected);
        EXPECT_EQ(after, (QStringList{QStringLiteral("a.png=1234"), QStringLiteral("my pic.jpg=10")}));
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
}

// A folder of 100,000 pictures: every name is listed, only the first ones
// (the setting, 500 by default) are asked their size, and the status panel
// says so.
TEST_F(FtpPickerTest, ManyNamesAreListedWithBoundedSizes)
{
    const int count = 100000;
    const QString folder = sandbox.file(QStringLiteral("home/many/"));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("p%1.png").arg(i, 6, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (i == 0)
            f.write("12345");
    }
    int rowCount = 0, sized = 0, unsized = 0;
    QString first, status;
    EXPECT_EQ(run(account(QStringLiteral("many")),
                  [&] {
                      rowCount = window.grid->rowCount();
                      for (int r = 0; r < rowCount; ++r) {
                          const QTableWidgetItem *size = window.grid->item(r, 1);
                          if (size && !size->text().isEmpty())
                              ++sized;
                          else
                              ++unsized;
                      }
                      first = window.grid->item(0, 0)->text() + QLatin1Char('=') + window.grid->item(0, 1)->text();
                      status = window.statusText();
                      window.btnCancel->click();
                  }),
              QDialog::Rejected);
    EXPECT_EQ(rowCount, count);
    EXPECT_EQ(sized, 500);
    EXPECT_EQ(unsized, count - 500);
    EXPECT_EQ(first, QStringLiteral("p000000.png=5"));
    EXPECT_EQ(status, QStringLiteral("100000 files: sizes shown for the first 500 only (setting FtpPicker/MaxSizedNames)"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1String(" | ")).toStdString();
}

// A name list that drips in ends by the overall time-out, with a box that
// says so, and the window stays live meanwhile.
TEST_F(FtpPickerTest, DrippingListingEndsByTheTimeOut)
{
    Settings::set(NetSettings::RequestTimeout, 3);
    TestSupport::FtpPeer drip(sandbox.file(QStringLiteral("home")), User, Password, {"--drip-listing"});
    QElapsedTimer clock;
    clock.start();
    qint64 firedAt = -1;
    QTimer::singleShot(500, &window, [&] { firedAt = clock.elapsed(); });
    // Frees the test from a listing that would never end.
    QTimer::singleShot(60000, &window, [&] { window.btnCancel->click(); });
    qint64 ended = -1;
    const int result = run(drip.account(QStringLiteral("images"), QStringLiteral("http://blog.test/images")), [&] {
        ended = clock.elapsed();
        window.btnCancel->click();
    });
    Settings::set(NetSettings::RequestTimeout, QVariant());
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_GE(firedAt, 0);
    EXPECT_LT(firedAt, 2500);
    ASSERT_GE(ended, 0) << "the listing did not end";
    EXPECT_LT(ended, 30000);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(QLatin1String("cannot be listed"))) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(QLatin1String("10060"))) << boxes.texts[0].toStdString();
}

}

namespace {

// A 100,000-character name and a listing of a million names: the window
// keeps its width, the cell and the status panel show a bounded part of the
// name while Select takes it whole, only the first names are listed (the
// status says how many there were), the memory grows by a bounded amount,
// and the listing goes when the window closes.
TEST_F(FtpPickerTest, HugeNamesAndListingsKeepTheWindowAndItsMemory)
{
    const QString longName = QString(100000, QLatin1Char('x')) + QStringLiteral(".png");
    const int count = 1000000;
    const QString listing = sandbox.file(QStringLiteral("listing"));
    {
        QFile f(listing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray names = longName.toUtf8() + "\r\n";
        for (int i = 1; i < count; ++i)
            names += "n" + QByteArray::number(i) + ".png\r\n";
        f.write(names);
    }
    TestSupport::FtpPeer huge(sandbox.file(QStringLiteral("home")), User, Password, {"--listing", listing});
    // The long name is the one asked its size: the status panel names it.
    Settings::set(TfFtpImages::MaxSizedNamesKey, 1);
    const int width = window.width();
    const qint64 before = TestSupport::residentKib();
    int rowCount = 0, minimumWidth = 0, shownWidth = 0;
    qint64 during = 0;
    QString cell, status;
    const int result = run(huge.account(QStringLiteral("images"), QStringLiteral("http://blog.test/images")), [&] {
        during = TestSupport::residentKib();
        shownWidth = window.width();
        minimumWidth = window.minimumSizeHint().width();
        rowCount = window.grid->rowCount();
        cell = window.grid->item(0, 0)->text();
        status = window.statusText();
        window.grid->setCurrentCell(0, 0);
        window.btnSelect->click();
    });
    Settings::set(TfFtpImages::MaxSizedNamesKey, QVariant());
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(shownWidth, width);
    EXPECT_LT(minimumWidth, 1000);
    EXPECT_EQ(rowCount, 100000);
    EXPECT_LE(cell.size(), 301);
    EXPECT_TRUE(longName.startsWith(cell.chopped(1)));
    EXPECT_EQ(status,
              QStringLiteral("1000000 files: the first 100000 listed, sizes shown for the first 1 only (settings "
                             "FtpPicker/MaxListedNames, FtpPicker/MaxSizedNames)"));
    EXPECT_EQ(window.imageTag, QStringLiteral("<img src=\"http://blog.test/images/") + longName + QStringLiteral("\"/>"));
    EXPECT_LT(during - before, 150 * 1024) << "KiB more while the listing is shown";
    EXPECT_EQ(window.grid->rowCount(), 0);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1String(" | ")).toStdString();
}

// A server that never answers QUIT: the listing's end waits for it a few
// seconds at most, and Select made meanwhile closes the window at once and
// ends the wait.
TEST_F(FtpPickerTest, AnUnansweredQuitHoldsNeitherTheListingNorSelect)
{
    TestSupport::FtpPeer mute(sandbox.file(QStringLiteral("home")), User, Password, {"--silent-quit"});
    const FTPAccount a = mute.account(QStringLiteral("images"), QStringLiteral("http://blog.test/images"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(a, [&] { window.btnCancel->click(); }), QDialog::Rejected);
    EXPECT_LT(clock.elapsed(), (FtpClient::QuitTimeoutSeconds + 5) * 1000);

    // Every size shown: the listing now waits for the answer to its QUIT.
    QTimer probe;
    qint64 selectedAt = -1;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const int rows = window.grid->rowCount();
        if (selectedAt >= 0 || !window.isVisible() || rows == 0 || !window.grid->item(rows - 1, 1)
            || window.grid->item(rows - 1, 1)->text().isEmpty())
            return;
        selectedAt = clock.elapsed();
        window.grid->setCurrentCell(0, 0);
        window.btnSelect->click();
        EXPECT_FALSE(window.isVisible());
    });
    probe.start(5);
    clock.restart();
    EXPECT_EQ(window.SelectImage(a), QDialog::Accepted);
    ASSERT_GE(selectedAt, 0);
    // The QUIT under way ends at the stop (libcurl looks once a second).
    EXPECT_LT(clock.elapsed() - selectedAt, 2500);
    EXPECT_TRUE(window.imageTag.startsWith(QStringLiteral("<img src=\"http://blog.test/images/")));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1String(" | ")).toStdString();
}

}  // namespace
