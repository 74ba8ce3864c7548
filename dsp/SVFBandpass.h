#pragma once

// Two-pole state-variable band-pass (see SVFSection for the coefficients).
// setCoefficients, clear, then process one vector. [audio-thread]

#include "dsp/SVFSection.h"

namespace kq
{

struct SVFBandpass : SVFSection
{
    // per sample: t0 = x - ic2; t1 = g0·t0 + g1·ic1; t2 = g2·t0 + g0·ic1;
    // y = ic1 + t1; ic1 += 2·t1; ic2 += 2·t2
    SignalVector process(const SignalVector& in)
    {
        SignalVector out;
        float s1 = ic1, s2 = ic2;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            const float t0 = in[i] - s2;
            const float t1 = g0 * t0 + g1 * s1;
            const float t2 = g2 * t0 + g0 * s1;
            out[i] = s1 + t1;
            s1 += 2.f * t1;
            s2 += 2.f * t2;
        }
        ic1 = s1;
        ic2 = s2;
        return out;
    }
};

} // namespace kq
