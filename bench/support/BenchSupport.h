#pragma once

#include <QString>
#include <functional>
#include <vector>

// Helpers shared by the benchmarks.
namespace BenchSupport {

// The time the sqlite3 shell spends in the statements of `script` (one or
// more, each ending with ';') on the database file: the sum of its own
// per-statement timer, without the shell's start.
double shellStatementSeconds(const QString &file, const QString &script);

// The wall time of `work`, in seconds.
double seconds(const std::function<void()> &work);

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

// Runs the thread's events until done() holds or timeoutMs have passed;
// whether it holds.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// Qt WebEngine as the tests run it: without the browser's own sandbox when
// run as root (it refuses to start there), without GPU probing unless the
// environment says otherwise. Call before the application object exists.
void prepareWebEngine();
}
