/*
 * Produces one voice slot's nine signal rows for each 64-sample vector. beginVector applies a
 * changed sample rate and draws drift targets. Each applyNoteEvent first writes gate, glided pitch
 * and time up to its event's sample through advanceTo, then changes the note state from there. run
 * writes the rest of the vector and the once-per-vector smoothed rows, and adds bend, tuning and
 * drift to the pitch row.
 */
#include "dsp/events/EventVoice.h"

#include "dsp/signal/SampleCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kq
{

namespace
{

constexpr int64_t kVectorSize = static_cast<int64_t>(kFloatsPerDSPVector);
constexpr uint32_t kDriftSeedPerSlot = 232;

// One step of the linear congruential generator (modulo 2^32).
uint32_t nextRandom(uint32_t s)
{
    return s * 1664525u + 1013904223u;
}

// The float with bits (s >> 9) | 0x3F800000 (in [1, 2)), times 2, minus 3: a value in [-1, 1).
float randomToBipolar(uint32_t s)
{
    const uint32_t bits = (s >> 9) | 0x3F800000u;
    float f;
    static_assert(sizeof f == sizeof bits);
    std::memcpy(&f, &bits, sizeof f);
    return f * 2.f - 3.f;
}

// max(1, int(float(rate × seconds) × (1/64))): a smoother length in vectors.
int32_t smootherSteps(double rate, double seconds)
{
    // Example: rate 48000 and 0.02 s give 960 samples, so 15 vectors; 8 s gives 6000 vectors.
    const float samples = static_cast<float>(rate * seconds);
    return std::max(1, truncateToInt32(samples * (1.f / 64.f)));
}

} // namespace

EventVoice::EventVoice(int32_t slotIndex)
    : driftState(static_cast<uint32_t>(slotIndex) * kDriftSeedPerSlot), index(slotIndex)
{
    fillFloats(rows.row(kVoiceRow), kFloatsPerDSPVector, static_cast<float>(slotIndex - 1));
}

// Glide position, pitch target, glide settings, rate and drift amount are left alone, so a note
// after clear can still glide from the old pitch.
void EventVoice::clear()
{
    samplePosition = 0;
    samplesSinceNoteOn = 0;
    countStep = 0;
    gate = 0.f;
    bend = tuning = mod = controller73 = controller74 = pressure = 0.f;
    pedalHeld = false;
    note = 0;
    channel = 0;
    driftState = static_cast<uint32_t>(index) * kDriftSeedPerSlot;
    for (SignalGlide* g : {&bendSmoother, &tuningSmoother, &modSmoother, &controller73Smoother,
                           &controller74Smoother, &pressureSmoother})
        jump(*g, 0.f);
}

void EventVoice::beginVector()
{
    if (needsRefresh)
    {
        inverseSampleRate = 1.0 / sampleRate;
        glideSamples = truncateToInt32(static_cast<double>(glideTime) * sampleRate);
        // A note that does not glide keeps the single step applyNoteEvent gave it; the new
        // glideSamples takes effect at the next note on that may glide.
        if (!noGlide)
        {
            glideSteps = std::max(1, glideSamples);
            glideStepScale = 1.f / static_cast<float>(glideSteps);
        }
        const int32_t steps = smootherSteps(sampleRate, kSmoothSeconds);
        for (SignalGlide* g : {&bendSmoother, &tuningSmoother, &modSmoother, &controller73Smoother,
                               &controller74Smoother, &pressureSmoother})
            g->setSteps(steps);
        driftSmoother.setSteps(smootherSteps(sampleRate, kDriftSeconds));
        needsRefresh = false;
    }

    driftCounter += static_cast<int32_t>(kVectorSize);
    samplePosition = 0;
    newNote = false;

    // s1 gives the target and s2 the period, which is capped so adding 64 to driftCounter cannot
    // overflow; at 48000 Hz the period lies between 384000 and 768000 samples. driftPeriod starts
    // at 0, so the first vector draws a target.
    if (driftCounter >= driftPeriod)
    {
        const uint32_t s1 = nextRandom(driftState);
        const uint32_t s2 = nextRandom(s1);
        driftState = s2;
        driftCounter = 0;
        driftTarget = randomToBipolar(s1);
        // a new target every 8 to 16 seconds
        driftPeriod = std::min(
            truncateToInt32((std::fabs(randomToBipolar(s2)) + 1.f) * sampleRate * kDriftSeconds),
            std::numeric_limits<int32_t>::max() - static_cast<int32_t>(kVectorSize));
    }
}

void EventVoice::advanceTo(int64_t n)
{
    n = std::min(n, kVectorSize);
    float* pitchRow = rows.row(kPitchRow);
    float* gateRow = rows.row(kGateRow);
    float* timeRow = rows.row(kTimeRow);
    const float rate = static_cast<float>(sampleRate);
    while (samplePosition < n)
    {
        const size_t p = static_cast<size_t>(samplePosition);
        gateRow[p] = gate;
        // A changed pitchTarget restarts the glide from wherever glideCurrent is, even mid-glide;
        // a NaN target leaves the glide running as it was.
        if (pitchTarget != glideTarget && !std::isnan(pitchTarget))
        {
            glideTarget = pitchTarget;
            glideCountdown = glideSteps;
        }
        // Trace with glideSteps 4: the starting sample keeps the old pitch and computes a quarter
        // of the distance, the next three samples add it, and the fifth snaps to the target. With
        // glideSteps 1 the pitch changes one sample after the event.
        if (glideCountdown >= 0)
        {
            if (glideCountdown == 0)
            {
                glideCurrent = glideTarget;
                glideIncrement = 0.f;
                glideCountdown = -1;
            }
            else
            {
                // the first sample of a glide only takes the increment
                const bool starting = glideCountdown == glideSteps;
                --glideCountdown;
                if (starting)
                    glideIncrement = (glideTarget - glideCurrent) * glideStepScale;
                else
                    glideCurrent += glideIncrement;
            }
        }
        pitchRow[p] = glideCurrent;
        // countStep is 0 until the slot's first note, so the time row stays 0 until then; the
        // count rises before it is written, so a note's first sample shows 1/rate.
        samplesSinceNoteOn += countStep;
        timeRow[p] = static_cast<float>(samplesSinceNoteOn) / rate;
        ++samplePosition;
    }
}

float EventVoice::nextGlidePitch() const
{
    // advanceTo's glide step, without writing
    float target = glideTarget;
    int32_t countdown = glideCountdown;
    if (pitchTarget != glideTarget && !std::isnan(pitchTarget))
    {
        target = pitchTarget;
        countdown = glideSteps;
    }
    if (countdown < 0 || countdown == glideSteps) return glideCurrent;
    return countdown == 0 ? target : glideCurrent + glideIncrement;
}

void EventVoice::applyNoteEvent(const NoteEvent& event, int64_t noteNumber, bool glideAllowed,
                                bool restartTime)
{
    // a negative time counts as a huge unsigned one: the end of the vector
    int64_t e =
        std::min<uint32_t>(static_cast<uint32_t>(event.time), static_cast<uint32_t>(kVectorSize));
    switch (event.type)
    {
    case NoteEvent::kNoteOn:
        if (restartTime) samplesSinceNoteOn = 0;
        countStep = 1;
        noGlide = !glideAllowed;
        glideSteps = glideAllowed ? std::max(1, glideSamples) : 1;
        glideStepScale = 1.f / static_cast<float>(glideSteps);
        break;
    // A takeover keeps the previous note's glide settings. At time 5, samples 0..3 keep the old
    // gate, sample 4 gets 0 and the new gate starts at sample 5; at time 0, sample 0 gets 0 and
    // the new note starts at sample 1.
    case NoteEvent::kNoteOnTakeover:
        if (restartTime) samplesSinceNoteOn = 0;
        countStep = 1;
        if (event.time == 0) e = 1;
        advanceTo(e - 1);
        gate = 0.f; // at least one sample of gate 0 between the old note and the new one
        break;
    case NoteEvent::kNoteOffSustained:
        pedalHeld = true;
        advanceTo(e);
        return;
    // note = 0 frees the slot at once, while the gate falls only from the event's sample.
    case NoteEvent::kNoteOff:
        note = 0;
        pedalHeld = false;
        advanceTo(e);
        gate = 0.f;
        return;
    default:
        return;
    }

    advanceTo(e);
    note = noteNumber;
    channel = event.channel;
    pedalHeld = false;
    pitchTarget = event.value;
    newNote = true;
    gate = event.value2;
    tuning = 0.f;
    jump(tuningSmoother, 0.f);
}

void EventVoice::run(float bendRange)
{
    advanceTo(kVectorSize);
    const SignalVector& b = bendSmoother.process(bend);
    const SignalVector& d = driftSmoother.process(driftTarget);
    rows.setRow(kModRow, modSmoother.process(mod));
    rows.setRow(kController73Row, controller73Smoother.process(controller73));
    rows.setRow(kController74Row, controller74Smoother.process(controller74));
    // Zeroing pressure once the gate is 0 or NaN makes the pressure row ease to 0 after a note
    // off.
    if (gate == 0.f || std::isnan(gate)) pressure = 0.f;
    rows.setRow(kPressureRow, pressureSmoother.process(pressure));
    const SignalVector& t = tuningSmoother.process(tuning);

    constexpr float kOneTwelfth = 1.f / 12.f; // 0.0833333358
    float* bendRow = rows.row(kBendRow);
    float* pitchRow = rows.row(kPitchRow);
    // Example: bendRange 24 and a full bend make row 8 equal 2 plus tuning, which is added to
    // every pitch sample; drift adds at most driftAmount × 0.02 either way.
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
    {
        bendRow[i] = b[i] * bendRange * kOneTwelfth + t[i];
        pitchRow[i] += bendRow[i];
        pitchRow[i] += d[i] * driftAmount * 0.02f;
    }
}

} // namespace kq
