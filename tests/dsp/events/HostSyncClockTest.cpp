#include "dsp/events/HostSyncClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace
{

using kq::HostSyncClock;

constexpr double kRate = 48000.;
constexpr double kBpm = 120.;
constexpr double kD = 1. / 24000.;      // beats per sample at 120 bpm, 48 kHz: 2 beats/s / 48000
constexpr double kBlock512 = 512. * kD; // beats in one 512-sample block

// Runs a host block the way the audio context does: count the frames, then
// one clock vector per complete 64 samples (blocks here are whole vectors).
void runBlock(HostSyncClock& clock, int frames)
{
    clock.addBlockSamples(frames);
    for (int i = 0; i < frames / 64; ++i)
        clock.run();
}

struct HostStep
{
    double position;
    double bpm;
    bool playing;
    int64_t buffered;
    int blockFrames; // frames processed after the update (0: none)
};

struct ClockCase
{
    const char* name;
    std::vector<HostStep> steps;
    // state right after the last update
    bool running;
    float phase;
    double increment;
    int64_t correctionLeft;
    double nextPosition;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const ClockCase kClockCases[] = {
    {"transport starts: restart at phase 0 with the tempo's increment",
     {{4.0, kBpm, true, 0, 0}},
     true,
     0.f,
     kD,
     0,
     4.0},
    {"stopped transport", {{4.0, kBpm, false, 0, 0}}, false, -1.f, 0., 0, 4.0},
    {"host does not advance between blocks: the clock stops",
     {{4.0, kBpm, true, 0, 512}, {4.0, kBpm, true, 0, 0}},
     false,
     -1.f,
     0.,
     0,
     4.0},
    // The clock's own phase after 8 vectors matches the host to float rounding:
    // corrected over H = max(2·512, 2048) samples.
    {"steady 512-sample blocks: smooth correction over 2048 samples",
     {{1.0, kBpm, true, 0, 512}, {1.0 + kBlock512, kBpm, true, 0, 0}},
     true,
     static_cast<float>(kBlock512),
     kD,
     2048,
     1.0 + kBlock512},
    {"2048-sample blocks correct over 2·n = 4096 samples",
     {{1.0, kBpm, true, 0, 2048}, {1.0 + 4 * kBlock512, kBpm, true, 0, 0}},
     true,
     static_cast<float>(4 * kBlock512),
     kD,
     4096,
     1.0 + 4 * kBlock512},
    // Restart put the phase at 0 while the host was at 0.98: after one block the
    // host is at frac(2.00133) = 0.00133 and the clock at 0.02133; the error
    // -0.02 is taken modulo 1 and corrected, not jumped: D - 0.02/2048.
    {"error wraps around the beat and is corrected",
     {{1.98, kBpm, true, 0, 512}, {1.98 + kBlock512, kBpm, true, 0, 0}},
     true,
     static_cast<float>(kBlock512),
     kD - 0.02 / 2048.,
     2048,
     1.98 + kBlock512},
    // G = -0.049: G/2048 + D = 1.77e-5 is below D/2 = 2.08e-5.
    {"correction is limited to half the nominal rate",
     {{1.0, kBpm, true, 0, 512}, {1.0 + kBlock512 - 0.049, kBpm, true, 0, 0}},
     true,
     static_cast<float>(kBlock512),
     kD / 2.,
     2048,
     1.0 + kBlock512 - 0.049},
    {"host jumps 0.3 beat: the phase jumps to the host's fraction",
     {{4.0, kBpm, true, 0, 512}, {4.3 + kBlock512, kBpm, true, 0, 0}},
     true,
     static_cast<float>(0.3 + kBlock512),
     kD,
     0,
     4.3 + kBlock512},
    // D = 0.03 / 512 from the host's advance; error 0.03 - 512·kD corrected over 2048 samples.
    {"tempo 0 while running: increment from the position difference",
     {{4.0, kBpm, true, 0, 512}, {4.03, 0., true, 0, 0}},
     true,
     static_cast<float>(kBlock512),
     (0.03 - kBlock512) / 2048. + 0.03 / 512.,
     2048,
     4.03},
    {"tempo 0 and a huge advance: at most one beat per sample",
     {{4.0, kBpm, true, 0, 512}, {4000.5, 0., true, 0, 0}},
     true,
     0.5f,
     1.0,
     0,
     4000.5},
    // Not a restart (the transport kept playing) and not running before:
    // phase = frac(2.25 - 32·D); the next vector starts 32 samples early.
    {"resuming with samples buffered starts at the buffered position",
     {{1.0, kBpm, true, 0, 512}, {1.0, kBpm, true, 0, 512}, {2.25, kBpm, true, 32, 0}},
     true,
     static_cast<float>(0.25 - 32 * kD),
     kD,
     0,
     2.25 - 32 * kD},
    {"a position before zero is not wrapped",
     {{-1.0, kBpm, true, 0, 512}, {-1.0, kBpm, true, 0, 512}, {-0.75, kBpm, true, 0, 0}},
     true,
     -0.75f,
     kD,
     0,
     -0.75},
    {"NaN position is ignored",
     {{4.0, kBpm, true, 0, 0}, {kNaN, kBpm, true, 0, 0}},
     true,
     0.f,
     kD,
     0,
     4.0},
    {"infinite tempo is ignored",
     {{4.0, kBpm, true, 0, 0}, {5.0, std::numeric_limits<double>::infinity(), true, 0, 0}},
     true,
     0.f,
     kD,
     0,
     4.0},
};

void PrintTo(const ClockCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClockScenario : public testing::TestWithParam<ClockCase>
{
};

TEST_P(ClockScenario, StateAfterLastUpdate)
{
    const ClockCase& c = GetParam();
    HostSyncClock clock;
    clock.setSampleRate(kRate);
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const HostStep& s = c.steps[i];
        clock.update(s.position, s.bpm, s.playing, s.buffered);
        if (i + 1 < c.steps.size()) runBlock(clock, s.blockFrames);
    }
    EXPECT_EQ(clock.isRunning(), c.running);
    EXPECT_NEAR(clock.phase(), c.phase, 2e-6);
    EXPECT_NEAR(clock.increment(), c.increment, 1e-9); // float phase rounding over a block / H
    EXPECT_EQ(clock.correctionLeft(), c.correctionLeft);
    EXPECT_NEAR(clock.nextPosition(), c.nextPosition, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, ClockScenario, testing::ValuesIn(kClockCases));

TEST(HostSyncClock, OneBeatAtNominalTempoBringsThePhaseBackToZero)
{
    HostSyncClock clock;
    clock.setSampleRate(kRate);
    clock.update(4.0, kBpm, true, 0);
    clock.run();
    EXPECT_EQ(clock.phaseVector()[0], 0.f);
    EXPECT_NEAR(clock.phaseVector()[63], 63 * kD, 1e-7);
    for (int v = 1; v < 375; ++v)
        clock.run(); // 375 vectors = 24000 samples = one beat
    const float p = clock.phase();
    EXPECT_LT(std::min(p, 1.f - p), 1e-3f);
}

TEST(HostSyncClock, CorrectionReturnsToTheNominalIncrementAfter32Vectors)
{
    HostSyncClock clock;
    clock.setSampleRate(kRate);
    clock.update(1.0, kBpm, true, 0);
    runBlock(clock, 512);
    clock.update(1.0 + kBlock512 + 0.01, kBpm, true, 0); // error 0.01: corrected over 2048 samples
    EXPECT_GT(clock.increment(), kD);
    for (int v = 0; v < 31; ++v)
        clock.run();
    EXPECT_NE(clock.increment(), kD);
    clock.run();
    EXPECT_EQ(clock.increment(), kD);
    EXPECT_EQ(clock.correctionLeft(), 0);
}

TEST(HostSyncClock, VectorPositionAndIncrementFollowTheVectors)
{
    HostSyncClock clock;
    clock.setSampleRate(kRate);
    clock.update(8.0, kBpm, true, 0);
    clock.run();
    EXPECT_DOUBLE_EQ(clock.vectorPosition(), 8.0);
    EXPECT_DOUBLE_EQ(clock.vectorIncrement(), kD);
    clock.run();
    EXPECT_DOUBLE_EQ(clock.vectorPosition(), 8.0 + 64 * kD);

    clock.update(8.0, kBpm, false, 0);
    clock.run();
    EXPECT_EQ(clock.vectorIncrement(), 0.);
    EXPECT_FALSE(clock.isRunning());
}

TEST(HostSyncClock, PhaseVectorWhileStoppedIsMinusOne)
{
    HostSyncClock clock;
    clock.setSampleRate(kRate);
    clock.update(3.5, kBpm, false, 0);
    clock.run();
    EXPECT_EQ(clock.phaseVector(), kq::SignalVector(-1.f));
}

TEST(HostSyncClock, UpdateWithoutBlockAndNoChangeOnlyStoresTempo)
{
    HostSyncClock clock;
    clock.setSampleRate(kRate);
    clock.update(2.0, kBpm, true, 0);
    clock.update(2.0, 90., true, 0);
    EXPECT_EQ(clock.bpm(), 90.);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(clock.increment(), kD); // still the 120-bpm increment
}

TEST(HostSyncClock, ResetKeepsTempoAndPositions)
{
    HostSyncClock clock;
    clock.setSampleRate(kRate);
    clock.update(2.0, kBpm, true, 0);
    runBlock(clock, 128);
    clock.reset();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(clock.increment(), 0.);
    EXPECT_EQ(clock.bpm(), kBpm);
    // last position 2.0 is kept: the same position while playing restarts the clock
    clock.update(2.0 + 128 * kD, kBpm, true, 0);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(clock.phase(), 0.f);
}

} // namespace
