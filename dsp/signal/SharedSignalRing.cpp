#include "dsp/signal/SharedSignalRing.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kq
{

size_t SharedSignalRing::resize(size_t n)
{
    constexpr size_t kMin = 64;
    constexpr size_t kLimit = size_t{1} << 31;
    size_t c = kMin;
    while (c < n && c < kLimit)
        c <<= 1;
    if (c >= kLimit) c = kMin;

    mData.reset();
    mCapacity = mMask = 0;
    mClaimed.store(0, std::memory_order_relaxed);
    mWritten.store(0, std::memory_order_relaxed);
    mRead = 0;
    mDropped = 0;
    mData.reset(new (std::nothrow) std::atomic<float>[c]());
    if (!mData) return 0;
    mCapacity = c;
    mMask = c - 1;
    return c;
}

void SharedSignalRing::write(const float* source, size_t n)
{
    if (mCapacity == 0 || n == 0) return;
    if (n > mCapacity)
    {
        source += n - mCapacity;
        n = mCapacity;
    }
    const uint64_t w = mWritten.load(std::memory_order_relaxed);
    // Announce the overwrite before storing: each sample is a release store, so
    // a reader whose acquire load sees any new sample also sees this claim and
    // discards what it copied from the overwritten range.
    mClaimed.store(w + n, std::memory_order_relaxed);
    for (size_t i = 0; i < n; ++i)
        mData[(w + i) & mMask].store(source[i], std::memory_order_release);
    mWritten.store(w + n, std::memory_order_release);
}

size_t SharedSignalRing::getReadAvailable() const
{
    const uint64_t w = mWritten.load(std::memory_order_acquire);
    return static_cast<size_t>(std::min<uint64_t>(w - mRead, mCapacity));
}

size_t SharedSignalRing::read(float* destination, size_t n)
{
    if (mCapacity == 0 || n == 0) return 0;
    const uint64_t w = mWritten.load(std::memory_order_acquire);
    uint64_t r = mRead;
    if (w - r > mCapacity)
    {
        // overrun: the oldest sample still kept is capacity behind the writer
        mDropped += (w - mCapacity) - r;
        r = w - mCapacity;
    }
    size_t m = static_cast<size_t>(std::min<uint64_t>(n, w - r));
    // Acquire loads: a sample stored by a later write makes that write's claim visible below.
    for (size_t i = 0; i < m; ++i)
        destination[i] = mData[(r + i) & mMask].load(std::memory_order_acquire);

    const uint64_t claimed = mClaimed.load(std::memory_order_relaxed);
    if (claimed > mCapacity && r < claimed - mCapacity)
    {
        // the writer reached into the copied range while we copied: drop that part
        const size_t lost = static_cast<size_t>(std::min<uint64_t>(claimed - mCapacity - r, m));
        std::memmove(destination, destination + lost, (m - lost) * sizeof(float));
        m -= lost;
        r += lost;
        mDropped += lost;
    }
    mRead = r + m;
    return m;
}

} // namespace kq
