#pragma once

#include "gui/framework/widgets/Widget.h"

// One text drawn from the label's properties: a caption, a title, a message or
// a value. Its owner changes it with "set_prop" messages. It takes no pointer
// events, so presses pass through to the widgets behind it.
// Properties: "text", "visible", "font" ("rarozovivez"), "text_size" (grid
// units, 0.25), "text_spacing" (fraction of the size, 0), "multi_line",
// "scale_to_fit", "h_align" ("center", "right", else left), "v_align"
// ("middle", "bottom", else top), "text_color" (theme "ink", else "mark"),
// "enabled", "opacity", "bounds".
// [main-thread]
class TextLabel : public kq::Widget
{
public:
    using kq::Widget::Widget;

    // Nothing when "visible" is false or the font is missing from the view
    // resources. The size is "text_size" × the whole pixels per grid unit.
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }
};
