#include "dsp/reverb/OutputReverb.h"

#include "dsp/signal/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kq
{

namespace
{
struct StageEntry
{
    float time; // T: the stage delays by T × 2 × size seconds
    float gain;
};

// Stages in order: four input diffusers; tank 1 and tank 2 first allpasses;
// tank 1 and tank 2 second allpasses; the crossing allpasses (tank 1 feeds
// tank 2, tank 2 feeds tank 1).
constexpr std::array<StageEntry, OutputReverb::kNumStages> kStages{{
    {0.00476f, 0.75f},
    {0.00358f, 0.7f},
    {0.00973f, 0.625f},
    {0.0083f, 0.625f},
    {0.029f, 0.7f},
    {0.021f, 0.7f},
    {0.078f, 0.6f},
    {0.09f, 0.6f},
    {0.111f, 0.5f},
    {0.096f, 0.5f},
}};

constexpr float kTank1Time = 0.035f;
constexpr float kTank2Time = 0.044f;
constexpr float kCrossGain = 0.66f;
constexpr float kVector = static_cast<float>(kFloatsPerDSPVector);

// Each decorrelating pair's two delays add up to this, in seconds.
constexpr float kDecorrelatorTime = 0.06f;
constexpr uint32_t kDecorrelatorSeed = 661456;
} // namespace

void OutputReverb::setSampleRate(float sr)
{
    mSampleRate = sr;

    mSizeGlide.setSteps(std::max(1, static_cast<int32_t>(sr * kSizeGlideSeconds / kVector)));

    for (size_t j = 0; j < kNumStages; ++j)
    {
        mStages[j].gain = kStages[j].gain;
        mStages[j].delay.resize(std::floor(sr * 2.f * kStages[j].time - kVector));
    }

    const float lowpassCutoff = std::min(sr * 0.25f, 5000.f);
    mInputLowpass.setCutoff(lowpassCutoff, sr);
    mDamping1.setCutoff(lowpassCutoff, sr);
    mDamping2.setCutoff(lowpassCutoff, sr);
    mBandpass1.setCenter(1400.f, sr);
    mBandpass2.setCenter(1400.f, sr);

    mTank1Delay.resize(std::floor(sr * 2.f * kTank1Time));
    mTank2Delay.resize(std::floor(sr * 2.f * kTank2Time));

    // decorrelating pairs: split 0.06 s at e in [0.2, 0.4), drawn from a fixed LCG sequence
    uint32_t state = kDecorrelatorSeed;
    for (AllpassPair& pair : mDecorrelators)
    {
        state = state * 1664525u + 1013904223u;
        const uint32_t bits = (state >> 9) | 0x3F800000u;
        float u;
        std::memcpy(&u, &bits, sizeof u);
        const float e = ((u * 2.f - 3.f) * 0.5f + 0.5f) * 0.2f + 0.2f;
        const auto setUp = [sr](FixedAllpass& ap, float share, float gain)
        {
            const float length = share * kDecorrelatorTime * sr - kVector;
            ap.delay.line.resize(length);
            ap.delay.length = static_cast<int32_t>(
                std::min<float>(static_cast<float>(ap.delay.line.mask), std::max(0.f, length)));
            ap.gain = gain;
        };
        setUp(pair.first, e, 0.5f);
        setUp(pair.second, 1.f - e, 0.6f);
    }

    mPrepared = true;
    clear();
}

void OutputReverb::clear()
{
    for (ModulatedAllpass& stage : mStages)
        stage.clearState();
    mTank1Delay.clearState();
    mTank2Delay.clearState();
    for (AllpassPair& pair : mDecorrelators)
        pair.clearState();
    mInputLowpass.y = mDamping1.y = mDamping2.y = 0.f;
    mBandpass1.clearState();
    mBandpass2.clearState();
    mFeedback1.fill(0.f);
    mFeedback2.fill(0.f);
    mSizeGlide.output.fill(0.f);
    mSizeGlide.step.fill(0.f);
    mSizeGlide.target = 0.f;
    mSizeGlide.countdown = -1;
}

SignalVectorRows<OutputReverb::kNumOutputs>&
OutputReverb::process(SignalVectorRows<kNumOutputs>& outputs, const SignalVector& input, float size)
{
    outputs.clear();
    if (!mPrepared) return outputs;

    // size scale in samples: a time T of the tables is T × samples(i)
    const SignalVector samples = mSizeGlide.process(2.f * size) * mSampleRate;

    // diffusion
    const SignalVector minimum(kVector);
    const auto stageDelay = [&](size_t j) { return vectorMax(samples * kStages[j].time, minimum); };
    SignalVector x = mInputLowpass.process(input);
    for (size_t j = 0; j < 4; ++j)
        x = mStages[j].process(x, stageDelay(j));
    const SignalVector& u = x;

    // tanks; their delay lines are read one vector after FB was written
    const SignalVector zero(0.f);
    const SignalVector t1 = vectorMax(samples * kTank1Time - kVector, zero);
    const SignalVector t2 = vectorMax(samples * kTank2Time - kVector, zero);
    SignalVector b1 = mStages[4].process(u + mTank1Delay.process(mFeedback1, t1), stageDelay(4));
    b1 = mStages[6].process(b1, stageDelay(6));
    const SignalVector p = mDamping1.process(b1);
    SignalVector b2 = mStages[5].process(u + mTank2Delay.process(mFeedback2, t2), stageDelay(5));
    b2 = mStages[7].process(b2, stageDelay(7));
    const SignalVector q = mDamping2.process(b2);

    // crossing
    const SignalVector pScaled = p * kCrossGain;
    const SignalVector qScaled = q * kCrossGain;
    mFeedback2 = mStages[8].process(pScaled, stageDelay(8));
    mFeedback1 = mStages[9].process(qScaled, stageDelay(9));

    // outputs 0 and 2 from tank 1, 1 and 3 from tank 2
    const SignalVector r1 = mBandpass1.process(pScaled);
    const SignalVector r2 = mBandpass2.process(qScaled);
    outputs.setRow(0, mDecorrelators[0].process(r1));
    outputs.setRow(1, mDecorrelators[1].process(r2));
    outputs.setRow(2, mDecorrelators[2].process(r1));
    outputs.setRow(3, mDecorrelators[3].process(r2));
    return outputs;
}

} // namespace kq
