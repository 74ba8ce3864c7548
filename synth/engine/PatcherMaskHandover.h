#pragma once

// Lock-free hand-over of the 16 patcher masks from the main thread to the
// audio thread: three blocks whose indices (writer, middle, reader) are always
// a permutation of 0, 1, 2; the writer swaps its filled block into the middle,
// the reader swaps its block for the middle one when that is fresh. Neither
// side waits; a reader that falls behind takes only the newest masks.

#include <array>
#include <atomic>
#include <cstdint>

class PatcherMaskHandover
{
public:
    using Masks = std::array<uint64_t, 16>;

    // [main-thread] Makes these masks the newest. Calls must not overlap.
    void publish(const Masks& masks)
    {
        mBlocks[static_cast<size_t>(mWriter)] = masks;
        mWriter = mMiddle.exchange(mWriter | kFresh, std::memory_order_acq_rel) & kIndexMask;
    }

    // [audio-thread] When newer masks wait, copies them into out and returns true.
    bool take(uint64_t* out)
    {
        if ((mMiddle.load(std::memory_order_relaxed) & kFresh) == 0) return false;
        mReader = mMiddle.exchange(mReader, std::memory_order_acq_rel) & kIndexMask;
        const Masks& block = mBlocks[static_cast<size_t>(mReader)];
        for (size_t i = 0; i < block.size(); ++i)
            out[i] = block[i];
        return true;
    }

private:
    static constexpr int kFresh = 4;
    static constexpr int kIndexMask = 3;

    std::array<Masks, 3> mBlocks{};
    int mWriter{0};              // main thread only
    std::atomic<int> mMiddle{1}; // index of the middle block, plus kFresh when untaken
    int mReader{2};              // audio thread only
};
