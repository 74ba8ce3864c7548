/*
 * Implements a ring-buffer delay line with a power-of-two length and linear interpolation, taking
 * a separate delay for each sample.
 */
#include "dsp/OscDelayLine.h"

#include <algorithm>

OscDelayLine::OscDelayLine(size_t minLength)
{
    // 20065 rounds up to 32768, and the mask then wraps indices.
    size_t n = 1;
    while (n < minLength)
        n <<= 1;
    mBuffer.assign(n, 0.f);
    mMask = static_cast<uint32_t>(n - 1);
}

void OscDelayLine::clear()
{
    std::fill(mBuffer.begin(), mBuffer.end(), 0.f);
}

kq::SignalVector OscDelayLine::process(const kq::SignalVector& in,
                                       const kq::SignalVector& delayTimes)
{
    kq::SignalVector out;
    float* buf = mBuffer.data();
    const float maxDelay = static_cast<float>(mMask - 1);
    uint32_t w = mWrite;
    for (size_t n = 0; n < kq::kFloatsPerDSPVector; ++n)
    {
        buf[w] = in[n];
        float t = delayTimes[n];
        // Delays clamp to between 1 and length - 2, so the sample just written is never read. NaN
        // becomes 1.
        t = t >= 1.f ? (t < maxDelay ? t : maxDelay) : 1.f;
        const uint32_t k = static_cast<uint32_t>(t);
        const float frac = t - static_cast<float>(k);
        const float a = buf[(w - k) & mMask];
        const float b = buf[(w - k - 1) & mMask];
        // t = 2.25 reads 2 samples back, moved 25% toward 3 back.
        out[n] = a + (b - a) * frac;
        w = (w + 1) & mMask;
    }
    mWrite = w;
    return out;
}
