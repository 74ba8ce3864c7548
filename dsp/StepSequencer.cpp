/*
 * Turns a clock phase into a step position, taking the phase either from a rate row or from an
 * external phase row. From that position it reads the caller's step arrays into two value rows,
 * two gate rows and an accent gate. advanceClock keeps the per-sample clock state: accumulated
 * phase, step count, running flag and pending restarts. stepIndices and delayedStepIndices map a
 * position to current and previous steps, and stepValue and stepPulse turn those into a glided
 * value and a gate. setRunMode only records restart requests, which the next advanceClock call
 * consumes; gate edges are smoothed after the per-sample loop.
 */
#include "dsp/StepSequencer.h"

#include <algorithm>
#include <cmath>

namespace kq
{

namespace
{
constexpr size_t kN = kFloatsPerDSPVector;

// Bounds that keep step arithmetic within int32 for any input, NaN included.
float sanitize(float x, float lo, float hi)
{
    // NaN fails both compares (x == x is false), so it maps to 0. -inf maps to lo and +inf to hi.
    return x >= lo ? (x <= hi ? x : hi) : (x == x ? lo : 0.f);
}
constexpr float kMaxSteps = 4096.f;
constexpr float kMaxOffset = 65536.f;

// floor without a library call for the values that fit an int32 (all but pathological inputs)
inline float fastFloor(float x)
{
    // Outside ±2^30, and for NaN, std::floor is used. Inside, truncation toward zero is one too
    // high for negative non-integers: -1.5 truncates to -1, which is above x, so -2 is returned.
    if (!(x > -1073741824.f && x < 1073741824.f)) return std::floor(x);
    const float t = static_cast<float>(static_cast<int32_t>(x));
    return t > x ? t - 1.f : t;
}

// 1 / (1 - e^-6): normalises the tie glide 1 - e^(-6m) to reach 1 at m = 1.
const float kTieScale = static_cast<float>(1.0 / (1.0 - std::exp(-6.0)));
} // namespace

void StepSequencer::reset()
{
    mClockPhase = 0.f;
    mAccumulatedPhase = 0.f;
    mLastClockPhase = 0.f;
    mLastTrigger = 0.f;
    // Starting the count at -1 makes the first advance land on step 0.
    mStepCount = -1.f;
    mHeldPhaseValue = kHeldPhase;
    mPosition = kHeldPhase;
    mRunning = 0.f;
    mRestartAtNextStep = 0.f;
    mRestartNow = 0.f;
    mTransportStart = 0.f;
    mLoop = false;
    mPulseState1 = PulseState{};
    mPulseState2 = PulseState{};
    mEdgeSmoother1 = EdgeSmoother{};
    mEdgeSmoother2 = EdgeSmoother{};
    mPreviousClockPhase = 0.f;
}

void StepSequencer::setRunMode(bool loop, int32_t triggerMode)
{
    // The sequencer free-runs only when looping in a mode other than step-on-trigger. The old
    // state is computed from mLoop and mTriggerMode before they are overwritten below, so this
    // order matters.
    const bool running = loop && triggerMode != kTriggerStep;
    const bool wasRunning = mLoop && mTriggerMode != kTriggerStep;
    // Entering the running state arms one restart, either immediately or at the next clock wrap,
    // depending on restartAtNextStepOnLoop. Leaving it drops both pending requests.
    if (running && !wasRunning)
    {
        if (restartAtNextStepOnLoop)
            mRestartAtNextStep = 1.f;
        else
            mRestartNow = 1.f;
    }
    if (!running)
    {
        mRestartAtNextStep = 0.f;
        mRestartNow = 0.f;
    }
    mTriggerMode = triggerMode;
    mLoop = loop;
}

void StepSequencer::setStepArrays(const float* values, const float* changes, const float* pulse,
                                  const float* accent, const float* tie)
{
    // Null value, pulse, accent and tie arrays fall back to kSilentSteps, but a null changes array
    // stays null and stepValue then skips the value ramp. Only pointers are stored, so the arrays
    // must stay valid while process runs, and indices reach kNumSteps - 1.
    mValues = values ? values : kSilentSteps;
    mValueChanges = changes;
    mPulse = pulse ? pulse : kSilentSteps;
    mAccent = accent ? accent : kSilentSteps;
    mTie = tie ? tie : kSilentSteps;
}

[[gnu::always_inline]] inline StepSequencer::ClockResult
StepSequencer::advanceClock(float p, float t, float s, bool resetOnTrigger, bool stepOnTrigger,
                            bool clockEnable)
{
    // accumulate the clock's movement; a backwards jump of more than half a step is a wrap
    const float d = p - mLastClockPhase;
    // Example: last phase 0.9 and new phase 0.1 give d = -0.8, read as a wrap, so 0.2 is added.
    mAccumulatedPhase += d + (d < -0.5f ? 1.f : 0.f);
    mLastClockPhase = p;
    const bool wrap = mAccumulatedPhase >= 1.f;
    if (wrap) mAccumulatedPhase -= 1.f;
    // A small backwards move can leave the accumulated phase below 0. Unless a restart zeroes it,
    // adding 1 below brings it back into [0, 1).
    const bool negative = mAccumulatedPhase < 0.f;

    const bool wasRunning = mRunning != 0.f;
    bool running = wasRunning && clockEnable;

    // Only an upward crossing of 0.5 counts, so a held trigger fires once.
    const bool rising = t > 0.5f && mLastTrigger <= 0.5f;
    mLastTrigger = t;

    // restart: a start trigger, or (while the clock may run) the transport start or a requested
    // restart
    const bool transportStart = mTransportStart != 0.f;
    const bool restart =
        (rising && resetOnTrigger) || ((transportStart || mRestartNow != 0.f) && clockEnable);
    const bool stepTrigger = rising && stepOnTrigger;
    const bool transportStepReset = transportStart && stepOnTrigger;
    mTransportStart = 0.f;
    mRestartNow = 0.f;

    if (restart)
        mAccumulatedPhase = 0.f;
    else if (negative)
        mAccumulatedPhase += 1.f;

    // a restart waiting for the step boundary happens at the next wrap
    const bool reset = restart || (wrap && mRestartAtNextStep != 0.f);
    if (wrap || restart) mRestartAtNextStep = 0.f;

    const float steps = std::max(s, 1.f);
    const bool noSteps = s < 1.f;

    // step mode restarts from before step 0 when the transport starts
    const float count = transportStepReset ? -1.f : std::min(mStepCount, steps - 1.f);
    const bool advance = (wrap && running) || stepTrigger;
    float next = count + (advance ? 1.f : 0.f);
    // Example: with 4 steps, count 3 and an advance, next is 4, so it wraps to 0.
    const bool end = next >= steps;
    if (end) next = 0.f;

    // a sequence that does not loop stays on its last step
    const bool stop = !stepTrigger && wrap && running && end && !mLoop;
    // A non-looping sequence that reaches its end keeps its last step and stops running.
    if (stop) next = count;

    // A reset overrides every case above, a stop included.
    if (reset) next = 0.f;
    mStepCount = next;
    running = reset || (running && !stop);
    mRunning = running ? 1.f : 0.f;

    // the phase shown: live while running, just before the step's end once stopped
    if (running)
        mHeldPhaseValue = mAccumulatedPhase;
    else if (stop || (wasRunning && stepOnTrigger))
        mHeldPhaseValue = kHeldPhase;

    // Example: step 2 with phase 0.25 gives position 2.25. With no steps the position is 0.
    mPosition = noSteps ? 0.f : std::max(mStepCount, 0.f) + mHeldPhaseValue;
    return ClockResult{mPosition, (!noSteps && running) ? 1.f : 0.f};
}

[[gnu::always_inline]] inline StepSequencer::StepIndices
StepSequencer::stepIndices(float position, float offset, float steps)
{
    // The offset splits into a whole part k, which shifts the step index, and a fraction phi,
    // which shifts the position. Example: offset 0, position 2.25 and 8 steps give current 2,
    // fraction 0.25 and previous 1. At position 0.5, hi is 0, so previous wraps to 7.
    const float k = fastFloor(offset);
    const float phi = offset - k;
    const int32_t l = phi > 0.f ? 1 : 0;
    const float h = fastFloor(phi + position);
    const int32_t ki = static_cast<int32_t>(k);
    const int32_t hi = static_cast<int32_t>(h);
    StepIndices r;
    r.fraction = phi + position - h;
    // Masking with kNumSteps - 1 wraps the index, negative sums included.
    r.current = (ki + hi) & (kNumSteps - 1);
    const int32_t wrapSteps = static_cast<int32_t>(std::max(steps, 1.f));
    r.previous = (ki + (hi < 1 ? wrapSteps - 1 + l : hi - 1)) & (kNumSteps - 1);
    return r;
}

[[gnu::always_inline]] inline StepSequencer::StepIndices
StepSequencer::delayedStepIndices(float position, float delay, float offset, float steps)
{
    const float m = std::max(steps, 1.f);
    // With no steps the delay is ignored. Example: position 0.5, delay 1 and 4 steps give x =
    // -0.5; the floor of -0.125 is -1, so the wrapped position is 3.5.
    const float x = position - (steps < 1.f ? 0.f : delay);
    float wrapped = x - fastFloor(x / m) * m;
    // These two corrections catch rounding that leaves the result just outside [0, m).
    if (wrapped >= m) wrapped -= m;
    if (wrapped < 0.f) wrapped += m;
    return stepIndices(wrapped, offset, steps);
}

[[gnu::always_inline]] inline float StepSequencer::stepValue(const StepIndices& at, float tieRate,
                                                             float vectorFraction, float run,
                                                             bool noSteps) const
{
    const float f = at.fraction;
    // e weights the move from the previous step's value to the current one. With glide off or no
    // steps it is 1, a plain jump; otherwise it rises with the step fraction and is capped at 1
    // below.
    float e = (glideOff || noSteps) ? 1.f : glideRate * f;
    if (run != 0.f && mTie[at.previous] > 0.5f)
    {
        // tied into this step: 1 - e^(-6m) over the tie glide length
        const float m = std::min(f / std::max(std::min(tieRate, 1.f), 0.000001f), 1.f);
        e = (1.f - std::exp(-6.f * m)) * kTieScale;
    }
    float a = mValues[at.current];
    float b = mValues[at.previous];
    // vectorFraction reaches 0 at the last sample, so an edited value is fully applied by the end
    // of the vector.
    if (mValueChanges)
    {
        // an edited value moves across the vector instead of jumping
        a -= vectorFraction * mValueChanges[at.current];
        b -= vectorFraction * mValueChanges[at.previous];
    }
    return b + (a - b) * std::min(e, 1.f);
}

[[gnu::always_inline]] inline float StepSequencer::stepPulse(PulseState& state,
                                                             const StepIndices& at, float trigger,
                                                             float run, float* accentGate) const
{
    const int32_t step = at.current;
    const bool accented = mAccent[step] > 0.5f;
    // The accent run counts consecutive accented steps up to 16 and is reset by an unaccented one.
    // It changes only when the step index changes.
    if (step != state.lastStep)
        state.accentRun = accented ? std::min(state.accentRun + 1.f, 16.f) : 0.f;
    state.lastStep = step;

    // Example: the third accented step in a row has gain 2·accentStep + accentBase, never above 4.
    // Unaccented steps have gain 1.
    const float gain =
        accented ? std::min((state.accentRun - 1.f) * accentStep + accentBase, 4.f) : 1.f;
    // A tied step holds its gate for the whole step while running. Otherwise the gate is high
    // while the fraction is below pulseWidth.
    const float width = (mTie[step] > 0.5f && run != 0.f) ? 1.f : pulseWidth;
    float g = width > at.fraction ? 1.f : 0.f;
    if (run == 0.f) g = std::max(g, trigger); // a stopped sequencer passes the trigger
    if (accentGate) *accentGate = accented ? g : 0.f;
    return gain * mPulse[step] * g;
}

// Two-point band-limited step correction with one sample of delay: an edge
// that fell τ samples before sample i is spread over samples i and i + 1.
void StepSequencer::smoothEdges(EdgeSmoother& sm, float* row, const float* fractions,
                                const float* phaseIncrement, float width)
{
    for (size_t i = 0; i < kN; ++i)
    {
        const float x = row[i];
        const float c = fractions[i];
        const float jump = x - sm.previousInput;
        const bool high = width > c;
        if (jump != 0.f)
        {
            // A falling edge (high before, low now) happened at fraction width, so its distance is
            // c - width; a rising edge happened at fraction 0. Dividing by the phase increment
            // turns that distance into samples, and anything outside [0, 1) counts as 0. Example:
            // increment 0.1 and c 0.05 give tau 0.5, so this sample takes half the jump times
            // 0.25.
            float tau = (!sm.high || high) ? c : c - width;
            const float dp = phaseIncrement[i];
            tau = dp > 0.f ? tau / dp : 0.f;
            if (!(tau >= 0.f && tau < 1.f)) tau = 0.f;
            const float halfJump = jump * 0.5f;
            row[i] = sm.pendingOutput + halfJump * tau * tau;
            sm.pendingOutput = x - halfJump * (1.f - tau) * (1.f - tau);
        }
        else
        {
            row[i] = sm.pendingOutput;
            sm.pendingOutput = x;
        }
        sm.previousInput = x;
        sm.high = high;
    }
}

void StepSequencer::process(const SignalVectorRows<kNumInputs>& inputs,
                            SignalVectorRows<kNumOutputs>& outputs)
{
    // clock phase row
    alignas(16) float phase[kN];
    if (externalClock)
    {
        const float* ext = inputs.row(kExternalPhase);
        for (size_t i = 0; i < kN; ++i)
            phase[i] = ext[i] == ext[i] ? ext[i] : mPreviousClockPhase;
    }
    else
    {
        const float* rate = inputs.row(kClockRate);
        for (size_t i = 0; i < kN; ++i)
        {
            mClockIncrement = 16.f * rate[i];
            const float p = mClockPhase + mClockIncrement;
            // frac(p); below 2 (the usual case) without the float-int round trip in the
            // loop-carried chain
            mClockPhase = (p >= 0.f && p < 2.f) ? (p >= 1.f ? p - 1.f : p) : p - fastFloor(p);
            // A non-finite phase restarts at 0.
            if (!std::isfinite(mClockPhase)) mClockPhase = 0.f;
            phase[i] = mClockPhase;
        }
    }

    // trigger, steps, offset; phase increment and tie rate
    alignas(16) float trigger[kN], steps[kN], offset[kN], increment[kN], tieRate[kN];
    const float* trigIn = inputs.row(kTrigger);
    const float* stepsIn = inputs.row(kNumStepsInput);
    const float* offsetIn = inputs.row(kOffset);
    float prev = mPreviousClockPhase;
    for (size_t i = 0; i < kN; ++i)
    {
        trigger[i] = trigIn[i] > 0.f ? 1.f : 0.f;
        // Steps are truncated to a whole number in [0, 4096], and offsets are held within ±65536.
        steps[i] = static_cast<float>(static_cast<int32_t>(sanitize(stepsIn[i], 0.f, kMaxSteps)));
        offset[i] = sanitize(offsetIn[i], -kMaxOffset, kMaxOffset);
        float d = phase[i] - prev;
        // A negative difference is a clock wrap, so 1 is added. The result is the phase advance
        // per sample, used for tie rates and edge timing.
        if (d < 0.f) d += 1.f;
        increment[i] = d;
        tieRate[i] = d * tieGlideLength;
        prev = phase[i];
    }
    mPreviousClockPhase = phase[kN - 1];

    // mode
    const bool resetOnTrigger = mTriggerMode == kTriggerStart;
    const bool stepOnTrigger = mTriggerMode == kTriggerStep;
    const bool clockEnable = mTriggerMode != kTriggerStep;

    // per sample: clock, then values and gates from the (delayed) positions
    const float vDelay = sanitize(valueDelay, -kMaxSteps, kMaxSteps);
    const float gDelay = sanitize(pulseDelay, -kMaxSteps, kMaxSteps);
    const bool valueDelayed = vDelay != 0.f;
    const bool pulseDelayed = gDelay != 0.f;
    float* gate1 = outputs.row(kGate1);
    float* value1 = outputs.row(kValue1);
    float* gate2 = outputs.row(kGate2);
    float* value2 = outputs.row(kValue2);
    float* accentGate = outputs.row(kAccentGate);
    alignas(16) float fraction1[kN], fraction2[kN];
    constexpr float kInvN = 1.f / static_cast<float>(kN);

    for (size_t i = 0; i < kN; ++i)
    {
        const ClockResult c = advanceClock(phase[i], trigger[i], steps[i], resetOnTrigger,
                                           stepOnTrigger, clockEnable);
        const bool noSteps = steps[i] < 1.f;
        const float vectorFraction = 1.f - static_cast<float>(i + 1) * kInvN;
        const StepIndices at = stepIndices(c.position, offset[i], steps[i]);

        value1[i] = stepValue(at, tieRate[i], vectorFraction, c.run, noSteps);
        value2[i] = valueDelayed
                        ? stepValue(delayedStepIndices(c.position, vDelay, offset[i], steps[i]),
                                    tieRate[i], vectorFraction, c.run, noSteps)
                        : value1[i];

        gate1[i] = stepPulse(mPulseState1, at, trigger[i], c.run, &accentGate[i]);
        const StepIndices atPulse =
            pulseDelayed ? delayedStepIndices(c.position, gDelay, offset[i], steps[i]) : at;
        gate2[i] = stepPulse(mPulseState2, atPulse, trigger[i], c.run, nullptr);
        fraction1[i] = at.fraction;
        fraction2[i] = atPulse.fraction;
    }

    // band-limited gate edges
    smoothEdges(mEdgeSmoother1, gate1, fraction1, increment, pulseWidth);
    smoothEdges(mEdgeSmoother2, gate2, fraction2, increment, pulseWidth);

    // displayed step
    const float o = offset[kN - 1];
    const float k = fastFloor(o);
    // Uses the same formula as stepIndices for the current step, with the last sample's offset and
    // the stored position.
    mCurrentStep = (static_cast<int32_t>(k) + static_cast<int32_t>(fastFloor(o - k + mPosition))) &
                   (kNumSteps - 1);
}

} // namespace kq
