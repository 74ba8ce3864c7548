#pragma once

// Lamp and light-dependent resistor model: a one-pole rise and a
// level-dependent fall, level' = fallFactor·(linearRate·(a - level)
// + quadraticRate·(a² - level²)), solved by backward Euler.
// Owned by LowpassGate, which sets its rates; step once per sample. [audio-thread]

#include "dsp/signal/VoiceLanes.h"

#include <cmath>

struct Vactrol
{
    float linearRate{150.f};     // fall term proportional to the difference
    float quadraticRate{1000.f}; // fall term proportional to the difference of squares
    float inputLimit{1.5f};      // largest drive accepted
    float decayOffset{0.05f};    // added to the decay time
    float fallFactor{1.f};       // (1 + decayOffset) / (max(decay, 0) + decayOffset)
    float samplePeriod{1.f / 48000.f};
    float riseCoef{0.f}; // one-pole rise coefficient
    float level{0.f};    // output state

    // Decay 0 gives the fastest fall; negative decay counts as 0.
    void setDecay(float decay);

    // riseCoef = 1 - exp(-2π·hz·samplePeriod), 0 for hz <= 0.
    void setRiseFrequency(float hz);

    // One sample with drive x (limited to 0..inputLimit); returns the new level.
    float step(float x);

    // step on any s with this struct's fields (rates through level) of sample
    // type V: float for one vactrol, kq::LaneFloats for one vactrol per lane.
    template <class S, class V> static V stepOf(S& s, V x);
};

inline float Vactrol::step(float x)
{
    return stepOf(*this, x);
}

template <class S, class V> KQ_LANE_INLINE V Vactrol::stepOf(S& s, V x)
{
    using kq::laneSelect;
    const V a = laneSelect(x < 0.f, V{}, laneSelect(x < s.inputLimit, x, s.inputLimit));
    const V e = s.samplePeriod * s.fallFactor;
    const V F = (s.quadraticRate * a * a + s.linearRate * a) * e + s.level;
    const V g = s.linearRate * e + 1.f;
    // stable root of the backward-Euler quadratic
    const V fall = 2.f * F / (kq::laneSqrt(4.f * s.quadraticRate * e * F + g * g) + g);
    // a rising drive follows the one-pole rise unless the fall is higher
    const V risen = s.level + (a - s.level) * s.riseCoef;
    s.level = laneSelect(a > s.level, laneSelect(risen > fall, risen, fall), fall);
    return s.level;
}
