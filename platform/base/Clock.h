#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

// The program's notion of "now", replaceable in tests.
namespace Clock {
QDateTime now();
QDate today();
// Replaces the clock; an empty function restores the system clock.
void setNowFunction(std::function<QDateTime()> fn);
}
