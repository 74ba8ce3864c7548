#pragma once

// The per-parameter modulator of one MeterParamTable parameter: its own
// setting plus a ramped MIDI-learn offset ("learn/input" × "learn/amount") and
// a per-parameter LFO (five shapes, free-running or locked to the host beat),
// clamped to the normalized range and projected to the real value.
// Built once by the engine; process once per vector. [audio-thread]

#include <cstdint>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "dsp/events/HostSyncClock.h"
#include "dsp/signal/SignalVector.h"

class ParamModulator
{
public:
    // Empty: no path; process gives the projection of 0 of no parameter.
    ParamModulator() = default;
    explicit ParamModulator(const kq::Path& parameterPath);

    // Where process reads its inputs: the value slots of the tree (a shared empty
    // value for an absent path) and the parameter's projection. Valid while the
    // tree is not restructured; values written into existing nodes are seen.
    struct Sources
    {
        const kq::Value* shape;
        const kq::Value* rate;
        const kq::Value* ratio;
        const kq::Value* amount;
        const kq::Value* sync;
        const kq::Value* learnInput;
        const kq::Value* learnAmount;
        const kq::Value* normalized; // the parameter's normalized value
        const kq::ParameterProjection* projection;
    };
    Sources bind(const kq::ParameterTree& tree) const;

    // The parameter's modulated real value for this vector; rampLength in
    // vectors (>= 1). Reads the tree's values and projections only.
    float process(const kq::ParameterTree& tree, const kq::HostSyncClock& clock,
                  float inverseSampleRate, int rampLength);
    // Same with the clock's three readings given directly.
    float process(const kq::ParameterTree& tree, double position, double increment, bool playing,
                  float inverseSampleRate, int rampLength);
    // Same from bound sources: no path lookups.
    float process(const Sources& sources, double position, double increment, bool playing,
                  float inverseSampleRate, int rampLength);

    // Shape value in [0, 1] at phase x of cycle n: 1 ramp, 2 square, 3 triangle,
    // 4 glided random steps, anything else sine.
    float shapeValue(float x, int shape, int64_t cycle) const;

    // The host-locked phase of each sample of this vector (zeros, and unlocked,
    // while the host is not playing).
    kq::SignalVector syncPhaseRow(double position, double increment, bool playing, float ratio,
                                  float inverseSampleRate);

    kq::Path parameterPath;
    kq::Path lfoShapePath;
    kq::Path lfoRatePath;
    kq::Path lfoRatioPath;
    kq::Path lfoAmountPath;
    kq::Path lfoSyncPath;
    kq::Path learnInputPath;
    kq::Path learnAmountPath;
    kq::Path meterPath;

    float syncPhase{-1.f};       // host-locked phase in cycles; -1 not locked
    double expectedPosition{0.}; // host beats at which the next vector should start
    int64_t syncedCycle{0};      // whole cycles at the end of the last playing vector
    float freePhase{0.f};        // [0, 1)
    int64_t freeCycles{0};
    uint64_t randomBase{0};

    float rampCurrent{0.f};
    float rampTarget{0.f};
    float rampIncrement{0.f};
    int32_t rampCountdown{0};
};

// The random level in [-1, 1) of a cycle of the shape-4 LFO of a modulator
// with the given random base.
float paramModulatorRandomLevel(uint64_t randomBase, int64_t cycle);
