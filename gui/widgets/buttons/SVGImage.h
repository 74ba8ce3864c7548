#pragma once

#include "gui/framework/widgets/Widget.h"

// An SVG image of the view resources ("image_name"), fitted into the widget's
// rectangle with its aspect kept and centred, optionally tinted ("tint": a
// colour or a theme colour name). Takes no input, so presses reach the widgets
// under it. Not to be confused with kq::SVGImage, the parsed image it draws.
// [main-thread]
class SVGImage : public kq::Widget
{
public:
    using kq::Widget::Widget;

    // Nothing when the resources hold no image of that name.
    void draw(kq::DrawContext context) override;
};
