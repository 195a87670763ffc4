// A test's hand inside the running program. Loaded into the built program
// by test_slowpeers (LD_PRELOAD), it starts with the program's application
// object and drives the program's own windows by their object names, as a
// user at the screen would: it opens a window, types a keyword, presses a
// button. What it sees goes to standard error as lines "DRIVE <what>".
//
//   QUILLORA_DRIVE        the road: translate, upload, picker, picturesearch,
//                         videosearch, refresh (the picker of categories of
//                         the text import)
//   QUILLORA_DRIVE_WAIT   the status the request shows while it waits
//                         ("quit": the picker's listing is over and only its
//                         QUIT is awaited)
//   QUILLORA_DRIVE_CLOSE  how the program is closed while the request waits:
//                         term (SIGTERM), exit (File > Exit), cancel-exit
//                         (the picker's Cancel, the import's Close, then
//                         File > Exit)
//   QUILLORA_DRIVE_FILE   the picture the upload sends
//   QUILLORA_DRIVE_PEERLOG, QUILLORA_DRIVE_PEERMARK, QUILLORA_DRIVE_PEERCOUNT
//                         the peer's log, and how many requests holding the
//                         mark it must have noted before the request counts
//                         as under way (TestSupport::peerRequests)
//
// Lines: "DRIVE ticks <n> waiting <0|1>" (the window's timer ticks counted
// while the request waited, and whether it still waited after them),
// "DRIVE closing" just before the program is asked to close, "DRIVE stuck
// <step>" when a step's window did not come within a minute.
#include "PeerLog.h"
#include "Ticks.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

void say(const QString &line)
{
    std::fprintf(stderr, "DRIVE %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// The widget of that name, shown or not (the first one found).
template <typename T = QWidget>
T *widget(const char *name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name))
            if (T *t = qobject_cast<T *>(w))
                return t;
    return nullptr;
}

// The shown window of that name.
QWidget *shown(const char *name)
{
    QWidget *w = widget(name);
    return w && w->isVisible() ? w : nullptr;
}

// A child of the window of that name.
template <typename T>
T *childOf(const char *window, const char *name)
{
    QWidget *w = widget(window);
    return w ? w->findChild<T *>(QLatin1String(name)) : nullptr;
}

QAction *action(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QAction *a = w->findChild<QAction *>(QLatin1String(name)))
            return a;
    return nullptr;
}

QAction *menuItem(const char *menu, const QString &text)
{
    if (auto *m = widget<QMenu>(menu))
        for (QAction *a : m->actions())
            if (a->text() == text)
                return a;
    return nullptr;
}

// Runs fn after the driver's turn: what it opens (a modal window) must not
// hold the driver's timer.
void later(std::function<void()> fn)
{
    QTimer::singleShot(0, qApp, std::move(fn));
}

void click(QAbstractButton *button)
{
    later([button] { button->click(); });
}

void trigger(QAction *a)
{
    later([a] { a->trigger(); });
}

struct Step {
    QString name;
    std::function<bool()> ready;
    std::function<void()> act;
};

class Driver : public QObject {
public:
    Driver()
    {
        const QString road = env("QUILLORA_DRIVE");
        m_wait = env("QUILLORA_DRIVE_WAIT");
        m_close = env("QUILLORA_DRIVE_CLOSE");
        // The post editor shows, with its post.
        add(
            "posts", [] { return shown("fMain") && action("ViewPosts"); }, [] { trigger(action("ViewPosts")); });
        if (road == QLatin1String("translate"))
            translate();
        else if (road == QLatin1String("upload"))
            upload();
        else if (road == QLatin1String("picker"))
            picker();
        else if (road == QLatin1String("picturesearch"))
            search("fImportImg", "From Sources");
        else if (road == QLatin1String("videosearch"))
            search("fImportVideo", QString());
        else if (road == QLatin1String("refresh"))
            refresh();
        else
            say(QStringLiteral("unknown road ") + road);
        m_clock.start();
        connect(&m_poll, &QTimer::timeout, this, &Driver::poll);
        m_poll.start(20);
    }

private:
    void add(const QString &name, std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.push_back({name, std::move(ready), std::move(act)});
    }

    void poll()
    {
        if (m_next >= m_steps.size())
            return;
        Step &step = m_steps[m_next];
        if (!step.ready()) {
            if (m_clock.elapsed() > 60000) {
                say(QStringLiteral("stuck ") + step.name);
                m_poll.stop();
            }
            return;
        }
        ++m_next;
        m_clock.restart();
        step.act();
    }

    // While the window shows that its request waits (shows()) and the peer
    // has it, the window's timer ticks are counted; then the program is
    // closed as asked.
    void whileWaiting(const std::function<bool()> &shows)
    {
        const QString log = env("QUILLORA_DRIVE_PEERLOG"), mark = env("QUILLORA_DRIVE_PEERMARK");
        const int count = qMax(1, env("QUILLORA_DRIVE_PEERCOUNT").toInt());
        const auto waiting = [shows, log, mark, count] { return shows() && TestSupport::peerRequests(log, mark) >= count; };
        add("request waits", waiting, [this, waiting] {
            later([this, waiting] {
                const int ticks = TestSupport::ticksWhile(waiting, 50, 10000, 20);
                say(QStringLiteral("ticks %1 waiting %2").arg(ticks).arg(waiting() ? 1 : 0));
                m_counted = true;
            });
        });
        if (m_close == QLatin1String("cancel-exit")) {
            add(
                "cancel", [this] { return m_counted; }, [] { click(childOf<QAbstractButton>("fCat", "AdvGlowButton1")); });
            add(
                "close import", [] { return !shown("fCat") && shown("fImportTxt"); },
                [] { click(childOf<QAbstractButton>("fImportTxt", "btnCancel")); });
            add(
                "exit", [] { return !shown("fImportTxt"); }, [this] { closeProgram(); });
        } else {
            add(
                "close", [this] { return m_counted; }, [this] { closeProgram(); });
        }
    }

    void closeProgram()
    {
        say(QStringLiteral("closing"));
        if (m_close == QLatin1String("term"))
            ::kill(::getpid(), SIGTERM);
        else
            trigger(action("Exit1"));
    }

    bool statusShows(const char *window, const QString &text)
    {
        if (!shown(window))
            return false;
        if (auto *bar = childOf<QStatusBar>(window, "StatusBar1"))
            return bar->currentMessage().startsWith(text);
        for (const char *name : {"Label1", "pLog", "lStatus"})
            if (auto *label = childOf<QLabel>(window, name))
                return label->text().trimmed().startsWith(text);
        return false;
    }

    void translate()
    {
        add(
            "translate", [] { return widget("btnTranslate"); }, [] { click(widget<QAbstractButton>("btnTranslate")); });
        add(
            "start", [] { return shown("fTranslation"); },
            [] { click(childOf<QAbstractButton>("fTranslation", "btnTranslateS")); });
        whileWaiting([this] { return statusShows("fTranslation", m_wait); });
    }

    void upload()
    {
        add(
            "from local", [] { return menuItem("popupImg", QStringLiteral("From Local")); },
            [] { trigger(menuItem("popupImg", QStringLiteral("From Local"))); });
        add(
            "choose file",
            [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (qobject_cast<QFileDialog *>(w) && w->isVisible())
                        return true;
                return false;
            },
            [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) {
                        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(env("QUILLORA_DRIVE_FILE"));
                        later([dialog] { QMetaObject::invokeMethod(dialog, "accept"); });
                    }
            });
        whileWaiting([this] { return statusShows("fFtp", m_wait); });
    }

    void picker()
    {
        // The post editor's control (the text import holds one of its own).
        add(
            "ftp picture", [] { return childOf<QAction>("HTMLed2", "FtpPicture"); },
            [] { trigger(childOf<QAction>("HTMLed2", "FtpPicture")); });
        if (m_wait == QLatin1String("quit")) {
            // Every size shown, the window still open: the listing says QUIT.
            whileWaiting([] {
                auto *grid = childOf<QTableWidget>("fFtpImages", "grid");
                if (!shown("fFtpImages") || !grid || grid->rowCount() == 0)
                    return false;
                const QTableWidgetItem *last = grid->item(grid->rowCount() - 1, 1);
                return last && !last->text().isEmpty()
                    && childOf<QLabel>("fFtpImages", "pLog")->text().contains(QLatin1String("Calculating size"));
            });
        } else {
            whileWaiting([this] { return statusShows("fFtpImages", m_wait); });
        }
    }

    void search(const char *window, const QString &menuText)
    {
        if (menuText.isEmpty())
            add(
                "open", [] { return widget("btnVideo"); }, [] { click(widget<QAbstractButton>("btnVideo")); });
        else
            add(
                "open", [menuText] { return menuItem("popupImg", menuText); },
                [menuText] { trigger(menuItem("popupImg", menuText)); });
        add(
            "search", [window] { return shown(window); },
            [window] {
                childOf<QLineEdit>(window, "eKeyword")->setText(QStringLiteral("lake"));
                if (auto *providers = childOf<QComboBox>(window, "cbProviders"))
                    providers->setCurrentIndex(0);
                click(childOf<QAbstractButton>(window, "btnSearch"));
            });
        whileWaiting([this, window] { return statusShows(window, m_wait); });
    }

    void refresh()
    {
        add(
            "import", [] { return action("ImportfromTXTfile1"); }, [] { trigger(action("ImportfromTXTfile1")); });
        add(
            "categories", [] { return shown("fImportTxt"); },
            [] { click(childOf<QAbstractButton>("fImportTxt", "btnCat")); });
        add(
            "refresh", [] { return shown("fCat"); }, [] { click(childOf<QAbstractButton>("fCat", "btnRefreshCats")); });
        whileWaiting([] {
            QWidget *panel = childOf<QWidget>("fCat", "pRefresh");
            return shown("fCat") && panel && panel->isVisible();
        });
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QString m_wait, m_close;
    bool m_counted = false;
};

void startDriver()
{
    // The program's helper processes (the editor's web engine) are no
    // concern of the driver: they do not get it.
    qunsetenv("LD_PRELOAD");
    if (!qEnvironmentVariableIsSet("QUILLORA_DRIVE") || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Made once the application object exists; it goes with it.
    QTimer::singleShot(0, qApp, [] { new Driver; });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
