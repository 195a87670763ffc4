#include "ModalBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

int execBox(QMessageBox &box)
{
    const int timeout = qEnvironmentVariableIntValue("QUILLORA_BOX_TIMEOUT_MS");
    if (timeout > 0) {
        QTimer::singleShot(timeout, &box, [box = QPointer<QMessageBox>(&box)] {
            if (!box)
                return;
            if (QPushButton *answer = box->defaultButton())
                answer->click();
            else
                box->accept();
        });
    }
    return box.exec();
}
