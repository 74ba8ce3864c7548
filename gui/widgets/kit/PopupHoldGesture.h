#pragma once

// The press-and-hold record of widgets that open the parameter popup after a
// long press or at once on a modifier click. Lives inside its widget; the
// widget's animate slot adds the elapsed time while armed, and its drag
// handler marks a move past its own threshold (sending "do/cancel_popup"
// once). [main-thread]

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/text/Text.h"
#include "core/values/Geometry.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{

struct PopupHoldGesture
{
    // A press held this long without moving opens the popup.
    static constexpr float kHoldMs = 2000.f;

    Vec2 pressPosition; // pixels, the pointer at the press
    float heldMs{0.f};
    bool armed{false};
    bool moved{false};

    // Arms the record. Unless the press is a popup click (bits 0x22) or carries
    // bit 8, asks for the popup after the hold delay: the set-up on page "home"
    // and "do/request_popup" 0.
    void begin(const Widget& widget, MessageList& replies, const GUIEvent& event, Vec2 position,
               const Text& popupName, const Path& paramPath, const Rect& bounds);

    // Adds the elapsed time while armed.
    void advance(float milliseconds)
    {
        if (armed) heldMs += milliseconds;
    }

    // Disarms. A popup click released inside the widget asks for the popup now
    // (set-up, "do/request_popup" 1) and returns true; any other release
    // appends "do/cancel_popup" and returns whether the press was held kHoldMs
    // or longer without moving (the popup controller opened it). A true result
    // tells the widget to skip the release's own action.
    bool end(const Widget& widget, MessageList& replies, const GUIEvent& event, bool inside,
             const Text& popupName, const Path& paramPath, const Rect& bounds);
};

} // namespace kq
