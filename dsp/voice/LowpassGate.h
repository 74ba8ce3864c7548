#pragma once

// The voice's low-pass gate: a control lights a vactrol whose resistance
// drives a two-node RC circuit. Modes: 0 gain (5 kΩ load, acts on level),
// 1 lopass (extra 4.7 nF with feedback scaled by q), 2 both (5 MΩ load).
// Construct, setSampleRate, then setMode/setDecay and process one vector.
// setSampleRate [main-thread, voice not processing]; the rest [audio-thread].
//
// Input rows: 0 audio, 1 and 2 control (summed, 0..2), 3 q (0..1, mode 1 only).
// Output: one row.

#include "dsp/voice/GateCircuit.h"
#include "dsp/signal/SignalVectorRows.h"
#include "dsp/voice/Vactrol.h"

#include <cstdint>

class LowpassGate
{
public:
    static constexpr size_t kInputRows = 4;
    using Inputs = kq::SignalVectorRows<kInputRows>;

    // 0 gain, 1 lopass, 2 both; other values are limited to 0..2. States kept.
    void setMode(int mode);

    // "gate/decay", 0..2 (1 by default): sets the vactrol's fall factor.
    void setDecay(float decay);

    // Resets the circuit and sets every rate for sr; the vactrol level is kept.
    void setSampleRate(float sr);
    // Circuit and vactrol back to rest; settings kept.
    void clear();

    // One vector into out; returns out. Silent until setSampleRate has run.
    float* process(float* out, const Inputs& in);

    // count gates side by side, kq::kVoiceLanes at a time, one per lane:
    // gates[i] from inputs[i] into outputs[i], bit for bit as its own process
    // call. Gates may differ in mode, decay, sample rate and state.
    static void processLanes(LowpassGate* const* gates, const Inputs* const* inputs,
                             float* const* outputs, size_t count);

    int mode() const { return mMode; }
    float decay() const { return mDecay; }
    const Vactrol& vactrol() const { return mVactrol; }
    const GateCircuit& circuit() const { return mCircuit; }
    float vactrolLevel() const { return mVactrolLevel; }

private:
    float mDecay{1.f};
    int32_t mMode{0};
    Vactrol mVactrol;
    GateCircuit mCircuit;
    float mVactrolLevel{0.f}; // vactrol output of the last sample
};
