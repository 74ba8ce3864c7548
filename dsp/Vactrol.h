#pragma once

// Lamp and light-dependent resistor model: a one-pole rise and a
// level-dependent fall, level' = fallFactor·(linearRate·(a - level)
// + quadraticRate·(a² - level²)), solved by backward Euler.
// Owned by LowpassGate, which sets its rates; step once per sample. [audio-thread]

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
};

inline float Vactrol::step(float x)
{
    const float a = x < 0.f ? 0.f : (x < inputLimit ? x : inputLimit);
    const float e = samplePeriod * fallFactor;
    const float F = (quadraticRate * a * a + linearRate * a) * e + level;
    const float g = linearRate * e + 1.f;
    // stable root of the backward-Euler quadratic
    const float fall = 2.f * F / (std::sqrt(4.f * quadraticRate * e * F + g * g) + g);
    if (a > level)
    {
        const float risen = level + (a - level) * riseCoef;
        level = risen > fall ? risen : fall;
    }
    else
    {
        level = fall;
    }
    return level;
}
