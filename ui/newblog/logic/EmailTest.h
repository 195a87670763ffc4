#pragma once

#include "Blogrecord.h"
#include "Feedback.h"

#include <atomic>
#include <functional>

namespace NewBlog {

// Connects to the account's SMTP server and logs in, sending nothing; TLS
// exactly as the Poster Engine sends for the same account. The status texts
// go to status (the busy window); a box tells the outcome either way. True
// when connection and login worked.
//
// runStep runs the session (given its stop flag) and returns false when its
// outcome is no longer wanted: nothing more is shown and the result is false.
// Without one the session runs in place.
using StepRunner = std::function<bool(const std::function<void(const std::atomic<bool> &stop)> &step)>;
bool testEmailAccount(const EmailAccount &account, Feedback &boxes, const std::function<void(const QString &)> &status,
                      const StepRunner &runStep = {});
}
