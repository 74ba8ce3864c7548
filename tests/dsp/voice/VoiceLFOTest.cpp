/*
 * Tests a low-frequency oscillator with a 32-bit phase accumulator, a main and a quarter-cycle
 * quadrature output, a selectable wave shape, and a noise blend. Each test builds the oscillator
 * through makeLFO, which sets the sample rate before init. render holds all four controls constant
 * and collects both outputs over whole vectors. unsmooth inverts the output one-pole so samples
 * can be compared against the ideal wave from waveAt. The checks cover phase increments, shapes,
 * frequency, noise mixing, noise cutoff tracking and restart by init.
 */
#include "dsp/voice/VoiceLFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::VoiceLFO;

// Written as a double because the expected waves are computed in double precision.
constexpr double kTwoPi = 6.283185307179586;

struct Rendered
{
    std::vector<float> main;
    std::vector<float> quadrature;
};

// The frequency control is given in cycles per sample, not in hertz.
Rendered render(VoiceLFO& lfo, size_t vectors, float cyclesPerSample, float level, float noise,
                float shape)
{
    kq::SignalVectorRows<VoiceLFO::kNumInputs> in;
    kq::SignalVectorRows<VoiceLFO::kNumOutputs> out;
    kq::fillFloats(in.row(VoiceLFO::kFrequency), kFloatsPerDSPVector, cyclesPerSample);
    kq::fillFloats(in.row(VoiceLFO::kLevel), kFloatsPerDSPVector, level);
    kq::fillFloats(in.row(VoiceLFO::kNoise), kFloatsPerDSPVector, noise);
    kq::fillFloats(in.row(VoiceLFO::kShape), kFloatsPerDSPVector, shape);
    Rendered r;
    for (size_t v = 0; v < vectors; ++v)
    {
        lfo.process(out, in);
        // Each vector's samples are appended, so the result is one continuous signal of vectors ×
        // 64 samples.
        r.main.insert(r.main.end(), out.row(VoiceLFO::kMain),
                      out.row(VoiceLFO::kMain) + kFloatsPerDSPVector);
        r.quadrature.insert(r.quadrature.end(), out.row(VoiceLFO::kQuadrature),
                            out.row(VoiceLFO::kQuadrature) + kFloatsPerDSPVector);
    }
    return r;
}

// setSampleRate is called before init, since init restarts phase and noise.
VoiceLFO makeLFO(float rate)
{
    VoiceLFO lfo;
    lfo.setSampleRate(rate);
    lfo.init();
    return lfo;
}

// Undoes the output smoothing y = a0·x + b1·y (b1 = e^-π, a0 = 1 - b1, state 0
// after construction) to recover the wave times the level.
std::vector<double> unsmooth(const std::vector<float>& y)
{
    // The inverse is exact only from the state a freshly constructed oscillator has: prev starts
    // at 0 to match. After an earlier render or init, this no longer holds.
    const double b1 = std::exp(-3.14159265358979);
    const double a0 = 1.0 - b1;
    std::vector<double> x(y.size());
    double prev = 0.0;
    for (size_t n = 0; n < y.size(); ++n)
    {
        // Solving y[n] = a0·x[n] + b1·y[n−1] for x[n]. Dividing by a0 ≈ 0.957 slightly magnifies
        // rounding, which the 2e-5 tolerances allow for.
        x[n] = (y[n] - b1 * prev) / a0;
        prev = y[n];
    }
    return x;
}

// Phase x is in [0, 1). The triangle runs from −1 at 0 up to 1 at 0.5 and back; any other index
// gives a sine.
double waveAt(int shape, double x)
{
    switch (shape)
    {
    case 1:
        return 2.0 * x - 1.0;
    case 2:
        return x < 0.5 ? 1.0 : -1.0;
    case 3:
        return x < 0.5 ? 4.0 * x - 1.0 : 3.0 - 4.0 * x;
    default:
        return std::sin(kTwoPi * x);
    }
}

// The phase increment per sample is the frequency in cycles per sample times
// 2^32, rounded.
struct IncrementCase
{
    const char* name;
    float rate;
    double hz;
    uint32_t increment;
};

class LFOIncrement : public ::testing::TestWithParam<IncrementCase>
{
};

TEST_P(LFOIncrement, PhaseAdvancesByTheRoundedIncrement)
{
    const IncrementCase& c = GetParam();
    VoiceLFO lfo = makeLFO(c.rate);
    const float f = static_cast<float>(c.hz / c.rate);
    render(lfo, 3, f, 1.f, 0.f, 0.f);
    // 3 vectors of 64 samples means 192 increments. The product wraps modulo 2^32 just as the
    // phase does, which is why the negative case still compares equal.
    EXPECT_EQ(lfo.phase(), static_cast<uint32_t>(3u * 64u * c.increment));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LFOIncrement,
    ::testing::Values(
        // 0.001 / 44100 · 2^32 = 97.39
        IncrementCase{"MilliHertzAt44k", 44100.f, 0.001, 97},
        // 1 / 48000 · 2^32 = 89478.49
        IncrementCase{"OneHertzAt48k", 48000.f, 1.0, 89478},
        // 440 / 48000 · 2^32 = 39370533.5; the float frequency 0.0091666663 gives exactly 39370532
        IncrementCase{"FourFortyAt48k", 48000.f, 440.0, 39370532},
        // -2 / 48000 · 2^32 = -178956.97: the phase runs backwards
        IncrementCase{"NegativeAt48k", 48000.f, -2.0, static_cast<uint32_t>(-178957)}),
    [](const auto& info) { return std::string(info.param.name); });

// Without noise the outputs are the waves at the phase and a quarter cycle
// later, times the level; shape values are rounded, unknown indices are sine.
struct ShapeCase
{
    const char* name;
    float shapeValue;
    int shape;
};

class LFOShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(LFOShape, OutputsAreTheWaveAndItsQuadrature)
{
    const ShapeCase& c = GetParam();
    constexpr float kRate = 48000.f;
    constexpr float kLevel = 0.7f;
    VoiceLFO lfo = makeLFO(kRate);
    const float f = 75.f / kRate;
    // 75 Hz over 40 vectors (2560 samples) covers exactly four cycles.
    const Rendered r = render(lfo, 40, f, kLevel, 0.f, c.shapeValue);
    const std::vector<double> o1 = unsmooth(r.main);
    const std::vector<double> o2 = unsmooth(r.quadrature);

    // The increment is rebuilt the same way the oscillator is expected to round it.
    const uint32_t inc = static_cast<uint32_t>(std::lround(static_cast<double>(f) * 4294967296.0));
    uint32_t phase = 0;
    for (size_t n = 0; n < o1.size(); ++n)
    {
        // The phase advances before each sample is read, so the first output is at one increment,
        // not at 0.
        phase += inc;
        // Only the top 24 bits of the phase are used, scaled to [0, 1).
        const double p = static_cast<double>(phase >> 8) / 16777216.0;
        // The quadrature phase is a quarter cycle later, wrapped back into [0, 1).
        const double q = p + 0.25 >= 1.0 ? p - 0.75 : p + 0.25;
        ASSERT_NEAR(o1[n], kLevel * waveAt(c.shape, p), 2e-5) << n;
        ASSERT_NEAR(o2[n], kLevel * waveAt(c.shape, q), 2e-5) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LFOShape,
                         ::testing::Values(ShapeCase{"Sine", 0.f, 0},
                                           ShapeCase{"ZeroPointFourIsSine", 0.4f, 0},
                                           ShapeCase{"Saw", 1.f, 1}, ShapeCase{"Square", 2.f, 2},
                                           ShapeCase{"TwoPointFiveIsTriangle", 2.5f, 3},
                                           ShapeCase{"ThreePointSixIsSine", 3.6f, 0},
                                           ShapeCase{"NegativeIsSine", -0.7f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceLFO, SawQuadratureIsHalfAWaveAhead)
{
    VoiceLFO lfo = makeLFO(48000.f);
    const Rendered r = render(lfo, 20, 3.f / 48000.f, 1.f, 0.f, 1.f);
    const std::vector<double> o1 = unsmooth(r.main);
    const std::vector<double> o2 = unsmooth(r.quadrature);
    for (size_t n = 0; n < o1.size(); ++n)
    {
        // A quarter cycle raises 2x − 1 by 0.5. Past 1 it wraps down by the saw's full span of 2.
        double expected = o1[n] + 0.5;
        if (expected > 1.0) expected -= 2.0;
        ASSERT_NEAR(o2[n], expected, 2e-5) << n;
    }
}

TEST(VoiceLFO, FrequencyOfTheRenderedSine)
{
    constexpr float kRate = 48000.f;
    VoiceLFO lfo = makeLFO(kRate);
    // 5 Hz at 48 kHz is a 9600-sample period. 3000 vectors of 64 samples give 192000 samples,
    // about 20 periods.
    const Rendered r = render(lfo, 3000, 5.f / kRate, 1.f, 0.f, 0.f); // 4 s
    std::vector<size_t> rising;
    for (size_t n = 1; n < r.main.size(); ++n)
        if (r.main[n - 1] < 0.f && r.main[n] >= 0.f) rising.push_back(n);
    ASSERT_GE(rising.size(), 19u);
    const double period = static_cast<double>(rising.back() - rising.front()) /
                          static_cast<double>(rising.size() - 1);
    EXPECT_NEAR(period, 9600.0, 1.0);
}

TEST(VoiceLFO, FullNoiseReplacesTheWave)
{
    VoiceLFO a = makeLFO(48000.f);
    VoiceLFO b = makeLFO(48000.f);
    // With noise 1 the wave's weight drops to zero, so a sine and a square built with the same
    // seed must give the same output.
    const Rendered sine = render(a, 50, 2.f / 48000.f, 0.5f, 1.f, 0.f);
    const Rendered square = render(b, 50, 2.f / 48000.f, 0.5f, 1.f, 2.f);
    // (noise - wave)·1 + wave is the noise within rounding
    for (size_t n = 0; n < sine.main.size(); ++n)
    {
        ASSERT_NEAR(sine.main[n], square.main[n], 1e-6f) << n;
        ASSERT_NEAR(sine.quadrature[n], square.quadrature[n], 1e-6f) << n;
    }
    // the two noise sources start from different seeds
    EXPECT_NE(sine.main, sine.quadrature);
    double energy = 0.0;
    for (float x : sine.main)
        energy += static_cast<double>(x) * x;
    // A mean square above 1e-4 shows the noise is actually present at level 0.5.
    EXPECT_GT(energy / static_cast<double>(sine.main.size()), 1e-4);
    for (float x : sine.main)
        ASSERT_LE(std::fabs(x), 4.f);
}

// The noise low-pass (cutoff 50 × the frequency, at least 20 Hz) follows the
// frequency from vector to vector: its output's sample-to-sample change grows
// with the cutoff and falls back with it.
TEST(VoiceLFO, NoiseCutoffFollowsTheFrequency)
{
    // One oscillator serves all three renders, so the noise filter must retune each time the
    // frequency changes.
    VoiceLFO lfo = makeLFO(48000.f);
    const auto roughness = [](const Rendered& r)
    {
        // mean squared difference after the filter has settled (20 vectors)
        double sum = 0.0;
        // The first 20 vectors of each render are skipped while the filter adjusts from the
        // previous setting.
        for (size_t n = 20 * kFloatsPerDSPVector; n < r.main.size(); ++n)
            sum += std::pow(static_cast<double>(r.main[n]) - r.main[n - 1], 2.0);
        return sum / static_cast<double>(r.main.size() - 20 * kFloatsPerDSPVector);
    };
    // 0.2 Hz × 50 is 10 Hz, which the 20 Hz minimum raises to 20 Hz.
    const double slow = roughness(render(lfo, 100, 0.2f / 48000.f, 1.f, 1.f, 0.f));  // 20 Hz
    const double fast = roughness(render(lfo, 100, 40.f / 48000.f, 1.f, 1.f, 0.f));  // 2 kHz
    // This repeats the slow setting after the fast one, to show the cutoff falls back and does not
    // stay high.
    const double again = roughness(render(lfo, 100, 0.2f / 48000.f, 1.f, 1.f, 0.f)); // 20 Hz
    EXPECT_GT(fast, 100.0 * slow);
    EXPECT_GT(fast, 100.0 * again);
}

TEST(VoiceLFO, InitRestartsPhaseAndNoise)
{
    VoiceLFO lfo = makeLFO(48000.f);
    const Rendered first = render(lfo, 10, 7.f / 48000.f, 1.f, 0.5f, 0.f);
    const Rendered more = render(lfo, 10, 7.f / 48000.f, 1.f, 0.5f, 0.f);
    // The second block differs from the first because phase and noise carried on from the end of
    // the first block.
    EXPECT_NE(first.main, more.main);
    // init keeps the smoothing state, so compare after it has settled
    lfo.init();
    const Rendered again = render(lfo, 10, 7.f / 48000.f, 1.f, 0.5f, 0.f);
    // The first vector is skipped because the smoothing state was not reset by init.
    for (size_t n = 64; n < first.main.size(); ++n)
        ASSERT_NEAR(again.main[n], first.main[n], 1e-6f) << n;
}

} // namespace
