#pragma once

// The small world every popup test builds: a popup of class P below a root
// view in a widget tree, as the product view makes it, with what the
// controller does to it ("set_prop" and "do" messages), frame steps of a
// given length, pointer events in the parent's grid units, and readers of
// its children; and the readers popup tests share (texts, addresses,
// rectangles). Header only.

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/messages/Message.h"
#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"

namespace kq::test
{

inline std::string str(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

using Names = std::vector<std::string>;

// The addresses of the list, in order, as "a/b/c".
inline Names addresses(const MessageList& list)
{
    Names out;
    for (const Message& m : list)
        out.push_back(str(m.address.toText('/')));
    return out;
}

// A rectangle as the controller sends it: a float array of 4.
inline Value rectValue(const Rect& r)
{
    return Value({r.x(), r.y(), r.width(), r.height()});
}

// Rectangles equal within rounding of the layout arithmetic.
inline ::testing::AssertionResult near(const Rect& a, const Rect& b)
{
    const float e = 1e-4f;
    if (std::fabs(a.x() - b.x()) < e && std::fabs(a.y() - b.y()) < e && std::fabs(a.width() - b.width()) < e &&
        std::fabs(a.height() - b.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", "
                                         << a.height() << ") is not (" << b.x() << ", " << b.y() << ", "
                                         << b.width() << ", " << b.height() << ")";
}

// A pointer event at a point in grid units.
inline GUIEvent pointerEvent(const char* type, Vec2 position)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = position;
    e.time = 1.0;
    return e;
}

template <class P> class PopupRig
{
public:
    // The popup at the path name below the root, made with the properties;
    // frames and events use unit pixels per grid unit in a view of viewSize
    // pixels.
    PopupRig(const char* name, std::initializer_list<NamedValue> properties, float unit, Vec2 viewSize)
        : name(name), unit(unit), viewSize(viewSize)
    {
        popup = root.addWidget<P>(Path(name), properties);
    }

    DrawContext context()
    {
        DrawContext dc;
        dc.coordinates = GUICoordinates{unit, viewSize, 1.f, Vec2(0.f, 0.f)};
        dc.drawingProperties = &drawing;
        return dc;
    }

    // "set_prop/<property>".
    void set(const char* property, Value v, MessageList* replies = nullptr)
    {
        popup->handleMessage(Message(Path("set_prop") + Path(property), std::move(v)), replies);
    }
    // "do/<name>"; the replies.
    MessageList command(const char* commandName)
    {
        MessageList replies;
        popup->handleMessage(Message(Path("do") + Path(commandName)), &replies);
        return replies;
    }
    std::string state() const { return str(popup->textAt(Path("state"))); }
    // Frame steps of ms milliseconds; every message they return.
    MessageList frames(int count, int ms = 16)
    {
        MessageList all;
        for (int i = 0; i < count; ++i)
            for (Message& m : popup->animate(ms, context()))
                all.push_back(std::move(m));
        return all;
    }
    // The controller's opening: content box, target, "opening"; then frames
    // until it is open.
    void openAt(const Rect& contentBounds, const Rect& targetBounds, int frameCount)
    {
        set("content_bounds", rectValue(contentBounds));
        set("target_bounds", rectValue(targetBounds));
        set("state", Value("opening"));
        frames(frameCount);
        ASSERT_EQ(state(), "open");
    }
    // A pointer event at a point in the parent's grid units; the answer.
    MessageList send(const char* type, Vec2 position)
    {
        return popup->processGUIEvent(context().coordinates, pointerEvent(type, position), context());
    }

    Widget& child(const char* path) { return *WidgetTree::widgetAt(&tree, Path(name) + Path(path)); }
    bool has(const char* path) { return WidgetTree::widgetAt(&tree, Path(name) + Path(path)) != nullptr; }
    Rect bounds(const char* path) { return Widget::getBoundsProperty(child(path)); }
    bool visible(const char* path) { return child(path).boolAt(Path("visible"), false); }
    std::string text(const char* path, const char* property) { return str(child(path).textAt(Path(property))); }

    const char* name;
    float unit;
    Vec2 viewSize;
    PropertyTree drawing;
    WidgetTree tree;
    View root{&tree, {}};
    P* popup = nullptr;
};

} // namespace kq::test
