#pragma once

// Shared pieces of the widget tests: pointer events, message lists as text,
// and a drawing context over a recording NanoVG context with the test font
// stored under the editor's default font name.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "core/messages/Message.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/widgets/Widget.h"
#include "tests/support/ValuePrinting.h"
#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"

namespace kq::test
{

inline GUIEvent pointerEvent(const char* type, float x, float y, int modifiers = 0)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    e.modifiers = modifiers;
    return e;
}

inline GUICoordinates gridOf(float pixelsPerGridUnit)
{
    GUICoordinates c;
    c.pixelsPerGridUnit = pixelsPerGridUnit;
    c.viewSizeInPixels = Vec2(1000.f, 700.f);
    return c;
}

// "address/elements" of each message, in order.
inline std::vector<std::string> addresses(const MessageList& list)
{
    std::vector<std::string> out;
    for (const Message& m : list)
        out.push_back(m.address.toText('/').toString());
    return out;
}

inline Value rgba(float r, float g, float b, float a)
{
    return Value({r, g, b, a});
}

// Passes an event through the widget's gesture slot at the pixels per unit.
inline MessageList send(Widget& w, const char* type, float x, float y, int modifiers = 0,
                        float pixelsPerGridUnit = 10.f)
{
    return w.processGUIEvent(gridOf(pixelsPerGridUnit), pointerEvent(type, x, y, modifiers),
                             DrawContext{});
}

// A recording NanoVG context, view resources holding the test font as
// "rarozovivez", and a theme; draws widgets as a view does (state saved).
struct RecordingRig
{
    RecordingRig()
    {
        font = rec.loadFont("sans", testFontPath());
        if (font >= 0) resources.fontSlot("rarozovivez") = std::make_unique<int>(font);
    }

    DrawContext context(float pixelsPerGridUnit)
    {
        DrawContext dc = rec.drawContext(gridOf(pixelsPerGridUnit), &theme);
        dc.resources = &resources;
        return dc;
    }

    // Forgets earlier calls, draws the widget and returns what it recorded.
    const std::vector<RecordedCall>& draw(Widget& w, float pixelsPerGridUnit)
    {
        rec.clear();
        nvgSave(rec.vg());
        w.draw(context(pixelsPerGridUnit));
        nvgRestore(rec.vg());
        return rec.calls();
    }

    // The vertices of every text triangle of the calls.
    std::vector<NVGvertex> glyphVertices() const
    {
        std::vector<NVGvertex> all;
        for (const RecordedCall& c : rec.callsOf(RecordedCall::Kind::triangles))
            all.insert(all.end(), c.vertices.begin(), c.vertices.end());
        return all;
    }

    RecordingNanoVG rec;
    ViewResources resources;
    PropertyTree theme;
    int font{-1};
};

inline bool sameVertices(const std::vector<NVGvertex>& a, const std::vector<NVGvertex>& b,
                         float tolerance = 1e-3f)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].x - b[i].x) > tolerance || std::fabs(a[i].y - b[i].y) > tolerance ||
            a[i].u != b[i].u || a[i].v != b[i].v)
            return false;
    return true;
}

inline ::testing::AssertionResult colorNear(NVGcolor actual, NVGcolor expected,
                                            float tolerance = 1e-4f)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(actual.rgba[i] - expected.rgba[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                   << actual.a << "), expected (" << expected.r << ", " << expected.g << ", "
                   << expected.b << ", " << expected.a << ")";
    return ::testing::AssertionSuccess();
}

} // namespace kq::test
