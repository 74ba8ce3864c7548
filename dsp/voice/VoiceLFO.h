#pragma once

// Per-voice low-frequency oscillator: one 32-bit phase gives a main output and
// a quadrature output a quarter cycle later, in four shapes (sine, saw, square,
// triangle), each blended with its own low-pass-filtered noise, scaled by a
// level and lightly smoothed. Lifecycle: construct, setSampleRate, init, then
// process one 64-sample vector per call. The phase runs freely across notes.
// [audio-thread], setSampleRate and init outside processing.

#include "dsp/signal/NoiseGenerator.h"
#include "dsp/signal/OnePoleLowpass.h"
#include "dsp/voice/SVFLowpass.h"
#include "dsp/signal/SignalVectorRows.h"

#include <cstdint>

namespace kq
{

class VoiceLFO
{
public:
    enum Input : size_t
    {
        kFrequency = 0, // cycles per sample, per sample
        kLevel = 1,     // per sample
        kNoise = 2,     // noise blend 0..1, per sample
        kShape = 3,     // first sample: 0 sine, 1 saw, 2 square, 3 triangle (other indices: sine)
        kNumInputs = 4
    };

    enum Output : size_t
    {
        kMain = 0,
        kQuadrature = 1, // a quarter cycle after the main output
        kNumOutputs = 2
    };

    enum Shape : int
    {
        kSine = 0,
        kSaw = 1,
        kSquare = 2,
        kTriangle = 3
    };

    // Seed of the second noise source, so the two outputs' noise differs.
    static constexpr uint32_t kNoise2Seed = 0x9e3779b9u;

    // Lowest noise cutoff is 20 Hz.
    void setSampleRate(float sampleRate);

    // Phase 0, noise sources at their seeds, noise filters cleared, smoothing
    // coefficients set (their outputs are kept).
    void init();

    SignalVectorRows<kNumOutputs>& process(SignalVectorRows<kNumOutputs>& outputs,
                                           const SignalVectorRows<kNumInputs>& inputs);

    uint32_t phase() const { return mPhase; }

private:
    // The rest of process for one shape, from the phase rows p and q.
    template <int Shape>
    void render(SignalVectorRows<kNumOutputs>& outputs, const SignalVectorRows<kNumInputs>& inputs,
                const float* p, const float* q);

    uint32_t mPhase{0};
    NoiseGenerator mNoise1;
    NoiseGenerator mNoise2{kNoise2Seed};
    SVFLowpass mNoiseFilter1;
    SVFLowpass mNoiseFilter2;
    OnePoleLowpass mSmoother1;
    OnePoleLowpass mSmoother2;
    float mLowestNoiseCutoff{20.f / 44100.f}; // cycles per sample
    float mNoiseCutoff{-1.f}; // of the noise filters' coefficients, cycles per sample; -1 none yet
};

} // namespace kq
