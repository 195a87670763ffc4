#pragma once

#include <functional>

// Runs a blocking step on a thread of its own while the calling thread's
// events go on (a window keeps painting and takes its buttons), and returns
// when the step is done, throwing again what the step threw. Anything the
// step shares with the calling thread's handlers must be safe to touch from
// both.
void runAway(const std::function<void()> &step);
