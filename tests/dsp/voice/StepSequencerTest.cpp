#include "dsp/voice/StepSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::StepSequencer;

// One step lasts 256 samples: rate 1/4096 sixteen-step cycles per sample moves
// 16/4096 = 1/256 step per sample, exactly representable, so step boundaries
// fall on whole samples: step k of a sequence started at sample s spans
// samples s + 256k .. s + 256k + 255.
constexpr size_t kStep = 256;
constexpr float kRate = 1.f / 4096.f;

using SampleFn = std::function<float(size_t)>;

class StepSequencerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int k = 0; k < StepSequencer::kNumSteps; ++k)
        {
            values[k] = static_cast<float>(k); // the value output names the step
            pulse[k] = 1.f;
        }
        seq.setStepArrays(values, nullptr, pulse, accent, tie);
    }

    // Renders samples (a multiple of 64) from the current sample on; outputs
    // are appended to out[row].
    void run(size_t samples, const SampleFn& trigger = nullptr,
             const SampleFn& externalPhase = nullptr)
    {
        kq::SignalVectorRows<StepSequencer::kNumInputs> in;
        kq::SignalVectorRows<StepSequencer::kNumOutputs> o;
        for (size_t end = now + samples; now < end; now += kFloatsPerDSPVector)
        {
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            {
                in.row(StepSequencer::kClockRate)[i] = rate;
                in.row(StepSequencer::kNumStepsInput)[i] = steps;
                in.row(StepSequencer::kOffset)[i] = offset;
                in.row(StepSequencer::kExternalPhase)[i] =
                    externalPhase ? externalPhase(now + i) : 0.f;
                in.row(StepSequencer::kTrigger)[i] = trigger ? trigger(now + i) : 0.f;
            }
            seq.process(in, o);
            for (size_t r = 0; r < StepSequencer::kNumOutputs; ++r)
                out[r].insert(out[r].end(), o.row(r), o.row(r) + kFloatsPerDSPVector);
        }
    }

    float values[StepSequencer::kNumSteps]{};
    float pulse[StepSequencer::kNumSteps]{};
    float accent[StepSequencer::kNumSteps]{};
    float tie[StepSequencer::kNumSteps]{};
    float rate{kRate};
    float steps{16.f};
    float offset{0.f};
    size_t now{0};
    std::vector<float> out[StepSequencer::kNumOutputs];
    StepSequencer seq;
};

SampleFn pulsesAt(std::vector<size_t> starts, size_t width = 32)
{
    return [starts = std::move(starts), width](size_t n)
    {
        for (size_t s : starts)
            if (n >= s && n < s + width) return 1.f;
        return 0.f;
    };
}

enum class Start
{
    LoopSwitchedOn, // setRunMode with loop on: restart at once
    ClockStart,     // the host transport started
    StartTrigger    // trigger mode "start": a rising trigger restarts
};

struct RunCase
{
    const char* name;
    float steps;
    bool loop;
    Start start;
    size_t startSample; // sample at which step 0 begins
};

class SequencerRun : public StepSequencerTest, public ::testing::WithParamInterface<RunCase>
{
};

// With loop on the sequence wraps to step 0 after its last step; with loop off
// it stops on its last step (position just before its end) and its gates then
// follow the trigger input.
TEST_P(SequencerRun, StepsFollowTheClock)
{
    const RunCase& c = GetParam();
    steps = c.steps;
    switch (c.start)
    {
    case Start::LoopSwitchedOn:
        seq.setRunMode(true, StepSequencer::kTriggerNone);
        break;
    case Start::ClockStart:
        seq.setRunMode(c.loop, StepSequencer::kTriggerNone);
        seq.requestClockStart();
        break;
    case Start::StartTrigger:
        seq.setRunMode(c.loop, StepSequencer::kTriggerStart);
        break;
    }
    const size_t numSteps = static_cast<size_t>(c.steps);
    const size_t total = c.startSample + 40 * kStep;
    const SampleFn trigger = c.start == Start::StartTrigger ? pulsesAt({c.startSample}) : nullptr;
    run(total - total % kFloatsPerDSPVector + kFloatsPerDSPVector, trigger);

    for (size_t k = 0; k < 39; ++k)
    {
        const size_t first = c.startSample + k * kStep;
        const size_t expected = c.loop ? k % numSteps : std::min(k, numSteps - 1);
        const bool stopped = !c.loop && k >= numSteps;
        for (size_t at : {first + 1, first + 100, first + 250})
            ASSERT_EQ(out[StepSequencer::kValue1][at], static_cast<float>(expected))
                << "step " << k << " sample " << at;
        // pulse width 0.5: high for the first half of a running step
        EXPECT_EQ(out[StepSequencer::kGate1][first + 100], stopped ? 0.f : 1.f) << k;
        EXPECT_EQ(out[StepSequencer::kGate1][first + 200], 0.f) << k;
    }
    EXPECT_EQ(seq.isRunning(), c.loop);
    if (!c.loop)
    {
        EXPECT_FLOAT_EQ(seq.position(),
                        static_cast<float>(numSteps - 1) + StepSequencer::kHeldPhase);
        EXPECT_EQ(seq.currentStep(), static_cast<int>(numSteps - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequencerRun,
    ::testing::Values(RunCase{"Loop16", 16.f, true, Start::LoopSwitchedOn, 0},
                      RunCase{"Loop5", 5.f, true, Start::LoopSwitchedOn, 0},
                      RunCase{"Loop7Point9IsSeven", 7.9f, true, Start::LoopSwitchedOn, 0},
                      RunCase{"StopAfter16", 16.f, false, Start::ClockStart, 0},
                      RunCase{"StopAfter5", 5.f, false, Start::ClockStart, 0},
                      RunCase{"TriggerStartsLoop", 16.f, true, Start::StartTrigger, 1000},
                      RunCase{"TriggerStartsOneShot", 3.f, false, Start::StartTrigger, 777}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StepSequencerTest, DoesNotRunAfterResetUntilRestarted)
{
    run(10 * kStep);
    EXPECT_FALSE(seq.isRunning());
    for (size_t n = 0; n < out[StepSequencer::kValue1].size(); n += 37)
    {
        ASSERT_EQ(out[StepSequencer::kValue1][n], 0.f);
        ASSERT_EQ(out[StepSequencer::kGate1][n], 0.f);
    }
    EXPECT_FLOAT_EQ(seq.position(), StepSequencer::kHeldPhase);
}

TEST_F(StepSequencerTest, RestartTriggerReturnsToStepZero)
{
    seq.setRunMode(true, StepSequencer::kTriggerStart); // loop on: starts at once
    run(4000, pulsesAt({3000}));
    EXPECT_EQ(out[StepSequencer::kValue1][2999], 11.f); // 2999 / 256 = step 11
    EXPECT_EQ(out[StepSequencer::kValue1][3001], 0.f);
    EXPECT_EQ(out[StepSequencer::kValue1][3000 + kStep + 1], 1.f);
}

// Step mode: each rising trigger advances one step (the first goes to step
// 0); the gates are the trigger times the step's pulse level and accent gain.
TEST_F(StepSequencerTest, StepModeAdvancesOnePerTrigger)
{
    pulse[1] = 0.5f;
    accent[1] = 1.f;
    seq.accentBase = 1.5f;
    seq.setRunMode(false, StepSequencer::kTriggerStep);
    const std::vector<size_t> triggers{100, 600, 1100, 1600};
    run(2048, pulsesAt(triggers, 40));

    struct Expect
    {
        size_t sample;
        float value;
        float gate;
    };
    // gates are read a few samples after the edges, which are smoothed over two samples
    const Expect table[] = {
        {50, 0.f, 0.f},  {110, 0.f, 1.f},  {300, 0.f, 0.f},  {610, 1.f, 1.5f * 0.5f},
        {700, 1.f, 0.f}, {1110, 2.f, 1.f}, {1610, 3.f, 1.f}, {2000, 3.f, 0.f},
    };
    for (const Expect& e : table)
    {
        EXPECT_EQ(out[StepSequencer::kValue1][e.sample], e.value) << e.sample;
        EXPECT_FLOAT_EQ(out[StepSequencer::kGate1][e.sample], e.gate) << e.sample;
        EXPECT_FLOAT_EQ(out[StepSequencer::kGate2][e.sample], e.gate) << e.sample;
        EXPECT_EQ(out[StepSequencer::kAccentGate][e.sample],
                  e.value == 1.f && e.gate > 0.f ? 1.f : 0.f)
            << e.sample;
    }
    EXPECT_FALSE(seq.isRunning());
    EXPECT_EQ(seq.currentStep(), 3);
}

// Consecutive accented steps raise the gate by the accent step, from the
// accent base, never above 4.
TEST_F(StepSequencerTest, AccentRunsRaiseTheGate)
{
    for (int k = 0; k <= 8; ++k)
        accent[k] = 1.f;
    accent[11] = 1.f;
    seq.accentBase = 1.f;
    seq.accentStep = 0.5f;
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    run(13 * kStep);
    //                       steps 0..8 accented in a row       9    10   11 alone
    const float gains[] = {1.f, 1.5f, 2.f, 2.5f, 3.f, 3.5f, 4.f, 4.f, 4.f, 1.f, 1.f, 1.f};
    for (size_t k = 0; k < std::size(gains); ++k)
    {
        const size_t at = k * kStep + 64;
        EXPECT_FLOAT_EQ(out[StepSequencer::kGate1][at], gains[k]) << k;
        EXPECT_FLOAT_EQ(out[StepSequencer::kGate2][at], gains[k]) << k;
        EXPECT_EQ(out[StepSequencer::kAccentGate][at], accent[k] > 0.5f ? 1.f : 0.f) << k;
        EXPECT_EQ(out[StepSequencer::kAccentGate][at + 128], 0.f) << k;
    }
}

// A tied step keeps its gate high for the whole step, and the following step's
// value glides into place along (1 - e^(-6m)) / (1 - e^(-6)), m the part of
// the tie glide length elapsed.
TEST_F(StepSequencerTest, TiedStepHoldsGateAndGlidesIntoNextValue)
{
    for (int k = 0; k < StepSequencer::kNumSteps; ++k)
        values[k] = 10.f * static_cast<float>(k);
    tie[2] = 1.f;
    seq.tieGlideLength = 128.f; // half a step
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    run(5 * kStep);

    const std::vector<float>& gate = out[StepSequencer::kGate1];
    for (size_t n = 2 * kStep + 2; n < 3 * kStep; ++n)
        ASSERT_EQ(gate[n], 1.f) << n;
    EXPECT_EQ(gate[1 * kStep + 200], 0.f);
    EXPECT_EQ(gate[3 * kStep + 200], 0.f);

    const std::vector<float>& value = out[StepSequencer::kValue1];
    const double norm = 1.0 - std::exp(-6.0);
    for (size_t n : {0u, 16u, 32u, 64u, 100u, 127u})
    {
        const double m = static_cast<double>(n) / 128.0;
        const double expected = 20.0 + 10.0 * (1.0 - std::exp(-6.0 * m)) / norm;
        EXPECT_NEAR(value[3 * kStep + n], expected, 1e-4) << n;
    }
    for (size_t n = 128; n < kStep; ++n)
        ASSERT_EQ(value[3 * kStep + n], 30.f) << n;
    // an untied step jumps (glide off)
    EXPECT_EQ(value[4 * kStep], 40.f);
}

TEST_F(StepSequencerTest, BelowOneStepTheOffsetSelectsAFixedStep)
{
    steps = 0.5f;
    offset = 3.f;
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    run(4 * kStep);
    for (size_t n = 0; n < out[StepSequencer::kValue1].size(); n += 11)
    {
        ASSERT_EQ(out[StepSequencer::kValue1][n], 3.f) << n;
        ASSERT_EQ(out[StepSequencer::kValue2][n], 3.f) << n;
    }
    EXPECT_EQ(seq.position(), 0.f);
    EXPECT_EQ(seq.currentStep(), 3);
}

// Offsets shift the step indices; a fractional offset moves the changes earlier.
struct OffsetCase
{
    float offset;
    size_t sample; // within the 4-step render
    float value;
};

TEST_F(StepSequencerTest, OffsetShiftsTheSteps)
{
    const OffsetCase table[] = {
        {2.f, 1, 2.f},
        {2.f, kStep + 1, 3.f},
        {2.f, 3 * kStep + 250, 5.f},
        {0.5f, 127, 0.f},
        {0.5f, 128, 1.f},
        {0.5f, kStep + 127, 1.f},
        {0.5f, kStep + 128, 2.f},
        {-1.f, 1, 15.f},
        {-1.f, kStep + 1, 0.f},
        {14.f, 2 * kStep + 1, 0.f},
    };
    for (const OffsetCase& c : table)
    {
        StepSequencerTest::SetUp();
        seq.reset();
        now = 0;
        for (auto& o : out)
            o.clear();
        offset = c.offset;
        seq.setRunMode(false, StepSequencer::kTriggerNone);
        seq.setRunMode(true, StepSequencer::kTriggerNone);
        run(4 * kStep);
        EXPECT_EQ(out[StepSequencer::kValue1][c.sample], c.value)
            << "offset " << c.offset << " sample " << c.sample;
    }
}

TEST_F(StepSequencerTest, DelayedOutputsLagByTheirDelays)
{
    seq.valueDelay = 1.f;  // steps
    seq.pulseDelay = 0.5f; // steps
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    run(20 * kStep);
    for (size_t k = 0; k < 19; ++k)
    {
        const size_t first = k * kStep;
        EXPECT_EQ(out[StepSequencer::kValue1][first + 10], static_cast<float>(k % 16)) << k;
        EXPECT_EQ(out[StepSequencer::kValue2][first + 10], static_cast<float>((k + 15) % 16)) << k;
        // undelayed gate high in the first half; delayed gate in the second half
        EXPECT_EQ(out[StepSequencer::kGate1][first + 60], 1.f) << k;
        EXPECT_EQ(out[StepSequencer::kGate1][first + 190], 0.f) << k;
        if (k > 0)
        {
            EXPECT_EQ(out[StepSequencer::kGate2][first + 60], 0.f) << k;
        }
        EXPECT_EQ(out[StepSequencer::kGate2][first + 190], 1.f) << k;
    }
}

// A gate edge between samples is spread over two samples, one sample late.
TEST_F(StepSequencerTest, GateEdgeBetweenSamplesIsBandLimited)
{
    seq.pulseWidth = 128.3f / 256.f; // the gate falls 0.3 sample after sample 128 of each step
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    run(3 * kStep);
    const std::vector<float>& g = out[StepSequencer::kGate1];
    // fall at τ = 0.7 sample before sample 129 (jump -1):
    // sample 129 = 1 - 0.5·0.7² = 0.755; pending = 0 + 0.5·0.3² = 0.045 at sample 130
    const size_t s = kStep;
    EXPECT_EQ(g[s + 128], 1.f);
    EXPECT_NEAR(g[s + 129], 0.755f, 1e-5f);
    EXPECT_NEAR(g[s + 130], 0.045f, 1e-5f);
    EXPECT_EQ(g[s + 131], 0.f);
    // rise exactly on sample 256 (τ = 0): half way on the next sample
    EXPECT_EQ(g[2 * kStep - 1], 0.f);
    EXPECT_EQ(g[2 * kStep], 0.f);
    EXPECT_NEAR(g[2 * kStep + 1], 0.5f, 1e-6f);
    EXPECT_EQ(g[2 * kStep + 2], 1.f);
}

// With the host clock, looping switched on waits for the next step boundary.
TEST_F(StepSequencerTest, ExternalClockRestartsAtTheNextStep)
{
    seq.setHostSync(true);
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    // external phase wraps every 128 samples, first at sample 88
    const SampleFn phase = [](size_t n) { return static_cast<float>((n + 40) % 128) / 128.f; };
    run(20 * 128, nullptr, phase);
    EXPECT_EQ(out[StepSequencer::kGate1][60], 0.f);
    EXPECT_EQ(out[StepSequencer::kValue1][87], 0.f);
    for (size_t k = 0; k < 18; ++k)
    {
        const size_t first = 88 + k * 128;
        EXPECT_EQ(out[StepSequencer::kValue1][first + 1], static_cast<float>(k % 16)) << k;
        EXPECT_EQ(out[StepSequencer::kValue1][first + 127], static_cast<float>(k % 16)) << k;
        EXPECT_EQ(out[StepSequencer::kGate1][first + 30], 1.f) << k;
    }
}

TEST_F(StepSequencerTest, SwitchingLoopOffDropsAPendingRestart)
{
    seq.setHostSync(true);
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    seq.setRunMode(false, StepSequencer::kTriggerNone);
    const SampleFn phase = [](size_t n) { return static_cast<float>(n % 128) / 128.f; };
    run(8 * 128, nullptr, phase);
    EXPECT_FALSE(seq.isRunning());
}

TEST_F(StepSequencerTest, ValueChangesMoveAcrossTheVector)
{
    float changes[StepSequencer::kNumSteps]{};
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    run(64);
    // step 0 changed by +6.4 since the last vector: it moves from -6.4 + 0.1 to the new value
    values[0] = 6.4f;
    changes[0] = 6.4f;
    seq.setStepArrays(values, changes, pulse, accent, tie);
    run(64);
    const std::vector<float>& v = out[StepSequencer::kValue1];
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR(v[64 + i], 6.4f - (1.f - static_cast<float>(i + 1) / 64.f) * 6.4f, 1e-5f) << i;
}

TEST_F(StepSequencerTest, PathologicalInputsStayFinite)
{
    const float nan = std::nanf("");
    offset = nan;
    steps = 1e30f;
    rate = std::numeric_limits<float>::infinity();
    seq.valueDelay = nan;
    seq.pulseDelay = -1e30f;
    seq.setRunMode(true, StepSequencer::kTriggerStart);
    run(4 * 64, pulsesAt({10}));
    rate = kRate;
    steps = -5.f;
    run(4 * 64, nullptr, [&](size_t) { return nan; });
    for (const auto& row : out)
        for (float x : row)
            ASSERT_TRUE(std::isfinite(x));
    EXPECT_GE(seq.currentStep(), 0);
    EXPECT_LT(seq.currentStep(), 16);
}

TEST_F(StepSequencerTest, WildExternalPhasesAndOffsetsNeverOverflowTheStepArithmetic)
{
    // A host clock far from any song position once drove the positions past int32
    // (undefined behaviour, caught by the sanitizer build).
    const float inf = std::numeric_limits<float>::infinity();
    const float phases[] = {-4e9f, 4e9f, -1e30f, 1e38f, -inf, inf, -3.5f, 2.5f};
    const float offsets[] = {0.f, -0.5f, -1e30f, 1e30f, -inf, 7.25f};
    seq.setHostSync(true);
    seq.setRunMode(true, StepSequencer::kTriggerNone);
    for (float o : offsets)
        for (float ph : phases)
        {
            offset = o;
            run(2 * 64, nullptr, [&](size_t n) { return n % 3 ? ph : -ph; });
            run(64, nullptr, [&](size_t n) { return ph + static_cast<float>(n); });
            EXPECT_GE(seq.currentStep(), 0) << o << " " << ph;
            EXPECT_LT(seq.currentStep(), 16) << o << " " << ph;
            EXPECT_TRUE(std::isfinite(seq.position())) << o << " " << ph;
        }
    for (const auto& row : out)
        for (float x : row)
            ASSERT_TRUE(std::isfinite(x));
}

} // namespace
