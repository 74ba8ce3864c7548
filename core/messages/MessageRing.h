#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/messages/Message.h"

namespace kq
{

// A fixed single-producer, single-consumer queue of messages. The slot count is
// the smallest power of two above the requested capacity and the ring holds one
// message less than that. Neither side blocks; push and pop do not allocate
// while values fit the slots' storage (up to 48 bytes, or a heap block of the
// same size already there), since copies into a slot reuse its value storage.
class MessageRing
{
public:
    // At least capacity messages fit (0 gives one slot, a ring that holds nothing).
    explicit MessageRing(int capacity);
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // Copies m into the next slot; false, changing nothing, when full. [producer]
    bool push(const Message& m);
    // Copies the oldest message into out; false, leaving out alone, when empty.
    // [consumer]
    bool pop(Message& out);
    // Pops until empty. [consumer]
    void clear();

    // Messages waiting: (write - read) & mask. [thread-safe], a snapshot
    size_t size() const;
    bool empty() const { return size() == 0; }
    bool full() const;
    size_t slotCount() const { return mSlots.size(); }

private:
    std::vector<Message> mSlots;
    uint64_t mMask;
    alignas(64) std::atomic<uint64_t> mWriteIndex{0}; // written by the producer only
    alignas(64) std::atomic<uint64_t> mReadIndex{0};  // written by the consumer only
};

} // namespace kq
