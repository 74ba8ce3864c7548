/*
 * Small stateless readers over the draw context's theme properties and a widget's own property
 * tree: theme lookups by name with fallbacks, a point reader, a half-open bounds test and an
 * opacity that folds in the enabled state.
 */
#include "gui/widgets/decor/WidgetReaders.h"

#include "gui/framework/drawing/PropertyReaders.h"

namespace kq
{

bool themeHas(const DrawContext& dc, const char* name)
{
    return dc.drawingProperties && static_cast<bool>(dc.drawingProperties->valueAt(name));
}

NVGcolor themeColor(const DrawContext& dc, const char* name)
{
    return themeColor(dc, name, nvgRGBAf(0.f, 0.f, 0.f, 0.f));
}

NVGcolor inkColor(const DrawContext& dc)
{
    // The test is for presence, so any "ink" the theme holds wins over "mark", even a transparent
    // one.
    return themeHas(dc, "ink") ? themeColor(dc, "ink") : themeColor(dc, "mark");
}

Vec2 getVec2Property(const PropertyTree& properties, const Path& path, Vec2 defaultValue)
{
    const Value& v = properties.valueAt(path);
    return v ? Vec2::fromValue(v) : defaultValue;
}

bool isInsideBounds(const PropertyTree& widgetProperties, Vec2 point)
{
    const Rect b = Rect::fromValue(widgetProperties.valueAt("bounds"));
    return point.x() >= b.left() && point.x() < b.right() && point.y() >= b.top() &&
           point.y() < b.bottom();
}

float enabledOpacity(const PropertyTree& widgetProperties)
{
    static const Path kOpacity("opacity");
    static const Path kEnabled("enabled");
    const float opacity = widgetProperties.floatAt(kOpacity, 1.f);
    // The two combine by multiplication: opacity 0.8 on a disabled widget gives 0.2.
    return widgetProperties.boolAt(kEnabled, true) ? opacity : opacity * 0.25f;
}

} // namespace kq
