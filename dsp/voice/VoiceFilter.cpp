/*
 * Runs a state-variable filter for one voice, or for several voices side by side.
 * filterCoefficients turns each sample's cutoff and q into a frequency coefficient f and a damping
 * d. filterKernel then steps the low-pass and band-pass integrators four times per sample and
 * writes the low-pass/band-pass/high-pass mix. process does this for one filter. processLanes
 * loads each filter's two integrator states into a lane, runs the same kernel template once on
 * LaneFloats, and writes each used lane's states back, so every lane steps the same recurrence as
 * its own process call.
 */
#include "dsp/voice/VoiceFilter.h"

#include "dsp/signal/VectorMath.h"
#include "dsp/signal/VoiceLanes.h"

#include <cmath>

namespace
{

using kq::kFloatsPerDSPVector;

// f = 2·sin(π·cutoff/4) by polynomial, the frequency coefficient at four
// times the sample rate; d = clamp(1 - 0.95·q, 0, 0.9). One value per sample.
void filterCoefficients(const float* cutoff, const float* q, float* f, float* d)
{
    // Four samples per pass. cutoff and q may be unaligned, but f and d are written with aligned
    // stores, so both must be 16-byte aligned.
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        __m128 a = _mm_loadu_ps(cutoff + 4 * g);
        // Cutoff is clamped to 0.0005..0.5; max returns its second operand for NaN, so a NaN
        // cutoff becomes 0.0005. Cutoff 0.5 gives f ≈ 2·sin(π/8) ≈ 0.765.
        a = _mm_min_ps(_mm_max_ps(a, _mm_set1_ps(0.0005f)), _mm_set1_ps(0.5f));
        a = _mm_mul_ps(a, _mm_set1_ps(0.7853982f));
        const __m128 c = _mm_mul_ps(a, a);
        // Horner evaluation in c = a², so that a·p approximates sin(a) over the clamped range.
        __m128 p =
            _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.0000021478402f), c), _mm_set1_ps(0.00019264918f));
        p = _mm_add_ps(_mm_set1_ps(0.008308979f), _mm_mul_ps(c, p));
        p = _mm_sub_ps(_mm_mul_ps(c, p), _mm_set1_ps(0.16662437f));
        p = _mm_add_ps(_mm_set1_ps(0.9999794f), _mm_mul_ps(c, p));
        _mm_store_ps(f + 4 * g, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.f), a), p));

        // q = 0 gives 1, which is clipped to 0.9; q = 1 gives 0.05. A NaN q ends at 0, because max
        // returns the 0.
        __m128 damp =
            _mm_sub_ps(_mm_set1_ps(1.f), _mm_mul_ps(_mm_set1_ps(0.95f), _mm_loadu_ps(q + 4 * g)));
        damp = _mm_min_ps(_mm_max_ps(damp, _mm_setzero_ps()), _mm_set1_ps(0.9f));
        _mm_store_ps(d + 4 * g, damp);
    }
}

// The two overloads let the kernel store one float or one LaneFloats with the same call.
KQ_LANE_INLINE void storeSample(float* out, size_t n, float y)
{
    out[n] = y;
}
KQ_LANE_INLINE void storeSample(const kq::LaneOutRows& out, size_t n, kq::LaneFloats y)
{
    out.store(n, y);
}

// The per-sample recurrence on one vector. V is float (rows are float
// pointers) or kq::LaneFloats (rows are kq::LaneRows / kq::LaneOutRows).
template <class V, class In, class Out>
KQ_LANE_INLINE void filterKernel(V& lpState, V& bpState, In f, In d, In x, In mix, Out out)
{
    // States stay in locals for the whole vector and are written back only after the last sample.
    V lp = lpState, bp = bpState;
    for (size_t n = 0; n < kFloatsPerDSPVector; ++n)
    {
        const V fn = f[n], dn = d[n], xn = x[n];
        V hp{};
        // All four passes use the same fn, dn and xn; the output uses hp and the states from the
        // last pass. Example of the clip: lp = 10 becomes 10 - 1 = 9.
        for (int pass = 0; pass < 4; ++pass)
        {
            lp += fn * bp;
            lp -= 0.001f * lp * lp * lp; // soft clip x - 0.001·x³
            hp = xn - lp - dn * bp;
            bp += fn * hp;
        }
        const V g = mix[n];
        // g > 0 picks bp, g < 0 picks lp, and g = 0 picks zero, leaving -hp. Example: g = 0.5
        // gives 0.5·bp - 0.5·hp, g = 1 gives bp, and g = -1 gives lp.
        const V sel = kq::laneSelect(g > 0.f, bp, kq::laneSelect(g < 0.f, lp, V{}));
        // |g|·sel - (1 - |g|)·hp
        storeSample(out, n, kq::laneAbs(g) * (sel + hp) - hp);
    }
    lpState = lp;
    bpState = bp;
}

} // namespace

float* VoiceFilter::process(float* out, const Inputs& in)
{
    // Aligned, because filterCoefficients stores into these arrays with aligned stores.
    alignas(16) float f[kFloatsPerDSPVector];
    alignas(16) float d[kFloatsPerDSPVector];
    filterCoefficients(in.row(1), in.row(2), f, d);
    // Every row argument must deduce the same In, so the local arrays are passed as const float*,
    // like the rows from in.
    const float* fRow = f;
    const float* dRow = d;
    filterKernel<float>(mLp, mBp, fRow, dRow, in.row(0), in.row(3), out);
    return out;
}

KQ_LANES_TARGETS
void VoiceFilter::processLanes(VoiceFilter* const* filters, const Inputs* const* inputs,
                               float* const* outputs, size_t count)
{
    // Zero filters does nothing; one filter takes the scalar path.
    if (count <= 1)
    {
        if (count == 1) filters[0]->process(outputs[0], *inputs[0]);
        return;
    }

    // Unused lanes run from zero state on zero input and coefficients, which
    // keeps them at exactly zero.
    alignas(16) float f[kq::kVoiceLanes][kFloatsPerDSPVector];
    alignas(16) float d[kq::kVoiceLanes][kFloatsPerDSPVector];
    // Output row for unused lanes; whatever they write there is discarded.
    alignas(16) float scratch[kFloatsPerDSPVector];
    kq::LaneRows fRows, dRows, xRows, mixRows;
    kq::LaneOutRows outRows;
    kq::LaneFloats lp{}, bp{};
    for (size_t l = 0; l < kq::kVoiceLanes; ++l)
    {
        if (l < count)
        {
            const Inputs& in = *inputs[l];
            filterCoefficients(in.row(1), in.row(2), f[l], d[l]);
            fRows.in[l] = f[l];
            dRows.in[l] = d[l];
            xRows.in[l] = in.row(0);
            mixRows.in[l] = in.row(3);
            outRows.out[l] = outputs[l];
            lp[l] = filters[l]->mLp;
            bp[l] = filters[l]->mBp;
        }
        else
        {
            // Unused lanes take kZeroLaneRow directly as f and d, without filterCoefficients and
            // its clamps.
            fRows.in[l] = dRows.in[l] = xRows.in[l] = mixRows.in[l] = kq::kZeroLaneRow;
            outRows.out[l] = scratch;
        }
    }

    // One kernel call steps all kVoiceLanes lanes for the whole vector.
    filterKernel<kq::LaneFloats>(lp, bp, fRows, dRows, xRows, mixRows, outRows);

    // Only the first count lanes' states are written back; unused lanes' states are dropped.
    for (size_t l = 0; l < count; ++l)
    {
        filters[l]->mLp = lp[l];
        filters[l]->mBp = bp[l];
    }
}
