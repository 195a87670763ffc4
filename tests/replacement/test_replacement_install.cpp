// The replace command wired into the main window.
#include "Application.h"
#include "Database.h"
#include "InstallReplacement.h"
#include "Shell.h"
#include "TestSupport.h"
#include "THTMLed.h"
#include "Umain.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "RecordingFeedback.h"

namespace {

using YesFeedback = TestSupport::RecordingFeedback;

// Opens the replacement window through the editor's Replace button and applies the rule to the
// current post only.
TEST(InstallReplacement, ReplaceCommandRewritesTheEditorPost)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    QStringList errors;
    // Error boxes are recorded instead of shown; the previous shower is put back at the end.
    const auto previousBox = ExceptionBox::setShower([&](const QString &m) { errors << m; });
    // Opening an address does nothing during the test.
    const auto previousOpener = Shell::setOpener([](const QString &) {});
    Db::Query q(QStringLiteral("insert into blogs (BlogType, BlogTitle, PostVia) values ('BL', 'My blog', 'EMAIL')"));
    q.exec();
    const int blogId = q.lastInsertId().toInt();
    Db::Query(QStringLiteral("insert into articles (Blog_id, Title, Body, Status) values (?, 'A', '<p>car</p>', 'N')"),
              {blogId})
        .exec();
    Db::Query wordRow(QStringLiteral("insert into replace (Blog_id, term) values (?, 'car')"), {blogId});
    wordRow.exec();
    Db::Query(QStringLiteral("insert into replacewith (replace_id, replace) values (?, 'auto')"), {wordRow.lastInsertId()})
        .exec();

    YesFeedback boxes;
    {
        // The main window lives in this block so that its destruction can be checked afterwards.
        auto main = std::make_unique<TfMain>();
        installReplacement(*main);
        main->setFeedback(&boxes);
        main->setLogFolder(box.path());
        main->show();
        ASSERT_FALSE(main->startupError());
        // installReplacement made the replacement window, with this blog's one term loaded.
        ASSERT_NE(fReplacement, nullptr);
        EXPECT_TRUE(fReplacement->tbReplace.isOpen());
        EXPECT_EQ(fReplacement->tbReplace.recordCount(), 1);

        auto *button = main->postEditor->findChild<QToolButton *>(QStringLiteral("AdvGlowButton1"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Replace"));

        QString shownTitle;
        // The zero-delay timer runs inside the event loop entered by triggering the button, while
        // the window is open, so its title can be read and its apply button clicked there.
        QTimer::singleShot(0, [&] {
            shownTitle = fReplacement->stBlog->text();
            fReplacement->AdvGlowButton5Click();  // Apply to current Post, Yes
        });
        button->defaultAction()->trigger();
        EXPECT_EQ(shownTitle, QStringLiteral("My blog"));
        EXPECT_TRUE(main->postEditor->HTMLed2->DocumentHTML().contains(QStringLiteral("auto")));
        // Applying to the current post changes the editor only; the stored body keeps "car".
        EXPECT_EQ(Db::scalar(QStringLiteral("select Body from articles")).toString(), QStringLiteral("<p>car</p>"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }
    // Destroying the main window clears the fReplacement pointer.
    EXPECT_EQ(fReplacement, nullptr);
    Shell::setOpener(previousOpener);
    ExceptionBox::setShower(previousBox);
    Db::closeAll();
}

}  // namespace
