/*
 * Tests the popup pointer: the side helpers oppositePopupSide and popupSideDirectionX, and
 * popupPointerGeometry, which picks an attachment point on the popup's edge and a tail vector for
 * a target. They also test drawPopupPointer, which strokes a cubic Bézier from the target to that
 * point. RecordingNanoVG captures the strokes and fills that drawing produces, and these are
 * compared against a reference curve built with bezier and measured with distanceToLine. The same
 * curve is checked pixel by pixel through real rendering with the PixelDrawingTest fixture, and
 * RestoreDrawingState is checked to bring back the transform when its scope ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/popups/PopupPointer.h"
#include "gui/framework/popups/RestoreDrawingState.h"
#include "nanovg.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;

namespace
{
void expectVec(Vec2 v, float x, float y, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x(), x, tolerance);
    EXPECT_NEAR(v.y(), y, tolerance);
}

// Two points count as equal when their Euclidean distance is below 1e-3.
bool near(Vec2 a, Vec2 b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-3f; }

// The stroke runs between the two points (NanoVG may reverse a path's order).
void expectEnds(const std::vector<Vec2>& line, Vec2 p, Vec2 q)
{
    // If this assertion fails, only this helper returns, and the calling test goes on.
    ASSERT_GE(line.size(), 2u);
    const Vec2 a = line.front(), b = line.back();
    EXPECT_TRUE((near(a, p) && near(b, q)) || (near(a, q) && near(b, p)))
        << "ends (" << a.x() << ", " << a.y() << ") and (" << b.x() << ", " << b.y() << ")";
}

// A NanoVG context whose back end records what it is asked to draw instead of
// drawing: every stroke with its colour, width and the centre line of its
// vertices, and the number of fills.
class RecordingNanoVG
{
public:
    struct Stroke
    {
        NVGcolor colour;
        float width;
        std::vector<Vec2> centre; // midpoints of the left/right vertex pairs
    };

    RecordingNanoVG()
    {
        // Value-initialising the parameters leaves every field not set below at zero.
        NVGparams p{};
        p.userPtr = this;
        p.edgeAntiAlias = 0; // plain vertex pairs along the line
        p.renderCreate = [](void*, void*) { return 1; };
        // Texture ids count up from 1, so every id is non-zero.
        p.renderCreateTexture = [](void* u, int, int, int, int, const unsigned char*)
        { return ++static_cast<RecordingNanoVG*>(u)->mTextures; };
        p.renderDeleteTexture = [](void*, int) { return 1; };
        p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
        p.renderGetTextureSize = [](void*, int, int* w, int* h)
        {
            *w = *h = 512;
            return 1;
        };
        p.renderViewport = [](void*, float, float, float) {};
        p.renderCancel = [](void*) {};
        p.renderFlush = [](void*) {};
        p.renderFill = [](void* u, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float,
                          const float*, const NVGpath*, int) { ++static_cast<RecordingNanoVG*>(u)->fills; };
        // Only the paint's inner colour and the stroke width are kept. The vertices come in
        // left/right pairs, and each pair's midpoint is a point on the path.
        p.renderStroke = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*,
                            float, float width, const NVGpath* paths, int npaths)
        {
            Stroke s{paint->innerColor, width, {}};
            for (int i = 0; i < npaths; ++i)
                for (int v = 0; v + 1 < paths[i].nstroke; v += 2)
                {
                    const NVGvertex& a = paths[i].stroke[v];
                    const NVGvertex& b = paths[i].stroke[v + 1];
                    s.centre.emplace_back((a.x + b.x) / 2, (a.y + b.y) / 2);
                }
            static_cast<RecordingNanoVG*>(u)->strokes.push_back(s);
        };
        p.renderTriangles = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*,
                               const NVGvertex*, int, float) {};
        p.renderDelete = [](void*) {};
        vg = nvgCreateInternal(&p, nullptr);
        // A frame must be begun before drawing calls. At 800 × 600 with pixel ratio 1, user units
        // are pixels.
        if (vg) nvgBeginFrame(vg, 800.f, 600.f, 1.f);
    }
    ~RecordingNanoVG()
    {
        if (vg) nvgDeleteInternal(vg);
    }

    NVGcontext* vg = nullptr;
    std::vector<Stroke> strokes;
    int fills = 0;

private:
    int mTextures = 0;
};

// Cubic Bernstein form: t = 0 gives p0 and t = 1 gives p3.
Vec2 bezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t)
{
    const float a = (1 - t) * (1 - t) * (1 - t), b = 3 * (1 - t) * (1 - t) * t,
                c = 3 * (1 - t) * t * t, d = t * t * t;
    return {a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(),
            a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y()};
}

// Distance from a point to a polyline.
float distanceToLine(Vec2 p, const std::vector<Vec2>& line)
{
    // A line with fewer than two points has no segment, so the result stays infinite.
    float best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i)
    {
        const float ax = line[i].x(), ay = line[i].y();
        const float dx = line[i + 1].x() - ax, dy = line[i + 1].y() - ay;
        const float len2 = dx * dx + dy * dy;
        // The point is projected onto the segment and the parameter clamped to the segment. A
        // zero-length segment measures from its start.
        float t = len2 > 0 ? ((p.x() - ax) * dx + (p.y() - ay) * dy) / len2 : 0.f;
        t = std::fmax(0.f, std::fmin(1.f, t));
        best = std::fmin(best, std::hypot(p.x() - (ax + t * dx), p.y() - (ay + t * dy)));
    }
    return best;
}

DrawContext contextFor(NVGcontext* vg, float pixelsPerUnit)
{
    DrawContext dc;
    dc.vg = vg;
    dc.coordinates.pixelsPerGridUnit = pixelsPerUnit;
    return dc;
}
} // namespace

TEST(PopupSides, OppositeAndHorizontalDirection)
{
    EXPECT_EQ(oppositePopupSide("left"_sym), "right"_sym);
    EXPECT_EQ(oppositePopupSide("right"_sym), "left"_sym);
    EXPECT_EQ(oppositePopupSide("top"_sym), "bottom"_sym);
    EXPECT_EQ(oppositePopupSide("bottom"_sym), "top"_sym);
    // An unknown side or an empty one has no opposite and yields the empty symbol.
    EXPECT_EQ(oppositePopupSide("middle"_sym), Symbol());
    EXPECT_EQ(oppositePopupSide(Symbol()), Symbol());
    EXPECT_STREQ(oppositePopupSide("top"_sym).getText().getText(), "bottom");

    struct Case
    {
        const char* side;
        float x, expected;
    };
    // "right" always gives -1 and "left" always +1. "bottom" follows the sign of x, "top" the
    // reversed sign, zero x gives 0, and any other side gives 0. For example, ("top", 2) gives -1,
    // and y (7) never matters.
    const Case cases[] = {{"right", 5.f, -1.f}, {"right", -5.f, -1.f}, {"left", 0.f, 1.f},
                          {"bottom", 2.f, 1.f}, {"bottom", -2.f, -1.f}, {"bottom", 0.f, 0.f},
                          {"top", 2.f, -1.f},   {"top", -2.f, 1.f},    {"top", 0.f, 0.f},
                          {"middle", 2.f, 0.f}};
    for (const Case& c : cases)
        EXPECT_EQ(popupSideDirectionX(Symbol(c.side), Vec2(c.x, 7.f)), c.expected)
            << c.side << " " << c.x;
}

TEST(PopupPointerGeometry, EdgeAttachmentAndTail)
{
    const Rect popup(100.f, 100.f, 200.f, 80.f); // centre (200, 140)
    struct Case
    {
        const char* name;
        Symbol side;
        Vec2 target;
        float ax, ay, tx, ty; // attachment and tail
    };
    // The expected tails are written for u = 64. |d| is the distance from the attachment point to
    // the target along the axis across the chosen edge; for example, "side top" gives 300 - 180 =
    // 120.
    const float u = 64.f; // tail = |d| × 0.33 + 8
    const Case cases[] = {
        // Below its target: the pointer leaves the top edge and its tail points up.
        {"side bottom", "bottom"_sym, Vec2(200.f, 40.f), 200.f, 100.f, 0.f, -(60 * 0.33f + 8)},
        {"side top", "top"_sym, Vec2(150.f, 300.f), 200.f, 180.f, 0.f, 120 * 0.33f + 8},
        {"side left", "left"_sym, Vec2(400.f, 0.f), 300.f, 140.f, 100 * 0.33f + 8, 0.f},
        {"side right", "right"_sym, Vec2(40.f, 140.f), 100.f, 140.f, -(60 * 0.33f + 8), 0.f},
        // The side is given even when the target lies elsewhere: |d| counts.
        {"side right, target right", "right"_sym, Vec2(160.f, 140.f), 100.f, 140.f,
         -(60 * 0.33f + 8), 0.f},
        {"empty, target above", Symbol(), Vec2(200.f, 0.f), 200.f, 100.f, 0.f, -(100 * 0.33f + 8)},
        {"empty, target left", Symbol(), Vec2(0.f, 150.f), 100.f, 140.f, -(100 * 0.33f + 8), 0.f},
        {"empty, target right", "middle"_sym, Vec2(500.f, 150.f), 300.f, 140.f,
         200 * 0.33f + 8, 0.f},
        {"empty, target below", Symbol(), Vec2(210.f, 400.f), 200.f, 180.f, 0.f, 220 * 0.33f + 8},
        {"target at the centre", Symbol(), Vec2(200.f, 140.f), 200.f, 180.f, 0.f, 40 * 0.33f + 8},
        {"diagonal tie goes vertical", Symbol(), Vec2(150.f, 90.f), 200.f, 100.f, 0.f,
         -(10 * 0.33f + 8)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vec2 attachment, tail;
        popupPointerGeometry(c.side, c.target, popup, u, attachment, tail);
        expectVec(attachment, c.ax, c.ay);
        expectVec(tail, c.tx, c.ty);
    }
}

// The drawn pointer: one stroke, no fill, from the target to the attachment
// point along the curve with controls target - tail and attachment + tail,
// width (whole pixels per unit) × 2 / 64, alpha times opacity.
TEST(PopupPointerDrawing, StrokesTheCurveFromTheTarget)
{
    RecordingNanoVG rec;
    ASSERT_NE(rec.vg, nullptr);
    const Rect popup(100.f, 100.f, 200.f, 80.f);
    const Vec2 target(40.f, 60.f);
    // With 63.9 pixels per unit, the whole-pixel unit is 63, so the width is 63 × 2 / 64 =
    // 1.96875. The alpha is 0.8 × opacity 0.5 = 0.4.
    drawPopupPointer(contextFor(rec.vg, 63.9f), Vec4(0.2f, 0.4f, 0.6f, 0.8f), 0.5f, target, popup,
                     "right"_sym, "bottom"_sym, 1.f);
    ASSERT_EQ(rec.strokes.size(), 1u);
    EXPECT_EQ(rec.fills, 0);
    const auto& s = rec.strokes[0];
    EXPECT_FLOAT_EQ(s.width, 63.f * 2.f / 64.f);
    EXPECT_FLOAT_EQ(s.colour.r, 0.2f);
    EXPECT_FLOAT_EQ(s.colour.g, 0.4f);
    EXPECT_FLOAT_EQ(s.colour.b, 0.6f);
    EXPECT_FLOAT_EQ(s.colour.a, 0.4f);

    // The reference geometry uses the whole-pixel unit 63 that the width shows.
    const PopupPointerGeometry g = popupPointerGeometry("right"_sym, target, popup, 63.f);
    // At least three centre points show that the stroke was flattened from a curve, not drawn as
    // one segment.
    ASSERT_GE(s.centre.size(), 3u);
    expectEnds(s.centre, target, g.attachment);
    const Vec2 c1(target.x() - g.tail.x(), target.y() - g.tail.y());
    const Vec2 c2(g.attachment.x() + g.tail.x(), g.attachment.y() + g.tail.y());
    for (float t : {0.25f, 0.5f, 0.75f})
        EXPECT_LT(distanceToLine(bezier(target, c1, c2, g.attachment, t), s.centre), 0.3f) << t;
}

// While the blend is below 1 the attachment point (and tail) move from side
// B's toward side A's.
TEST(PopupPointerDrawing, BlendsBetweenTwoSides)
{
    const Rect popup(100.f, 100.f, 200.f, 80.f);
    const Vec2 target(200.f, 20.f);
    const auto a = popupPointerGeometry("bottom"_sym, target, popup, 32.f); // top edge
    const auto b = popupPointerGeometry("left"_sym, target, popup, 32.f);   // right edge
    struct Case
    {
        float blend;
        Vec2 end;
    };
    // A blend of 0 ends at side B's point, and 1 and 2 both end at side A's, so blends above 1 act
    // as 1. A blend of 0.5 lands halfway, so the move is linear.
    for (const Case& c : {Case{0.f, b.attachment}, Case{1.f, a.attachment}, Case{2.f, a.attachment},
                         Case{0.5f, Vec2((a.attachment.x() + b.attachment.x()) / 2,
                                         (a.attachment.y() + b.attachment.y()) / 2)}})
    {
        SCOPED_TRACE(c.blend);
        // A fresh recorder per case means the stroke count covers this draw only.
        RecordingNanoVG rec;
        drawPopupPointer(contextFor(rec.vg, 32.f), Vec4(1, 1, 1, 1), 1.f, target, popup,
                         "bottom"_sym, "left"_sym, c.blend);
        ASSERT_EQ(rec.strokes.size(), 1u);
        expectEnds(rec.strokes[0].centre, target, c.end);
    }
}

TEST(PopupPointerDrawing, NoContextDrawsNothing)
{
    // A default DrawContext has no NanoVG context. The test passes when neither call does
    // anything, including crashing.
    drawPopupPointer(DrawContext{}, Vec4(1, 1, 1, 1), 1.f, Vec2(0, 0), Rect(0, 0, 1, 1),
                     "top"_sym, "top"_sym, 1.f);
    restoreDrawingState(nullptr);
}

TEST(RestoreDrawingState, RestoresOnScopeExit)
{
    RecordingNanoVG rec;
    float before[6], inside[6], after[6];
    // The transform is a six-float affine matrix, and index 4 is the x translation.
    nvgCurrentTransform(rec.vg, before);
    {
        // The explicit save gives the guard a saved state to return to.
        nvgSave(rec.vg);
        RestoreDrawingState restore(rec.vg);
        nvgTranslate(rec.vg, 10.f, 20.f);
        nvgCurrentTransform(rec.vg, inside);
    }
    nvgCurrentTransform(rec.vg, after);
    EXPECT_EQ(inside[4], 10.f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(after[i], before[i]);
}

// Read back from real NanoVG on OpenGL: the pointer is a line of its colour
// along the curve, and nothing else is painted (no fill between the curve and
// the popup, nothing at the popup's edge beyond the stroke).
class PopupPointerPixels : public kq::test::PixelDrawingTest
{
};

TEST_F(PopupPointerPixels, ColourAlongTheCurveAndNowhereElse)
{
    const Rect popup(100.f, 60.f, 80.f, 60.f);
    const Vec2 target(20.f, 30.f);
    const float unit = 96.f; // stroke width 96 × 2 / 64 = 3 pixels
    for (float opacity : {1.f, 0.5f})
    {
        SCOPED_TRACE(opacity);
        // Each opacity renders under its own name into a 200 × 160 image on white paper.
        const auto image = render(opacity == 1.f ? "pointer" : "pointer-half", 200, 160,
                                  nvgRGBf(1, 1, 1), [&](NVGcontext* vg) {
                                      drawPopupPointer(contextFor(vg, unit), Vec4(1, 0, 0, 1), opacity,
                                                       target, popup, "right"_sym, "right"_sym, 1.f);
                                  });
        ASSERT_FALSE(image.empty());

        // The popup lies right of its target: the curve ends at the middle of its left edge.
        const PopupPointerGeometry g = popupPointerGeometry("right"_sym, target, popup, unit);
        const Vec2 c1(target.x() - g.tail.x(), target.y() - g.tail.y());
        const Vec2 c2(g.attachment.x() + g.tail.x(), g.attachment.y() + g.tail.y());
        std::vector<Vec2> curve;
        for (int i = 0; i <= 400; ++i)
            curve.push_back(bezier(target, c1, c2, g.attachment, i / 400.f));

        // Red over white at the given opacity.
        const int fade = static_cast<int>(std::lround(255.f * (1.f - opacity)));
        const kq::test::RGBA line{255, static_cast<uint8_t>(fade), static_cast<uint8_t>(fade), 255};
        const kq::test::RGBA paper{255, 255, 255, 255};
        int onLine = 0, clear = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
            {
                // Distances are measured from pixel centres.
                const float d = distanceToLine(Vec2(x + 0.5f, y + 0.5f), curve);
                // The centre line of a 3-pixel stroke (away from its round-off ends).
                const bool inside = d < 0.75f && std::hypot(x + 0.5f - target.x(), y + 0.5f - target.y()) > 2.f &&
                                    std::hypot(x + 0.5f - g.attachment.x(), y + 0.5f - g.attachment.y()) > 2.f;
                if (inside)
                {
                    ++onLine;
                    // Line pixels may differ from the expected colour by 24 to allow for
                    // antialiasing.
                    EXPECT_TRUE(kq::test::pixelNear(image, x, y, line, 24)) << x << ", " << y;
                }
                else if (d > 3.f)
                {
                    // Pixels between 0.75 and 3 from the curve are the antialiased edge and are
                    // not checked. Pixels farther out must be exactly the paper colour.
                    ++clear;
                    EXPECT_TRUE(kq::test::pixelNear(image, x, y, paper, 0)) << x << ", " << y;
                }
                // Returning ends the whole test, including the second opacity.
                if (HasFailure()) return; // one report is enough
            }
        // These counts show that the checks really ran over many pixels: more than 100 on the
        // line, and more than 20000 of the 32000 clear.
        EXPECT_GT(onLine, 100);
        EXPECT_GT(clear, 20000);
    }
}
