/*
 * Thins a stream of floats by a power-of-two period before it goes into a shared ring.
 * publishFrame counts whole calls, while publishSamples counts single values and gathers the kept
 * ones in a zeroed staging frame, so each call makes at most one ring write. drain then empties
 * the ring for the reader.
 */
#include "dsp/signal/SignalMonitor.h"

#include <algorithm>

namespace kq
{

namespace
{

constexpr int kMaxDecimation = 30;

size_t nonNegative(int n)
{
    return n > 0 ? static_cast<size_t>(n) : 0;
}

} // namespace

SignalMonitor::SignalMonitor(int frameSize, int frames, int channels, int decimation)
    : mFrameFloats(nonNegative(frameSize) * nonNegative(channels)), mFrameSize(frameSize),
      mChannels(channels), mDecimation(std::clamp(decimation, 0, kMaxDecimation))
{
    mFrame.reset(new float[mFrameFloats]());
    mRing.resize(mFrameFloats * nonNegative(frames));
}

void SignalMonitor::publishFrame(const float* values, size_t n)
{
    ++mCounter;
    // With decimation 2 the period is 4, so a write happens on the 4th, 8th and later calls.
    // Clamping decimation to 30 keeps the shift inside int32.
    if (mCounter >= (int32_t{1} << mDecimation))
    {
        mRing.write(values, n);
        mCounter = 0;
    }
}

void SignalMonitor::publishSamples(const float* values, size_t n)
{
    const int32_t period = int32_t{1} << mDecimation;
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
    {
        ++mCounter;
        if (mCounter >= period)
        {
            if (kept < mFrameFloats) mFrame[kept++] = values[i];
            mCounter = 0;
        }
    }
    if (kept > 0) mRing.write(mFrame.get(), kept);
}

void SignalMonitor::drain(std::vector<float>& out)
{
    const size_t waiting = mRing.getReadAvailable();
    out.resize(waiting);
    if (waiting == 0) return;
    // The first resize gives read room for every waiting sample; this one trims out to the count
    // actually copied.
    out.resize(mRing.read(out.data(), waiting));
}

} // namespace kq
