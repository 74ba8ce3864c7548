#include "gui/framework/drawing/ShapeDrawing.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"

using namespace kq;
using kq::test::RecordedCall;
using kq::test::RecordingNanoVG;

namespace
{
// Ring i of n at alpha a: a × (1 − i/n)³; the loop stops below 0.01.
TEST(DrawShadow, RingAlphasFollowTheCubeAndStopBelowOnePercent)
{
    RecordingNanoVG rec;
    drawShadow(rec.vg(), Rect(100, 100, 50, 30), 10, 4, nvgRGBAf(0.2f, 0.4f, 0.6f, 1.f), 1.f);
    const auto strokes = rec.callsOf(RecordedCall::Kind::stroke);
    // 0.8³ = 0.512 ... 0.3³ = 0.027; ring 8 would be 0.2³ = 0.008.
    const float expected[] = {1.f, 0.729f, 0.512f, 0.343f, 0.216f, 0.125f, 0.064f, 0.027f};
    ASSERT_EQ(strokes.size(), std::size(expected));
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const RecordedCall& c = strokes[i];
        EXPECT_NEAR(c.paint.innerColor.a, expected[i], 1e-5f);
        EXPECT_FLOAT_EQ(c.paint.innerColor.r, 0.2f);
        EXPECT_FLOAT_EQ(c.strokeWidth, 1.f);
        // Ring i is the rectangle grown by i: its outer edge half a pixel beyond.
        const auto b = c.vertexBounds();
        const float grown = static_cast<float>(i);
        EXPECT_NEAR(b[0], 100.f - grown - 0.5f, 0.01f);
        EXPECT_NEAR(b[1], 100.f - grown - 0.5f, 0.01f);
        EXPECT_NEAR(b[2], 150.f + grown + 0.5f, 0.01f);
        EXPECT_NEAR(b[3], 130.f + grown + 0.5f, 0.01f);
    }
}

TEST(DrawShadow, ScaledAlphaAndEmptyCases)
{
    struct Case
    {
        int n;
        float colorAlpha;
        float alpha;
        size_t rings;
    };
    const Case cases[] = {
        {10, 1.f, 1.f, 8},   // stops at ring 8 (0.008)
        {10, 0.f, 1.f, 0},   // a transparent colour strokes nothing
        {10, 0.5f, 0.5f, 5}, // 0.25 × (1 − i/10)³ ≥ 0.01 for i ≤ 4 (0.25 × 0.216 = 0.054, × 0.125 = 0.031... ring 5)
        {0, 1.f, 1.f, 0},
        {-3, 1.f, 1.f, 0},
        {1, 1.f, 1.f, 1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "n " << k.n << " colour alpha " << k.colorAlpha << " alpha " << k.alpha);
        RecordingNanoVG rec;
        drawShadow(rec.vg(), Rect(10, 10, 20, 20), k.n, 2, nvgRGBAf(0, 0, 0, k.colorAlpha), k.alpha);
        const auto strokes = rec.callsOf(RecordedCall::Kind::stroke);
        size_t expected = 0;
        for (int i = 0; i < k.n; ++i)
        {
            const float v = 1.f - static_cast<float>(i) / static_cast<float>(k.n);
            if (k.colorAlpha * k.alpha * v * v * v < 0.01f) break;
            ++expected;
        }
        EXPECT_EQ(strokes.size(), expected);
        for (size_t i = 0; i < strokes.size(); ++i)
        {
            const float v = 1.f - static_cast<float>(i) / static_cast<float>(k.n);
            EXPECT_NEAR(strokes[i].paint.innerColor.a, k.colorAlpha * k.alpha * v * v * v, 1e-5f);
        }
    }
}

// Glyphs: stroke width a tenth of the side, drawn in the square, mirrored
// between left and right, and the caller's NanoVG state left as it was.
TEST(Glyphs, StrokeWidthPlacementMirroringAndState)
{
    using Glyph = void (*)(NVGcontext*, const Rect&, bool);
    struct Case
    {
        const char* name;
        Glyph draw;
        size_t subpaths;
        float minX, maxX; // of the centre lines, in units of the side, pointing left
    } cases[] = {
        {"arrow", drawGlyphArrow, 2, 0.25f, 0.75f},
        {"chevron", drawGlyphTriangle, 1, 0.3875f, 0.6125f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        const auto strokeOf = [&](const Rect& square, bool left) {
            RecordingNanoVG rec;
            nvgLineCap(rec.vg(), NVG_ROUND); // round ends and joins reach w/2 beyond every point
            nvgLineJoin(rec.vg(), NVG_ROUND);
            nvgStrokeWidth(rec.vg(), 7.f);
            k.draw(rec.vg(), square, left);
            // The caller's stroke width is back after the glyph.
            nvgBeginPath(rec.vg());
            nvgRect(rec.vg(), 0, 0, 1, 1);
            nvgStroke(rec.vg());
            const auto strokes = rec.callsOf(RecordedCall::Kind::stroke);
            EXPECT_EQ(strokes.size(), 2u);
            EXPECT_FLOAT_EQ(strokes.back().strokeWidth, 7.f);
            return strokes.front();
        };
        const RecordedCall left = strokeOf(Rect(100, 50, 40, 40), true);
        const RecordedCall right = strokeOf(Rect(100, 50, 40, 40), false);
        EXPECT_FLOAT_EQ(left.strokeWidth, 4.f);
        EXPECT_EQ(left.paths.size(), k.subpaths);
        const auto lb = left.vertexBounds();
        const auto rb = right.vertexBounds();
        const float half = 2.f;
        // Round joins are polygons: their outermost vertex may fall short of w/2.
        EXPECT_NEAR(lb[0], 100.f + k.minX * 40.f - half, 0.7f);
        EXPECT_NEAR(lb[2], 100.f + k.maxX * 40.f + half, 0.7f);
        EXPECT_NEAR(lb[1], 50.f + 0.275f * 40.f - half, 0.7f);
        EXPECT_NEAR(lb[3], 50.f + 0.725f * 40.f + half, 0.7f);
        // Mirrored about the square's vertical centre line x = 120.
        EXPECT_NEAR(rb[0], 240.f - lb[2], 0.7f);
        EXPECT_NEAR(rb[2], 240.f - lb[0], 0.7f);
        EXPECT_NEAR(rb[1], lb[1], 0.01f);
        EXPECT_NEAR(rb[3], lb[3], 0.01f);
    }
}

TEST(Glyphs, CloseIsAnXInsideTheShrunkRectangle)
{
    RecordingNanoVG rec;
    nvgLineCap(rec.vg(), NVG_ROUND);
    nvgStrokeWidth(rec.vg(), 3.f);
    drawGlyphClose(rec.vg(), Rect(20, 10, 40, 40));
    const auto strokes = rec.callsOf(RecordedCall::Kind::stroke);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_FLOAT_EQ(strokes[0].strokeWidth, 4.f);
    EXPECT_EQ(strokes[0].paths.size(), 2u);
    // The corners of (31, 21, 18, 18), with round caps of radius 2.
    const auto b = strokes[0].vertexBounds();
    EXPECT_NEAR(b[0], 29.f, 0.3f);
    EXPECT_NEAR(b[1], 19.f, 0.3f);
    EXPECT_NEAR(b[2], 51.f, 0.3f);
    EXPECT_NEAR(b[3], 41.f, 0.3f);
}

class ShadowPixels : public kq::test::PixelDrawingTest
{
};

// Pixel rings outside a rectangle darken a white background by the ring alpha.
TEST_F(ShadowPixels, RingsFadeOutwards)
{
    const auto image = render("shadow", 80, 80, nvgRGBf(1, 1, 1), [](NVGcontext* vg) {
        drawShadow(vg, Rect(20.5f, 20.5f, 39, 39), 10, 0, nvgRGBf(0, 0, 0), 1.f);
    });
    ASSERT_FALSE(image.empty());
    // Ring i is stroked one pixel wide along the edge grown by i; with the edge on a
    // pixel centre it covers exactly the pixel column 20 - i at the middle of the
    // left side (NanoVG's anti-aliased stroke reaches 0 one pixel from its centre line).
    const int y = 40;
    int previous = -1;
    for (int i = 0; i < 8; ++i)
    {
        const float v = 1.f - i / 10.f;
        const int expectedGrey = static_cast<int>(std::lround(255.f * (1.f - v * v * v)));
        const auto p = image.at(20 - i, y);
        EXPECT_NEAR(p.r, expectedGrey, 4) << "ring " << i;
        EXPECT_GT(static_cast<int>(p.r), previous) << "ring " << i << " is not lighter than the one inside it";
        previous = p.r;
    }
    EXPECT_EQ(image.at(20 - 8, y).r, 255) << "ring 8 should not be drawn";
    EXPECT_EQ(image.at(40, 40).r, 255) << "the inside stays clear";
}
} // namespace
