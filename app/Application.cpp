/*
 * Provides the program's application object, a replaceable error box for exceptions, and an
 * optional start-up probe that writes to stderr. When an exception escapes an event handler,
 * notify passes it to ExceptionBox::show. That function turns the exception into a message and
 * hands it to showText. showText calls the installed Shower if one is set, and otherwise runs a
 * modal critical box. armStartupProbe must run before the event loop starts: it posts a zero-delay
 * timer whose report runs on the first turn of the loop, and it can install a WidgetProbe on the
 * application that reports named controls as they are shown.
 */
#include "Application.h"

#include "Error.h"
#include "ModalBox.h"

#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {
// The function-local static is built on first use, so it exists whatever the order of static
// initialisation. It starts empty, and while it is empty showText falls back to the message box.
ExceptionBox::Shower &shower()
{
    static ExceptionBox::Shower fn;
    return fn;
}

// Writes where the named controls are on the screen as they are shown.
class WidgetProbe : public QObject {
public:
    explicit WidgetProbe(QStringList names) : QObject(qApp), m_names(std::move(names)) {}

    void reportShown()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *w : top->findChildren<QWidget *>())
                if (m_names.contains(w->objectName()) && w->isVisible())
                    report(w);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Reacts only to Show events of widgets whose object name is in the list. Every event goes
        // on to its target, because the filter always returns false.
        if (event->type() == QEvent::Show && watched->isWidgetType() && m_names.contains(watched->objectName())) {
            // Once the layout of what is being shown has placed it.
            auto *w = static_cast<QWidget *>(watched);
            // The zero-delay timer runs after the events already queued, such as layout, so the
            // centre is read once the widget has been placed. Using w as the context drops the
            // call if w is destroyed first.
            QTimer::singleShot(0, w, [w] { report(w); });
        }
        return false;
    }

private:
    static void report(QWidget *w)
    {
        // The widget may have been hidden again between its Show event and this queued call.
        if (!w->isVisible())
            return;
        const QPoint centre = w->mapToGlobal(w->rect().center());
        std::fprintf(stderr, "WIDGET-PROBE %s %d %d\n", w->objectName().toLocal8Bit().constData(), centre.x(), centre.y());
        std::fflush(stderr);
    }
    QStringList m_names;
};
}

void armStartupProbe(const QString &state)
{
    if (!qEnvironmentVariableIsSet("QUILLORA_STARTUP_PROBE"))
        return;
    // The variable is set but with any value other than "report": the probe's timer ends the event
    // loop after reporting.
    const bool goOn = qgetenv("QUILLORA_STARTUP_PROBE") == "report";
    WidgetProbe *widgets = nullptr;
    if (const QString names = qEnvironmentVariable("QUILLORA_PROBE_WIDGETS"); !names.isEmpty()) {
        // Skips empty names, so "a,,b" watches only "a" and "b". The filter is parented to qApp
        // and lives as long as the application.
        widgets = new WidgetProbe(names.split(QLatin1Char(','), Qt::SkipEmptyParts));
        qApp->installEventFilter(widgets);
    }
    // Runs on the first turn of the event loop; it captures the state text, the decision to go on
    // and the widget probe.
    QTimer::singleShot(0, qApp, [state, goOn, widgets] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long peakKib = 0;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peakKib = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        // The time is seconds times 1000000000 plus nanoseconds, so one line holds the monotonic
        // clock in ns, the peak memory, the pid and the state.
        std::fprintf(stderr, "STARTUP-PROBE %lld %lld %lld %s\n",
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, peakKib,
                     static_cast<long long>(QCoreApplication::applicationPid()), state.toLocal8Bit().constData());
        std::fflush(stderr);
        if (widgets)
            widgets->reportShown();
        if (!goOn)
            QCoreApplication::exit(0);
    });
}

namespace ExceptionBox {

void showText(const QString &message)
{
    // A set Shower replaces the box completely; tests use this to record the message.
    if (shower()) {
        shower()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillora"), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    execBox(box);
}

void show(std::exception_ptr error)
{
    // The message stays empty for a null pointer and for exceptions that do not derive from
    // std::exception.
    QString message;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        message = exceptionMessage(e);
    } catch (...) {
    }
    showText(message);
}

Shower setShower(Shower fn)
{
    // The old Shower is moved out before the new one is installed, and then returned, so a caller
    // can restore it later.
    Shower previous = std::move(shower());
    shower() = std::move(fn);
    return previous;
}
}

QuilloraApplication::QuilloraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("quillora"));
    setApplicationDisplayName(QStringLiteral("Quillora"));
}

bool QuilloraApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        // An exception is reported and then swallowed, so the event loop goes on; such an event
        // counts as not handled (false).
        return QApplication::notify(receiver, event);
    } catch (...) {
        ExceptionBox::show(std::current_exception());
    }
    return false;
}
