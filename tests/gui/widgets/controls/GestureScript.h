#pragma once

// Gesture sequences for the parameter controls' tests: steps (pointer and
// wheel events, fake time passing with an animate frame) run against a widget,
// and the messages they return rendered one line each, so that a table of
// cases states whole sequences: "set_param/osc/level 6 f1" (address, float
// value, gesture flags), "do/request_popup i0" (an int value), and "setup home"
// for the eight popup set-up messages with their start page.

#include <cstdio>
#include <string>
#include <vector>

#include "core/messages/Message.h"
#include "gui/framework/widgets/Widget.h"
#include "tests/support/FakeTimerClock.h"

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

} // namespace kq::test::gestures
