/*
 * Checks how drawing property values become NanoVG colours, rectangles and pixel sizes.
 * colorFromValue takes only float arrays, copying up to four components into r, g, b, a and giving
 * all zero for anything else. getColorProperty reads a widget property: a float array is used
 * directly, while a text value is looked up as a path in a theme tree, given either directly or
 * through a DrawContext's drawingProperties. It returns the fallback when the property is absent,
 * is not a colour or text, or names nothing in the theme. getRectProperty and getLocalPixelBounds
 * follow the same float-array-only reading for bounds.
 */
#include "gui/framework/drawing/PropertyReaders.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace kq;

namespace
{
// Compares each channel separately, so a failure shows which component is wrong.
void expectColor(const NVGcolor& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST(ColorFromValue, FloatArraysGiveUpToFourComponents)
{
    expectColor(colorFromValue(Value{0.1f, 0.2f, 0.3f, 0.4f}), 0.1f, 0.2f, 0.3f, 0.4f);
    // Missing components become 0, including alpha, so a three-float colour is fully transparent.
    expectColor(colorFromValue(Value{0.1f, 0.2f, 0.3f}), 0.1f, 0.2f, 0.3f, 0.f); // alpha 0
    expectColor(colorFromValue(Value{0.5f}), 0.5f, 0.f, 0.f, 0.f);
    // Components past the fourth are ignored.
    expectColor(colorFromValue(Value{0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 0.9f}), 0.1f, 0.2f, 0.3f, 0.4f);
    expectColor(colorFromValue(Value(std::vector<float>{})), 0.f, 0.f, 0.f, 0.f);
    expectColor(colorFromValue(Value(0.7f)), 0.f, 0.f, 0.f, 0.f);
    expectColor(colorFromValue(Value(3)), 0.f, 0.f, 0.f, 0.f);
    expectColor(colorFromValue(Value("mark")), 0.f, 0.f, 0.f, 0.f);
    expectColor(colorFromValue(Value()), 0.f, 0.f, 0.f, 0.f);
    // A blob of sixteen bytes, the size of four floats, still yields zero because it is not a
    // float array.
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    expectColor(colorFromValue(Value(bytes, sizeof bytes)), 0.f, 0.f, 0.f, 0.f); // a blob is no colour
}

TEST(GetColorProperty, ArraysThemeNamesAndDefaults)
{
    PropertyTree theme = makeValueTree({
        {"mark", Value{0.9f, 0.8f, 0.7f, 1.f}},
        {"popup/ink", Value{0.1f, 0.1f, 0.2f, 0.5f}},
        {"number", 4.f},
    });
    PropertyTree widget = makeValueTree({
        {"color", Value{0.25f, 0.5f, 0.75f, 1.f}},
        {"indicator", "mark"},
        {"text_color", "popup/ink"},
        {"track", "no_such_colour"},
        {"shade", "number"},
        {"opacity", 0.5f},
        {"bad", Value{}},
    });
    // Every channel of the fallback is 0.3, so a fallback result is never confused with the
    // all-zero non-colour.
    const NVGcolor fallback = nvgRGBAf(0.3f, 0.3f, 0.3f, 0.3f);
    expectColor(getColorProperty(widget, "color", theme, fallback), 0.25f, 0.5f, 0.75f, 1.f);
    expectColor(getColorProperty(widget, "indicator", theme, fallback), 0.9f, 0.8f, 0.7f, 1.f);
    expectColor(getColorProperty(widget, "text_color", theme, fallback), 0.1f, 0.1f, 0.2f, 0.5f);
    expectColor(getColorProperty(widget, "track", theme, fallback), 0.3f, 0.3f, 0.3f, 0.3f);
    // A theme value that is no float array is still the theme's: no colour, all zero.
    expectColor(getColorProperty(widget, "shade", theme, fallback), 0.f, 0.f, 0.f, 0.f);
    // A scalar float on the widget itself is neither an array nor a name, so it gets the fallback.
    expectColor(getColorProperty(widget, "opacity", theme, fallback), 0.3f, 0.3f, 0.3f, 0.3f);
    expectColor(getColorProperty(widget, "absent", theme, fallback), 0.3f, 0.3f, 0.3f, 0.3f);

    // Through a drawing context; one without a theme resolves no names.
    DrawContext dc;
    // A default DrawContext has no theme, so a named colour falls back while an inline array still
    // works.
    expectColor(getColorProperty(widget, "indicator", dc, fallback), 0.3f, 0.3f, 0.3f, 0.3f);
    expectColor(getColorProperty(widget, "color", dc, fallback), 0.25f, 0.5f, 0.75f, 1.f);
    // The context keeps a pointer, so the theme must outlive these calls.
    dc.drawingProperties = &theme;
    expectColor(getColorProperty(widget, "indicator", dc, fallback), 0.9f, 0.8f, 0.7f, 1.f);
}

TEST(GetColorProperty, UnknownThemeNamesCreateNoThemeEntries)
{
    // The theme is copied first so that any write by the lookup would show.
    PropertyTree theme = makeValueTree({{"mark", Value{1.f, 1.f, 1.f, 1.f}}});
    PropertyTree widget = makeValueTree({{"color", "never/stored/anywhere"}});
    const PropertyTree before = theme;
    getColorProperty(widget, "color", theme, nvgRGBf(0, 0, 0));
    // The first segment of the unknown path must not have been created as a node.
    EXPECT_FALSE(theme.has(Path::hashOnly("never")));
    EXPECT_EQ(theme.valueAt("mark"), before.valueAt("mark"));
}

TEST(GetRectProperty, FloatArraysOnly)
{
    PropertyTree p = makeValueTree({
        {"bounds", Value{1.f, 2.f, 3.f, 4.f}},
        {"short", Value{1.f, 2.f}},
        {"text", "1 2 3 4"},
    });
    EXPECT_EQ(getRectProperty(p, "bounds"), Rect(1, 2, 3, 4));
    // Missing components read as 0, so two floats give a zero-sized rectangle at (1, 2).
    EXPECT_EQ(getRectProperty(p, "short"), Rect(1, 2, 0, 0));
    // Text is not parsed, so a string that looks like four numbers gives an empty Rect.
    EXPECT_EQ(getRectProperty(p, "text"), Rect());
    EXPECT_EQ(getRectProperty(p, "absent"), Rect());
}

TEST(GetLocalPixelBounds, SizeInPixelsTruncatedWithTheSizeOffset)
{
    // The offsets' last two entries are added to width and height before truncation. Case three:
    // 33.7 + 0.5 = 34.2 gives 34, and 33.7 + 0.2 = 33.9 gives 33. Case four: 2 × 10 − 1 = 19 and 1
    // × 10 + 3 = 13, while the bounds' x, y and the offsets' first two entries leave the origin at
    // 0, 0. A negative width is scaled, not clamped.
    struct Case
    {
        Rect bounds;
        float pixelsPerUnit;
        std::array<float, 4> offset;
        Rect expected;
    } cases[] = {
        {{2, 3, 1.5f, 0.75f}, 40.f, {0, 0, 0, 0}, {0, 0, 60, 30}},
        {{0, 0, 1.f, 1.f}, 33.7f, {0, 0, 0, 0}, {0, 0, 33, 33}},       // truncated
        {{0, 0, 1.f, 1.f}, 33.7f, {0, 0, 0.5f, 0.2f}, {0, 0, 34, 33}}, // offset before truncation
        {{5, 5, 2.f, 1.f}, 10.f, {7, 9, -1, 3}, {0, 0, 19, 13}},       // x, y offsets are the view's corner
        {{0, 0, -1.f, 0.5f}, 10.f, {0, 0, 0, 0}, {0, 0, -10, 5}},
    };
    for (const Case& k : cases)
    {
        PropertyTree widget;
        widget.setProperty("bounds", Value{k.bounds.x(), k.bounds.y(), k.bounds.width(), k.bounds.height()});
        DrawContext dc;
        dc.coordinates.pixelsPerGridUnit = k.pixelsPerUnit;
        dc.pixelOffset = k.offset;
        // The message names the failing case by width and scale.
        EXPECT_EQ(getLocalPixelBounds(dc, widget), k.expected)
            << "bounds w " << k.bounds.width() << " at " << k.pixelsPerUnit;
    }
    // No bounds: an empty rectangle.
    DrawContext dc;
    // The scale is non-zero, to show that only the missing bounds yield the empty result.
    dc.coordinates.pixelsPerGridUnit = 50.f;
    EXPECT_EQ(getLocalPixelBounds(dc, PropertyTree{}), Rect());
}
} // namespace
