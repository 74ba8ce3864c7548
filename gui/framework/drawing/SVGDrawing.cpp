/*
 * Renders parsed SVG shapes through NanoVG. drawSVG replays each visible shape's cubic Bézier
 * paths and gives every path a winding from svgPathWinding, then fills and strokes it with
 * svgColor colours, which a tint may replace. The winding comes from an even-odd ray test against
 * the straight chords of the shape's other paths, using lineIntersectionParameter for each chord.
 * Each shape is bracketed by nvgSave and nvgRestore, so its opacity, paint and stroke settings
 * stay within that shape.
 */
#include "gui/framework/drawing/SVGDrawing.h"

#include <cmath>
#include <limits>

namespace kq
{

namespace
{
Vec2 pointAt(const SVGPath& path, int i) { return {path.points[2 * i], path.points[2 * i + 1]}; }

// Crossings of the ray p0 → p1 (and beyond) with the chords of one path: from
// each segment's start to its end point, and from the last point back to the
// first. Paths of fewer than one segment have no chords.
int countCrossings(const SVGPath& path, Vec2 p0, Vec2 p1)
{
    const int n = path.pointCount();
    if (n < 4) return 0;
    int crossings = 0;
    // Segment k runs from point 3k to point 3k+3, and the extra step past the last segment closes
    // from its end back to point 0. For example, with n = 7 the loop visits i = 1, 4 and 7, giving
    // the chords 0→3, 3→6 and 6→0.
    for (int i = 1; i < n + 3; i += 3)
    {
        const Vec2 c = pointAt(path, i - 1);
        const Vec2 d = (i + 2 < n) ? pointAt(path, i + 2) : pointAt(path, 0);
        const float t = lineIntersectionParameter(p0, p1, c, d); // along the chord
        const float u = lineIntersectionParameter(c, d, p0, p1); // along the ray
        // NaN fails every comparison, so parallel lines never count.
        if (t >= 0.f && t < 1.f && u >= 0.f) ++crossings;
    }
    return crossings;
}

NVGcolor tinted(NVGcolor own, const std::optional<NVGcolor>& tint, bool multiplyAlpha)
{
    if (!tint) return own;
    NVGcolor c = *tint;
    // For example, a tint alpha of 0.8 over a shape alpha of 0.5 gives 0.4.
    if (multiplyAlpha) c.a *= own.a;
    return c;
}

int nvgCap(SVGLineCap cap)
{
    switch (cap)
    {
    case SVGLineCap::round:
        return NVG_ROUND;
    case SVGLineCap::square:
        return NVG_SQUARE;
    case SVGLineCap::butt:
    default:
        return NVG_BUTT;
    }
}

// NanoVG numbers its joins differently from its caps (bevel 3, miter 4), so
// each join is mapped by name.
int nvgJoin(SVGLineJoin join)
{
    switch (join)
    {
    case SVGLineJoin::round:
        return NVG_ROUND;
    case SVGLineJoin::bevel:
        return NVG_BEVEL;
    case SVGLineJoin::miter:
    default:
        return NVG_MITER;
    }
}

void fillShape(NVGcontext* vg, const SVGShape& shape, const std::optional<NVGcolor>& tint,
               bool multiplyAlpha)
{
    switch (shape.fill.type)
    {
    case SVGPaintType::none:
        return;
    case SVGPaintType::color:
        nvgFillColor(vg, tinted(svgColor(shape.fill.color), tint, multiplyAlpha));
        break;
    case SVGPaintType::linearGradient:
    case SVGPaintType::radialGradient:
    {
        // Under a tint the gradient is ignored and filled flat with the tint, and multiplyAlpha is
        // not applied.
        if (tint)
        {
            nvgFillColor(vg, *tint);
            break;
        }
        const SVGGradient& g = shape.fill.gradient;
        // Only the first and last stops are used, and a gradient without stops is transparent.
        const NVGcolor inner = g.stops.empty() ? nvgRGBA(0, 0, 0, 0) : svgColor(g.stops.front().color);
        const NVGcolor outer = g.stops.empty() ? nvgRGBA(0, 0, 0, 0) : svgColor(g.stops.back().color);
        float inverse[6];
        // The inverse of the gradient transform carries the points (0, 0) and (0, 1) into drawing
        // space as the gradient's start and end.
        if (!nvgTransformInverse(inverse, g.transform.data()))
        {
            // A degenerate gradient: the colour at its start everywhere.
            nvgFillColor(vg, inner);
            break;
        }
        float sx, sy, ex, ey;
        nvgTransformPoint(&sx, &sy, inverse, 0.f, 0.f);
        nvgTransformPoint(&ex, &ey, inverse, 0.f, 1.f);
        const NVGpaint paint = shape.fill.type == SVGPaintType::linearGradient
                                   ? nvgLinearGradient(vg, sx, sy, ex, ey, inner, outer)
                                   : nvgRadialGradient(vg, sx, sy, 0.f, 160.f, inner, outer);
        nvgFillPaint(vg, paint);
        break;
    }
    default:
        break; // an unknown paint fills with the current fill
    }
    nvgFill(vg);
}

void strokeShape(NVGcontext* vg, const SVGShape& shape, const std::optional<NVGcolor>& tint,
                 bool multiplyAlpha)
{
    // Only a colour paint sets the stroke colour, so any other stroke paint is drawn in the colour
    // the NanoVG state already holds, untouched by the tint.
    if (shape.stroke.type == SVGPaintType::none) return;
    nvgStrokeWidth(vg, shape.strokeWidth);
    nvgLineCap(vg, nvgCap(shape.strokeLineCap));
    nvgLineJoin(vg, nvgJoin(shape.strokeLineJoin));
    if (shape.stroke.type == SVGPaintType::color)
        nvgStrokeColor(vg, tinted(svgColor(shape.stroke.color), tint, multiplyAlpha));
    nvgStroke(vg);
}
} // namespace

NVGcolor svgColor(uint32_t abgr)
{
    // For example, 0x80FF0000 gives red 0, green 0, blue 255 and alpha 128.
    return nvgRGBA(static_cast<unsigned char>(abgr & 0xff), static_cast<unsigned char>((abgr >> 8) & 0xff),
                   static_cast<unsigned char>((abgr >> 16) & 0xff),
                   static_cast<unsigned char>((abgr >> 24) & 0xff));
}

float lineIntersectionParameter(Vec2 a, Vec2 b, Vec2 c, Vec2 d)
{
    const float ex = b.x() - a.x();
    const float ey = b.y() - a.y();
    const float den = (d.y() - c.y()) * ex - (d.x() - c.x()) * ey;
    if (!(std::fabs(den) >= 1e-6f)) return std::numeric_limits<float>::quiet_NaN();
    // For example, a = (0, 0), b = (1, 0), c = (0.5, −1) and d = (0.5, 1) give den = 2 and a
    // result of −(−1 − 0)/2 = 0.5, the midpoint of c→d.
    return -((c.y() - a.y()) * ex - (c.x() - a.x()) * ey) / den;
}

int svgPathWinding(const SVGShape& shape, size_t pathIndex)
{
    if (pathIndex >= shape.paths.size()) return NVG_CCW;
    const SVGPath& path = shape.paths[pathIndex];
    if (path.pointCount() < 1) return NVG_CCW;
    const Vec2 p0 = pointAt(path, 0);
    const Vec2 p1{path.bounds[0] - 1.f, path.bounds[1] - 1.f};
    int crossings = 0;
    for (size_t j = 0; j < shape.paths.size(); ++j)
        if (j != pathIndex) crossings += countCrossings(shape.paths[j], p0, p1);
    // An odd count means the first point lies inside another path, so the path is wound clockwise
    // as a hole.
    return (crossings & 1) ? NVG_CW : NVG_CCW;
}

void drawSVG(NVGcontext* vg, const SVGImage& image, std::optional<NVGcolor> tint, bool multiplyAlpha)
{
    for (const SVGShape& shape : image.shapes)
    {
        if ((shape.flags & SVGShape::kVisible) == 0) continue;
        nvgSave(vg);
        if (shape.opacity < 1.f) nvgGlobalAlpha(vg, shape.opacity);
        nvgBeginPath(vg);
        for (size_t p = 0; p < shape.paths.size(); ++p)
        {
            const SVGPath& path = shape.paths[p];
            const int n = path.pointCount();
            if (n < 1) continue;
            nvgMoveTo(vg, path.points[0], path.points[1]);
            // Each step takes a control, control, end triple, and trailing points short of a full
            // triple are not drawn. For example, n = 7 draws i = 1 and i = 4.
            for (int i = 1; i + 2 < n; i += 3)
            {
                const float* q = &path.points[2 * i];
                nvgBezierTo(vg, q[0], q[1], q[2], q[3], q[4], q[5]);
            }
            if (path.closed) nvgClosePath(vg);
            nvgPathWinding(vg, svgPathWinding(shape, p));
        }
        fillShape(vg, shape, tint, multiplyAlpha);
        strokeShape(vg, shape, tint, multiplyAlpha);
        nvgRestore(vg);
    }
}

} // namespace kq
