#pragma once

#include <functional>

// Runs a blocking step on a thread of its own while the calling thread's
// events go on (a window keeps painting and takes its buttons), and returns
// when the step is done, throwing again what the step threw. Anything the
// step shares with the calling thread's handlers must be safe to touch from
// both. When the program quits meanwhile, the calling thread goes on serving
// its events until the step is done, so the step must be one that a stop flag
// set by the program's closing ends (StopOnClosing).
void runAway(const std::function<void()> &step);
// runAway for a caller that lets its events run itself: instead of running
// an event loop, the calling thread calls pump about every 20 ms until the
// step is done (with an empty pump it only waits). Should pump throw, the
// exception leaves once the step has ended.
void runAwayPumping(const std::function<void()> &step, const std::function<void()> &pump);
