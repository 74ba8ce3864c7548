#pragma once

#include <span>
#include <vector>

#include "core/text/Text.h"
#include "core/values/Geometry.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{

// One line of a grid separator, in grid units from the separator's corner.
struct GridSegment
{
    Vec2 start;
    Vec2 end;
};

// A cell of a grid layout: whole columns and rows, with spans of at least one.
struct GridCell
{
    Text name; // for the cell's owner; the separator does not read it
    int column{0};
    int row{0};
    int columnSpan{1};
    int rowSpan{1};
};

// The interior lines of a grid of cells: every edge between two cells, never
// the grid's outer border, merged into the longest straight segments. The
// owner computes them with makeLines whenever the layout changes. Theme
// "mark" with alpha × "opacity", 1/64 of the pixels per unit wide. Takes no
// input.
// [main-thread]
class GridSeparator : public Widget
{
public:
    using Widget::Widget;

    // Replaces the segments: horizontal ones first, then vertical ones, each
    // in order of row (column) and then column (row). Cell width and height
    // are in grid units.
    void makeLines(std::span<const GridCell> cells, int columns, int rows, float cellWidth,
                   float cellHeight);
    void draw(DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    std::vector<GridSegment> segments;
};

} // namespace kq
