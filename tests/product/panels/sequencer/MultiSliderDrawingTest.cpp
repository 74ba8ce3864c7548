// What the step-value sliders draw: bar geometry, the accent tint of the
// second group of four, the group shade, the live band (recorded NanoVG
// calls), and the product's colours on real pixels.
#include "product/panels/sequencer/MultiSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/widgets/kit/ThemeValues.h"
#include "product/view/theme/ThemeColors.h"
#include "tests/support/widgets/WidgetDrawingFixture.h"

namespace kq
{
namespace
{

using test::colorValue;
using test::expectBounds;
using test::RecordedCall;

// Five distinct colours, so that fillsIn can pick out each kind of fill by its colour alone:
// track, mark, inset shadow, bar and live band.
const NVGcolor kTrack = nvgRGBAf(0.1f, 0.1f, 0.1f, 1.f);
const NVGcolor kMark = nvgRGBAf(0.f, 0.f, 1.f, 1.f);
const NVGcolor kShade = nvgRGBAf(0.f, 0.5f, 0.5f, 1.f);
const NVGcolor kBar = nvgRGBAf(0.f, 1.f, 0.f, 1.f);
const NVGcolor kBand = nvgRGBAf(1.f, 1.f, 0.f, 1.f);

// Builds a 2 × 1 slider on the "seq/value" family with the bar and band colours, plus any extra
// properties. Each of the 16 slider paths gets a 0 ... 1 range description before setupParams is
// called.
std::unique_ptr<MultiSlider> makeSlider(const std::vector<NamedValue>& extra = {})
{
    auto s = std::make_unique<MultiSlider>(test::withExtra({{"bounds", Value({0.f, 0.f, 2.f, 1.f})},
                                                            {"param", "seq/value"},
                                                            {"color", colorValue(kBar)},
                                                            {"indicator", colorValue(kBand)}},
                                                           extra));
    for (int i = 0; i < 16; ++i)
        s->params.addDescription(s->sliderPath(i), makeValueTree({{"range", Value({0.f, 1.f})}}));
    s->setupParams();
    return s;
}

// Sends value v to slider i as a set_param message with no reply list.
void setValue(MultiSlider& s, int i, float v)
{
    s.handleMessage(Message(Path("set_param") + s.sliderPath(i), Value(v)), nullptr);
}

// The widget (2 × 1 grid units) at 64 pixels per grid unit: 128 × 64 pixels,
// the frame 1 pixel, so the sliders lie in (0.5, 0.5, 127, 63), each 127/16
// wide; the thin lines are 2/3 pixel.
struct SliderPicture : test::WidgetDrawingTest
{
    // Only the track, mark and inset_shadow theme colours are given; the bar and band colours come
    // from the widget's own properties.
    SliderPicture()
        : WidgetDrawingTest(64.f, Vec2(128.f, 64.f),
                            {{"track", colorValue(kTrack)},
                             {"mark", colorValue(kMark)},
                             {"inset_shadow", colorValue(kShade)}})
    {
    }
    // The width of one slider in pixels: 127 / 16 ≈ 7.94.
    static constexpr float kWidth = 127.f / 16.f;
};

TEST_F(SliderPicture, BarsRiseFromTheBottomAndTheSecondGroupIsTinted)
{
    auto s = makeSlider();
    setValue(*s, 0, 0.5f);
    setValue(*s, 5, 1.f);
    const std::vector<RecordedCall> bars = fillsIn(*s, kBar);
    ASSERT_EQ(bars.size(), 1u) << "slider 0 only: value 0 draws no bar, slider 5 is tinted";
    // Value 0.5 on slider 0: the bar's top is at 0.5 + 63 × 0.5 = 32 and its bottom at the frame's
    // bottom, 63.5.
    expectBounds(bars[0], 0.5f, 32.f, 0.5f + kWidth, 63.5f);
    // Slider 5 is in the second group of four (4 ... 7), so its full-height bar is the bar colour
    // moved a quarter of the way towards red.
    const std::vector<RecordedCall> tinted = fillsIn(*s, nvgLerpRGBA(kBar, nvgRGBAf(1.f, 0.f, 0.f, 1.f), 0.25f));
    ASSERT_EQ(tinted.size(), 1u);
    expectBounds(tinted[0], 0.5f + 5.f * kWidth, 0.5f, 0.5f + 6.f * kWidth, 63.5f);
}

TEST_F(SliderPicture, GroupShadeAndOpacity)
{
    auto s = makeSlider({{"opacity", 0.5f}});
    setValue(*s, 1, 1.f);
    // With opacity 0.5, the shade on the second and fourth groups has alpha 0.3, and the one bar
    // (slider 1 at value 1) has alpha 0.5.
    EXPECT_EQ(fillsIn(*s, withAlpha(kShade, 0.3f)).size(), 8u) << "sliders 4-7 and 12-15";
    EXPECT_EQ(fillsIn(*s, withAlpha(kBar, 0.5f)).size(), 1u);
    EXPECT_EQ(fillsIn(*s, kTrack).size(), 16u) << "the track keeps its alpha";
    // Setting seq_bright_group_dim to 0.5 brings the same eight shade fills to alpha 0.15.
    theme.setFloatProperty(Path("seq_bright_group_dim"), 0.5f);
    EXPECT_EQ(fillsIn(*s, withAlpha(kShade, 0.15f)).size(), 8u) << "the other sliders at the theme's dim";
    // Once seq_slider_track is set, no fill uses the "track" colour, so the sequencer-specific
    // property wins.
    theme.setProperty(Path("seq_slider_track"), colorValue(kMark));
    EXPECT_EQ(fillsIn(*s, kTrack).size(), 0u) << "the sequencer's own track colour first";
}

TEST_F(SliderPicture, LiveBandSpansTheDeliveryAndFadesWhenTall)
{
    auto s = makeSlider({{"signal_name", "seq_values"}});
    // 32 floats make two frames of 16 values. Index 2 is slider 2 in the first frame, and 16 + 2
    // is slider 2 in the second.
    std::vector<float> frames(32, 0.5f);
    frames[2] = 0.25f; // slider 2 moves between 0.25 and 0.75
    frames[16 + 2] = 0.75f;
    s->processSignal(Value(frames), Symbol("seq_values"));
    const std::vector<RecordedCall> tall = fillsIn(*s, withAlpha(kBand, 0.5f));
    ASSERT_EQ(tall.size(), 1u);
    // The tall band spans 0.5 + 0.25 × 63 = 16.25 to 0.5 + 0.75 × 63 = 47.75 pixels and is drawn
    // at half alpha.
    expectBounds(tall[0], 0.5f + 2.f * kWidth, 0.5f + 0.25f * 63.f, 0.5f + 3.f * kWidth, 0.5f + 0.75f * 63.f);
    const std::vector<RecordedCall> narrow = fillsIn(*s, kBand);
    ASSERT_EQ(narrow.size(), 15u) << "a still value: a band of two thin lines at full strength";
    // Slider 0 holds 0.5 in both frames, so its band is ±2/3 pixel around y 32.
    expectBounds(narrow[0], 0.5f, 32.f - 2.f / 3.f, 0.5f + kWidth, 32.f + 2.f / 3.f);

    PropertyTree frameTheme = makeValueTree({{"anim_signals", false}});
    DrawContext context;
    context.drawingProperties = &frameTheme;
    // With anim_signals off, animate collapses every band to the last frame's value. Slider 2's
    // last value is 0.75, so its line sits around y 16.25.
    s->animate(16, context);
    const std::vector<RecordedCall> last = fillsIn(*s, kBand);
    ASSERT_EQ(last.size(), 16u) << "without signal animation only the last value shows";
    expectBounds(last[2], 0.5f + 2.f * kWidth, 0.5f + 0.25f * 63.f - 2.f / 3.f, 0.5f + 3.f * kWidth,
                 0.5f + 0.25f * 63.f + 2.f / 3.f);
}

class MultiSliderPixels : public test::WidgetPixelTest
{
};

// The product's dark theme at 96 pixels per grid unit: bars in the step value
// colour, the second group of four tinted towards red.
TEST_F(MultiSliderPixels, ProductColoursOnTheDarkTheme)
{
    // Fills the product's colour table and applies theme 1, which the comment above calls the dark
    // theme.
    initThemeColorTable();
    applyThemeColors(theme, 1);
    // A height of 0.6453124 units at 96 pixels per unit gives about 62 pixels, and a width of 2
    // units gives 192. The colours are named theme entries rather than literal values.
    MultiSlider s({{"bounds", Value({0.f, 0.f, 2.f, 0.6453124f})},
                   {"param", "seq/value"},
                   {"color", "seq_value_color"},
                   {"indicator", "seq_value_indicator_color"},
                   {"signal_name", "seq_values"}});
    for (int i = 0; i < 16; ++i)
    {
        s.params.addDescription(s.sliderPath(i), makeValueTree({{"range", Value({0.f, 1.f})}}));
        // Slider 0 gets 0.5. Slider 4 gets about 0.05, because 4 × 0.3927 is close to π/2, where
        // the sine reaches 1.
        setValue(s, i, 0.5f - 0.45f * std::sin(static_cast<float>(i) * 0.3927f));
    }
    s.setupParams();
    std::vector<float> frames(32);
    for (size_t k = 0; k < frames.size(); ++k)
        frames[k] = 0.3f + 0.02f * static_cast<float>(k % 16) + (k >= 16 ? 0.2f : 0.f);
    s.processSignal(Value(frames), Symbol("seq_values"));
    const test::PixelImage image =
        renderWidget("multislider", s, 192, 62, 96.f, nvgRGBAf(0.f, 0.076f, 0.161f, 1.f));
    test::writeTestImage(image, "multislider");
    // Each slider is 12 pixels wide here, so x 6 lies in slider 0 and x 54 in slider 4. Row 58 is
    // near the bottom, inside both bars.
    const test::RGBA plain = image.at(6, 58);   // slider 0, value 0.5
    const test::RGBA tinted = image.at(54, 58); // slider 4, value 0.05: near the bottom
    EXPECT_GT(plain.g, 100) << "the step value colour is a warm yellow";
    EXPECT_GT(tinted.r, plain.r - 10);
    EXPECT_LT(tinted.g + 20, plain.g) << "the second group leans to red";
}

} // namespace
} // namespace kq
