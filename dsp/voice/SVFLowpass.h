#pragma once

// Two-pole state-variable low-pass (see SVFSection for the coefficients).
// setCoefficients, clear, then process one vector. [audio-thread]

#include "dsp/voice/SVFSection.h"

namespace kq
{

struct SVFLowpass : SVFSection
{
    // y = ic2 + t2
    static constexpr auto tap = [](float, float, float s2, float t2) { return s2 + t2; };

    SignalVector process(const SignalVector& in) { return run(in, tap); }
};

} // namespace kq
