#pragma once

// The voice's sound source: a sine-like modulator (optionally mixed with
// band-limited noise) frequency-modulates a sine-like carrier, which passes a
// timbre stage (saturation, cosine fold, band-limited squaring) and a
// waveshape crossfade toward a band-limited or gated square; all at twice the
// sample rate, decimated back.
// Construct (allocates), setSampleRate, reset, then process one vector.
// Construction, setSampleRate and reset [main-thread, voice not processing];
// process, processLanes [audio-thread].
//
// Input rows (per base-rate sample; frequencies in cycles per sample = Hz / sr):
//   0 noise amount (squared), 1 modulator ratio, 2 modulator offset,
//   3 FM index (0..20), 4 timbre (0..1), 5 and 6 carrier frequency (summed),
//   7 waveshape (-1 band-limited square, 0 timbre path, +1 gated square).
// Output rows: 0 signal, 1 modulator (after the noise mix, before the
// deviation), 2 instantaneous carrier frequency fc + dev·out1.

#include "dsp/voice/HalfBandDecimator.h"
#include "dsp/signal/NoiseGenerator.h"
#include "dsp/signal/OnePoleLowpass.h"
#include "dsp/voice/OscDelayLine.h"
#include "dsp/voice/OscEnvelopeFollower.h"
#include "dsp/voice/OscTables.h"
#include "dsp/voice/SVFBandpass.h"
#include "dsp/voice/SVFLowpass.h"
#include "dsp/signal/SignalVectorRows.h"

#include <cmath>
#include <cstdint>

class ComplexOscillator
{
public:
    static constexpr size_t kInputRows = 8;
    static constexpr size_t kOutputRows = 3;
    using Inputs = kq::SignalVectorRows<kInputRows>;
    using Outputs = kq::SignalVectorRows<kOutputRows>;

    ComplexOscillator();

    // The process-wide shaping tables, built on the first call. [thread-safe]
    static const OscTables& sharedTables();

    void setSampleRate(float sr);
    void reset();

    // One base-rate vector; returns out. [audio-thread]
    Outputs& process(Outputs& out, const Inputs& in);

    // process on each of count oscillators (distinct; any sample rates), their
    // recurrences run kq::kVoiceLanes voices side by side. Every output and
    // state equals that of process on each in turn, bit for bit. [audio-thread]
    static void processLanes(ComplexOscillator* const* oscs, const Inputs* const* inputs,
                             Outputs* const* outputs, size_t count);

    // The core on one 64-sample oversampled half. Frequency inputs are in cycles
    // per base-rate sample. Writes output and modulatorOut. [audio-thread]
    void processOversampled(kq::SignalVector& output, const kq::SignalVector& carrierFreq,
                            const kq::SignalVector& timbre, const kq::SignalVector& waveshape,
                            const kq::SignalVector& bandwidth, const kq::SignalVector& modFreq,
                            const kq::SignalVector& deviation, const kq::SignalVector& noiseAmount,
                            const kq::SignalVector& filteredNoise, kq::SignalVector& modulatorOut);

    float sampleRate() const { return mSampleRate; }

    // Phase increment of frequency f (cycles per base-rate sample) at the
    // doubled rate: round(float(f·0.5)·2^32), half away from zero, modulo 2^32.
    static uint32_t phaseIncrement(float f);

    // Polynomial sine of a phase (one cycle = 2^32): 0 at -2^30, 1 at 0, -1 at -2^31.
    static float polySine(uint32_t phase);

private:
    // Inputs of the oversampled core, 16-byte aligned: 64 samples each, or, in
    // the upsampled form, 32 base-rate samples each standing for two.
    struct CoreInputs
    {
        const float* carrierFreq;
        const float* timbre;
        const float* waveshape;
        const float* bandwidth;
        const float* modFreq;
        const float* deviation;
        const float* noiseAmount;
        const float* filteredNoise;
    };
    // What the core's first stage hands to its second (timbre filter and mix).
    struct CoreStage
    {
        alignas(16) float fold[kq::kFloatsPerDSPVector];    // folded carrier
        alignas(16) float shaped[kq::kFloatsPerDSPVector];  // squared fold, the filter's input
        alignas(16) float carrier[kq::kFloatsPerDSPVector]; // faded carrier S
        alignas(16) float delayed[kq::kFloatsPerDSPVector]; // S a quarter period earlier
        alignas(16) float square[kq::kFloatsPerDSPVector];  // squared S
        float foldBandwidth;                                // of the fold's squaring
        float squareBandwidth;                              // of the carrier's squaring
        // false when waveshape is 0 throughout: delayed and square are then
        // not written, and the mix takes no part of them
        bool hasSquare;
        // false when timbre is 0 throughout: the timbre path then takes no part
        // of the filter's output, so shaped is not written, the timbre filter
        // neither runs nor moves its state, and its output counts as 0
        bool hasTimbre;
    };
    // The core's settings for one half, taken from its inputs' start.
    template <bool kUpsampled> static void prepareCore(CoreStage& st, const CoreInputs& in);
    // Phases, modulator (into modOut), carrier, fold, shaping and delay of
    // groups g0 .. g1 - 1 (even), in passes over them. fill(c) is called for
    // c = 0 .. 4(g1 - g0) - 1 in order along the way, for a caller's
    // latency-bound work to run in the gaps of these throughput-bound passes.
    template <bool kUpsampled, class Fill>
    void coreFirstStage(CoreStage& st, float* modOut, const CoreInputs& in, size_t g0, size_t g1,
                        Fill&& fill);
    // Output group g from the timbre filter's output bp and the first stage.
    template <bool kUpsampled>
    static __m128 mixGroup(__m128 bp, const CoreStage& st, const CoreInputs& in, size_t g);

    uint32_t mCarrierPhase{0};   // one cycle = 2^32
    uint32_t mModulatorPhase{0}; // one cycle = 2^32
    kq::NoiseGenerator mNoise;
    kq::OnePoleLowpass mModFreqSmoother; // 100 Hz smoothing of the modulator frequency
    kq::SVFLowpass mNoiseFilter;         // coefficients follow the smoother every vector
    float mNoiseFilterW{NAN};            // mNoiseFilter's angular frequency; NaN: none set yet
    const OscTables* mTables;
    kq::SVFBandpass mTimbreFilter; // coefficients set by setSampleRate
    OscDelayLine mDelay;
    HalfBandDecimator mMainDecimator;
    HalfBandDecimator mModDecimator;
    OscEnvelopeFollower mIndexFollower;
    OscEnvelopeFollower mTimbreFollower;
    float mSampleRate{44100.f};
    float mFadeSlope{44100.f / 18000.f}; // sampleRate / 18000
};

inline uint32_t ComplexOscillator::phaseIncrement(float f)
{
    double v = static_cast<double>(f * 0.5f) * 4294967296.0;
    // keep the conversion defined for out-of-range and NaN inputs
    v = v > -4.0e18 ? (v < 4.0e18 ? v : 4.0e18) : -4.0e18;
    const int64_t n = static_cast<int64_t>(v + (v < 0.0 ? -0.5 : 0.5));
    return static_cast<uint32_t>(n);
}

inline float ComplexOscillator::polySine(uint32_t phase)
{
    const float p = static_cast<float>(static_cast<int32_t>(phase));
    const float u = (p * 2.3283064365386963e-10f + 0.5f) * 5.656854f - 1.4142135f - 1.4142135f;
    const float t = 1.4142135f - std::fabs(u);
    return (1.f - t * t * 0.16666667f) * (t * 1.0606601f);
}
