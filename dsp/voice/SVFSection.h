#pragma once

// Two-pole trapezoidal state-variable section: three coefficients and two
// integrator states. SVFLowpass and SVFBandpass differ only in the output tap.
// Coefficients for angular frequency w (π · cycles per sample) and damping k:
// s1 = sin w, s2 = sin 2w, n = 1/(k·s2 + 2), g0 = s2·n, g1 = -(2·s1² + k·s2)·n,
// g2 = 2·s1²·n  (equal to g = tan w: g0 = g/(1 + g(g + k)), g1 = g0/g - 1, g2 = g·g0).

#include "dsp/signal/SignalVector.h"

#include <cmath>

namespace kq
{

struct SVFSection
{
    float g0{0.f};
    float g1{0.f};
    float g2{0.f};
    float ic1{0.f};
    float ic2{0.f};

    void setCoefficients(float w, float k)
    {
        const float s1 = std::sin(w);
        const float s2 = std::sin(2.f * w);
        const float n = 1.f / (k * s2 + 2.f);
        g0 = s2 * n;
        g1 = -(2.f * s1 * s1 + k * s2) * n;
        g2 = 2.f * s1 * s1 * n;
    }

    // Integrator states to zero; coefficients kept.
    void clear() { ic1 = ic2 = 0.f; }

    // One vector through the section; tap(s1, t1, s2, t2) picks the output sample.
    // per sample: t0 = x - ic2; t1 = g0·t0 + g1·ic1; t2 = g2·t0 + g0·ic1;
    // ic1 += 2·t1; ic2 += 2·t2
    template <class Tap> SignalVector run(const SignalVector& in, Tap tap)
    {
        SignalVector out;
        float s1 = ic1, s2 = ic2;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            out[i] = step(in[i], s1, s2, tap);
        ic1 = s1;
        ic2 = s2;
        return out;
    }

    // One sample x through integrator states s1, s2 (advanced in place);
    // returns tap(s1, t1, s2, t2) taken before the advance.
    template <class Tap> float step(float x, float& s1, float& s2, Tap tap) const
    {
        const float t0 = x - s2;
        const float t1 = g0 * t0 + g1 * s1;
        const float t2 = g2 * t0 + g0 * s1;
        const float y = tap(s1, t1, s2, t2);
        s1 += 2.f * t1;
        s2 += 2.f * t2;
        return y;
    }
};

} // namespace kq
