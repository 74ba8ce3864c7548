/*
 * Keeps floats in power-of-two storage, and write, read, readNewest and discard each split their
 * copy in two where it crosses the end of the storage. Both indices count modulo 2·capacity, so
 * masking with mMask gives a slot and masking with mWrapMask gives the index. resize resets both
 * indices, and every other method relies on the masks it sets.
 */
#include "dsp/signal/SignalRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kq
{

SignalRingBuffer::SignalRingBuffer(const SignalRingBuffer& other)
{
    *this = other;
}

SignalRingBuffer& SignalRingBuffer::operator=(const SignalRingBuffer& other)
{
    if (this == &other) return *this;
    if (other.mCapacity == 0)
    {
        mStorage.reset();
        mData = nullptr;
        mCapacity = mMask = mWrapMask = mWriteIndex = mReadIndex = 0;
        return *this;
    }
    // The capacity is already a power of two of at least 64, so resize returns it unchanged unless
    // allocation fails, and in that case nothing is copied.
    if (resize(other.mCapacity) == other.mCapacity)
        std::memcpy(mData, other.mData, mCapacity * sizeof(float));
    return *this;
}

size_t SignalRingBuffer::resize(size_t n)
{
    constexpr size_t kMin = 64;
    constexpr size_t kLimit = size_t{1} << 31;
    size_t c = kMin;
    // For n = 100 the loop stops at 128, giving mMask 127 and mWrapMask 255. n = 0 keeps 64.
    while (c < n && c < kLimit)
        c <<= 1;
    if (c >= kLimit) c = kMin;

    mWriteIndex = mReadIndex = 0;
    // The old block is freed before the new one is allocated, so at most one block exists at a
    // time.
    mStorage.reset();
    mData = nullptr;
    mStorage.reset(new (std::nothrow) float[c]());
    if (!mStorage)
    {
        mCapacity = mMask = mWrapMask = 0;
        return 0;
    }
    mData = mStorage.get();
    mCapacity = c;
    mMask = c - 1;
    mWrapMask = 2 * c - 1;
    return c;
}

void SignalRingBuffer::write(const float* source, size_t n)
{
    if (mCapacity == 0 || n == 0) return;
    if (n > mCapacity)
    {
        // only the newest capacity samples can be kept
        source += n - mCapacity;
        n = mCapacity;
    }
    const size_t freeBefore = getWriteAvailable();
    const size_t start = mWriteIndex & mMask;
    // With capacity 64, write index 60 and n = 10, four floats fill slots 60–63, six go to slots
    // 0–5, and the write index becomes 70.
    const size_t first = std::min(n, mCapacity - start);
    std::memcpy(mData + start, source, first * sizeof(float));
    std::memcpy(mData, source + first, (n - first) * sizeof(float));
    mWriteIndex = (mWriteIndex + n) & mWrapMask;
    // After overrunning, the read index is placed exactly capacity behind the write index. For
    // example, a write index of 12 gives (12 - 64) & 127 = 76, so 64 samples stay readable.
    if (freeBefore < n) mReadIndex = (mWriteIndex - mCapacity) & mWrapMask;
}

size_t SignalRingBuffer::read(float* destination, size_t n)
{
    const size_t m = std::min(n, getReadAvailable());
    if (m == 0) return 0;
    const size_t start = mReadIndex & mMask;
    const size_t first = std::min(m, mCapacity - start);
    std::memcpy(destination, mData + start, first * sizeof(float));
    std::memcpy(destination + first, mData, (m - first) * sizeof(float));
    mReadIndex = (mReadIndex + m) & mWrapMask;
    return m;
}

size_t SignalRingBuffer::readNewest(float* destination, size_t n) const
{
    const size_t m = std::min(n, getReadAvailable());
    if (m == 0) return 0;
    // The unsigned wrap is removed by the mask: with write index 3 and m = 5, the start is slot
    // 62, and 2 floats come from there and 3 from slot 0.
    const size_t start = (mWriteIndex - m) & mMask;
    const size_t first = std::min(m, mCapacity - start);
    std::memcpy(destination, mData + start, first * sizeof(float));
    std::memcpy(destination + first, mData, (m - first) * sizeof(float));
    return m;
}

size_t SignalRingBuffer::discard(size_t n)
{
    const size_t m = std::min(n, getReadAvailable());
    mReadIndex = (mReadIndex + m) & mWrapMask;
    return m;
}

} // namespace kq
