#include "dsp/voice/ComplexOscillator.h"
#include "dsp/voice/OscDelayLine.h"
#include "dsp/voice/OscTables.h"
#include "dsp/voice/SVFBandpass.h"
#include "dsp/voice/SVFLowpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

constexpr double kPi = 3.14159265358979323846;

const OscTables& tables()
{
    return ComplexOscillator::sharedTables();
}

SignalVector rampOver(float lo, float hi)
{
    SignalVector v;
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        v[i] = lo + (hi - lo) * static_cast<float>(i) / 63.f;
    return v;
}

TEST(OscTables, ChebyshevRowsAreCosinesOfMultipleAngles)
{
    const auto& c = tables().chebyshev;
    // evaluated in the power basis, which stays within 1e-6 up to order 24
    for (size_t n : {0u, 1u, 2u, 7u, 16u, 24u})
    {
        for (double theta : {0.1, 0.7, 1.3, 2.9})
        {
            const double x = std::cos(theta);
            double sum = 0, power = 1;
            for (size_t k = 0; k < OscTables::kChebyshevOrders; ++k, power *= x)
                sum += c[n][k] * power;
            EXPECT_NEAR(sum, std::cos(static_cast<double>(n) * theta), 1e-6) << n;
        }
    }
    // T_48: leading coefficient 2^47, T_48(0) = cos(24π) = 1, only even powers
    EXPECT_EQ(c[48][48], std::ldexp(1.0, 47));
    EXPECT_EQ(c[48][0], 1.0);
    EXPECT_EQ(c[48][47], 0.0);
    EXPECT_EQ(c[47][48], 0.0);
}

// Row r against the square series Σ amp[n]·cos(n·acos x), n odd ≤ 2(r + 1),
// scaled to peak 1. Summing the series in the power basis (as the table is
// built) costs precision above order 32: about 3 % in the last row.
TEST(OscTables, SquareRows)
{
    const float* rows = tables().squareRows;
    for (size_t r = 0; r <= 22; ++r)
    {
        double exact[64], hi = 0;
        for (size_t m = 0; m < 64; ++m)
        {
            const double theta = std::acos(static_cast<double>(m) * 2.0 / 63.0 - 1.0);
            double sum = 0;
            for (size_t n = 1; n <= 2 * (r + 1); n += 2)
                sum += (((n - 1) / 2) % 2 ? -1.0 : 1.0) / static_cast<double>(n) *
                       std::cos(static_cast<double>(n) * theta);
            exact[m] = sum;
            hi = std::max(hi, std::abs(sum));
        }
        float peak = 0;
        for (size_t m = 0; m < 64; ++m)
        {
            EXPECT_NEAR(rows[r * 64 + m], exact[m] / hi, r <= 15 ? 1e-6 : 0.04)
                << "row " << r << ", " << m;
            peak = std::max(peak, std::abs(rows[r * 64 + m]));
        }
        EXPECT_NEAR(peak, 1.f, 1e-6f) << r;
    }
    for (size_t m = 0; m < 64; ++m)
    {
        EXPECT_NEAR(rows[m], static_cast<float>(m) * 2.f / 63.f - 1.f, 1e-6f)
            << "row 0 is the identity";
        EXPECT_EQ(rows[23 * 64 + m], rows[22 * 64 + m]);
        EXPECT_EQ(rows[24 * 64 + m], 0.f);
    }
}

TEST(OscTables, SquareShapeBandwidths)
{
    const SignalVector x = rampOver(-1.f, 1.f);
    // bandwidth 1 (and anything at or above 1/9) is the identity row
    for (float bw : {1.f, 0.2f, 1.f / 9.f, 50.f})
    {
        const SignalVector y = tables().squareShape(x, bw);
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            EXPECT_NEAR(y[i], x[i], 2e-6f) << bw;
    }
    // a narrow band limit approaches a square wave in acos(x), that is sign(x)
    const SignalVector sq = tables().squareShape(x, 1e-6f);
    EXPECT_LT(sq[5], -0.8f);
    EXPECT_GT(sq[58], 0.8f);
    EXPECT_NEAR(sq[31] + sq[32], 0.f, 1e-4f);

    // outside [-1, 1] reads the end values
    for (float bw : {1.f, 0.01f, 1e-6f})
    {
        const SignalVector ends = tables().squareShape(rampOver(-1.f, 1.f), bw);
        EXPECT_EQ(tables().squareShape(SignalVector(-7.f), bw), SignalVector(ends[0]));
        EXPECT_EQ(tables().squareShape(SignalVector(7.f), bw), SignalVector(ends[63]));
    }
}

TEST(OscTables, SquareShapeNeverReadsOutsideTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float lowEnd = tables().squareShape(SignalVector(-1.f), 0.001f)[0];
    for (float bw : {nan, inf, -inf, 0.f, -1.f, 0.001f})
    {
        for (float x : {nan, inf, -inf, 1e30f, -1e30f})
        {
            const SignalVector y = tables().squareShape(SignalVector(x), bw);
            for (float v : y)
                ASSERT_TRUE(std::isfinite(v)) << x << " " << bw;
        }
    }
    // a NaN sample reads the value at -1
    EXPECT_EQ(tables().squareShape(SignalVector(nan), 0.001f)[0], lowEnd);
}

TEST(SVFSections, CoefficientsMatchTangentForm)
{
    for (float w : {0.001f, 0.1f, 0.7f, 1.5f})
    {
        for (float k : {0.3f, 1.f, 3.3333333f})
        {
            kq::SVFSection s;
            s.setCoefficients(w, k);
            const double g = std::tan(static_cast<double>(w));
            const double g0 = g / (1 + g * (g + k));
            EXPECT_NEAR(s.g0, g0, 1e-5 * std::max(1.0, g0));
            EXPECT_NEAR(s.g1, g0 / g - 1, 1e-4);
            EXPECT_NEAR(s.g2, g * g0, 1e-5 * std::max(1.0, g * g0));
        }
    }
}

// Gain of a sine at f (cycles per sample) through a section, after settling.
template <typename Section> double sectionGain(Section s, double f)
{
    double phase = 0, peak = 0;
    for (int v = 0; v < 400; ++v)
    {
        SignalVector x;
        for (float& s0 : x)
        {
            s0 = static_cast<float>(std::sin(2 * kPi * phase));
            phase += f;
        }
        const SignalVector y = s.process(x);
        if (v >= 200)
            for (float s1 : y)
                peak = std::max(peak, static_cast<double>(std::abs(s1)));
    }
    return peak;
}

TEST(SVFSections, LowpassAndBandpassResponses)
{
    const double fc = 0.01;
    kq::SVFLowpass lp;
    lp.setCoefficients(static_cast<float>(kPi * fc), 1.f);
    kq::SVFBandpass bp;
    bp.setCoefficients(static_cast<float>(kPi * fc), 0.3f);
    EXPECT_NEAR(sectionGain(lp, 0.0005), 1.0, 0.01);   // unity in the pass band
    EXPECT_NEAR(sectionGain(lp, fc), 1.0, 0.02);       // k = 1: gain 1/k at the corner
    EXPECT_LT(sectionGain(lp, 0.2), 0.005);            // 12 dB per octave
    EXPECT_NEAR(sectionGain(bp, fc), 1.0 / 0.3, 0.05); // band-pass peak 1/k at the centre
    EXPECT_LT(sectionGain(bp, fc / 8), 0.2);
    lp.ic1 = 3.f;
    lp.ic2 = 4.f;
    lp.clear();
    EXPECT_EQ(lp.ic1, 0.f);
    EXPECT_EQ(lp.ic2, 0.f);
}

TEST(OscDelayLine, FractionalDelayAndLimits)
{
    OscDelayLine d(20065);
    EXPECT_EQ(d.length(), 32768u);
    // an impulse read back 2.25 samples later splits 0.75 / 0.25
    SignalVector impulse;
    impulse[0] = 1.f;
    const SignalVector y = d.process(impulse, SignalVector(2.25f));
    EXPECT_FLOAT_EQ(y[2], 0.75f);
    EXPECT_FLOAT_EQ(y[3], 0.25f);
    EXPECT_EQ(y[0], 0.f); // the sample just written is never read
    EXPECT_EQ(y[1], 0.f);

    // delays below 1, NaN, and infinite (carrier frequency 0) are held in range
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float t : {0.f, -5.f, nan, std::numeric_limits<float>::infinity(), 1e9f})
    {
        OscDelayLine line(20065);
        SignalVector ones(1.f);
        const SignalVector out = line.process(ones, SignalVector(t));
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << t;
        if (!(t >= 1.f))
        {
            EXPECT_EQ(out[1], 1.f) << "delay of one sample";
        }
    }
}

// A vector at once (reads taken four samples at a time where that is the
// same) against one sample per call, around the whole buffer, with delays
// from 1 to the maximum, fractional, and out of range.
TEST(OscDelayLine, VectorEqualsSampleBySample)
{
    OscDelayLine whole(20065), single(20065);
    const float length = static_cast<float>(whole.length());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float delays[] = {1.f,          1.5f,         2.75f,        3.f,
                            4.25f,        100.4f,       length - 6.f, length - 4.5f,
                            length - 4.f, length - 3.f, length - 2.f, length - 1.f,
                            0.f,          -3.f,         nan,          1e9f};
    uint32_t seed = 1;
    for (int v = 0; v < 1100; ++v) // past the buffer's end twice
    {
        SignalVector in, times;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            in[i] = static_cast<float>(seed >> 8) / 8388608.f - 1.f;
            // the same delay for four samples, or one per sample
            const size_t pick =
                (v % 3 == 0 ? seed >> 28 : (seed >> 20) + i / 4) % std::size(delays);
            times[i] = delays[pick];
        }
        const SignalVector a = whole.process(in, times);
        SignalVector b;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            single.process(&b[i], &in[i], &times[i], 1);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "vector " << v;
    }
}

} // namespace
