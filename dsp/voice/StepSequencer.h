#pragma once

// Per-voice 16-step sequencer: an internal or external clock advances a step
// position sample by sample; outputs two step values (the second optionally
// delayed), two gates (the second optionally delayed) and an accent gate.
// Values glide, tied steps hold their gate and glide exponentially into the
// next value, consecutive accents raise the gate level, gate edges are
// band-limited. Lifecycle: construct, reset, then process one 64-sample vector
// per call; the owning voice writes the settings below before each process.
// [audio-thread], reset outside processing.

#include "dsp/signal/SignalVectorRows.h"

#include <cstdint>

namespace kq
{

class StepSequencer
{
public:
    static constexpr int kNumSteps = 16;

    enum Input : size_t
    {
        kClockRate =
            0, // 16-step cycles per sample: the internal clock moves 16·rate steps per sample
        kNumStepsInput = 1, // steps in the sequence, fractions truncated
        kOffset = 2,        // in steps
        kExternalPhase = 3, // 0..1 per step, used while externalClock is set
        kTrigger = 4,       // on when > 0
        kNumInputs = 5
    };

    enum Output : size_t
    {
        kGate1 = 0,
        kValue1 = 1,
        kGate2 = 2,  // gate delayed by pulseDelay steps
        kValue2 = 3, // value delayed by valueDelay steps
        kAccentGate = 4,
        kNumOutputs = 5
    };

    enum TriggerMode : int32_t
    {
        kTriggerNone = 0,
        kTriggerStart = 1, // a rising trigger restarts the sequence
        kTriggerStep = 2   // the clock stops; each rising trigger advances one step
    };

    // Phase shown while stopped: just before the end of a step.
    static constexpr float kHeldPhase = 0.99998474f;

    StepSequencer() { reset(); }

    // Clock at rest before step 0, not running, no restart pending; loop off.
    void reset();

    void process(const SignalVectorRows<kNumInputs>& inputs,
                 SignalVectorRows<kNumOutputs>& outputs);

    // The sequence loops when loop is on and the trigger mode is not step. When
    // that starts to hold, a restart is requested: at the next step boundary
    // with restartAtNextStepOnLoop, else at once; when it stops holding, pending
    // restarts are dropped. Stores both settings.
    void setRunMode(bool loop, int32_t triggerMode);

    // The host clock drives the sequencer: the clock phase comes from the
    // external-phase input and switching the loop on restarts at a step boundary.
    void setHostSync(bool on)
    {
        externalClock = on;
        restartAtNextStepOnLoop = on;
    }

    // Restarts the sequence in the next vector (the host transport started).
    void requestClockStart() { mClock.transportStart = 1.f; }

    // Points at the five per-step arrays (16 floats each, owned by the caller
    // and read during process). changes may be null: the change of each value
    // since the previous vector, spread over the vector.
    void setStepArrays(const float* values, const float* changes, const float* pulse,
                       const float* accent, const float* tie);

    // Step index at the end of the last vector, with the offset applied.
    int32_t currentStep() const { return mCurrentStep; }
    // Step count plus the phase within the step, at the end of the last vector.
    float position() const { return mClock.position; }
    bool isRunning() const { return mClock.running != 0.f; }
    bool loop() const { return mLoop; }
    int32_t triggerMode() const { return mTriggerMode; }

    // Settings, written by the voice before process.
    float pulseWidth{0.5f}; // fraction of a step
    float glideRate{
        10000.f}; // 1 / glide time in steps: the value glides over 1 / glideRate of a step
    bool glideOff{true};
    float valueDelay{0.f};        // in steps
    float pulseDelay{0.f};        // in steps
    float accentBase{1.f};        // gain of the first accented step
    float accentStep{0.f};        // gain added by each further consecutive accented step
    float tieGlideLength{2400.f}; // samples over which a tied step glides into the next value
    bool externalClock{false};
    bool restartAtNextStepOnLoop{false};

private:
    // The step clock's state; a local copy runs through each vector.
    struct ClockState
    {
        float accumulatedPhase{0.f};
        float lastClockPhase{0.f};
        float lastTrigger{0.f};
        float stepCount{-1.f};
        float heldPhaseValue{kHeldPhase};
        float position{kHeldPhase};
        float running{0.f};
        float restartAtNextStep{0.f};
        float restartNow{0.f};
        float transportStart{0.f};
    };
    struct PulseState
    {
        int32_t lastStep{-1};
        float accentRun{0.f}; // consecutive accented steps, up to 16
    };
    struct EdgeSmoother
    {
        float previousInput{0.f};
        float pendingOutput{0.f};
        bool high{false};
    };

    float mClockIncrement{0.f};
    float mClockPhase{0.f};
    ClockState mClock;

    bool mLoop{false};
    int32_t mTriggerMode{kTriggerNone};

    // all-zero steps, read until the voice points the sequencer at its arrays
    static constexpr float kSilentSteps[kNumSteps]{};

    const float* mValues{kSilentSteps};
    const float* mValueChanges{nullptr};
    const float* mPulse{kSilentSteps};
    const float* mAccent{kSilentSteps};
    const float* mTie{kSilentSteps};

    PulseState mPulseState1;
    PulseState mPulseState2;
    EdgeSmoother mEdgeSmoother1;
    EdgeSmoother mEdgeSmoother2;
    float mPreviousClockPhase{0.f};
    int32_t mCurrentStep{0};
};

} // namespace kq
