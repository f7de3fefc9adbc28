/*
 * Sets TZ to UTC so platformLocalTime splits a fixed epoch second the same way on any machine,
 * then restores TZ.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

TEST(Clock, LocalTimeSplitsAKnownInstant) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string saved = old != nullptr ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-05-07 09:03:07 UTC
    LocalTime t = platformLocalTime(1715072587);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 5);
    EXPECT_EQ(t.day, 7);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 3);
    EXPECT_EQ(t.second, 7);
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // tzset again so later code sees the restored zone.
    tzset();
    EXPECT_GT(platformClockSeconds(), 1700000000);
}
