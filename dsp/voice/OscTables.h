#pragma once

// Process-wide shaping tables of the complex oscillator: Chebyshev polynomial
// coefficients and the band-limited square-shaping rows read by squareShape.
// Built once (ComplexOscillator::sharedTables), read-only afterwards.
// [thread-safe] once built.

#include "dsp/signal/SignalVector.h"

#include <cstddef>

struct OscTables
{
    static constexpr size_t kChebyshevOrders = 49; // T_0 .. T_48
    static constexpr size_t kRowLength = 64;       // samples of x over [-1, 1]
    static constexpr size_t kSquareRows = 25;      // 23 orders, a copy of the last, a zero row
    static constexpr size_t kLastShapeRow = 22;    // highest row a lookup starts from

    // chebyshev[n][k]: coefficient of x^k in T_n(x)
    double chebyshev[kChebyshevOrders][kChebyshevOrders];
    // row r (0..22): odd harmonics up to order 2(r + 1) of a square wave in acos(x),
    // scaled to peak 1; row 23 = row 22; row 24 zero
    float squareRows[kSquareRows * kRowLength];

    // Zeroes and fills both tables.
    OscTables();

    // Band-limited squaring of every sample of in. bandwidth (cycles per sample,
    // one value for the vector) picks the number of harmonics: at or above 1/9
    // the identity row alone, at or below 1/47² all of them. Inputs outside
    // [-1, 1] read the end values; NaN reads the value at -1.
    kq::SignalVector squareShape(const kq::SignalVector& in, float bandwidth) const;
    // The same on groups · 4 floats, 16-byte aligned (at most a vector; out may be in).
    void squareShape(float* out, const float* in, float bandwidth,
                     size_t groups = kq::kSIMDVectorsPerDSPVector) const;
};

// c[0][0] = 1, c[1][1] = 1; c[n][0] = -c[n-2][0], c[n][k] = 2·c[n-1][k-1] - c[n-2][k].
void makeChebyshevTable(
    double (&chebyshev)[OscTables::kChebyshevOrders][OscTables::kChebyshevOrders]);

// One square row of order N: poly = Σ amp[n]·T_n, sampled at x_m = m·2/63 - 1
// in double and scaled so its peak is 1.
void makeSquareRow(
    const double (&chebyshev)[OscTables::kChebyshevOrders][OscTables::kChebyshevOrders],
    const double (&amp)[OscTables::kChebyshevOrders], float* row, size_t order);

// Fills both tables of t (zeroing them first).
void makeSquareTables(OscTables& t);
