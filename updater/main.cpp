#include "Error.h"
#include "Unit1.h"
#include "WidgetFeedback.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The parameter string is everything after the program name.
    const QString parameters = app.arguments().mid(1).join(QLatin1Char(' '));
    if (parameters.isEmpty()) {
        QMessageBox::warning(nullptr, QStringLiteral("Warning"), QStringLiteral("Nothing to do"));
        return 0;
    }
    try {
        WidgetFeedback feedback(nullptr);
        TForm1 form(parameters, feedback, [](const QString &program, const QString &folder) {
            // The installed file itself, detached, no shell, no arguments.
            return QProcess::startDetached(program, {}, folder);
        });
        form.show();
        app.exec();
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Error"), exceptionMessage(e));
    }
    return 0;
}
