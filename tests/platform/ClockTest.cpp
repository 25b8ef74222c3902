/*
 * Tests that currentTimestamp gives seconds since 1970, and that ScopedClockOverride replaces it
 * only within its own scope.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(ClockTest, SystemClockIsSecondsSince1970)
{
    const double now = platform::currentTimestamp();
    EXPECT_GT(now, 1.7e9);
    EXPECT_LT(now, 1.0e10);
}

TEST(ClockTest, OverrideIsUsedAndRestored)
{
    {
        platform::ScopedClockOverride fake([] { return 42.5; });
        EXPECT_DOUBLE_EQ(platform::currentTimestamp(), 42.5);
    }
    EXPECT_GT(platform::currentTimestamp(), 1.7e9);
}
