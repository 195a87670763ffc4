// The main window on a 1024x768 screen (the test runs on an offscreen screen
// of that size): at its default layout, maximised, every control lies on the
// screen and inside the controls that hold it.
#include "EngineHarness.h"
#include "RecordingFeedback.h"
#include "Shell.h"
#include "TPostEditor.h"
#include "TestSupport.h"
#include "Umain.h"
#include "Application.h"
#include "Balloon.h"
#include "ProgramWindows.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The part of `w` that shows: its rectangle clipped by every parent up to
// the window, in global coordinates.
QRect shownPart(const QWidget *w)
{
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return r;
}

// Controls that show only part of themselves on purpose: the contents of
// scrolled views.
bool insideScrolledView(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p))
            if (w != area->viewport() && w->parentWidget() == area->viewport())
                return true;
    return false;
}

}  // namespace

TEST(MainWindowLayout, EveryControlIsOnA1024x768Screen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 768));
    TestSupport::Sandbox box;
    box.openDatabase();
    const auto previousOpener = Shell::setOpener([](const QString &) {});
    QStringList errors;
    const auto previousBox = ExceptionBox::setShower([&](const QString &m) { errors << m; });
    // A WordPress blog posting remotely shows the most: categories and tags.
    Rows::blog(QStringLiteral("WP"), QStringLiteral("XMLRPC"), QStringLiteral("A blog"));
    TestSupport::RecordingFeedback boxes;
    {
        // The window as the program wires it, with every command it adds.
        ProgramWindows windows;
        TfMain &w = windows.main();
        w.setFeedback(&boxes);
        w.setLogFolder(box.path());
        w.showMaximized();
        // Shown on the screen at its maximised size, with the layouts that
        // asked for it done.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString out = TestSupport::screenshotFolder();
        for (auto view : {&TfMain::ViewPostsExecute, &TfMain::BlogViewSettingsExecute}) {
            (w.*view)();
            QCoreApplication::processEvents();
            if (!out.isEmpty())
                w.grab().save(out + (view == &TfMain::ViewPostsExecute ? "/layout-posts.png" : "/layout-config.png"));
            SCOPED_TRACE(view == &TfMain::ViewPostsExecute ? "posts page" : "configuration page");
            EXPECT_TRUE(screen.contains(w.frameGeometry()))
                << w.frameGeometry().width() << "x" << w.frameGeometry().height();
            for (const QWidget *c : w.findChildren<QWidget *>()) {
                if (!c->isVisibleTo(&w) || c->objectName().isEmpty() || c->objectName().startsWith("qt_")
                    || insideScrolledView(c) || c->window() != &w)
                    continue;
                const QRect whole(c->mapToGlobal(QPoint(0, 0)), c->size());
                EXPECT_TRUE(screen.contains(whole) && shownPart(c) == whole)
                    << c->metaObject()->className() << " " << c->objectName().toStdString() << " at " << whole.x() << ","
                    << whole.y() << " " << whole.width() << "x" << whole.height();
            }
        }
    }
    Shell::setOpener(previousOpener);
    ExceptionBox::setShower(previousBox);
}

// Narrower than the blog commands: those that do not fit stay reachable
// through the tool bar's overflow, and the first-run balloon points at a
// control that shows.
TEST(MainWindowLayout, NarrowWindowKeepsTheCommandsReachable)
{
    TestSupport::Sandbox box;
    box.openDatabase();
    QStringList errors;
    const auto previousBox = ExceptionBox::setShower([&](const QString &m) { errors << m; });
    TestSupport::RecordingFeedback boxes;
    for (const int width : {1020, 960, 900}) {
        SCOPED_TRACE(width);
        ProgramWindows windows;
        TfMain &w = windows.main();
        w.setFeedback(&boxes);
        w.setLogFolder(box.path());
        w.resize(width, 600);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *bar = w.findChild<QToolBar *>("tbBlogCommands");
        ASSERT_NE(bar, nullptr);
        // Every command is a shown button or an entry of the overflow.
        auto *more = bar->findChild<QToolButton *>("qt_toolbar_ext_button");
        const bool overflow = more && more->isVisibleTo(&w);
        for (QToolButton *b : bar->findChildren<QToolButton *>()) {
            if (b == more || !b->defaultAction())
                continue;
            EXPECT_TRUE(b->isVisibleTo(&w) || overflow) << b->objectName().toStdString();
            if (b->isVisibleTo(&w))
                EXPECT_TRUE(QRect(QPoint(0, 0), w.size()).contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())))
                    << b->objectName().toStdString();
        }
        // With no blog yet the balloon points at what shows "New".
        const TBalloon *balloon = w.findChild<TBalloon *>("ball2");
        ASSERT_NE(balloon, nullptr);
        ASSERT_NE(balloon->control(), nullptr);
        EXPECT_TRUE(balloon->control()->isVisibleTo(&w)) << balloon->control()->objectName().toStdString();
        EXPECT_EQ(balloon->control() == w.btnAddBlog, w.btnAddBlog->isVisibleTo(&w));
        EXPECT_EQ(w.width(), width);
    }
    ExceptionBox::setShower(previousBox);
}
