#pragma once

// Readers the widgets share for their own and the theme's properties: theme
// colours by name, a point property, the combined opacity and the press test
// against "bounds". No state; nothing is modified. withAlpha and the
// defaulted theme readers come with the kit's ThemeValues.

#include "nanovg.h"

#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{

// The theme holds a value under the name.
bool themeHas(const DrawContext& dc, const char* name);
// The theme's colour under the name; transparent black when the context has
// no theme or the theme holds no colour there.
NVGcolor themeColor(const DrawContext& dc, const char* name);
// The default text colour: the theme's "ink" when it has one, else its "mark".
NVGcolor inkColor(const DrawContext& dc);

// The first two floats of a float-array property (a missing second one is 0);
// (0, 0) for any other type; the default when the property is absent.
Vec2 getVec2Property(const PropertyTree& properties, const Path& path, Vec2 defaultValue = {});

// The point lies in the widget's "bounds": left and top edges included, right
// and bottom edges excluded. Both in grid units of the parent view.
bool isInsideBounds(const PropertyTree& widgetProperties, Vec2 point);

// "enabled" (true when absent) and "opacity" (1 when absent) combined: the
// opacity, times a quarter for a disabled widget.
float enabledOpacity(const PropertyTree& widgetProperties);

} // namespace kq
