#include "dsp/voice/OscDelayLine.h"

#include <emmintrin.h>

#include <algorithm>

OscDelayLine::OscDelayLine(size_t minLength)
{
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
    process(out.data(), in.data(), delayTimes.data(), kq::kFloatsPerDSPVector);
    return out;
}

void OscDelayLine::process(float* out, const float* in, const float* delayTimes, size_t count)
{
    float* buf = mBuffer.data();
    const uint32_t mask = mMask;
    const float maxDelay = static_cast<float>(mask - 1);
    uint32_t w = mWrite;
    auto sample = [&](size_t n)
    {
        buf[w] = in[n];
        float t = delayTimes[n];
        t = t >= 1.f ? (t < maxDelay ? t : maxDelay) : 1.f;
        const uint32_t k = static_cast<uint32_t>(t);
        const float frac = t - static_cast<float>(k);
        const float a = buf[(w - k) & mask];
        const float b = buf[(w - k - 1) & mask];
        out[n] = a + (b - a) * frac;
        w = (w + 1) & mask;
    };

    // Four samples at a time: the four writes first, then the reads, which
    // is the same while no read reaches a sample written later in the group
    // (delays up to length - 5) and buf[(w - k - 1) & mask] and the sample
    // after it sit side by side (no wrap between them).
    const __m128 one = _mm_set1_ps(1.f), top = _mm_set1_ps(maxDelay);
    // delays below length - 4 truncate to at most length - 5
    const __m128 batchLimit = _mm_set1_ps(static_cast<float>(mask - 3));
    const __m128i maskV = _mm_set1_epi32(static_cast<int32_t>(mask));
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    size_t n = 0;
    if (mBuffer.size() >= 8) // smaller buffers have no delay to take four at a time
    {
        for (; n + 4 <= count; n += 4)
        {
            __m128 t = _mm_loadu_ps(delayTimes + n);
            const __m128 atLeastOne = _mm_cmpge_ps(t, one);
            t = _mm_or_ps(_mm_and_ps(atLeastOne, t), _mm_andnot_ps(atLeastOne, one));
            const __m128 belowTop = _mm_cmplt_ps(t, top);
            t = _mm_or_ps(_mm_and_ps(belowTop, t), _mm_andnot_ps(belowTop, top));
            const __m128i k = _mm_cvttps_epi32(t);
            // positions w - k of the four samples
            const __m128i newer = _mm_and_si128(
                _mm_sub_epi32(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(w)), step), k),
                maskV);
            const bool batch = _mm_movemask_ps(_mm_cmplt_ps(t, batchLimit)) == 0xF &&
                               _mm_movemask_epi8(_mm_cmpeq_epi32(newer, _mm_setzero_si128())) == 0;
            if (!batch)
            {
                for (size_t i = n; i < n + 4; ++i)
                    sample(i);
                continue;
            }
            for (size_t i = n; i < n + 4; ++i)
            {
                buf[w] = in[i];
                w = (w + 1) & mask;
            }
            alignas(16) int32_t p[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(p), newer);
            // [b, a] of each sample: buf[w - k - 1], buf[w - k]
            auto pair = [buf](int32_t at) {
                return _mm_castsi128_ps(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(buf + at - 1)));
            };
            const __m128 p01 = _mm_movelh_ps(pair(p[0]), pair(p[1]));
            const __m128 p23 = _mm_movelh_ps(pair(p[2]), pair(p[3]));
            const __m128 b = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 a = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 frac = _mm_sub_ps(t, _mm_cvtepi32_ps(k));
            _mm_storeu_ps(out + n, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac)));
        }
    }
    for (; n < count; ++n)
        sample(n);
    mWrite = w;
}

void OscDelayLine::write(const float* in, size_t count)
{
    float* buf = mBuffer.data();
    uint32_t w = mWrite;
    if (count <= mBuffer.size() - w)
    {
        std::copy(in, in + count, buf + w);
        mWrite = static_cast<uint32_t>((w + count) & mMask);
        return;
    }
    for (size_t n = 0; n < count; ++n)
    {
        buf[w] = in[n];
        w = (w + 1) & mMask;
    }
    mWrite = w;
}
