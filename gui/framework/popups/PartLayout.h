#pragma once

// Cells that divide a popup box into 1 to 6 item cells, in a horizontal
// ("horiz") or a vertical arrangement. Cells are unit rectangles inside the
// square 0..1 × 0..1; with five items the middle cell spans the whole height
// (horizontal) or width (vertical) and the other four fill the corners in
// reading order. Constant data; [thread-safe].

#include "core/text/Symbol.h"
#include "core/values/Geometry.h"

namespace kq
{

struct PartLayoutTable
{
    struct Cell
    {
        float x, y, w, h;
    };
    static constexpr int kMaxParts = 6;

    // The cell of item i of n (1 <= n <= 6, 0 <= i < n) in the horizontal
    // table when horizontal, the vertical one otherwise; null outside those ranges.
    static const Cell* cell(int i, int n, bool horizontal);
};

// Item i of n placed in the box: (box.x + c.x × box.w, box.y + c.y × box.h,
// c.w × box.w, c.h × box.h) for the cell c of the "horiz" table when the
// orientation is "horiz", of the vertical table otherwise. An n outside 1 … 6
// or an i outside 0 … n - 1 gives a zero-size rectangle at the box's corner.
Rect partRectForCount(int i, int n, const Rect& box, Symbol orientation);

} // namespace kq
