#pragma once

// Per-voice envelope: delay, exponential attack/decay/release, a sustain level
// that follows its input, an optional repeat clock and an infinite release
// above 60 s. Lifecycle: construct, init (sample rate), reset, then process
// one 64-sample vector per call. [audio-thread], init and reset outside
// processing.

#include "dsp/signal/SignalVectorRows.h"

#include <cstdint>

namespace kq
{

class EnvelopeGenerator
{
public:
    // Input rows of process.
    enum Input : size_t
    {
        kGate = 0,     // every sample; on at >= 0.001
        kDelay = 1,    // seconds, last sample
        kAttack = 2,   // seconds, last sample
        kDecay = 3,    // seconds, last sample
        kSustain = 4,  // level, last sample, limited to [0, 1]
        kRelease = 5,  // seconds, last sample; above 60.0005 the release is infinite
        kRepeat = 6,   // Hz, last sample; <= 0 turns repeat off
        kVelocity = 7, // every sample; each positive sample is latched as the velocity
        kNumInputs = 8
    };

    enum State : int32_t
    {
        kIdle = 0,
        kAttackStage = 1,
        kDecayStage = 2,
        kSustainStage = 3,
        kReleaseStage = 4
    };

    // Release times above this are infinite, in seconds.
    static constexpr float kInfiniteReleaseTime = 60.0005f;
    // Gate threshold.
    static constexpr float kGateOn = 0.001f;

    EnvelopeGenerator() { reset(); }

    // Stores the sample rate, then reset.
    void init(float sampleRate);

    // Idle at level 0, no pending countdowns, repeat phase 0, velocity 1.
    void reset();

    SignalVector process(const SignalVectorRows<kNumInputs>& inputs);

    // The last positive sample of the velocity row; 1 after a reset.
    float latchedVelocity() const { return mVelocity; }

    int32_t state() const { return mState; }
    float level() const { return mLevel; }
    float sampleRate() const { return mSampleRate; }

private:
    float mSampleRate{44100.f};
    int32_t mState{kIdle};
    float mLevel{0.f};
    bool mGate{false};             // gate at the previous sample
    bool mHeld{false};             // between a fired attack and a fired release
    float mAttackCountdown{-1.f};  // samples until a pending attack fires; -1 none
    float mReleaseCountdown{-1.f}; // samples until a pending release fires; -1 none
    float mRepeatPhase{0.f};       // [0, 1)
    float mVelocity{1.f};
};

} // namespace kq
