#pragma once

// Building blocks of the output reverb, each working on whole 64-sample
// vectors. Lines are power-of-two rings sized outside processing (resize is
// the only operation that allocates). Every allpass takes its delayed term
// from the previous vector, so feedback through them always spans at least one
// vector. [audio-thread], resize outside processing.

#include "dsp/signal/SignalVector.h"

#include <cstdint>
#include <vector>

namespace kq
{

// A power-of-two ring of floats.
struct ReverbDelayLine
{
    std::vector<float> buffer;
    uint64_t writeIndex{0};
    uint64_t mask{0};

    // Size: the smallest power of two not below floor(length) + 64; zeroed,
    // write index 0. A negative length counts as 0.
    void resize(float length);
    void clear();
    bool empty() const { return buffer.empty(); }
};

// A delay line read through a first-order allpass interpolator whose
// coefficient, c = 0.24f² - 0.53f, approximates (1 - d) / (1 + d) for a
// fractional delay d = 1 + f. Its owner sets a new length at chosen samples.
struct InterpolatedDelay
{
    ReverbDelayLine line;
    int32_t delay{0}; // whole samples
    float coeff{0.f}; // interpolation coefficient
    float x1{0.f};    // interpolator states
    float y1{0.f};
    float lastDelay{0.f}; // the length taken at the last update, in samples

    // New length in samples; non-finite and negative lengths count as 0.
    void setDelay(float samples);

    // The running state, copied out for a stretch of samples: held in locals,
    // it stays in registers, as stores into the line cannot alias it.
    struct Cursor
    {
        float* buf;
        uint64_t mask;
        uint64_t writeIndex;
        uint64_t delay;
        float coeff;
        float x1;
        float y1;

        // One sample: write x, read the line `delay` samples back, interpolate.
        float tick(float x)
        {
            const uint64_t w = writeIndex;
            buf[w] = x;
            const float r = buf[(w - delay) & mask];
            writeIndex = (w + 1) & mask;
            const float y = (r - y1) * coeff + x1;
            x1 = r;
            y1 = y;
            return y;
        }
    };

    Cursor cursor()
    {
        return {line.buffer.data(),
                line.mask,
                line.writeIndex,
                static_cast<uint64_t>(delay),
                coeff,
                x1,
                y1};
    }
    // Takes the running state back; the length stays as setDelay left it.
    void keep(const Cursor& c)
    {
        line.writeIndex = c.writeIndex;
        x1 = c.x1;
        y1 = c.y1;
    }

    void clearState();
};

// Two interpolated lines fed the same input that take new lengths at
// alternate quarter vectors (B at 0 and 32, A at 16 and 48); a triangle
// crossfade lets each be heard only while its length is steady.
struct CrossfadeDelay
{
    InterpolatedDelay a;
    InterpolatedDelay b;

    void resize(float length);
    SignalVector process(const SignalVector& x, const SignalVector& delays);
    void clearState();
};

// Allpass around a crossfaded delay: v = x + g·D; y = D - g·v; D = delay(v, d - 64).
struct ModulatedAllpass
{
    CrossfadeDelay delay;
    SignalVector delayed; // D, from the previous vector
    float gain{0.f};

    // d: total delay of v per sample, at least 64.
    SignalVector process(const SignalVector& x, const SignalVector& d);
    void clearState();
};

// A fixed delay moved in whole vectors: write 64, read 64 from length back.
struct BlockDelay
{
    ReverbDelayLine line;
    int32_t length{0};

    SignalVector process(const SignalVector& x);
};

// Allpass around a block delay; the total delay of v is length + 64.
struct FixedAllpass
{
    BlockDelay delay;
    SignalVector delayed;
    float gain{0.f};

    SignalVector process(const SignalVector& x);
    void clearState();
};

// Two fixed allpasses in series.
struct AllpassPair
{
    FixedAllpass first;
    FixedAllpass second;

    SignalVector process(const SignalVector& x) { return second.process(first.process(x)); }
    void clearState()
    {
        first.clearState();
        second.clearState();
    }
};

// y += (x - y)·k
struct ReverbLowpass
{
    float k{0.f};
    float y{0.f};

    // Cutoff fc (Hz): k = sin(2π·fc / sr).
    void setCutoff(float fc, float sampleRate);
    SignalVector process(const SignalVector& x);
};

// Band-pass biquad: y = c0·x + c1·x2 - c2·y1 - c3·y2.
struct ReverbBandpass
{
    float c0{0.f}, c1{0.f}, c2{0.f}, c3{0.f};
    float x1{0.f}, x2{0.f}, y1{0.f}, y2{0.f};

    // Centre fc (Hz, 10 .. sr × 0.33), Q 0.3.
    void setCenter(float fc, float sampleRate);
    SignalVector process(const SignalVector& x);
    void clearState() { x1 = x2 = y1 = y2 = 0.f; }
};

} // namespace kq
