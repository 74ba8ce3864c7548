#pragma once

// Polyphase half-band decimator by two: two chains of two first-order
// allpass sections, y = a·(x - yPrev) + xPrev; path A takes the even inputs,
// path B the odd ones, out = (A + B delayed by one output) / 2.
// Construct, reset, then process two oversampled halves per vector. [audio-thread]

#include "dsp/SignalVector.h"

struct HalfBandDecimator
{
    struct Allpass
    {
        float a;
        float x;
        float y;
        float process(float in)
        {
            const float out = a * (in - y) + x;
            x = in;
            y = out;
            return out;
        }
    };

    Allpass a0{0.079866424f, 0.f, 0.f};
    Allpass a1{0.54535365f, 0.f, 0.f};
    Allpass b0{0.28382933f, 0.f, 0.f};
    Allpass b1{0.83441192f, 0.f, 0.f};
    float heldB{0.f}; // last output of path B

    // Memories to zero; coefficients kept.
    void reset()
    {
        a0.x = a0.y = a1.x = a1.y = b0.x = b0.y = b1.x = b1.y = 0.f;
        heldB = 0.f;
    }

    // first and second are 64-sample oversampled halves: out[0..31] from first,
    // out[32..63] from second.
    kq::SignalVector process(const kq::SignalVector& first, const kq::SignalVector& second)
    {
        kq::SignalVector out;
        half(out.data(), first);
        half(out.data() + kq::kFloatsPerDSPVector / 2, second);
        return out;
    }

private:
    void half(float* out, const kq::SignalVector& in)
    {
        for (size_t n = 0; n < kq::kFloatsPerDSPVector / 2; ++n)
        {
            const float pathA = a1.process(a0.process(in[2 * n]));
            out[n] = 0.5f * (pathA + heldB);
            heldB = b1.process(b0.process(in[2 * n + 1]));
        }
    }
};

static_assert(sizeof(HalfBandDecimator) == 13 * sizeof(float));
