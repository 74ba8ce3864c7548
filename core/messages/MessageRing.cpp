/*
 * Implements a lock-free ring in which the producer writes only the write index and the consumer
 * only the read index. Each side reads the other's index with acquire and publishes its own with
 * release, so a slot's copy is visible before the index that exposes it moves. One slot always
 * stays empty, so equal indices mean empty.
 */
#include "core/messages/MessageRing.h"

namespace kq
{

namespace
{

size_t slotCountFor(int capacity)
{
    size_t n = 1;
    const size_t wanted = capacity > 0 ? static_cast<size_t>(capacity) : 0;
    // Gives the smallest power of two strictly above capacity: 128 gives 256, and 0 or a negative
    // capacity gives 1.
    while (n <= wanted)
        n <<= 1;
    return n;
}

} // namespace

MessageRing::MessageRing(int capacity) : mSlots(slotCountFor(capacity)), mMask(mSlots.size() - 1)
{
    clear();
}

bool MessageRing::push(const Message& m)
{
    const uint64_t write = mWriteIndex.load(std::memory_order_relaxed);
    const uint64_t next = (write + 1) & mMask;
    // Full when the next write would meet the read index: with 256 slots, write 255 and read 0
    // refuse the push.
    if (next == mReadIndex.load(std::memory_order_acquire)) return false;
    mSlots[write] = m;
    mWriteIndex.store(next, std::memory_order_release);
    return true;
}

bool MessageRing::pop(Message& out)
{
    const uint64_t read = mReadIndex.load(std::memory_order_relaxed);
    if (read == mWriteIndex.load(std::memory_order_acquire)) return false;
    out = mSlots[read];
    mReadIndex.store((read + 1) & mMask, std::memory_order_release);
    return true;
}

void MessageRing::clear()
{
    const uint64_t write = mWriteIndex.load(std::memory_order_acquire);
    mReadIndex.store(write, std::memory_order_release);
}

size_t MessageRing::size() const
{
    return (mWriteIndex.load(std::memory_order_acquire) -
            mReadIndex.load(std::memory_order_acquire)) &
           mMask;
}

bool MessageRing::full() const
{
    return ((mWriteIndex.load(std::memory_order_acquire) + 1) & mMask) ==
           mReadIndex.load(std::memory_order_acquire);
}

} // namespace kq
