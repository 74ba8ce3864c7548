#pragma once

// Single-producer, single-consumer ring of kq::NoteEvent with 2048 slots.
// The producer writes a slot before it publishes the write index; the
// consumer copies a slot before it publishes the read index; each side reads
// the other's index with acquire ordering. [thread-safe: one producer, one consumer]

#include "dsp/events/NoteEvent.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace kq
{

class EventQueue
{
public:
    static constexpr size_t kSlots = 2048; // smallest power of two >= 1025
    static constexpr size_t kMask = kSlots - 1;

    // Appends one event; false when the queue is full (it holds kSlots - 1). [producer]
    bool push(const NoteEvent& event)
    {
        const size_t w = mWriteIndex.load(std::memory_order_relaxed);
        const size_t next = (w + 1) & kMask;
        if (next == mReadIndex.load(std::memory_order_acquire)) return false;
        mSlots[w] = event;
        mWriteIndex.store(next, std::memory_order_release);
        return true;
    }

    // Takes the oldest event; false when empty. [consumer]
    bool pop(NoteEvent& event)
    {
        const size_t r = mReadIndex.load(std::memory_order_relaxed);
        if (r == mWriteIndex.load(std::memory_order_acquire)) return false;
        event = mSlots[r];
        mReadIndex.store((r + 1) & kMask, std::memory_order_release);
        return true;
    }

    bool empty() const
    {
        return mReadIndex.load(std::memory_order_acquire) ==
               mWriteIndex.load(std::memory_order_acquire);
    }

private:
    std::array<NoteEvent, kSlots> mSlots{};
    std::atomic<size_t> mWriteIndex{0};
    std::atomic<size_t> mReadIndex{0};
};

} // namespace kq
