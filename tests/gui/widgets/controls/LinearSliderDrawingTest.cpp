/*
 * Checks how a linear slider draws by recording NanoVG calls and picking them out by kind and
 * colour. The recorded calls cover the track, the value fill, the signal indicator bar, detent
 * ticks, voice scope rows, the lock badge and the logging of unusable parameters. Each slider gets
 * a 0..10 range and a real value through a set_param message, so 3 means 30 % of the track. The
 * last test checks the inset shadow rings and the rounded-end inset helper on their own.
 */
#include "gui/widgets/controls/LinearSliderDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/widgets/controls/LinearSlider.h"
#include "gui/widgets/kit/InsetShadow.h"
#include "gui/widgets/kit/WidgetLog.h"
#include "tests/support/widgets/WidgetDrawingFixture.h"

namespace kq
{
namespace
{

using test::colorValue;
using test::RecordedCall;
using test::RecordingNanoVG;
using test::sameRGB;

// Each part of the drawing gets its own colour, so callsIn can tell the calls apart by colour.
const NVGcolor kTrack = nvgRGBAf(0.2f, 0.2f, 0.2f, 1.f);
const NVGcolor kMark = nvgRGBAf(0.f, 0.f, 1.f, 1.f);
const NVGcolor kFill = nvgRGBAf(0.f, 1.f, 0.f, 1.f);
const NVGcolor kIndicator = nvgRGBAf(1.f, 1.f, 0.f, 1.f);
const NVGcolor kText = nvgRGBAf(1.f, 0.f, 1.f, 1.f);

// A slider (0, 0, 2, 0.5) at 64 pixels per grid unit: 128 × 32 pixels, F = 1,
// the track 16 high from y = 8, x from 0.5, 127 wide.
struct SliderPicture : test::WidgetDrawingTest
{
    SliderPicture()
        : WidgetDrawingTest(64.f, Vec2(128.f, 32.f),
                            {{"track", colorValue(kTrack)},
                             {"mark", colorValue(kMark)},
                             {"shadow", Value({0.f, 0.f, 0.f, 1.f})},
                             {"dial_text_color", colorValue(kText)}})
    {
    }

    // Extra properties are merged over the fixed bounds, param and colours. The value arrives as a
    // real number through handleMessage after setupParams, so it is normalized by the 0..10 range.
    std::unique_ptr<LinearSlider> makeSlider(std::vector<NamedValue> extra, float real)
    {
        auto slider = std::make_unique<LinearSlider>(test::withExtra({{"bounds", Value({0.f, 0.f, 2.f, 0.5f})},
                                                                      {"param", "delay/mix"},
                                                                      {"color", colorValue(kFill)},
                                                                      {"indicator", colorValue(kIndicator)}},
                                                                     extra));
        slider->params.addDescription(Path("delay/mix"), makeValueTree({{"range", Value({0.f, 10.f})}}));
        slider->setupParams();
        slider->handleMessage(Message(Path("set_param/delay/mix"), Value(real)), nullptr);
        return slider;
    }
};

TEST_F(SliderPicture, FillIsTheTrackCutAtTheValue)
{
    auto slider = makeSlider({}, 3.f);
    draw(*slider);
    // The track and the fill are each a single fill call in their own colour.
    const auto track = callsIn(RecordedCall::Kind::fill, kTrack);
    const auto fill = callsIn(RecordedCall::Kind::fill, kFill);
    ASSERT_EQ(track.size(), 1u);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_NEAR(track[0].bounds[0], 0.5f, 0.01f);
    EXPECT_NEAR(track[0].bounds[2], 127.5f, 0.01f);
    EXPECT_NEAR(track[0].bounds[1], 8.f, 0.01f);
    EXPECT_NEAR(track[0].bounds[3], 24.f, 0.01f);
    // The same rounded track, scissored to 30 % of its width, at 0.7 alpha.
    EXPECT_NEAR(fill[0].bounds[2], 127.5f, 0.01f);
    // The scissor's half-width is doubled: 127 × 0.3 for the value 3 of 10, while the fill path
    // itself spans the full track.
    EXPECT_NEAR(fill[0].scissor.extent[0] * 2.f, 127.f * 0.3f, 0.01f);
    EXPECT_NEAR(fill[0].paint.innerColor.a, 0.7f, 1e-3f);
    // No "signal_name": no indicator bar.
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kIndicator).empty());
    // The number in the text colour; the outline in "mark", 1 pixel.
    EXPECT_FALSE(callsIn(RecordedCall::Kind::triangles, kText).empty());
    const auto outline = callsIn(RecordedCall::Kind::stroke, kMark);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_NEAR(outline[0].strokeWidth, 1.f, 1e-3f);

    // A value of 0 produces no fill call at all, not a zero-width one.
    auto empty = makeSlider({}, 0.f);
    draw(*empty);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kFill).empty());

    // A disabled slider draws no fill, no indicator (even with a signal name) and no number. The
    // outline remains, at 0.25 alpha.
    auto disabled = makeSlider({{"enabled", false}, {"signal_name", "delay/mod"}}, 3.f);
    draw(*disabled);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kFill).empty());
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kIndicator).empty());
    EXPECT_TRUE(callsIn(RecordedCall::Kind::triangles, kText).empty());
    ASSERT_EQ(callsIn(RecordedCall::Kind::stroke, kMark).size(), 1u);
    EXPECT_NEAR(callsIn(RecordedCall::Kind::stroke, kMark)[0].paint.innerColor.a, 0.25f, 1e-3f);
}

TEST_F(SliderPicture, IndicatorBarFollowsTheSignalAndShortensAtTheRoundedEnds)
{
    auto slider = makeSlider({{"signal_name", "delay/mod"}}, 3.f);
    draw(*slider);
    auto bar = callsIn(RecordedCall::Kind::fill, kIndicator);
    ASSERT_EQ(bar.size(), 1u); // before any signal: at the value
    // With no signal yet, the bar is centred at the value: 0.5 + 127 × 0.3 = 38.6, and it is 2
    // pixels wide.
    EXPECT_NEAR((bar[0].bounds[0] + bar[0].bounds[2]) * 0.5f, 0.5f + 127.f * 0.3f, 0.01f);
    EXPECT_NEAR(bar[0].bounds[2] - bar[0].bounds[0], 2.f, 0.01f);
    EXPECT_NEAR(bar[0].bounds[1], 8.f, 0.01f); // full height away from the ends

    // 8 in the 0..10 range moves the bar's centre to 0.5 + 127 × 0.8.
    slider->processSignal(Value({8.f}), Symbol("delay/mod"));
    draw(*slider);
    bar = callsIn(RecordedCall::Kind::fill, kIndicator);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_NEAR((bar[0].bounds[0] + bar[0].bounds[2]) * 0.5f, 0.5f + 127.f * 0.8f, 0.01f);

    // At 0 the bar sits in the rounded end: it is shortened by the end's inset.
    slider->processSignal(Value({0.f}), Symbol("delay/mod"));
    draw(*slider);
    bar = callsIn(RecordedCall::Kind::fill, kIndicator);
    ASSERT_EQ(bar.size(), 1u);
    // Inner rectangle from x = 1, corner 3.5; the bar's left edge at −0.5: e < 0.
    EXPECT_NEAR(bar[0].bounds[1], 8.f + roundedEndInset(-1.5f, 3.5f), 0.01f);
    EXPECT_NEAR(bar[0].scissor.extent[0] * 2.f, 127.f, 0.01f); // cut to the track

    // "anim_lfos" off: the bar shows the value again.
    theme.setBoolProperty(Path("anim_lfos"), false);
    // Switching off anim_lfos only takes effect through animate with the theme, and the bar goes
    // back to the value.
    slider->animate(16, rec.drawContext({}, &theme));
    draw(*slider);
    bar = callsIn(RecordedCall::Kind::fill, kIndicator);
    EXPECT_NEAR((bar[0].bounds[0] + bar[0].bounds[2]) * 0.5f, 0.5f + 127.f * 0.3f, 0.01f);
}

TEST_F(SliderPicture, DetentTicksAboveTheTrack)
{
    auto slider = makeSlider({{"detents", Value({0.f, 2.5f, 5.f, 10.f})}}, 3.f);
    draw(*slider);
    const auto marks = callsIn(RecordedCall::Kind::stroke, kMark);
    ASSERT_EQ(marks.size(), 2u); // outline, ticks
    ASSERT_EQ(marks[1].paths.size(), 4u);
    // The ticks sit between 3.5 and 1.5 pixels above the track top at y 8. The four detents
    // stretch across from 0 to 10, so the x extent is the track width.
    const auto b = marks[1].vertexBounds(); // y from 8 − 3.5 to 8 − 1.5
    EXPECT_NEAR(b[1], 4.5f, 0.3f);
    EXPECT_NEAR(b[3], 6.5f, 0.3f);
    EXPECT_NEAR(b[0], 0.5f, 0.6f);
    EXPECT_NEAR(b[2], 127.5f, 0.6f);
}

TEST_F(SliderPicture, VoiceScopeRowsInsteadOfTheBar)
{
    // One voice with eight points: the first eight floats are a constant 2 (0.2), and the next
    // eight alternate between 0 and 10, spanning the whole width.
    auto slider = makeSlider({{"signal_name", "delay/mod"}, {"signal_name_2", "delay/scope"},
                              {"scope_voices", 1.f}, {"scope_points", 8.f}},
                             3.f);
    slider->processSignal(Value({2.f, 2.f, 2.f, 2.f, 2.f, 2.f, 2.f, 2.f, 0.f, 10.f, 0.f, 10.f, 0.f, 10.f,
                                 0.f, 10.f}),
                          Symbol("delay/scope"));
    draw(*slider);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kIndicator).empty());
    const auto rows = callsIn(RecordedCall::Kind::stroke, kIndicator);
    // Four still rows of a point at 0.2 (first pass), four full-width rows (last pass, alpha × √(1/4)).
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].paths.size(), 4u);
    EXPECT_EQ(rows[1].paths.size(), 4u);
    // The last pass's alpha is √(1/4) = 0.5 of the first pass's alpha.
    EXPECT_NEAR(rows[1].paint.innerColor.a / rows[0].paint.innerColor.a, 0.5f, 1e-3f);
}

TEST_F(SliderPicture, LockBadgeMissingParameterAndNaN)
{
    // The second-to-last fill is the badge, drawn in light grey 0.92.
    auto locked = makeSlider({{"locked", true}}, 3.f);
    draw(*locked);
    const auto fills = rec.callsOf(RecordedCall::Kind::fill);
    ASSERT_GE(fills.size(), 2u);
    EXPECT_TRUE(sameRGB(fills[fills.size() - 2].paint.innerColor, nvgRGBAf(0.92f, 0.92f, 0.92f, 1.f)));

    std::vector<std::string> lines;
    setWidgetLog([&](const char* text) { lines.emplace_back(text); });
    // No description exists for "gone", so the slider draws nothing; over three frames it logs
    // only once.
    LinearSlider orphan({{"bounds", Value({0.f, 0.f, 2.f, 0.5f})}, {"param", "gone"}});
    for (int frame = 0; frame < 3; ++frame)
        draw(orphan);
    EXPECT_TRUE(rec.calls().empty());
    // A NaN value is still drawn, and it is logged once over three frames.
    auto nan = makeSlider({}, std::numeric_limits<float>::quiet_NaN());
    for (int frame = 0; frame < 3; ++frame)
        draw(*nan);
    EXPECT_FALSE(rec.calls().empty());
    setWidgetLog(nullptr);
    // Exactly one line each: the log reports a bad parameter or value once, not once per frame.
    EXPECT_EQ(lines, (std::vector<std::string>{"slider: no parameter \"gone\"",
                                               "slider: value of \"delay/mix\" is not a number"}));
}

TEST(InsetShadow, RingsFadeAndStopWithoutArea)
{
    RecordingNanoVG rec;
    // The call passes 3 and 4 together with a 40 × 10 box. The ring alphas fall as (1 − i/4)³, so
    // ring 1 is (3/4)³.
    drawInsetShadow(rec.vg(), 0.f, 0.f, 40.f, 10.f, 3.f, 4.f, nvgRGBAf(0.f, 0.f, 0.f, 1.f), 1.f);
    const auto strokes = rec.callsOf(RecordedCall::Kind::stroke);
    ASSERT_EQ(strokes.size(), 4u); // (1 − 3/4)³ = 0.0156 is still drawn
    EXPECT_NEAR(strokes[1].paint.innerColor.a, 0.421875f, 1e-4f); // (3/4)³
    rec.clear();
    // A height of 4 cuts the rings to two, even though 10 is passed where 4 was before.
    drawInsetShadow(rec.vg(), 0.f, 0.f, 40.f, 4.f, 3.f, 10.f, nvgRGBAf(0.f, 0.f, 0.f, 1.f), 1.f);
    EXPECT_EQ(rec.callsOf(RecordedCall::Kind::stroke).size(), 2u); // height 4: rings 0 and 1

    // The tested points: a distance of at least the corner radius gives 0, zero or less gives the
    // full radius, and 2 with radius 4 gives 4 − √12.
    EXPECT_EQ(roundedEndInset(5.f, 4.f), 0.f);
    EXPECT_NEAR(roundedEndInset(0.f, 4.f), 4.f, 1e-6f);
    EXPECT_NEAR(roundedEndInset(-3.f, 4.f), 4.f, 1e-6f);
    EXPECT_NEAR(roundedEndInset(2.f, 4.f), 4.f - std::sqrt(12.f), 1e-5f);
}

} // namespace
} // namespace kq
