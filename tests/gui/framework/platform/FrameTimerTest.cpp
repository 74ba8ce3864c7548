/*
 * Checks that frameTimerIntervalMs gives 1000 / (1.1 × rate) rounded, so 120 gives 7.58 → 8, and
 * that rates of 0 or below give 30.
 */
#include "gui/framework/platform/FrameTimer.h"

#include <gtest/gtest.h>

TEST(FrameTimer, PeriodIsTheRoundedTickOfATenPercentFasterRate)
{
    const struct
    {
        int rate;
        int ms;
    } cases[] = {{60, 15}, {30, 30}, {120, 8}, {1, 909}, {0, 30}, {-5, 30}};
    for (const auto& c : cases) EXPECT_EQ(kq::frameTimerIntervalMs(c.rate), c.ms) << c.rate;
}
