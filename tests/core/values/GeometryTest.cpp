/*
 * Checks the geometry value types: building a Rect from two corners, its nine anchor points,
 * margin helpers, intersection and union, constraining, quantizing, NaN equality, and conversion
 * to and from Value. As the expected rows show, a Rect is given as x, y, width, height, with y
 * growing downward. Most tests are tables whose SCOPED_TRACE name identifies the failing row.
 */
#include "core/values/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace kq
{

// gtest finds PrintTo through argument-dependent lookup, so defining it in kq makes failed OstVec
// comparisons print the four components.
void PrintTo(const OstVec& v, std::ostream* os)
{
    *os << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
}

namespace
{

TEST(GeometryTest, RectFromTwoPoints)
{
    // Any two opposite corners work: the smaller coordinates become the origin and the differences
    // the size, so (3,4) and (1,8) give x 1, y 4, width 2, height 4.
    EXPECT_EQ(Rect(Vec2(3, 4), Vec2(1, 8)), Rect(1, 4, 2, 4));
    EXPECT_EQ(Rect(Vec2(1, 8), Vec2(3, 4)), Rect(1, 4, 2, 4));
}

TEST(GeometryTest, PointsOfARect)
{
    const Rect r(10, 20, 4, 6);
    struct Case
    {
        const char* name;
        Vec2 point, expected;
    };
    // Centers lie at half the size, so with origin (10,20) and size 4 by 6 the center is (12,23)
    // and the bottom edge is at y 26.
    const Case cases[] = {
        {"topLeft", r.topLeft(), {10, 20}},         {"topCenter", r.topCenter(), {12, 20}},
        {"topRight", r.topRight(), {14, 20}},       {"leftCenter", r.leftCenter(), {10, 23}},
        {"center", r.center(), {12, 23}},           {"rightCenter", r.rightCenter(), {14, 23}},
        {"bottomLeft", r.bottomLeft(), {10, 26}},   {"bottomCenter", r.bottomCenter(), {12, 26}},
        {"bottomRight", r.bottomRight(), {14, 26}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.point, c.expected);
    }
}

TEST(GeometryTest, MarginsTable)
{
    const Rect r(10, 20, 30, 40);
    struct Case
    {
        const char* name;
        Rect result, expected;
    };
    // Growing by 2 moves each affected edge out by 2, so that axis gains 4; shrinking is the
    // reverse and does not clamp, so a 2 by 2 rect shrunk by 3 has origin 3 and size -4.
    const Case cases[] = {
        {"grow", grow(r, 2), {8, 18, 34, 44}},
        {"growWidth", growWidth(r, 2), {8, 20, 34, 40}},
        {"growHeight", growHeight(r, 2), {10, 18, 30, 44}},
        {"shrink", shrink(r, 2), {12, 22, 26, 36}},
        {"shrinkWidth", shrinkWidth(r, 2), {12, 20, 26, 40}},
        {"shrinkHeight", shrinkHeight(r, 2), {10, 22, 30, 36}},
        {"shrink past zero, no clamping", shrink(Rect(0, 0, 2, 2), 3), {3, 3, -4, -4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(GeometryTest, IntersectionAndUnionTable)
{
    struct Case
    {
        const char* name;
        Rect a, b, intersection;
        bool intersects;
        Rect unionAB;
    };
    // Rects that only touch do not intersect, and a pair that does not intersect gives the default
    // Rect. The union ignores a first argument with zero size or negative width and returns b, but
    // an empty second argument still pulls its origin corner in, as the row giving (0,0,6,6)
    // shows.
    const Case cases[] = {
        {"overlap", {0, 0, 4, 4}, {2, 2, 4, 4}, {2, 2, 2, 2}, true, {0, 0, 6, 6}},
        {"touching edge", {0, 0, 4, 4}, {4, 0, 4, 4}, {}, false, {0, 0, 8, 4}},
        {"apart", {0, 0, 1, 1}, {5, 5, 1, 1}, {}, false, {0, 0, 6, 6}},
        {"inside", {0, 0, 10, 10}, {2, 3, 1, 1}, {2, 3, 1, 1}, true, {0, 0, 10, 10}},
        {"empty a: union is b", {0, 0, 0, 0}, {5, 5, 1, 1}, {}, false, {5, 5, 1, 1}},
        {"empty b's corner counts", {5, 5, 1, 1}, {0, 0, 0, 0}, {}, false, {0, 0, 6, 6}},
        {"negative width a", {0, 0, -2, 4}, {1, 1, 1, 1}, {}, false, {1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intersectRects(c.a, c.b), c.intersection);
        EXPECT_EQ(rectsIntersect(c.a, c.b), c.intersects);
        EXPECT_EQ(rectUnion(c.a, c.b), c.unionAB);
        // The static Rect::unionWith has to agree with the free rectUnion on every row.
        EXPECT_EQ(Rect::unionWith(c.a, c.b), c.unionAB);
    }
}

TEST(GeometryTest, ConstrainMovesNeverResizes)
{
    const Rect bounds(0, 0, 10, 10);
    struct Case
    {
        Rect r, expected;
    };
    // A rect at x 8 with width 4 would end at 12, so it moves to x 6 and ends on the right edge at
    // 10; the size is never changed.
    const Case cases[] = {
        {{8, 0, 4, 4}, {6, 0, 4, 4}},
        {{2, 2, 20, 4}, {0, 2, 20, 4}}, // larger than the bounds: starts at the left edge
        {{-3, -3, 2, 2}, {0, 0, 2, 2}},
        {{3, 9, 2, 5}, {3, 5, 2, 5}},
        {{1, 1, 2, 2}, {1, 1, 2, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(constrainRect(c.r, bounds), c.expected);
}

TEST(GeometryTest, QuantizeAndIntPart)
{
    // quantize rounds each component toward zero to a multiple of the step: with step 4, 7.9
    // becomes 4, -7.9 becomes -4 and 9 becomes 8.
    OstVec v(7.9f, -7.9f, 9.f, 0.f);
    v.quantize(4);
    EXPECT_EQ(v, OstVec(4, -4, 8, 0));
    // intPart truncates each field toward zero, so 2.5 becomes 2 and -0.5 becomes -0.
    const Rect r = intPart(Rect(1.9f, -1.9f, 2.5f, -0.5f));
    EXPECT_EQ(r, Rect(1, -1, 2, -0.f));
    OstVec big(3e9f, -3e9f, 0.5f, 16.f);
    big.quantize(16); // no int overflow for large components
    // The 3e9 components lie outside int range yet come back unchanged, while 0.5 drops to 0.
    EXPECT_EQ(big, OstVec(3e9f, -3e9f, 0, 16));
}

TEST(GeometryTest, NaNComponentsCompareUnequal)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec2 a(nan, 1), b(nan, 1);
    // Equality compares component values, so a NaN component makes two identically built vectors
    // unequal, and != is the exact negation of ==.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(Vec2(1, 2) == Vec2(1, 2));
    EXPECT_FALSE(Vec2(1, 2) != Vec2(1, 2));
}

TEST(GeometryTest, FromValue)
{
    // fromValue reads a float array: missing fields become 0 and extra ones are ignored, while a
    // value that is not a float array gives the default Rect.
    EXPECT_EQ(Rect::fromValue(Value({1.f, 2.f})), Rect(1, 2, 0, 0));
    EXPECT_EQ(Rect::fromValue(Value({1.f, 2.f, 3.f, 4.f, 5.f})), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect::fromValue(Value(3)), Rect());
    const Rect r(1.5f, -2.f, 3.f, 0.25f);
    // toValue writes the four fields as a float array, so a round trip gives back an equal Rect.
    EXPECT_EQ(Rect::fromValue(r.toValue()), r);
    EXPECT_EQ(r.toValue().getFloatArraySize(), 4u);
    // Vec2 follows the same rules; a text value gives the zero vector even if it looks like
    // numbers.
    EXPECT_EQ(Vec2::fromValue(Value({5.f})), Vec2(5, 0));
    EXPECT_EQ(Vec2::fromValue(Value({5.f, 6.f, 7.f})), Vec2(5, 6));
    EXPECT_EQ(Vec2::fromValue(Value("1,2")), Vec2());
    EXPECT_EQ(Vec3(), OstVec());
    EXPECT_EQ(Vec4(0.1f, 0.2f, 0.3f, 1.f).a(), 1.f);
}

} // namespace
} // namespace kq
