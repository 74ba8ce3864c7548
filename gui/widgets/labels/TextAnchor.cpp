/*
 * Builds the anchor point and nanovg alignment flags for a single line of text in a rectangle.
 */
#include "gui/widgets/labels/TextAnchor.h"

#include "nanovg.h"

namespace kq
{

TextAnchor TextAnchor::inRect(const Rect& r, const Text& hAlign, const Text& vAlign)
{
    // Each axis sets its point coordinate and exactly one alignment flag, so flags always hold one
    // horizontal and one vertical bit.
    TextAnchor a{r.topLeft(), 0};
    if (hAlign == Text("center"))
    {
        // Example: x 10 and width 100 anchor a centred text at x 60.
        a.point.setX(r.x() + r.width() / 2.f);
        a.flags |= NVG_ALIGN_CENTER;
    }
    else if (hAlign == Text("right"))
    {
        a.point.setX(r.right());
        a.flags |= NVG_ALIGN_RIGHT;
    }
    else
    {
        a.flags |= NVG_ALIGN_LEFT;
    }
    if (vAlign == Text("middle"))
    {
        a.point.setY(r.y() + r.height() / 2.f);
        a.flags |= NVG_ALIGN_MIDDLE;
    }
    else if (vAlign == Text("bottom"))
    {
        a.point.setY(r.bottom());
        a.flags |= NVG_ALIGN_BOTTOM;
    }
    else
    {
        a.flags |= NVG_ALIGN_TOP;
    }
    return a;
}

} // namespace kq
