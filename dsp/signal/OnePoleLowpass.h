#pragma once

// One-pole low-pass: y = a0·x + b1·y per sample. The owner sets a0 and b1.
// [audio-thread]

#include "dsp/signal/SignalVector.h"

namespace kq
{

struct OnePoleLowpass
{
    float a0{0.f}; // input gain
    float b1{0.f}; // feedback
    float y{0.f};  // state

    SignalVector process(const SignalVector& x)
    {
        SignalVector out;
        float s = y;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            s = next(x[i], s);
            out[i] = s;
        }
        y = s;
        return out;
    }

    // The state one sample after s with input x.
    float next(float x, float s) const { return a0 * x + b1 * s; }
};

} // namespace kq
