#pragma once

#include "core/text/Text.h"
#include "core/values/Geometry.h"

namespace kq
{

// Where and how a one-line text is anchored in a rectangle.
struct TextAnchor
{
    Vec2 point;
    int flags{0}; // NVG_ALIGN_* horizontal | vertical

    // h "center": the middle of the width, "right": the right edge, anything
    // else the left edge; v "middle": the middle of the height, "bottom": the
    // bottom edge, anything else the top. Exact, case-sensitive comparisons.
    static TextAnchor inRect(const Rect& r, const Text& hAlign, const Text& vAlign);
};

} // namespace kq
