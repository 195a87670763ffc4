#pragma once

// Pages of the new blog wizard as the tests fill them (for the tests that
// link the wizard's window).
#include "Unewblog.h"

#include <QCheckBox>
#include <QLineEdit>

namespace TestSupport {

// The e-mail page with an account of the SMTP peer on 127.0.0.1:port,
// without TLS, sending as "poster@example.test" to postAddress.
inline void fillEmailPage(TfNewBlog &w, const QString &postAddress, const QString &user, const QString &password, int port)
{
    w.ePostEmail->setText(postAddress);
    w.eEmailAddress->setText(QStringLiteral("poster@example.test"));
    w.eEmailUsername->setText(user);
    w.eEmailPassword->setText(password);
    w.eEmailHost->setText(QStringLiteral("127.0.0.1"));
    w.eEmailPort->setText(QString::number(port));
    w.cbEmailUseSSL->setChecked(false);
}
}
