#pragma once

// A settings popup of class P in a small widget tree, as the main view builds
// it ("bounds" empty, hidden, "z" -2), with the controller's steps (place,
// open, close), 16 ms animate frames, pointer presses on its widgets and
// readers of its widgets. Header only.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/values/PropertyTree.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"

namespace kq::test
{

inline std::string str(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

using Names = std::vector<std::string>;

inline Names addresses(const MessageList& list)
{
    Names out;
    for (const Message& m : list)
        out.push_back(str(m.address.toText('/')));
    return out;
}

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

template <class P> class SettingsPopupRig
{
public:
    static constexpr float kUnit = 80.f;

    explicit SettingsPopupRig(const char* name) : name(name)
    {
        popup = root.addWidget<P>(Path(name), {{"bounds", rectValue(Rect(0, 0, 0, 0))},
                                                {"visible", 0},
                                                {"z", -2},
                                                {"content_size", Value({0.f, 0.f, 3.f, 2.f})}});
    }

    // The content box where the controller would put it for this size.
    Rect contentFor(float w, float h) const { return Rect(4.f, 1.f, w, h); }
    Rect contentSize() const { return Rect::fromValue(popup->valueAt(Path("content_size"))); }

    void set(const char* property, Value v)
    {
        popup->handleMessage(Message(Path("set_prop") + Path(property), std::move(v)), nullptr);
    }
    MessageList command(const char* address)
    {
        MessageList replies;
        popup->handleMessage(Message(Path(address)), &replies);
        return replies;
    }
    std::string state() const { return str(popup->textAt(Path("state"))); }

    DrawContext context()
    {
        DrawContext dc;
        dc.coordinates = GUICoordinates{kUnit, Vec2(800.f, 560.f), 1.f, Vec2(0.f, 0.f)};
        dc.drawingProperties = &drawing;
        return dc;
    }
    MessageList frames(int count, int ms = 16)
    {
        MessageList all;
        for (int i = 0; i < count; ++i)
            for (Message& m : popup->animate(ms, context()))
                all.push_back(std::move(m));
        return all;
    }

    // As the controller opens it: target, content box, "pre_open", "opening";
    // then frames until it is open.
    void open()
    {
        const Rect size = contentSize();
        content = contentFor(size.width(), size.height());
        set("target_bounds", rectValue(Rect(1.f, 5.f, 0.5f, 0.5f)));
        set("content_bounds", rectValue(content));
        set("state", Value("pre_open"));
        set("state", Value("opening"));
        frames(17);
        ASSERT_EQ(state(), "open");
    }

    MessageList event(const char* type, Vec2 position)
    {
        GUIEvent e;
        e.type = Symbol(type);
        e.position = position;
        e.time = 1.0;
        return popup->processGUIEvent(context().coordinates, e, context());
    }
    // A press and release at the centre of the widget (a page's widgets sit
    // at the page's corner, which rests at the panel's corner); what the
    // popup answers to both, the "ack"s left out.
    MessageList press(const char* path, Vec2 offset = Vec2(0.f, 0.f))
    {
        const Rect b = bounds(path);
        const Vec2 p(content.x() + b.center().x() + offset.x(), content.y() + b.center().y() + offset.y());
        MessageList out;
        for (const char* type : {"down", "up"})
            for (Message& m : event(type, p))
                if (m.address != Path("ack")) out.push_back(std::move(m));
        return out;
    }

    Widget& child(const char* path) { return *WidgetTree::widgetAt(&tree, Path(name) + Path(path)); }
    bool has(const char* path) { return WidgetTree::widgetAt(&tree, Path(name) + Path(path)) != nullptr; }
    Rect bounds(const char* path) { return Widget::getBoundsProperty(child(path)); }
    bool visible(const char* path) { return child(path).boolAt(Path("visible"), false); }
    std::string text(const char* path, const char* property) { return str(child(path).textAt(Path(property))); }

    const char* name;
    PropertyTree drawing;
    WidgetTree tree;
    View root{&tree, {}};
    P* popup = nullptr;
    Rect content;
};

} // namespace kq::test
