// OutputPan: which signal values it takes and keeps, how many voices it shows,
// and where its floor, rings and dots are drawn, with values and stage
// settings that would otherwise project through infinity.
#include "product/panels/displays/OutputPan.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Value floats(std::vector<float> v)
{
    return Value(v);
}

// One scope frame of the given voices: each voice's low and high both v[i].
std::vector<float> frameOf(std::vector<float> perVoice)
{
    std::vector<float> out;
    for (float v : perVoice)
    {
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

void setParam(Widget& w, const char* path, float value)
{
    w.handleMessage(Message(Path("set_param") + Path(path), Value(value)), nullptr);
}

// As the output section makes it, with eight voices in a scope frame.
OutputPan makePan(bool withVoices = true)
{
    std::vector<NamedValue> props{{"bounds", Value({0.f, 0.f, 2.f, 0.9f})}, {"color", "mark"}};
    if (withVoices)
    {
        props.push_back({"scope_voices", 8.f});
        props.push_back({"scope_voices_param", "input/voices"});
    }
    return OutputPan(props);
}

TEST(OutputPanSetup, ScopeVoicesAreAWholeCountFromOneToSixteen)
{
    struct Case
    {
        float given;
        int expected;
    };
    const Case cases[] = {{8.f, 8},  {8.7f, 8}, {1.f, 1},  {16.f, 16}, {16.9f, 16}, {0.f, 0},
                          {0.9f, 0}, {17.f, 0}, {-3.f, 0}, {kNaN, 0},  {kInf, 0},   {1e30f, 0}};
    for (const Case& k : cases)
    {
        OutputPan pan{{"scope_voices", k.given}};
        pan.setupParams();
        EXPECT_EQ(pan.voiceCount, k.expected) << k.given;
    }
    OutputPan absent;
    absent.setupParams();
    EXPECT_EQ(absent.voiceCount, 0);
}

TEST(OutputPanSetup, KnowsItsFourParametersAndTheVoiceLimit)
{
    const OutputPan pan = makePan();
    for (const char* p :
         {"out/pan_x", "out/pan_y", "out/reverb", "out/reverb_size", "input/voices"})
        EXPECT_TRUE(pan.knowsParam(Path(p))) << p;
    for (const char* p : {"out/pan_x_p", "out", "input/voices/x", "osc/ratio"})
        EXPECT_FALSE(pan.knowsParam(Path(p))) << p;
    EXPECT_FALSE(makePan(false).knowsParam(Path("input/voices")));
}

TEST(OutputPanSetup, VoicesShownFollowTheVoiceParameter)
{
    struct Case
    {
        float voices;
        int shown;
    };
    // Eight voices in a frame; the parameter limits them, never below one.
    for (const Case k : {Case{3.f, 3}, Case{3.9f, 3}, Case{8.f, 8}, Case{20.f, 8}, Case{0.f, 1},
                         Case{-5.f, 1}, Case{kNaN, 1}, Case{1e30f, 8}})
    {
        OutputPan pan = makePan();
        pan.setupParams();
        EXPECT_EQ(pan.voicesShown(), 8) << "parameter not set yet";
        setParam(pan, "input/voices", k.voices);
        EXPECT_EQ(pan.voicesShown(), k.shown) << k.voices;
    }
    OutputPan unlimited{{"scope_voices", 4.f}};
    unlimited.setupParams();
    setParam(unlimited, "input/voices", 2.f);
    EXPECT_EQ(unlimited.voicesShown(), 4) << "no voice parameter named";
}

TEST(OutputPanSignal, WithoutScopeVoicesTheMetersMoveEveryVoice)
{
    OutputPan pan = makePan(false);
    pan.setupParams();
    pan.setDirty(false);
    pan.processSignal(floats(frameOf({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f})),
                      Symbol("out/pan_x/scope"));
    EXPECT_FALSE(pan.dirty);
    EXPECT_FALSE(pan.panXValid);

    // The meter's newest float moves all sixteen.
    pan.processSignal(floats({0.1f, 0.2f, -0.4f}), Symbol("out/pan_x/meter"));
    EXPECT_TRUE(pan.dirty);
    EXPECT_TRUE(pan.panXValid);
    EXPECT_FALSE(pan.panXFromScope);
    for (float x : pan.panX)
        EXPECT_EQ(x, -0.4f);
    // The same value again: no redraw.
    pan.setDirty(false);
    pan.processSignal(floats({-0.4f}), Symbol("out/pan_x/meter"));
    EXPECT_FALSE(pan.dirty);

    struct Case
    {
        const char* signal;
        float OutputPan::*value;
        bool OutputPan::*valid;
    };
    for (const Case k :
         {Case{"out/reverb/meter", &OutputPan::reverb, &OutputPan::reverbValid},
          Case{"out/reverb_size/meter", &OutputPan::reverbSize, &OutputPan::reverbSizeValid}})
    {
        pan.setDirty(false);
        pan.processSignal(floats({0.f}), Symbol(k.signal));
        EXPECT_TRUE(pan.dirty) << k.signal << ": the first value, though equal";
        EXPECT_TRUE(pan.*k.valid);
        pan.setDirty(false);
        pan.processSignal(floats({0.3f, 0.7f}), Symbol(k.signal));
        EXPECT_TRUE(pan.dirty);
        EXPECT_EQ(pan.*k.value, 0.7f) << k.signal;
    }
    pan.processSignal(floats({kNaN}), Symbol("out/pan_y/meter"));
    EXPECT_EQ(pan.panY[15], 0.f) << "not a number reads as 0";

    // Not float arrays, empty, or another signal: nothing.
    pan.setDirty(false);
    pan.processSignal(Value(0.9f), Symbol("out/reverb/meter"));
    pan.processSignal(floats({}), Symbol("out/reverb/meter"));
    pan.processSignal(floats({0.9f}), Symbol("out/reverb"));
    EXPECT_FALSE(pan.dirty);
    EXPECT_EQ(pan.reverb, 0.7f);
}

TEST(OutputPanSignal, ScopeFramesSetEachVoiceAndSilenceTheMeter)
{
    OutputPan pan = makePan();
    pan.setupParams();
    // Two frames and four stray floats: the second frame, each voice the mean
    // of its low and high.
    std::vector<float> value = frameOf({9, 9, 9, 9, 9, 9, 9, 9});
    for (int i = 0; i < 8; ++i)
    {
        value.push_back(0.1f * float(i));
        value.push_back(0.1f * float(i) + 0.2f);
    }
    value.insert(value.end(), {5.f, 5.f, 5.f, 5.f});
    pan.setDirty(false);
    pan.processSignal(Value(value), Symbol("out/pan_x/scope"));
    EXPECT_TRUE(pan.dirty);
    EXPECT_TRUE(pan.panXFromScope && pan.panXValid);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(pan.panX[size_t(i)], 0.1f * float(i) + 0.1f) << i;
    EXPECT_EQ(pan.panX[8], 0.f) << "voices past the frame untouched";

    // From now on the meter no longer moves the voices.
    pan.setDirty(false);
    pan.processSignal(floats({-1.f}), Symbol("out/pan_x/meter"));
    EXPECT_FALSE(pan.dirty);
    EXPECT_FLOAT_EQ(pan.panX[0], 0.1f);

    // Shorter than a frame: ignored. A value that is not a number: 0.
    pan.processSignal(floats({1, 1, 1}), Symbol("out/pan_x/scope"));
    EXPECT_FLOAT_EQ(pan.panX[0], 0.1f);
    pan.processSignal(floats(frameOf({kNaN, 1, 1, 1, 1, 1, 1, 1})), Symbol("out/pan_x/scope"));
    EXPECT_EQ(pan.panX[0], 0.f);
    // The same frame again: no redraw.
    pan.setDirty(false);
    pan.processSignal(floats(frameOf({kNaN, 1, 1, 1, 1, 1, 1, 1})), Symbol("out/pan_x/scope"));
    EXPECT_FALSE(pan.dirty);
}

TEST(OutputPanSignal, ReverbScopesAverageTheShownVoices)
{
    OutputPan pan = makePan();
    pan.setupParams();
    setParam(pan, "input/voices", 3.f);
    pan.processSignal(floats(frameOf({0.2f, 0.4f, 0.9f, 7, 7, 7, 7, 7})),
                      Symbol("out/reverb_size/scope"));
    EXPECT_FLOAT_EQ(pan.reverbSize, 0.5f);
    EXPECT_TRUE(pan.reverbSizeFromScope && pan.reverbSizeValid);
    pan.processSignal(floats({0.f}), Symbol("out/reverb_size/meter"));
    EXPECT_FLOAT_EQ(pan.reverbSize, 0.5f) << "the meter is ignored after a scope frame";

    setParam(pan, "input/voices", 1.f);
    pan.processSignal(floats(frameOf({0.25f, 1, 1, 1, 1, 1, 1, 1})), Symbol("out/reverb/scope"));
    EXPECT_FLOAT_EQ(pan.reverb, 0.25f);
}

// 2 × 0.9 units at 192 pixels: a 384 × 172 stage, focal length 384 × 0.28125
// / 2 = 54, line unit t = 3. Seen head on (yaw 0), a floor point on the
// across axis is at depth 0: it lies f × a from the centre and its dot has
// radius 192 × 0.026041666 = 5. A point at depth b is scaled by d / (d - cos 45° b).
class OutputPanDrawing : public ::testing::Test
{
protected:
    void SetUp() override { rig.theme = makeValueTree({{"mark", rgba(0.f, 0.5f, 1.f, 1.f)}}); }

    const std::vector<RecordedCall>& draw(OutputPan& pan) { return rig.draw(pan, 192.f); }

    // The fills after the floor's (alpha 0.15): the dots, as their bounds.
    std::vector<std::array<float, 4>> dots() const
    {
        std::vector<std::array<float, 4>> out;
        bool afterFloor = false;
        for (const RecordedCall& c : rig.rec.callsOf(RecordedCall::Kind::fill))
        {
            if (afterFloor) out.push_back(c.bounds);
            if (std::fabs(c.paint.innerColor.a - 0.15f) < 1e-4f) afterFloor = true;
        }
        return out;
    }

    // Every vertex recorded is a finite number.
    bool allFinite() const
    {
        for (const RecordedCall& c : rig.rec.calls())
            for (const RecordedPath& p : c.paths)
            {
                for (const NVGvertex& v : p.fill)
                    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
                for (const NVGvertex& v : p.stroke)
                    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
            }
        return true;
    }

    RecordingRig rig;
};

TEST_F(OutputPanDrawing, DotsAtTheirPanPositions)
{
    OutputPan pan = makePan();
    pan.setupParams();
    setParam(pan, "input/voices", 3.f);
    pan.processSignal(floats(frameOf({-1.f, 0.f, 1.f, 0, 0, 0, 0, 0})), Symbol("out/pan_x/scope"));
    pan.processSignal(floats({0.f}), Symbol("out/pan_y/meter"));
    draw(pan);
    std::vector<std::array<float, 4>> d = dots();
    ASSERT_EQ(d.size(), 3u) << "three voices shown";
    const float cy = (d[1][1] + d[1][3]) / 2;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR((d[i][0] + d[i][2]) / 2, 192.f + 54.f * float(i - 1), 0.01f) << i;
        EXPECT_NEAR((d[i][1] + d[i][3]) / 2, cy, 0.01f) << i;
        EXPECT_NEAR(d[i][2] - d[i][0], 10.f, 0.01f) << i;
    }

    // Pan y 1 moves a voice away: up the screen, smaller; -1 towards the viewer.
    const float away = 5.f * 8.f / (8.f + std::sqrt(0.5f)),
                near = 5.f * 8.f / (8.f - std::sqrt(0.5f));
    pan.processSignal(floats(frameOf({0, 0, 0, 0, 0, 0, 0, 0})), Symbol("out/pan_x/scope"));
    pan.processSignal(floats(frameOf({1.f, 0.f, -1.f, 0, 0, 0, 0, 0})), Symbol("out/pan_y/scope"));
    draw(pan);
    d = dots();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NEAR(d[0][2] - d[0][0], 2 * away, 0.01f);
    EXPECT_NEAR(d[2][2] - d[2][0], 2 * near, 0.01f);
    EXPECT_LT(d[0][3], d[1][1]) << "the far dot above the middle one";
    EXPECT_GT(d[2][1], d[1][3]) << "the near dot below it";
    EXPECT_NEAR((d[1][1] + d[1][3]) / 2, cy, 0.01f);

    // Beyond the floor's edge a dot stays on it; not a number sits in the middle.
    pan.processSignal(floats(frameOf({kInf, kNaN, 1e30f, 0, 0, 0, 0, 0})),
                      Symbol("out/pan_x/scope"));
    pan.processSignal(floats(frameOf({0, 0, 0, 0, 0, 0, 0, 0})), Symbol("out/pan_y/scope"));
    draw(pan);
    d = dots();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NEAR((d[0][0] + d[0][2]) / 2, 246.f, 0.01f);
    EXPECT_NEAR((d[1][0] + d[1][2]) / 2, 192.f, 0.01f);
    EXPECT_NEAR((d[2][0] + d[2][2]) / 2, 246.f, 0.01f);
}

TEST_F(OutputPanDrawing, OneDotFromTheParametersUntilSignalsArrive)
{
    OutputPan pan = makePan(false);
    pan.setupParams();
    setParam(pan, "out/pan_x", -0.5f);
    draw(pan);
    std::vector<std::array<float, 4>> d = dots();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR((d[0][0] + d[0][2]) / 2, 192.f - 27.f, 0.01f);

    pan.processSignal(floats({0.5f}), Symbol("out/pan_x/meter"));
    draw(pan);
    d = dots();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR((d[0][0] + d[0][2]) / 2, 192.f + 27.f, 0.01f);
}

TEST_F(OutputPanDrawing, RingsSpreadWithSizeAndThickenWithAmount)
{
    struct Look
    {
        float size, amount;
        float innermost, outermost; // inner half-size of ring 0, outer of ring 7
        float thickness0;
    };
    auto look = [&](float size, float amount)
    {
        OutputPan pan = makePan();
        pan.setupParams();
        setParam(pan, "out/reverb_size", size);
        setParam(pan, "out/reverb", amount);
        draw(pan);
        EXPECT_TRUE(allFinite());
        EXPECT_EQ(pan.rings.size(), 8u);
        return Look{size, amount, pan.rings.front().inner,
                    pan.rings.back().inner + pan.rings.back().thickness,
                    pan.rings.front().thickness};
    };
    const Look quiet = look(0.f, 0.f);
    const Look wide = look(1.f, 0.f);
    const Look thick = look(0.f, 1.f);
    // Close to the floor at size 0, reaching well out at size 1.
    EXPECT_GE(quiet.innermost, 1.f);
    EXPECT_LT(quiet.outermost, 1.25f);
    EXPECT_GT(wide.outermost, 2.f);
    // Amount 1: three times as thick, about the same centres.
    EXPECT_NEAR(thick.thickness0, 3.f * quiet.thickness0, 1e-6);
    EXPECT_NEAR(thick.innermost + thick.thickness0 / 2, quiet.innermost + quiet.thickness0 / 2,
                1e-6);
    // Values past the range, or not numbers, look like the range's ends.
    const Look over = look(5.f, kInf);
    EXPECT_FLOAT_EQ(over.outermost, look(1.f, 1.f).outermost);
    const Look nan = look(kNaN, kNaN);
    EXPECT_FLOAT_EQ(nan.outermost, quiet.outermost);

    // Thin rings are strokes under a pixel; wide ones filled bands with a hole.
    OutputPan pan = makePan();
    pan.setupParams();
    setParam(pan, "out/reverb_size", 0.f);
    draw(pan);
    // Eight rings, the floor's outline and the axes.
    EXPECT_EQ(rig.rec.callsOf(RecordedCall::Kind::stroke).size(), 10u);
    // At size 1 ring i is 9 × (0.25 - 0.0268 i) pixels thick: the last two
    // stay under a pixel.
    setParam(pan, "out/reverb_size", 1.f);
    draw(pan);
    EXPECT_EQ(rig.rec.callsOf(RecordedCall::Kind::stroke).size(), 4u);
    const RecordedCall band = rig.rec.callsOf(RecordedCall::Kind::fill).at(0);
    ASSERT_EQ(band.paths.size(), 2u);
    EXPECT_NE(band.paths[0].winding, band.paths[1].winding) << "the inner square is a hole";
}

TEST_F(OutputPanDrawing, NothingIsDrawnThroughTheCamera)
{
    // The camera half a floor unit away: the near corners are behind it. Only
    // the across axis and the far dot remain; nothing reaches infinity.
    OutputPan pan = makePan();
    pan.setFloatProperty(Path("stage_distance"), 0.5f);
    pan.setupParams();
    setParam(pan, "input/voices", 2.f);
    pan.processSignal(floats(frameOf({1.f, -1.f, 0, 0, 0, 0, 0, 0})), Symbol("out/pan_y/scope"));
    draw(pan);
    EXPECT_TRUE(allFinite());
    const std::vector<RecordedCall> fills = rig.rec.callsOf(RecordedCall::Kind::fill);
    const std::vector<RecordedCall> strokes = rig.rec.callsOf(RecordedCall::Kind::stroke);
    ASSERT_EQ(fills.size(), 1u) << "one dot, no floor, no rings";
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].paths.size(), 1u) << "the across axis alone";
    EXPECT_LT(fills[0].bounds[3], 86.f) << "the far dot, above the middle";

    // Between: the floor in front, the outer rings past the camera.
    pan.setFloatProperty(Path("stage_distance"), 1.5f);
    setParam(pan, "out/reverb_size", 1.f);
    draw(pan);
    EXPECT_TRUE(allFinite());
    const size_t ringsDrawn = rig.rec.calls().size() - 2 /*floor*/ - 1 /*axes*/ - 2 /*dots*/;
    EXPECT_GT(ringsDrawn, 0u);
    EXPECT_LT(ringsDrawn, 8u);

    // Stage settings that are not numbers, or absurd: the defaults, or a
    // stage that stays finite.
    for (const auto& [name, v] :
         std::vector<std::pair<const char*, float>>{{"stage_distance", kNaN},
                                                    {"stage_distance", 1e38f},
                                                    {"stage_distance", -8.f},
                                                    {"stage_distance", 0.f},
                                                    {"stage_yaw", kInf},
                                                    {"stage_elevation", 1e30f},
                                                    {"opacity", kNaN}})
    {
        OutputPan odd = makePan();
        odd.setFloatProperty(Path(name), v);
        odd.setupParams();
        draw(odd);
        EXPECT_TRUE(allFinite()) << name << " " << v;
    }
}

TEST_F(OutputPanDrawing, ColourOpacityAndSize)
{
    OutputPan pan = makePan(false);
    pan.setFloatProperty(Path("opacity"), 0.5f);
    pan.setupParams();
    draw(pan);
    const std::vector<RecordedCall> fills = rig.rec.callsOf(RecordedCall::Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_TRUE(colorNear(fills[0].paint.innerColor, nvgRGBAf(0.f, 0.5f, 1.f, 0.075f))) << "floor";
    EXPECT_TRUE(colorNear(fills[1].paint.innerColor, nvgRGBAf(0.f, 0.5f, 1.f, 0.5f))) << "dot";
    for (const RecordedCall& c : rig.rec.calls())
        EXPECT_LE(c.scissor.extent[0], 192.f) << "scissored to the widget";

    // A theme key the theme lacks draws transparent.
    pan.setTextProperty(Path("color"), Text("no_such_colour"));
    draw(pan);
    for (const RecordedCall& c : rig.rec.calls())
        EXPECT_EQ(c.paint.innerColor.a, 0.f);

    // No room: nothing.
    OutputPan flat{{"bounds", Value({0.f, 0.f, 2.f, 0.f})}, {"color", "mark"}};
    EXPECT_TRUE(draw(flat).empty());
    EXPECT_TRUE(rig.draw(pan, 0.f).empty());
}

class OutputPanPixels : public PixelDrawingTest
{
};

TEST_F(OutputPanPixels, TheStageAsSeen)
{
    OutputPan pan = makePan();
    pan.setupParams();
    PropertyTree theme = makeValueTree({{"mark", rgba(0.2f, 0.8f, 1.f, 1.f)}});
    setParam(pan, "input/voices", 4.f);
    setParam(pan, "out/reverb_size", 0.6f);
    setParam(pan, "out/reverb", 0.4f);
    pan.processSignal(floats(frameOf({-0.8f, -0.3f, 0.3f, 0.f, 0, 0, 0, 0})),
                      Symbol("out/pan_x/scope"));
    pan.processSignal(floats(frameOf({0.f, 0.8f, -0.6f, 0.f, 0, 0, 0, 0})),
                      Symbol("out/pan_y/scope"));
    const PixelImage image = render("stage", 384, 172, nvgRGBf(0, 0, 0),
                                    [&](NVGcontext* nvg)
                                    {
                                        DrawContext dc;
                                        dc.vg = nvg;
                                        dc.drawingProperties = &theme;
                                        dc.coordinates = gridOf(192.f);
                                        pan.draw(dc);
                                    });
    // The voice at the floor's centre (y = 70.1 after the vertical fit) is a
    // dot in the full colour, over the floor and its axes.
    EXPECT_TRUE(pixelNear(image, 192, 70, {51, 204, 255, 255}, 2));
    // Open floor: the colour at 15 % over black.
    EXPECT_TRUE(pixelNear(image, 165, 50, {8, 31, 38, 255}, 2));
    // Outside the outermost ring: background.
    EXPECT_TRUE(pixelNear(image, 20, 20, {0, 0, 0, 255}, 0));
}

} // namespace
