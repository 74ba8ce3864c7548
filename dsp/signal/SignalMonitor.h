#pragma once

// A signal published from the audio thread to the editor: the engine writes
// one in every 2^decimation publishing calls (or values) into a ring; the
// editor takes everything new once per display frame. One writer thread and
// one reader thread, no lock; a writer that overruns the reader drops the
// oldest samples and the reader skips ahead to the oldest sample still kept.
// Made before processing starts and destroyed after it ends.

#include "dsp/signal/SharedSignalRing.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kq
{

class SignalMonitor
{
public:
    // Frame of frameSize × channels floats; ring of frameSize × frames ×
    // channels samples (rounded up to a power of two, at least 64). [main-thread]
    SignalMonitor(int frameSize, int frames, int channels, int decimation);

    // Counts the call; on every 2^decimation-th call writes the n floats into
    // the ring. Allocates nothing. [audio-thread]
    void publishFrame(const float* values, size_t n);

    // Counts every value; every 2^decimation-th value is kept in the frame, and
    // the kept values go into the ring in one write (beyond the frame's size
    // further values are dropped). Allocates nothing. [audio-thread]
    void publishSamples(const float* values, size_t n);

    // Samples waiting for the editor. [main-thread]
    size_t getReadAvailable() const { return mRing.getReadAvailable(); }

    // Copies up to n waiting samples out, oldest first; returns the count. [main-thread]
    size_t read(float* destination, size_t n) { return mRing.read(destination, n); }

    // Takes every waiting sample, oldest first, into out (resized to the count
    // taken; empty when nothing was written). [main-thread]
    void drain(std::vector<float>& out);

    int frameSize() const { return mFrameSize; }
    int channels() const { return mChannels; }
    int decimation() const { return mDecimation; }
    size_t capacity() const { return mRing.capacity(); }

private:
    std::unique_ptr<float[]> mFrame; // staging area of one write
    size_t mFrameFloats{0};
    SharedSignalRing mRing;
    int mFrameSize{0};
    int mChannels{0};
    int mDecimation{0};  // one write every 2^decimation calls or values
    int32_t mCounter{0}; // calls or values since the last write [audio-thread]
};

} // namespace kq
