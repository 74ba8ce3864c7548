#pragma once

// Conditions a control row: rises at a fast one-pole rate, falls fast while
// the output is at or above the threshold (0.5) and slowly once it is at or
// below 0, with a linear blend between.
// Set samplePeriod, updateCoefficients, then process one vector. [audio-thread]

#include "dsp/SignalVector.h"

#include <cmath>

struct OscEnvelopeFollower
{
    float timeScale{1.f};
    float samplePeriod{0.f}; // 1 / sample rate
    float rise{0.f};
    float fallFast{0.f};
    float fallSlow{0.f};
    float threshold{0.f};
    float slope{0.f};
    float y{0.f}; // output state

    // With s = timeScale = 1: time constants 0.2 ms (rise), 10.5 ms and 1.05 s (falls).
    void updateCoefficients()
    {
        constexpr float kTwoPi = 6.283185307179586f;
        const float s = timeScale, p = samplePeriod;
        rise = std::sin(kTwoPi * (0.16f / ((s + 1.f) * 1e-4f)) * p);
        fallFast = std::sin(kTwoPi * (0.16f / (0.01f * s + 0.0005f)) * p);
        fallSlow = std::sin(kTwoPi * (0.16f / (s + 0.05f)) * p);
        threshold = 0.5f;
        slope = 2.f;
    }

    // per sample: d = in - y; c = clamp((threshold - y)·slope, 0, 1);
    // rate = d < 0 ? (1 - c)·fallFast + c·fallSlow : rise; y += rate·d
    kq::SignalVector process(const kq::SignalVector& in)
    {
        kq::SignalVector out;
        float state = y;
        for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
        {
            const float d = in[i] - state;
            const float sign = d < 0.f ? -1.f : 1.f;
            float c = (threshold - state) * slope;
            c = c > 0.f ? (c < 1.f ? c : 1.f) : 0.f;
            const float rate =
                (((1.f - c) * fallFast + c * fallSlow) * (1.f - sign) + (sign + 1.f) * rise) * 0.5f;
            state += rate * d;
            out[i] = state;
        }
        y = state;
        return out;
    }
};
