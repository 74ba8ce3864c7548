// Voice routines: parameter rows, meter ranges, the envelope runner, the
// host-locked sequencer phase and the output pan law.

#include "synth/engine/VoiceRoutines.h"

#include "dsp/signal/SignalVectorRows.h"
#include "synth/params/MeterParamTable.h"
#include "tests/support/PatcherRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using kq::SignalVector;
using kq::test::PatcherRig;

// Each named row constant must index the table row that carries that path, so reordering either
// the constants or the table fails here.
TEST(VoiceRoutinesTest, MeterRowsNameTheirTableRows)
{
    namespace R = MeterRow;
    const struct
    {
        int row;
        const char* path;
    } cases[] = {{R::kSeqRate, "seq/rate"},           {R::kLfoFreq, "lfo/freq"},
                 {R::kEnv1Level, "env1/level"},       {R::kEnv2Level, "env2/level"},
                 {R::kOscPitch, "osc/pitch"},         {R::kOscWaveshape, "osc/waveshape"},
                 {R::kGateLevel, "gate/level"},       {R::kDelayFrequency, "delay/frequency"},
                 {R::kFilterMix, "filter/mix"},       {R::kOutReverbSize, "out/reverb_size"},
                 {R::kOutGain, "out/gain"},           {R::kSeqPw, "seq/pw"},
                 {R::kSeqAccent, "seq/accent"},       {R::kLfoNoise, "lfo/noise"},
                 {R::kGateDecay, "gate/decay"},       {R::kOscCarrierOut, "osc/carrier_out"},
                 {R::kDelayDryOut, "delay/dry_out"},  {R::kFilterOut, "filter/out"},
                 {R::kDelayPeakRes, "delay/peakres"}, {R::kSeqValueDelay, "seq/value_delay"}};
    // Row constants are ints; the cast keeps the table index unsigned.
    for (const auto& c : cases)
        EXPECT_STREQ(MeterParamTable[static_cast<size_t>(c.row)].paramPath, c.path);

    // The envelope tables name their stages' rows.
    const EnvelopeTable* tables[] = {&kEnvelope1Table, &kEnvelope2Table};
    const char* prefixes[] = {"env1/", "env2/"};
    for (int e = 0; e < 2; ++e)
    {
        const EnvelopeTable& t = *tables[e];
        // A std::string prefix makes p + "delay" a std::string, so the EXPECT_EQ checks below
        // compare text, not pointers.
        const std::string p = prefixes[e];
        EXPECT_EQ(MeterParamTable[t.delayIndex].paramPath, p + "delay");
        EXPECT_EQ(MeterParamTable[t.repeatIndex].paramPath, p + "repeat");
        EXPECT_EQ(MeterParamTable[t.attackIndex].paramPath, p + "attack");
        EXPECT_EQ(MeterParamTable[t.decayIndex].paramPath, p + "decay");
        EXPECT_EQ(MeterParamTable[t.sustainIndex].paramPath, p + "sustain");
        EXPECT_EQ(MeterParamTable[t.releaseIndex].paramPath, p + "release");
    }
}

// Row 40 holds 0..63 across the 64 samples of a vector.
TEST(VoiceRoutinesTest, ParameterRowMovingOrHeld)
{
    SignalVector rows[kNumMeterParams];
    for (size_t i = 0; i < 64; ++i)
        rows[40][i] = static_cast<float>(i);
    SignalVector out;
    // With true the whole row is copied sample by sample.
    parameterRow(rows, out, 40, true);
    EXPECT_EQ(out, rows[40]);
    // With false every sample holds the row's last value, here 63.
    parameterRow(rows, out, 40, false);
    EXPECT_EQ(out, SignalVector(63.f));
}

// A fresh voice reads 0 for both meters, and nothing is recorded until publishing is set.
TEST(VoiceRoutinesTest, MeterRangeOnlyWhilePublishing)
{
    auto voice = std::make_unique<RovovVoice>();
    SignalVector row;
    for (size_t i = 0; i < 64; ++i)
        row[i] = static_cast<float>(i) - 10.f;
    // The row spans -10..53 and the last argument scales it by 2.
    recordMeterRange(*voice, 5, row, 2.f);
    EXPECT_EQ(voice->meterMin[5], 0.f);
    EXPECT_EQ(voice->meterMax[5], 0.f);
    voice->publishing = true;
    recordMeterRange(*voice, 5, row, 2.f);
    // -10 × 2 = -20 and 53 × 2 = 106: the scaled minimum and maximum of the row.
    EXPECT_EQ(voice->meterMin[5], -20.f);
    EXPECT_EQ(voice->meterMax[5], 106.f);
}

// The expected values fit this rule: 0 when both inputs are off; otherwise max(q, 0.25) × 880^m,
// capped at 220, where results from 0.24975 up to 0.25 are raised to 0.25 and lower results give
// 0.
TEST(VoiceRoutinesTest, EnvelopeRepeatRateLimits)
{
    const struct
    {
        float q, m, expected;
    } cases[] = {
        {0.f, 0.f, 0.f}, // both off
        {-1.f, -0.5f, 0.f},
        {10.f, 0.f, 10.f},
        {0.1f, 0.f, 0.25f},       // the parameter floor 0.25
        {0.25f, -0.0001f, 0.25f}, // 0.25 × 880^−0.0001 ≈ 0.24983: between 0.24975 and 0.25
        {0.25f, -0.001f, 0.f},    // ≈ 0.2483: below 0.24975
        {300.f, 0.f, 220.f},
        {1.f, 1.f, 220.f}, // 880 limited
        {0.f, 0.5f, 0.25f * std::sqrt(880.f)},
    };
    // A failure streams both inputs so the case can be found.
    for (const auto& c : cases)
        EXPECT_NEAR(envelopeRepeatRate(c.q, c.m), c.expected, 1e-5f) << c.q << " " << c.m;
}

// With no cord to the trigger the envelope must stay closed for 20 vectors despite a 0.8 gate row,
// yet it still latches velocity. Once a cord is made it must open and record the stage values as
// limited.
TEST(RunEnvelopeTest, OpensOnlyThroughThePatcherAndRecordsStageMeters)
{
    PatcherRig rig;
    const EnvelopeTable& t = kEnvelope1Table;
    rig.rows[t.attackIndex].fill(0.01f);
    rig.rows[t.decayIndex].fill(0.5f);
    rig.rows[t.sustainIndex].fill(0.7f);
    rig.rows[t.releaseIndex].fill(0.3f);
    rig.rows[t.delayIndex].fill(0.f);
    rig.rows[t.repeatIndex].fill(0.f);
    // Source row 1 feeds both the latched velocity and, once the mask below is set, the trigger
    // cord.
    rig.voice->sourceRows[1].fill(0.8f); // gate/velocity held
    const SignalVector gate(0.8f);
    // The same context serves both phases, so the mask and input-row changes made below must reach
    // runEnvelope through the rig.
    const PatcherContext patcher = rig.context();
    const EnvelopeContext context{&patcher, &gate};
    kq::EnvelopeGenerator& env = rig.voice->env1;
    // The generator is initialised with the sample rate before the first run.
    env.init(44100.f);

    SignalVector out;
    for (int v = 0; v < 20; ++v)
        runEnvelope(context, out, env, t);
    EXPECT_EQ(out, SignalVector(0.f)) << "no cord to the trigger";
    EXPECT_EQ(env.latchedVelocity(), 0.8f) << "velocity is latched from the gate row";

    // A bit for the env1 trigger input in source 1's mask makes the cord from source row 1.
    rig.masks[1] = uint64_t{1} << kEnv1TriggerInput;
    patcherInputSources(rig.masks, rig.sources); // as the engine does every vector
    // Publishing is turned on only now, so the stage meters checked below come from the second run
    // alone.
    rig.voice->publishing = true;
    rig.voice->inputRows[t.sustainInput].fill(0.5f); // 0.7 + 0.5 limited to 1
    rig.voice->inputRows[t.delayInput].fill(-1.f);   // limited to 0
    for (int v = 0; v < 20; ++v)
        runEnvelope(context, out, env, t);
    // 20 vectors of 64 samples is 1280 samples, about 29 ms at 44.1 kHz.
    EXPECT_GT(out[63], 0.5f);

    const float* mn = rig.voice->meterMin;
    const float* mx = rig.voice->meterMax;
    // Meters record the stage values after input offsets and limits: sustain reads 1 rather than
    // 1.2 and delay 0 rather than -1.
    EXPECT_FLOAT_EQ(mn[t.attackIndex], 0.01f);
    EXPECT_FLOAT_EQ(mx[t.decayIndex], 0.5f);
    EXPECT_FLOAT_EQ(mx[t.releaseIndex], 0.3f);
    EXPECT_EQ(mx[t.sustainIndex], 1.f);
    EXPECT_EQ(mn[t.delayIndex], 0.f);
    EXPECT_EQ(mx[t.repeatIndex], 0.f);
}

// A release that lands above the limit, here at 60.01, is treated as endless, so the level must
// not fall after the gate drops.
TEST(RunEnvelopeTest, ReleaseAboveTheLimitHolds)
{
    PatcherRig rig;
    const EnvelopeTable& t = kEnvelope2Table;
    // Very short attack and decay with sustain 1 bring the level close to full within 10 vectors.
    rig.rows[t.attackIndex].fill(0.0002f);
    rig.rows[t.decayIndex].fill(0.0002f);
    rig.rows[t.sustainIndex].fill(1.f);
    rig.rows[t.releaseIndex].fill(60.f);
    rig.voice->inputRows[t.releaseInput].fill(
        1.f); // × 300050: limited to 60.01, an infinite release
    // Here the mask alone carries the cord; patcherInputSources is not called.
    rig.masks[1] = uint64_t{1} << kEnv2TriggerInput;
    SignalVector gate(1.f);
    const PatcherContext patcher = rig.context();
    const EnvelopeContext context{&patcher, &gate};
    kq::EnvelopeGenerator& env = rig.voice->env2;
    env.init(44100.f);
    SignalVector out;
    rig.voice->sourceRows[1].fill(1.f);
    for (int v = 0; v < 10; ++v)
        runEnvelope(context, out, env, t);
    const float held = out[63];
    EXPECT_GT(held, 0.9f);
    // Both the velocity source and the gate row drop to 0, which starts the release.
    rig.voice->sourceRows[1].fill(0.f);
    gate.fill(0.f);
    // 200 vectors is 12800 samples, about 0.29 s at 44.1 kHz, yet the level must hold within 1e-4.
    for (int v = 0; v < 200; ++v)
        runEnvelope(context, out, env, t);
    EXPECT_NEAR(out[63], held, 1e-4f);
}

// A host beat phase row: h at sample 0, advancing by step per sample, wrapping at 1.
SignalVector hostRow(float h, float step)
{
    SignalVector row;
    for (size_t i = 0; i < 64; ++i)
    {
        const float x = h + step * static_cast<float>(i);
        // x - floor(x) keeps the phase in [0, 1), e.g. h = 0.9, step 1/512 at sample 52 gives
        // 1.0016 → 0.0016.
        row[i] = x - std::floor(x);
    }
    return row;
}

// A host row of -1 means a stopped transport: the output is zeroed and the phase set to -1. The
// next playing vector starts from frac(ratio × host position), not from where the phase stopped.
TEST(SyncedPhaseTest, StoppedTransportGivesZerosAndRestartsFromTheHostPosition)
{
    SyncedPhaseState state;
    // Prefilled with 5 to show that a stopped vector overwrites every sample.
    SignalVector out(5.f);
    // Arguments after the host row are the ratio (2) and the correction gain, which the later
    // tests vary.
    syncedPhase(state, out, SignalVector(-1.f), 2.f, 1.f / 44100.f);
    EXPECT_EQ(out, SignalVector(0.f));
    EXPECT_EQ(state.phase, -1.f);

    const float step = 1.f / 512.f;
    syncedPhase(state, out, hostRow(0.375f, step), 2.f, 1.f / 44100.f);
    // 2 × 0.375 = 0.75 at sample 0, then 2 × step per sample.
    EXPECT_FLOAT_EQ(out[0], std::fmod(2.f * 0.375f, 1.f));
    EXPECT_NEAR(out[1] - out[0], 2.f * step, 1e-6f);

    syncedPhase(state, out, SignalVector(-1.f), 2.f, 1.f / 44100.f);
    EXPECT_EQ(out, SignalVector(0.f));
    syncedPhase(state, out, hostRow(0.9f, step), 2.f, 1.f / 44100.f);
    // 2 × 0.9 = 1.8 gives 0.8: the restart keeps nothing from the earlier run.
    EXPECT_FLOAT_EQ(out[0], std::fmod(2.f * 0.9f, 1.f));
}

TEST(SyncedPhaseTest, FollowsRatioTimesHostBeatsFromTheFirstVector)
{
    // Host at 0.1 beats, 1/256 beat per sample: each vector moves 0.25 beat and
    // the host phase wraps every fourth vector; the sequencer phase must stay at
    // frac(ratio × beats) in every vector, the second one included.
    const float step = 1.f / 256.f;
    // A non-whole ratio, unity and a whole ratio.
    for (const float ratio : {0.7f, 1.f, 3.f})
    {
        SyncedPhaseState state;
        SignalVector out;
        for (int k = 0; k < 10; ++k)
        {
            // Beats count on past 1 while hostRow wraps, e.g. k = 4, ratio 0.7: the host row
            // starts at 0.1 but the expected phase is frac(0.77) = 0.77, not 0.07, so the routine
            // must count host wraps itself.
            const float beats = 0.1f + 0.25f * static_cast<float>(k);
            syncedPhase(state, out, hostRow(beats, step), ratio, 1.f / 44100.f);
            const float expected = ratio * beats - std::floor(ratio * beats);
            EXPECT_NEAR(out[0], expected, 1e-4f) << "ratio " << ratio << " vector " << k;
        }
    }
}

TEST(SyncedPhaseTest, WholeRatioIsPulledTowardTheHostWithinBounds)
{
    // ratio 3: the per-sample increment g = 3·step may grow by at most g and
    // shrink by at most g/2; a large correction gain saturates both limits.
    const float step = 1.f / 1024.f;
    const float g = 3.f * step;
    for (const float offset : {0.2f, -0.2f})
    {
        SyncedPhaseState state;
        SignalVector out;
        // Gain 0 on the first call means no correction while it locks.
        syncedPhase(state, out, hostRow(0.f, step), 3.f, 0.f); // start, locked
        state.phase += offset;                                 // knock it off
        // The host row continues exactly where the first vector ended, so only the knocked phase
        // is off.
        syncedPhase(state, out, hostRow(64.f * step, step), 3.f, 1000.f);
        const float increment = out[1] - out[0];
        // behind (offset < 0): forwards by one more step; ahead: half a step less
        EXPECT_NEAR(increment, offset < 0.f ? 2.f * g : 0.5f * g, 1e-6f) << offset;
    }
}

TEST(SyncedPhaseTest, RatioNeitherWholeNorReciprocalWholeIsNotCorrected)
{
    const float step = 1.f / 1024.f;
    SyncedPhaseState state;
    SignalVector out;
    // 0.7 is neither whole nor the reciprocal of a whole number, so even gain 1000 leaves the
    // increment at exactly 0.7 × step.
    syncedPhase(state, out, hostRow(0.f, step), 0.7f, 1000.f);
    state.phase += 0.3f;
    syncedPhase(state, out, hostRow(64.f * step, step), 0.7f, 1000.f);
    EXPECT_NEAR(out[1] - out[0], 0.7f * step, 1e-6f);

    // 0.5 has a whole reciprocal: corrected
    SyncedPhaseState half;
    syncedPhase(half, out, hostRow(0.f, step), 0.5f, 1000.f);
    half.phase += 0.3f;
    syncedPhase(half, out, hostRow(64.f * step, step), 0.5f, 1000.f);
    // With ratio 0.5 the same knock must change the increment by more than 1e-5.
    EXPECT_GT(std::fabs((out[1] - out[0]) - 0.5f * step), 1e-5f);
}

TEST(PanTest, BasePositionsForOneTwoAndEightVoices)
{
    // Mode numbers as voicePanPosition takes them; arguments are mode, voice index and voice
    // count.
    constexpr int kCenter = 0, kCircle = 1, kCorners = 2, kEdges = 3;
    // s = √½ = cos 45°.
    const float s = std::sqrt(0.5f);
    const struct
    {
        int positions, v, n;
        float x, y;
    } cases[] = {
        {kCenter, 3, 8, 0.f, 0.f},   {kCircle, 0, 1, 0.f, 1.f}, // front centre
        {kCircle, 0, 2, -1.f, 0.f},  {kCircle, 1, 2, 1.f, 0.f},
        {kCircle, 0, 8, 0.f, 1.f},   {kCircle, 1, 8, s, s},
        {kCircle, 2, 8, 1.f, 0.f},   {kCircle, 4, 8, 0.f, -1.f},
        {kCircle, 6, 8, -1.f, 0.f},  {kCorners, 0, 8, -1.f, 1.f},
        {kCorners, 4, 8, -1.f, 1.f}, // voices 0 and 4 share front left
        {kCorners, 1, 8, 1.f, 1.f},  {kCorners, 3, 8, -1.f, -1.f},
        {kEdges, 0, 8, -1.f, 1.f},   {kEdges, 1, 8, 0.f, 1.f},
        {kEdges, 3, 8, 1.f, 0.f},    {kEdges, 7, 8, -1.f, 0.f},
        {kEdges, 0, 1, -1.f, 1.f},
    };
    // The cases give x from left (-1) to right (1) and y from rear (-1) to front (1). Eight circle
    // voices sit 45° apart clockwise from front (x = sin, y = cos), while two circle voices sit
    // hard left and right. Corners cycle every four voices. Edge voices step clockwise from front
    // left, and a single edge voice still sits at front left.
    for (const auto& c : cases)
    {
        const PanPosition p = voicePanPosition(c.positions, c.v, c.n);
        EXPECT_NEAR(p.x, c.x, 1e-6f) << c.positions << " " << c.v << "/" << c.n;
        EXPECT_NEAR(p.y, c.y, 1e-6f) << c.positions << " " << c.v << "/" << c.n;
    }
}

TEST(PanTest, ConstantPowerAxisAndFourCornerGains)
{
    SignalVector p;
    // Sample 0 is -1.5 and sample 63 is 1.5, so both ends lie beyond the ±1 limits.
    for (size_t i = 0; i < 64; ++i)
        p[i] = -1.5f + 3.f * static_cast<float>(i) / 63.f;
    SignalVector a, b;
    panAxisGains(p, a, b);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR(a[i] * a[i] + b[i] * b[i], 1.f, 1e-5f);
    EXPECT_NEAR(a[0], 1.f, 1e-6f); // below −1 limited to hard left
    EXPECT_NEAR(b[0], 0.f, 1e-6f);
    EXPECT_NEAR(a[63], 0.f, 1e-6f);
    EXPECT_NEAR(b[63], 1.f, 1e-6f);

    SignalVector gains[4];
    // The expectations fit each corner gain being the product of its two axis gains: at the centre
    // √½ × √½ = 0.5, and the four squares sum to 1.
    quadPanGains(SignalVector(-1.f), SignalVector(1.f), gains); // front left
    EXPECT_NEAR(gains[0][0], 1.f, 1e-6f);
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(gains[k][0], 0.f, 1e-6f);
    quadPanGains(SignalVector(0.f), SignalVector(0.f), gains); // centre: all equal
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(gains[k][0], 0.5f, 1e-6f);
    // x = 1, y = -1 is rear right, which is gains[3].
    quadPanGains(SignalVector(1.f), SignalVector(-1.f), gains); // rear right
    EXPECT_NEAR(gains[3][0], 1.f, 1e-6f);
}

} // namespace
