#pragma once

// The small world of a parameter widget's gesture tests: steps (pointer and
// wheel events, fake time passing with an animate frame) run against a widget,
// and the messages they return rendered one line each, so that a table of
// cases states whole sequences: "set_param/osc/level 6 f1" (address, float
// value, gesture flags), "do/request_popup i0" (an int value), and "setup home"
// for the eight popup set-up messages with their start page. A table runs
// case by case on fresh widgets, each with its own fake clock; a view holding
// one widget shows what the view does with the widget's answers.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/messages/Message.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "tests/support/FakeTimerClock.h"
#include "tests/support/widgets/WidgetProperties.h"

namespace kq::test::gestures
{

using Lines = std::vector<std::string>;

// One message as "address value fN"; the eight popup set-up messages in a row
// become "setup <start page>" (their contents are the kit's own tests).
inline Lines render(const MessageList& list)
{
    Lines out;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Message& m = list[i];
        if (m.address == Path("set_prop/learn_param") && i + 7 < list.size())
        {
            out.push_back("setup " + std::string(list[i + 7].value.getTextValue().getText()));
            i += 7;
            continue;
        }
        std::string s = m.address.toText('/').getText();
        char buffer[32];
        switch (m.value.getType())
        {
        case Value::kFloat:
            std::snprintf(buffer, sizeof buffer, " %.4g", m.value.getFloatValue());
            s += buffer;
            break;
        case Value::kInt:
            s += " i" + std::to_string(m.value.getIntValue());
            break;
        default:
            break;
        }
        if (m.flags) s += " f" + std::to_string(m.flags);
        else if (m.address.first() == Symbol("set_param")) s += " f0";
        out.push_back(s);
    }
    return out;
}

// One input of a gesture sequence: a pointer or wheel event at a grid
// position, or (type "wait") fake time passing followed by an animate frame.
struct Step
{
    const char* type;
    float x = 0.5f, y = 0.5f;
    int modifiers = 0;
    float wheel = 0.f;
    int waitMs = 0;
    bool precise = false;
};

inline Step down(float x, float y, int modifiers = 0) { return {"down", x, y, modifiers}; }
inline Step drag(float x, float y, int modifiers = 0) { return {"drag", x, y, modifiers}; }
inline Step up(float x, float y, int modifiers = 0) { return {"up", x, y, modifiers}; }
inline Step scroll(float notches, int modifiers = 0, bool precise = false)
{
    Step s{"scroll"};
    s.wheel = notches;
    s.modifiers = modifiers;
    s.precise = precise;
    return s;
}
inline Step wait(int ms)
{
    Step s{"wait"};
    s.waitMs = ms;
    return s;
}

// Runs the steps against the widget at the coordinates, the fake clock
// advancing for "wait" steps; every returned message rendered, in order.
inline Lines runSteps(Widget& widget, FakeTimerClock& clock, const std::vector<Step>& steps,
                      const GUICoordinates& coordinates, DrawContext context)
{
    context.coordinates = coordinates;
    Lines all;
    for (const Step& s : steps)
    {
        MessageList list;
        if (std::string(s.type) == "wait")
        {
            clock.advanceMs(s.waitMs);
            list = widget.animate(s.waitMs, context);
        }
        else
        {
            GUIEvent e;
            e.type = Symbol(s.type);
            e.position = Vec2(s.x, s.y);
            e.modifiers = s.modifiers;
            e.delta = Vec2(0.f, s.wheel);
            e.preciseDeltas = s.precise;
            list = widget.processGUIEvent(coordinates, e, context);
        }
        const Lines lines = render(list);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    return all;
}

inline std::string setParam(const char* path, const char* value, int flags)
{
    return std::string("set_param/") + path + " " + value + " f" + std::to_string(flags);
}

// One row of a table of gesture sequences: the widget's properties besides
// those its test always gives, its start value (in the test's own terms), the
// steps, every message they return in order, and the theme of the frames.
struct Sequence
{
    const char* name;
    std::vector<NamedValue> properties;
    float start;
    std::vector<Step> steps;
    Lines expected;
    std::vector<NamedValue> theme = {};
};

// Runs every row on a fresh widget, make(row, context) -> unique_ptr, made
// after the row's fake clock; the frames' context carries the row's theme
// (rows without a theme get an empty context). Checks the messages and that
// the sequence closed its gesture.
template <class Row, size_t N, class Make>
void expectSequences(const Row (&rows)[N], const GUICoordinates& coordinates, Make make)
{
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FakeTimerClock clock;
        PropertyTree theme;
        DrawContext context;
        if constexpr (requires { row.theme; })
        {
            theme = makeValueTree(row.theme);
            context.drawingProperties = &theme;
        }
        auto widget = make(row, context);
        EXPECT_EQ(runSteps(*widget, clock, row.steps, coordinates, context), row.expected);
        EXPECT_FALSE(widget->engaged) << "every sequence here ends its gesture";
    }
}

// A view of 4 × 4 grid units at 100 pixels per grid unit, for one widget
// added by the test; events go through the view as the editor sends them.
struct OneWidgetView
{
    FakeTimerClock clock;
    WidgetTree tree;
    View view{&tree, {{"bounds", Value({0.f, 0.f, 4.f, 4.f})}}};
    const GUICoordinates coordinates{100.f, Vec2(400.f, 400.f), 1.f, Vec2(0.f, 0.f)};

    MessageList send(const char* type, Vec2 position, int modifiers = 0)
    {
        GUIEvent e;
        e.type = Symbol(type);
        e.position = position;
        e.modifiers = modifiers;
        return view.processGUIEvent(coordinates, e, DrawContext());
    }

    // The view lends the pointer to a widget only when its answer to "down" is
    // not empty: on a widget with "trigger_popup" a control press (its popup
    // request comes at the release) takes nothing, a plain press there does.
    void expectCaptureOnlyWithADownReply(const Widget* widget, Vec2 position)
    {
        EXPECT_TRUE(send("down", position, GUIEvent::kControl).empty());
        EXPECT_EQ(view.getCaptured(), nullptr);
        EXPECT_FALSE(send("down", position).empty());
        EXPECT_EQ(view.getCaptured(), widget);
    }
};

} // namespace kq::test::gestures
