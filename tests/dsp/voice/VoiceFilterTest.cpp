/*
 * Tests a state-variable style voice filter through its process and processLanes calls. Input row
 * 0 carries audio, row 1 the cutoff as a fraction of the sample rate, row 2 q and row 3 the
 * response mix. Each test builds a filter, calls clear before any processing, fills the rows and
 * runs whole vectors. The checks cover the resonance peak position, which response each mix value
 * selects, exact silence, and clamping of out-of-range cutoffs. A parameterised suite checks that
 * processing several filters together matches running each one alone, bit for bit.
 */
#include "dsp/voice/VoiceFilter.h"
#include "dsp/signal/VoiceLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

// Written out in full because the sine phase below is kept in double precision.
constexpr double kPi = 3.14159265358979323846;
constexpr double kSr = 48000.0;

// Steady-state peak of the output for a sine at hz.
double sineGain(double hz, double cutoffHz, float q, float mix, float amplitude = 0.01f)
{
    // The sweep calls this once per frequency, so each call starts a fresh filter from cleared
    // state.
    VoiceFilter f;
    f.clear();
    VoiceFilter::Inputs in;
    // The cutoff row takes a fraction of the sample rate: for example, 1000 Hz becomes 1000 /
    // 48000 ≈ 0.0208.
    in.setRow(1, SignalVector(static_cast<float>(cutoffHz / kSr)));
    in.setRow(2, SignalVector(q));
    in.setRow(3, SignalVector(mix));
    float out[kFloatsPerDSPVector];
    // Phase is measured in cycles, not radians.
    double phase = 0, peak = 0;
    // The run lasts 150 vectors, and only the last 75 are measured, so the attack transient is
    // left out of the peak.
    constexpr int kVectors = 150;
    for (int v = 0; v < kVectors; ++v)
    {
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            in.row(0)[i] = amplitude * static_cast<float>(std::sin(2 * kPi * phase));
            // The fmod keeps the phase in [0, 1), so the sine argument never grows large enough to
            // lose precision over 9600 samples.
            phase = std::fmod(phase + hz / kSr, 1.0);
        }
        f.process(out, in);
        if (v >= kVectors / 2)
            for (float y : out)
                peak = std::max(peak, static_cast<double>(std::abs(y)));
    }
    // The peak is divided by the input amplitude to give a gain. A gain of 1 means the sine passes
    // unchanged.
    return peak / amplitude;
}

TEST(VoiceFilter, ResonancePeakSitsAtCutoff)
{
    for (double cutoff : {300.0, 1000.0, 4000.0})
    {
        double bestHz = 0, best = 0;
        // The sweep steps by 0.5% per point, about 140 points from 0.7 to 1.4 times the cutoff.
        // The 2% tolerance below is therefore about four steps.
        for (double hz = cutoff * 0.7; hz <= cutoff * 1.4; hz *= 1.005)
        {
            // This uses q 1 with mix -1, which is the low-pass response.
            const double g = sineGain(hz, cutoff, 1.f, -1.f);
            if (g > best)
            {
                best = g;
                bestHz = hz;
            }
        }
        // The streamed value after << labels which cutoff failed.
        EXPECT_NEAR(bestHz / cutoff, 1.0, 0.02) << cutoff;
        // damping 0.05: a resonant gain of about 1/0.05
        EXPECT_GT(best, 15.0) << cutoff;
        EXPECT_LT(best, 25.0) << cutoff;
    }
}

TEST(VoiceFilter, MixSelectsResponse)
{
    const double cutoff = 1000.0;
    // low-pass: passes low, stops high; band-pass: stops both; mix 0 (-hp): the reverse of low-pass
    EXPECT_NEAR(sineGain(50, cutoff, 0.f, -1.f), 1.0, 0.02);
    // The ratio 12000 / 1000 is 12 times the cutoff, far into the stop band.
    EXPECT_LT(sineGain(12000, cutoff, 0.f, -1.f), 0.02);
    EXPECT_LT(sineGain(50, cutoff, 0.f, 1.f), 0.1);
    EXPECT_LT(sineGain(12000, cutoff, 0.f, 1.f), 0.15);
    EXPECT_LT(sineGain(50, cutoff, 0.f, 0.f), 0.02);
    // With mix 0 the output is the negated high-pass. Because the gain is a peak magnitude, the
    // sign does not show here.
    EXPECT_NEAR(sineGain(12000, cutoff, 0.f, 0.f), 1.0, 0.05);

    // constant input 0.05: lp settles at the input, hp and bp at 0; mix -0.5 gives
    // half the low-pass minus half the high-pass
    const struct
    {
        float mix;
        float expected;
    } cases[] = {{-1.f, 0.05f}, {-0.5f, 0.025f}, {0.f, 0.f}, {0.5f, 0.f}, {1.f, 0.f}};
    for (const auto& c : cases)
    {
        VoiceFilter f;
        f.clear();
        VoiceFilter::Inputs in;
        in.setRow(0, SignalVector(0.05f));
        // This sets a cutoff of 0.02 of the sample rate, with q 0.5 on the next row.
        in.setRow(1, SignalVector(0.02f));
        in.setRow(2, SignalVector(0.5f));
        in.setRow(3, SignalVector(c.mix));
        float out[kFloatsPerDSPVector];
        // 200 vectors (12800 samples) are enough for the constant input to settle.
        for (int v = 0; v < 200; ++v)
            f.process(out, in);
        // the soft clip holds bp at 0.001·lp³ / f (4e-6 here) instead of 0
        EXPECT_NEAR(out[63], c.expected, 2e-5f) << c.mix;
    }
}

TEST(VoiceFilter, SilenceStaysExactlyZero)
{
    // One filter is cleared once and then reused across all 60 settings. A zero state must stay
    // exactly zero under every cutoff, q and mix, including cutoffs of 0 and 3.
    VoiceFilter f;
    f.clear();
    VoiceFilter::Inputs in;
    float out[kFloatsPerDSPVector];
    for (float cutoff : {0.f, 0.0005f, 0.1f, 0.5f, 3.f})
    {
        for (float q : {0.f, 1.f, 2.f})
        {
            for (float mix : {-1.f, -0.3f, 0.f, 1.f})
            {
                in.setRow(1, SignalVector(cutoff));
                in.setRow(2, SignalVector(q));
                in.setRow(3, SignalVector(mix));
                for (int v = 0; v < 4; ++v)
                {
                    f.process(out, in);
                    for (float y : out)
                        ASSERT_EQ(y, 0.f);
                }
            }
        }
    }
}

TEST(VoiceFilter, CutoffOutsideRangeActsAsNearestLimit)
{
    const struct
    {
        float outside, limit;
    } cases[] = {{3.f, 0.5f}, {0.7f, 0.5f}, {0.f, 0.0005f}, {-1.f, 0.0005f}};
    for (const auto& c : cases)
    {
        VoiceFilter a, b;
        a.clear();
        b.clear();
        VoiceFilter::Inputs ia, ib;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            ia.row(0)[i] = ib.row(0)[i] = std::sin(0.3f * static_cast<float>(i));
        ia.setRow(1, SignalVector(c.outside));
        ib.setRow(1, SignalVector(c.limit));
        for (VoiceFilter::Inputs* in : {&ia, &ib})
        {
            in->setRow(2, SignalVector(0.7f));
            in->setRow(3, SignalVector(-0.2f));
        }
        float oa[kFloatsPerDSPVector], ob[kFloatsPerDSPVector];
        // Three vectors let the state carry the clamped cutoff's effect forward across vector
        // boundaries.
        for (int v = 0; v < 3; ++v)
        {
            a.process(oa, ia);
            b.process(ob, ib);
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
                ASSERT_EQ(oa[i], ob[i]) << c.outside;
        }
    }
}

TEST(VoiceFilter, FullResonanceStaysBoundedForFullScaleInput)
{
    for (double hz : {100.0, 1000.0, 8000.0})
        for (float mix : {-1.f, 0.f, 1.f})
        {
            // This uses full-scale input at the cutoff with q 1, the hardest case for growth. The
            // non-linearity must keep the output finite and its gain under 40.
            const double g = sineGain(hz, hz, 1.f, mix, 1.f);
            EXPECT_TRUE(std::isfinite(g));
            EXPECT_LT(g, 40.0) << hz;
        }
}

// processLanes against the same filters run one by one through process: every
// output sample and both states must match bit for bit, lanes differing in
// state, input, cutoff (inside and outside its range), q and mix sign.
class VoiceFilterLanes : public ::testing::TestWithParam<size_t>
{
protected:
    // Fills one lane's rows for one vector. The time base t continues across vector indices, so
    // consecutive vectors form one continuous sine.
    static void fillInputs(VoiceFilter::Inputs& in, std::mt19937& rng, size_t lane, int vector)
    {
        std::uniform_real_distribution<float> unit(-1.f, 1.f);
        // Amplitude rises from 0.2 on lane 0 to 2.3 on lane 7, driving later lanes well into the
        // non-linear range.
        const float amplitude = 0.2f + 0.3f * static_cast<float>(lane);
        // The base cutoff grows with the square of the lane number: 0.002 on lane 0, 0.004 on lane
        // 1, up to 0.1 on lane 7. Per-sample jitter of ±50% is applied below.
        const float baseCutoff = 0.002f * static_cast<float>(1 + lane * lane);
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            const float t = static_cast<float>(i) + 64.f * static_cast<float>(vector);
            in.row(0)[i] = amplitude * (0.7f * std::sin(0.03f * (1 + lane) * t) + 0.3f * unit(rng));
            in.row(1)[i] = baseCutoff * (1.f + 0.5f * unit(rng));
            in.row(2)[i] = 0.6f + 0.6f * unit(rng); // 0..1.2: damping clamps at both ends
            in.row(3)[i] = unit(rng);
        }
        // exact zeros and ends of the mix range, cutoffs past both limits
        in.row(3)[5] = 0.f;
        in.row(3)[6] = -1.f;
        in.row(3)[7] = 1.f;
        // Sample 9 gets a cutoff past the upper limit on odd lanes and below the lower limit on
        // even lanes. Sample 10 sits exactly at the upper limit.
        in.row(1)[9] = lane % 2 ? 0.7f : -0.1f;
        in.row(1)[10] = 0.5f;
        // Only the count-8 instance has a lane 4, so only that run feeds a NaN mix.
        if (lane == 4) in.row(3)[20] = std::numeric_limits<float>::quiet_NaN();
    }
};

TEST_P(VoiceFilterLanes, MatchesOneByOneBitForBit)
{
    const size_t count = GetParam();
    // Each lane has a twin filter in single. Both get the same input row, one through processLanes
    // and one through process.
    VoiceFilter lanes[kq::kVoiceLanes], single[kq::kVoiceLanes];
    VoiceFilter::Inputs in[kq::kVoiceLanes];
    alignas(16) float outLanes[kq::kVoiceLanes][kFloatsPerDSPVector];
    alignas(16) float outSingle[kFloatsPerDSPVector];
    VoiceFilter* filterPtrs[kq::kVoiceLanes];
    const VoiceFilter::Inputs* inPtrs[kq::kVoiceLanes];
    float* outPtrs[kq::kVoiceLanes];
    // The seed is fixed, so each run draws the same inputs.
    std::mt19937 rng(1234);

    // distinct states: lane l has run l + 1 vectors of its own input
    for (size_t l = 0; l < count; ++l)
    {
        lanes[l].clear();
        single[l].clear();
        for (int v = 0; v <= static_cast<int>(l); ++v)
        {
            // Warm-up uses negative vector indices, so its time base comes before the measured
            // vectors 0 to 5.
            fillInputs(in[l], rng, l, -v - 1);
            // Warm-up output is thrown away; only the twin states matter here.
            lanes[l].process(outSingle, in[l]);
            single[l].process(outSingle, in[l]);
        }
        filterPtrs[l] = &lanes[l];
        inPtrs[l] = &in[l];
        outPtrs[l] = outLanes[l];
    }

    for (int v = 0; v < 6; ++v)
    {
        for (size_t l = 0; l < count; ++l)
            fillInputs(in[l], rng, l, v);
        VoiceFilter::processLanes(filterPtrs, inPtrs, outPtrs, count);
        for (size_t l = 0; l < count; ++l)
        {
            single[l].process(outSingle, in[l]);
            // memcmp compares bit patterns, so a NaN or a differing zero sign on either side is
            // caught, which EXPECT_EQ on floats would not do.
            EXPECT_EQ(0, std::memcmp(outLanes[l], outSingle, sizeof outSingle))
                << "lane " << l << " vector " << v;
            const float states[] = {lanes[l].lowpassState(), lanes[l].bandpassState(),
                                    single[l].lowpassState(), single[l].bandpassState()};
            EXPECT_EQ(0, std::memcmp(&states[0], &states[2], 2 * sizeof(float)))
                << "lane " << l << " vector " << v;
        }
    }
    // the states must have moved away from zero, or the comparison proves little
    for (size_t l = 0; l < count; ++l)
        EXPECT_NE(single[l].lowpassState(), 0.f) << "lane " << l;
}

// Counts 1, 3 and 8 cover a single lane, a partly filled group and a full group.
INSTANTIATE_TEST_SUITE_P(Counts, VoiceFilterLanes, ::testing::Values(1, 3, 8));

} // namespace
