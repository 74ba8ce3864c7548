#include "gui/widgets/kit/VoiceScopeHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kq
{
namespace
{

const Projection halve = [](float x) { return x * 0.5f; };

TEST(VoiceScopeHistory, FramesVoicesAndIgnoredSignals)
{
    VoiceScopeHistory h(8);
    EXPECT_FALSE(h.add(Value({1.f, 2.f}), 0, halve));   // no voices: scope off
    EXPECT_FALSE(h.add(Value({1.f, 2.f}), 9, halve));   // more voices than rings
    EXPECT_FALSE(h.add(Value(1.f), 1, halve));          // not a float array
    EXPECT_FALSE(h.add(Value({1.f, 2.f, 3.f}), 2, halve)); // no whole frame
    EXPECT_FALSE(h.ready());
    EXPECT_FALSE(h.received());

    // 5 floats for 2 voices: one frame, the fifth float ignored.
    EXPECT_TRUE(h.add(Value({0.2f, 0.4f, 0.6f, 0.8f, 9.f}), 2, halve));
    EXPECT_TRUE(h.ready());
    EXPECT_EQ(h.lowAvailable(0), 1u);
    EXPECT_EQ(h.lowAvailable(1), 1u);
    EXPECT_EQ(h.lowAvailable(2), 0u);
    EXPECT_FLOAT_EQ(h.lastLow(1), 0.3f);
    EXPECT_FLOAT_EQ(h.lastHigh(1), 0.4f);
}

TEST(VoiceScopeHistory, SteadyScopeStopsRedrawingAfter128Frames)
{
    VoiceScopeHistory h(16);
    EXPECT_TRUE(h.add(Value({0.5f, 0.5f}), 1, halve)); // first signal: changed
    EXPECT_EQ(h.redrawCountdown(), 128);
    int redraws = 0;
    for (int frame = 0; frame < 300; ++frame)
        redraws += h.add(Value({0.5f, 0.50001f}), 1, halve) ? 1 : 0; // moves below 1e-4
    EXPECT_EQ(redraws, 128);
    EXPECT_TRUE(h.add(Value({0.6f, 0.5f}), 1, halve)); // a move restarts the countdown
    EXPECT_EQ(h.redrawCountdown(), 128);
    // A signal of 64 frames counts 64 frames down at once.
    std::vector<float> many(128, 0.6f);
    many[1] = 0.5f;
    for (size_t i = 3; i < many.size(); i += 2)
        many[i] = 0.5f;
    EXPECT_TRUE(h.add(Value(many), 1, halve));
    EXPECT_EQ(h.redrawCountdown(), 64);
}

TEST(VoiceScopeHistory, CopiesTheNewestFramesOldestFirst)
{
    VoiceScopeHistory h(2);
    for (int i = 0; i < 200; ++i)
        h.add(Value({static_cast<float>(i), static_cast<float>(2 * i), 0.f, 0.f}), 2, [](float x) { return x; });
    EXPECT_FALSE(h.copyNewest(0, 129));
    EXPECT_FALSE(h.copyNewest(2, 4)); // beyond the rings
    ASSERT_TRUE(h.copyNewest(0, 128));
    EXPECT_EQ(h.lowBuffer()[0], 72.f);
    EXPECT_EQ(h.lowBuffer()[127], 199.f);
    EXPECT_EQ(h.highBuffer()[127], 398.f);
    ASSERT_TRUE(h.copyNewest(0, 2));
    EXPECT_EQ(h.lowBuffer()[0], 198.f);
    EXPECT_EQ(h.lowBuffer()[1], 199.f);
    EXPECT_EQ(h.lowAvailable(0), 128u); // nothing consumed
}

} // namespace
} // namespace kq
