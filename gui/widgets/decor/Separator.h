#pragma once

#include "gui/framework/widgets/Widget.h"

// One straight line through the middle of the widget's rectangle, placed at
// its exact sub-pixel position: vertical when "vert" is non-zero, horizontal
// when it is zero, and when it is absent vertical for a rectangle at least as
// high as wide. "stroke_width" (grid units, 0.03125, of the whole pixels per
// unit), "color" (theme "mark"), "opacity". Takes no input.
// [main-thread]
class Separator : public kq::Widget
{
public:
    using kq::Widget::Widget;
    void draw(kq::DrawContext context) override;
};
