/*
 * Helpers shared by the benchmarks. They time a script in the sqlite3 shell by summing its own
 * per-statement timer, time a callable, take a median, and pump the event loop until a condition
 * holds or time runs out. They also set WebEngine environment variables before Qt starts.
 */
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace BenchSupport {

double shellStatementSeconds(const QString &file, const QString &script)
{
    QProcess p;
    p.start(QStringLiteral(QUILLORA_SQLITE3), {file});
    p.write((QStringLiteral(".timer on\n.output /dev/null\n") + script).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    if (p.exitCode() != 0)
        std::fprintf(stderr, "sqlite3 failed: %s\n", qPrintable(out));
    double total = 0;
    // Summing each statement's "Run Time: real" figure leaves process start out of the total.
    static const QRegularExpression re(QStringLiteral("Run Time: real ([0-9.]+)"));
    for (auto it = re.globalMatch(out); it.hasNext();)
        total += it.next().captured(1).toDouble();
    return total;
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // For an even count the two middle values are averaged; for example, {1, 3, 5, 9} gives 4.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is checked again after the loop, so one that holds at the deadline still
    // counts.
    return done();
}

void prepareWebEngine()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Flags that are already set are left unchanged.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}
}
