#include "Application.h"

#include "Error.h"
#include "ModalBox.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {
ExceptionBox::Shower &shower()
{
    static ExceptionBox::Shower fn;
    return fn;
}
}

void armStartupProbe(const QString &state)
{
    if (!qEnvironmentVariableIsSet("QUILLORA_STARTUP_PROBE"))
        return;
    const bool goOn = qgetenv("QUILLORA_STARTUP_PROBE") == "report";
    QTimer::singleShot(0, qApp, [state, goOn] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long peakKib = 0;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peakKib = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        std::fprintf(stderr, "STARTUP-PROBE %lld %lld %lld %s\n",
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, peakKib,
                     static_cast<long long>(QCoreApplication::applicationPid()), state.toLocal8Bit().constData());
        std::fflush(stderr);
        if (!goOn)
            QCoreApplication::exit(0);
    });
}

namespace ExceptionBox {

void showText(const QString &message)
{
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
        return QApplication::notify(receiver, event);
    } catch (...) {
        ExceptionBox::show(std::current_exception());
    }
    return false;
}
