#include "EmailTest.h"

#include "EmailServer.h"
#include "Error.h"
#include "SmtpClient.h"

namespace NewBlog {

bool testEmailAccount(const EmailAccount &account, Feedback &boxes,
                      const std::function<void(const QString &)> &status)
{
    auto show = [&](const QString &text) {
        if (status)
            status(text);
    };
    show(QStringLiteral("Starting..."));
    show(QStringLiteral("Checking ") + account.EMEmailAddress + QStringLiteral("..."));
    try {
        SmtpClient().testAccount(smtpServerOf(account));
    } catch (const std::exception &e) {
        show(QStringLiteral("Checking ") + account.EMEmailAddress + QStringLiteral(" [FAILED]"));
        boxes.message(QStringLiteral("Failed to loging to the email account: ") + exceptionMessage(e),
                      QStringLiteral("Error"), MsgIcon::Error, MsgOk);
        return false;
    }
    show(QStringLiteral("Checking ") + account.EMEmailAddress + QStringLiteral(" [OK]"));
    boxes.message(QStringLiteral("Your email account ") + account.EMEmailAddress
                      + QStringLiteral(" is working correctly"),
                  QStringLiteral("Info"), MsgIcon::Information, MsgOk);
    return true;
}

}
