#pragma once

#include "gui/framework/widgets/Widget.h"

// A push button that shows one centred text and, released inside, sends the
// command "do" followed by its "action" path. Menu entries, keypad keys and
// confirmation buttons of the popups.
// Properties: "bounds", "text", "font" ("rarozovivez"), "text_size" (grid
// units, 0.5), "action", "enabled", "opacity".
// [main-thread]
class TextButton : public kq::Widget
{
public:
    using kq::Widget::Widget;

    // Disabled: every event is answered "ack" and otherwise ignored. "down"
    // presses (acknowledged when inside, which captures the pointer), "drag"
    // follows the pointer in and out, "up" inside sends the action.
    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    // The text centred in the rectangle in the theme's ink colour, lowered by
    // 1/32 unit while pressed.
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The pointer went down on the button and is over it.
    bool pressed{false};
};
