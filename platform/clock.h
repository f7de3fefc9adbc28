#pragma once
// Clock and local time for time stamps in the trace log and the progress file.

#include <cstdint>

// A local date and time of day: year (e.g. 2024), month 1..12, day 1..31, hour 0..23,
// minute 0..59, second 0..60.
struct LocalTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// Seconds of the system clock (seconds since the epoch).
int64_t platformClockSeconds();

// Seconds of a clock that never goes back (not set with the system clock), to the microsecond or
// finer, from an arbitrary origin: for measuring how long a part of the run takes.
double platformSteadySeconds();

// The local date and time of a clock value (seconds since the epoch).
LocalTime platformLocalTime(int64_t seconds);
