#pragma once

// One voice slot of kq::EventConverter: the nine signal rows of a voice for
// the current vector, and the note, gate, glide, smoother and drift state that
// produce them. Per vector: beginVector, then the events of the vector
// (applyNoteEvent, in time order), then run. [audio-thread]

#include "dsp/events/NoteEvent.h"
#include "dsp/signal/SignalGlide.h"
#include "dsp/signal/SignalVectorRows.h"

#include <cstdint>

namespace kq
{

struct EventVoice
{
    // row indices
    static constexpr size_t kPitchRow =
        0; // note number after glide, plus row 8, plus drift; per sample
    static constexpr size_t kGateRow = 1;  // velocity while the note is on, 0 when off; per sample
    static constexpr size_t kVoiceRow = 2; // slot index - 1 in every sample
    static constexpr size_t kPressureRow = 3;     // 0..1, smoothed
    static constexpr size_t kController73Row = 4; // 0..1, smoothed
    static constexpr size_t kController74Row = 5; // 0..1, smoothed (controller 74 or brightness)
    static constexpr size_t kModRow = 6;          // mod controller 0..1, smoothed
    static constexpr size_t kTimeRow = 7; // seconds since the note on that last restarted the count
    static constexpr size_t kBendRow = 8; // smoothed bend × range / 12 + smoothed tuning
    static constexpr size_t kRows = 9;

    // Smoother length of the controller-like values: 0.02 s as a float, times the rate in double.
    static constexpr double kSmoothSeconds = static_cast<double>(0.02f);
    // Drift smoother length and shortest drift period, in seconds.
    static constexpr double kDriftSeconds = 8.0;

    explicit EventVoice(int32_t slotIndex = 0);

    // The nine rows, read by the engine once per vector.
    const float* row(size_t k) const { return rows.row(k); }
    // MIDI channel of the current note, 1..16, 0 for none.
    uint8_t midiChannel() const { return channel; }

    void setSampleRate(double rate)
    {
        sampleRate = rate;
        needsRefresh = true;
    }

    // Zeroes the note, gate, expression values and time count, jumps the six
    // smoothers to 0 and restarts the drift generator.
    void clear();

    // Recomputes rate-dependent lengths when needed, rewinds the sample
    // position and draws a new drift target when its period is over.
    void beginVector();

    // Writes gate, glided pitch and time up to (not including) sample n.
    void advanceTo(int64_t n);

    // Applies a note event of type 1 to 4 at its sample (limited to 64).
    void applyNoteEvent(const NoteEvent& event, int64_t noteNumber, bool glideAllowed,
                        bool restartTime);

    // Finishes the vector: gate/pitch/time to the end, then the smoothed rows,
    // with bendRange in units per full bend (row 8 = bend × range / 12).
    void run(float bendRange);

    // The glided pitch (before bend, tuning and drift) of the first sample after
    // the vector run wrote: a note on at the vector's last sample reaches its
    // pitch only there, as the glide's first sample only takes its step.
    float nextGlidePitch() const;

    // Sets a smoother's target and lets the next vector output it unsmoothed.
    static void jump(SignalGlide& glide, float value)
    {
        glide.target = value;
        glide.countdown = 0;
    }

    SignalVectorRows<kRows> rows;

    int64_t samplePosition{0}; // next sample of the current vector to be written (0..64)
    float gate{0.f};
    float pitchTarget{0.f};
    float bend{0.f};
    float tuning{0.f};
    float mod{0.f};
    float controller73{0.f};
    float controller74{0.f};
    float pressure{0.f};
    int64_t note{0}; // 0: the slot is free
    bool pedalHeld{false};
    bool newNote{false}; // a note started in the current vector
    uint8_t channel{0};
    uint32_t samplesSinceNoteOn{0};
    uint32_t countStep{0}; // 0 until the slot's first note, then 1

    // per-sample linear pitch glide
    float glideCurrent{0.f};
    float glideIncrement{0.f};
    float glideTarget{0.f};
    int32_t glideSteps{32};
    float glideStepScale{1.f / 32.f};
    int32_t glideCountdown{-1};

    SignalGlide bendSmoother;
    SignalGlide tuningSmoother;
    SignalGlide modSmoother;
    SignalGlide controller73Smoother;
    SignalGlide controller74Smoother;
    SignalGlide pressureSmoother;

    float glideTime{0.f}; // seconds
    int32_t glideSamples{0};
    bool noGlide{false}; // the current note does not glide

    uint32_t driftState{0};
    SignalGlide driftSmoother;
    int32_t driftCounter{0}; // samples
    float driftTarget{0.f};
    float driftAmount{0.f};
    int32_t driftPeriod{0}; // samples; 0 draws a target in the first vector

    double sampleRate{0.};
    double inverseSampleRate{0.};
    int32_t index{0}; // slot index, 0..16
    bool needsRefresh{false};
};

} // namespace kq
