#pragma once

// Two-pole state-variable band-pass (see SVFSection for the coefficients).
// setCoefficients, clear, then process one vector. [audio-thread]

#include "dsp/voice/SVFSection.h"

namespace kq
{

struct SVFBandpass : SVFSection
{
    // y = ic1 + t1
    static constexpr auto tap = [](float s1, float t1, float, float) { return s1 + t1; };

    SignalVector process(const SignalVector& in) { return run(in, tap); }
};

} // namespace kq
