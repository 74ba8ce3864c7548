/*
 * Computes and draws the interior lines of a grid of cells. makeLines collects every inner cell
 * edge as a (line, cell) key in two ordered sets, one for horizontal and one for vertical edges.
 * mergeRuns then turns each run of adjacent keys into one segment in grid units, and draw strokes
 * the stored segments scaled by pixels per unit.
 */
#include "gui/widgets/decor/GridSeparator.h"

#include <set>
#include <utility>

#include "gui/widgets/decor/WidgetReaders.h"

namespace kq
{

namespace
{
using Edges = std::set<std::pair<int, int>>; // (line, cell along it), ordered

// Each run of consecutive cells along one line becomes one segment; toPoint
// turns (line, cell) into the segment's start (and (line, cell + 1) its end).
template <class ToPoint>
void mergeRuns(const Edges& edges, std::vector<GridSegment>& out, ToPoint toPoint)
{
    // Relies on the set's order, by line and then by cell, so the cells of a run follow one
    // another. Example: (1,0), (1,1), (1,2), (1,4) give one segment over cells 0 to 2, ending at
    // 3, and one over cell 4, ending at 5.
    auto it = edges.begin();
    while (it != edges.end())
    {
        const int lineIndex = it->first;
        const int first = it->second;
        int last = first;
        auto next = std::next(it);
        while (next != edges.end() && next->first == lineIndex && next->second == last + 1)
        {
            last = next->second;
            ++next;
        }
        out.push_back({toPoint(lineIndex, first), toPoint(lineIndex, last + 1)});
        it = next;
    }
}
} // namespace

void GridSeparator::makeLines(std::span<const GridCell> cells, int columns, int rows,
                              float cellWidth, float cellHeight)
{
    Edges horizontal; // (row, column)
    Edges vertical;   // (column, row)
    for (const GridCell& cell : cells)
    {
        const int x = cell.column, y = cell.row, w = cell.columnSpan, h = cell.rowSpan;
        for (int c = x; c < x + w; ++c)
        {
            // Edges on row 0 or row "rows", and on column 0 or column "columns", are the outer
            // border and are left out; an edge shared by two cells enters the set once.
            if (y > 0) horizontal.insert({y, c});
            if (y + h < rows) horizontal.insert({y + h, c});
        }
        for (int j = y; j < y + h; ++j)
        {
            if (x > 0) vertical.insert({x, j});
            if (x + w < columns) vertical.insert({x + w, j});
        }
    }
    std::vector<GridSegment> merged;
    mergeRuns(horizontal, merged,
              [&](int row, int column) { return Vec2(column * cellWidth, row * cellHeight); });
    mergeRuns(vertical, merged,
              [&](int column, int row) { return Vec2(column * cellWidth, row * cellHeight); });
    segments = std::move(merged);
}

void GridSeparator::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const float u = context.coordinates.pixelsPerGridUnit;
    nvgStrokeColor(vg,
                   withAlpha(themeColor(context, "mark"), floatAt(Path::hashOnly("opacity"), 1.f)));
    nvgStrokeWidth(vg, u / 64.f);
    nvgBeginPath(vg);
    // All segments go into one path and are stroked once; with no segments an empty path is
    // stroked.
    for (const GridSegment& s : segments)
    {
        nvgMoveTo(vg, s.start.x() * u, s.start.y() * u);
        nvgLineTo(vg, s.end.x() * u, s.end.y() * u);
    }
    nvgStroke(vg);
}

} // namespace kq
