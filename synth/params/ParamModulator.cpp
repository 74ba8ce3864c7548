/*
 * Computes, once per vector, the real value of one modulated parameter. The normalized setting
 * plus the learned controller offset is ramped over rampLength vectors, the LFO shape times its
 * amount is added, and the sum is clamped to [0, 1] and projected. The LFO phase comes from a
 * free-running counter or from syncPhaseRow, which locks to the host beat and runs every vector to
 * keep its expected position current. Random levels come from a per-path seed made in the
 * constructor.
 */
#include "synth/params/ParamModulator.h"

#include <algorithm>
#include <cmath>

#include "core/values/Value.h"

namespace
{

constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr uint64_t kBaseOffset = 0xe220a8397b1dcdafULL;

// splitmix64 finaliser
uint64_t mix64(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A level in [-1, 1) from 24 bits of the mixed word.
float levelOf(uint64_t a)
{
    // The shift keeps 24 bits, 0..16777215; dividing by 2^23 gives [0, 2) and subtracting 1 gives
    // [-1, 1), so 16777215 maps to just under 1.
    return static_cast<float>(mix64(a) >> 40) * (1.f / 8388608.f) - 1.f;
}

// Nearest integer of a double as int64 (ties to even); 0 for NaN, saturated at the ends.
int64_t roundToInt64(double x)
{
    // Only NaN fails x == x; both bounds lie inside the int64 range, so the cast below cannot
    // overflow.
    if (!(x == x)) return 0;
    const double r = std::nearbyint(x);
    if (r >= 9.2e18) return INT64_MAX;
    if (r <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(r);
}

} // namespace

float paramModulatorRandomLevel(uint64_t randomBase, int64_t cycle)
{
    // Same word as shape 4 of shapeValue builds, so this returns the level that cycle starts from.
    const uint64_t a = mix64(randomBase + kBaseOffset) + static_cast<uint64_t>(cycle) * kGolden;
    return levelOf(a);
}

ParamModulator::ParamModulator(const kq::Path& path)
    : parameterPath(path), lfoShapePath(path + kq::Path("lfo/shape")),
      lfoRatePath(path + kq::Path("lfo/rate")), lfoRatioPath(path + kq::Path("lfo/ratio")),
      lfoAmountPath(path + kq::Path("lfo/amount")), lfoSyncPath(path + kq::Path("lfo/sync")),
      learnInputPath(path + kq::Path("learn/input")),
      learnAmountPath(path + kq::Path("learn/amount")), meterPath(path + kq::Path("meter"))
{
    uint64_t c = 0;
    for (const kq::Symbol element : path)
        c = mix64(mix64(c + kBaseOffset) + element.getHash() * kGolden);
    randomBase = c;
}

float ParamModulator::process(const kq::ParameterTree& tree, const kq::HostSyncClock& clock,
                              float inverseSampleRate, int rampLength)
{
    return process(tree, clock.vectorPosition(), clock.vectorIncrement(), clock.isRunning(),
                   inverseSampleRate, rampLength);
}

ParamModulator::Sources ParamModulator::bind(const kq::ParameterTree& tree) const
{
    return {&tree.getRealValue(lfoShapePath),    &tree.getRealValue(lfoRatePath),
            &tree.getRealValue(lfoRatioPath),    &tree.getRealValue(lfoAmountPath),
            &tree.getRealValue(lfoSyncPath),     &tree.getRealValue(learnInputPath),
            &tree.getRealValue(learnAmountPath), &tree.getNormalizedValue(parameterPath),
            &tree.findProjection(parameterPath)};
}

float ParamModulator::process(const kq::ParameterTree& tree, double position, double increment,
                              bool playing, float inverseSampleRate, int rampLength)
{
    return process(bind(tree), position, increment, playing, inverseSampleRate, rampLength);
}

float ParamModulator::process(const Sources& in, double position, double increment, bool playing,
                              float inverseSampleRate, int rampLength)
{
    const float amount = in.amount->getFloatValue();
    const float shape = in.shape->getFloatValue();
    const float rate = in.rate->getFloatValue();
    const float ratio = in.ratio->getFloatValue();
    const bool sync = in.sync->getFloatValue() > 0.5f;

    const kq::SignalVector row =
        syncPhaseRow(position, increment, playing, ratio, inverseSampleRate);
    const float lastPhase = row[kq::kFloatsPerDSPVector - 1];
    // The last sample's beat position times ratio is the cycle count there, and subtracting the
    // fractional phase leaves whole cycles: position 10, increment 0.01, ratio 2 give 21.26 − 0.26
    // = 21. While stopped, the count holds.
    if (playing)
        syncedCycle = roundToInt64((increment * 63.0 + position) * static_cast<double>(ratio) -
                                   static_cast<double>(lastPhase));

    // free-running phase, one vector further
    const float x = inverseSampleRate * rate * 64.f + freePhase;
    // A non-finite step leaves the free phase and cycle count unchanged.
    if (std::isfinite(x))
    {
        const float whole = std::floor(x);
        freeCycles += static_cast<int64_t>(whole);
        freePhase = x - whole;
    }

    const int64_t cycle = sync ? syncedCycle : freeCycles;
    const float phase = sync ? lastPhase : freePhase;
    // with no LFO amount its value takes no part (the shapes are finite)
    const float lfo =
        amount == 0.f ? 0.f : shapeValue(phase, kq::floatToIntTruncated(shape + 0.5f), cycle);

    const float learn = in.learnInput->getFloatValue() * in.learnAmount->getFloatValue();

    const float base = in.normalized->getFloatValue() + learn;
    const int steps = std::max(1, rampLength);
    // A new target restarts the ramp from the current value; a fresh modulator starts at 0, so its
    // first output glides up to the setting.
    if (!(base == rampTarget))
    {
        rampTarget = base;
        rampCountdown = steps;
        rampIncrement = (base - rampCurrent) / static_cast<float>(steps);
    }
    // The last step sets the target exactly: current 0.2, target 0.6, 4 steps give 0.3, 0.4, 0.5,
    // then 0.6.
    if (rampCountdown > 0)
    {
        if (--rampCountdown == 0)
            rampCurrent = rampTarget;
        else
            rampCurrent += rampIncrement;
    }

    float y = lfo * amount + rampCurrent;
    y = y < 0.f ? 0.f : std::min(1.f, y);
    return in.projection->normalizedToReal(y);
}

float ParamModulator::shapeValue(float x, int shape, int64_t cycle) const
{
    switch (shape)
    {
    case 1:
        return x;
    case 2:
        return x < 0.5f ? 1.f : 0.f;
    case 3:
        return x < 0.5f ? 2.f * x : 2.f - 2.f * x;
    case 4:
    {
        const uint64_t a = mix64(randomBase + kBaseOffset) + static_cast<uint64_t>(cycle) * kGolden;
        const float d = levelOf(a);
        const float e = levelOf(a + kGolden);
        // e is the next cycle's level (its word is a + kGolden), so the output glides into the
        // level the next cycle starts from; [-1, 1) maps to [0, 1).
        return ((e - d) * x + d) * 0.5f + 0.5f;
    }
    default:
    {
        // 0.5 + 0.5·sin(2πx) with t·P(t²) ≈ sin t over t in [−π, π]
        const float t = (x - 0.5f) * 6.2831855f;
        const float u = t * t;
        const float p =
            (((2.1478402e-6f * u - 0.00019264918f) * u + 0.008308979f) * u - 0.16662437f) * u +
            0.9999794f;
        // t runs from −π to π, so this is 0.5 − 0.5·sin(2πx − π); x = 0.25 gives 1.
        return 0.5f - 0.5f * t * p;
    }
    }
}

kq::SignalVector ParamModulator::syncPhaseRow(double position, double increment, bool playing,
                                              float ratio, float inverseSampleRate)
{
    kq::SignalVector row; // zeros
    if (!playing)
    {
        // Marks the phase unlocked so the next playing vector snaps to the host position.
        syncPhase = -1.f;
        return row;
    }
    const double c = static_cast<double>(ratio) * position;
    const double implied = c - std::floor(c);
    auto i = static_cast<float>(static_cast<double>(ratio) * increment);
    const double expected = expectedPosition;
    expectedPosition = position + 64.0 * increment;

    // Hard reset on the first playing vector, or when the host is more than 0.05 beats from where
    // this vector was expected, as after a loop or seek.
    if (syncPhase <= -1.f || !(std::fabs(position - expected) <= 0.05))
    {
        syncPhase = static_cast<float>(implied);
    }
    else
    {
        // soft correction toward the implied phase: the error wrapped into one
        // cycle, sign reversed, 4 cycles per second per cycle of error, limited to
        // [−i/2, i]
        const double err = static_cast<double>(syncPhase) - implied;
        // This wraps the error into [−0.5, 0.5]: phase 0.98 against implied 0.02 gives d = 0.04,
        // so the phase speeds up to catch up.
        const double d = std::round(err) - err;
        float k = static_cast<float>(d) * inverseSampleRate * 4.f;
        // Keeps the per-sample step between i/2 and 2i, so the phase never runs backwards.
        k = std::min(std::max(k, -0.5f * i), i);
        i += k;
    }
    for (size_t s = 0; s < kq::kFloatsPerDSPVector; ++s)
    {
        row[s] = syncPhase;
        syncPhase += i;
        if (syncPhase > 1.f) syncPhase -= 1.f;
    }
    return row;
}
