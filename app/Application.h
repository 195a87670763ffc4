#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The program's application object. An exception that leaves an event
// handler is shown in the standard error box and the event loop goes on.
class QuilloraApplication : public QApplication {
    Q_OBJECT
public:
    QuilloraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// With the environment variable QUILLORA_STARTUP_PROBE set (the start-up
// benchmark, the tests that start the program), the first turn of the event
// loop writes "STARTUP-PROBE <the monotonic clock in ns> <peak resident
// memory so far in KiB> <process id> <state>" to stderr and ends the event
// loop; with the value "report" the program goes on running. Call it just
// before the loop starts; `state` is one line (the program's is the blog
// counter and the database file it opened). With QUILLORA_PROBE_WIDGETS
// set as well (object names, separated by commas), the place on the screen
// of each control so named is written too, as it is shown: "WIDGET-PROBE
// <name> <x> <y>", its centre in screen coordinates, so that a test that
// drives the program's screen knows where to click.
void armStartupProbe(const QString &state = QString());

namespace ExceptionBox {
// Shows the standard error box for an exception (an unknown one has an
// empty message).
void show(std::exception_ptr error);
void showText(const QString &message);
// Replaces the box (tests record the message); returns the previous one.
using Shower = std::function<void(const QString &message)>;
Shower setShower(Shower shower);
}
