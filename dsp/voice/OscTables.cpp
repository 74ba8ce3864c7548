#include "dsp/voice/OscTables.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr size_t kOrders = OscTables::kChebyshevOrders;

// squareShape for one bandwidth.
class Shaper
{
public:
    Shaper(const OscTables& t, float bandwidth)
    {
        float b = bandwidth >= 1e-5f ? bandwidth : 1e-5f;
        b = b < 1.f ? b : 1.f;
        float d = (std::sqrt(1.f / b) - 1.f) * 0.5f - 1.f;
        d = d > 0.f ? (d < 22.f ? d : 22.f) : 0.f;
        const int r = static_cast<int>(d);
        mFrac = d - static_cast<float>(r);
        mRowA = t.squareRows + static_cast<size_t>(r) * OscTables::kRowLength;
        mRowB = mRowA + OscTables::kRowLength;
    }

    // groups · 4 samples (16-byte aligned; out may be in; at most a vector) in
    // two passes, the first lookups of every group, then the second ones, so
    // that the long lookup chains of neighbouring groups overlap.
    void run(float* out, const float* in, size_t groups) const
    {
        alignas(16) float va[kq::kFloatsPerDSPVector], vb[kq::kFloatsPerDSPVector];
        // rows hold finite values, so a weight of 0 leaves row A's value unchanged
        const bool twoRows = mFrac != 0.f;
        for (size_t g = 0; g < groups; ++g)
        {
            const __m128 x = _mm_load_ps(in + 4 * g);
            const __m128i i = firstIndex(x);
            const __m128 p = firstPosition(x);
            _mm_store_ps(va + 4 * g, lookup(mRowA, p, i));
            if (twoRows) _mm_store_ps(vb + 4 * g, lookup(mRowB, p, i));
        }
        for (size_t g = 0; g < groups; ++g)
        {
            const __m128 a = lookupAgain(mRowA, _mm_load_ps(va + 4 * g));
            _mm_store_ps(out + 4 * g,
                         twoRows ? blend(a, lookupAgain(mRowB, _mm_load_ps(vb + 4 * g))) : a);
        }
    }

private:
    // Position in a row, 0..63. NaN and values below -1 read position 0; every
    // index is held inside the row (index 63 reaches the next row's first
    // element, always with weight 0 or the next row's own value).
    static __m128 firstPosition(__m128 x)
    {
        const __m128 one = _mm_set1_ps(1.f);
        const __m128 inRange = _mm_cmpge_ps(x, _mm_set1_ps(-1.f));
        return _mm_and_ps(inRange,
                          _mm_mul_ps(_mm_add_ps(_mm_min_ps(x, one), one), _mm_set1_ps(31.5f)));
    }
    static __m128i firstIndex(__m128 x)
    {
        const __m128i i = _mm_cvttps_epi32(firstPosition(x));
        const __m128i lastIndex = _mm_set1_epi32(62);
        const __m128i over = _mm_cmpgt_epi32(i, lastIndex);
        return _mm_or_si128(_mm_and_si128(over, lastIndex), _mm_andnot_si128(over, i));
    }

    // Linear interpolation at positions p from indices i. Only the table reads
    // are scalar: row[k] and row[k + 1] in one 8-byte load.
    static __m128 lookup(const float* row, __m128 p, __m128i i)
    {
        alignas(16) int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), i);
        auto pairs = [row](int32_t a, int32_t b)
        {
            const __m128 lo =
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + a)));
            return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(row + b));
        };
        const __m128 p01 = pairs(k[0], k[1]), p23 = pairs(k[2], k[3]);
        const __m128 lo = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 hi = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), _mm_sub_ps(p, _mm_cvtepi32_ps(i))));
    }

    // The row read at the position of a value v it returned; NaN reads position 0.
    static __m128 lookupAgain(const float* row, __m128 v)
    {
        const __m128 p =
            _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(v, _mm_set1_ps(1.f)), _mm_set1_ps(31.5f)),
                                  _mm_setzero_ps()),
                       _mm_set1_ps(63.f));
        return lookup(row, p, _mm_cvttps_epi32(p));
    }

    __m128 blend(__m128 a, __m128 b) const
    {
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(mFrac)));
    }

    const float* mRowA;
    const float* mRowB;
    float mFrac;
};
} // namespace

void makeChebyshevTable(double (&c)[kOrders][kOrders])
{
    std::memset(c, 0, sizeof c);
    c[0][0] = 1.0;
    c[1][1] = 1.0;
    for (size_t n = 2; n < kOrders; ++n)
    {
        c[n][0] = -c[n - 2][0];
        for (size_t k = 1; k <= n; ++k)
            c[n][k] = 2.0 * c[n - 1][k - 1] - c[n - 2][k];
    }
}

void makeSquareRow(const double (&c)[kOrders][kOrders], const double (&amp)[kOrders], float* row,
                   size_t order)
{
    double poly[kOrders] = {};
    for (size_t k = 0; k <= order; ++k)
        for (size_t n = 0; n <= order; ++n)
            poly[k] += amp[n] * c[n][k];

    double v[OscTables::kRowLength];
    double lo = 0.0, hi = 0.0;
    for (size_t m = 0; m < OscTables::kRowLength; ++m)
    {
        const double x = static_cast<double>(m) * 0.031746031746031744 - 1.0;
        double sum = 0.0, power = 1.0;
        for (size_t k = 0; k <= order; ++k)
        {
            sum += poly[k] * power;
            power *= x;
        }
        v[m] = sum;
        if (m == 0 || sum < lo) lo = sum;
        if (m == 0 || sum > hi) hi = sum;
    }
    // maps [lo, hi] onto [-1, 1]; the rows are odd, so this is 1 / hi
    const double scale = 2.0 / (hi - lo) - (2.0 * lo / (hi - lo) + 1.0);
    for (size_t m = 0; m < OscTables::kRowLength; ++m)
        row[m] = static_cast<float>(v[m]) * static_cast<float>(scale);
}

void makeSquareTables(OscTables& t)
{
    std::memset(t.squareRows, 0, sizeof t.squareRows);
    makeChebyshevTable(t.chebyshev);

    // square wave in theta = acos(x): odd harmonics 1, -1/3, 1/5, -1/7, ...
    double amp[kOrders] = {};
    for (size_t n = 1; n < kOrders; n += 2)
        amp[n] = (((n - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / static_cast<double>(n);

    for (size_t r = 0; r <= OscTables::kLastShapeRow; ++r)
        makeSquareRow(t.chebyshev, amp, t.squareRows + r * OscTables::kRowLength, 2 * (r + 1));
    std::memcpy(t.squareRows + (OscTables::kLastShapeRow + 1) * OscTables::kRowLength,
                t.squareRows + OscTables::kLastShapeRow * OscTables::kRowLength,
                OscTables::kRowLength * sizeof(float));
}

OscTables::OscTables()
{
    std::memset(chebyshev, 0, sizeof chebyshev);
    makeSquareTables(*this);
}

kq::SignalVector OscTables::squareShape(const kq::SignalVector& in, float bandwidth) const
{
    kq::SignalVector out = in;
    Shaper(*this, bandwidth).run(out.data(), out.data(), kq::kSIMDVectorsPerDSPVector);
    return out;
}

void OscTables::squareShape(float* out, const float* in, float bandwidth, size_t groups) const
{
    Shaper(*this, bandwidth).run(out, in, groups);
}
