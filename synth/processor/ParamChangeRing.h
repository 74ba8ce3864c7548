#pragma once

// A fixed single-producer, single-consumer ring of small trivially copyable
// records. The producer may stage several records and make them visible in
// one step (commit), so the consumer sees a batch whole or not at all.
// Never allocates after construction, never blocks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace kq
{

template <class T> class ParamChangeRing
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Holds capacity records; capacity is raised to a power of two (at least 2).
    explicit ParamChangeRing(size_t capacity)
    {
        size_t n = 2;
        while (n < capacity)
            n <<= 1;
        mMask = n - 1;
        mSlots = std::make_unique<T[]>(n);
    }
    ParamChangeRing(const ParamChangeRing&) = delete;
    ParamChangeRing& operator=(const ParamChangeRing&) = delete;

    size_t capacity() const { return mMask + 1; }

    // Producer: stages one record after those already staged; false when the
    // ring (with the staged records) is full. Invisible until commit.
    bool stage(const T& record)
    {
        const size_t tail = mTail.load(std::memory_order_acquire);
        if (mStagedHead - tail > mMask) return false;
        mSlots[mStagedHead & mMask] = record;
        ++mStagedHead;
        return true;
    }
    // Producer: makes every staged record visible to the consumer.
    void commit() { mHead.store(mStagedHead, std::memory_order_release); }
    // Producer: forgets the staged records that were not committed.
    void dropStaged() { mStagedHead = mHead.load(std::memory_order_relaxed); }
    // Producer: stage and commit one record.
    bool push(const T& record)
    {
        if (!stage(record)) return false;
        commit();
        return true;
    }
    // Producer: free slots, counting staged records as taken.
    size_t writeAvailable() const
    {
        return capacity() - (mStagedHead - mTail.load(std::memory_order_acquire));
    }

    // Consumer: takes the oldest committed record; false when none waits.
    bool pop(T& out)
    {
        const size_t tail = mTail.load(std::memory_order_relaxed);
        if (tail == mHead.load(std::memory_order_acquire)) return false;
        out = mSlots[tail & mMask];
        mTail.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    std::unique_ptr<T[]> mSlots;
    size_t mMask{1};
    size_t mStagedHead{0};        // producer only
    std::atomic<size_t> mHead{0}; // written by the producer
    std::atomic<size_t> mTail{0}; // written by the consumer
};

} // namespace kq
