#pragma once

#include "Blogrecord.h"
#include "Feedback.h"

#include <functional>

namespace NewBlog {

// Connects to the account's SMTP server and logs in, sending nothing; TLS
// exactly as the Poster Engine sends for the same account. The status texts
// go to status (the busy window); a box tells the outcome either way. True
// when connection and login worked.
bool testEmailAccount(const EmailAccount &account, Feedback &boxes,
                      const std::function<void(const QString &)> &status);
}
