#include "dsp/voice/EnvelopeGenerator.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace kq
{

namespace
{
// c(T) = min(1, (2π / sr) / max(0.0002, T)): the per-sample approach factor of a stage of time T.
float stageCoefficient(float time, float twoPiOverRate)
{
    return std::min(1.f, twoPiOverRate / std::max(0.0002f, time));
}

// A countdown below 0 is idle; one below 1 fires (and becomes -1); otherwise it counts down.
// The generator's state while a vector runs.
struct RunState
{
    float level;
    bool gate;
    bool held;
    float attackCountdown;
    float releaseCountdown;
    float repeatPhase;
    float velocity;
    int32_t state;
};

// The last positive sample of row, or current when there is none.
float lastPositive(const float* row, float current)
{
    for (size_t i = kFloatsPerDSPVector; i-- > 0;)
        if (row[i] > 0.f) return row[i];
    return current;
}

// True when every sample of the gate row is on (>= threshold) exactly when on is true.
bool gateSteady(const float* row, bool on)
{
    const __m128 threshold = _mm_set1_ps(EnvelopeGenerator::kGateOn);
    int onLanes = 0, offLanes = 0;
    for (size_t i = 0; i < kFloatsPerDSPVector; i += 4)
    {
        const int lanes = _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(row + i), threshold));
        onLanes |= lanes;
        offLanes |= lanes ^ 0xF;
    }
    return on ? offLanes == 0 : onLanes == 0;
}

bool stepCountdown(float& countdown)
{
    if (countdown < 0.f) return false;
    if (countdown < 1.f)
    {
        countdown = -1.f;
        return true;
    }
    countdown -= 1.f;
    return false;
}
} // namespace

void EnvelopeGenerator::init(float sampleRate)
{
    mSampleRate = sampleRate;
    reset();
}

void EnvelopeGenerator::reset()
{
    mState = kIdle;
    mLevel = 0.f;
    mGate = false;
    mHeld = false;
    mRepeatPhase = 0.f;
    mAttackCountdown = -1.f;
    mReleaseCountdown = -1.f;
    mVelocity = 1.f;
}

SignalVector EnvelopeGenerator::process(const SignalVectorRows<kNumInputs>& inputs)
{
    constexpr size_t kLast = kFloatsPerDSPVector - 1;
    const float twoPiOverRate = 6.2831855f / mSampleRate;

    const float delaySamples = std::max(0.f, inputs.row(kDelay)[kLast]) * mSampleRate;
    const float attackCoeff = stageCoefficient(inputs.row(kAttack)[kLast], twoPiOverRate);
    const float decayCoeff = stageCoefficient(inputs.row(kDecay)[kLast], twoPiOverRate);
    const float releaseTime = inputs.row(kRelease)[kLast];
    const float releaseCoeff =
        releaseTime > kInfiniteReleaseTime ? 0.f : stageCoefficient(releaseTime, twoPiOverRate);
    const float sustain = std::clamp(inputs.row(kSustain)[kLast], 0.f, 1.f);
    const float decayTarget = sustain - 0.1f * (1.f - sustain);
    const float repeatRate = inputs.row(kRepeat)[kLast];
    const bool repeatOn = repeatRate > 0.f;
    const float repeatStep = repeatRate / mSampleRate;

    const float* gateRow = inputs.row(kGate);
    const float* velocityRow = inputs.row(kVelocity);
    SignalVector out;
    // the state lives in a local during the loop: stores into out cannot alias it
    RunState st{mLevel,       mGate,     mHeld, mAttackCountdown, mReleaseCountdown,
                mRepeatPhase, mVelocity, mState};

    // A vector without gate edges, pending countdowns or repeats, idle or in a sustain
    // stage whose step leaves the level as it is, holds the level in every sample.
    if (!repeatOn && st.attackCountdown < 0.f && st.releaseCountdown < 0.f &&
        (st.state == kIdle ||
         (st.state == kSustainStage && st.held &&
          std::bit_cast<uint32_t>(st.level + (sustain - st.level) * decayCoeff) ==
              std::bit_cast<uint32_t>(st.level))) &&
        gateSteady(gateRow, st.gate))
    {
        out.fill(st.level);
        mVelocity = lastPositive(velocityRow, st.velocity);
        return out;
    }

    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
    {
        if (velocityRow[i] > 0.f) st.velocity = velocityRow[i];

        // gate edges
        const bool g = gateRow[i] >= kGateOn;
        if (g && !st.gate)
        {
            st.attackCountdown = delaySamples;
            if (st.releaseCountdown >= 0.f)
                st.releaseCountdown = std::min(st.releaseCountdown, delaySamples);
        }
        else if (!g && st.gate)
        {
            st.releaseCountdown = delaySamples;
            // a release pending behind an attack comes after it
            if (st.attackCountdown >= 0.f)
                st.releaseCountdown = std::max(st.attackCountdown + 1.f, delaySamples);
        }
        st.gate = g;

        // countdowns, release first
        const bool releaseFired = stepCountdown(st.releaseCountdown);
        const bool attackFired = stepCountdown(st.attackCountdown);

        // repeat clock
        bool repeatFired = false;
        if (repeatOn)
        {
            st.repeatPhase += repeatStep;
            if (st.repeatPhase >= 1.f)
            {
                st.repeatPhase -= std::floor(st.repeatPhase);
                repeatFired = true;
            }
        }

        // hold and release
        if (releaseFired) st.held = false;
        if (attackFired) st.held = true;
        if (!repeatOn && !st.held && st.state != kIdle) st.state = kReleaseStage;

        // (re)start the attack
        if (attackFired)
        {
            st.repeatPhase = 0.f;
            st.state = kAttackStage;
        }
        else if (repeatFired)
        {
            if (st.state == kAttackStage) st.level = std::min(sustain, st.level);
            st.state = kAttackStage;
        }

        // stage step: level approaches a target beyond the stage's end point
        switch (st.state)
        {
        case kAttackStage:
            st.level += (1.1f - st.level) * attackCoeff;
            if (st.level >= 1.f)
            {
                st.level = 1.f;
                st.state = kDecayStage;
            }
            break;
        case kDecayStage:
            st.level += (decayTarget - st.level) * decayCoeff;
            if (st.level <= sustain)
            {
                st.level = sustain;
                st.state = kSustainStage;
            }
            break;
        case kSustainStage:
            st.level += (sustain - st.level) * decayCoeff;
            break;
        case kReleaseStage:
            st.level += (-0.1f - st.level) * releaseCoeff;
            if (st.level <= 0.f)
            {
                st.level = 0.f;
                st.state = kIdle;
            }
            break;
        default:
            break;
        }
        out[i] = st.level;
    }
    mLevel = st.level;
    mGate = st.gate;
    mHeld = st.held;
    mAttackCountdown = st.attackCountdown;
    mReleaseCountdown = st.releaseCountdown;
    mRepeatPhase = st.repeatPhase;
    mVelocity = st.velocity;
    mState = st.state;
    return out;
}

} // namespace kq
