#pragma once

// SVG images of the view resources drawn fitted into a widget's rectangle, as
// the image buttons and image widgets show them.

#include <optional>

#include "nanovg.h"

#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/svg/SVGImage.h"

namespace kq
{

// The parsed image named by the text property at the key; null when the
// property is absent or not text, or the resources hold no such image.
const SVGImage* findSVGImageProperty(const DrawContext& dc, const PropertyTree& widgetProperties,
                                     const char* key);

// The "tint" of a widget: a float array is the tint, a text names a theme
// colour (no tint when the theme lacks it), anything else gives no tint.
std::optional<NVGcolor> getTintProperty(const DrawContext& dc,
                                        const PropertyTree& widgetProperties);

// The scale that fits the image inside the rectangle with its aspect kept:
// r.w / image width when the image is at least as wide (relative to its
// height) as the rectangle, else r.h / image height. 0 for an image without
// positive width and height.
float svgFitScale(const SVGImage& image, const Rect& r);

// Draws the image centred in the rectangle at the fitting scale, inside a
// saved NanoVG state; an image without positive size draws nothing.
void drawFittedSVG(NVGcontext* vg, const SVGImage& image, const Rect& r,
                   std::optional<NVGcolor> tint, bool multiplyAlpha);

} // namespace kq
