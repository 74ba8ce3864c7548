#pragma once

// One input event as it travels from the platform window through the app view
// to the views and widgets. A plain value, copied field by field.

#include <cstdint>

#include "core/text/Symbol.h"
#include "core/values/Geometry.h"

namespace kq
{

struct GUIEvent
{
    // Modifier bits.
    static constexpr int kShift = 1;
    static constexpr int kControl = 2; // also set by the right mouse button
    static constexpr int kAlt = 4;
    static constexpr int kWindowsKey = 8;
    // On an "up" bit 8 marks the second click of a double click instead.
    static constexpr int kDoubleClick = 8;

    // "down", "up", "drag", "scroll" or "keydown".
    Symbol type;
    // The pointer: window client pixels (x right, y down) from the platform
    // window; grid units of the receiving view once the app view hands the
    // event to the views.
    Vec2 position;
    // The pointer in screen coordinates divided by the display scale (pointer
    // events); read by gestures that resize the window.
    Vec2 screenPosition;
    // Wheel events: (0, steps), one step per wheel delta of 120, positive when
    // the wheel turns away from the user.
    Vec2 delta;
    // "keydown": the key's character (bit 31 cleared) and its virtual-key code.
    int32_t character{0};
    int32_t keyCode{0};
    int32_t modifiers{0};
    // "keydown": the key was already down (auto-repeat).
    bool isRepeat{false};
    // Touch-pad scrolling; always 0 from windows that do not report it.
    uint8_t scrollPhase{0};
    uint8_t momentumPhase{0};
    bool preciseDeltas{false};
    bool scrollInverted{false};
    // Seconds on one monotonic clock, set on every pointer event ("down", "up",
    // "drag", "scroll") so that drags can measure velocities; 0 on key events.
    double time{0.0};
};

// An "up" that completes a double click: the app view marks it with bit 8,
// which on an "up" never means the Windows key.
inline bool isDoubleClick(const GUIEvent& event)
{
    return event.type == Symbol::hashOnly("up") && (event.modifiers & GUIEvent::kDoubleClick) != 0;
}

} // namespace kq
