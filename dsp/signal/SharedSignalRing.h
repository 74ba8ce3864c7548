#pragma once

// A float ring written on one thread and read on another, with the write rule
// of kq::SignalRingBuffer: capacity the smallest power of two >= n (at least
// 64), and a writer that passes the reader drops the oldest samples, so at
// most capacity samples stay readable. The writer never touches the read
// position: the reader notices an overrun and skips ahead to the oldest sample
// still kept, and discards any sample that was overwritten while it copied.
// Both positions are 64-bit sample counts that never wrap in practice.
// resize allocates and must not overlap write or read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kq
{

class SharedSignalRing
{
public:
    SharedSignalRing() = default;
    SharedSignalRing(const SharedSignalRing&) = delete;
    SharedSignalRing& operator=(const SharedSignalRing&) = delete;

    // Zero-filled storage of the smallest power of two >= n (64 when below 64 or
    // when it would reach 2^31); both positions 0. Returns the capacity, or 0
    // when the storage cannot be allocated (the ring then stays empty).
    size_t resize(size_t n);

    // Appends n floats; beyond capacity only the newest are kept. [writer thread]
    void write(const float* source, size_t n);

    // Samples waiting for the reader (at most capacity). [reader thread]
    size_t getReadAvailable() const;

    // Copies up to n of the oldest waiting floats out, oldest first, and
    // returns how many. [reader thread]
    size_t read(float* destination, size_t n);

    size_t capacity() const { return mCapacity; }
    // Samples the reader lost to overruns so far. [reader thread]
    uint64_t droppedCount() const { return mDropped; }

private:
    std::unique_ptr<std::atomic<float>[]> mData;
    size_t mCapacity{0};
    size_t mMask{0};
    // Writer: sample count it is about to reach (published before the samples
    // are stored) and the count whose samples are all stored.
    std::atomic<uint64_t> mClaimed{0};
    std::atomic<uint64_t> mWritten{0};
    // Reader only.
    uint64_t mRead{0};
    uint64_t mDropped{0};
};

} // namespace kq
