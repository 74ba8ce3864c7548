/*
 * Tests the small signal blocks one at a time by driving each through its public calls and a few
 * inspected members: a glide that ramps to a new target over a set number of 64-sample vectors, a
 * one-pole lowpass step response, the noise sequence and its statistics, and a ring buffer's
 * capacity rounding, overrun, wraparound, copying and non-consuming newest-sample reads. A ring
 * holds nothing until it is resized; unresized, it has capacity 0 and reads return 0.
 */
#include "dsp/signal/NoiseGenerator.h"
#include "dsp/signal/OnePoleLowpass.h"
#include "dsp/signal/SignalGlide.h"
#include "dsp/signal/SignalRingBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

TEST(SignalGlide, RampReachesTargetOnLastSampleOfLastStep)
{
    // With 4 steps from 0 to target 8, each vector climbs 2 over its 64 samples, so vectors end at
    // 2, 4, 6 and 8.
    constexpr int kSteps = 4;
    kq::SignalGlide g;
    g.setSteps(kSteps);
    float prev = 0.f;
    for (int v = 0; v < kSteps; ++v)
    {
        const SignalVector out = g.process(8.f);
        for (float s : out)
        {
            // Because prev starts at 0, even the first sample must lie above the start value, so
            // the ramp never outputs its starting point.
            EXPECT_GT(s, prev); // strictly rising, no jumps back
            prev = s;
        }
        // each vector ends one step (8 / 4) further
        EXPECT_NEAR(out[63], 2.f * static_cast<float>(v + 1), 1e-5f);
    }
    // Once the steps are used up, the glide holds the target exactly and countdown reads -1;
    // asking again for the same target must not start a new ramp.
    EXPECT_EQ(g.process(8.f), SignalVector(8.f));
    EXPECT_EQ(g.countdown, -1);
    EXPECT_EQ(g.process(8.f), SignalVector(8.f));
}

TEST(SignalGlide, OneStepAndNoRestart)
{
    kq::SignalGlide g;
    g.setSteps(1);
    // One step from 0 to 64 across 64 samples adds exactly 1 per sample, so sample i is i + 1 with
    // no float rounding, which is why FLOAT_EQ is used.
    const SignalVector first = g.process(64.f);
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        EXPECT_FLOAT_EQ(first[i], static_cast<float>(i + 1));
    EXPECT_EQ(g.process(64.f), SignalVector(64.f));

    // same target or NaN: no new ramp, output unchanged
    EXPECT_EQ(g.process(64.f), SignalVector(64.f));
    // NaN compares unequal to every value; the test expects it to leave both the held output and
    // the countdown unchanged.
    EXPECT_EQ(g.process(std::numeric_limits<float>::quiet_NaN()), SignalVector(64.f));
    EXPECT_EQ(g.countdown, -1);
}

TEST(OnePoleLowpass, StepResponse)
{
    // For input 1 from state 0: y0 = 0.25 and y1 = 0.25 + 0.75·0.25 = 0.4375, which match 1 -
    // 0.75^1 and 1 - 0.75^2.
    kq::OnePoleLowpass lp{0.25f, 0.75f, 0.f};
    const SignalVector out = lp.process(SignalVector(1.f));
    // y_n = 1 - 0.75^(n+1)
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        EXPECT_NEAR(out[i], 1.0 - std::pow(0.75, static_cast<double>(i + 1)), 1e-6);
    // The last output stays as the filter state, so the next vector continues from it.
    EXPECT_EQ(lp.y, out[63]);
}

TEST(NoiseGenerator, SequenceAndRange)
{
    kq::NoiseGenerator n;
    const SignalVector first = n.process();
    // state 0 -> 1013904223; (state >> 9) | 0x3F800000 = 1.2360679, times 2 minus 3
    EXPECT_FLOAT_EQ(first[0], -0.5278642f);
    // The sums are kept in double so that 128000 additions do not drift; a uniform value on [-1,
    // 1) has mean 0 and mean square 1/3.
    double sum = 0, sumSq = 0;
    constexpr int kVectors = 2000;
    for (int v = 0; v < kVectors; ++v)
    {
        for (float s : n.process())
        {
            ASSERT_GE(s, -1.f);
            ASSERT_LT(s, 1.f);
            sum += s;
            sumSq += s * s;
        }
    }
    const double count = kVectors * 64.0;
    EXPECT_NEAR(sum / count, 0.0, 0.01);
    EXPECT_NEAR(sumSq / count, 1.0 / 3.0, 0.01); // uniform on [-1, 1)
}

TEST(SignalRingBuffer, CapacityRounding)
{
    const struct
    {
        size_t request, capacity;
    } cases[] = {{0, 64}, {1, 64}, {64, 64}, {65, 128}, {1000, 1024}, {size_t{1} << 31, 64}};
    for (const auto& c : cases)
    {
        kq::SignalRingBuffer r;
        EXPECT_EQ(r.resize(c.request), c.capacity) << c.request;
        EXPECT_EQ(r.capacity(), c.capacity);
        EXPECT_EQ(r.getReadAvailable(), 0u);
    }
}

TEST(SignalRingBuffer, OverflowKeepsNewestSamples)
{
    kq::SignalRingBuffer r;
    r.resize(64);
    std::vector<float> in(70);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i);
    // 60 plus 10 samples into 64 slots drops the oldest 6, so the read index moves to 6 and
    // reading starts at sample 6.
    r.write(in.data(), 60);
    EXPECT_EQ(r.readIndex(), 0u);
    r.write(in.data() + 60, 10);
    EXPECT_EQ(r.readIndex(), 6u);
    EXPECT_EQ(r.getReadAvailable(), 64u);
    std::vector<float> out(100, -1.f);
    // Only the 64 available samples are returned; out[64] keeps its -1 sentinel, which shows that
    // nothing is written past the returned count.
    EXPECT_EQ(r.read(out.data(), 100), 64u);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], static_cast<float>(i + 6));
    EXPECT_EQ(out[64], -1.f);
    EXPECT_EQ(r.read(out.data(), 10), 0u);
}

TEST(SignalRingBuffer, WrapsAcrossStorageEnd)
{
    kq::SignalRingBuffer r;
    // A request of 100 rounds up to 128.
    r.resize(100); // 128
    std::vector<float> in(96), out(96);
    float next = 0.f, expect = 0.f;
    // Each round writes 96 samples, reads 40, discards 10 and reads the remaining 46, so the
    // indices cross the end of the storage in most rounds; out[i] is expect + i for i < 40 and
    // skips the discarded 10 after that.
    for (int round = 0; round < 20; ++round)
    {
        for (float& f : in)
            f = next++;
        r.write(in.data(), in.size());
        ASSERT_EQ(r.read(out.data(), 40), 40u);
        ASSERT_EQ(r.discard(10), 10u);
        ASSERT_EQ(r.read(out.data() + 40, 100), 46u);
        for (size_t i = 0; i < 86; ++i)
            ASSERT_EQ(out[i], expect + static_cast<float>(i < 40 ? i : i + 10));
        expect = next;
    }
    // a long write keeps only the newest capacity samples
    std::vector<float> big(300);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<float>(i);
    // From 300 samples only the last 128 survive, and 300 - 128 = 172 is the first one kept.
    r.write(big.data(), big.size());
    std::vector<float> all(128);
    ASSERT_EQ(r.read(all.data(), 200), 128u);
    for (size_t i = 0; i < 128; ++i)
        EXPECT_EQ(all[i], static_cast<float>(172 + i));
}

TEST(SignalRingBuffer, CopyStartsAtZeroWithSamples)
{
    kq::SignalRingBuffer r;
    r.resize(64);
    std::vector<float> in(64, 0.f);
    for (size_t i = 0; i < 64; ++i)
        in[i] = static_cast<float>(i);
    r.write(in.data(), 20);
    // The copy keeps the capacity, but both of its indices are expected to be 0.
    const kq::SignalRingBuffer copy(r);
    EXPECT_EQ(copy.capacity(), 64u);
    EXPECT_EQ(copy.readIndex(), 0u);
    EXPECT_EQ(copy.writeIndex(), 0u);
    kq::SignalRingBuffer empty;
    EXPECT_EQ(empty.capacity(), 0u);
    float x = 1.f;
    empty.write(&x, 1); // unresized ring: nothing happens
    EXPECT_EQ(empty.read(&x, 1), 0u);
}

} // namespace

// The newest samples come out oldest first, across the storage end and after an
// overrun, and reading them consumes nothing.
TEST(SignalRingBuffer, ReadNewestKeepsTheReadIndex)
{
    // After 100 writes into 64 slots, samples 36..99 remain. readNewest(10) gives 90..99 oldest
    // first and readNewest(200) gives all 64 starting at 36. Neither call moves the read index, so
    // a read afterwards still returns 36.
    kq::SignalRingBuffer r;
    float out[200];
    EXPECT_EQ(r.readNewest(out, 4), 0u); // unresized
    r.resize(64);
    EXPECT_EQ(r.readNewest(out, 4), 0u); // empty
    std::vector<float> in(150);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i);
    r.write(in.data(), 3);
    ASSERT_EQ(r.readNewest(out, 8), 3u); // fewer than asked
    EXPECT_EQ(out[0], 0.f);
    EXPECT_EQ(out[2], 2.f);
    r.write(in.data() + 3, 97); // 100 written: the ring overran and wrapped
    const size_t readIndex = r.readIndex();
    ASSERT_EQ(r.readNewest(out, 10), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], static_cast<float>(90 + i));
    ASSERT_EQ(r.readNewest(out, 200), 64u);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], static_cast<float>(36 + i));
    EXPECT_EQ(r.readIndex(), readIndex);
    EXPECT_EQ(r.getReadAvailable(), 64u);
    ASSERT_EQ(r.read(out, 1), 1u);
    EXPECT_EQ(out[0], 36.f);
}
