#pragma once

// Sample-wise math on signal vectors, four lanes at a time. Sine, cosine and
// power of two follow the single-precision Cephes methods and are branch-free;
// sine and cosine are meaningful while |x|·4/π fits in an int32.

#include "core/values/Interval.h"
#include "dsp/signal/SignalVector.h"

#include <cstdint>

namespace kq
{

namespace lanes
{
inline __m128 absMask()
{
    return _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
}
inline __m128 signMask()
{
    return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
}
inline __m128 select(__m128 mask, __m128 ifTrue, __m128 ifFalse)
{
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

// Shared tail of sine and cosine: reduced argument and both polynomials.
// j is the octant after the even rounding (and, for the cosine, minus 2);
// signBits holds the result's sign in bit 31.
inline __m128 sinCosTail(__m128 a, __m128 y, __m128i j, __m128 signBits)
{
    const __m128i polyMask =
        _mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_setzero_si128());
    // a - y·π/4 in three parts
    a = _mm_add_ps(a, _mm_mul_ps(y, _mm_set1_ps(-0.78515625f)));
    a = _mm_add_ps(a, _mm_mul_ps(y, _mm_set1_ps(-2.4187564849853515625e-4f)));
    a = _mm_add_ps(a, _mm_mul_ps(y, _mm_set1_ps(-3.77489497744594108e-8f)));
    const __m128 z = _mm_mul_ps(a, a);

    // cosine polynomial on [-π/4, π/4]
    __m128 c = _mm_set1_ps(2.443315711809948e-5f);
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(-1.388731625493765e-3f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.166664568298827e-2f));
    c = _mm_mul_ps(_mm_mul_ps(c, z), z);
    c = _mm_sub_ps(c, _mm_mul_ps(z, _mm_set1_ps(0.5f)));
    c = _mm_add_ps(c, _mm_set1_ps(1.f));

    // sine polynomial on [-π/4, π/4]
    __m128 s = _mm_set1_ps(-1.9515295891e-4f);
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(8.3321608736e-3f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.6666654611e-1f));
    s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), a), a);

    const __m128 r = select(_mm_castsi128_ps(polyMask), s, c);
    return _mm_xor_ps(r, signBits);
}

// sin(x), x in radians.
inline __m128 sin(__m128 x)
{
    const __m128 a = _mm_and_ps(x, absMask());
    __m128 signBits = _mm_and_ps(x, signMask());
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(a, _mm_set1_ps(1.27323954473516f)));
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(j);
    const __m128i swap = _mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29);
    signBits = _mm_xor_ps(signBits, _mm_castsi128_ps(swap));
    return sinCosTail(a, y, j, signBits);
}

// cos(x), x in radians.
inline __m128 cos(__m128 x)
{
    const __m128 a = _mm_and_ps(x, absMask());
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(a, _mm_set1_ps(1.27323954473516f)));
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(j);
    j = _mm_sub_epi32(j, _mm_set1_epi32(2));
    const __m128i signBits = _mm_slli_epi32(_mm_andnot_si128(j, _mm_set1_epi32(4)), 29);
    return sinCosTail(a, y, j, _mm_castsi128_ps(signBits));
}

// e^x for x limited to ±88.3762626647949 (a NaN lane gives the upper limit).
inline __m128 exp(__m128 x)
{
    x = _mm_min_ps(x, _mm_set1_ps(88.3762626647949f));
    x = _mm_max_ps(x, _mm_set1_ps(-88.3762626647949f));
    // n = floor(x·log2(e) + 0.5)
    __m128 fx = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f)), _mm_set1_ps(0.5f));
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
    const __m128 roundedUp = _mm_and_ps(_mm_cmpgt_ps(t, fx), _mm_set1_ps(1.f));
    fx = _mm_sub_ps(t, roundedUp);
    x = _mm_sub_ps(x, _mm_mul_ps(fx, _mm_set1_ps(0.693359375f)));
    x = _mm_sub_ps(x, _mm_mul_ps(fx, _mm_set1_ps(-2.12194440e-4f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 p = _mm_set1_ps(1.9875691500e-4f);
    p = _mm_add_ps(_mm_mul_ps(p, x), _mm_set1_ps(1.3981999507e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, x), _mm_set1_ps(8.3334519073e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, x), _mm_set1_ps(4.1665795894e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, x), _mm_set1_ps(1.6666665459e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, x), _mm_set1_ps(5.0000001201e-1f));
    p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, z), x), _mm_set1_ps(1.f));
    // 2^n as the float with exponent field n + 127
    const __m128i n = _mm_add_epi32(_mm_cvttps_epi32(fx), _mm_set1_epi32(127));
    return _mm_mul_ps(p, _mm_castsi128_ps(_mm_slli_epi32(n, 23)));
}

// 2^x, computed as e^(x · 0.6931472).
inline __m128 exp2(__m128 x)
{
    return exp(_mm_mul_ps(x, _mm_set1_ps(0.6931472f)));
}

// Fixed-point phase increments of four lanes: x·2^32 in double, rounded half away from
// zero, truncated to int32. Returns false and writes nothing when any lane is NaN or its
// rounded value lies outside ±(2^31 - 1); the caller then takes its scalar path.
inline bool roundedPhaseIncrements(__m128 x, uint32_t* out)
{
    const __m128d scale = _mm_set1_pd(4294967296.0), half = _mm_set1_pd(0.5);
    const __m128d limit = _mm_set1_pd(2147483647.0);
    const __m128d sign =
        _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(0x8000000000000000ull)));
    const __m128d absD = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128d v0 = _mm_mul_pd(_mm_cvtps_pd(x), scale);
    const __m128d v1 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), scale);
    const __m128d r0 = _mm_add_pd(v0, _mm_or_pd(half, _mm_and_pd(v0, sign)));
    const __m128d r1 = _mm_add_pd(v1, _mm_or_pd(half, _mm_and_pd(v1, sign)));
    const __m128d inRange = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(r0, absD), limit),
                                       _mm_cmplt_pd(_mm_and_pd(r1, absD), limit));
    if (_mm_movemask_pd(inRange) != 3) return false;
    const __m128i n = _mm_unpacklo_epi64(_mm_cvttpd_epi32(r0), _mm_cvttpd_epi32(r1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), n);
    return true;
}
} // namespace lanes

inline SignalVector vectorMax(const SignalVector& a, const SignalVector& b)
{
    return SignalVector::map(a, b, [](__m128 x, __m128 y) { return _mm_max_ps(x, y); });
}

inline SignalVector vectorMin(const SignalVector& a, const SignalVector& b)
{
    return SignalVector::map(a, b, [](__m128 x, __m128 y) { return _mm_min_ps(x, y); });
}

// min(max(x, lo), hi), sample by sample.
inline SignalVector vectorClamp(const SignalVector& x, const SignalVector& lo,
                                const SignalVector& hi)
{
    SignalVector r;
    for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
        r.setGroup(g, _mm_min_ps(_mm_max_ps(x.group(g), lo.group(g)), hi.group(g)));
    return r;
}

namespace lanes
{
// Smallest and largest sample of x.
inline void minMax(const SignalVector& x, float& smallest, float& largest)
{
    __m128 hi = x.group(0);
    __m128 lo = hi;
    for (size_t g = 1; g < kSIMDVectorsPerDSPVector; ++g)
    {
        hi = _mm_max_ps(hi, x.group(g));
        lo = _mm_min_ps(lo, x.group(g));
    }
    alignas(16) float h[4], l[4];
    _mm_store_ps(h, hi);
    _mm_store_ps(l, lo);
    largest = h[0];
    smallest = l[0];
    for (int i = 1; i < 4; ++i)
    {
        largest = largest > h[i] ? largest : h[i];
        smallest = smallest < l[i] ? smallest : l[i];
    }
}
} // namespace lanes

// {smallest sample · factor, largest sample · factor}.
inline Interval vectorMinMax(const SignalVector& x, float factor = 1.f)
{
    float smallest, largest;
    lanes::minMax(x, smallest, largest);
    return Interval{smallest * factor, largest * factor};
}

// True when no sample of the vector at p is infinite or NaN: x·0 is 0 exactly
// for every finite x.
inline bool vectorIsFinite(const float* p)
{
    const __m128 zero = _mm_setzero_ps();
    __m128 sum = zero;
    for (size_t i = 0; i < kFloatsPerDSPVector; i += 4)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(p + i), zero));
    return _mm_movemask_ps(_mm_cmpord_ps(sum, sum)) == 0xF;
}
inline bool vectorIsFinite(const SignalVector& x)
{
    return vectorIsFinite(x.data());
}

// The larger of |largest sample| and |smallest sample|.
inline float vectorMaxAbs(const SignalVector& x)
{
    float smallest, largest;
    lanes::minMax(x, smallest, largest);
    const float a = largest < 0.f ? -largest : largest;
    const float b = smallest < 0.f ? -smallest : smallest;
    return a > b ? a : b;
}

inline SignalVector vectorSin(const SignalVector& x)
{
    return SignalVector::map(x, [](__m128 v) { return lanes::sin(v); });
}
inline SignalVector vectorCos(const SignalVector& x)
{
    return SignalVector::map(x, [](__m128 v) { return lanes::cos(v); });
}
inline SignalVector vectorExp2(const SignalVector& x)
{
    return SignalVector::map(x, [](__m128 v) { return lanes::exp2(v); });
}

} // namespace kq
