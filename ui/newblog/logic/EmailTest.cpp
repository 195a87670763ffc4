/*
 * Tests an e-mail account by running one SMTP login session, either through the caller's step
 * runner, which can drop the outcome, or in place with a stop flag that is never set. Progress
 * goes to the optional status callback, and the result goes to one Feedback box.
 */
#include "EmailTest.h"

#include "EmailServer.h"
#include "Error.h"
#include "SmtpClient.h"

namespace NewBlog {

bool testEmailAccount(const EmailAccount &account, Feedback &boxes, const std::function<void(const QString &)> &status,
                      const StepRunner &runStep)
{
    auto show = [&](const QString &text) {
        if (status)
            status(text);
    };
    show(QStringLiteral("Starting..."));
    show(QStringLiteral("Checking ") + account.EMEmailAddress + QStringLiteral("..."));
    const SmtpServer server = smtpServerOf(account);
    const auto session = [&server](const std::atomic<bool> &stop) {
        SmtpClient client;
        client.setStopFlag(&stop);
        client.testAccount(server);
    };
    try {
        if (runStep) {
            // A false from runStep returns before any OK or FAILED text or box, even when the
            // login itself worked.
            if (!runStep(session))
                return false;
        } else {
            const std::atomic<bool> never{false};
            // Any exception from the login escapes the session into the catch below, whichever way
            // the session ran.
            session(never);
        }
    } catch (const std::exception &e) {
        show(QStringLiteral("Checking ") + account.EMEmailAddress + QStringLiteral(" [FAILED]"));
        boxes.message(QStringLiteral("Failed to loging to the email account: ") + exceptionMessage(e),
                      QStringLiteral("Error"), MsgIcon::Error, MsgOk);
        return false;
    }
    show(QStringLiteral("Checking ") + account.EMEmailAddress + QStringLiteral(" [OK]"));
    boxes.message(QStringLiteral("Your email account ") + account.EMEmailAddress + QStringLiteral(" is working correctly"),
                  QStringLiteral("Info"), MsgIcon::Information, MsgOk);
    return true;
}

}
