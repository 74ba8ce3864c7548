// What the Patcher draws: the strip, the cords with their arrowheads, the
// glow and end marks of the selected cords, and the marquee.
#include "product/panels/patcher/Patcher.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

namespace
{
// The height of an equilateral triangle of side s is s times this over 2; the arrowheads below use
// it to place their base and centroid.
const float kRoot3 = std::sqrt(3.f);

// Any float array counts as a colour here; its length is not checked at this point.
bool isColor(const kq::Value& v)
{
    return v.getType() == kq::Value::kFloatArray;
}

// A float array's first four floats; a text naming a colour the theme holds;
// otherwise nothing.
bool resolveColor(const kq::Value& v, const kq::DrawContext& dc, kq::Vec4& out)
{
    // The value itself is tried first. A text is looked up in the theme by the hash of its bytes,
    // and only when the context carries drawing properties. A themed entry that is not a float
    // array leaves the colour unresolved.
    const kq::Value* c = nullptr;
    if (isColor(v))
        c = &v;
    else if (v.getType() == kq::Value::kText && dc.drawingProperties)
    {
        const kq::Text name = v.getTextValue();
        const kq::Value& themed =
            dc.drawingProperties->valueAt(kq::Path::hashOnly(name.getText(), name.lengthInBytes()));
        if (isColor(themed)) c = &themed;
    }
    if (!c) return false;
    const NVGcolor n = kq::colorFromValue(*c);
    out = kq::Vec4(n.r, n.g, n.b, n.a);
    return true;
}

NVGcolor toNVG(const kq::Vec4& c)
{
    return nvgRGBAf(c.r(), c.g(), c.b(), c.a());
}

// An equilateral triangle of side s whose centroid is c, its tip pointing down
// (towards larger y) or up.
void arrowPath(NVGcontext* vg, kq::Vec2 c, float s, bool down)
{
    // The centroid lies h/3 from the base, so the base sits at c.y - dir·h/3 and the tip 2h/3
    // beyond c. For s = 6 pointing down, h ≈ 5.20, the base is 1.73 above c and the tip 3.46 below
    // it.
    const float h = s * kRoot3 / 2.f;
    const float dir = down ? 1.f : -1.f;
    const float baseY = c.y() - dir * h / 3.f;
    nvgBeginPath(vg);
    nvgMoveTo(vg, c.x() - s / 2.f, baseY);
    nvgLineTo(vg, c.x() + s / 2.f, baseY);
    nvgLineTo(vg, c.x(), baseY + dir * h);
    nvgClosePath(vg);
}

// Two open diagonals of a square with the given side, centred on c; the path is meant to be
// stroked, not filled.
void crossPath(NVGcontext* vg, kq::Vec2 c, float side)
{
    const float d = side / 2.f;
    nvgBeginPath(vg);
    nvgMoveTo(vg, c.x() - d, c.y() - d);
    nvgLineTo(vg, c.x() + d, c.y() + d);
    nvgMoveTo(vg, c.x() - d, c.y() + d);
    nvgLineTo(vg, c.x() + d, c.y() - d);
}

float distance(kq::Vec2 a, kq::Vec2 b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// The last point lies lower on screen than the one before it.
bool endPointsDown(const std::vector<kq::Vec2>& points)
{
    // Fewer than two points count as down; equal y values count as up.
    const size_t n = points.size();
    return n < 2 || points[n - 1].y() > points[n - 2].y();
}
} // namespace

void Patcher::updateCordColors(const kq::DrawContext& context)
{
    // The cord's colour comes from its input jack's "cord_color", then its "color", and otherwise
    // mid grey. A cord whose input jack lookup gives null keeps the colour it already had.
    for (auto& c : cords)
    {
        const kq::Widget* jack = inputJack(c->input);
        if (!jack) continue;
        if (!resolveColor(jack->valueAt("cord_color"), context, c->color) &&
            !resolveColor(jack->valueAt("color"), context, c->color))
            c->color = kq::Vec4(0.5f, 0.5f, 0.5f, 1.f);
    }
}

namespace
{
// Maps local grid units to pixels: each coordinate is scaled by p, then shifted by the sub-pixel
// origin.
struct PixelMap
{
    float p;
    kq::Vec2 origin;
    kq::Vec2 operator()(kq::Vec2 v) const
    {
        return {v.x() * p + origin.x(), v.y() * p + origin.y()};
    }
};

// The fraction of a pixel by which the Patcher's corner lies past the whole
// pixel the view translated to.
PixelMap pixelMapOf(const kq::DrawContext& dc, const kq::Widget& w)
{
    // Example: bounds x 2.5, 24 pixels per unit and a view origin x of 10.3 give 70.3, so origin.x
    // is 0.3. Truncation goes toward zero, so a negative position gives a negative fraction.
    const kq::Rect b = kq::Widget::getBoundsProperty(w);
    const float p = dc.coordinates.pixelsPerGridUnit;
    const float x = b.x() * p + dc.coordinates.pixelOrigin.x();
    const float y = b.y() * p + dc.coordinates.pixelOrigin.y();
    return {p, {x - std::trunc(x), y - std::trunc(y)}};
}

NVGcolor cordColor(const PatchCord& c)
{
    const kq::Vec4& k = c.color;
    // Unselected cords are dimmed to three quarters, and their alpha is lifted to 0.75a + 0.25, so
    // even a fully transparent colour draws at alpha 0.25.
    if (c.selected) return toNVG(k);
    return nvgRGBAf(0.75f * k.r(), 0.75f * k.g(), 0.75f * k.b(), 0.75f * k.a() + 0.25f);
}

kq::Vec2 rectCenter(const PixelMap& px, const kq::Rect& r)
{
    return px(r.center());
}
} // namespace

void Patcher::strokeCordPath(const kq::DrawContext& context,
                             const std::vector<kq::Vec2>& points) const
{
    // Paths with fewer than four points stroke nothing, although drawCord still puts an arrowhead
    // on a three-point cord.
    if (points.size() < 4) return;
    NVGcontext* vg = context.vg;
    const PixelMap px = pixelMapOf(context, *this);
    const float p = context.coordinates.pixelsPerGridUnit;
    nvgBeginPath(vg);
    const kq::Vec2 first = px(points.front());
    nvgMoveTo(vg, first.x(), first.y());
    // Each interior point becomes a rounded corner. The line stops rho before the corner, then an
    // arc turns toward the next point. rho is capped at p/16 and at half of each adjacent segment,
    // so neighbouring arcs cannot overlap. Example: p = 32 and segments of 10 and 40 px give rho =
    // 2 and t = 0.8. A zero-length segment gives rho 0, which draws a plain line and avoids
    // dividing by zero.
    for (size_t i = 1; i + 1 < points.size(); ++i)
    {
        const kq::Vec2 a = px(points[i - 1]), b = px(points[i]), c = px(points[i + 1]);
        const float in = distance(a, b), outLength = distance(b, c);
        const float rho = std::min({p / 16.f, in / 2.f, outLength / 2.f});
        if (rho > 0.f)
        {
            const float t = (in - rho) / in;
            nvgLineTo(vg, a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
            nvgArcTo(vg, b.x(), b.y(), c.x(), c.y(), rho);
        }
        else
            nvgLineTo(vg, b.x(), b.y());
    }
    const kq::Vec2 last = px(points.back());
    nvgLineTo(vg, last.x(), last.y());
    nvgStroke(vg);
}

void Patcher::drawCord(const kq::DrawContext& context, const PatchCord& cord) const
{
    // Only unique cords are drawn. u is the whole-pixel scale, and strokes are u/24 wide.
    if (!cord.unique) return;
    NVGcontext* vg = context.vg;
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    const NVGcolor c = cordColor(cord);
    nvgStrokeColor(vg, c);
    nvgStrokeWidth(vg, u / 24.f);
    strokeCordPath(context, cord.points);
    if (cord.points.size() > 2)
    {
        const PixelMap px = pixelMapOf(context, *this);
        const float s = u / 6.f;
        const bool down = endPointsDown(cord.points);
        const kq::Vec2 base = px(cord.points.back());
        // Shifting the centroid by s·√3/6 (that is h/3) puts the triangle's base exactly on the
        // cord's last point, with the tip pointing past it.
        arrowPath(vg, {base.x(), base.y() + (down ? 1.f : -1.f) * s * kRoot3 / 6.f}, s, down);
        nvgFillColor(vg, c);
        nvgFill(vg);
    }
}

void Patcher::drawCordEnds(const kq::DrawContext& context, const PatchCord& cord) const
{
    // A plugged input end is a filled circle whose diameter is the end rectangle's width in
    // pixels. An unplugged input end is a cross at half alpha on the first point.
    if (!cord.unique) return;
    NVGcontext* vg = context.vg;
    const PixelMap px = pixelMapOf(context, *this);
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    const NVGcolor c = cordColor(cord);
    NVGcolor faint = c;
    faint.a /= 2.f;
    const bool down = endPointsDown(cord.points);

    if (cord.input >= 0)
    {
        const kq::Vec2 m = rectCenter(px, cord.inputEndRect);
        nvgBeginPath(vg);
        nvgCircle(vg, m.x(), m.y(), cord.inputEndRect.width() * px.p / 2.f);
        nvgFillColor(vg, c);
        nvgFill(vg);
    }
    else if (!cord.points.empty())
    {
        crossPath(vg, px(cord.points.front()), u / 4.f);
        nvgStrokeColor(vg, faint);
        nvgStrokeWidth(vg, u / 24.f);
        nvgStroke(vg);
    }

    // A plugged output end is an arrowhead whose centroid is shifted by s·√3/8 from the
    // rectangle's centre. An unplugged output end is a faint cross on the last point.
    if (cord.output >= 0)
    {
        const float s = u / 6.f;
        const kq::Vec2 m = rectCenter(px, cord.outputEndRect);
        arrowPath(vg, {m.x(), m.y() + (down ? 1.f : -1.f) * s * kRoot3 / 8.f}, s, down);
        nvgFillColor(vg, c);
        nvgFill(vg);
    }
    else if (!cord.points.empty())
    {
        crossPath(vg, px(cord.points.back()), u / 4.f);
        nvgStrokeColor(vg, faint);
        nvgStrokeWidth(vg, u / 24.f);
        nvgStroke(vg);
    }
}

void Patcher::drawCordEndGlow(const kq::DrawContext& context, const PatchCord& cord) const
{
    NVGcontext* vg = context.vg;
    const PixelMap px = pixelMapOf(context, *this);
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    // Stacks n = max(1, u/32) layers, each at alpha 0.5^n (never below 0.008). Example: u = 96
    // gives n = 3 at alpha 0.125 each. Each layer grows circles by 2 px of radius and arrows by 4
    // px of side, while the arrow centre keeps the base-size offset.
    const int n = static_cast<int>(std::max(1.f, u / 32.f));
    const NVGcolor glow = kq::withAlpha(kq::themeColor(context, "shadow"),
                                        std::max(std::pow(0.5f, static_cast<float>(n)), 0.008f));
    const bool down = endPointsDown(cord.points);
    nvgFillColor(vg, glow);
    for (int k = 0; k < n; ++k)
    {
        if (cord.input >= 0)
        {
            const kq::Vec2 m = rectCenter(px, cord.inputEndRect);
            nvgBeginPath(vg);
            nvgCircle(vg, m.x(), m.y(), cord.inputEndRect.width() * px.p / 2.f + 2.f * k);
            nvgFill(vg);
        }
        if (cord.output >= 0)
        {
            const float s = u / 6.f + 4.f * k;
            const kq::Vec2 m = rectCenter(px, cord.outputEndRect);
            arrowPath(vg, {m.x(), m.y() + (down ? 1.f : -1.f) * (u / 6.f) * kRoot3 / 8.f}, s, down);
            nvgFill(vg);
        }
    }
}

// Paints the background, then the unselected cords, then halos for the selected ones, then the
// selected cords and their ends on top, and finally the marquee. Painting in this order keeps
// selected cords above the rest.
void Patcher::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    updateCordColors(context);
    const float p = context.coordinates.pixelsPerGridUnit;
    const float u = std::trunc(p);
    const kq::Rect b = getBoundsProperty(*this);

    nvgBeginPath(vg);
    // The background is sized in whole pixels and starts at the context's origin.
    nvgRect(vg, 0.f, 0.f, std::trunc(b.width() * p), std::trunc(b.height() * p));
    nvgFillColor(vg, kq::getColorProperty(*this, kq::Path::hashOnly("color"), context,
                                          kq::themeColor(context, "panel_bg")));
    nvgFill(vg);

    // Iterating in reverse draws the front cord last, because cords are stored front first.
    for (auto it = cords.rbegin(); it != cords.rend(); ++it)
        if (!(*it)->selected) drawCord(context, **it);

    const NVGcolor shadow = kq::themeColor(context, "shadow");
    for (auto it = cords.rbegin(); it != cords.rend(); ++it)
    {
        const PatchCord& c = **it;
        if (!c.selected || !c.unique) continue;
        // The halo is n = max(1, u/24) strokes, each 2 px wider than the last, at twice the glow
        // alpha. Example: u = 48 gives n = 2, alpha 0.5, and stroke widths of 4 and 6 px.
        const int n = static_cast<int>(std::max(1.f, u / 24.f));
        nvgStrokeColor(
            vg,
            kq::withAlpha(shadow, 2.f * std::max(std::pow(0.5f, static_cast<float>(n)), 0.008f)));
        for (int k = 0; k < n; ++k)
        {
            nvgStrokeWidth(vg, u / 24.f + 2.f + 2.f * k);
            strokeCordPath(context, c.points);
        }
        // End marks and glow are left out while a new cord is being drawn.
        if (!newCordDragging) drawCordEndGlow(context, c);
    }

    for (auto it = cords.rbegin(); it != cords.rend(); ++it)
    {
        const PatchCord& c = **it;
        if (!c.selected) continue;
        drawCord(context, c);
        if (!newCordDragging) drawCordEnds(context, c);
    }

    if (dragMode == DragMode::marquee)
    {
        const PixelMap px = pixelMapOf(context, *this);
        // The marquee spans the anchor and the current point in pixels, with a white outline and a
        // 10% white fill.
        const kq::Rect m(px(anchorPoint), px(currentPoint));
        nvgBeginPath(vg);
        nvgRect(vg, m.x(), m.y(), m.width(), m.height());
        nvgStrokeColor(vg, nvgRGBAf(1.f, 1.f, 1.f, 1.f));
        nvgStrokeWidth(vg, 1.f);
        nvgStroke(vg);
        nvgFillColor(vg, nvgRGBAf(1.f, 1.f, 1.f, 0.1f));
        nvgFill(vg);
    }
}
