/*
 * Tests for Projection, a callable that maps one float to another, and for the helpers that make
 * interval maps, interval-mapped curves, compositions and constants. Value tables check the
 * mapping arithmetic. Further checks cover zero-width and NaN-width intervals, empty projections
 * that throw std::bad_function_call only when called, copies that don't depend on their source,
 * and evaluation that doesn't allocate.
 */
#include "core/params/Projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/params/ShapingCurves.h"
#include "tests/support/AllocationCounter.h"

namespace kq
{
namespace
{

struct MapCase
{
    const char* what;
    Projection p;
    float x;
    float expected;
};

TEST(Projection, CasesTable)
{
    const Projection plusOne = [](float x) { return x + 1.f; };
    const Projection twice = [](float x) { return 2.f * x; };
    // Worked values: 0.5 on (0,1) to (20,20000) gives 20 + 0.5 * 19980 = 10010. The mapped square
    // at 0.5 gives 100 + 0.25 * 100 = 125. Composition applies g first: twice(plusOne(3)) = 8 is
    // the swapped case.
    const MapCase cases[] = {
        {"map (0,1)->(20,20000) at 0", makeIntervalMap({0, 1}, {20, 20000}), 0.f, 20.f},
        {"map (0,1)->(20,20000) at 1", makeIntervalMap({0, 1}, {20, 20000}), 1.f, 20000.f},
        {"map (0,1)->(20,20000) at 0.5", makeIntervalMap({0, 1}, {20, 20000}), 0.5f, 10010.f},
        {"zero-width input gives out.first", makeIntervalMap({10, 10}, {0, 1}), 10.f, 0.f},
        {"zero-width input gives out.first anywhere", makeIntervalMap({10, 10}, {3, 1}), -77.f,
         3.f},
        {"reversed input interval", makeIntervalMap({1, 0}, {0, 1}), 0.25f, 0.75f},
        {"reversed output interval at 0", makeIntervalMap({0, 1}, {5, -5}), 0.f, 5.f},
        {"reversed output interval at 1", makeIntervalMap({0, 1}, {5, -5}), 1.f, -5.f},
        {"map extrapolates, no clamp", makeIntervalMap({0, 1}, {0, 10}), 2.f, 20.f},
        {"mapped square at 0.5", makeIntervalMappedProjection({0, 1}, {100, 200}, squareCurve),
         0.5f, 125.f},
        {"mapped identity (2,4)->(100,200) at 3",
         makeIntervalMappedProjection({2, 4}, {100, 200}, identityCurve), 3.f, 150.f},
        {"mapped identity (2,4)->(100,200) at 4",
         makeIntervalMappedProjection({2, 4}, {100, 200}, identityCurve), 4.f, 200.f},
        {"mapped constant inner survives zero width",
         makeIntervalMappedProjection({1, 1}, {0, 10}, makeConstantProjection(0.5f)), 1.f, 5.f},
        {"compose applies g first", compose(plusOne, twice), 3.f, 7.f},
        {"compose swapped", compose(twice, plusOne), 3.f, 8.f},
        {"constant", makeConstantProjection(-2.5f), 1e9f, -2.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.p(c.x), c.expected) << c.what;
}

TEST(Projection, IntervalMapAgreesWithLinearMapEverywhere)
{
    const Projection viaMap = makeIntervalMap({2, 4}, {100, 200});
    const Projection viaShape = makeIntervalMappedProjection({2, 4}, {100, 200}, identityCurve);
    // The linear map and the identity curve in the same intervals must agree from 0 to 6,
    // including outside both intervals.
    for (float x = 0.f; x <= 6.f; x += 0.125f)
        EXPECT_NEAR(viaMap(x), viaShape(x), 1e-3f) << x;
}

// With zero input width the inner curve still runs, and it receives a non-finite argument; the
// constant inner curve in the table ignores it.
TEST(Projection, ZeroWidthMappedProjectionFeedsNonFiniteArgument)
{
    float seen = 0.f;
    const Projection spy = [&seen](float u)
    {
        seen = u;
        return 0.f;
    };
    makeIntervalMappedProjection({3, 3}, {0, 1}, spy)(5.f);
    EXPECT_FALSE(std::isfinite(seen));
}

// An empty projection can be composed or wrapped without error, and throws only when the result is
// called.
TEST(Projection, EmptyProjectionsThrowWhenCalledNotWhenMade)
{
    const Projection empty;
    Projection composedEmptyG;
    ASSERT_NO_THROW(composedEmptyG = compose(identityCurve, empty));
    EXPECT_THROW(composedEmptyG(1.f), std::bad_function_call);
    EXPECT_THROW(compose(empty, identityCurve)(1.f), std::bad_function_call);
    EXPECT_THROW(makeIntervalMappedProjection({0, 1}, {0, 1}, empty)(0.5f), std::bad_function_call);
}

TEST(Projection, NaNWidthIsNotZeroWidth)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN difference counts as non-zero: the linear formula runs and yields NaN.
    EXPECT_TRUE(std::isnan(makeIntervalMap({nan, 1}, {0, 1})(0.5f)));
}

// Reassigning the source doesn't change the copy: the copy still maps 0.5 to 5.
TEST(Projection, CopiesAreIndependentOfTheirSource)
{
    Projection source = makeIntervalMap({0, 1}, {0, 10});
    const Projection copy = source;
    source = zeroCurve;
    EXPECT_FLOAT_EQ(copy(0.5f), 5.f);
}

// AllocationWindow counts heap allocations made while it is alive. Interval maps, constants and
// their copies must be made and evaluated without any.
TEST(Projection, IntervalMapsAndConstantsAreHeldWithoutAllocation)
{
    float sum = 0.f;
    {
        const test::AllocationWindow window;
        const Projection map = makeIntervalMap({0, 1}, {20, 20000});
        const Projection constant = makeIntervalMap({1, 1}, {3, 4});
        const Projection mapCopy = map;
        sum += map(0.5f) + constant(0.f) + mapCopy(1.f);
        EXPECT_EQ(window.count(), 0);
    }
    // Evaluating composed projections allocates nothing either.
    const Projection shaped = makeIntervalMappedProjection({0, 1}, {1, 2}, squareCurve);
    {
        const test::AllocationWindow window;
        for (int i = 0; i < 100; ++i)
            sum += shaped(i / 100.f);
        EXPECT_EQ(window.count(), 0);
    }
    // Using the sum keeps every evaluation above observable.
    EXPECT_GT(sum, 0.f);
}

} // namespace
} // namespace kq
