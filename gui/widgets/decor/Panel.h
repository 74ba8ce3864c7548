#pragma once

#include "gui/framework/widgets/Widget.h"

// A filled rectangle behind other widgets: "color" (a colour or a theme colour
// name; the theme's "panel_bg" by default), drawn as is; nothing while
// "enabled" is false. Takes no input.
// [main-thread]
class Panel : public kq::Widget
{
public:
    using kq::Widget::Widget;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }
};
