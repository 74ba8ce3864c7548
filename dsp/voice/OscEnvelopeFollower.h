#pragma once

// Conditions a control row: rises at a fast one-pole rate, falls fast while
// the output is at or above the threshold (0.5) and slowly once it is at or
// below 0, with a linear blend between.
// Set samplePeriod, updateCoefficients, then process one vector. [audio-thread]

#include "dsp/signal/SignalVector.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
            out[i] = state = next(in[i], state);
        y = state;
        return out;
    }

    // The state one sample after state with input in.
    float next(float in, float state) const
    {
        const float d = in - state;
        float c = (threshold - state) * slope;
        c = c > 0.f ? (c < 1.f ? c : 1.f) : 0.f;
        const float fall = (1.f - c) * fallFast + c * fallSlow;
        // rate = (fall·(1 - sign) + (sign + 1)·rise)·0.5 with sign = d < 0 ? -1 : 1,
        // written per sign so the predicted branch takes the rate off the state's path
        float rate;
        if (d < 0.f)
            rate = (fall * 2.f + 0.f * rise) * 0.5f;
        else
            rate = (fall * 0.f + 2.f * rise) * 0.5f;
        return state + rate * d;
    }

    // True when process on this vector would output y throughout and keep it:
    // every sample equals in[0] bit for bit and next(in[0], y) is y bit for bit.
    bool settled(const float* in) const
    {
        const __m128i first = _mm_set1_epi32(bits(in[0]));
        __m128i same = _mm_set1_epi32(-1);
        for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
            same = _mm_and_si128(
                same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * g)),
                                      first));
        return _mm_movemask_epi8(same) == 0xFFFF && bits(next(in[0], y)) == bits(y);
    }

private:
    static int32_t bits(float x)
    {
        int32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    }
};
