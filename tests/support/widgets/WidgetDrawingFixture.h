#pragma once

// The small world of a widget's drawing tests: one widget drawn alone, either
// into a recording NanoVG context (paints and geometry of the calls, picked by
// colour) or by real NanoVG onto pixels, with a theme of the test's own; and
// colours written as property values and compared.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "core/values/PropertyTree.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/Widget.h"
#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"
#include "tests/support/widgets/WidgetProperties.h"

namespace kq::test
{

// A colour as a property value (four floats).
inline Value colorValue(NVGcolor c)
{
    return Value({c.r, c.g, c.b, c.a});
}

// Red, green and blue within 1e-3; alpha is not compared.
inline bool sameRGB(const NVGcolor& a, const NVGcolor& b)
{
    return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f;
}

// All four channels within 1e-3.
inline bool sameColor(const NVGcolor& a, const NVGcolor& b)
{
    return sameRGB(a, b) && std::abs(a.a - b.a) < 1e-3f;
}

// A fill's bounds (min x, min y, max x, max y) each within 0.01 pixel.
inline void expectBounds(const RecordedCall& c, float x0, float y0, float x1, float y1)
{
    EXPECT_NEAR(c.bounds[0], x0, 0.01f);
    EXPECT_NEAR(c.bounds[1], y0, 0.01f);
    EXPECT_NEAR(c.bounds[2], x1, 0.01f);
    EXPECT_NEAR(c.bounds[3], y1, 0.01f);
}

// Base of the recorded drawing tests of one widget. A test's fixture names
// the pixels per grid unit, the view's size in pixels (the widget's own size,
// its bounds starting at the origin) and the theme's properties; draw() then
// draws a widget as its view would, with `theme` and `resources` (empty until
// the test stores a font or an image), and keeps what NanoVG recorded.
class WidgetDrawingTest : public ::testing::Test
{
protected:
    WidgetDrawingTest(float pixelsPerGridUnit, Vec2 viewSize, std::vector<NamedValue> themeProperties)
        : coordinates{pixelsPerGridUnit, viewSize, 1.f, Vec2(0.f, 0.f)}, theme(makeValueTree(themeProperties))
    {
    }

    DrawContext context()
    {
        DrawContext dc = rec.drawContext(coordinates, &theme);
        dc.resources = &resources;
        return dc;
    }

    // Forgets earlier calls, draws the widget and returns what it recorded.
    const std::vector<RecordedCall>& draw(Widget& widget)
    {
        rec.clear();
        widget.draw(context());
        return rec.calls();
    }

    // The recorded calls of one kind painted in the colour, alpha ignored.
    std::vector<RecordedCall> callsIn(RecordedCall::Kind kind, NVGcolor color) const
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : rec.calls())
            if (c.kind == kind && sameRGB(c.paint.innerColor, color)) out.push_back(c);
        return out;
    }

    // Draws the widget and returns its fills, in order.
    std::vector<RecordedCall> fills(Widget& widget)
    {
        draw(widget);
        return rec.callsOf(RecordedCall::Kind::fill);
    }

    // Draws the widget and returns its fills in exactly that colour, alpha included.
    std::vector<RecordedCall> fillsIn(Widget& widget, NVGcolor color)
    {
        draw(widget);
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : rec.callsOf(RecordedCall::Kind::fill))
            if (sameColor(c.paint.innerColor, color)) out.push_back(c);
        return out;
    }

    RecordingNanoVG rec;
    GUICoordinates coordinates;
    PropertyTree theme;
    ViewResources resources;
};

// Base of the pixel tests of one widget: the widget drawn alone by real NanoVG
// (OpenGL under Xvfb) with `theme`.
class WidgetPixelTest : public PixelDrawingTest
{
protected:
    // The widget at the pixels per grid unit in a view of width × height
    // pixels over the background; kept under the label for the failure PNG.
    PixelImage renderWidget(const std::string& label, Widget& widget, int width, int height,
                            float pixelsPerGridUnit, NVGcolor background)
    {
        return render(label, width, height, background, [&](NVGcontext* vg) {
            DrawContext dc;
            dc.vg = vg;
            dc.drawingProperties = &theme;
            dc.coordinates = GUICoordinates{pixelsPerGridUnit,
                                            Vec2(static_cast<float>(width), static_cast<float>(height)), 1.f,
                                            Vec2(0.f, 0.f)};
            widget.draw(dc);
        });
    }

    PropertyTree theme;
};

} // namespace kq::test
