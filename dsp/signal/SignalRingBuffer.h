#pragma once

// Single-reader, single-writer float ring whose capacity is a power of two
// (at least 64). Indices count modulo 2·capacity so full and empty differ.
// resize allocates [main-thread, while not processing]; write, read and
// discard never allocate [audio-thread].

#include <cstddef>
#include <memory>

namespace kq
{

class SignalRingBuffer
{
public:
    SignalRingBuffer() = default;
    // Copies capacity and stored samples; the copy starts with both indices at 0.
    SignalRingBuffer(const SignalRingBuffer& other);
    SignalRingBuffer& operator=(const SignalRingBuffer& other);
    SignalRingBuffer(SignalRingBuffer&&) noexcept = default;
    SignalRingBuffer& operator=(SignalRingBuffer&&) noexcept = default;

    // Zero-filled storage of the smallest power of two >= n (64 when that is
    // below 64 or would reach 2^31); both indices 0. Returns the capacity, or 0
    // when the storage cannot be allocated (the ring is then empty and unusable).
    size_t resize(size_t n);

    // Appends n floats; beyond capacity only the newest are kept. When the free
    // space is smaller than n the oldest samples are dropped, so at most
    // capacity samples stay readable.
    void write(const float* source, size_t n);

    // Copies min(n, available) floats out and returns that count.
    size_t read(float* destination, size_t n);

    // Copies the newest min(n, available) floats out, oldest first, leaving the
    // read index where it is; returns that count. [same thread as read]
    size_t readNewest(float* destination, size_t n) const;

    // Advances the read index by min(n, available) without copying; returns that count.
    size_t discard(size_t n);

    size_t getReadAvailable() const { return (mWriteIndex - mReadIndex) & mWrapMask; }
    size_t getWriteAvailable() const { return mCapacity - getReadAvailable(); }
    size_t capacity() const { return mCapacity; }
    size_t readIndex() const { return mReadIndex; }
    size_t writeIndex() const { return mWriteIndex; }

private:
    std::unique_ptr<float[]> mStorage;
    float* mData{nullptr};
    size_t mCapacity{0};
    size_t mMask{0};
    size_t mWrapMask{0};
    size_t mWriteIndex{0};
    size_t mReadIndex{0};
};

} // namespace kq
