#pragma once

#include "core/values/Geometry.h"
#include "gui/framework/widgets/Widget.h"

// The grip in a corner of the editor with which the user drags the window to
// a new size. While dragged it sends "set_param/view_size" with the wanted
// size of the whole view in logical pixels, in steps of 4 measured from the
// press in screen coordinates (so the grip works while the window changes
// under the pointer). With a positive "fix_ratio" the size keeps that width /
// height ratio and never shrinks below the dragged width or height; a ratio
// that is zero, negative or not finite is ignored, so the size stays finite.
// Draws a right triangle: "active_color" while dragged, else "passive_color"
// (both default to the theme's "mark", the passive one at a third of its alpha).
// [main-thread]
class Resizer : public kq::Widget
{
public:
    using kq::Widget::Widget;

    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The pointer on the screen at the press, logical pixels.
    kq::Vec2 dragStart;
    // The whole view's size at the press, logical pixels.
    kq::Vec2 startSize;
    // The last quantized offset that produced a message.
    kq::Vec2 lastOffset;
};
