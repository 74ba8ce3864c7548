#pragma once

// Placement of a box (a popup, a tooltip) beside a target box.

#include "core/text/Symbol.h"
#include "core/values/Geometry.h"

namespace kq
{

// A box of box's width and height (its x and y are ignored) placed on the side
// ("left", "right", "top", "bottom") of the target, margin away from it and
// centred along that side; "center" centres it in the bounds; any other side
// gives (0, 0, 0, 0). The result is then moved, never resized, into the bounds
// (constrainRect).
Rect placeRectOnSide(const Rect& box, const Rect& target, const Rect& bounds, float margin,
                     Symbol side);

} // namespace kq
