#pragma once

// White noise in [-1, 1) from a 32-bit linear congruential generator:
// state = state·1664525 + 1013904223; sample = float(1.mantissa from state >> 9)·2 - 3.
// [audio-thread]

#include "dsp/signal/SignalVector.h"

#include <cstdint>
#include <cstring>

namespace kq
{

struct NoiseGenerator
{
    uint32_t state{0};

    void reset(uint32_t seed = 0) { state = seed; }

    float nextSample()
    {
        state = state * 1664525u + 1013904223u;
        const uint32_t bits = (state >> 9) | 0x3F800000u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f * 2.f - 3.f;
    }

    SignalVector process()
    {
        SignalVector out;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            out[i] = nextSample();
        return out;
    }
};

} // namespace kq
