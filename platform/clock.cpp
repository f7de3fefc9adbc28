/*
 * Reads the system clock through time() and the steady clock through chrono, and splits clock
 * values into local calendar fields with localtime_r, which fills a struct the caller owns.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

int64_t platformClockSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

double platformSteadySeconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

LocalTime platformLocalTime(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // A value localtime_r cannot convert gives 1970-01-01 at midnight.
    if (localtime_r(&t, &tm) == nullptr) return LocalTime{1970, 1, 1, 0, 0, 0};
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}
