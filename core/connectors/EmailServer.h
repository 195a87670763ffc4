#pragma once

#include "SmtpClient.h"

struct EmailAccount;

// The SMTP server of a post-by-e-mail account: host, port, login and TLS as
// the account gives them.
SmtpServer smtpServerOf(const EmailAccount &account);
