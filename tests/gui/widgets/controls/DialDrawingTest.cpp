#include "gui/widgets/controls/DialDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/framework/svg/SVGReader.h"
#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/kit/WidgetLog.h"
#include "tests/support/widgets/WidgetDrawingFixture.h"

namespace kq
{
namespace
{

using test::colorValue;
using test::RecordedCall;
using test::sameRGB;

constexpr float kPi = 3.14159265f;

const NVGcolor kTrack = nvgRGBAf(0.2f, 0.2f, 0.2f, 1.f);
const NVGcolor kMark = nvgRGBAf(0.f, 0.f, 1.f, 1.f);
const NVGcolor kValue = nvgRGBAf(0.f, 1.f, 0.f, 1.f);
const NVGcolor kNeedle = nvgRGBAf(1.f, 1.f, 0.f, 1.f);
const NVGcolor kText = nvgRGBAf(1.f, 0.f, 1.f, 1.f);
const NVGcolor kHilight = nvgRGBAf(0.f, 1.f, 1.f, 1.f);

// A dial (0, 0, 1, 1) at 80 pixels per grid unit: R = 60 about (40, 40).
struct DialPicture : test::WidgetDrawingTest
{
    DialPicture()
        : WidgetDrawingTest(80.f, Vec2(80.f, 80.f),
                            {{"track", colorValue(kTrack)},
                             {"mark", colorValue(kMark)},
                             {"shadow", Value({0.f, 0.f, 0.f, 1.f})},
                             {"inset_shadow", Value({0.1f, 0.f, 0.f, 1.f})},
                             {"dial_text_color", colorValue(kText)},
                             {"dial_text_size", 1.f}})
    {
    }

    std::unique_ptr<Dial> makeDial(std::vector<NamedValue> extra, float normalized,
                                   std::vector<NamedValue> description = {{"range", Value({0.f, 10.f})}})
    {
        auto dial = std::make_unique<Dial>(test::withExtra({{"bounds", Value({0.f, 0.f, 1.f, 1.f})},
                                                            {"param", "osc/level"},
                                                            {"color", colorValue(kValue)},
                                                            {"indicator", colorValue(kNeedle)}},
                                                           extra));
        dial->params.addDescription(Path("osc/level"), makeValueTree(description));
        dial->setupParams();
        dial->params.setFromNormalizedValue(Path("osc/level"), Value(normalized));
        return dial;
    }
};

TEST_F(DialPicture, TrackWedgeAndValueWedge)
{
    auto dial = makeDial({}, 0.5f);
    draw(*dial);
    const auto track = callsIn(RecordedCall::Kind::fill, kTrack);
    const auto value = callsIn(RecordedCall::Kind::fill, kValue);
    ASSERT_EQ(track.size(), 1u);
    ASSERT_EQ(value.size(), 1u);
    // The track runs from 135° through 180° and 270° to 360°: the whole left
    // half and the top; nothing of the lower right quarter below the centre.
    EXPECT_NEAR(track[0].bounds[0], -20.f, 0.5f); // 40 − R at 180°
    EXPECT_NEAR(track[0].bounds[1], -20.f, 0.5f); // 40 − R at 270°
    EXPECT_NEAR(track[0].bounds[2], 100.f, 0.5f); // 40 + R at 360°
    EXPECT_NEAR(track[0].bounds[3], 40.f + 60.f * std::sin(3.f * kPi / 4.f), 0.5f);
    // The value wedge: from 135° to 247.5° (v = 0.5), left of the centre.
    EXPECT_NEAR(value[0].bounds[0], -20.f, 0.5f);
    EXPECT_NEAR(value[0].bounds[2], 40.f, 0.5f);
    EXPECT_NEAR(value[0].bounds[1], 40.f + 60.f * std::sin(11.f * kPi / 8.f), 0.5f);
    EXPECT_TRUE(sameRGB(value[0].paint.outerColor, kValue)); // an even gradient

    // At 0 there is no value wedge at all; disabled shows none either.
    auto zero = makeDial({}, 0.f);
    draw(*zero);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kValue).empty());
    auto disabled = makeDial({{"enabled", false}}, 0.8f);
    draw(*disabled);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kValue).empty());
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kNeedle).empty());
    EXPECT_EQ(callsIn(RecordedCall::Kind::fill, kTrack).size(), 1u);
    const auto outline = callsIn(RecordedCall::Kind::stroke, kMark);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_NEAR(outline[0].paint.innerColor.a, 0.25f, 1e-3f); // marks dimmed to a quarter
}

TEST_F(DialPicture, FullCircleTrackAndHighlightRing)
{
    auto full = makeDial({{"a0", kPi / 2.f}, {"a1", 5.f * kPi / 2.f}, {"hilight", true},
                          {"hilight_color", colorValue(kHilight)}},
                         0.f);
    draw(*full);
    const auto track = callsIn(RecordedCall::Kind::fill, kTrack);
    ASSERT_EQ(track.size(), 1u);
    EXPECT_NEAR(track[0].bounds[0], -20.f, 0.5f);
    EXPECT_NEAR(track[0].bounds[3], 100.f, 0.5f); // a disc, bottom included
    const auto ring = callsIn(RecordedCall::Kind::stroke, kHilight);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_NEAR(ring[0].strokeWidth, 2.5f, 1e-3f); // w2 = 80 / 32
    // Radius R + w1/2 + w2/2 = 60 + 0.625 + 1.25: outer edge at 40 + 61.875 + 1.25.
    EXPECT_NEAR(ring[0].vertexBounds()[2], 40.f + 61.875f + 1.25f, 0.3f);

    auto partial = makeDial({{"hilight", true}, {"hilight_color", colorValue(kHilight)}}, 0.f);
    draw(*partial);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::stroke, kHilight).empty());
}

TEST_F(DialPicture, BipolarWedgeGrowsFromTheMiddle)
{
    struct Case
    {
        bool bipolar;
        float v;
        bool wedge;
        float maxY; // lowest point of the wedge
    };
    const Case cases[] = {
        {true, 0.5f, false, 0.f},
        {true, 0.25f, true, 40.f},                                   // 191.25° .. 247.5°: centre is the lowest point
        {false, 0.25f, true, 40.f + 60.f * std::sin(3.f * kPi / 4.f)}, // 135° .. 191.25°
        {true, 0.75f, true, 40.f},                                   // 247.5° .. 303.75°
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.bipolar ? "bipolar " : "") << c.v);
        auto dial = makeDial({{"bipolar", c.bipolar}}, c.v);
        draw(*dial);
        const auto value = callsIn(RecordedCall::Kind::fill, kValue);
        ASSERT_EQ(value.size(), c.wedge ? 1u : 0u);
        if (c.wedge)
        {
            EXPECT_NEAR(value[0].bounds[3], c.maxY, 0.5f);
        }
    }
}

TEST_F(DialPicture, TicksAndDetentMarks)
{
    // 11 ticks: one stroke of 11 radial lines from r1 = 62.5 to r2 = 65.875.
    auto dial = makeDial({{"ticks", 11}}, 0.f);
    draw(*dial);
    auto marks = callsIn(RecordedCall::Kind::stroke, kMark);
    ASSERT_EQ(marks.size(), 2u); // outline, ticks
    EXPECT_EQ(marks[1].paths.size(), 11u);
    // NanoVG draws a line thinner than a pixel one pixel wide at alpha × width².
    EXPECT_NEAR(marks[1].strokeWidth, 1.f, 1e-3f);
    EXPECT_NEAR(marks[1].paint.innerColor.a, 0.625f * 0.625f, 1e-3f);
    // The first at a0 = 135° and the last at a1 = 360°: its outer end at x = 40 + 65.875.
    EXPECT_NEAR(marks[1].vertexBounds()[2], 40.f + 65.875f, 0.4f);

    auto one = makeDial({{"ticks", 1}}, 0.f);
    draw(*one);
    marks = callsIn(RecordedCall::Kind::stroke, kMark);
    ASSERT_EQ(marks.size(), 2u);
    ASSERT_EQ(marks[1].paths.size(), 1u);
    const auto b = marks[1].vertexBounds(); // along 135°: down and to the left
    EXPECT_NEAR(b[0], 40.f + 65.875f * std::cos(3.f * kPi / 4.f), 0.5f);
    EXPECT_NEAR(b[3], 40.f + 65.875f * std::sin(3.f * kPi / 4.f), 0.5f);

    // Detents in real units (range 0..10): one stroke per detent, in stored order.
    auto detents = makeDial({{"detents", Value({10.f, 0.f, 5.f})}}, 0.f);
    draw(*detents);
    marks = callsIn(RecordedCall::Kind::stroke, kMark);
    ASSERT_EQ(marks.size(), 4u); // outline + 3
    EXPECT_NEAR(marks[1].vertexBounds()[2], 40.f + 65.875f, 0.4f); // 10 → a1 = 0°
    EXPECT_NEAR(marks[3].vertexBounds()[1], 40.f + 65.875f * std::sin(11.f * kPi / 8.f), 0.5f); // 5 → 247.5°
}

TEST_F(DialPicture, NeedleNearTheStartIsClippedByTheStartRay)
{
    // The needle is cut on its outline, never with a scissor, so that it
    // looks the same under any scissor the dial is drawn under. Cut, no part
    // of it lies outside the arc's end radius beside it.
    struct Case
    {
        float v;
        bool clip;
        bool cut;
    };
    const Case cases[] = {{0.f, true, true}, {0.f, false, false}, {0.5f, true, false}, {1.f, true, true}};
    const float a0 = 3.f * kPi / 4.f, a1 = 2.f * kPi;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "v " << c.v << " clip " << c.clip);
        auto dial = makeDial({{"clip_indicator", c.clip}}, c.v);
        draw(*dial);
        const auto needle = callsIn(RecordedCall::Kind::fill, kNeedle);
        ASSERT_EQ(needle.size(), 1u);
        EXPECT_FALSE(needle[0].scissor.extent[0] > 0.f);
        // How far the outline reaches past the nearer end's radius, away
        // from the arc (the start's clockwise neighbour, the end's other side).
        const float end = c.v < 0.5f ? a0 : a1;
        const float sign = c.v < 0.5f ? -1.f : 1.f;
        float past = -1e9f;
        for (const auto& path : needle[0].paths)
        {
            for (const NVGvertex& v : path.fill)
            {
                const float x = v.x - 40.f, y = v.y - 40.f;
                past = std::max(past, sign * (std::cos(end) * y - std::sin(end) * x));
            }
        }
        if (c.cut)
        {
            EXPECT_LT(past, 1e-3f);
        }
        else if (c.v == 0.f)
        {
            EXPECT_GT(past, 0.5f);
        }
        // The needle reaches the rim along its angle.
        const float angle = a0 + c.v * 5.f * kPi / 4.f;
        const auto b = needle[0].vertexBounds();
        const float tipX = 40.f + 60.f * std::cos(angle), tipY = 40.f + 60.f * std::sin(angle);
        EXPECT_LE(b[0], tipX + 1.5f);
        EXPECT_GE(b[2], tipX - 1.5f);
        EXPECT_LE(b[1], tipY + 1.5f);
        EXPECT_GE(b[3], tipY - 1.5f);
    }
    // With a signal and "anim_lfos", the needle follows the signal instead.
    auto dial = makeDial({{"signal_name", "osc/level"}}, 0.5f);
    dial->processSignal(Value({10.f}), Symbol("osc/level"));
    draw(*dial);
    const auto needle = callsIn(RecordedCall::Kind::fill, kNeedle);
    ASSERT_EQ(needle.size(), 1u);
    EXPECT_NEAR(needle[0].vertexBounds()[2], 100.f, 1.f); // at a1 = 0°
}

// Two voices, 128 frames: voice 0 holds still at 5 (narrow arcs, drawn at full
// alpha in the first pass), voice 1 spans 0..10 (wide arcs, in the last pass
// at an eighth of the alpha). The voice-count parameter limits what is drawn.
TEST_F(DialPicture, VoiceScopeReplacesTheNeedle)
{
    auto dial = makeDial({{"signal_name_2", "osc/scope"}, {"scope_voices", 2.f},
                          {"scope_voices_param", "input/voices"}},
                         0.5f);
    std::vector<float> frames;
    for (int i = 0; i < 128; ++i)
        frames.insert(frames.end(), {5.f, 5.f, 0.f, 10.f});
    dial->processSignal(Value(frames), Symbol("osc/scope"));
    ASSERT_TRUE(dial->scope.ready());

    auto alphas = [&] {
        std::vector<float> out;
        for (const RecordedCall& c : callsIn(RecordedCall::Kind::stroke, kNeedle))
            out.push_back(c.paint.innerColor.a);
        return out;
    };
    draw(*dial);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::fill, kNeedle).empty());
    // Rows R / 127 apart, stroked 2 × that wide: under a pixel, so NanoVG
    // scales the alpha by the width squared.
    const float w = 2.f * 60.f / 127.f, thin = w * w;
    std::vector<float> a = alphas();
    ASSERT_FALSE(a.empty());
    EXPECT_NEAR(a.front(), thin, 1e-3f);
    EXPECT_NEAR(a.back(), thin / 8.f, 1e-3f);

    dial->params.setFromRealValue(Path("input/voices"), Value(1.f));
    draw(*dial);
    a = alphas();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NEAR(a[0], thin, 1e-3f);

    // "anim_signals" off: the needle again.
    theme.setBoolProperty(Path("anim_signals"), false);
    draw(*dial);
    EXPECT_TRUE(alphas().empty());
    EXPECT_EQ(callsIn(RecordedCall::Kind::fill, kNeedle).size(), 1u);
}

// "opacity" scales the scope's passes once: pass p at opacity / (p + 1) of the
// indicator's alpha (the needle's colour already carries it, so the scope
// takes the indicator colour as given).
TEST_F(DialPicture, VoiceScopeTakesTheOpacityOnce)
{
    const float w = 2.f * 60.f / 127.f, thin = w * w; // NanoVG's alpha for a stroke under a pixel
    for (const float opacity : {1.f, 0.5f, 0.25f})
    {
        SCOPED_TRACE(testing::Message() << "opacity " << opacity);
        auto dial = makeDial({{"signal_name_2", "osc/scope"}, {"scope_voices", 2.f}, {"opacity", opacity}}, 0.5f);
        std::vector<float> frames;
        for (int i = 0; i < 128; ++i)
            frames.insert(frames.end(), {5.f, 5.f, 0.f, 10.f});
        dial->processSignal(Value(frames), Symbol("osc/scope"));
        draw(*dial);
        const auto arcs = callsIn(RecordedCall::Kind::stroke, kNeedle);
        ASSERT_FALSE(arcs.empty());
        EXPECT_NEAR(arcs.front().paint.innerColor.a, opacity * thin, 1e-4f);
        EXPECT_NEAR(arcs.back().paint.innerColor.a, opacity * thin / 8.f, 1e-4f);
    }
}

// "center_adjust" moves the centre in the dial's own drawing space, by grid
// units times pixels per grid unit. The pixel origin places the dial's
// rectangle, which the view has already translated to; only its fraction of a
// pixel reaches the centre, with or without an adjustment.
TEST_F(DialPicture, CenterAdjustIsAnOffsetFromTheDialsOwnCentre)
{
    const struct
    {
        Vec2 origin;
        std::vector<NamedValue> adjust;
        float cx, cy;
    } cases[] = {
        {Vec2(0.f, 0.f), {}, 40.f, 40.f},
        {Vec2(0.f, 0.f), {{"center_adjust", Value({0.25f, -0.125f})}}, 60.f, 30.f},
        {Vec2(100.25f, 7.5f), {}, 40.25f, 40.5f},
        {Vec2(100.25f, 7.5f), {{"center_adjust", Value({0.25f, -0.125f})}}, 60.25f, 30.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin.x() << ", " << c.origin.y() << " adjusted "
                                        << !c.adjust.empty());
        coordinates.pixelOrigin = c.origin;
        auto dial = makeDial(c.adjust, 0.f);
        draw(*dial);
        const auto track = callsIn(RecordedCall::Kind::fill, kTrack);
        ASSERT_EQ(track.size(), 1u);
        EXPECT_NEAR(track[0].bounds[2], c.cx + 60.f, 0.5f); // the rim at 0°
        EXPECT_NEAR(track[0].bounds[1], c.cy - 60.f, 0.5f); // the rim at 270°
    }
}

TEST(DialText, ListNamesNumbersAndInfinity)
{
    Dial list({{"param", "osc/wave"}});
    list.params.addDescription(Path("osc/wave"), makeValueTree({{"units", "list"}, {"listitems", "saw/square"}}));
    list.setupParams();
    const ParameterDescription& listDescription = *list.params.findDescription(Path("osc/wave"));
    EXPECT_EQ(dialValueText(list, listDescription, 1.f), Text("square"));
    EXPECT_EQ(dialValueText(list, listDescription, 1.9f), Text("square"));
    EXPECT_EQ(dialValueText(list, listDescription, 0.f), Text("saw"));
    // Past the end of the list (or before it, or not a number): no text.
    EXPECT_EQ(dialValueText(list, listDescription, 2.f), Text());
    EXPECT_EQ(dialValueText(list, listDescription, -1.f), Text());
    EXPECT_EQ(dialValueText(list, listDescription, std::numeric_limits<float>::quiet_NaN()), Text());

    Dial number({{"param", "x"}});
    const ParameterDescription plain = makeValueTree({{"range", Value({0.f, 1000.f})}});
    EXPECT_EQ(dialValueText(number, plain, 0.5f), Text("0.50"));
    EXPECT_EQ(dialValueText(number, plain, 12.34f), Text("12.3"));
    EXPECT_EQ(dialValueText(number, plain, 440.f), Text("440"));
    const ParameterDescription integer = makeValueTree({{"range", Value({0.f, 10.f})}, {"integer_values", true}});
    EXPECT_EQ(dialValueText(number, integer, 3.f), Text("3 ")); // width 2, left-justified

    const ParameterDescription infinite = makeValueTree({{"range", Value({0.f, 10.f})}, {"maxinfinity", 1}});
    EXPECT_TRUE(dialShowsInfinity(infinite, 10.f));
    EXPECT_FALSE(dialShowsInfinity(infinite, 9.9f));
    const ParameterDescription above =
        makeValueTree({{"range", Value({0.f, 10.f})}, {"maxinfinity", 1}, {"infinity_above", 5.f}});
    EXPECT_TRUE(dialShowsInfinity(above, 6.f));
    EXPECT_FALSE(dialShowsInfinity(above, 5.f));
    EXPECT_FALSE(dialShowsInfinity(plain, 1000.f));
}

TEST_F(DialPicture, NumberTextOrInfinityImageInTheTextColour)
{
    auto dial = makeDial({}, 0.5f);
    draw(*dial);
    EXPECT_FALSE(callsIn(RecordedCall::Kind::triangles, kText).empty()); // the glyphs of "5.00"
    auto hidden = makeDial({{"draw_number", false}}, 0.5f);
    draw(*hidden);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::triangles, kText).empty());

    // At the top of a "maxinfinity" range the image replaces the text, tinted.
    resources.svgImageSlot("infinity") = std::make_unique<SVGImage>(parseSVG(
        "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
        "<rect x='0' y='0' width='20' height='10' fill='#000000'/></svg>"));
    auto top = makeDial({}, 1.f, {{"range", Value({0.f, 10.f})}, {"maxinfinity", 1}});
    draw(*top);
    EXPECT_TRUE(callsIn(RecordedCall::Kind::triangles, kText).empty());
    const auto image = callsIn(RecordedCall::Kind::fill, kText);
    ASSERT_EQ(image.size(), 1u);
    // 3.5 h wide (h = 0.45 × 0.25 × 80 = 9), from x = 40 − 0.25 h.
    EXPECT_NEAR(image[0].bounds[0], 40.f - 2.25f, 0.3f);
    EXPECT_NEAR(image[0].bounds[2] - image[0].bounds[0], 31.5f, 0.3f);
}

TEST_F(DialPicture, LockBadgeIsDrawnLastWhenLocked)
{
    auto dial = makeDial({{"locked", true}}, 0.5f);
    draw(*dial);
    const auto fills = rec.callsOf(RecordedCall::Kind::fill);
    ASSERT_GE(fills.size(), 2u);
    // The disc and the padlock body come last: default badge colour, then "mark".
    EXPECT_TRUE(sameRGB(fills[fills.size() - 2].paint.innerColor, nvgRGBAf(0.92f, 0.92f, 0.92f, 1.f)));
    EXPECT_TRUE(sameRGB(fills.back().paint.innerColor, kMark));
    auto open = makeDial({}, 0.5f);
    draw(*open);
    for (const RecordedCall& c : rec.callsOf(RecordedCall::Kind::fill))
        EXPECT_FALSE(sameRGB(c.paint.innerColor, nvgRGBAf(0.92f, 0.92f, 0.92f, 1.f)));
}

// A missing parameter and a value that is not a number are drawn as they are
// and reported once each through the widget log, however many frames follow.
TEST_F(DialPicture, MissingParameterAndNaNAreReportedOnce)
{
    std::vector<std::string> lines;
    setWidgetLog([&](const char* text) { lines.emplace_back(text); });
    Dial orphan({{"bounds", Value({0.f, 0.f, 1.f, 1.f})}, {"param", "gone/param"}});
    for (int frame = 0; frame < 5; ++frame)
        draw(orphan);
    ASSERT_NE(orphan.params.findDescription(Path("gone/param")), nullptr); // the fallback
    EXPECT_FALSE(rec.calls().empty());

    auto nan = makeDial({}, 0.5f);
    nan->params.setFromRealValue(Path("osc/level"), Value(std::numeric_limits<float>::quiet_NaN()));
    for (int frame = 0; frame < 5; ++frame)
        draw(*nan);
    setWidgetLog(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"dial: no parameter \"gone/param\"",
                                               "dial: value of \"osc/level\" is not a number"}));
}

} // namespace
} // namespace kq
