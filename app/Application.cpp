#include "Application.h"

#include "Error.h"
#include "ModalBox.h"

#include <QMessageBox>

namespace {
ExceptionBox::Shower &shower()
{
    static ExceptionBox::Shower fn;
    return fn;
}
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
