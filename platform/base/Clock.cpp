/*
 * Reads the time through one replaceable function guarded by a mutex, falling back to the system
 * clock; today() is now()'s date.
 */
#include "Clock.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<QDateTime()> g_now;
}

QDateTime Clock::now()
{
    std::lock_guard lock(g_mutex);
    return g_now ? g_now() : QDateTime::currentDateTime();
}

QDate Clock::today()
{
    return now().date();
}

void Clock::setNowFunction(std::function<QDateTime()> fn)
{
    std::lock_guard lock(g_mutex);
    g_now = std::move(fn);
}
