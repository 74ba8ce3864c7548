#include "dsp/VoiceLFO.h"

#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace kq
{

namespace
{
constexpr size_t kN = kFloatsPerDSPVector;
constexpr float kPi = 3.14159265358979f;

// Noise filter damping (Q 0.3).
constexpr float kNoiseDamping = 3.3333333f;

// Phase increment for a frequency in cycles per sample: f·2^32 rounded, as int32.
int32_t phaseIncrement(float f)
{
    double x = static_cast<double>(f) * 4294967296.0;
    if (!(x > -2147483648.0)) x = x == x ? -2147483648.0 : 0.0;
    if (x > 2147483647.0) x = 2147483647.0;
    return static_cast<int32_t>(
        static_cast<int64_t>(x + (x < 0.0 ? -0.5 : 0.5))); // half away from zero
}

// phaseIncrement of every sample of f into inc: four lanes at a time where they
// are in range (the same double arithmetic), else the scalar path.
void phaseIncrements(uint32_t* inc, const float* f)
{
    for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
    {
        if (lanes::roundedPhaseIncrements(_mm_loadu_ps(f + 4 * g), inc + 4 * g)) continue;
        for (size_t k = 4 * g; k < 4 * g + 4; ++k)
            inc[k] = static_cast<uint32_t>(phaseIncrement(f[k]));
    }
}

// The shape applied to a row of phases in [0, 1).
SignalVector wave(int shape, const SignalVector& x)
{
    switch (shape)
    {
    case VoiceLFO::kSaw: // 2x - 1
        return x * 2.f - 1.f;
    case VoiceLFO::kSquare: // +1 for the first half, -1 for the second
        return SignalVector::map(x,
                                 [](__m128 v)
                                 {
                                     const __m128 low = _mm_cmplt_ps(v, _mm_set1_ps(0.5f));
                                     return lanes::select(low, _mm_set1_ps(1.f), _mm_set1_ps(-1.f));
                                 });
    case VoiceLFO::kTriangle: // 4x - 1 below 0.5, else 3 - 4x
        return SignalVector::map(x,
                                 [](__m128 v)
                                 {
                                     const __m128 low = _mm_cmplt_ps(v, _mm_set1_ps(0.5f));
                                     const __m128 four = _mm_mul_ps(v, _mm_set1_ps(4.f));
                                     return lanes::select(low, _mm_sub_ps(four, _mm_set1_ps(1.f)),
                                                          _mm_sub_ps(_mm_set1_ps(3.f), four));
                                 });
    default: // sin 2πx
        return vectorSin(x * (2.f * kPi));
    }
}
} // namespace

void VoiceLFO::setSampleRate(float sampleRate)
{
    mLowestNoiseCutoff = 20.f / sampleRate;
}

void VoiceLFO::init()
{
    mPhase = 0;
    mNoise1.reset(0);
    mNoise2.reset(kNoise2Seed);
    mNoiseFilter1.clear();
    mNoiseFilter2.clear();
    const float b1 = std::exp(-kPi);
    mSmoother1.b1 = mSmoother2.b1 = b1;
    mSmoother1.a0 = mSmoother2.a0 = 1.f - b1;
}

SignalVectorRows<VoiceLFO::kNumOutputs>&
VoiceLFO::process(SignalVectorRows<kNumOutputs>& outputs,
                  const SignalVectorRows<kNumInputs>& inputs)
{
    const float* freq = inputs.row(kFrequency);

    // shape, once per vector
    const float shapeValue = inputs.row(kShape)[0] + 0.5f;
    const int shape = std::abs(shapeValue) < 1024.f ? static_cast<int>(shapeValue) : kSine;

    // noise cutoff follows 50 × the LFO frequency, never below 20 Hz
    const float c = 50.f * freq[0];
    float cutoff = mLowestNoiseCutoff > c ? mLowestNoiseCutoff : std::min(0.5f, c);
    cutoff = std::clamp(cutoff, 0.00001f, 0.49f);
    mNoiseFilter1.setCoefficients(kPi * cutoff, kNoiseDamping);
    mNoiseFilter2.setCoefficients(kPi * cutoff, kNoiseDamping);

    // filtered noise rows
    const SignalVector noise1 = mNoiseFilter1.process(mNoise1.process() * 4.f);
    const SignalVector noise2 = mNoiseFilter2.process(mNoise2.process() * 4.f);

    // phases of both outputs
    SignalVector p, q;
    constexpr float kPhaseScale = 1.f / 16777216.f; // 2^-24
    alignas(16) uint32_t inc[kN];
    phaseIncrements(inc, freq);
    for (size_t i = 0; i < kN; ++i)
    {
        mPhase += inc[i];
        const float x = static_cast<float>(mPhase >> 8) * kPhaseScale;
        float y = x + 0.25f;
        if (y >= 1.f) y -= 1.f;
        p[i] = x;
        q[i] = y;
    }
    const SignalVector a = wave(shape, p);
    const SignalVector b = wave(shape, q);
    const SignalVector n = SignalVector::fromFloats(inputs.row(kNoise));
    const SignalVector o1 = (noise1 - a) * n + a;
    const SignalVector o2 = (noise2 - b) * n + b;

    // level and smoothing
    const SignalVector level = SignalVector::fromFloats(inputs.row(kLevel));
    outputs.setRow(kMain, mSmoother1.process(o1 * level));
    outputs.setRow(kQuadrature, mSmoother2.process(o2 * level));
    return outputs;
}

} // namespace kq
