#pragma once

#include "gui/framework/widgets/Widget.h"

// A push button that shows a built-in glyph ("glyph": "close", "back",
// "triangle_left", "triangle_right") or an SVG image of the view resources
// ("image", optionally "tint"), and behaves as TextButton2 on release: the
// popup request when it has "popup", else "do" followed by its "action".
// Without glyph or image it shows "?" in the default font.
// [main-thread]
class SVGButton : public kq::Widget
{
public:
    using kq::Widget::Widget;

    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    // Lowered by 1/32 unit while pressed; "opacity" (a quarter when disabled)
    // becomes the global alpha when below 1. The glyph wins over the image.
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The pointer went down on the button and is over it.
    bool pressed{false};
};
