#pragma once

// Readers that turn widget and theme properties into rectangles and colours.
// They hold no state and never modify the trees they read.

#include "nanovg.h"

#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"
#include "core/values/Value.h"
#include "gui/framework/drawing/DrawContext.h"

namespace kq
{

// The first four floats of a float-array value as red, green, blue, alpha
// (missing components 0); (0, 0, 0, 0) for any other value.
NVGcolor colorFromValue(const Value& v);

// The rectangle (x, y, width, height) stored as a float array at the path;
// all zero when the path is absent or holds any other type.
Rect getRectProperty(const PropertyTree& properties, const Path& path);

// The colour of a widget property:
// - a float array is the colour itself (colorFromValue);
// - a text names a path of the theme's drawing properties ("mark", "popup/ink"):
//   the colour stored there, or the default when the theme holds nothing there;
// - anything else, an absent property included, gives the default.
NVGcolor getColorProperty(const PropertyTree& widgetProperties, const Path& path,
                          const PropertyTree& theme, NVGcolor defaultColor);
// The same with the theme of a drawing context; a context without drawing
// properties resolves no theme names.
NVGcolor getColorProperty(const PropertyTree& widgetProperties, const Path& path,
                          const DrawContext& dc, NVGcolor defaultColor);

// A widget's own drawing rectangle in pixels, for drawing after its view has
// translated to the widget's corner: (0, 0, w × u + offset width, h × u +
// offset height), each component truncated toward zero, where w and h are the
// size of the widget's "bounds" property (grid units), u the context's pixels
// per grid unit and offset the context's pixelOffset. The offset's x and y are
// not added here: they belong to the corner the view has already translated to.
// A widget is a property tree, so a widget is passed as it is.
Rect getLocalPixelBounds(const DrawContext& dc, const PropertyTree& widgetProperties);

} // namespace kq
