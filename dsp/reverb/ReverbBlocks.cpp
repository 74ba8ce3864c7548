/*
 * Implements the reverb's vector-sized blocks: power-of-two rings, an allpass-interpolated delay
 * whose length changes only at quarter-vector boundaries and is crossfaded between two copies,
 * allpass stages built on those delays or on whole-vector block delays, and the one-pole and
 * biquad filters. Each process call takes and returns one 64-sample vector. Lines must be resized
 * before processing, since the cursors and block delays index the buffer only through its mask.
 */
#include "dsp/reverb/ReverbBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kq
{

namespace
{
constexpr size_t kN = kFloatsPerDSPVector;
constexpr double kTwoPi = 6.283185307179586;

// Crossfade of CrossfadeDelay: (i mod 32) / 16 up to 16, then (32 - i mod 32) / 16.
constexpr std::array<float, kN> makeCrossfade()
{
    std::array<float, kN> w{};
    for (size_t i = 0; i < kN; ++i)
    {
        // m = i mod 32: i = 8 gives 0.5, i = 16 gives 1 (only B heard while A takes its new
        // length), i = 32 gives 0 (only A heard while B changes).
        const size_t m = i & 31;
        w[i] = static_cast<float>(m <= 16 ? m : 32 - m) / 16.f;
    }
    return w;
}
constexpr std::array<float, kN> kCrossfade = makeCrossfade();
} // namespace

void ReverbDelayLine::resize(float length)
{
    // Length is floored and clamped to [0, 2^30]; 64 spare samples are added, e.g. length 100
    // wants 164 and gets 256 with mask 255.
    const double l = std::clamp(std::floor(static_cast<double>(length)), 0.0, 1073741824.0);
    const uint64_t wanted = static_cast<uint64_t>(l) + kN;
    uint64_t size = 1;
    while (size < wanted)
        size <<= 1;
    buffer.assign(size, 0.f);
    mask = size - 1;
    writeIndex = 0;
}

void ReverbDelayLine::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.f);
}

void InterpolatedDelay::setDelay(float v)
{
    // non-finite and huge lengths are bounded first; reads go at most mask samples back
    if (!(v > 0.f)) v = 0.f;
    if (v > 1073741824.f) v = 1073741824.f;
    lastDelay = v;
    // Example: v = 10.3 gives n = 10 and f = 0.3, moved to n = 9 and f = 1.3, then f becomes 0.3
    // and coeff = 0.0216 - 0.159 ≈ -0.137. With n = 0 the fraction may stay below 0.618.
    int32_t n = static_cast<int32_t>(v);
    float f = v - static_cast<float>(n);
    // keep the allpass fraction in [0.618, 1.618), where its approximation holds
    if (f < 0.618f && n > 0)
    {
        f += 1.f;
        n -= 1;
    }
    // Capping at mask keeps the read inside the ring.
    delay = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(n), line.mask));
    f -= 1.f;
    coeff = 0.24f * f * f - 0.53f * f;
}

void InterpolatedDelay::clearState()
{
    line.clear();
    x1 = y1 = 0.f;
}

void CrossfadeDelay::resize(float length)
{
    a.line.resize(length);
    b.line.resize(length);
}

SignalVector CrossfadeDelay::process(const SignalVector& x, const SignalVector& delays)
{
    // B takes new lengths at samples 0 and 32, A at 16 and 48; the two
    // recursions are independent and run side by side.
    SignalVector out;
    for (size_t quarter = 0; quarter < 4; ++quarter)
    {
        const size_t first = quarter * 16;
        // Even quarters retune B and odd quarters retune A, each at the quarter's first sample,
        // where the crossfade hides that line.
        if (quarter % 2 == 0)
            b.setDelay(delays[first]);
        else
            a.setDelay(delays[first]);
        InterpolatedDelay::Cursor ca = a.cursor(), cb = b.cursor();
        for (size_t i = first; i < first + 16; ++i)
        {
            const float ya = ca.tick(x[i]);
            const float yb = cb.tick(x[i]);
            // Equals ya·(1 - w) + yb·w with w from the triangle table.
            out[i] = ya + (yb - ya) * kCrossfade[i];
        }
        // Both lines advance every sample, so both cursors are written back in every quarter.
        a.keep(ca);
        b.keep(cb);
    }
    return out;
}

void CrossfadeDelay::clearState()
{
    a.clearState();
    b.clearState();
}

SignalVector ModulatedAllpass::process(const SignalVector& x, const SignalVector& d)
{
    const SignalVector v = x + delayed * gain;
    const SignalVector y = delayed - v * gain;
    // D already lags a whole vector, so the inner delay gets d - 64 to make v's total delay d.
    delayed = delay.process(v, d - 64.f);
    return y;
}

void ModulatedAllpass::clearState()
{
    delay.clearState();
    delayed.fill(0.f);
}

SignalVector BlockDelay::process(const SignalVector& x)
{
    float* buf = line.buffer.data();
    const uint64_t mask = line.mask;
    const uint64_t w = line.writeIndex;
    for (size_t i = 0; i < kN; ++i)
        buf[(w + i) & mask] = x[i];
    SignalVector out;
    // Unsigned arithmetic wraps when w < length; the mask brings the index back into the ring.
    const uint64_t r = w - static_cast<uint64_t>(length);
    for (size_t i = 0; i < kN; ++i)
        out[i] = buf[(r + i) & mask];
    line.writeIndex = (w + kN) & mask;
    return out;
}

SignalVector FixedAllpass::process(const SignalVector& x)
{
    const SignalVector v = x + delayed * gain;
    const SignalVector y = delayed - v * gain;
    delayed = delay.process(v);
    return y;
}

void FixedAllpass::clearState()
{
    delay.line.clear();
    delayed.fill(0.f);
}

void ReverbLowpass::setCutoff(float fc, float sampleRate)
{
    // Example: fc 5000 Hz at 44100 Hz gives k = sin(0.712) ≈ 0.654.
    k = static_cast<float>(std::sin(kTwoPi * fc / sampleRate));
}

SignalVector ReverbLowpass::process(const SignalVector& x)
{
    SignalVector out;
    float s = y;
    for (size_t i = 0; i < kN; ++i)
    {
        s += (x[i] - s) * k;
        out[i] = s;
    }
    y = s;
    return out;
}

void ReverbBandpass::setCenter(float fc, float sampleRate)
{
    const double f = std::max(10.0, std::min(static_cast<double>(fc), sampleRate * 0.33));
    const double w = kTwoPi * f / sampleRate;
    // alpha = sin(w) / (2·Q) with Q = 0.3; every coefficient is divided by 1 + alpha.
    const double alpha = std::sin(w) * 0.5 / (0.25 + 0.05);
    const double n = 1.0 / (1.0 + alpha);
    c0 = static_cast<float>(alpha * n);
    // c1 = -c0 makes the numerator c0·(x - x2), which is zero at DC and at Nyquist.
    c1 = static_cast<float>(-alpha * n);
    c2 = static_cast<float>(-2.0 * std::cos(w) * n);
    c3 = static_cast<float>((1.0 - alpha) * n);
}

SignalVector ReverbBandpass::process(const SignalVector& x)
{
    SignalVector out;
    for (size_t i = 0; i < kN; ++i)
    {
        const float y = c0 * x[i] + c1 * x2 - c2 * y1 - c3 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    return out;
}

} // namespace kq
