// OutputScope: which frames of a delivery its rings keep, and where its four
// traces and centre lines are drawn, with samples out of range included.
#include "product/panels/displays/OutputScope.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
const Symbol kSignal("out_scope");

// frames × 4 interleaved samples: channel c of frame i is f(i, c).
template <class F> Value framesOf(size_t frames, F f)
{
    std::vector<float> v(frames * 4);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < 4; ++c)
            v[i * 4 + c] = f(i, c);
    return Value(v);
}

std::vector<float> newest(const OutputScope& scope, int channel, size_t n)
{
    std::vector<float> out(n);
    out.resize(scope.channelRings[static_cast<size_t>(channel)].readNewest(out.data(), n));
    return out;
}

TEST(OutputScopeSignal, WholeFramesGoToTheirChannels)
{
    OutputScope scope{{"signal_name", "out_scope"}};
    ASSERT_TRUE(scope.ready);
    scope.setDirty(false);
    // 10 floats: two frames, the trailing two floats ignored. Fewer than 256
    // frames: the traces stay flat, so nothing is redrawn yet.
    scope.processSignal(Value(std::vector<float>{0, 1, 2, 3, 10, 11, 12, 13, 99, 99}), kSignal);
    EXPECT_FALSE(scope.dirty);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(newest(scope, c, 8), (std::vector<float>{float(c), float(10 + c)})) << c;

    // Not a float array, empty, or shorter than a frame: nothing written, no redraw.
    for (const Value& ignored :
         {Value(0.5f), Value("x"), Value(std::vector<float>()), Value(std::vector<float>{1, 2, 3})})
    {
        scope.setDirty(false);
        scope.processSignal(ignored, kSignal);
        EXPECT_FALSE(scope.dirty);
        EXPECT_EQ(scope.channelRings[0].getReadAvailable(), 2u);
    }

    // A scope whose rings could not be sized takes nothing.
    scope.ready = false;
    scope.processSignal(framesOf(4, [](size_t, size_t) { return 1.f; }), kSignal);
    EXPECT_FALSE(scope.dirty);
    EXPECT_EQ(scope.channelRings[0].getReadAvailable(), 2u);
}

TEST(OutputScopeSignal, AnOversizedDeliveryKeepsTheNewestFrames)
{
    OutputScope scope;
    // 1,100 frames in one value, as after a stalled editor: frame i carries i
    // on channel 0 and -i on channel 3.
    scope.processSignal(framesOf(1100, [](size_t i, size_t c)
                                 { return c == 3   ? -float(i)
                                          : c == 0 ? float(i)
                                                   : 0.f; }),
                        kSignal);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(scope.channelRings[size_t(c)].getReadAvailable(), 256u) << c;
    const std::vector<float> first = newest(scope, 0, 256);
    EXPECT_EQ(first.front(), 844.f);
    EXPECT_EQ(first.back(), 1099.f);
    EXPECT_EQ(newest(scope, 3, 1).front(), -1099.f);

    // A later delivery pushes the oldest out.
    scope.processSignal(framesOf(2, [](size_t i, size_t) { return 5000.f + float(i); }), kSignal);
    const std::vector<float> after = newest(scope, 0, 256);
    EXPECT_EQ(after.front(), 846.f);
    EXPECT_EQ(after[254], 5000.f);
    EXPECT_EQ(after[255], 5001.f);
}

TEST(OutputScopeSignal, RedrawsOnlyWhenATraceChanges)
{
    OutputScope scope;
    scope.setDirty(false);
    EXPECT_TRUE(scope.animate(16, DrawContext{}).empty());
    EXPECT_FALSE(scope.dirty) << "a frame by itself changes nothing";

    // A silent engine: zeros, frame after frame, never change the flat traces.
    const Value silence = framesOf(48, [](size_t, size_t) { return 0.f; });
    for (int frame = 0; frame < 20; ++frame)
    {
        scope.processSignal(silence, kSignal);
        EXPECT_FALSE(scope.dirty) << frame;
    }

    // Sound: the newest 256 samples move, each delivery redraws.
    const auto tone = [](size_t i, size_t c) { return std::sin(0.05f * float(i) + float(c)); };
    scope.processSignal(framesOf(256, tone), kSignal);
    EXPECT_TRUE(scope.dirty);
    scope.setDirty(false);
    scope.processSignal(framesOf(3, tone), kSignal);
    EXPECT_TRUE(scope.dirty);

    // Sound then silence: redrawn while the zeros push the tone out, then
    // quiet once every trace is flat again.
    int redraws = 0;
    for (int frame = 0; frame < 12; ++frame)
    {
        scope.setDirty(false);
        scope.processSignal(silence, kSignal);
        redraws += scope.dirty ? 1 : 0;
    }
    EXPECT_EQ(redraws, 6) << "256 samples pushed out 48 at a time";
    // A NaN repeated is no change either.
    scope.processSignal(framesOf(256, [](size_t, size_t) { return std::nanf(""); }), kSignal);
    scope.setDirty(false);
    scope.processSignal(framesOf(5, [](size_t, size_t) { return std::nanf(""); }), kSignal);
    EXPECT_FALSE(scope.dirty);
}

// 2 × 1 units at 192 pixels: 384 × 192. Margins 3 and 6, gap 12: cells
// 183 × 84 at x = 3 and 198, centre lines at y = 48 and 144; amplitude
// 0.45 × 84 = 37.8. Traces 2 pixels wide, centre lines 1.
class OutputScopeDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.theme = makeValueTree(
            {{"track", rgba(0.f, 0.f, 1.f, 0.5f)}, {"ink", rgba(1.f, 0.f, 0.f, 1.f)}});
    }
    std::vector<RecordedCall> strokes() const
    {
        return rig.rec.callsOf(RecordedCall::Kind::stroke);
    }

    static constexpr float kLeft[4] = {3.f, 198.f, 3.f, 198.f};
    static constexpr float kMiddle[4] = {48.f, 48.f, 144.f, 144.f};
    static constexpr float kCell = 183.f, kAmp = 37.8f, kTrace = 2.f;

    OutputScope scope{{"bounds", Value({0.f, 0.f, 2.f, 1.f})}, {"color", "ink"}};
    RecordingRig rig;
};

TEST_F(OutputScopeDrawing, FlatTracesUntilAFullTraceHasArrived)
{
    // 255 frames of full scale: one short of a trace.
    scope.processSignal(framesOf(255, [](size_t, size_t) { return 1.f; }), kSignal);
    rig.draw(scope, 192.f);
    const std::vector<RecordedCall> drawn = strokes();
    ASSERT_EQ(drawn.size(), 5u);

    const RecordedCall& grid = drawn[0];
    EXPECT_TRUE(colorNear(grid.paint.innerColor, nvgRGBAf(0.f, 0.f, 1.f, 0.15f)));
    EXPECT_FLOAT_EQ(grid.strokeWidth, 1.f);
    ASSERT_EQ(grid.paths.size(), 4u);
    for (int k = 0; k < 4; ++k)
    {
        const RecordedCall& trace = drawn[size_t(k) + 1];
        EXPECT_TRUE(colorNear(trace.paint.innerColor, nvgRGBAf(1.f, 0.f, 0.f, 0.8f)));
        EXPECT_FLOAT_EQ(trace.strokeWidth, kTrace);
        const auto b = trace.vertexBounds();
        EXPECT_NEAR(b[0], kLeft[k], 1e-3) << k;
        EXPECT_NEAR(b[2], kLeft[k] + kCell, 1e-3) << k;
        EXPECT_NEAR(b[1], kMiddle[k] - kTrace / 2, 1e-3) << k;
        EXPECT_NEAR(b[3], kMiddle[k] + kTrace / 2, 1e-3) << k;
    }
}

TEST_F(OutputScopeDrawing, SamplesSwingAroundTheirCentreLines)
{
    struct Case
    {
        float sample;
        float offset; // drawn above the centre line, in pixels
    };
    // Full scale reaches 0.45 of the cell height; a sample that is not a
    // number lies on the centre line, and one far out of range stops at 1.1 of
    // full scale, inside its own cell.
    const Case cases[] = {
        {1.f, kAmp},          {-1.f, -kAmp},
        {0.5f, kAmp / 2},     {std::numeric_limits<float>::quiet_NaN(), 0.f},
        {1e30f, 1.1f * kAmp}, {-std::numeric_limits<float>::infinity(), -1.1f * kAmp}};
    for (const Case& k : cases)
    {
        OutputScope s{{"bounds", Value({0.f, 0.f, 2.f, 1.f})}, {"color", "ink"}};
        s.processSignal(framesOf(256, [&](size_t, size_t c) { return c == 2 ? k.sample : 0.f; }),
                        kSignal);
        rig.draw(s, 192.f);
        ASSERT_EQ(strokes().size(), 5u);
        const auto b = strokes()[3].vertexBounds();
        EXPECT_NEAR(b[1], kMiddle[2] - k.offset - kTrace / 2, 1e-3) << k.sample;
        EXPECT_NEAR(b[3], kMiddle[2] - k.offset + kTrace / 2, 1e-3) << k.sample;
        // Cell 2 spans y = 102 to 186.
        EXPECT_GT(b[1] + kTrace / 2, 102.f) << "inside cell 2";
        EXPECT_LT(b[3] - kTrace / 2, 186.f) << "inside cell 2";
        // The other channels stayed flat.
        EXPECT_NEAR(strokes()[1].vertexBounds()[1], kMiddle[0] - kTrace / 2, 1e-3);
    }
}

TEST_F(OutputScopeDrawing, TheTraceRunsOldestToNewest)
{
    // 1,100 frames rising from 0 to 1 on channel 1: the trace shows the newest
    // 256, from 844/1099 on the left to 1 on the right.
    scope.processSignal(
        framesOf(1100, [](size_t i, size_t c) { return c == 1 ? float(i) / 1099.f : 0.f; }),
        kSignal);
    rig.draw(scope, 192.f);
    const std::vector<RecordedCall> drawn = strokes();
    ASSERT_EQ(drawn.size(), 5u);
    const std::vector<NVGvertex>& strip = drawn[2].paths.at(0).stroke;
    ASSERT_GE(strip.size(), 4u);
    // The strip's vertices come in pairs across the line, in either direction:
    // the line's height at its two ends.
    float leftX = 1e9f, rightX = -1e9f, leftY = 0.f, rightY = 0.f;
    for (size_t i = 0; i + 1 < strip.size(); i += 2)
    {
        const float x = (strip[i].x + strip[i + 1].x) / 2, y = (strip[i].y + strip[i + 1].y) / 2;
        if (x < leftX) leftX = x, leftY = y;
        if (x > rightX) rightX = x, rightY = y;
    }
    EXPECT_NEAR(leftX, kLeft[1], 0.1f);
    EXPECT_NEAR(leftY, kMiddle[1] - kAmp * 844.f / 1099.f, 0.05f);
    EXPECT_NEAR(rightX, kLeft[1] + kCell, 0.1f);
    EXPECT_NEAR(rightY, kMiddle[1] - kAmp, 0.05f);
}

TEST_F(OutputScopeDrawing, NothingWhereTheCellsHaveNoRoom)
{
    // Too small for two cells and a gap, no scale, or a scale that is not a number.
    OutputScope tiny{{"bounds", Value({0.f, 0.f, 0.05f, 0.05f})}, {"color", "ink"}};
    EXPECT_TRUE(rig.draw(tiny, 192.f).empty());
    EXPECT_TRUE(rig.draw(scope, 0.f).empty());
    EXPECT_TRUE(rig.draw(scope, std::numeric_limits<float>::quiet_NaN()).empty());
}

class OutputScopePixels : public PixelDrawingTest
{
};

TEST_F(OutputScopePixels, TracesInTheirColourOverTheCentreLines)
{
    // Four different waves, so the picture shows each cell's channel.
    OutputScope scope{{"bounds", Value({0.f, 0.f, 2.f, 1.f})},
                      {"color", rgba(1.f, 0.5f, 0.f, 1.f)}};
    PropertyTree theme = makeValueTree({{"track", rgba(1.f, 1.f, 1.f, 1.f)}});
    scope.processSignal(framesOf(256,
                                 [](size_t i, size_t c)
                                 {
                                     const float ph = float(i) / 256.f * 6.2831853f;
                                     switch (c)
                                     {
                                     case 0:
                                         return std::sin(ph);
                                     case 1:
                                         return 0.5f * std::sin(2.f * ph);
                                     case 2:
                                         return i < 128 ? 1.f : -1.f;
                                     default:
                                         return 0.f;
                                     }
                                 }),
                        kSignal);
    const PixelImage image = render("scope", 384, 192, nvgRGBf(0, 0, 0),
                                    [&](NVGcontext* nvg)
                                    {
                                        DrawContext dc;
                                        dc.vg = nvg;
                                        dc.drawingProperties = &theme;
                                        dc.coordinates = gridOf(192.f);
                                        scope.draw(dc);
                                    });
    // Channel 2's square wave sits flat at full scale over its first half,
    // a 2-pixel line over y = 144 - 37.8 ± 1: the trace colour at 80 % over black.
    EXPECT_TRUE(pixelNear(image, 30, 106, {204, 102, 0, 255}, 3));
    // Where channel 0's sine is at its top, its centre line (white at 30 %,
    // one pixel across y = 48) shows alone.
    const RGBA line = image.at(49, 47);
    EXPECT_GT(line.r, 20);
    EXPECT_EQ(line.r, line.b) << "grey, not the trace colour";
    // Between the cells: background.
    EXPECT_TRUE(pixelNear(image, 192, 96, {0, 0, 0, 255}, 0));
}

} // namespace
