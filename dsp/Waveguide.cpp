/*
 * Runs a feedback delay-line resonator. setSampleRate sizes a power-of-two ring buffer, designs
 * the fixed loop filters and clears all state; until it runs, the buffer is empty and process
 * outputs silence. Each sample, process writes input plus the previous loop output and a little
 * noise into the line. It reads the line back at a delay of about the sample rate over a smoothed
 * frequency, and a first-order allpass supplies the fractional part. The result then passes
 * through a peaking filter, a polynomial saturator and a low-pass and high-pass, and is both fed
 * back and output at half level.
 */
#include "dsp/Waveguide.h"

#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kq
{

namespace
{
constexpr size_t kN = kFloatsPerDSPVector;
constexpr double kTwoPi = 6.283185307179586;

// Example: 96000 gives 131072; 0 and 1 give 1.
size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

void Waveguide::setSampleRate(float sampleRate)
{
    mSampleRate = sampleRate;
    const double sr = sampleRate;

    // The line holds at least twice the rate in samples: at 48000 Hz that is 96000, rounded up to
    // 131072, with mask 131071.
    const double twice = std::clamp(2.0 * sr, 1.0, 1073741824.0);
    const size_t size = nextPowerOfTwo(static_cast<size_t>(static_cast<int64_t>(twice)));
    // Memory is reallocated only when the size changes; clear() below zeroes it either way.
    if (size != mBuffer.size()) mBuffer.assign(size, 0.f);
    mMask = size - 1;
    mBufferSize = static_cast<float>(size);

    // one-pole frequency smoothing at 160 Hz
    const double e = std::exp(-kTwoPi * 160.0 / sr);
    mFreqSmoothE = static_cast<float>(e);
    mFreqSmoothA = static_cast<float>(1.0 - e);

    // exponent smoothing, independent of the rate
    const double b = std::exp(-kTwoPi / 8.0);
    mExpSmoothB = static_cast<float>(b);
    mExpSmoothA = static_cast<float>(1.0 - b);

    // low-pass at 0.15 × the rate folded below 73333 Hz, Q 0.33, fixed gain ≈ 0.72
    {
        double x = sr;
        // Example: at 192000 Hz, x halves twice to 48000, so the cutoff is 0.15·48000 = 7200 Hz,
        // the same as at 48000 Hz.
        while (x > 73333.33)
            x *= 0.5;
        const double w = kTwoPi * 0.15 * x / sr;
        const double alpha = std::sin(w) * 0.5 / 0.33;
        const double n = 1.0 / (1.0 + alpha);
        const double g = (1.0 / (1.0 + std::sin(0.3 * kTwoPi * 0.5) * 0.5 / 0.33) + 1.0) * 0.5;
        const double cw = std::cos(w);
        mLowpass.b0 = mLowpass.b2 = static_cast<float>((1.0 - cw) / 2.0 * n * g);
        mLowpass.b1 = static_cast<float>((1.0 - cw) * n * g);
        mLowpass.a1 = static_cast<float>(-2.0 * cw * n);
        mLowpass.a2 = static_cast<float>((1.0 - alpha) * n);
    }

    // high-pass at 40 Hz, Q 0.33
    {
        const double w = 251.32742 / sr;
        const double alpha = std::sin(w) * 0.5 / 0.33;
        const double n = 1.0 / (1.0 + alpha);
        const double cw = std::cos(w);
        mHighpass.b0 = mHighpass.b2 = static_cast<float>((1.0 + cw) / 2.0 * n);
        mHighpass.b1 = static_cast<float>(-(1.0 + cw) * n);
        mHighpass.a1 = static_cast<float>(-2.0 * cw * n);
        mHighpass.a2 = static_cast<float>((1.0 - alpha) * n);
    }

    clear();
}

void Waveguide::clear()
{
    std::fill(mBuffer.begin(), mBuffer.end(), 0.f);
    mWriteIndex = 0;
    mFeedback = 0.f;
    mAllpassX1 = mAllpassY1 = 0.f;
    mSampleCounter = 0;
    mSmoothedFrequency = 0.f;
    mSmoothedExponent = 0.f;
    mPeak.clearState();
    mLowpass.clearState();
    mHighpass.clearState();
    mLinePeak = 0.f;
}

// Peaking filter at frequency (Hz) with gain gainDb; 0 dB passes unchanged.
void Waveguide::designPeak(Biquad& peak, float frequency, float gainDb) const
{
    // The centre frequency is held between 10 Hz and a quarter of the rate. The bandwidth term
    // alpha shrinks as the gain moves away from 0 dB, narrowing the peak.
    const float fc = frequency < 10.f ? 10.f : std::min(mSampleRate * 0.25f, frequency);
    const float w = static_cast<float>(kTwoPi) * fc / mSampleRate;
    const float h = gainDb;
    const float h2 = h * h;
    const float alpha = std::sin(w) / (2.f * 0.02f * (h2 + 1.f));
    const float a = 0.002f * h2 + 0.062f * h + 1.f;
    const float b = 0.0016f * h2 - 0.066f * h + 1.f;
    const float n = 1.f / (1.f + b * alpha);
    peak.b0 = (1.f + a * alpha) * n;
    peak.b1 = peak.a1 = -2.f * std::cos(w) * n;
    peak.b2 = (1.f - a * alpha) * n;
    peak.a2 = (1.f - b * alpha) * n;
}

SignalVector& Waveguide::process(SignalVector& out, const SignalVectorRows<kNumInputs>& inputs)
{
    // Before setSampleRate the buffer is empty, so the output is zeroed instead.
    if (mBuffer.empty())
    {
        out.fill(0.f);
        return out;
    }

    const float* audio = inputs.row(kAudio);
    const float* frequency = inputs.row(kFrequency);
    const float* feedback = inputs.row(kFeedback);
    const float* drive = inputs.row(kDrive);
    const float* peakFreq = inputs.row(kPeakFrequency);
    const float* peakGain = inputs.row(kPeakGain);
    const float* inputLevel = inputs.row(kInputLevel);
    const float* freqExp = inputs.row(kFrequencyExp);
    const float* peakExp = inputs.row(kPeakFreqExp);

    // exponent smoothing first, so that 2^s runs four lanes at a time
    SignalVector exponent;
    float s = mSmoothedExponent;
    for (size_t i = 0; i < kN; ++i)
    {
        s = mExpSmoothA * freqExp[i] + mExpSmoothB * s;
        exponent[i] = s;
    }
    mSmoothedExponent = s;
    // ratio is 2 to the smoothed exponent and scales the frequency row below.
    const SignalVector ratio = vectorExp2(exponent);

    // The states live in locals during the loop: stores into the line cannot
    // alias them, so they stay in registers.
    float* line = mBuffer.data();
    // Loop state is copied into locals for the vector and stored back after the loop.
    const uint64_t mask = mMask;
    uint64_t writeIndex = mWriteIndex;
    uint32_t noiseState = mNoiseState;
    uint32_t sampleCounter = mSampleCounter;
    float fb = mFeedback, smoothedFrequency = mSmoothedFrequency;
    float allpassX1 = mAllpassX1, allpassY1 = mAllpassY1;
    Biquad peakFilter = mPeak, lowpass = mLowpass, highpass = mHighpass;
    const float freqSmoothE = mFreqSmoothE, freqSmoothA = mFreqSmoothA;
    const float sampleRate = mSampleRate, bufferSize = mBufferSize;
    float peak = 0.f;
    for (size_t i = 0; i < kN; ++i)
    {
        // input plus feedback, with a little noise, into the line
        const float x = audio[i] * inputLevel[i] + std::min(feedback[i], 1.f) * fb;
        // Linear congruential step; the unsigned multiply and add wrap mod 2^32.
        noiseState = noiseState * 1664525u + 1013904223u;
        // Placing 23 high bits as the mantissa under the IEEE-754 exponent of 1.0 gives a float in
        // [1, 2), which the line after the copy maps to [-1, 1).
        const uint32_t bits = (noiseState >> 9) | 0x3F800000u;
        float d;
        std::memcpy(&d, &bits, sizeof d);
        d = d * 2.f - 3.f;
        const float written = x + d * kNoiseLevel;
        // writeIndex advances before the read below, so reading at writeIndex - k returns the
        // sample written k - 1 samples earlier.
        line[writeIndex & mask] = written;
        peak = std::max(peak, std::fabs(written));
        ++writeIndex;

        // smoothed frequency to delay length, 2.5 samples at the shortest
        smoothedFrequency =
            freqSmoothE * smoothedFrequency + freqSmoothA * (frequency[i] * ratio[i]);
        // Example: at 48000 Hz and a smoothed 440 Hz, t is about 108.09. The 0.01 keeps a zero
        // frequency from dividing by zero, and v is held between 2.5 and the buffer size.
        const float t = sampleRate / (smoothedFrequency + 0.01f) - 1.f;
        const float v = t < 2.5f ? 2.5f : std::min(bufferSize, t);

        // integer read position k (at least 2) and allpass fraction w in [0.5, 1.5)
        const float whole = static_cast<float>(static_cast<int64_t>(v)); // v >= 2.5
        const float phi = v - whole;
        const int64_t nInt = static_cast<int64_t>(whole);
        // Example: v = 108.09 gives phi 0.09, below 0.5, so k = 107 and w = 1.09. Keeping w in
        // [0.5, 1.5) keeps the allpass coefficient m between -0.2 and 1/3.
        const int64_t k = phi < 0.5f ? nInt - 1 : nInt;
        const float w = phi < 0.5f ? phi + 1.f : phi;
        const float r = line[(writeIndex - static_cast<uint64_t>(k)) & mask];

        // first-order allpass: y = m·r + x1 - m·y1, m = (1 - w) / (1 + w)
        const float m = (1.f - w) / (1.f + w);
        const float y = m * r + allpassX1 - m * allpassY1;
        allpassX1 = r;
        allpassY1 = y;

        // peaking filter, redesigned every 16 samples
        if ((sampleCounter & 15) == 0)
            designPeak(peakFilter, peakFreq[i] * std::exp2(peakExp[i]), peakGain[i]);
        ++sampleCounter;
        const float p = peakFilter.process(y);

        // saturator: (1 - q/4 + q²/64)·1.3061224·((3 - q)·p + 0.05·q)·(drive + 0.75)·0.5, q =
        // clamp(2p)²
        const float c = std::clamp(2.f * p, -2.828427f, 2.828427f);
        const float q = c * c;
        const float u = (1.f - q * 0.25f + q * q * (1.f / 64.f)) * 1.3061224f *
                        ((3.f - q) * p + 0.05f * q) * (drive[i] + 0.75f) * 0.5f;

        // loop filters; the result is fed back
        const float o = highpass.process(lowpass.process(u));
        // fb joins the next sample's input, scaled by that sample's feedback value capped at 1.
        fb = o;
        out[i] = o * 0.5f;
    }
    mWriteIndex = writeIndex;
    mNoiseState = noiseState;
    mSampleCounter = sampleCounter;
    mFeedback = fb;
    mSmoothedFrequency = smoothedFrequency;
    mAllpassX1 = allpassX1;
    mAllpassY1 = allpassY1;
    mPeak = peakFilter;
    mLowpass = lowpass;
    mHighpass = highpass;
    // mLinePeak holds the largest absolute value written during this call only, since peak starts
    // at 0.
    mLinePeak = peak;
    return out;
}

} // namespace kq
