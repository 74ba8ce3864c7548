#include "gui/framework/drawing/SVGDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"

using namespace kq;
using kq::test::PixelDrawingTest;
using kq::test::pixelNear;
using kq::test::RecordedCall;
using kq::test::RecordingNanoVG;
using kq::test::RGBA;

namespace
{
// A closed polygon as the cubic path the SVG reader makes of straight lines:
// control points at a third and two thirds of each side.
SVGPath polygon(std::initializer_list<std::pair<float, float>> corners, bool reversed = false)
{
    std::vector<std::pair<float, float>> c(corners);
    if (reversed) std::reverse(c.begin() + 1, c.end());
    SVGPath p;
    p.closed = true;
    p.bounds = {c[0].first, c[0].second, c[0].first, c[0].second};
    p.points = {c[0].first, c[0].second};
    for (size_t i = 0; i < c.size(); ++i)
    {
        const auto a = c[i];
        const auto b = c[(i + 1) % c.size()];
        for (float t : {1.f / 3.f, 2.f / 3.f, 1.f})
        {
            p.points.push_back(a.first + (b.first - a.first) * t);
            p.points.push_back(a.second + (b.second - a.second) * t);
        }
        p.bounds[0] = std::min(p.bounds[0], a.first);
        p.bounds[1] = std::min(p.bounds[1], a.second);
        p.bounds[2] = std::max(p.bounds[2], a.first);
        p.bounds[3] = std::max(p.bounds[3], a.second);
    }
    return p;
}

SVGPath square(float x, float y, float size, bool reversed = false)
{
    return polygon({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}, reversed);
}

// 0xAABBGGRR
constexpr uint32_t kRed = 0xff0000ff;
constexpr uint32_t kBlue = 0xffff0000;

SVGShape filledShape(std::vector<SVGPath> paths, uint32_t color = kRed)
{
    SVGShape s;
    s.fill.type = SVGPaintType::color;
    s.fill.color = color;
    s.paths = std::move(paths);
    return s;
}

SVGImage imageOf(std::vector<SVGShape> shapes, float size = 64.f)
{
    SVGImage image;
    image.width = size;
    image.height = size;
    image.shapes = std::move(shapes);
    return image;
}

TEST(LineIntersectionParameter, MeetsAtTheParameterAlongTheSecondLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vec2 a, b, c, d;
        float t; // NaN: parallel
    } cases[] = {
        {{0, 0}, {1, 0}, {5, -1}, {5, 3}, 0.25f},   // the x axis meets c→d a quarter along
        {{0, 0}, {1, 1}, {0, 4}, {4, 0}, 0.5f},     // diagonals cross in the middle
        {{0, 0}, {1, 0}, {2, 1}, {2, 2}, -1.f},     // behind c: negative
        {{0, 0}, {1, 0}, {0, 1}, {5, 1}, nan},      // parallel
        {{0, 0}, {1, 0}, {0, 0}, {5, 0}, nan},      // the same line
        {{0, 0}, {1, 0}, {0, 1}, {5, 1.0000001f}, nan}, // |den| below 1e-6
        {{0, 0}, {0, 0}, {1, 1}, {2, 3}, nan},      // a degenerate first line
    };
    for (const Case& k : cases)
    {
        const float t = lineIntersectionParameter(k.a, k.b, k.c, k.d);
        if (std::isnan(k.t))
            EXPECT_TRUE(std::isnan(t)) << t;
        else
            EXPECT_NEAR(t, k.t, 1e-6f);
    }
}

TEST(SVGPathWinding, InnerPathOfAHoleIsClockwiseDisjointPathsAreSolid)
{
    // A square with a square hole: the ray from the inner square's first corner
    // up and left crosses the outer square once.
    const SVGShape holed = filledShape({square(0, 0, 60), square(20, 20, 20)});
    EXPECT_EQ(svgPathWinding(holed, 0), NVG_CCW);
    EXPECT_EQ(svgPathWinding(holed, 1), NVG_CW);
    // Two disjoint squares: both solid.
    const SVGShape apart = filledShape({square(0, 0, 10), square(30, 30, 10)});
    EXPECT_EQ(svgPathWinding(apart, 0), NVG_CCW);
    EXPECT_EQ(svgPathWinding(apart, 1), NVG_CCW);
    // An island inside the hole: crossings 2 make it solid again.
    const SVGShape island = filledShape({square(0, 0, 60), square(10, 10, 40), square(25, 25, 10)});
    EXPECT_EQ(svgPathWinding(island, 1), NVG_CW);
    EXPECT_EQ(svgPathWinding(island, 2), NVG_CCW);
    // Paths with fewer than four points have no chords; a path without points is solid.
    SVGPath dot;
    dot.points = {30, 30};
    dot.bounds = {30, 30, 30, 30};
    const SVGShape tiny = filledShape({square(0, 0, 60), dot, SVGPath{}});
    EXPECT_EQ(svgPathWinding(tiny, 1), NVG_CW);
    EXPECT_EQ(svgPathWinding(tiny, 2), NVG_CCW);
    EXPECT_EQ(svgPathWinding(tiny, 7), NVG_CCW);
}

TEST(SVGPathWinding, ARayAlongAChordNeverCounts)
{
    // The inner path's ray (from (20, 20) towards (19, 19)) runs along the
    // diagonal chord of the outer triangle: parallel, so it does not count.
    const SVGShape s = filledShape({polygon({{0, 0}, {60, 60}, {60, 0}}), square(20, 20, 10)});
    EXPECT_EQ(svgPathWinding(s, 1), NVG_CCW);
}

TEST(DrawSVG, TintReplacesColourFillsAndMultipliesTheirAlpha)
{
    SVGShape colour = filledShape({square(0, 0, 10)}, 0x800000ffu); // red at alpha 128/255
    SVGShape gradient = filledShape({square(20, 0, 10)});
    gradient.fill.type = SVGPaintType::linearGradient;
    gradient.fill.gradient.stops = {{kRed, 0.f}, {kBlue, 1.f}};
    SVGShape stroked = filledShape({square(40, 0, 10)});
    stroked.fill.type = SVGPaintType::none;
    stroked.stroke.type = SVGPaintType::color;
    stroked.stroke.color = 0x800000ffu;
    stroked.strokeWidth = 3.f;
    const SVGImage image = imageOf({colour, gradient, stroked});
    const NVGcolor tint = nvgRGBAf(0.f, 1.f, 0.f, 0.8f);
    const float half = 128.f / 255.f;

    struct Case
    {
        std::optional<NVGcolor> tint;
        bool multiply;
        NVGcolor fill, gradientFill, stroke;
    } cases[] = {
        {tint, true, nvgRGBAf(0, 1, 0, 0.8f * half), nvgRGBAf(0, 1, 0, 0.8f), nvgRGBAf(0, 1, 0, 0.8f * half)},
        {tint, false, nvgRGBAf(0, 1, 0, 0.8f), nvgRGBAf(0, 1, 0, 0.8f), nvgRGBAf(0, 1, 0, 0.8f)},
        {std::nullopt, true, nvgRGBAf(1, 0, 0, half), nvgRGBAf(1, 0, 0, 1), nvgRGBAf(1, 0, 0, half)},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "tint " << k.tint.has_value() << " multiply " << k.multiply);
        RecordingNanoVG rec;
        drawSVG(rec.vg(), image, k.tint, k.multiply);
        const auto fills = rec.callsOf(RecordedCall::Kind::fill);
        const auto strokes = rec.callsOf(RecordedCall::Kind::stroke);
        ASSERT_EQ(fills.size(), 2u);
        ASSERT_EQ(strokes.size(), 1u);
        const auto expectColour = [](const NVGcolor& actual, const NVGcolor& expected) {
            EXPECT_NEAR(actual.r, expected.r, 1e-5f);
            EXPECT_NEAR(actual.g, expected.g, 1e-5f);
            EXPECT_NEAR(actual.b, expected.b, 1e-5f);
            EXPECT_NEAR(actual.a, expected.a, 1e-5f);
        };
        expectColour(fills[0].paint.innerColor, k.fill);
        expectColour(fills[1].paint.innerColor, k.gradientFill);
        expectColour(strokes[0].paint.innerColor, k.stroke);
        EXPECT_FLOAT_EQ(strokes[0].strokeWidth, 3.f);
    }
}

TEST(DrawSVG, HiddenShapesAreSkippedAndOpacityBecomesGlobalAlpha)
{
    SVGShape hidden = filledShape({square(0, 0, 10)});
    hidden.flags = 0;
    SVGShape faint = filledShape({square(0, 0, 10)});
    faint.opacity = 0.5f;
    SVGShape plain = filledShape({square(0, 0, 10)}, kBlue);
    RecordingNanoVG rec;
    nvgGlobalAlpha(rec.vg(), 1.f);
    drawSVG(rec.vg(), imageOf({hidden, faint, plain}));
    const auto fills = rec.callsOf(RecordedCall::Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_FLOAT_EQ(fills[0].paint.innerColor.a, 0.5f); // NanoVG multiplies the paint by the global alpha
    EXPECT_FLOAT_EQ(fills[1].paint.innerColor.a, 1.f);  // restored after the faint shape
    EXPECT_FLOAT_EQ(fills[1].paint.innerColor.b, 1.f);
}

TEST(DrawSVG, EmptyAndPointlessPathsDrawNothingHarmful)
{
    SVGShape empty = filledShape({});
    SVGShape onePoint = filledShape({SVGPath{{5.f, 5.f}, false, {5, 5, 5, 5}}});
    SVGShape odd = filledShape({SVGPath{{0, 0, 1, 1, 2, 2}, true, {0, 0, 2, 2}}}); // no whole segment
    RecordingNanoVG rec;
    drawSVG(rec.vg(), imageOf({empty, onePoint, odd}));
    drawSVG(rec.vg(), SVGImage{});
    for (const RecordedCall& c : rec.calls())
        for (const auto& p : c.paths)
            EXPECT_TRUE(p.fill.size() < 3 || c.kind != RecordedCall::Kind::fill);
}

class SVGPixels : public PixelDrawingTest
{
protected:
    static constexpr RGBA kWhite{255, 255, 255, 255};
    static constexpr RGBA kRedPixel{255, 0, 0, 255};
};

// A square with a square hole: the hole shows the background, the ring the fill,
// whichever direction the reader gave the inner path.
TEST_F(SVGPixels, HoleWindingShowsTheBackgroundInside)
{
    for (bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed ? "inner path reversed" : "inner path as the outer");
        const SVGImage image = imageOf({filledShape({square(4, 4, 56), square(20, 20, 24, reversed)})});
        const auto pixels = render(reversed ? "hole-reversed" : "hole", 64, 64, nvgRGBf(1, 1, 1),
                                   [&](NVGcontext* vg) { drawSVG(vg, image); });
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(pixelNear(pixels, 32, 32, kWhite, 0)) << "centre of the hole";
        EXPECT_TRUE(pixelNear(pixels, 24, 32, kWhite, 0));
        EXPECT_TRUE(pixelNear(pixels, 12, 32, kRedPixel, 0)) << "ring";
        EXPECT_TRUE(pixelNear(pixels, 50, 50, kRedPixel, 0)) << "ring";
        EXPECT_TRUE(pixelNear(pixels, 1, 1, kWhite, 0)) << "outside";
    }
}

TEST_F(SVGPixels, DisjointPathsOfOneShapeAreBothFilled)
{
    const SVGImage image = imageOf({filledShape({square(4, 4, 20), square(36, 36, 20, true)})});
    const auto pixels = render("disjoint", 64, 64, nvgRGBf(1, 1, 1), [&](NVGcontext* vg) { drawSVG(vg, image); });
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(pixelNear(pixels, 14, 14, kRedPixel, 0));
    EXPECT_TRUE(pixelNear(pixels, 46, 46, kRedPixel, 0));
    EXPECT_TRUE(pixelNear(pixels, 30, 30, kWhite, 0));
}

// A linear gradient from red at y = 0 to blue at y = 64 in image space: the
// gradient transform maps image y to 0..1.
TEST_F(SVGPixels, LinearGradientChangesColourAlongItsAxis)
{
    SVGShape s = filledShape({square(0, 0, 64)});
    s.fill.type = SVGPaintType::linearGradient;
    s.fill.gradient.stops = {{kRed, 0.f}, {kBlue, 1.f}};
    s.fill.gradient.transform = {1.f, 0.f, 0.f, 1.f / 64.f, 0.f, 0.f};
    const SVGImage image = imageOf({s});
    const auto pixels = render("linear", 64, 64, nvgRGBf(1, 1, 1), [&](NVGcontext* vg) { drawSVG(vg, image); });
    ASSERT_FALSE(pixels.empty());
    int previousRed = 256;
    for (int y = 2; y < 64; y += 8)
    {
        const RGBA p = pixels.at(32, y);
        const float t = (y + 0.5f) / 64.f;
        EXPECT_NEAR(p.r, 255.f * (1.f - t), 3.f) << "y " << y;
        EXPECT_NEAR(p.b, 255.f * t, 3.f) << "y " << y;
        EXPECT_EQ(p.g, 0) << "y " << y;
        EXPECT_LT(p.r, previousRed);
        previousRed = p.r;
        // Constant across the axis.
        EXPECT_LE(kq::test::channelDistance(p, pixels.at(4, y)), 1) << "y " << y;
    }
}

// A radial gradient round (32, 32): NanoVG's outer radius is 160 px whatever
// the gradient's own radius, so the colour changes slowly outwards.
TEST_F(SVGPixels, RadialGradientChangesColourOutwards)
{
    SVGShape s = filledShape({square(0, 0, 64)});
    s.fill.type = SVGPaintType::radialGradient;
    s.fill.gradient.stops = {{kRed, 0.f}, {kBlue, 1.f}};
    // Image space to gradient space: centre (32, 32), radius 32.
    s.fill.gradient.transform = {1.f / 32.f, 0.f, 0.f, 1.f / 32.f, -1.f, -1.f};
    const SVGImage image = imageOf({s});
    const auto pixels = render("radial", 64, 64, nvgRGBf(1, 1, 1), [&](NVGcontext* vg) { drawSVG(vg, image); });
    ASSERT_FALSE(pixels.empty());
    const RGBA centre = pixels.at(32, 32);
    const RGBA corner = pixels.at(1, 1);
    EXPECT_GT(centre.r, 245);
    EXPECT_LT(centre.b, 10);
    EXPECT_LT(corner.r, centre.r - 40);
    EXPECT_GT(corner.b, centre.b + 40);
    // Equal distances from the centre, equal colours.
    EXPECT_LE(kq::test::channelDistance(pixels.at(32, 4), pixels.at(4, 32)), 1);
}

// With multiply-alpha, a half-transparent red fill under an opaque green tint
// is green at half alpha over the white background.
TEST_F(SVGPixels, TintWithMultipliedAlpha)
{
    const SVGImage image = imageOf({filledShape({square(0, 0, 32)}, 0x800000ffu)});
    const auto pixels = render("tint", 32, 32, nvgRGBf(1, 1, 1), [&](NVGcontext* vg) {
        drawSVG(vg, image, nvgRGBAf(0, 1, 0, 1), true);
    });
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(pixelNear(pixels, 16, 16, RGBA{127, 255, 127, 255}, 2));
    const auto plain = render("tint-plain", 32, 32, nvgRGBf(1, 1, 1), [&](NVGcontext* vg) {
        drawSVG(vg, image, nvgRGBAf(0, 1, 0, 1), false);
    });
    EXPECT_TRUE(pixelNear(plain, 16, 16, RGBA{0, 255, 0, 255}, 0));
}
} // namespace
