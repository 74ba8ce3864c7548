#include "dsp/voice/EnvelopeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

using kq::EnvelopeGenerator;
using kq::kFloatsPerDSPVector;

constexpr float kRate = 48000.f;

struct Settings
{
    float delay{0.f};
    float attack{0.0002f};
    float decay{0.1f};
    float sustain{1.f};
    float release{0.0002f};
    float repeat{0.f};
};

using SampleFn = std::function<float(size_t)>;

// Renders whole vectors from sample `start` on; settings may change per vector.
std::vector<float> render(EnvelopeGenerator& env, size_t start, size_t samples,
                          const SampleFn& gate, const std::function<Settings(size_t)>& settings,
                          const SampleFn& velocity = nullptr)
{
    std::vector<float> out;
    kq::SignalVectorRows<EnvelopeGenerator::kNumInputs> in;
    for (size_t v = start; v < start + samples; v += kFloatsPerDSPVector)
    {
        const Settings s = settings(v);
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            in.row(EnvelopeGenerator::kGate)[i] = gate(v + i);
            in.row(EnvelopeGenerator::kVelocity)[i] = velocity ? velocity(v + i) : 0.f;
            in.row(EnvelopeGenerator::kDelay)[i] = s.delay;
            in.row(EnvelopeGenerator::kAttack)[i] = s.attack;
            in.row(EnvelopeGenerator::kDecay)[i] = s.decay;
            in.row(EnvelopeGenerator::kSustain)[i] = s.sustain;
            in.row(EnvelopeGenerator::kRelease)[i] = s.release;
            in.row(EnvelopeGenerator::kRepeat)[i] = s.repeat;
        }
        const kq::SignalVector o = env.process(in);
        out.insert(out.end(), o.begin(), o.end());
    }
    return out;
}

std::vector<float> render(EnvelopeGenerator& env, size_t samples, const SampleFn& gate,
                          const Settings& s)
{
    return render(env, 0, samples, gate, [&](size_t) { return s; });
}

SampleFn gateBetween(size_t on, size_t off)
{
    return [=](size_t n) { return (n >= on && n < off) ? 1.f : 0.f; };
}

size_t firstAbove(const std::vector<float>& x, float level, size_t from = 0)
{
    for (size_t n = from; n < x.size(); ++n)
        if (x[n] > level) return n;
    return x.size();
}

size_t firstBelow(const std::vector<float>& x, float level, size_t from)
{
    for (size_t n = from; n < x.size(); ++n)
        if (x[n] < level) return n;
    return x.size();
}

// Samples where a new attack starts: the level rises after having not risen.
std::vector<size_t> attackOnsets(const std::vector<float>& x)
{
    std::vector<size_t> onsets;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const float prev = n > 0 ? x[n - 1] : 0.f;
        const float prev2 = n > 1 ? x[n - 2] : 0.f;
        if (x[n] > prev && !(prev > prev2)) onsets.push_back(n);
    }
    return onsets;
}

// Delay before attack and release, at 48 kHz; attack and release of 0.2 ms
// make the level jump to 1 and back to 0 within three samples.
struct TimingCase
{
    const char* name;
    float delay;      // seconds
    size_t gateOn;    // sample of the rise
    size_t gateOff;   // sample of the fall
    size_t attackAt;  // first sample above 0
    size_t releaseAt; // first sample below 1 after the attack
};

class EnvelopeTiming : public ::testing::TestWithParam<TimingCase>
{
};

TEST_P(EnvelopeTiming, AttackAndReleaseFireAfterTheDelay)
{
    const TimingCase& c = GetParam();
    EnvelopeGenerator env;
    env.init(kRate);
    Settings s;
    s.delay = c.delay;
    const std::vector<float> out =
        render(env, c.releaseAt + 4096, gateBetween(c.gateOn, c.gateOff), s);

    EXPECT_EQ(firstAbove(out, 0.f), c.attackAt);
    const size_t top = firstAbove(out, 0.999999f, c.attackAt);
    ASSERT_LT(top, out.size());
    EXPECT_LE(top, c.attackAt + 2);
    EXPECT_EQ(firstBelow(out, 1.f, top), c.releaseAt);
    EXPECT_EQ(out.back(), 0.f);
    EXPECT_EQ(env.state(), EnvelopeGenerator::kIdle);
}

INSTANTIATE_TEST_SUITE_P(
    At48k, EnvelopeTiming,
    ::testing::Values(TimingCase{"NoDelay", 0.f, 100, 1000, 100, 1000},
                      TimingCase{"HalfSecondDelay", 0.5f, 100, 30000, 100 + 24000, 30000 + 24000},
                      TimingCase{"DelayWithinAVector", 0.001f, 37, 500, 37 + 48, 500 + 48},
                      // the attack still fires 4800 samples after the rise; the release
                      // 4800 samples after the fall, after the attack
                      TimingCase{"GateShorterThanDelay", 0.1f, 0, 1000, 4800, 1000 + 4800}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnvelopeGenerator, ShortestAttackPassesOneOnTheThirdSample)
{
    EnvelopeGenerator env;
    env.init(kRate);
    const std::vector<float> out = render(env, 256, gateBetween(0, 10000), Settings{});
    // c = (2π / 48000) / 0.0002 = 0.6545; level += (1.1 - level)·c
    const double c = 6.2831855 / 48000.0 / 0.0002;
    const double l0 = 1.1 * c;
    const double l1 = l0 + (1.1 - l0) * c;
    EXPECT_NEAR(out[0], l0, 1e-5);
    EXPECT_NEAR(out[1], l1, 1e-5);
    EXPECT_LT(out[1], 1.f);
    for (size_t n = 2; n < out.size(); ++n)
        ASSERT_EQ(out[n], 1.f) << n; // sustain 1 holds 1
}

// Repeat clock at 48 kHz: onsets every 48000 / rate samples (within the float
// accumulation of the repeat phase, well under 0.1 %).
struct RepeatCase
{
    const char* name;
    float rate;    // Hz
    size_t gateOn; // gate rise (a rise resets the repeat phase), or none
    size_t gateOff;
    size_t firstOnset; // first attack
};

class EnvelopeRepeat : public ::testing::TestWithParam<RepeatCase>
{
};

TEST_P(EnvelopeRepeat, RestartsTheAttackAtTheRepeatRate)
{
    const RepeatCase& c = GetParam();
    EnvelopeGenerator env;
    env.init(kRate);
    Settings s;
    s.attack = 0.001f;
    s.decay = 0.01f;
    s.sustain = 0.3f;
    s.release = 0.01f;
    s.repeat = c.rate;
    const size_t period = static_cast<size_t>(kRate / c.rate);
    const std::vector<float> out =
        render(env, c.firstOnset + 4 * period + 1000, gateBetween(c.gateOn, c.gateOff), s);

    const std::vector<size_t> onsets = attackOnsets(out);
    ASSERT_EQ(onsets.size(), 5u);
    EXPECT_NEAR(static_cast<double>(onsets[0]), static_cast<double>(c.firstOnset), period * 0.001);
    for (size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR(static_cast<double>(onsets[k] - onsets[k - 1]), static_cast<double>(period),
                    period * 0.001);
    // never released while repeating, never back to 0
    EXPECT_GT(*std::min_element(out.begin() + static_cast<long>(onsets[0]) + 10, out.end()), 0.25f);
}

INSTANTIATE_TEST_SUITE_P(
    At48k, EnvelopeRepeat,
    ::testing::Values(
        // no gate at all: the envelope starts by itself after one period
        RepeatCase{"TwoHertzWithoutGate", 2.f, 0, 0, 24000},
        // the gate's attack starts the cycle; the envelope keeps cycling after the gate falls
        RepeatCase{"FourHertzGateOnThenOff", 4.f, 64, 5000, 64},
        RepeatCase{"TenHertzHeldGate", 10.f, 128, 1u << 30, 128}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnvelopeGenerator, TurningRepeatOffReleasesWhenNoGateHolds)
{
    EnvelopeGenerator env;
    env.init(kRate);
    Settings s;
    s.repeat = 2.f;
    s.release = 0.01f;
    s.sustain = 0.5f;
    const auto settings = [&](size_t n)
    {
        Settings x = s;
        x.repeat = n < 30000 ? 2.f : 0.f;
        return x;
    };
    const std::vector<float> out = render(
        env, 0, 40000, [](size_t) { return 0.f; }, settings);
    EXPECT_GT(out[29999], 0.4f);
    EXPECT_EQ(out.back(), 0.f);
    EXPECT_EQ(env.state(), EnvelopeGenerator::kIdle);
}

TEST(EnvelopeGenerator, InfiniteReleaseHoldsTheLevel)
{
    EnvelopeGenerator env;
    env.init(kRate);
    Settings s;
    s.sustain = 0.6f;
    s.decay = 0.001f;
    s.release = 60.01f;
    const std::vector<float> out = render(env, 48000, gateBetween(0, 4800), s);
    EXPECT_NEAR(out[4799], 0.6f, 1e-4f);
    EXPECT_EQ(env.state(), EnvelopeGenerator::kReleaseStage);
    EXPECT_EQ(out.back(), out[4800]);

    // just below the limit the release is finite
    EnvelopeGenerator finite;
    finite.init(kRate);
    s.release = 60.f;
    const std::vector<float> slow = render(finite, 48000, gateBetween(0, 4800), s);
    EXPECT_LT(slow.back(), slow[4800]);
}

TEST(EnvelopeGenerator, SustainFollowsItsInputWhileHeld)
{
    EnvelopeGenerator env;
    env.init(kRate);
    const auto settings = [](size_t n)
    {
        Settings s;
        s.decay = 0.001f;
        s.sustain = n < 4800 ? 0.8f : 0.2f;
        return s;
    };
    const std::vector<float> out = render(env, 0, 9600, gateBetween(0, 100000), settings);
    EXPECT_NEAR(out[4799], 0.8f, 1e-4f);
    EXPECT_NEAR(out.back(), 0.2f, 1e-4f);
}

TEST(EnvelopeGenerator, GateBelowThresholdOrNegativeIsOff)
{
    for (float g : {0.f, 0.0009f, -1.f, -0.5f})
    {
        EnvelopeGenerator env;
        env.init(kRate);
        const std::vector<float> out = render(
            env, 1024, [g](size_t) { return g; }, Settings{});
        EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.f) << g;
    }
    EnvelopeGenerator env;
    env.init(kRate);
    const std::vector<float> out = render(
        env, 64, [](size_t) { return 0.001f; }, Settings{});
    EXPECT_GT(out[0], 0.f);
}

TEST(EnvelopeGenerator, LatchesTheLastPositiveVelocity)
{
    EnvelopeGenerator env;
    env.init(kRate);
    EXPECT_EQ(env.latchedVelocity(), 1.f);

    // a note of velocity 0.6 from sample 10 to 100, then silence and negative values
    const SampleFn velocity = [](size_t n)
    { return n >= 10 && n < 100 ? 0.6f : (n > 200 ? -0.3f : 0.f); };
    render(
        env, 0, 64, gateBetween(10, 100), [](size_t) { return Settings{}; }, velocity);
    EXPECT_FLOAT_EQ(env.latchedVelocity(), 0.6f);
    render(
        env, 64, 256, gateBetween(10, 100), [](size_t) { return Settings{}; }, velocity);
    EXPECT_FLOAT_EQ(env.latchedVelocity(), 0.6f);

    // a new note latches its own velocity
    render(
        env, 320, 64, gateBetween(330, 400), [](size_t) { return Settings{}; },
        [](size_t n) { return n >= 330 ? 0.25f : 0.f; });
    EXPECT_FLOAT_EQ(env.latchedVelocity(), 0.25f);

    env.reset();
    EXPECT_EQ(env.latchedVelocity(), 1.f);
}

// Vectors of a settled level (sustain reached, or idle) hold it exactly while
// still latching velocities, and the next gate edge leaves that state.
TEST(EnvelopeGenerator, SettledLevelHoldsExactlyAndLatchesVelocity)
{
    EnvelopeGenerator env;
    env.init(kRate);
    Settings s;
    s.decay = 0.001f; // the decay reaches the sustain within the first vectors
    s.sustain = 0.5f;
    const auto settings = [&](size_t) { return s; };
    const SampleFn velocity = [](size_t n) { return n < 4800 ? 0.3f : (n < 9600 ? 0.7f : 0.9f); };
    const SampleFn gate = gateBetween(0, 6400);

    std::vector<float> out = render(env, 0, 6400, gate, settings, velocity);
    EXPECT_EQ(env.state(), EnvelopeGenerator::kSustainStage);
    for (size_t n = 4800; n < 6400; ++n)
        ASSERT_EQ(out[n], 0.5f) << n;
    EXPECT_FLOAT_EQ(env.latchedVelocity(), 0.7f);

    // the release starts at the gate's fall and ends idle at 0
    out = render(env, 6400, 3200, gate, settings, velocity);
    EXPECT_LT(out[10], 0.5f);
    EXPECT_EQ(env.state(), EnvelopeGenerator::kIdle);
    EXPECT_EQ(out.back(), 0.f);

    out = render(env, 9600, 640, gate, settings, velocity);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.f);
    EXPECT_FLOAT_EQ(env.latchedVelocity(), 0.9f);
}

TEST(EnvelopeGenerator, ResetKeepsTheSampleRateAndGoesIdle)
{
    EnvelopeGenerator env;
    env.init(96000.f);
    render(env, 640, gateBetween(0, 100000), Settings{});
    EXPECT_GT(env.level(), 0.f);
    env.reset();
    EXPECT_EQ(env.level(), 0.f);
    EXPECT_EQ(env.state(), EnvelopeGenerator::kIdle);
    EXPECT_EQ(env.sampleRate(), 96000.f);
    // with no gate nothing starts again
    const std::vector<float> out = render(
        env, 640, [](size_t) { return 0.f; }, Settings{});
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.f);
}

} // namespace
