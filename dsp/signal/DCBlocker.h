#pragma once

// First-order high-pass that keeps a signal free of lasting DC:
// y[n] = r·(y[n−1] + x[n] − x[n−1]), r = exp(−2π·fc / rate); gain 0 at DC,
// −3 dB at fc. setCutoff (any thread before processing), clear, then process
// per vector [audio-thread].

#include <cmath>

#include "dsp/signal/SignalVector.h"

namespace kq
{

struct DCBlocker
{
    float r{0.f};  // pole radius; 0 passes only the differences
    float x1{0.f}; // last input
    float y1{0.f}; // last output

    // fc and rate in Hz.
    void setCutoff(float fc, float rate)
    {
        r = std::exp(-6.283185307179586f * fc / rate);
    }
    void clear()
    {
        x1 = 0.f;
        y1 = 0.f;
    }

    SignalVector process(const SignalVector& x)
    {
        SignalVector out;
        float xp = x1, y = y1;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            y = r * (y + x[i] - xp);
            xp = x[i];
            out[i] = y;
        }
        x1 = xp;
        y1 = y;
        return out;
    }
};

} // namespace kq
