/*
 * Tests for the named shaping curves and window functions, each a Projection mostly used on the
 * unit interval. A value table checks each curve against exact results or small tolerances.
 * Further checks cover the sign of signedSqrt at zero, signedSqrt undoing signedSquare, in-out
 * curves passing through 0, 0.5 and 1 and never falling, splitCurve keeping copies of its parts,
 * and curves not clamping outside 0..1.
 */
#include "core/params/ShapingCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kq
{
namespace
{

struct CurveCase
{
    const char* name;
    // A reference, because the curves are named objects that outlive the table.
    const Projection& curve;
    float x;
    float expected;
    // Zero asks for exact equality; anything else is the allowed absolute error.
    float tolerance;
};

TEST(ShapingCurves, ValueTable)
{
    // Worked values: bell at the edges is 2^-10 = 1/1024, and at 0.75 it is 2^-2.5 = 0.1767767.
    // quadInOut at 0.25 gives 2 * 0.25^2 = 0.125. The rectangle includes both 0.25 and 0.75, and
    // one float step outside either gives 0.
    const CurveCase cases[] = {
        {"zero", zeroCurve, 0.7f, 0.f, 0.f},
        {"identity", identityCurve, -3.5f, -3.5f, 0.f},
        {"square", squareCurve, -3.f, 9.f, 0.f},
        {"flip", flipCurve, 0.25f, 0.75f, 0.f},
        {"clamp below", clampCurve, -0.5f, 0.f, 0.f},
        {"clamp above", clampCurve, 2.f, 1.f, 0.f},
        {"clamp inside", clampCurve, 0.3f, 0.3f, 0.f},
        {"smoothstep 0.5", smoothstepCurve, 0.5f, 0.5f, 0.f},
        {"smoothstep 1", smoothstepCurve, 1.f, 1.f, 0.f},
        {"cubicCenter 0.25", cubicCenterCurve, 0.25f, 0.4375f, 0.f},
        {"cubicCenter 0", cubicCenterCurve, 0.f, 0.f, 0.f},
        {"cubicCenter 1", cubicCenterCurve, 1.f, 1.f, 0.f},
        {"bell 0.5", bellCurve, 0.5f, 1.f, 0.f},
        {"bell 0", bellCurve, 0.f, 1.f / 1024.f, 0.f},
        {"bell 1", bellCurve, 1.f, 1.f / 1024.f, 0.f},
        {"bell 0.75: 2^-2.5", bellCurve, 0.75f, 0.17677670f, 1e-6f},
        {"quadOut 0.5", quadOutCurve, 0.5f, 0.75f, 0.f},
        {"quadIn 0.5", quadInCurve, 0.5f, 0.25f, 0.f},
        {"quadInOut 0.25", quadInOutCurve, 0.25f, 0.125f, 0.f},
        {"quadInOut 0.5 (out half)", quadInOutCurve, 0.5f, 0.5f, 0.f},
        {"quadInOut 0.75", quadInOutCurve, 0.75f, 0.875f, 0.f},
        {"quadInOut 1", quadInOutCurve, 1.f, 1.f, 0.f},
        {"cubicOut 0.5", cubicOutCurve, 0.5f, 0.875f, 0.f},
        {"cubicIn 0.5", cubicInCurve, 0.5f, 0.125f, 0.f},
        {"cubicInOut 0.25: 0.5*0.5^3", cubicInOutCurve, 0.25f, 0.0625f, 0.f},
        {"cubicInOut 0.75: 0.5*0.875+0.5", cubicInOutCurve, 0.75f, 0.9375f, 0.f},
        {"quarticOut 0.5", quarticOutCurve, 0.5f, 0.9375f, 0.f},
        {"fourthPower 0.5", fourthPowerCurve, 0.5f, 0.0625f, 0.f},
        {"quarticInOut 0.25: 0.5*0.5^4", quarticInOutCurve, 0.25f, 0.03125f, 0.f},
        {"quarticInOut 0.75: 0.5*0.9375+0.5", quarticInOutCurve, 0.75f, 0.96875f, 0.f},
        {"overshootQuad 0.75", overshootQuadCurve, 0.75f, 1.125f, 0.f},
        {"overshootQuad 1", overshootQuadCurve, 1.f, 1.f, 0.f},
        {"signedSquare -3", signedSquareCurve, -3.f, -9.f, 0.f},
        {"signedSquare 0.5", signedSquareCurve, 0.5f, 0.25f, 0.f},
        {"signedSqrt -4", signedSqrtCurve, -4.f, -2.f, 0.f},
        {"signedSqrt 9", signedSqrtCurve, 9.f, 3.f, 0.f},
        {"rectangle at 0.25", rectangleWindow, 0.25f, 1.f, 0.f},
        {"rectangle at 0.75", rectangleWindow, 0.75f, 1.f, 0.f},
        {"rectangle just below 0.25", rectangleWindow, std::nextafter(0.25f, 0.f), 0.f, 0.f},
        {"rectangle just above 0.75", rectangleWindow, std::nextafter(0.75f, 1.f), 0.f, 0.f},
        {"triangle 0.5", triangleWindow, 0.5f, 1.f, 0.f},
        {"triangle 0.25", triangleWindow, 0.25f, 0.5f, 0.f},
        {"triangle 0.75", triangleWindow, 0.75f, 0.5f, 0.f},
        {"hann 0", hannWindow, 0.f, 0.f, 0.f},
        {"hann 0.5", hannWindow, 0.5f, 1.f, 1e-6f},
        {"hamming 0", hammingWindow, 0.f, 0.08f, 1e-6f},
        {"hamming 0.5", hammingWindow, 0.5f, 1.f, 1e-6f},
        {"blackman 0", blackmanWindow, 0.f, 0.f, 1e-6f},
        {"blackman 0.5", blackmanWindow, 0.5f, 1.f, 1e-6f},
        // flat top at 0.5: sum of the coefficient magnitudes = 1.0000000
        {"flatTop 0.5", flatTopWindow, 0.5f, 1.f, 1e-5f},
        // flat top at 0: a0 - a1 + a2 - a3 + a4 = -0.000421 (the window dips below zero)
        {"flatTop 0", flatTopWindow, 0.f, -0.000421052f, 1e-6f},
    };
    for (const auto& c : cases)
    {
        if (c.tolerance == 0.f)
            EXPECT_EQ(c.curve(c.x), c.expected) << c.name;
        else
            EXPECT_NEAR(c.curve(c.x), c.expected, c.tolerance) << c.name;
    }
}

TEST(ShapingCurves, SignedSqrtOfZeroAndMinusZeroIsPlusZero)
{
    EXPECT_FALSE(std::signbit(signedSqrtCurve(0.f)));
    EXPECT_FALSE(std::signbit(signedSqrtCurve(-0.f)));
}

// The fixed seed keeps the samples the same on every run. Odd steps draw up to 1e18, whose square,
// about 1e36, still fits in a float. The tolerance scales with |x|.
TEST(ShapingCurves, SignedSqrtInvertsSignedSquare)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> wide(-1e18f, 1e18f);
    std::uniform_real_distribution<float> narrow(-2.f, 2.f);
    for (int i = 0; i < 2000; ++i)
    {
        const float x = (i % 2) ? wide(rng) : narrow(rng);
        EXPECT_NEAR(signedSqrtCurve(signedSquareCurve(x)), x, std::fabs(x) * 1e-6f) << x;
    }
}

// Each curve is checked at 257 evenly spaced points, and every value must be at least the one
// before.
TEST(ShapingCurves, InOutCurvesRunThroughZeroHalfOneAndAreMonotonic)
{
    for (const Projection* curve :
         {&quadInOutCurve, &cubicInOutCurve, &quarticInOutCurve, &smoothstepCurve})
    {
        EXPECT_EQ((*curve)(0.f), 0.f);
        EXPECT_EQ((*curve)(0.5f), 0.5f);
        EXPECT_EQ((*curve)(1.f), 1.f);
        float previous = (*curve)(0.f);
        for (int i = 1; i <= 256; ++i)
        {
            const float y = (*curve)(i / 256.f);
            EXPECT_GE(y, previous);
            previous = y;
        }
    }
}

TEST(ShapingCurves, SplitCurveOfOtherCurvesCopiesThem)
{
    // The first half of the split uses the first curve: 0.5 * square(2 * 0.25) = 0.125.
    Projection in = squareCurve;
    const Projection split = splitCurve(in, flipCurve);
    in = zeroCurve; // the split holds its own copy
    EXPECT_FLOAT_EQ(split(0.25f), 0.125f);
    // out half: 0.5 * flip(2x - 1) + 0.5
    EXPECT_FLOAT_EQ(split(0.75f), 0.75f);
    // At 1: 0.5 * flip(1) + 0.5 = 0.5, so the split ends where flip sends 1.
    EXPECT_FLOAT_EQ(split(1.f), 0.5f);
}

TEST(ShapingCurves, NoClampingOutsideTheUnitInterval)
{
    EXPECT_EQ(squareCurve(2.f), 4.f);
    EXPECT_EQ(flipCurve(3.f), -2.f);
    EXPECT_EQ(overshootQuadCurve(2.f), -2.f);
    EXPECT_EQ(triangleWindow(1.5f), -1.f);
}

} // namespace
} // namespace kq
