/*
 * Checks SignalVector layout and construction, sample-wise arithmetic and the max, clamp and
 * min/max reductions, then a contiguous row container and fillFloats. It also checks the vector
 * sine, cosine and exp2 against the standard library over set argument ranges, and at edge values
 * such as 0, symmetry, overflow, infinity and NaN.
 */
#include "dsp/signal/SignalVector.h"
#include "dsp/signal/SignalVectorRows.h"
#include "dsp/signal/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

// Sample i is start + stepSize·i, so ramp(-5, 0.125) ends at -5 + 63·0.125 = 2.875.
SignalVector ramp(float start, float stepSize)
{
    SignalVector v;
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        v[i] = start + stepSize * static_cast<float>(i);
    return v;
}

TEST(SignalVector, LayoutAndConstruction)
{
    static_assert(kFloatsPerDSPVector == 64);
    static_assert(sizeof(SignalVector) == 256);
    SignalVector v;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % 16, 0u);
    for (float s : v)
        EXPECT_EQ(s, 0.f);

    EXPECT_EQ(SignalVector(0.f), SignalVector());
    // -0 equals +0 under float comparison, so vector equality compares values, not bit patterns.
    EXPECT_EQ(SignalVector(-0.f), SignalVector());
    const SignalVector n(std::numeric_limits<float>::quiet_NaN());
    for (float s : n)
        EXPECT_TRUE(std::isnan(s));
    // A NaN vector is unequal to itself, so vector equality follows float == sample by sample.
    EXPECT_NE(n, n);

    SignalVector c;
    c.assign(ramp(1.f, 1.f));
    EXPECT_EQ(c, ramp(1.f, 1.f));
}

TEST(SignalVector, ArithmeticIsSampleWise)
{
    const SignalVector a = ramp(-3.f, 0.25f);
    const SignalVector b = ramp(2.f, -0.5f);
    const SignalVector sum = a + b, product = a * b;
    SignalVector acc = a;
    // Compound addition returns a reference to its left operand, not a copy.
    SignalVector& ret = (acc += b);
    EXPECT_EQ(&ret, &acc);
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
    {
        EXPECT_EQ(sum[i], a[i] + b[i]);
        EXPECT_EQ(product[i], a[i] * b[i]);
        EXPECT_EQ(acc[i], a[i] + b[i]);
    }
}

TEST(SignalVector, MaxClampAndReductions)
{
    const SignalVector x = ramp(-5.f, 0.125f); // -5 .. 2.875
    const SignalVector m = kq::vectorMax(x, SignalVector(0.f));
    // Where the upper bound lies below -1, as for i < 10, the upper bound wins: at i = 0, max(-5,
    // -1) = -1 and min(-1, -2) = -2.
    const SignalVector c = kq::vectorClamp(x, SignalVector(-1.f), ramp(-2.f, 0.1f));
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
    {
        EXPECT_EQ(m[i], std::max(x[i], 0.f));
        EXPECT_EQ(c[i], std::min(std::max(x[i], -1.f), -2.f + 0.1f * static_cast<float>(i)));
    }
    const kq::Interval r = kq::vectorMinMax(x, 1.f);
    EXPECT_EQ(r.first, -5.f);
    EXPECT_EQ(r.second, 2.875f);
    EXPECT_EQ(kq::vectorMaxAbs(x), 5.f);
    // The last sample is 0.5 + 63·0.5 = 32.
    EXPECT_EQ(kq::vectorMaxAbs(ramp(0.5f, 0.5f)), 32.f);
}

TEST(SignalVectorRows, RowsAreContiguousAndClear)
{
    kq::SignalVectorRows<8> rows;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rows.data()) % 16, 0u);
    for (size_t k = 0; k < 8; ++k)
    {
        // Row k starts 64 floats after row k - 1, so the rows form one contiguous block.
        EXPECT_EQ(rows.row(k), rows.data() + 64 * k);
        rows.setRow(k, SignalVector(static_cast<float>(k + 1)));
    }
    EXPECT_EQ(rows.copyRow(5), SignalVector(6.f));
    rows.clear();
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(rows.copyRow(k), SignalVector());

    float block[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // fillFloats returns the pointer just past what it filled; a count of 0 writes nothing and
    // returns the start.
    EXPECT_EQ(kq::fillFloats(block + 2, 0, 9.f), block + 2);
    EXPECT_EQ(block[2], 1.f);
    // Five floats from block + 2 fill indices 2..6 and return block + 7; indices 1 and 7 stay 1.
    EXPECT_EQ(kq::fillFloats(block + 2, 5, 9.f), block + 7);
    EXPECT_EQ(block[1], 1.f);
    EXPECT_EQ(block[6], 9.f);
    EXPECT_EQ(block[7], 1.f);
}

// The transcendental functions against the standard library over the argument
// ranges the modules feed them. Tolerances are those of single-precision
// Cephes: a few 1e-8 absolute for sine and cosine after reduction; for 2^x the
// float product x·ln2 alone carries half an ulp of |x|·ln2 (about 1e-6
// relative at |x| = 20).
struct MathCase
{
    const char* name;
    SignalVector (*fn)(const SignalVector&);
    double (*reference)(double);
    double lo, hi;
    double tolerance;
    // When true, the error is divided by |reference|, as for exp2, whose values span 2^-20 to
    // 2^20.
    bool relative;
};

const MathCase kMathCases[] = {
    {"sin, one cycle", kq::vectorSin, [](double x) { return std::sin(x); }, -M_PI, M_PI, 1.5e-7,
     false},
    {"sin, pan angle", kq::vectorSin, [](double x) { return std::sin(x); }, 0.0, M_PI / 2, 1.5e-7,
     false},
    {"cos, pan angle", kq::vectorCos, [](double x) { return std::cos(x); }, 0.0, M_PI / 2, 1.5e-7,
     false},
    {"cos, wavefolder", kq::vectorCos, [](double x) { return std::cos(x); }, -25.0, 25.0, 2.5e-7,
     false},
    {"sin, wavefolder", kq::vectorSin, [](double x) { return std::sin(x); }, -25.0, 25.0, 2.5e-7,
     false},
    {"exp2, pitch octaves", kq::vectorExp2, [](double x) { return std::exp2(x); }, -20.0, 20.0,
     2e-6, true},
    {"exp2, gains", kq::vectorExp2, [](double x) { return std::exp2(x); }, -1.0, 1.0, 3e-7, true},
};

TEST(VectorMath, MatchesStandardLibraryOverModuleRanges)
{
    constexpr int kVectors = 200;
    for (const MathCase& c : kMathCases)
    {
        double worst = 0;
        for (int v = 0; v < kVectors; ++v)
        {
            SignalVector x;
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            {
                // t runs from 0 to 12799/12799 = 1 over all 200·64 samples, so both lo and hi are
                // tested.
                const double t = static_cast<double>(v * 64 + i) / (kVectors * 64 - 1);
                x[i] = static_cast<float>(c.lo + (c.hi - c.lo) * t);
            }
            const SignalVector y = c.fn(x);
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            {
                // The reference takes the float input already rounded, so only the function's own
                // error is measured.
                const double ref = c.reference(x[i]);
                double err = std::abs(y[i] - ref);
                if (c.relative) err /= std::abs(ref);
                worst = std::max(worst, err);
            }
        }
        EXPECT_LT(worst, c.tolerance) << c.name;
    }
}

TEST(VectorMath, EdgeValues)
{
    EXPECT_EQ(kq::vectorSin(SignalVector(0.f)), SignalVector(0.f));
    EXPECT_EQ(kq::vectorCos(SignalVector(0.f)), SignalVector(1.f));
    const SignalVector x = ramp(-7.f, 0.23f);
    // Sine must be exactly odd and cosine exactly even, bit for bit.
    EXPECT_EQ(kq::vectorSin(-x), -kq::vectorSin(x));
    EXPECT_EQ(kq::vectorCos(-x), kq::vectorCos(x));

    EXPECT_FLOAT_EQ(kq::vectorExp2(SignalVector(0.f))[0], 1.f);
    EXPECT_FLOAT_EQ(kq::vectorExp2(SignalVector(1.f))[17], 2.f);
    EXPECT_FLOAT_EQ(kq::vectorExp2(SignalVector(-1.f))[63], 0.5f);
    // Inputs are limited at an upper bound: 127.5 still gives a finite value, and 200 and infinity
    // are expected to give that same value.
    const float top = kq::vectorExp2(SignalVector(127.5f))[0];
    EXPECT_TRUE(std::isfinite(top));
    EXPECT_EQ(kq::vectorExp2(SignalVector(200.f))[0], top);
    EXPECT_EQ(kq::vectorExp2(SignalVector(std::numeric_limits<float>::infinity()))[0], top);
    // a NaN sample is taken as the upper limit, never passed on
    EXPECT_EQ(kq::vectorExp2(SignalVector(std::numeric_limits<float>::quiet_NaN()))[0], top);
    // A large negative input must give a tiny value that is not negative.
    EXPECT_GE(kq::vectorExp2(SignalVector(-200.f))[0], 0.f);
    EXPECT_LT(kq::vectorExp2(SignalVector(-200.f))[0], 1e-37f);
}

} // namespace
