#include "gui/framework/drawing/RectPlacement.h"

#include <gtest/gtest.h>

using namespace kq;

namespace
{
TEST(PlaceRectOnSide, SidesCentreAndConstraint)
{
    const Rect bounds(0, 0, 100, 80);
    const Rect box(123, 456, 20, 10); // only its size counts
    struct Case
    {
        Rect target;
        const char* side;
        float margin;
        Rect expected;
    } cases[] = {
        {{50, 30, 10, 20}, "left", 2, {28, 35, 20, 10}},
        {{50, 30, 10, 20}, "right", 2, {62, 35, 20, 10}},
        {{50, 30, 10, 20}, "top", 2, {45, 18, 20, 10}},
        {{50, 30, 10, 20}, "bottom", 2, {45, 52, 20, 10}},
        {{50, 30, 10, 20}, "center", 2, {40, 35, 20, 10}},
        // A target at the bounds' left edge: the box is moved right into the bounds.
        {{0, 30, 10, 20}, "left", 2, {0, 35, 20, 10}},
        // Past the far edges: moved back inside.
        {{95, 75, 5, 5}, "right", 2, {80, 70, 20, 10}},
        {{95, 75, 5, 5}, "bottom", 2, {80, 70, 20, 10}},
        {{50, 0, 10, 5}, "top", 4, {45, 0, 20, 10}},
        // Any other side: a zero box, moved into the bounds.
        {{50, 30, 10, 20}, "middle", 2, {0, 0, 0, 0}},
        {{50, 30, 10, 20}, "", 2, {0, 0, 0, 0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(placeRectOnSide(box, k.target, bounds, k.margin, Symbol(k.side)), k.expected)
            << k.side << " of target x " << k.target.x();

    // A zero box for an unknown side still lands inside bounds that do not hold the origin.
    EXPECT_EQ(placeRectOnSide(box, Rect(0, 0, 1, 1), Rect(10, 20, 50, 50), 0, Symbol("diagonal")),
              Rect(10, 20, 0, 0));
    // A box larger than the bounds starts at their near edges.
    EXPECT_EQ(placeRectOnSide(Rect(0, 0, 200, 100), Rect(50, 30, 10, 20), bounds, 0, Symbol("left")),
              Rect(0, 0, 200, 100));
}
} // namespace
