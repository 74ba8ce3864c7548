/*
 * Builds, at construction, a set of waveshaping rows and applies them to signals. Chebyshev
 * coefficients are tabulated first. Each row is a truncated square-wave series in acos(x), turned
 * into a plain polynomial in x, sampled evenly over [-1, 1] and scaled to peak at 1. squareShape
 * picks two neighbouring rows from a bandwidth, sends each input sample through each row twice,
 * and blends the two results.
 */
#include "dsp/OscTables.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr size_t kOrders = OscTables::kChebyshevOrders;
}

// Row n holds the x^k coefficients of T_n, built from T_n = 2x·T_(n-1) - T_(n-2). The constant
// term only takes -T_(n-2)'s, since 2x·T_(n-1) has none. Example: T_2 gives c[2][0] = -1 and
// c[2][2] = 2. At k = n the code reads c[n-2][n], which stays 0 from the memset.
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

// Sums amp[n]·T_n into monomial coefficients, then evaluates them by powers of x at each row
// position while tracking the minimum and maximum. order must be below kOrders.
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

    // Row r uses order 2(r + 1), so row 0 keeps only the fundamental and each later row adds the
    // next odd harmonic.
    for (size_t r = 0; r <= OscTables::kLastShapeRow; ++r)
        makeSquareRow(t.chebyshev, amp, t.squareRows + r * OscTables::kRowLength, 2 * (r + 1));
    // The row after the last shape row repeats it, so blending from the last row toward its
    // neighbour leaves the shape unchanged.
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
    // Example: bandwidth 1 gives d = -1, clamped to 0, so row 0 alone. Bandwidth 0.01 gives d =
    // (10 - 1)·0.5 - 1 = 3.5, so rows 3 and 4 are blended half and half.
    float b = bandwidth >= 1e-5f ? bandwidth : 1e-5f;
    b = b < 1.f ? b : 1.f;
    float d = (std::sqrt(1.f / b) - 1.f) * 0.5f - 1.f;
    d = d > 0.f ? (d < 22.f ? d : 22.f) : 0.f;
    const int r = static_cast<int>(d);
    const float frac = d - static_cast<float>(r);
    const float* rowA = squareRows + static_cast<size_t>(r) * kRowLength;
    const float* rowB = rowA + kRowLength;

    // Position in a row, 0..63. NaN and values below -1 read position 0; every
    // index is held inside the row (index 63 reaches the next row's first
    // element, always with weight 0 or the next row's own value). Four samples
    // at a time; only the table reads are scalar.
    auto lookup = [](const float* row, __m128 p, __m128i i)
    {
        alignas(16) int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), i);
        const __m128 lo = _mm_setr_ps(row[k[0]], row[k[1]], row[k[2]], row[k[3]]);
        const __m128 hi = _mm_setr_ps(row[k[0] + 1], row[k[1] + 1], row[k[2] + 1], row[k[3] + 1]);
        return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), _mm_sub_ps(p, _mm_cvtepi32_ps(i))));
    };
    const __m128 scale = _mm_set1_ps(31.5f), one = _mm_set1_ps(1.f);
    auto shapeTwice = [&](const float* row, __m128 p, __m128i i)
    {
        // The first lookup's output becomes a position again and is looked up in the same row, so
        // each sample passes through the shaper twice.
        const __m128 v = lookup(row, p, i);
        // NaN reads position 0
        const __m128 p2 = _mm_min_ps(
            _mm_max_ps(_mm_mul_ps(_mm_add_ps(v, one), scale), _mm_setzero_ps()), _mm_set1_ps(63.f));
        return lookup(row, p2, _mm_cvttps_epi32(p2));
    };

    kq::SignalVector out;
    const __m128 f = _mm_set1_ps(frac);
    const __m128i lastIndex = _mm_set1_epi32(62);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        const __m128 x = in.group(g);
        const __m128 inRange = _mm_cmpge_ps(x, _mm_set1_ps(-1.f));
        const __m128 p =
            _mm_and_ps(inRange, _mm_mul_ps(_mm_add_ps(_mm_min_ps(x, one), one), scale));
        // Capping i at 62 keeps the upper read at i + 1 ≤ 63. At p = 63 the weight p - i is 1, so
        // the result is row[63].
        __m128i i = _mm_cvttps_epi32(p);
        const __m128i over = _mm_cmpgt_epi32(i, lastIndex);
        i = _mm_or_si128(_mm_and_si128(over, lastIndex), _mm_andnot_si128(over, i));
        const __m128 a = shapeTwice(rowA, p, i);
        // rows hold finite values, so a weight of 0 leaves a unchanged
        out.setGroup(g, frac == 0.f
                            ? a
                            : _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(shapeTwice(rowB, p, i), a), f)));
    }
    return out;
}
