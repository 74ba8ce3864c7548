/*
 * Turns property values into colours and rectangles. A float array becomes the NVGcolor components
 * directly, while a text value in a colour property is looked up as a path in a theme tree and
 * then converted the same way.
 */
#include "gui/framework/drawing/PropertyReaders.h"

#include <algorithm>
#include <cstring>

namespace kq
{

NVGcolor colorFromValue(const Value& v)
{
    float rgba[4]{0.f, 0.f, 0.f, 0.f};
    if (v.getType() == Value::kFloatArray)
    {
        // Whole floats only: at most four of them.
        const size_t count = std::min<size_t>(v.getFloatArraySize(), 4);
        // Only count floats are copied, so a two-float array gives (r, g, 0, 0).
        if (count > 0) std::memcpy(rgba, v.getFloatArrayPtr(), count * sizeof(float));
    }
    return nvgRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]);
}

Rect getRectProperty(const PropertyTree& properties, const Path& path)
{
    return Rect::fromValue(properties.valueAt(path));
}

namespace
{
NVGcolor colorProperty(const PropertyTree& widgetProperties, const Path& path,
                       const PropertyTree* theme, NVGcolor defaultColor)
{
    const Value& v = widgetProperties.valueAt(path);
    switch (v.getType())
    {
    case Value::kFloatArray:
        return colorFromValue(v);
    case Value::kText:
    {
        // A theme name cannot resolve without a theme.
        if (!theme) return defaultColor;
        // Hashed only: a name that the theme does not hold registers no symbols.
        const Text name = v.getTextValue();
        const Value& themed =
            theme->valueAt(Path::hashOnly(name.getText(), name.lengthInBytes()));
        // A theme entry that is not a float array still passes this test and yields (0, 0, 0, 0)
        // through colorFromValue.
        return themed ? colorFromValue(themed) : defaultColor;
    }
    default:
        return defaultColor;
    }
}
} // namespace

NVGcolor getColorProperty(const PropertyTree& widgetProperties, const Path& path,
                          const PropertyTree& theme, NVGcolor defaultColor)
{
    return colorProperty(widgetProperties, path, &theme, defaultColor);
}

NVGcolor getColorProperty(const PropertyTree& widgetProperties, const Path& path,
                          const DrawContext& dc, NVGcolor defaultColor)
{
    // drawingProperties is a pointer, and when it is null every theme name falls back to the
    // default.
    return colorProperty(widgetProperties, path, dc.drawingProperties, defaultColor);
}

Rect getLocalPixelBounds(const DrawContext& dc, const PropertyTree& widgetProperties)
{
    static const Path kBounds("bounds");
    const Rect bounds = getRectProperty(widgetProperties, kBounds);
    const float u = dc.coordinates.pixelsPerGridUnit;
    // For example, bounds of 3 × 2 grid units at 20 pixels per unit, with an offset width of 0.5
    // and height of 0.7, give (0, 0, 60.5, 40.7), which truncates to (0, 0, 60, 40).
    return intPart(Rect(0.f, 0.f, bounds.width() * u + dc.pixelOffset[2],
                        bounds.height() * u + dc.pixelOffset[3]));
}

} // namespace kq
