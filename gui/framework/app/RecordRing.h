#pragma once

// A fixed single-producer, single-consumer ring of plain records, built like
// kq::MessageRing: the slot count is the smallest power of two greater than
// the requested count, and the ring is full when the next write index would
// equal the read index, so it holds one record less than its slots. The
// producer writes the slot before it publishes the new write index; the
// consumer copies the slot before it publishes the new read index; each side
// reads the other's index with acquire ordering. Slots are made once at
// construction; pushing and taking copy into existing slots and never
// allocate for records whose copies do not.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kq
{

template <class T> class RecordRing
{
public:
    // Slots: the smallest power of two greater than count (at least 1).
    explicit RecordRing(int count) : mSlots(slotCountFor(count)), mMask(mSlots.size() - 1) {}
    RecordRing(const RecordRing&) = delete;
    RecordRing& operator=(const RecordRing&) = delete;

    static size_t slotCountFor(int count)
    {
        size_t n = 1;
        while (count >= 0 && n <= static_cast<size_t>(count))
            n <<= 1;
        return n;
    }

    // Copies the record into the next slot; false, changing nothing, when
    // full. [producer]
    bool push(const T& record)
    {
        return pushWith([&record](T& slot) { slot = record; });
    }
    // Lets fill write the next slot in place; false, without calling it, when
    // full. [producer]
    template <class F> bool pushWith(F&& fill)
    {
        const uint64_t w = mWriteIndex.load(std::memory_order_relaxed);
        const uint64_t next = (w + 1) & mMask;
        if (next == mReadIndex.load(std::memory_order_acquire)) return false;
        fill(mSlots[w]);
        mWriteIndex.store(next, std::memory_order_release);
        return true;
    }

    // The oldest record, null when empty; valid until pop. [consumer]
    const T* front() const
    {
        const uint64_t r = mReadIndex.load(std::memory_order_relaxed);
        if (r == mWriteIndex.load(std::memory_order_acquire)) return nullptr;
        return &mSlots[r];
    }
    // Copies the oldest record into out; false, leaving out alone, when empty.
    // [consumer]
    bool pop(T& out)
    {
        const T* f = front();
        if (!f) return false;
        out = *f;
        dropFront();
        return true;
    }
    // Releases the oldest record's slot; the ring must not be empty. [consumer]
    void dropFront()
    {
        const uint64_t r = mReadIndex.load(std::memory_order_relaxed);
        mReadIndex.store((r + 1) & mMask, std::memory_order_release);
    }

    // Records waiting. [thread-safe], a snapshot
    size_t size() const
    {
        return (mWriteIndex.load(std::memory_order_acquire) -
                mReadIndex.load(std::memory_order_acquire)) &
               mMask;
    }
    bool empty() const { return size() == 0; }
    size_t slotCount() const { return mSlots.size(); }
    size_t maxSize() const { return mSlots.size() - 1; }

private:
    std::vector<T> mSlots;
    uint64_t mMask;
    alignas(64) std::atomic<uint64_t> mWriteIndex{0}; // written by the producer only
    alignas(64) std::atomic<uint64_t> mReadIndex{0};  // written by the consumer only
};

} // namespace kq
