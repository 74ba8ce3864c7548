/*
 * Builds and draws a polyline with optional arrowheads. The constructors copy the points and,
 * unless "bounds" was given, set the bounds to the points' box grown by a margin. draw converts
 * the points to pixels relative to those bounds, fills each requested arrowhead, moves that end of
 * the line to the arrowhead's base and strokes the line through all points.
 */
#include "gui/widgets/decor/Line.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

using kq::Rect;
using kq::Vec2;

namespace
{
// Fills the arrowhead whose tip is at tip and whose axis points to from: the
// base is size away from the tip and width wide. Returns the middle of the
// base, where the line then ends; the tip itself when the two points coincide
// (nothing drawn).
Vec2 drawArrowhead(NVGcontext* vg, Vec2 tip, Vec2 from, float size, float width)
{
    const float dx = from.x() - tip.x();
    const float dy = from.y() - tip.y();
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.000001f) return tip;
    // The axis runs as a unit vector from the tip toward from; the base lies size along it and the
    // other two corners width / 2 to either side. Example: tip (0,0), from (10,0), size 5, width 4
    // give base (5,0) and corners (5,2) and (5,−2).
    const float ex = dx / length, ey = dy / length;
    const Vec2 base(tip.x() + ex * size, tip.y() + ey * size);
    const float ox = -ey * width / 2.f, oy = ex * width / 2.f;
    nvgBeginPath(vg);
    nvgMoveTo(vg, tip.x(), tip.y());
    nvgLineTo(vg, base.x() + ox, base.y() + oy);
    nvgLineTo(vg, base.x() - ox, base.y() - oy);
    nvgClosePath(vg);
    nvgFill(vg);
    return base;
}
} // namespace

Line::Line(std::initializer_list<kq::NamedValue> properties, const std::vector<Vec2>& given)
    : kq::Widget(properties)
{
    takePoints(given);
}

Line::Line(const std::vector<kq::NamedValue>& properties, const std::vector<Vec2>& given)
    : kq::Widget(properties)
{
    takePoints(given);
}

void Line::takePoints(const std::vector<Vec2>& given)
{
    // Points past kMaxPoints are dropped.
    pointCount = static_cast<int>(std::min<size_t>(given.size(), kMaxPoints));
    std::copy_n(given.begin(), pointCount, points.begin());
    // Given bounds are kept as they are; with no points the bounds are left unset.
    if (valueAt("bounds") || pointCount == 0) return;
    float left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (int i = 1; i < pointCount; ++i)
    {
        left = std::min(left, points[i].x());
        right = std::max(right, points[i].x());
        top = std::min(top, points[i].y());
        bottom = std::max(bottom, points[i].y());
    }
    // Example: points (1,1) and (3,2) give a 2 × 1 box at (1,1), which is then grown by "margin".
    setBoundsProperty(*this, kq::grow(Rect(left, top, right - left, bottom - top),
                                      floatAt(kq::Path("margin"), 0.125f)));
}

void Line::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg || pointCount < 2) return;

    const float p = context.coordinates.pixelsPerGridUnit;
    const Rect b = getBoundsProperty(*this);
    // The view translated to the truncated pixel corner; keep the fraction.
    const float px = b.x() * p + context.pixelOffset[0];
    const float py = b.y() * p + context.pixelOffset[1];
    // Only the fractional part of the bounds' pixel corner is kept, and it is added back to every
    // point below so the line sits where its grid position puts it.
    const Vec2 corner(px - std::trunc(px), py - std::trunc(py));

    std::array<Vec2, kMaxPoints> local;
    for (int i = 0; i < pointCount; ++i)
        local[i] = Vec2((points[i].x() - b.x()) * p + corner.x(),
                        (points[i].y() - b.y()) * p + corner.y());

    const float strokeWidth = floatAt(kq::Path::hashOnly("stroke_width"), 0.03125f) * p;
    const float size = floatAt(kq::Path::hashOnly("arrowhead_size"), 0.05f);
    const float headSize = size * p;
    // Defaults to the size in grid units, so the default head is as wide as it is long.
    const float headWidth = floatAt(kq::Path::hashOnly("arrowhead_width"), size) * p;

    NVGcolor color = kq::themeColor(context, "mark");
    if (const kq::Value& given = valueAt("color")) color = kq::colorFromValue(given);
    color = kq::withAlpha(color, floatAt(kq::Path::hashOnly("opacity"), 1.f));
    // Set once here for both arrowheads, before the stroke colour.
    nvgFillColor(vg, color);

    const int last = pointCount - 1;
    // Heads are filled before the stroke and the ends moved to their bases, so the stroke stops
    // short of the tips. With two points and both heads, the end head aims at the start head's
    // base; its direction stays the same while that base lies short of the end.
    if (flagAt("arrowhead_start"))
        local[0] = drawArrowhead(vg, local[0], local[1], headSize, headWidth);
    if (flagAt("arrowhead_end"))
        local[last] = drawArrowhead(vg, local[last], local[last - 1], headSize, headWidth);

    nvgStrokeColor(vg, color);
    nvgStrokeWidth(vg, strokeWidth);
    nvgBeginPath(vg);
    nvgMoveTo(vg, local[0].x(), local[0].y());
    for (int i = 1; i < pointCount; ++i)
        nvgLineTo(vg, local[i].x(), local[i].y());
    nvgStroke(vg);
}
