#pragma once

#include "gui/framework/widgets/Widget.h"

// A push button that shows two independently placed text layers. Released
// inside after a press that began on it, it asks the view for its "popup"
// (when it has that property) or sends "do" followed by its "action".
// Layer keys: "text", "font", "text_size" (0.25), "h_align", "v_align",
// "text_spacing", "text_color", "text_offset" (grid units) for layer 1 and the
// same names with "2" appended for layer 2; an empty text draws no layer.
// Popup request keys: "popup", "target_offset", "float_side", "editor_message".
// [main-thread]
class TextButton2 : public kq::Widget
{
public:
    using kq::Widget::Widget;

    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    // Layer 1 then layer 2, lowered by 1/32 unit while pressed.
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The pointer went down on the button and is over it.
    bool pressed{false};
};
