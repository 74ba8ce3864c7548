/*
 * Runs a state-variable filter four times per input sample on the same input, with a cubic soft
 * clip on the low-pass state, and crossfades its outputs by a mix row. It reads rows 0 to 3 as
 * input, cutoff, q and mix. The low-pass and band-pass states carry over between calls in mLp and
 * mBp.
 */
#include "dsp/VoiceFilter.h"

#include "dsp/VectorMath.h"

#include <cmath>

float* VoiceFilter::process(float* out, const Inputs& in)
{
    // f = 2·sin(π·cutoff/4) by polynomial, the frequency coefficient at four
    // times the sample rate; d = clamp(1 - 0.95·q, 0, 0.9)
    alignas(16) float f[kq::kFloatsPerDSPVector];
    alignas(16) float d[kq::kFloatsPerDSPVector];
    const float* cutoff = in.row(1);
    const float* q = in.row(2);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        __m128 a = _mm_loadu_ps(cutoff + 4 * g);
        // Cutoff is held within [0.0005, 0.5] before scaling.
        a = _mm_min_ps(_mm_max_ps(a, _mm_set1_ps(0.0005f)), _mm_set1_ps(0.5f));
        a = _mm_mul_ps(a, _mm_set1_ps(0.7853982f));
        const __m128 c = _mm_mul_ps(a, a);
        __m128 p =
            _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.0000021478402f), c), _mm_set1_ps(0.00019264918f));
        p = _mm_add_ps(_mm_set1_ps(0.008308979f), _mm_mul_ps(c, p));
        p = _mm_sub_ps(_mm_mul_ps(c, p), _mm_set1_ps(0.16662437f));
        p = _mm_add_ps(_mm_set1_ps(0.9999794f), _mm_mul_ps(c, p));
        _mm_store_ps(f + 4 * g, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.f), a), p));

        __m128 damp =
            _mm_sub_ps(_mm_set1_ps(1.f), _mm_mul_ps(_mm_set1_ps(0.95f), _mm_loadu_ps(q + 4 * g)));
        // Damping stays in [0, 0.9]: q of 0 or below gives 0.9, and q of 1 or above gives 0.
        damp = _mm_min_ps(_mm_max_ps(damp, _mm_setzero_ps()), _mm_set1_ps(0.9f));
        _mm_store_ps(d + 4 * g, damp);
    }

    const float* x = in.row(0);
    const float* mix = in.row(3);
    float lp = mLp, bp = mBp;
    for (size_t n = 0; n < kq::kFloatsPerDSPVector; ++n)
    {
        const float fn = f[n], dn = d[n], xn = x[n];
        float hp = 0.f;
        for (int pass = 0; pass < 4; ++pass)
        {
            lp += fn * bp;
            lp -= 0.001f * lp * lp * lp; // soft clip x - 0.001·x³
            hp = xn - lp - dn * bp;
            bp += fn * hp;
        }
        const float g = mix[n];
        // Example: mix 1 gives band-pass, -1 gives low-pass, 0 gives the negated high-pass, and
        // 0.5 gives 0.5·bp - 0.5·hp.
        const float sel = g > 0.f ? bp : (g < 0.f ? lp : 0.f);
        // |g|·sel - (1 - |g|)·hp
        out[n] = std::fabs(g) * (sel + hp) - hp;
    }
    mLp = lp;
    mBp = bp;
    return out;
}
