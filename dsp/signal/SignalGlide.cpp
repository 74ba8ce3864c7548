/*
 * Advances the glide by one vector: a new finite target restarts the countdown, the first ramp
 * vector interpolates from the previous last sample, later ones add the step, and the final one
 * lands exactly on the target.
 */
#include "dsp/signal/SignalGlide.h"

namespace kq
{

const SignalVector& SignalGlide::process(float x)
{
    // x == x is false only for NaN.
    if (x != target && x == x)
    {
        target = x;
        countdown = steps;
    }
    if (countdown >= 0)
    {
        if (countdown == steps)
        {
            const float last = output[kFloatsPerDSPVector - 1];
            const float d = (target - last) * stepScale;
            step.fill(d);
            constexpr float kInvSize = 1.f / static_cast<float>(kFloatsPerDSPVector);
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
                output[i] = last + d * (static_cast<float>(i + 1) * kInvSize);
        }
        else if (countdown > 0)
        {
            output += step;
        }
        else
        {
            output.fill(target);
            step.fill(0.f);
        }
        --countdown;
    }
    return output;
}

} // namespace kq
