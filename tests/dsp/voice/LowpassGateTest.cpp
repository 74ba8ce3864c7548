/*
 * Tests a lowpass gate and its vactrol, mostly through GateRig, which sets one gate's mode, decay
 * and sample rate and then feeds it whole vectors of a sine with constant control and q rows. The
 * rig keeps its input rows and sine phase between render calls, so a second call continues the
 * same signal on the same gate state. Checks cover the vactrol's constants per mode, its input
 * limit, fall times against a closed-form solution, the rise speed, open gain, closing, where q
 * matters, output before a sample rate is set, and whether processLanes matches process bit for
 * bit.
 */
#include "dsp/voice/LowpassGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

constexpr double kPi = 3.14159265358979323846;
constexpr float kSr = 48000.f;

struct GateRig
{
    // The default decay of 1 gives a fallFactor of 1, per the decay table in
    // ConstructionAndRateValues.
    GateRig(int mode, float decay = 1.f)
    {
        gate.setMode(mode);
        gate.setDecay(decay);
        gate.setSampleRate(kSr);
    }

    // Renders `samples` of a sine (amplitude, hz) with a constant control and q;
    // returns the output.
    std::vector<float> render(size_t samples, float control, float amplitude = 0.f, double hz = 0.0,
                              float q = 0.f)
    {
        std::vector<float> out;
        // Row 1 is the control, row 2 is held at 0 and row 3 is q; only row 0 is rewritten per
        // vector, and all rows persist in the member between calls.
        in.setRow(1, SignalVector(control));
        in.setRow(2, SignalVector(0.f));
        in.setRow(3, SignalVector(q));
        // One vector of output; the loop appends whole vectors, so the result can be longer than
        // `samples` by less than one vector.
        float block[kFloatsPerDSPVector];
        while (out.size() < samples)
        {
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            {
                in.row(0)[i] = amplitude * static_cast<float>(std::sin(2 * kPi * phase));
                // The phase advances hz / kSr cycles per sample (1/240 at 200 Hz), and fmod keeps
                // it in [0, 1).
                phase = std::fmod(phase + hz / kSr, 1.0);
            }
            gate.process(block, in);
            out.insert(out.end(), block, block + kFloatsPerDSPVector);
        }
        return out;
    }

    LowpassGate gate;
    LowpassGate::Inputs in;
    double phase = 0;
};

// Returns the largest absolute sample from index `from` on, so a test can skip the settling part;
// it returns 0 when `from` is past the end.
double peakOf(const std::vector<float>& x, size_t from)
{
    double p = 0;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, static_cast<double>(std::abs(x[i])));
    return p;
}

TEST(Vactrol, ConstructionAndRateValues)
{
    // A Vactrol that no gate has configured keeps these values.
    const Vactrol fresh;
    EXPECT_EQ(fresh.linearRate, 150.f);
    EXPECT_EQ(fresh.quadraticRate, 1000.f);
    EXPECT_EQ(fresh.inputLimit, 1.5f);
    EXPECT_EQ(fresh.decayOffset, 0.05f);
    EXPECT_EQ(fresh.fallFactor, 1.f);
    EXPECT_EQ(fresh.riseCoef, 0.f);

    const struct
    {
        int mode;
        float linearRate, quadraticRate;
    } modes[] = {{0, 0.4f, 400.f}, {1, 4.f, 4000.f}, {2, 4.f, 4000.f}};
    for (const auto& m : modes)
    {
        GateRig rig(m.mode);
        const Vactrol& v = rig.gate.vactrol();
        EXPECT_EQ(v.linearRate, m.linearRate);
        EXPECT_EQ(v.quadraticRate, m.quadraticRate);
        EXPECT_EQ(v.inputLimit, 1.f);
        EXPECT_EQ(v.decayOffset, 0.02f);
        // At 48 kHz this is 1 - e^(-0.10472), about 0.0994 of the remaining distance per sample.
        EXPECT_FLOAT_EQ(v.riseCoef, static_cast<float>(1 - std::exp(-2 * kPi * 800 / kSr)));
    }

    // fallFactor = (1 + 0.02) / (max(decay, 0) + 0.02)
    const struct
    {
        float decay, fallFactor;
    } decays[] = {{0.f, 51.f}, {-3.f, 51.f}, {1.f, 1.f}, {2.f, 1.02f / 2.02f}};
    for (const auto& d : decays)
    {
        GateRig rig(1, d.decay);
        EXPECT_FLOAT_EQ(rig.gate.vactrol().fallFactor, d.fallFactor) << d.decay;
    }
}

TEST(Vactrol, InputLimit)
{
    // Driven at 5 for one second, the level settles at the 1.5 limit rather than following the
    // drive.
    Vactrol before; // rates as constructed: limit 1.5
    for (int i = 0; i < 48000; ++i)
        before.step(5.f);
    EXPECT_NEAR(before.level, 1.5f, 1e-4f);

    for (int mode : {0, 1, 2})
    {
        GateRig rig(mode);
        // A control of 4 held for 0.1 s drives every mode to its limit of 1.
        rig.render(4800, 4.f); // far beyond full drive
        EXPECT_NEAR(rig.gate.vactrolLevel(), 1.f, 1e-4f) << mode;
    }
}

// A falling drive follows level' = -fallFactor·(linearRate·level + quadraticRate·level²),
// whose time from 1 to L is ln((1/L + q/l) / (1 + q/l)) / (fallFactor·l).
// Mode 1 (l = 4, q = 4000) from 1 to 0.001: 0.25·ln(2000/1001) = 0.1730 s at decay 1.
TEST(Vactrol, FallTimesFollowDecay)
{
    // 0.25·ln(1.998) ≈ 0.1730 s; each case divides this by its fallFactor, so decay 0 expects
    // about 3.4 ms.
    const double tDecay1 = 0.25 * std::log(2000.0 / 1001.0);
    const struct
    {
        float decay;
        double fallFactor;
        double tolerance;
    } cases[] = {{1.f, 1.0, 0.02}, {2.f, 1.02 / 2.02, 0.02}, {0.f, 51.0, 0.06}};
    for (const auto& c : cases)
    {
        GateRig rig(1, c.decay);
        rig.render(4800, 2.f);
        ASSERT_NEAR(rig.gate.vactrolLevel(), 1.f, 1e-4f);
        size_t n = 0;
        LowpassGate::Inputs in; // control 0
        float out[kFloatsPerDSPVector];
        // Runs silent vectors until the level falls to 0.001 or ten seconds pass, and counts the
        // elapsed samples in n.
        while (rig.gate.vactrolLevel() > 0.001f && n < 10 * 48000)
        {
            rig.gate.process(out, in);
            n += kFloatsPerDSPVector;
        }
        const double expected = tDecay1 / c.fallFactor;
        // vector granularity: at most 64 samples late
        EXPECT_NEAR(n / kSr, expected, c.tolerance * expected + 64 / kSr) << c.decay;
    }
}

TEST(Vactrol, RiseFollowsThe800HzPole)
{
    GateRig rig(1);
    LowpassGate::Inputs in;
    in.setRow(1, SignalVector(2.f));
    float out[kFloatsPerDSPVector];
    // A single vector at control 2 from rest.
    rig.gate.process(out, in);
    // never slower than 1 - e^(-2π·800·n/sr)
    EXPECT_GE(rig.gate.vactrolLevel(), 1 - std::exp(-2 * kPi * 800 * 64 / kSr) - 1e-6);
}

TEST(LowpassGate, ModeZeroOpenIsUnityGain)
{
    // fully lit vactrol: R1 = R2 = 1449 Ω into 5 kΩ, so the low-frequency gain
    // 5000 / 7898 is undone by the makeup 7898 / 5000
    for (double hz : {50.0, 200.0, 1000.0})
    {
        GateRig rig(0);
        // A control of 4 holds the vactrol fully lit, and the peak is taken over the second half
        // second, after it settles.
        const std::vector<float> y = rig.render(48000, 4.f, 0.1f, hz);
        EXPECT_NEAR(peakOf(y, 24000), 0.1, 0.001) << hz;
    }
}

TEST(LowpassGate, ClosesWithoutControl)
{
    const struct
    {
        int mode;
        float decay;
        size_t settle; // samples after the control drops
        double maxGain;
    } cases[] = {
        {1, 1.f, 96000, 1e-3},                       // 2 s
        {2, 1.f, 96000, 1e-3}, {1, 0.f, 4800, 1e-3}, // fast fall: 0.1 s
        {2, 0.f, 4800, 1e-3},  {0, 0.f, 96000, 1e-3},
    };
    for (const auto& c : cases)
    {
        GateRig rig(c.mode, c.decay);
        // The open level is the peak over the second quarter second; the closing render continues
        // on the same rig, so the vactrol falls from that open state.
        const double open = peakOf(rig.render(24000, 2.f, 0.5f, 200.0), 12000);
        ASSERT_GT(open, 0.05) << c.mode;
        const std::vector<float> closing = rig.render(c.settle + 4800, 0.f, 0.5f, 200.0);
        // Only the last 4800 samples after `settle` count toward the residual gain.
        EXPECT_LT(peakOf(closing, c.settle) / open, c.maxGain)
            << "mode " << c.mode << " decay " << c.decay;
    }
}

TEST(LowpassGate, QActsOnlyInLopassMode)
{
    for (int mode : {0, 1, 2})
    {
        GateRig a(mode), b(mode);
        // Two fresh rigs with identical input that differ only in q (0 or 1).
        const std::vector<float> ya = a.render(9600, 1.f, 0.3f, 3000.0, 0.f);
        const std::vector<float> yb = b.render(9600, 1.f, 0.3f, 3000.0, 1.f);
        if (mode == 1)
        {
            EXPECT_NE(ya, yb);
        }
        else
        {
            EXPECT_EQ(ya, yb) << mode;
        }
    }
}

TEST(LowpassGate, SilentBeforeSampleRateAndBoundedAfter)
{
    LowpassGate fresh;
    LowpassGate::Inputs in;
    in.setRow(0, SignalVector(1.f));
    in.setRow(1, SignalVector(2.f));
    float out[kFloatsPerDSPVector];
    // A gate that never got a sample rate must output exact zeros, even with input and control
    // present.
    fresh.process(out, in);
    for (float v : out)
        EXPECT_EQ(v, 0.f);

    for (int mode : {0, 1, 2})
    {
        GateRig rig(mode);
        // Full-scale 5 kHz input with control 2 and q 1: every sample must be finite and the peak
        // must stay below 10.
        const std::vector<float> y = rig.render(48000, 2.f, 1.f, 5000.0, 1.f);
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_LT(peakOf(y, 0), 10.0);
    }
}

// Gates side by side in lanes must match the same gates run one by one, bit
// for bit: outputs and every state the next vector reads. Lanes differ in
// mode, decay, sample rate, history and inputs; the drive switches on and off
// so vactrols both rise and fall.
TEST(LowpassGate, LanesMatchOneByOne)
{
    const struct
    {
        const char* name;
        size_t count;
        bool oneMode;       // all gates in mode 1: every lane of one kernel run in use
        bool unsetLastGate; // the last gate never gets a sample rate
    } cases[] = {
        {"one gate", 1, false, false},
        {"three modes", 3, false, false},
        {"eight, mixed modes", 8, false, false},
        {"eight, one mode", 8, true, false},
        {"more gates than lanes, one silent", kq::kVoiceLanes + 3, false, true},
    };
    constexpr size_t kMaxGates = kq::kVoiceLanes + 3;
    const float rates[] = {48000.f, 44100.f, 96000.f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each gate in `lanes` has a twin in `alone` with the same settings; the first set runs
        // through processLanes and the second through process.
        LowpassGate lanes[kMaxGates], alone[kMaxGates];
        for (size_t g = 0; g < c.count; ++g)
        {
            for (LowpassGate* gate : {&lanes[g], &alone[g]})
            {
                gate->setMode(c.oneMode ? 1 : static_cast<int>(g % 3));
                gate->setDecay(0.25f * static_cast<float>(g % 5));
                // In the last case the final gate has no sample rate, so a silent gate shares a
                // batch with working ones.
                if (!(c.unsetLastGate && g + 1 == c.count)) gate->setSampleRate(rates[g % 3]);
            }
        }

        LowpassGate::Inputs in[kMaxGates];
        alignas(16) float outLanes[kMaxGates][kFloatsPerDSPVector];
        alignas(16) float outAlone[kFloatsPerDSPVector];
        LowpassGate* gatePtrs[kMaxGates];
        const LowpassGate::Inputs* inPtrs[kMaxGates];
        float* outPtrs[kMaxGates];
        // The pointer arrays are filled for every gate slot, but processLanes is given only
        // c.count.
        for (size_t g = 0; g < kMaxGates; ++g)
        {
            gatePtrs[g] = &lanes[g];
            inPtrs[g] = &in[g];
            outPtrs[g] = outLanes[g];
        }

        for (size_t v = 0; v < 12; ++v)
        {
            for (size_t g = 0; g < c.count; ++g)
            {
                const float k = static_cast<float>(g);
                // Each gate is driven for three vectors and then undriven for two, staggered by
                // gate: gate 0 is on for v = 0, 1 and 2 and off for 3 and 4.
                const bool driven = (v + g) % 5 < 3;
                for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
                {
                    const float n = static_cast<float>(v * kFloatsPerDSPVector + i);
                    in[g].row(0)[i] = (0.3f + 0.1f * k) * std::sin((0.02f + 0.013f * k) * n);
                    // The drive rises slowly across vectors and is larger for higher gates, so no
                    // two lanes see the same control.
                    in[g].row(1)[i] = driven ? 0.4f + 0.15f * k + 0.002f * n / 64.f : 0.f;
                    in[g].row(2)[i] = driven ? 0.1f * std::sin(0.01f * n + k) : -0.05f;
                    in[g].row(3)[i] = -0.2f + 0.13f * k + 0.01f * static_cast<float>(i % 7);
                }
            }
            for (auto& row : outLanes)
                std::fill(std::begin(row), std::end(row), 7.f); // every sample must be written
            LowpassGate::processLanes(gatePtrs, inPtrs, outPtrs, c.count);
            for (size_t g = 0; g < c.count; ++g)
            {
                SCOPED_TRACE(testing::Message() << "vector " << v << " gate " << g);
                alone[g].process(outAlone, in[g]);
                // memcmp compares bit patterns, so even a sign-of-zero or rounding difference
                // fails the test.
                ASSERT_EQ(0, std::memcmp(outLanes[g], outAlone, sizeof outAlone));
                const GateCircuit &a = lanes[g].circuit(), &b = alone[g].circuit();
                const float statesLanes[] = {lanes[g].vactrolLevel(),
                                             lanes[g].vactrol().level,
                                             a.state1,
                                             a.state2,
                                             a.prevInput,
                                             a.node1,
                                             a.node2};
                const float statesAlone[] = {alone[g].vactrolLevel(),
                                             alone[g].vactrol().level,
                                             b.state1,
                                             b.state2,
                                             b.prevInput,
                                             b.node1,
                                             b.node2};
                // The next vector reads these states, so they must match bit for bit too, or later
                // outputs could drift apart.
                ASSERT_EQ(0, std::memcmp(statesLanes, statesAlone, sizeof statesLanes));
            }
        }
        // the gates were awake and open part of the time: equality of silence proves nothing
        double peak = 0;
        for (size_t g = 0; g < c.count; ++g)
            peak = std::max(peak, static_cast<double>(std::abs(alone[g].vactrolLevel())));
        EXPECT_GT(peak, 0.01);
    }
}

} // namespace
