#pragma once

// One voice of the engine: its modules, its 16 patcher source rows and 48
// patcher input rows, the awake flag with its sleep counter, and the ranges of
// the modulated parameters as this voice last used them. Owned by RodezEruvi
// (eight of them); module rates are set by RodezEruvi::setSampleRate, the rest
// is written by RodezEruvi::processVoice. [audio-thread], construction and
// reset outside processing.

#include "dsp/signal/DCBlocker.h"
#include "dsp/voice/ComplexOscillator.h"
#include "dsp/voice/EnvelopeGenerator.h"
#include "dsp/voice/LowpassGate.h"
#include "dsp/signal/OnePoleLowpass.h"
#include "dsp/signal/SignalVector.h"
#include "dsp/voice/StepSequencer.h"
#include "dsp/voice/VoiceFilter.h"
#include "dsp/voice/VoiceLFO.h"
#include "dsp/voice/Waveguide.h"
#include "synth/params/MeterParamTable.h"

#include <cstdint>

// Patcher sources and inputs of one voice.
inline constexpr int kNumPatcherSources = 16;
inline constexpr int kNumPatcherInputs = 48;

// Trigger inputs: summed without amount (patcherSum), never gathered.
inline constexpr int kSeqTriggerInput = 0;
inline constexpr int kEnv1TriggerInput = 6;
inline constexpr int kEnv2TriggerInput = 14;

// Phase state of the host-locked sequencer clock (syncedPhase).
struct SyncedPhaseState
{
    float phase{-1.f};           // -1: not running
    float lastHostPosition{0.f}; // host beat phase at the end of the last vector
};

struct RovovVoice
{
    // One vector's rows handed from the voice's control stage to its audio
    // stage (module inputs) and on to its output stage (module outputs and the
    // output settings). Refilled every vector; rows of a sleeping voice's
    // modules are left stale and never read.
    struct AudioRows
    {
        ComplexOscillator::Inputs oscIn;
        ComplexOscillator::Outputs oscOut;
        LowpassGate::Inputs gateIn;
        kq::SignalVectorRows<kq::Waveguide::kNumInputs> delayIn;
        VoiceFilter::Inputs filterIn;
        kq::SignalVector gateOut;
        kq::SignalVector delayOut;
        kq::SignalVector filterOut;
        kq::SignalVector outLevel; // filter output gain, 0..2
        kq::SignalVector panX;     // smoothed
        kq::SignalVector panY;     // smoothed
        kq::SignalVector send;     // reverb send, 0..1
        float loopGain{0.f};       // waveguide loop gain bound, while sleep is on
        bool keepAwake{true};      // the sleep test's verdict for this vector
    };

    RovovVoice() = default;

    // Envelopes, delay line and sequencer reset; sleep counter 0, fresh. The
    // awake flag is kept.
    // [main-thread or audio-thread, voice not processing]
    void reset();
    // The audio modules, envelopes and smoothers back to silence, after a vector
    // that was not finite: the next note starts from rest. [audio-thread]
    void clearAudioState();

    kq::StepSequencer sequencer;
    SyncedPhaseState syncedPhase;
    float heldSeqPhase{0.f}; // last host-locked phase sample, held while the host clock stops

    kq::VoiceLFO lfo;
    kq::EnvelopeGenerator env1;
    kq::EnvelopeGenerator env2;
    ComplexOscillator osc;
    LowpassGate gate;
    VoiceFilter filter;
    kq::Waveguide delay;

    AudioRows rows;

    kq::SignalVector sourceRows[kNumPatcherSources];
    kq::SignalVector inputRows[kNumPatcherInputs]; // rows 0, 6 and 14 stay zero

    bool everGated{false};   // set by the first positive gate sample, never cleared
    // The audio modules run only while set. Voices start asleep: the waveguide's
    // noise floor (about -100 dBFS each) is heard only after something woke them.
    bool awake{false};
    int32_t sleepCounter{0}; // consecutive quiet vectors while awake

    // Smallest and largest value of each MeterParamTable parameter in the last
    // vector; written only while publishing.
    float meterMin[kNumMeterParams]{};
    float meterMax[kNumMeterParams]{};
    bool publishing{false}; // copy of the engine's publish flag, per vector

    kq::OnePoleLowpass panXSmoother;        // 500 Hz
    kq::OnePoleLowpass panYSmoother;        // 500 Hz
    kq::OnePoleLowpass cutoffInputSmoother; // 100 Hz
    kq::OnePoleLowpass qInputSmoother;      // 100 Hz
    kq::OnePoleLowpass outInputSmoother;    // 100 Hz
    // 5 Hz high-pass on the voice's output: frequency modulation at whole-number
    // ratios puts a sideband at 0 Hz, a DC offset that follows the FM index
    kq::DCBlocker outputHighpass;

    bool fresh{true}; // set again by every reset
    float freshValue{0.f};
};
