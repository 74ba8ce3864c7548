/*
 * Tests ParamModulator, which turns a parameter's own value plus its "lfo/..." and "learn/..."
 * sub-values into one modulated real value per vector. shapeValue maps a cycle phase and shape
 * number to 0..1, with shape 4 giving per-path random steps that glide between cycles.
 * syncPhaseRow locks the LFO phase to the host beat position, re-locking at once on big jumps,
 * correcting small errors softly and holding -1 while stopped. process combines the pieces, ramps
 * value changes over rampLength vectors and clamps to the parameter range.
 */
#include "synth/params/ParamModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/params/ParameterTree.h"
#include "core/values/PropertyTree.h"

namespace
{

// With 64 samples per vector, 64/6400 = 0.01 s per vector, e.g. rate 12.5 Hz moves the free phase
// 0.125 per vector.
constexpr float kInvSr =
    1.f / 6400.f; // one vector = 0.01 s, so rate r Hz advances 0.01·r cycles per vector

// A tree with one parameter "osc/index" (range 0..1, real = normalized) and its
// LFO and learn sub-parameters, all stored directly as real values.
class ParamModulatorTest : public ::testing::Test
{
protected:
    ParamModulatorTest()
    {
        tree.addDescription(kq::Path("osc/index"),
                            kq::makeValueTree({{"range", kq::Value({0.f, 1.f})}}));
        setParam(0.f);
    }

    void setParam(float normalized)
    {
        tree.setFromNormalizedValue(kq::Path("osc/index"), kq::Value(normalized));
    }
    // Sub-parameters have no description in the tree; they are stored directly as raw real values,
    // the same value given for both arguments.
    void setSub(const char* sub, float real)
    {
        tree.storeValues(kq::Path("osc/index") + kq::Path(sub), kq::Value(real), kq::Value(real));
    }
    // Host position 0, no increment and not playing, so the LFO runs on its free phase; rampLength
    // 1 applies a change within one vector.
    float run(ParamModulator& m, int rampLength = 1)
    {
        return m.process(tree, 0.0, 0.0, false, kInvSr, rampLength);
    }

    kq::ParameterTree tree;
    ParamModulator modulator{kq::Path("osc/index")};
};

// Shape numbers as the cases fix them: 0 sine, 1 ramp (value = x), 2 high for the first half of
// the cycle, 3 triangle from 0 up to 1 at the half; 5 and -1 are checked only at x = 0.25, where
// they give 1. The third argument is the cycle number, which only the random shape uses.
TEST_F(ParamModulatorTest, ShapeTable)
{
    struct Case
    {
        float x;
        int shape;
        float expected;
    };
    // sine: 0.5 + 0.5·sin(2πx)
    const Case cases[] = {
        {0.3f, 1, 0.3f},
        {0.25f, 2, 1.f},
        {0.75f, 2, 0.f},
        {0.5f, 2, 0.f},
        {0.25f, 3, 0.5f},
        {0.5f, 3, 1.f},
        {0.75f, 3, 0.5f},
        {0.f, 0, 0.5f},
        {0.25f, 0, 1.f},
        {0.75f, 0, 0.f},
        {0.25f, 5, 1.f},
        {0.25f, -1, 1.f},
        {0.125f, 0, 0.5f + 0.5f * std::sqrt(0.5f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(modulator.shapeValue(c.x, c.shape, 0), c.expected, 1e-4f)
            << c.x << " shape " << c.shape;
}

// Each case uses a fresh modulator so the phase starts at 0 and reads 0.125 after one vector; with
// value 0 and amount 1 the output is the shape value: 1.4 gives ramp 0.125, 1.5 gives shape 2 and
// 1, -0.6 gives -1 and the sine value at 0.125, 2.6 gives triangle 0.25.
TEST_F(ParamModulatorTest, ShapeNumberIsRoundedHalfUpTowardZero)
{
    // rate 12.5 Hz: after one vector the free phase is 0.125
    setSub("lfo/rate", 12.5f);
    setSub("lfo/amount", 1.f);
    struct Case
    {
        float shape;
        float expected;
    };
    const Case cases[] = {
        {1.4f, 0.125f}, {1.5f, 1.f}, {-0.6f, 0.5f + 0.5f * std::sqrt(0.5f)}, {2.6f, 0.25f}};
    for (const Case& c : cases)
    {
        ParamModulator m(kq::Path("osc/index"));
        setSub("lfo/shape", c.shape);
        EXPECT_NEAR(run(m), c.expected, 1e-4f) << c.shape;
    }
}

// Two modulators on the same path get the same randomBase and so the same step sequence; a
// different path gets a different one.
TEST_F(ParamModulatorTest, RandomStepsRepeatPerPathAndGlideAcrossCycles)
{
    ParamModulator same(kq::Path("osc/index"));
    ParamModulator other(kq::Path("osc/timbre"));
    EXPECT_EQ(modulator.randomBase, same.randomBase);
    EXPECT_NE(modulator.randomBase, other.randomBase);

    std::set<float> levels;
    int differing = 0;
    // Negative cycle numbers are included; over these 43 cycles, more than 35 distinct levels and
    // more than 35 differences from the other path are required.
    for (int64_t n = -3; n < 40; ++n)
    {
        const float start = modulator.shapeValue(0.f, 4, n);
        EXPECT_EQ(start, same.shapeValue(0.f, 4, n));
        // each cycle glides to where the next one starts
        EXPECT_FLOAT_EQ(modulator.shapeValue(1.f, 4, n), modulator.shapeValue(0.f, 4, n + 1));
        EXPECT_GE(start, 0.f);
        EXPECT_LT(start, 1.f);
        levels.insert(start);
        if (start != other.shapeValue(0.f, 4, n)) ++differing;
        const float mid = modulator.shapeValue(0.5f, 4, n);
        // The midpoint is the mean of this cycle's start and the next one's, so the glide is a
        // straight line.
        EXPECT_NEAR(mid, 0.5f * (start + modulator.shapeValue(0.f, 4, n + 1)), 1e-6f);
    }
    EXPECT_GT(levels.size(), 35u);
    EXPECT_GT(differing, 35);
}

// Arguments are host beat position, beats per sample, playing, ratio and seconds per sample; at
// ratio 1, beat 3.25 gives phase 0.25 at sample 0.
TEST_F(ParamModulatorTest, SyncedPhaseStartsFromTheHostPosition)
{
    // 120 bpm at 48 kHz: 1/24000 beat per sample
    const double inc = 1.0 / 24000.0;
    kq::SignalVector row = modulator.syncPhaseRow(3.25, inc, true, 1.f, 1.f / 48000.f);
    EXPECT_FLOAT_EQ(row[0], 0.25f);
    EXPECT_NEAR(row[63], 0.25 + 63 * inc, 1e-6);

    // steady playback stays locked to the host position
    double pos = 3.25 + 64 * inc;
    for (int v = 0; v < 200; ++v, pos += 64 * inc)
        row = modulator.syncPhaseRow(pos, inc, true, 1.f, 1.f / 48000.f);
    // pos has already been advanced past the last call, so the last sample's position is pos -
    // 64·inc + 63·inc, taken modulo 1.
    const double expected = (pos - 64 * inc + 63 * inc) - std::floor(pos - 64 * inc + 63 * inc);
    EXPECT_NEAR(row[63], expected, 1e-4);

    // a loop back from beat 8 to beat 0 re-locks at once
    modulator.syncPhaseRow(8.0 - 64 * inc, inc, true, 1.f, 1.f / 48000.f);
    row = modulator.syncPhaseRow(0.0, inc, true, 1.f, 1.f / 48000.f);
    EXPECT_FLOAT_EQ(row[0], 0.f);
}

TEST_F(ParamModulatorTest, SmallPhaseErrorIsCorrectedSoftly)
{
    const double inc = 1.0 / 24000.0;
    const float invSr = 1.f / 48000.f;
    modulator.syncPhaseRow(0.0, inc, true, 1.f, invSr);
    // The host jumps 0.02 beats ahead (below the 0.05 re-lock threshold): the
    // phase does not jump but speeds up; the speed stays within [i/2, 2i].
    double pos = 64 * inc + 0.02;
    // Sample 0 keeps following on from the previous vector (64·inc), so only the per-sample step
    // carries the correction.
    const kq::SignalVector row = modulator.syncPhaseRow(pos, inc, true, 1.f, invSr);
    const float step = row[1] - row[0];
    EXPECT_NEAR(row[0], 64 * inc, 1e-6);
    EXPECT_GT(step, static_cast<float>(inc));
    EXPECT_LE(step, 2.f * static_cast<float>(inc) + 1e-9f);
    // error 0.02 cycle → 0.08 cycles per second more
    EXPECT_NEAR(step, static_cast<float>(inc) + 0.02f * 4.f * invSr, 1e-9f);
}

TEST_F(ParamModulatorTest, StoppedHostHoldsPhaseZeroOfTheLastSyncedCycle)
{
    setSub("lfo/sync", 1.f);
    setSub("lfo/shape", 1.f); // ramp: value = phase
    setSub("lfo/amount", 0.5f);
    setSub("lfo/ratio", 1.f);
    const double inc = 1.0 / 24000.0;
    double pos = 5.5;
    float playingValue = 0.f;
    for (int v = 0; v < 10; ++v, pos += 64 * inc)
        playingValue = modulator.process(tree, pos, inc, true, 1.f / 48000.f, 1);
    // Ten vectors move only 640/24000 ≈ 0.027 beat from 5.5, so the cycle stays 5 and the output
    // is 0.5 × (last sample's position - 5).
    EXPECT_NEAR(playingValue, 0.5f * static_cast<float>(pos - 64 * inc + 63 * inc - 5.0), 1e-4f);
    const int64_t cycle = modulator.syncedCycle;
    EXPECT_EQ(cycle, 5);

    // Stopped: the row is all zeros and syncPhase holds -1, while syncedCycle keeps the last
    // synced cycle.
    const kq::SignalVector row = modulator.syncPhaseRow(pos, inc, false, 1.f, 1.f / 48000.f);
    EXPECT_EQ(row, kq::SignalVector(0.f));
    EXPECT_EQ(modulator.syncPhase, -1.f);
    // Ramp shape at phase 0 times amount 0.5 gives 0.
    EXPECT_FLOAT_EQ(modulator.process(tree, pos, inc, false, 1.f / 48000.f, 1), 0.f);
    EXPECT_EQ(modulator.syncedCycle, cycle);
}

// Learn amount 0.5 with input 1 moves the target from 0.2 to 0.7; with rampLength 17 each vector
// adds 0.5/17 ≈ 0.0294 and the value stays at 0.7 once reached.
TEST_F(ParamModulatorTest, LearnOffsetRampsInEqualSteps)
{
    setParam(0.2f);
    EXPECT_FLOAT_EQ(run(modulator), 0.2f);
    setSub("learn/amount", 0.5f);
    setSub("learn/input", 1.f);
    // 0.2 → 0.7 over 17 vectors in steps of 0.5/17
    for (int k = 1; k <= 17; ++k)
        EXPECT_NEAR(run(modulator, 17), 0.2f + 0.5f * k / 17.f, 1e-5f) << k;
    EXPECT_FLOAT_EQ(run(modulator, 17), 0.7f);
}

// 200 vectors at 0.03 cycles each is 6 cycles. The output is 0.8 plus a 0..1 sine, clamped to 1.
// The sine is at least 0.2 for about 70% of each cycle (where sin ≥ -0.6), so roughly 140 of 200
// vectors sit at 1.
TEST_F(ParamModulatorTest, LfoDepthIsClampedToTheRange)
{
    setParam(0.8f);
    setSub("lfo/amount", 1.f);
    setSub("lfo/rate", 3.f); // 0.03 cycles per vector
    float highest = 0.f;
    float lowest = 1.f;
    int atTop = 0;
    for (int v = 0; v < 200; ++v)
    {
        const float y = run(modulator);
        highest = std::max(highest, y);
        lowest = std::min(lowest, y);
        if (y == 1.f) ++atTop;
    }
    EXPECT_EQ(highest, 1.f);
    EXPECT_GT(atTop, 100);            // 0.8 + sine ≥ 1 for most of each cycle
    EXPECT_NEAR(lowest, 0.8f, 1e-3f); // 0.8 + 0·(lowest sine value 0)
}

// Without sub-parameters only the ramped own value remains; range -60..0 at normalized 0.5 is -30,
// and a fresh modulator ramps from normalized 0, so with rampLength 2 the first vector is 0.25,
// i.e. -45, and later vectors hold -30.
TEST_F(ParamModulatorTest, MissingSubParametersGiveTheRampedOwnValue)
{
    kq::ParameterTree bare;
    bare.addDescription(kq::Path("out/gain"),
                        kq::makeValueTree({{"range", kq::Value({-60.f, 0.f})}}));
    bare.setFromNormalizedValue(kq::Path("out/gain"), kq::Value(0.5f));
    ParamModulator m(kq::Path("out/gain"));
    EXPECT_NEAR(m.process(bare, 0.0, 0.0, false, kInvSr, 2), -45.f,
                1e-4f); // halfway: normalized 0.25
    EXPECT_NEAR(m.process(bare, 0.0, 0.0, false, kInvSr, 2), -30.f, 1e-4f);
    EXPECT_NEAR(m.process(bare, 0.0, 0.0, false, kInvSr, 2), -30.f, 1e-4f);
}

} // namespace
