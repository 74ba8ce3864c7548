// The step lights: which steps a delivery of voice steps lights, counts
// outside 1 ... 16, and the lit and dark colours.
#include "product/panels/sequencer/StepDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "gui/widgets/kit/ThemeValues.h"
#include "product/view/theme/ThemeColors.h"
#include "tests/support/widgets/WidgetDrawingFixture.h"
#include "tests/support/drawing/RecordingNanoVG.h"

namespace kq
{
namespace
{

// NaN marks a voice playing no step; infinities are samples that are skipped.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Collects the lit steps and checks that every light, including those past the count, is exactly 0
// or 1.
std::set<int> litSteps(const StepDisplay& d)
{
    std::set<int> out;
    for (int i = 0; i < StepDisplay::kMaxSteps; ++i)
    {
        const float v = d.lights[static_cast<size_t>(i)];
        EXPECT_TRUE(v == 0.f || v == 1.f);
        if (v > 0.f) out.insert(i);
    }
    return out;
}

TEST(StepDisplaySignal, SamplesLightSteps)
{
    const struct
    {
        const char* name;
        int count;
        std::vector<float> samples;
        std::set<int> lit;
    } cases[] = {
        {"two voices on one step light it once", 16, {3.f, 3.f, kNaN, 7.f}, {3, 7}},
        {"-1 is the last step", 16, {-1.f}, {15}},
        {"n is the first step", 16, {16.f}, {0}},
        {"-17 wraps to the last step", 16, {-17.f}, {15}},
        {"fractions truncate toward zero", 16, {2.9f, -0.5f}, {2, 0}},
        {"only the newest eight samples count", 16, {1.f, 2.f, 4.f, 5.f, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 9.f},
         {9}},
        {"infinities are skipped, huge numbers wrap", 16, {kInf, -kInf, 1e30f}, {0}},
        {"four steps", 4, {5.f, -1.f}, {1, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StepDisplay d({{"num_steps", c.count}, {"signal_name", "seq_step"}});
        d.setupParams();
        d.processSignal(Value(c.samples), Symbol("seq_step"));
        EXPECT_EQ(litSteps(d), c.lit);
    }
}

TEST(StepDisplaySignal, RedrawsOnlyOnChangeAndKeepsLightsWithoutSamples)
{
    StepDisplay d({{"signal_name", "seq_step"}});
    d.dirty = false;
    d.processSignal(Value({4.f, kNaN}), Symbol("seq_step"));
    EXPECT_TRUE(d.dirty);
    d.dirty = false;
    // The same voice step in a different sample order gives the same lights, so dirty stays false.
    d.processSignal(Value({kNaN, 4.f}), Symbol("seq_step"));
    EXPECT_FALSE(d.dirty) << "the same lights";
    // An empty list, a text value and an empty Value each leave the lights and the dirty flag
    // alone.
    d.processSignal(Value(std::vector<float>{}), Symbol("seq_step"));
    d.processSignal(Value(Text("4")), Symbol("seq_step"));
    d.processSignal(Value(), Symbol("seq_step"));
    EXPECT_FALSE(d.dirty);
    EXPECT_EQ(litSteps(d), std::set<int>{4});
    d.processSignal(Value({kNaN}), Symbol("seq_step"));
    EXPECT_TRUE(d.dirty) << "no voice playing: all dark";
    EXPECT_EQ(litSteps(d), std::set<int>{});
}

// Counts outside 1 ... 16 become 1 ... 16, so that the light index always
// lands in the array (ASan watches) and the pitch divides by at least 1.
TEST(StepDisplayCounts, CountsOutsideTheRangeAreLimited)
{
    const struct
    {
        Value count;
        int expected;
    } cases[] = {{Value(0), 1}, {Value(-5), 1}, {Value(17), 16}, {Value(kNaN), 1}, {Value(3), 3}};
    for (const auto& c : cases)
    {
        // No num_steps property here; each case's count arrives by set_prop after construction.
        StepDisplay d({{"bounds", Value({0.f, 0.f, 2.f, 0.1f})}});
        d.handleMessage(Message(Path("set_prop/num_steps"), c.count), nullptr);
        EXPECT_EQ(d.stepCount(), c.expected);
        // Samples that wrap to any step; every light at or past the count must stay dark.
        d.processSignal(Value({-100.f, 15.f, 31.f, 1000.f}), Symbol("seq_step"));
        for (int i = c.expected; i < StepDisplay::kMaxSteps; ++i)
            EXPECT_EQ(d.lights[static_cast<size_t>(i)], 0.f) << i;
        test::RecordingNanoVG rec;
        d.draw(rec.drawContext(GUICoordinates{64.f, Vec2(128.f, 8.f), 1.f, Vec2(0.f, 0.f)}));
        // One fill per light, so the draw loop follows the limited count.
        EXPECT_EQ(rec.callsOf(test::RecordedCall::Kind::fill).size(), static_cast<size_t>(c.expected));
    }
}

using test::sameColor;

// At 64 pixels per grid unit the lights have radius 2 and lie every 8 pixels
// of the 2 × 0.125 widget (128 × 8 pixels), centred at 4 + 8 i, y 4.
TEST(StepDisplayDrawing, LitStepsTakeTheMidpointOfColourAndIndicator)
{
    // A lit step takes the midpoint of colour and indicator. A dark one takes seq_step_track moved
    // 2% towards the colour; the theme's "mark" is given but is not the one expected.
    const NVGcolor on = nvgRGBAf(0.f, 0.f, 1.f, 1.f), indicator = nvgRGBAf(1.f, 1.f, 1.f, 1.f);
    const NVGcolor stepTrack = nvgRGBAf(0.2f, 0.2f, 0.2f, 1.f);
    PropertyTree theme = makeValueTree({{"seq_step_track", Value({0.2f, 0.2f, 0.2f, 1.f})},
                                        {"mark", Value({0.f, 0.f, 0.f, 1.f})}});
    StepDisplay d({{"bounds", Value({0.f, 0.f, 2.f, 0.125f})},
                   {"color", Value({on.r, on.g, on.b, on.a})},
                   {"indicator", Value({indicator.r, indicator.g, indicator.b, indicator.a})}});
    d.processSignal(Value({2.f, 9.f}), Symbol("seq_step"));
    test::RecordingNanoVG rec;
    d.draw(rec.drawContext(GUICoordinates{64.f, Vec2(128.f, 8.f), 1.f, Vec2(0.f, 0.f)}, &theme));
    const auto fills = rec.callsOf(test::RecordedCall::Kind::fill);
    ASSERT_EQ(fills.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        const auto& f = fills[static_cast<size_t>(i)];
        const bool lit = i == 2 || i == 9;
        EXPECT_TRUE(sameColor(f.paint.innerColor, lit ? nvgLerpRGBA(on, indicator, 0.5f)
                                                      : nvgLerpRGBA(stepTrack, on, 0.02f)));
        // Each light's centre is at 4 + 8 i pixels, with a width of 4 (radius 2).
        EXPECT_NEAR((f.bounds[0] + f.bounds[2]) / 2.f, 4.f + 8.f * static_cast<float>(i), 0.05f);
        EXPECT_NEAR(f.bounds[2] - f.bounds[0], 4.f, 0.1f);
    }
}

class StepDisplayPixels : public test::WidgetPixelTest
{
};

TEST_F(StepDisplayPixels, ProductColoursOnTheDarkTheme)
{
    initThemeColorTable();
    applyThemeColors(theme, 1);
    // 0.0875 × 96 = 8.4 pixels tall, drawn into a 9-pixel image. 192 pixels give 12 per step,
    // centred at 6 + 12 i.
    StepDisplay d({{"bounds", Value({0.f, 0.f, 2.f, 0.0875f})},
                   {"num_steps", 16},
                   {"color", "seq_pulse_color"},
                   {"indicator", "seq_pulse_indicator_color"}});
    d.processSignal(Value({3.f, kNaN, 11.f}), Symbol("seq_step"));
    const test::PixelImage image =
        renderWidget("stepdisplay", d, 192, 9, 96.f, nvgRGBAf(0.f, 0.076f, 0.161f, 1.f));
    test::writeTestImage(image, "stepdisplay");
    const test::RGBA lit = image.at(42, 4);  // step 3: 3 × 12 + 6
    const test::RGBA dark = image.at(30, 4); // step 2
    EXPECT_GT(lit.b, 200) << "the light blue of the pulse colours";
    EXPECT_LT(dark.b + 80, lit.b);
}

} // namespace
} // namespace kq
