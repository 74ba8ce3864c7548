/*
 * Drives the four-output reverb one DSP vector at a time: a render helper takes one input vector
 * and one size value per vector and collects each output's samples. The tests check that silence
 * gives exact zeros, an impulse reaches every output and dies away, size changes glide linearly
 * over about a tenth of a second, and clear() resets both glide and tail. Odd sizes must stay
 * finite. setSampleRate must come before process; until then the output is all zeros.
 */
#include "dsp/reverb/OutputReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::OutputReverb;
using kq::SignalVector;

using Outputs = kq::SignalVectorRows<OutputReverb::kNumOutputs>;

// Renders vectors; input(v) gives the input of vector v. Returns each output's samples.
std::vector<std::vector<float>> render(OutputReverb& reverb, size_t vectors,
                                       const std::function<SignalVector(size_t)>& input,
                                       const std::function<float(size_t)>& size)
{
    // One list per output, each growing by kFloatsPerDSPVector samples per vector.
    std::vector<std::vector<float>> out(OutputReverb::kNumOutputs);
    Outputs o;
    for (size_t v = 0; v < vectors; ++v)
    {
        // Size is passed once per vector, so a size function can only change between vectors.
        reverb.process(o, input(v), size(v));
        for (size_t k = 0; k < OutputReverb::kNumOutputs; ++k)
            out[k].insert(out[k].end(), o.row(k), o.row(k) + kFloatsPerDSPVector);
    }
    return out;
}

SignalVector impulseAtFirstVector(size_t v)
{
    SignalVector x;
    if (v == 0) x[0] = 1.f;
    return x;
}

// Sum of squares over [from, to), accumulated in double.
double energy(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t n = from; n < to; ++n)
        e += static_cast<double>(x[n]) * x[n];
    return e;
}

TEST(OutputReverb, SilenceGivesExactlyZero)
{
    OutputReverb reverb;
    reverb.setSampleRate(48000.f);
    // sizes moving across the whole range, including the glide and out-of-range values
    const auto size = [](size_t v)
    { return v < 100 ? 0.8f : (v < 200 ? 0.f : (v < 300 ? 1.f : 3.f)); };
    // Each size band lasts 100 vectors, longer than the 75-vector glide at 48 kHz, so each glide
    // ends before the next jump.
    const auto out = render(
        reverb, 400, [](size_t) { return SignalVector(0.f); }, size);
    for (const auto& row : out)
        for (float x : row)
            ASSERT_EQ(x, 0.f);
}

TEST(OutputReverb, ZerosBeforeTheSampleRateIsSet)
{
    OutputReverb reverb;
    Outputs o;
    // The outputs are prefilled with 5, so the test fails unless process writes zeros into them.
    kq::fillFloats(o.data(), o.kFloats, 5.f);
    reverb.process(o, SignalVector(1.f), 0.5f);
    for (size_t n = 0; n < o.kFloats; ++n)
        ASSERT_EQ(o.data()[n], 0.f);
}

struct ImpulseCase
{
    const char* name;
    float rate;
    float size;
};

class ReverbImpulse : public ::testing::TestWithParam<ImpulseCase>
{
};

// An impulse reaches all four outputs, each differently, and the tail decays.
TEST_P(ReverbImpulse, ReachesAllFourOutputsAndDecays)
{
    const ImpulseCase& c = GetParam();
    OutputReverb reverb;
    reverb.setSampleRate(c.rate);
    // let the size settle first
    render(
        reverb, 200, [](size_t) { return SignalVector(0.f); }, [&](size_t) { return c.size; });
    // Samples per second. At 44.1 kHz the 4-second render is 4·44100/64 = 2756 vectors, rounded
    // down.
    const size_t second = static_cast<size_t>(c.rate);
    const size_t vectors = 4 * second / kFloatsPerDSPVector;
    const auto out = render(reverb, vectors, impulseAtFirstVector, [&](size_t) { return c.size; });

    for (size_t k = 0; k < OutputReverb::kNumOutputs; ++k)
    {
        // The first half second must carry audible energy, and the last of the four seconds must
        // hold under a tenth of it.
        const double first = energy(out[k], 0, second / 2);
        EXPECT_GT(first, 1e-4) << "output " << k;
        EXPECT_LT(energy(out[k], 3 * second, 4 * second), first * 0.1) << "output " << k;
        for (float x : out[k])
            ASSERT_TRUE(std::isfinite(x));
        // Each output is compared with every earlier one, so all six pairs must differ.
        for (size_t j = 0; j < k; ++j)
            EXPECT_NE(out[k], out[j]) << k << " " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReverbImpulse,
                         ::testing::Values(ImpulseCase{"Size0At48k", 48000.f, 0.f},
                                           ImpulseCase{"HalfAt48k", 48000.f, 0.5f},
                                           ImpulseCase{"FullAt48k", 48000.f, 1.f},
                                           ImpulseCase{"HalfAt44k", 44100.f, 0.5f},
                                           ImpulseCase{"FullAt96k", 96000.f, 1.f},
                                           ImpulseCase{"HalfAt16k", 16000.f, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A size change reaches 2 × size at the last sample of the N-th vector,
// N = max(1, int(sr × 0.1 / 64)), moving by equal steps.
struct GlideCase
{
    float rate;
    int32_t vectors;
};

TEST(OutputReverb, SizeChangeSettlesOverAGlideOfATenthOfASecond)
{
    // Worked: 48000 × 0.1 / 64 = 75; 44100 gives 68.9, cut to 68; 500 gives 0.78, cut to 0 and
    // raised to 1.
    const GlideCase table[] = {
        {44100.f, 68}, {48000.f, 75}, {96000.f, 150}, {192000.f, 300}, {500.f, 1}};
    for (const GlideCase& c : table)
    {
        OutputReverb reverb;
        reverb.setSampleRate(c.rate);
        EXPECT_EQ(reverb.sizeGlideVectors(), c.vectors) << c.rate;
        Outputs o;
        const SignalVector silence;
        for (int32_t v = 1; v <= c.vectors; ++v)
        {
            reverb.process(o, silence, 0.5f);
            const float last = reverb.currentSizeScale()[kFloatsPerDSPVector - 1];
            if (v < c.vectors)
            {
                ASSERT_LT(last, 1.f) << c.rate << " vector " << v;
                // The scale is 2 × size, so size 0.5 targets 1. Starting from 0, the last sample
                // of vector v reads v/N.
                ASSERT_NEAR(last, static_cast<float>(v) / static_cast<float>(c.vectors), 1e-5f)
                    << c.rate << " vector " << v;
            }
            else
            {
                ASSERT_NEAR(last, 1.f, 1e-6f) << c.rate;
            }
        }
        // One vector after the glide, every sample, not just the last, holds the target exactly.
        reverb.process(o, silence, 0.5f);
        EXPECT_EQ(reverb.currentSizeScale(), SignalVector(1.f)) << c.rate;

        // a second change starts from where the first ended
        reverb.process(o, silence, 0.25f);
        // Size 0.25 targets 0.5 and the glide starts from 1, so after one vector the scale lies
        // between the two.
        EXPECT_LT(reverb.currentSizeScale()[63], 1.f);
        EXPECT_GT(reverb.currentSizeScale()[63], 0.5f - 1e-6f);
    }
}

TEST(OutputReverb, ClearRestartsTheSizeFromZeroAndSilencesTheTail)
{
    OutputReverb reverb;
    reverb.setSampleRate(48000.f);
    render(reverb, 100, impulseAtFirstVector, [](size_t) { return 0.7f; });
    // clear() zeroes the size scale as well as the tail, so the next size glides up from zero as
    // on a fresh reverb.
    reverb.clear();
    EXPECT_EQ(reverb.currentSizeScale(), SignalVector(0.f));
    const auto out = render(
        reverb, 50, [](size_t) { return SignalVector(0.f); }, [](size_t) { return 0.7f; });
    for (const auto& row : out)
        for (float x : row)
            ASSERT_EQ(x, 0.f);
}

// The size scales every diffuser and tank length with the same gains, so a
// larger size loses less per second: its tail, relative to its start, is longer.
TEST(OutputReverb, LargerSizeRingsLonger)
{
    const auto tailRatio = [](float size)
    {
        OutputReverb reverb;
        reverb.setSampleRate(48000.f);
        render(
            reverb, 200, [](size_t) { return SignalVector(0.f); }, [&](size_t) { return size; });
        const auto out = render(reverb, 1500, impulseAtFirstVector, [&](size_t) { return size; });
        // Energy from 1 s to 1.5 s divided by energy in the first 0.5 s. The 1500 vectors render 2
        // s at 48 kHz.
        return energy(out[0], 48000, 72000) / energy(out[0], 0, 24000);
    };
    const double small = tailRatio(0.2f);
    const double medium = tailRatio(0.5f);
    const double large = tailRatio(1.f);
    EXPECT_LT(small, medium);
    EXPECT_LT(medium, large);
}

TEST(OutputReverb, DecorrelatorLengthsAt44k)
{
    OutputReverb reverb;
    reverb.setSampleRate(44100.f);
    // e_k from the LCG seeded with 661456; lengths e·0.06·sr - 64 and (1 - e)·0.06·sr - 64
    const std::pair<int32_t, int32_t> expected[] = {
        {774, 1743}, {903, 1614}, {578, 1939}, {658, 1859}};
    // Each pair adds to 2517: 0.06 × 44100 − 2 × 64 = 2518, less one for the two dropped
    // fractions.
    for (size_t k = 0; k < OutputReverb::kNumDecorrelators; ++k)
        EXPECT_EQ(reverb.decorrelatorLengths(k), expected[k]) << k;
}

TEST(OutputReverb, NonFiniteSizeStaysFinite)
{
    OutputReverb reverb;
    reverb.setSampleRate(48000.f);
    const float sizes[] = {std::nanf(""), std::numeric_limits<float>::infinity(), -1e30f, 1e30f,
                           0.5f};
    // Input 0.5 on every seventh vector, while the size steps every 20 vectors through NaN,
    // infinity, huge negative, huge positive and back to 0.5.
    const auto out = render(
        reverb, 100, [](size_t v) { return SignalVector(v % 7 == 0 ? 0.5f : 0.f); },
        [&](size_t v) { return sizes[v / 20]; });
    for (const auto& row : out)
        for (float x : row)
            ASSERT_TRUE(std::isfinite(x));
}

} // namespace
