/*
 * Holds fixed cell tables for one to six items per orientation, looks up one cell with bounds
 * checks, and scales it into a box. Each table row n - 1 lists the cells of n items in the unit
 * square. Only partRectForCount turns a cell into pixels.
 */
#include "gui/framework/popups/PartLayout.h"

namespace kq
{

namespace
{
using Cell = PartLayoutTable::Cell;
// Thirds are named once here and used for every three-column or three-row split in both tables.
constexpr float k13 = 1.f / 3.f; // 0.33333334f
constexpr float k23 = 2.f / 3.f; // 0.6666667f

// Row n - 1 holds the n cells of n items; unused entries stay zero.
constexpr Cell kHorizontal[6][6] = {
    {{0, 0, 1, 1}},
    {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}},
    {{0, 0, k13, 1}, {k13, 0, k13, 1}, {k23, 0, k13, 1}},
    {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {{0, 0, k13, 0.5f},
     {k13, 0, k13, 1},
     {k23, 0, k13, 0.5f},
     {0, 0.5f, k13, 0.5f},
     {k23, 0.5f, k13, 0.5f}},
    {{0, 0, k13, 0.5f},
     {k13, 0, k13, 0.5f},
     {k23, 0, k13, 0.5f},
     {0, 0.5f, k13, 0.5f},
     {k13, 0.5f, k13, 0.5f},
     {k23, 0.5f, k13, 0.5f}},
};

// The vertical table is the horizontal one with rows and columns swapped: two items stack, six
// items form two columns of three rows, and with five items the middle cell spans the full width.
constexpr Cell kVertical[6][6] = {
    {{0, 0, 1, 1}},
    {{0, 0, 1, 0.5f}, {0, 0.5f, 1, 0.5f}},
    {{0, 0, 1, k13}, {0, k13, 1, k13}, {0, k23, 1, k13}},
    {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {{0, 0, 0.5f, k13},
     {0.5f, 0, 0.5f, k13},
     {0, k13, 1, k13},
     {0, k23, 0.5f, k13},
     {0.5f, k23, 0.5f, k13}},
    {{0, 0, 0.5f, k13},
     {0.5f, 0, 0.5f, k13},
     {0, k13, 0.5f, k13},
     {0.5f, k13, 0.5f, k13},
     {0, k23, 0.5f, k13},
     {0.5f, k23, 0.5f, k13}},
};
} // namespace

const PartLayoutTable::Cell* PartLayoutTable::cell(int i, int n, bool horizontal)
{
    // This check keeps the indexing inside the 6 × 6 arrays; without it, a negative or too-large i
    // or n would read outside them.
    if (n < 1 || n > kMaxParts || i < 0 || i >= n) return nullptr;
    // For example, i = 1 and n = 3 in the horizontal table give {k13, 0, k13, 1}, the middle
    // third.
    return horizontal ? &kHorizontal[n - 1][i] : &kVertical[n - 1][i];
}

Rect partRectForCount(int i, int n, const Rect& box, Symbol orientation)
{
    // Any orientation other than "horiz", including the null symbol, selects the vertical table.
    const Cell* c = PartLayoutTable::cell(i, n, orientation == "horiz"_sym);
    if (!c) return {box.x(), box.y(), 0.f, 0.f};
    // For example, box (10, 20, 300, 90) with i = 1, n = 3 and "horiz" gives x = 10 + 100 = 110, y
    // = 20, w = 100, h = 90.
    return {box.x() + c->x * box.width(), box.y() + c->y * box.height(), c->w * box.width(),
            c->h * box.height()};
}

} // namespace kq
