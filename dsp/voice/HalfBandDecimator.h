#pragma once

// Polyphase half-band decimator by two: two chains of two first-order
// allpass sections, y = a·(x - yPrev) + xPrev; path A takes the even inputs,
// path B the odd ones, out = (A + B delayed by one output) / 2.
// Construct, reset, then process two oversampled halves per vector. [audio-thread]

#include "dsp/signal/SignalVector.h"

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

    // Two decimators p and q side by side: their four allpass paths run in the
    // lanes of one register (p path A, p path B, q path A, q path B). Load,
    // step once per output sample, store, then finish the outputs.
    class Pair
    {
    public:
        Pair(HalfBandDecimator& p, HalfBandDecimator& q)
            : mP(p), mQ(q), c0(_mm_setr_ps(p.a0.a, p.b0.a, q.a0.a, q.b0.a)),
              c1(_mm_setr_ps(p.a1.a, p.b1.a, q.a1.a, q.b1.a)),
              x0(_mm_setr_ps(p.a0.x, p.b0.x, q.a0.x, q.b0.x)),
              y0(_mm_setr_ps(p.a0.y, p.b0.y, q.a0.y, q.b0.y)),
              x1(_mm_setr_ps(p.a1.x, p.b1.x, q.a1.x, q.b1.x)),
              y1(_mm_setr_ps(p.a1.y, p.b1.y, q.a1.y, q.b1.y))
        {
        }

        // in: p's even and odd input, then q's; returns the four path outputs.
        __m128 step(__m128 in)
        {
            const __m128 v0 = _mm_add_ps(_mm_mul_ps(c0, _mm_sub_ps(in, y0)), x0);
            x0 = in;
            y0 = v0;
            const __m128 v1 = _mm_add_ps(_mm_mul_ps(c1, _mm_sub_ps(v0, y1)), x1);
            x1 = v0;
            y1 = v1;
            return v1;
        }

        // Writes the allpass memories back, then out[n] = (A[n] + B[n - 1]) / 2
        // for both decimators from the 64 step results in paths.
        void finish(const __m128* paths, float* pOut, float* qOut)
        {
            storeLanes(x0, &Allpass::x, mP.a0, mP.b0, mQ.a0, mQ.b0);
            storeLanes(y0, &Allpass::y, mP.a0, mP.b0, mQ.a0, mQ.b0);
            storeLanes(x1, &Allpass::x, mP.a1, mP.b1, mQ.a1, mQ.b1);
            storeLanes(y1, &Allpass::y, mP.a1, mP.b1, mQ.a1, mQ.b1);
            __m128 heldP = _mm_set1_ps(mP.heldB), heldQ = _mm_set1_ps(mQ.heldB);
            const __m128 half = _mm_set1_ps(0.5f);
            for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
            {
                __m128 pa = paths[4 * g], pb = paths[4 * g + 1], qa = paths[4 * g + 2],
                       qb = paths[4 * g + 3];
                _MM_TRANSPOSE4_PS(pa, pb, qa, qb); // each now holds one path over four samples
                // B[n - 1]: lane 0 from the previous group
                const __m128 pbRot = _mm_shuffle_ps(pb, pb, _MM_SHUFFLE(2, 1, 0, 3));
                const __m128 qbRot = _mm_shuffle_ps(qb, qb, _MM_SHUFFLE(2, 1, 0, 3));
                _mm_store_ps(pOut + 4 * g,
                             _mm_mul_ps(half, _mm_add_ps(pa, _mm_move_ss(pbRot, heldP))));
                _mm_store_ps(qOut + 4 * g,
                             _mm_mul_ps(half, _mm_add_ps(qa, _mm_move_ss(qbRot, heldQ))));
                heldP = pbRot;
                heldQ = qbRot;
            }
            mP.heldB = _mm_cvtss_f32(heldP);
            mQ.heldB = _mm_cvtss_f32(heldQ);
        }

    private:
        static void storeLanes(__m128 v, float Allpass::*m, Allpass& l0, Allpass& l1, Allpass& l2,
                               Allpass& l3)
        {
            alignas(16) float f[4];
            _mm_store_ps(f, v);
            l0.*m = f[0];
            l1.*m = f[1];
            l2.*m = f[2];
            l3.*m = f[3];
        }

        HalfBandDecimator& mP;
        HalfBandDecimator& mQ;
        const __m128 c0, c1;
        __m128 x0, y0, x1, y1;
    };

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
