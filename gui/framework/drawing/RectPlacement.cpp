/*
 * Places a box beside a target by switching on the hash of the side symbol, then moves the result
 * into the bounds with constrainRect.
 */
#include "gui/framework/drawing/RectPlacement.h"

namespace kq
{

Rect placeRectOnSide(const Rect& box, const Rect& target, const Rect& bounds, float margin,
                     Symbol side)
{
    const float w = box.width();
    const float h = box.height();
    const Rect& t = target;
    Rect placed;
    switch (side.getHash())
    {
    case "left"_hash:
        // For example, target (100, 50, 40, 20), box 30 × 10 and margin 4 give x = 100 − 4 − 30 =
        // 66 and y = 50 + 10 − 5 = 55.
        placed = Rect(t.x() - margin - w, t.y() + t.height() / 2 - h / 2, w, h);
        break;
    case "right"_hash:
        placed = Rect(t.right() + margin, t.y() + t.height() / 2 - h / 2, w, h);
        break;
    case "top"_hash:
        placed = Rect(t.x() + t.width() / 2 - w / 2, t.y() - margin - h, w, h);
        break;
    case "bottom"_hash:
        placed = Rect(t.x() + t.width() / 2 - w / 2, t.bottom() + margin, w, h);
        break;
    case "center"_hash:
        placed = Rect(bounds.center().x() - w / 2, bounds.center().y() - h / 2, w, h);
        break;
    default:
        break; // all zero
    }
    return constrainRect(placed, bounds);
}

} // namespace kq
