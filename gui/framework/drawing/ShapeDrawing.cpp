#include "gui/framework/drawing/ShapeDrawing.h"

#include <cmath>

namespace kq
{

namespace
{
constexpr float kStrokeFraction = 0.1f; // glyph stroke width, of the side
constexpr float kGlyphMargin = 0.275f;  // of the side
constexpr float kChevronDepth = 0.5f - kGlyphMargin;
constexpr float kShadowAlphaFloor = 0.01f;

struct GlyphPoint
{
    float x, y; // in units of the side
};

// Sub-paths of three points, or of two with the third unused (x < 0).
void strokeGlyph(NVGcontext* vg, const Rect& square, const GlyphPoint (*lines)[3], int count)
{
    const float s = square.width();
    nvgSave(vg);
    nvgTranslate(vg, square.x(), square.y());
    nvgStrokeWidth(vg, kStrokeFraction * s);
    nvgBeginPath(vg);
    for (int i = 0; i < count; ++i)
    {
        nvgMoveTo(vg, lines[i][0].x * s, lines[i][0].y * s);
        nvgLineTo(vg, lines[i][1].x * s, lines[i][1].y * s);
        if (lines[i][2].x >= 0.f) nvgLineTo(vg, lines[i][2].x * s, lines[i][2].y * s);
    }
    nvgStroke(vg);
    nvgRestore(vg);
}

// The chevron: x from (1 − d)/2 to 1 − (1 − d)/2, y from the margin to 1 − margin,
// its point at y = 0.5; shifted by dx.
constexpr float kChevronNear = (1.f - kChevronDepth) * 0.5f;
constexpr float kChevronFar = 1.f - kChevronNear;
} // namespace

void drawShadow(NVGcontext* vg, const Rect& r, int n, int cornerRadius, NVGcolor color, float alpha)
{
    if (n <= 0) return;
    // The interval [0, n] mapped onto [alpha, 0] through the curve 1 − (1 − t)³,
    // written out as alpha × (1 − i/n)³ so that a frame's shadow allocates nothing.
    const auto ringAlpha = [alpha, n](int i) {
        const float v = 1.f - static_cast<float>(i) / static_cast<float>(n);
        return alpha * v * v * v;
    };
    nvgStrokeWidth(vg, 1.f);
    for (int i = 0; i < n; ++i)
    {
        NVGcolor ring = color;
        ring.a = color.a * ringAlpha(i);
        if (!(ring.a >= kShadowAlphaFloor)) break;
        const Rect g = grow(r, static_cast<float>(i));
        nvgBeginPath(vg);
        nvgRoundedRect(vg, g.x(), g.y(), g.width(), g.height(), static_cast<float>(cornerRadius + i));
        nvgStrokeColor(vg, ring);
        nvgStroke(vg);
    }
}

void drawGlyphArrow(NVGcontext* vg, const Rect& square, bool pointingLeft)
{
    // The chevron moved by half the margin toward its point, and a shaft along y = 0.5.
    constexpr float shift = kGlyphMargin * 0.5f;
    static constexpr GlyphPoint left[2][3] = {
        {{kChevronFar - shift, kGlyphMargin}, {kChevronNear - shift, 0.5f}, {kChevronFar - shift, 1.f - kGlyphMargin}},
        {{0.25f, 0.5f}, {0.75f, 0.5f}, {-1.f, 0.f}},
    };
    static constexpr GlyphPoint right[2][3] = {
        {{kChevronNear + shift, kGlyphMargin}, {kChevronFar + shift, 0.5f}, {kChevronNear + shift, 1.f - kGlyphMargin}},
        {{0.75f, 0.5f}, {0.25f, 0.5f}, {-1.f, 0.f}},
    };
    strokeGlyph(vg, square, pointingLeft ? left : right, 2);
}

void drawGlyphTriangle(NVGcontext* vg, const Rect& square, bool pointingLeft)
{
    static constexpr GlyphPoint left[1][3] = {
        {{kChevronFar, kGlyphMargin}, {kChevronNear, 0.5f}, {kChevronFar, 1.f - kGlyphMargin}}};
    static constexpr GlyphPoint right[1][3] = {
        {{kChevronNear, kGlyphMargin}, {kChevronFar, 0.5f}, {kChevronNear, 1.f - kGlyphMargin}}};
    strokeGlyph(vg, square, pointingLeft ? left : right, 1);
}

void drawGlyphClose(NVGcontext* vg, const Rect& r)
{
    const Rect x = shrink(r, kGlyphMargin * r.width());
    nvgSave(vg);
    nvgStrokeWidth(vg, kStrokeFraction * r.width());
    nvgBeginPath(vg);
    nvgMoveTo(vg, x.left(), x.top());
    nvgLineTo(vg, x.right(), x.bottom());
    nvgMoveTo(vg, x.right(), x.top());
    nvgLineTo(vg, x.left(), x.bottom());
    nvgStroke(vg);
    nvgRestore(vg);
}

} // namespace kq
