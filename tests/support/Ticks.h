#pragma once

#include <functional>

namespace TestSupport {

// Lets the calling thread's events run until a timer of that thread, firing
// every intervalMs, has ticked `enough` times while waiting() held, or until
// timeoutMs have passed; returns the ticks counted. Work that held the
// thread (a request on the window's thread) stops the ticks. Needs nothing
// but Qt: the driver inside the started program counts with it too.
int ticksWhile(const std::function<bool()> &waiting, int intervalMs, int timeoutMs, int enough = 10);
}
