/*
 * Counts, on the calling thread, the ticks of a repeating timer at which waiting() holds, letting
 * events run until enough ticks are counted or the time runs out.
 */
#include "Ticks.h"

#include <QObject>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

namespace TestSupport {

int ticksWhile(const std::function<bool()> &waiting, int intervalMs, int timeoutMs, int enough)
{
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (waiting())
            ++ticks;
    });
    tick.start(intervalMs);
    (void)QTest::qWaitFor([&] { return ticks >= enough; }, timeoutMs);
    return ticks;
}

}  // namespace TestSupport
