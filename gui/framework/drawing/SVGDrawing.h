#pragma once

// Drawing of parsed SVG images (kq::SVGImage) with NanoVG, in the current
// transform, optionally tinted.

#include <optional>

#include "nanovg.h"

#include "core/values/Geometry.h"
#include "gui/framework/svg/SVGImage.h"

namespace kq
{

// Draws the visible shapes of the image in order, each inside nvgSave /
// nvgRestore. Fills and strokes of a plain colour take the tint's colour when
// a tint is given; with multiplyAlpha the tint's alpha is multiplied by the
// shape colour's alpha. Gradient fills under a tint are filled with the tint
// as it is. A shape's opacity below 1 becomes the global alpha while it is drawn.
void drawSVG(NVGcontext* vg, const SVGImage& image, std::optional<NVGcolor> tint = std::nullopt,
             bool multiplyAlpha = false);

// The parameter along c→d at which the line through c and d meets the line
// through a and b: 0 at c, 1 at d. NaN when the lines are parallel
// (|denominator| < 1e-6).
float lineIntersectionParameter(Vec2 a, Vec2 b, Vec2 c, Vec2 d);

// The winding drawSVG gives path pathIndex of the shape: NVG_CW (a hole) when a
// ray from its first point, through the point one unit beyond its bounds' top
// left corner, crosses the chords of the shape's other paths an odd number of
// times; NVG_CCW (solid) otherwise. A path without points is solid.
int svgPathWinding(const SVGShape& shape, size_t pathIndex);

// An SVG colour (red in the low byte, alpha in the high byte) as a NanoVG colour.
NVGcolor svgColor(uint32_t abgr);

} // namespace kq
