#pragma once

#include "gui/framework/widgets/Widget.h"

// The dividing lines of a small menu of "items" cells (2 to 6: rows, a two by
// two grid, rows split in two), turned a quarter turn with "horiz" so that the
// cells sit side by side; or, with "bottomthird", a line across the bottom
// third with "items" − 1 ticks down to the bottom edge. Theme "mark" with
// alpha × "opacity", one sixty-fourth of the whole pixels per unit wide.
// Takes no input.
// [main-thread]
class MenuSeparator : public kq::Widget
{
public:
    using kq::Widget::Widget;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }
};
