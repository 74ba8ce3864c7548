#pragma once

// A control value smoothed into signal vectors: a linear ramp of `steps`
// vectors toward each new target, then the exact target.
// Set steps and stepScale together (stepScale = 1 / steps, steps >= 1), then
// call process once per vector. [audio-thread]

#include "dsp/signal/SignalVector.h"

#include <cstdint>

namespace kq
{

struct SignalGlide
{
    SignalVector output; // the last vector produced
    SignalVector step;   // per-vector increment while ramping
    float target{0.f};
    float stepScale{0.03125f}; // 1 / steps
    int32_t steps{32};         // ramp length in vectors
    int32_t countdown{-1};     // vectors left in the ramp; -1 at rest

    void setSteps(int32_t n)
    {
        steps = n < 1 ? 1 : n;
        stepScale = 1.f / static_cast<float>(steps);
    }

    // Next 64 samples of the glide toward x; a NaN x never starts a ramp.
    const SignalVector& process(float x);
};

} // namespace kq
