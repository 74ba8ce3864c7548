#include "gui/widgets/kit/ScrollEndTimer.h"

#include <gtest/gtest.h>

#include "gui/widgets/kit/WidgetLog.h"
#include "tests/support/FakeTimerClock.h"

namespace kq
{
namespace
{

// The flag rises on the first driver tick at least the delay after the start;
// a push-back counts from the next tick; stop keeps it down.
TEST(ScrollEndTimer, RaisesTheFlagOnTheFakeClock)
{
    test::FakeTimerClock clock;
    ScrollEndTimer timer;
    timer.start(125);
    clock.advanceMs(112);
    EXPECT_FALSE(timer.takeEnded());
    clock.advanceMs(16); // 128
    EXPECT_TRUE(timer.takeEnded());
    EXPECT_FALSE(timer.takeEnded()); // taken once

    timer.start(125);  // at 128
    clock.advanceMs(64);
    timer.pushBack(125); // taken at 208: due at 333
    clock.advanceMs(128);
    EXPECT_FALSE(timer.takeEnded());
    clock.advanceMs(16);
    EXPECT_TRUE(timer.takeEnded());
    EXPECT_EQ(clock.elapsedMs(), 336);

    timer.start(125);
    clock.advanceMs(50);
    timer.stop();
    clock.advanceMs(500);
    EXPECT_FALSE(timer.takeEnded());
}

TEST(WidgetLog, OneLinePerHolderAndNothingWithoutALog)
{
    std::vector<std::string> lines;
    WidgetLogOnce once;
    once.write("dropped: no log installed");
    EXPECT_TRUE(once.done());
    setWidgetLog([&](const char* text) { lines.emplace_back(text); });
    WidgetLogOnce a, b;
    for (int frame = 0; frame < 100; ++frame)
    {
        a.write("dial osc1/pitch: no parameter");
        b.write("dial osc2/pitch: value is not a number");
    }
    setWidgetLog(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"dial osc1/pitch: no parameter",
                                               "dial osc2/pitch: value is not a number"}));
}

} // namespace
} // namespace kq
