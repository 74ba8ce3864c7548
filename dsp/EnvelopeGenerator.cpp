/*
 * Generates an envelope with a delay before attack and before release, then attack, decay, sustain
 * and release stages that each approach a target beyond their end point. A repeat clock can
 * retrigger the attack. Delay, stage times, sustain and repeat rate are read once per vector from
 * the last sample of their rows, while gate and velocity are read on every sample. init sets the
 * rate and resets, and level, stage, countdowns and repeat phase carry across calls.
 */
#include "dsp/EnvelopeGenerator.h"

#include <algorithm>
#include <cmath>

namespace kq
{

namespace
{
// c(T) = min(1, (2π / sr) / max(0.0002, T)): the per-sample approach factor of a stage of time T.
float stageCoefficient(float time, float twoPiOverRate)
{
  // At 48 kHz, T = 0.1 s gives about 0.0013. The 0.0002 s floor limits the factor to about 0.65.
  return std::min(1.f, twoPiOverRate / std::max(0.0002f, time));
}

// A countdown below 0 is idle; one below 1 fires (and becomes -1); otherwise it counts down.
bool stepCountdown(float& countdown)
{
  if (countdown < 0.f) return false;
  // A delay of 2.5 samples counts 2.5, then 1.5, then 0.5, so it fires on the third sample
  // counting the edge. A delay of 0 fires on the edge sample itself.
  if (countdown < 1.f)
  {
    countdown = -1.f;
    return true;
  }
  countdown -= 1.f;
  return false;
}
}  // namespace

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
  // Above the infinite-release time the coefficient is 0, so a release holds its level.
  const float releaseCoeff = releaseTime > kInfiniteReleaseTime ? 0.f : stageCoefficient(releaseTime, twoPiOverRate);
  const float sustain = std::clamp(inputs.row(kSustain)[kLast], 0.f, 1.f);
  // Sustain 0.5 gives a target of 0.45, so the decay crosses the sustain in finite time. The 1.1
  // and -0.1 targets below do the same.
  const float decayTarget = sustain - 0.1f * (1.f - sustain);
  const float repeatRate = inputs.row(kRepeat)[kLast];
  const bool repeatOn = repeatRate > 0.f;
  const float repeatStep = repeatRate / mSampleRate;

  const float* gateRow = inputs.row(kGate);
  const float* velocityRow = inputs.row(kVelocity);
  SignalVector out;

  for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
  {
    // A velocity of zero or less keeps the last positive one.
    if (velocityRow[i] > 0.f) mVelocity = velocityRow[i];

    // gate edges
    const bool g = gateRow[i] >= kGateOn;
    if (g && !mGate)
    {
      mAttackCountdown = delaySamples;
      // A pending release is pulled no later than the new attack. When both fire on one sample,
      // the attack wins, because release is stepped first.
      if (mReleaseCountdown >= 0.f) mReleaseCountdown = std::min(mReleaseCountdown, delaySamples);
    }
    else if (!g && mGate)
    {
      mReleaseCountdown = delaySamples;
      // a release pending behind an attack comes after it
      if (mAttackCountdown >= 0.f) mReleaseCountdown = std::max(mAttackCountdown + 1.f, delaySamples);
    }
    mGate = g;

    // countdowns, release first
    const bool releaseFired = stepCountdown(mReleaseCountdown);
    const bool attackFired = stepCountdown(mAttackCountdown);

    // repeat clock
    bool repeatFired = false;
    if (repeatOn)
    {
      mRepeatPhase += repeatStep;
      if (mRepeatPhase >= 1.f)
      {
        // Keeping only the fraction keeps the clock in step even when repeatStep reaches 1 or
        // more.
        mRepeatPhase -= std::floor(mRepeatPhase);
        repeatFired = true;
      }
    }

    // hold and release
    if (releaseFired) mHeld = false;
    if (attackFired) mHeld = true;
    // Without repeat, an unheld envelope enters release from any stage. With repeat on, it keeps
    // cycling.
    if (!repeatOn && !mHeld && mState != kIdle) mState = kReleaseStage;

    // (re)start the attack
    if (attackFired)
    {
      // A gated attack restarts the repeat clock from 0.
      mRepeatPhase = 0.f;
      mState = kAttackStage;
    }
    else if (repeatFired)
    {
      // A retrigger during an attack first drops the level to at most sustain.
      if (mState == kAttackStage) mLevel = std::min(sustain, mLevel);
      mState = kAttackStage;
    }

    // stage step: level approaches a target beyond the stage's end point
    switch (mState)
    {
      case kAttackStage:
        mLevel += (1.1f - mLevel) * attackCoeff;
        if (mLevel >= 1.f)
        {
          mLevel = 1.f;
          mState = kDecayStage;
        }
        break;
      case kDecayStage:
        mLevel += (decayTarget - mLevel) * decayCoeff;
        if (mLevel <= sustain)
        {
          mLevel = sustain;
          mState = kSustainStage;
        }
        break;
      case kSustainStage:
        // The sustain level follows sustain changes at the decay rate.
        mLevel += (sustain - mLevel) * decayCoeff;
        break;
      case kReleaseStage:
        mLevel += (-0.1f - mLevel) * releaseCoeff;
        if (mLevel <= 0.f)
        {
          mLevel = 0.f;
          mState = kIdle;
        }
        break;
      default:
        break;
    }
    out[i] = mLevel;
  }
  return out;
}

}  // namespace kq
