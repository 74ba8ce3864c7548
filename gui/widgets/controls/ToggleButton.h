#pragma once

#include "gui/framework/widgets/Widget.h"
#include "gui/widgets/kit/LockBadge.h"
#include "gui/widgets/kit/PopupHoldGesture.h"

// An on/off switch bound to one parameter ("param"): a small square ("size",
// grid units, 0.1) filled with a gradient from "color2" (top) to "color"
// (bottom) while the normalized value is above one half, with the theme's
// "track" otherwise. A press released inside flips the parameter between
// normalized 1 and 0 and sends the new real value once (flags 3). With
// "trigger_popup" the press also asks for the parameter popup (press and hold,
// or a control or right click); with "locked" the lock badge sees every event
// first. "enabled" false: dimmed, and every event is answered "ack" and
// otherwise ignored.
// [main-thread]
class ToggleButton : public kq::Widget
{
public:
    using kq::Widget::Widget;

    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    // Advances the press-and-hold time while armed; sends nothing.
    kq::MessageList animate(int milliseconds, kq::DrawContext context) override;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // A drag farther than this from the press (pixels) withdraws the pending
    // press-and-hold popup.
    static constexpr float kHoldMoveThreshold = 3.f;

    // The pointer went down on the button and is still over it.
    bool pressed{false};
    kq::PopupHoldGesture hold;
    kq::LockBadgeState lockBadge;
};
