#include "Database.h"
#include "Error.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    try {
        Db::open();
    } catch (const Error &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Error"), e.message());
        return 1;
    }
    QLabel label(QStringLiteral("Quillora"));
    label.setObjectName(QStringLiteral("fMain"));
    label.resize(400, 200);
    label.show();
    return app.exec();
}
