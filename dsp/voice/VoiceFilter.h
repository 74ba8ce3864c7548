#pragma once

// The voice's last tone stage: a state-variable filter run four times per
// sample with a cubic soft clip on the low-pass state, and a mix from
// low-pass (-1) through inverted high-pass (0) to band-pass (+1).
// Construct, clear, then process one vector. clear [main-thread, voice not
// processing]; process, processLanes [audio-thread].
//
// Input rows: 0 audio, 1 cutoff in cycles per sample (0.0005..0.5),
// 2 resonance q (0..1), 3 mix (-1..1). Output: one row.

#include "dsp/signal/SignalVectorRows.h"

class VoiceFilter
{
public:
    static constexpr size_t kInputRows = 4;
    using Inputs = kq::SignalVectorRows<kInputRows>;

    void clear() { mLp = mBp = 0.f; }

    // One vector into out; returns out.
    float* process(float* out, const Inputs& in);

    // count filters (at most kq::kVoiceLanes) side by side: filters[i] from
    // inputs[i] into outputs[i], each exactly as its own process call would.
    static void processLanes(VoiceFilter* const* filters, const Inputs* const* inputs,
                             float* const* outputs, size_t count);

    // The two integrator states after the last vector (the voice's sleep test reads them).
    float lowpassState() const { return mLp; }
    float bandpassState() const { return mBp; }

private:
    float mLp{0.f}; // low-pass integrator
    float mBp{0.f}; // band-pass integrator
};
