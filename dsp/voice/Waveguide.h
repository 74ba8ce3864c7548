#pragma once

// Per-voice waveguide ("delay" module): a delay line tuned to a frequency,
// read through a first-order allpass for the fractional length, then a
// resonant peaking filter, a polynomial saturator, a fixed low-pass and a
// 40 Hz high-pass, fed back into the line. Resonates at the frequency at audio
// rates and echoes at the lowest ones. Lifecycle: construct, setSampleRate
// (the only place that allocates), clear, then process one 64-sample vector
// per call. [audio-thread], setSampleRate outside processing.

#include "dsp/signal/SignalVectorRows.h"

#include <cstdint>
#include <vector>

namespace kq
{

class Waveguide
{
public:
    enum Input : size_t
    {
        kAudio = 0,         // audio in
        kFrequency = 1,     // Hz
        kFeedback = 2,      // limited above to 1, no lower limit
        kDrive = 3,         // saturator drive
        kPeakFrequency = 4, // Hz, at least 10
        kPeakGain = 5,      // dB
        kInputLevel = 6,    // gain of the audio input
        kFrequencyExp = 7,  // octaves added to the frequency
        kPeakFreqExp = 8,   // octaves added to the peak frequency
        kNumInputs = 9
    };

    // Level of the noise injected into the line, per sample.
    static constexpr float kNoiseLevel = 0.00001f;

    // Stores the rate, sizes the line to the smallest power of two not below
    // 2 × rate (reallocating only when that size changes), sets all
    // coefficients, then clear.
    void setSampleRate(float sampleRate);

    // Zeroes the line, the filters' states and the smoothing; the noise state
    // and the coefficients are kept.
    void clear();

    // One vector into out; zeros before the first setSampleRate.
    SignalVector& process(SignalVector& out, const SignalVectorRows<kNumInputs>& inputs);

    // count waveguides side by side, kVoiceLanes at a time: guides[i] from
    // inputs[i] into outputs[i], each bit for bit as its own process call
    // would. Sample rates may differ.
    static void processLanes(Waveguide* const* guides,
                             const SignalVectorRows<kNumInputs>* const* inputs,
                             SignalVector* const* outputs, size_t count);

    // Largest magnitude written into the line during the last process.
    float linePeak() const { return mLinePeak; }
    // Line length in samples (a power of two, at least 2 × the sample rate).
    size_t bufferLength() const { return mBuffer.size(); }
    float sampleRate() const { return mSampleRate; }

private:
    struct Biquad
    {
        float b0{0.f}, b1{0.f}, b2{0.f}, a1{0.f}, a2{0.f};
        float x1{0.f}, x2{0.f}, y1{0.f}, y2{0.f};

        // y = b0·x + b1·x1 + b2·x2 - a1·y1 - a2·y2
        float process(float x)
        {
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        void clearState() { x1 = x2 = y1 = y2 = 0.f; }
    };

    // Peaking filter coefficients into peak; its state is kept.
    void designPeak(Biquad& peak, float frequency, float gainDb) const;

    // The per-sample loop with its state, over V = float (one waveguide) or
    // LaneFloats (one waveguide per lane).
    template <class V> struct Loop;

    std::vector<float> mBuffer;
    uint64_t mMask{0};
    uint64_t mWriteIndex{0};
    uint32_t mNoiseState{0};
    float mAllpassX1{0.f};
    float mAllpassY1{0.f};
    float mFreqSmoothA{0.f}; // 1 - e
    float mFreqSmoothE{0.f}; // e^(-2π·160 / sr)
    float mSmoothedFrequency{0.f};
    Biquad mPeak;
    uint32_t mSampleCounter{0}; // samples since the last clear (wraps)
    Biquad mLowpass;
    Biquad mHighpass;
    float mExpSmoothA{0.f}; // 1 - e^(-π/4)
    float mExpSmoothB{0.f}; // e^(-π/4)
    float mSmoothedExponent{0.f};
    float mFeedback{0.f};
    float mBufferSize{0.f}; // longest delay, in samples
    float mSampleRate{44100.f};
    float mLinePeak{0.f};
};

} // namespace kq
