#pragma once

// The engine's shared reverb: a figure-eight allpass network. A low-passed
// input runs through four diffusing allpasses into two cross-coupled tank
// branches (delay, two allpasses, damping low-pass), which feed each other
// through a crossing allpass; four decorrelated outputs are taken from the
// damped branches through band-passes and fixed allpass pairs. All diffuser
// and tank lengths scale with the size, which glides over 0.1 s.
// Lifecycle: construct, setSampleRate (the only place that allocates; sizes
// and clears), then process one 64-sample vector per call.
// [audio-thread], setSampleRate and clear outside processing.

#include "dsp/reverb/ReverbBlocks.h"
#include "dsp/signal/SignalGlide.h"
#include "dsp/signal/SignalVectorRows.h"

#include <array>
#include <utility>

namespace kq
{

class OutputReverb
{
public:
    static constexpr size_t kNumOutputs = 4;
    static constexpr size_t kNumStages = 10;
    static constexpr size_t kNumDecorrelators = 4;

    // Size glide length: 0.1 s of vectors.
    static constexpr float kSizeGlideSeconds = 0.1f;

    OutputReverb() = default;

    // Sizes every line for size 1 at sampleRate, sets the coefficients and the
    // glide length (max(1, int(sr × 0.1 / 64)) vectors), then clear.
    void setSampleRate(float sampleRate);

    // Zeroes lines, filter states, the feedback rows and the size glide (which
    // restarts from 0). Lengths and coefficients are kept.
    void clear();

    // One vector of the reverb of input into outputs; size in [0, 1] scales all
    // diffuser and tank lengths. Zeros before the first setSampleRate.
    SignalVectorRows<kNumOutputs>& process(SignalVectorRows<kNumOutputs>& outputs,
                                           const SignalVector& input, float size);

    // Vectors a size change takes to reach its new value.
    int32_t sizeGlideVectors() const { return mSizeGlide.steps; }
    // The scale of the diffuser and tank lengths (2 × size) over the last vector.
    const SignalVector& currentSizeScale() const { return mSizeGlide.output; }
    // Whole-sample lengths of the two allpasses of decorrelating pair k (0..3).
    std::pair<int32_t, int32_t> decorrelatorLengths(size_t k) const
    {
        return {mDecorrelators[k].first.delay.length, mDecorrelators[k].second.delay.length};
    }
    float sampleRate() const { return mSampleRate; }

private:
    SignalGlide mSizeGlide;
    ReverbLowpass mInputLowpass;
    ReverbLowpass mDamping1;
    ReverbLowpass mDamping2;
    ReverbBandpass mBandpass1;
    ReverbBandpass mBandpass2;
    std::array<ModulatedAllpass, kNumStages> mStages;
    CrossfadeDelay mTank1Delay;
    CrossfadeDelay mTank2Delay;
    std::array<AllpassPair, kNumDecorrelators> mDecorrelators;
    SignalVector mFeedback1; // tank 2 -> tank 1, from the previous vector
    SignalVector mFeedback2; // tank 1 -> tank 2, from the previous vector
    float mSampleRate{44100.f};
    bool mPrepared{false};
};

} // namespace kq
