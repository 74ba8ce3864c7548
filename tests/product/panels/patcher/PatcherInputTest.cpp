// The input jack: the drag messages it sends through a gesture, the signal
// values it keeps, and the disc and ring it draws at each level.
#include "product/panels/patcher/PatcherInput.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/widgets/kit/ThemeValues.h"
#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

PatcherInput makeJack(const char* patcherIn = "patcher12")
{
    return PatcherInput{{"bounds", Value({2.f, 3.f, 0.17f, 0.17f})},
                        {"patcher_in", patcherIn},
                        {"signal_name", "patcher_in_12"},
                        {"color", "env1_color"},
                        {"indicator", rgba(1.f, 1.f, 1.f, 1.f)}};
}

TEST(PatcherInputEvents, AGestureBecomesDragMessagesToThePatcher)
{
    PatcherInput jack = makeJack();
    struct Step
    {
        const char* type;
        float x, y;
        int flags;
        bool engagedAfter;
    };
    // The release is far from the jack and still reported.
    for (const Step s : {Step{"down", 2.05f, 3.1f, 1, true}, Step{"drag", 4.f, 5.5f, 0, true},
                         Step{"up", 9.f, 0.2f, 2, false}})
    {
        const MessageList out = send(jack, s.type, s.x, s.y);
        ASSERT_EQ(out.size(), 1u) << s.type;
        EXPECT_EQ(addresses(out)[0], "patcher/do/drag") << s.type;
        EXPECT_EQ(out[0].value, Value({s.x, s.y})) << s.type << ": view grid units";
        EXPECT_EQ(out[0].flags, s.flags) << s.type;
        EXPECT_EQ(jack.engaged, s.engagedAfter) << s.type;
    }
    for (const char* other : {"move", "scroll", "key", "double_click"})
        EXPECT_TRUE(send(jack, other, 2.05f, 3.1f).empty()) << other;
}

TEST(PatcherInputEvents, TheAddressDropsOnlyTheTrailingDigits)
{
    const struct
    {
        const char* patcherIn;
        const char* address;
    } cases[] = {{"patcher1", "patcher/do/drag"},       {"patcher64", "patcher/do/drag"},
                 {"patcher", "patcher/do/drag"},        {"pa3tcher07", "pa3tcher/do/drag"},
                 {"left/jacks5", "left/jacks/do/drag"}, {"42", "do/drag"}};
    for (const auto& k : cases)
        EXPECT_EQ(makeJack(k.patcherIn).dragAddress().toText('/').toString(), k.address)
            << k.patcherIn;
    PatcherInput unnamed;
    EXPECT_EQ(unnamed.dragAddress().toText('/').toString(), "do/drag");

    // A long name keeps the address within a path's fifteen elements.
    PatcherInput deep{{"patcher_in", "a/b/c/d/e/f/g/h/i/j/k/l/m/n3"}};
    EXPECT_EQ(deep.dragAddress().size(), 15u);
}

TEST(PatcherInputEvents, ADisabledJackStartsNoCord)
{
    PatcherInput jack = makeJack();
    jack.setIntProperty(Path("enabled"), 0);
    for (const char* type : {"down", "drag", "up"})
        EXPECT_TRUE(send(jack, type, 2.05f, 3.1f).empty()) << type;
    EXPECT_FALSE(jack.engaged);
    jack.setIntProperty(Path("enabled"), 1);
    EXPECT_EQ(send(jack, "down", 2.05f, 3.1f).size(), 1u);
}

TEST(PatcherInputSignal, KeepsOnlyChangesAboveTheThreshold)
{
    PatcherInput jack = makeJack();
    struct Case
    {
        Value value;
        float kept;
        bool dirty;
    };
    const Case cases[] = {
        {Value({0.001f}), 0.f, false},    // not above 0.001
        {Value({0.5f, 9.f}), 0.5f, true}, // the first float counts
        {Value({0.5009f}), 0.5f, false},  // a small move is ignored
        {Value({0.4f}), 0.4f, true},      //
        {Value(0.9f), 0.4f, false},       // not a float array
        {Value("0.9"), 0.4f, false},      //
        {Value(std::vector<float>{}), 0.4f, false},
        {Value({kNaN}), 0.4f, false}, // not a number is never kept
        {Value({-2.f}), -2.f, true},  // kept; drawn as no signal
    };
    int row = 0;
    for (const Case& k : cases)
    {
        jack.setDirty(false);
        jack.processSignal(k.value, Symbol("patcher_in_12"));
        EXPECT_EQ(jack.signalValue, k.kept) << "row " << row;
        EXPECT_EQ(jack.dirty, k.dirty) << "row " << row;
        ++row;
    }
}

class PatcherInputDrawing : public ::testing::Test
{
protected:
    PatcherInputDrawing()
    {
        rig.theme.setProperty(Path("opaque_dial_bg"), rgba(0.2f, 0.3f, 0.4f, 1.f));
        rig.theme.setProperty(Path("mark"), rgba(0.f, 0.1f, 0.2f, 1.f));
        rig.theme.setProperty(Path("env1_color"), rgba(0.6f, 0.8f, 0.f, 1.f));
    }

    // At 96 pixels a unit: bounds 16 x 16 pixels, disc radius 4, ring 6.
    std::vector<RecordedCall> draw(PatcherInput& jack) { return rig.draw(jack, 96.f); }

    RecordingRig rig;
    const NVGcolor bg = nvgRGBAf(0.2f, 0.3f, 0.4f, 1.f);
    const NVGcolor col = nvgRGBAf(0.6f, 0.8f, 0.f, 1.f);
    const NVGcolor mid = nvgRGBAf(0.8f, 0.9f, 0.5f, 1.f);
};

// Once drawn, a kept change repaints the jack only when its fill changes in
// 8-bit colour: a change the screen cannot show costs no redraw.
TEST_F(PatcherInputDrawing, OnlyAVisibleChangeOfTheFillRepaints)
{
    PatcherInput jack = makeJack();
    // At 0.4 the fill is (157.9, 206.4, 12.2) in 8-bit steps; 0.4011 moves
    // it by under a fifth of a step, staying on the same steps.
    jack.processSignal(Value({0.4f}), Symbol("patcher_in_12"));
    draw(jack);
    jack.setDirty(false);
    struct Case
    {
        Value value;
        float kept;
        bool dirty;
    };
    const Case cases[] = {
        {Value({0.4011f}), 0.4011f, false}, // kept, not shown
        {Value({0.9f}), 0.9f, true},
        {Value({0.f}), 0.f, true},
        {Value({0.0011f}), 0.0011f, true}, // near rest the glow is steep
    };
    int row = 0;
    for (const Case& k : cases)
    {
        jack.processSignal(k.value, Symbol("patcher_in_12"));
        EXPECT_EQ(jack.signalValue, k.kept) << "row " << row;
        EXPECT_EQ(jack.dirty, k.dirty) << "row " << row;
        if (jack.dirty) draw(jack);
        jack.setDirty(false);
        ++row;
    }
}

TEST_F(PatcherInputDrawing, TheDiscGlowsWithTheSignalLevel)
{
    struct Case
    {
        float signal;
        NVGcolor fill;
    };
    const Case cases[] = {
        {0.f, nvgLerpRGBA(bg, col, 0.02f)},  // level 0.01
        {-5.f, nvgLerpRGBA(bg, col, 0.02f)}, // as no signal
        {1.f / 3.f, col},                    // level 0.5
        {3.f / 4.f, nvgLerpRGBA(col, mid, std::sqrt(0.5625f) * 2.f - 1.f)},
        {4.f / 3.f, mid}, // full level
        {100.f, mid},
    };
    for (const Case& k : cases)
    {
        PatcherInput jack = makeJack();
        jack.signalValue = k.signal;
        const std::vector<RecordedCall> calls = draw(jack);
        ASSERT_EQ(calls.size(), 2u) << k.signal << ": disc filled and outlined, no ring";
        EXPECT_EQ(calls[0].kind, RecordedCall::Kind::fill);
        EXPECT_TRUE(colorNear(calls[0].paint.innerColor, k.fill)) << k.signal;
        const auto b = calls[0].bounds;
        EXPECT_NEAR(b[0], 4.f, 1e-3f);
        EXPECT_NEAR(b[1], 4.f, 1e-3f);
        EXPECT_NEAR(b[2], 12.f, 1e-3f);
        EXPECT_NEAR(b[3], 12.f, 1e-3f);
        EXPECT_EQ(calls[1].kind, RecordedCall::Kind::stroke);
        EXPECT_TRUE(colorNear(calls[1].paint.innerColor, nvgRGBAf(0.f, 0.1f, 0.2f, 1.f)));
        EXPECT_FLOAT_EQ(calls[1].strokeWidth, 1.5f);
    }
}

TEST_F(PatcherInputDrawing, HilightRingAndFading)
{
    PatcherInput jack = makeJack();
    jack.signalValue = 1.f / 3.f;
    jack.setIntProperty(Path("hilight"), 1);
    std::vector<RecordedCall> calls = draw(jack);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].kind, RecordedCall::Kind::stroke);
    EXPECT_TRUE(colorNear(calls[2].paint.innerColor, col));
    EXPECT_FLOAT_EQ(calls[2].strokeWidth, 3.f);
    const auto ring = calls[2].vertexBounds();
    EXPECT_NEAR((ring[2] - ring[0]) / 2.f, 6.f + 1.5f, 0.2f) << "radius 6, half the width out";

    // Disabled: every colour but the background at a quarter, ring included.
    jack.setIntProperty(Path("enabled"), 0);
    jack.setFloatProperty(Path("opacity"), 0.8f);
    calls = draw(jack);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(colorNear(calls[0].paint.innerColor, withAlpha(col, 0.2f)));
    EXPECT_TRUE(colorNear(calls[1].paint.innerColor, nvgRGBAf(0.f, 0.1f, 0.2f, 0.2f)));
    EXPECT_TRUE(colorNear(calls[2].paint.innerColor, withAlpha(col, 0.2f)));

    // No signal: the background keeps its own alpha.
    jack.signalValue = 0.f;
    calls = draw(jack);
    EXPECT_TRUE(colorNear(calls[0].paint.innerColor, nvgLerpRGBA(bg, withAlpha(col, 0.2f), 0.02f)));
}

TEST_F(PatcherInputDrawing, UnknownColoursAreTransparent)
{
    PatcherInput jack{{"bounds", Value({0.f, 0.f, 0.17f, 0.17f})}, {"color", "no_such_color"}};
    jack.signalValue = 4.f / 3.f;
    const std::vector<RecordedCall> calls = draw(jack);
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(colorNear(calls[0].paint.innerColor, nvgRGBAf(0.f, 0.f, 0.f, 0.f)));
}

} // namespace
