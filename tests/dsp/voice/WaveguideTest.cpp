#include "dsp/voice/Waveguide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;
using kq::Waveguide;

constexpr float kRate = 48000.f;

struct Controls
{
    float frequency{110.f};
    float feedback{0.95f};
    float drive{0.f};
    float peakFrequency{1000.f};
    float peakGain{0.f};
    float inputLevel{1.f};
    float frequencyExp{0.f};
    float peakFreqExp{0.f};
};

class WaveguideTest : public ::testing::Test
{
protected:
    void SetUp() override { wg.setSampleRate(kRate); }

    // Renders vectors with audio from input(n) (absolute sample n from 0 at the first call).
    std::vector<float> run(size_t vectors, const std::function<float(size_t)>& input = nullptr)
    {
        const float values[] = {0.f,          c.frequency,     c.feedback,
                                c.drive,      c.peakFrequency, c.peakGain,
                                c.inputLevel, c.frequencyExp,  c.peakFreqExp};
        for (size_t r = 1; r < Waveguide::kNumInputs; ++r)
            kq::fillFloats(in.row(r), kFloatsPerDSPVector, values[r]);
        std::vector<float> out;
        SignalVector o;
        for (size_t v = 0; v < vectors; ++v, now += kFloatsPerDSPVector)
        {
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
                in.row(Waveguide::kAudio)[i] = input ? input(now + i) : 0.f;
            wg.process(o, in);
            out.insert(out.end(), o.begin(), o.end());
        }
        return out;
    }

    Waveguide wg;
    Controls c;
    kq::SignalVectorRows<Waveguide::kNumInputs> in;
    size_t now{0};
};

// Lag of the strongest autocorrelation of x[from, from + length) within [lo, hi),
// refined by a parabola through the neighbouring lags.
double periodByAutocorrelation(const std::vector<float>& x, size_t from, size_t length, size_t lo,
                               size_t hi)
{
    const auto ac = [&](size_t lag)
    {
        double s = 0.0;
        for (size_t n = from; n < from + length; ++n)
            s += static_cast<double>(x[n]) * x[n + lag];
        return s;
    };
    size_t best = lo;
    double bestValue = -1e300;
    for (size_t lag = lo; lag < hi; ++lag)
    {
        const double v = ac(lag);
        if (v > bestValue)
        {
            bestValue = v;
            best = lag;
        }
    }
    const double l = ac(best - 1), m = ac(best), r = ac(best + 1);
    return static_cast<double>(best) + 0.5 * (l - r) / (l - 2.0 * m + r);
}

struct RingCase
{
    const char* name;
    float frequency;
    float feedback;
    double lengthening; // samples the loop filters add to sr / (f + 0.01)
    double tolerance;
};

class WaveguideRing : public WaveguideTest, public ::testing::WithParamInterface<RingCase>
{
};

// The loop is tuned to sr / (f + 0.01) samples; its filters (7.2 kHz low-pass,
// 40 Hz high-pass) lengthen the recurrence of the ringing by about one sample
// at these pitches while it rings long (measured 1.2 at 110 Hz, 0.9 at 1 kHz
// with feedback 0.9), so a loop one sample too short or too long falls outside
// that tolerance. A short ringing (feedback 0.6) weighs the lowest harmonics,
// which the high-pass advances, more: there the check is 0 to 2 samples.
TEST_P(WaveguideRing, ImpulseRingsAtThePeriodOfTheFrequency)
{
    const RingCase& p = GetParam();
    c.frequency = p.frequency;
    c.feedback = p.feedback;
    run(40); // the smoothed frequency settles (160 Hz one-pole)
    const std::vector<float> out =
        run(1000, [start = now](size_t n) { return n == start ? 1.f : 0.f; });

    const double expected = kRate / (p.frequency + 0.01);
    const size_t loop = static_cast<size_t>(expected);
    const double period =
        periodByAutocorrelation(out, 2 * loop, 20 * loop, loop / 2, loop + loop / 2);
    EXPECT_NEAR(period, expected + p.lengthening, p.tolerance);

    // it rings well above the injected noise, and decays (loop gain below 1)
    const auto energy = [&](size_t fromLoop, size_t toLoop)
    {
        double e = 0.0;
        for (size_t n = fromLoop * loop; n < toLoop * loop; ++n)
            e += static_cast<double>(out[n]) * out[n];
        return e / static_cast<double>((toLoop - fromLoop) * loop);
    };
    EXPECT_GT(energy(2, 6), 1e-8);
    EXPECT_LT(energy(40, 44), energy(2, 6) * 0.5);
}

INSTANTIATE_TEST_SUITE_P(At48k, WaveguideRing,
                         ::testing::Values(RingCase{"A110", 110.f, 0.9f, 1.0, 0.6},
                                           RingCase{"A110LowFeedback", 110.f, 0.6f, 1.0, 1.0},
                                           RingCase{"OneKilohertz", 1000.f, 0.9f, 1.0, 0.6},
                                           RingCase{"OneKilohertzLowFeedback", 1000.f, 0.6f, 1.0,
                                                    1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveguideTest, FrequencyExponentShiftsByOctaves)
{
    c.frequency = 440.f;
    c.frequencyExp = -2.f; // 110 Hz
    c.feedback = 0.9f;
    run(40);
    const std::vector<float> out =
        run(200, [start = now](size_t n) { return n == start ? 1.f : 0.f; });
    const double expected = kRate / 110.01;
    const double period = periodByAutocorrelation(out, 872, 8720, 300, 600);
    EXPECT_NEAR(period, expected + 1.0, 0.6);
}

// The saturator's output never exceeds 1.0854 × (drive + 0.75) / 2 (largest
// |(1 - q/4 + q²/64)·1.3061224·((3 - q)p + 0.05q)| over p, found numerically);
// the low-pass and high-pass overshoot by less than half, and the output is
// half the loop signal. Feedback above 1 acts as 1.
struct BoundCase
{
    const char* name;
    float drive;
    float peakGain;
};

class WaveguideBound : public WaveguideTest, public ::testing::WithParamInterface<BoundCase>
{
};

TEST_P(WaveguideBound, StaysBoundedWithFullFeedback)
{
    c.frequency = 220.f;
    c.feedback = 1.05f;
    c.drive = GetParam().drive;
    c.peakFrequency = 220.f;
    c.peakGain = GetParam().peakGain;
    const std::vector<float> out =
        run(3000, [](size_t n) { return n < 640 ? std::sin(0.3f * static_cast<float>(n)) : 0.f; });
    const float bound = 0.5f * 1.0854f * (c.drive + 0.75f) * 0.5f * 1.5f;
    float peak = 0.f;
    for (float x : out)
    {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::fabs(x));
    }
    EXPECT_LE(peak, bound);
    EXPECT_GT(peak, 0.01f); // it does sound
}

INSTANTIATE_TEST_SUITE_P(At48k, WaveguideBound,
                         ::testing::Values(BoundCase{"NoDrive", 0.f, 0.f},
                                           BoundCase{"Drive2Peak12dB", 2.f, 12.f},
                                           BoundCase{"Drive10Peak24dB", 10.f, 24.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveguideTest, FeedbackAboveOneActsAsOne)
{
    Waveguide other;
    other.setSampleRate(kRate);
    c.feedback = 1.f;
    const auto impulse = [](size_t n) { return n == 0 ? 1.f : 0.f; };
    const std::vector<float> one = run(200, impulse);
    std::swap(wg, other);
    now = 0;
    c.feedback = 1.05f;
    const std::vector<float> more = run(200, impulse);
    EXPECT_EQ(one, more);
}

TEST_F(WaveguideTest, SilenceCarriesOnlyTheInjectedNoise)
{
    c.feedback = 0.f;
    const std::vector<float> out = run(100);
    EXPECT_LE(wg.linePeak(), Waveguide::kNoiseLevel);
    EXPECT_GT(wg.linePeak(), 0.f);
    for (float x : out)
        ASSERT_LE(std::fabs(x), 1e-5f);
}

TEST_F(WaveguideTest, PeakGainOfZeroDecibelsPassesUnchanged)
{
    Waveguide other;
    other.setSampleRate(kRate);
    c.peakFrequency = 100.f;
    const auto impulse = [](size_t n) { return n == 0 ? 1.f : 0.f; };
    const std::vector<float> a = run(100, impulse);
    std::swap(wg, other);
    now = 0;
    c.peakFrequency = 5000.f;
    const std::vector<float> b = run(100, impulse);
    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_NEAR(a[n], b[n], 1e-6f) << n;
}

struct SizeCase
{
    float rate;
    size_t length;
};

TEST(Waveguide, LineHoldsTwoSecondsRoundedUpToAPowerOfTwo)
{
    const SizeCase table[] = {{44100.f, 131072}, {48000.f, 131072},  {88200.f, 262144},
                              {96000.f, 262144}, {192000.f, 524288}, {8000.f, 16384}};
    for (const SizeCase& s : table)
    {
        Waveguide wg;
        wg.setSampleRate(s.rate);
        EXPECT_EQ(wg.bufferLength(), s.length) << s.rate;
    }
}

TEST(Waveguide, OutputIsZeroBeforeTheSampleRateIsSet)
{
    Waveguide wg;
    kq::SignalVectorRows<Waveguide::kNumInputs> in;
    kq::fillFloats(in.data(), in.kFloats, 1.f);
    SignalVector out(3.f);
    wg.process(out, in);
    EXPECT_EQ(out, SignalVector(0.f));
}

TEST_F(WaveguideTest, ExtremeControlsStayFinite)
{
    const float table[] = {0.f, -0.01f, 1e9f, -1e9f, std::numeric_limits<float>::infinity()};
    for (float f : table)
    {
        wg.clear();
        c.frequency = f;
        c.peakFrequency = f;
        c.feedback = 0.9f;
        const std::vector<float> out = run(20, [](size_t n) { return n % 100 == 0 ? 1.f : 0.f; });
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x)) << f;
    }
}

// processLanes against the same waveguides run one by one through process:
// every output sample and linePeak bit for bit, over vectors that cross the
// peaking filter's redesigns and the frequency smoothing's glide. Lanes differ
// in sample rate (so line length and coefficients), history (noise state),
// and controls, with delay lengths clamped at 2.5 samples and at the line
// length; one waveguide never gets a sample rate and stays silent.
struct LanesCase
{
    const char* name;
    size_t count;
};

class WaveguideLanes : public ::testing::TestWithParam<LanesCase>
{
};

TEST_P(WaveguideLanes, MatchProcessBitForBit)
{
    const size_t count = GetParam().count;
    const float rates[] = {48000.f, 44100.f, 96000.f, 8000.f, 48000.f, 0.f, 22050.f, 192000.f};
    // Hz; 1e9 clamps the delay at 2.5 samples, 0.1 at the line length
    const float frequencies[] = {110.f, 1e9f, 440.f, 0.1f, 55.f, 220.f, 3000.f, 97.f};
    std::vector<Waveguide> lanes(count), alone(count);
    for (size_t j = 0; j < count; ++j)
    {
        const float rate = rates[j % 8];
        if (rate == 0.f) continue;
        lanes[j].setSampleRate(rate);
        alone[j].setSampleRate(rate);
    }

    std::vector<kq::SignalVectorRows<Waveguide::kNumInputs>> in(count);
    std::vector<SignalVector> laneOut(count), aloneOut(count);
    std::vector<Waveguide*> guidePtrs(count);
    std::vector<const kq::SignalVectorRows<Waveguide::kNumInputs>*> inPtrs(count);
    std::vector<SignalVector*> outPtrs(count);
    std::vector<float> loudest(count, 0.f);
    const auto fill = [&](size_t j, size_t v)
    {
        const float a = static_cast<float>(j), t = static_cast<float>(v);
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            const float n = static_cast<float>(v * kFloatsPerDSPVector + i);
            in[j].row(Waveguide::kAudio)[i] = v < 2 ? std::sin(n * (0.05f + 0.01f * a)) : 0.f;
            in[j].row(Waveguide::kFrequency)[i] = frequencies[j % 8] * (1.f + 0.002f * n);
            in[j].row(Waveguide::kFeedback)[i] = 0.8f + 0.04f * a; // above 1 from lane 6 on
            in[j].row(Waveguide::kDrive)[i] = 0.25f * a + 0.01f * t;
            in[j].row(Waveguide::kPeakFrequency)[i] = 200.f + 300.f * a + n;
            in[j].row(Waveguide::kPeakGain)[i] = 3.f * a - 6.f + 0.02f * n;
            in[j].row(Waveguide::kInputLevel)[i] = 0.5f + 0.1f * a;
            // octaves; ±150 saturate 2^x
            in[j].row(Waveguide::kFrequencyExp)[i] = j % 8 == 4   ? -150.f
                                                     : j % 8 == 6 ? 150.f
                                                     : j % 2      ? 3.f * std::sin(0.01f * n)
                                                                  : 0.f;
            in[j].row(Waveguide::kPeakFreqExp)[i] = j % 3 ? 0.001f * n - 1.f : 0.f;
        }
    };

    // different histories: waveguide j has run j + 1 vectors before
    for (size_t j = 0; j < count; ++j)
        for (size_t v = 0; v <= j; ++v)
        {
            fill(j, 100 + v);
            lanes[j].process(laneOut[j], in[j]);
            alone[j].process(aloneOut[j], in[j]);
        }

    for (size_t v = 0; v < 12; ++v)
    {
        for (size_t j = 0; j < count; ++j)
        {
            fill(j, v);
            laneOut[j].fill(7.f);
            guidePtrs[j] = &lanes[j];
            inPtrs[j] = &in[j];
            outPtrs[j] = &laneOut[j];
            alone[j].process(aloneOut[j], in[j]);
        }
        Waveguide::processLanes(guidePtrs.data(), inPtrs.data(), outPtrs.data(), count);
        for (size_t j = 0; j < count; ++j)
        {
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            {
                uint32_t a, b;
                std::memcpy(&a, &laneOut[j][i], sizeof a);
                std::memcpy(&b, &aloneOut[j][i], sizeof b);
                ASSERT_EQ(a, b) << "vector " << v << " waveguide " << j << " sample " << i;
            }
            const float pa = lanes[j].linePeak(), pb = alone[j].linePeak();
            ASSERT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0) << v << ' ' << j;
            ASSERT_EQ(lanes[j].bufferLength(), alone[j].bufferLength());
            ASSERT_EQ(lanes[j].sampleRate(), alone[j].sampleRate());
            loudest[j] = std::max(loudest[j], pa);
        }
    }
    for (size_t j = 0; j < count; ++j)
    {
        if (rates[j % 8] == 0.f)
            EXPECT_EQ(laneOut[j], SignalVector(0.f));
        else
            EXPECT_GT(loudest[j], Waveguide::kNoiseLevel) << j; // it sounds
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, WaveguideLanes,
                         ::testing::Values(LanesCase{"One", 1}, LanesCase{"Three", 3},
                                           LanesCase{"Eight", 8},
                                           LanesCase{"ElevenInTwoGroups", 11}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
