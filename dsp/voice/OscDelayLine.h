#pragma once

// Fractional delay line over a power-of-two buffer, linear interpolation,
// delay of at least one sample (the sample just written is never read).
// Construct (allocates), clear, then process one vector. [audio-thread]

#include "dsp/signal/SignalVector.h"

#include <cstdint>
#include <vector>

class OscDelayLine
{
public:
    // Buffer of the smallest power of two >= minLength samples, all zero.
    explicit OscDelayLine(size_t minLength);

    void clear();

    // delayTimes in samples, limited to 1 .. length - 2; NaN counts as 1.
    kq::SignalVector process(const kq::SignalVector& in, const kq::SignalVector& delayTimes);
    // The same on count samples; out may not overlap in.
    void process(float* out, const float* in, const float* delayTimes, size_t count);

    // process without the reads: the state moves on as by process.
    void write(const float* in, size_t count);

    size_t length() const { return mBuffer.size(); }

private:
    std::vector<float> mBuffer;
    uint32_t mMask;
    uint32_t mWrite{0};
};
