/*
 * Checks the popup part layout, which places item i of n items in a box: PartLayoutTable::cell
 * returns a cell of the unit square for each index and count in a horizontal or a vertical table,
 * and partRectForCount scales that cell into the box. The tests read cells from the tables
 * directly and through partRectForCount. They check exact values, fallback cases and full tiling
 * of the unit square.
 */
#include <gtest/gtest.h>

#include "gui/framework/popups/PartLayout.h"

using namespace kq;

namespace
{
// A tolerance is needed because cells in thirds are not exact in single precision.
void expectRect(const Rect& r, float x, float y, float w, float h)
{
    EXPECT_NEAR(r.x(), x, 1e-4);
    EXPECT_NEAR(r.y(), y, 1e-4);
    EXPECT_NEAR(r.width(), w, 1e-4);
    EXPECT_NEAR(r.height(), h, 1e-4);
}
} // namespace

TEST(PartLayout, FiveItemsPlaceTheMiddleCellAcrossTheBox)
{
    const Rect box(10.f, 20.f, 300.f, 60.f);
    // Item 1 of 5 horizontally is the cell (1/3, 0, 1/3, 1): x = 10 + 300/3 = 110, width 100, full
    // height 60.
    expectRect(partRectForCount(1, 5, box, "horiz"_sym), 110.f, 20.f, 100.f, 60.f);
    // Vertically it is the cell (0.5, 0, 0.5, 1/3): x = 10 + 150 = 160, height 60/3 = 20.
    expectRect(partRectForCount(1, 5, box, "vert"_sym), 160.f, 20.f, 150.f, 20.f);
    // An empty symbol gives the same cell as "vert" here.
    expectRect(partRectForCount(1, 5, box, Symbol()), 160.f, 20.f, 150.f, 20.f);
    // The thirds are the single-precision values the tables are defined with.
    const PartLayoutTable::Cell* c = PartLayoutTable::cell(2, 3, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->x, 0.6666667f);
    EXPECT_EQ(c->w, 0.33333334f);
}

TEST(PartLayout, CountsOutsideTheTablesGiveAnEmptyCellAtTheCorner)
{
    const Rect box(10.f, 20.f, 300.f, 60.f);
    // None of the counts 0, 7 and -1 has a table, so both a valid-looking index and an
    // out-of-range one fall back to a zero-size rect at the box's top-left corner.
    for (int n : {0, 7, -1})
        for (int i : {0, 3})
            expectRect(partRectForCount(i, n, box, "horiz"_sym), 10.f, 20.f, 0.f, 0.f);
    // An index outside 0 … n - 1 likewise, instead of reading past the list.
    expectRect(partRectForCount(3, 3, box, "horiz"_sym), 10.f, 20.f, 0.f, 0.f);
    expectRect(partRectForCount(-1, 2, box, "vert"_sym), 10.f, 20.f, 0.f, 0.f);
}

// Every list tiles the unit square: each point of a fine grid lies in exactly
// one cell, and the cells' areas add up to 1.
TEST(PartLayout, EveryCountTilesTheBox)
{
    for (bool horizontal : {true, false})
    {
        for (int n = 1; n <= 6; ++n)
        {
            SCOPED_TRACE(testing::Message() << (horizontal ? "horiz " : "vert ") << n);
            float area = 0.f;
            for (int i = 0; i < n; ++i)
            {
                const auto* c = PartLayoutTable::cell(i, n, horizontal);
                ASSERT_NE(c, nullptr);
                area += c->w * c->h;
            }
            EXPECT_NEAR(area, 1.f, 1e-5);
            for (int gx = 0; gx < 12; ++gx)
            {
                for (int gy = 0; gy < 12; ++gy)
                {
                    // The sample points lie halfway between multiples of 1/12, so they never sit
                    // on an edge at a half or a third.
                    const float px = (gx + 0.5f) / 12.f, py = (gy + 0.5f) / 12.f;
                    int covering = 0;
                    for (int i = 0; i < n; ++i)
                    {
                        const auto* c = PartLayoutTable::cell(i, n, horizontal);
                        // The half-open test counts a point on a shared edge once only, and the
                        // bool adds as 0 or 1.
                        covering += px >= c->x && px < c->x + c->w && py >= c->y && py < c->y + c->h;
                    }
                    EXPECT_EQ(covering, 1) << px << ", " << py;
                }
            }
        }
    }
}

// The cells the popups' menus use, item by item in reading order.
TEST(PartLayout, CellsInReadingOrder)
{
    const Rect unit(0.f, 0.f, 1.f, 1.f);
    const float t = 1.f / 3.f;
    expectRect(partRectForCount(0, 2, unit, "horiz"_sym), 0, 0, 0.5f, 1);
    expectRect(partRectForCount(1, 2, unit, "horiz"_sym), 0.5f, 0, 0.5f, 1);
    expectRect(partRectForCount(1, 2, unit, "rows"_sym), 0, 0.5f, 1, 0.5f);
    expectRect(partRectForCount(2, 3, unit, "rows"_sym), 0, 2 * t, 1, t);
    expectRect(partRectForCount(2, 4, unit, "horiz"_sym), 0, 0.5f, 0.5f, 0.5f);
    expectRect(partRectForCount(3, 4, unit, "rows"_sym), 0.5f, 0.5f, 0.5f, 0.5f);
    // Item 3 of 5 horizontally is the first of three cells in the bottom row.
    expectRect(partRectForCount(3, 5, unit, "horiz"_sym), 0, 0.5f, t, 0.5f);
    expectRect(partRectForCount(4, 5, unit, "rows"_sym), 0.5f, 2 * t, 0.5f, t);
    expectRect(partRectForCount(4, 6, unit, "horiz"_sym), t, 0.5f, t, 0.5f);
    expectRect(partRectForCount(3, 6, unit, "rows"_sym), 0.5f, t, 0.5f, t);
}
