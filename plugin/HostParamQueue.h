#pragma once

// Host parameter changes that came inside process, held until the 64-sample
// vector that holds their time, so that automation takes effect in the same
// time frame as the notes whatever the host's block size. Times count samples
// from the start of the next vector to run. Fixed capacity, reserved at
// construction: no allocation afterwards. Owned by the audio side: process and
// params flush [audio-thread], or the main thread while processing is stopped.

#include <cstddef>
#include <cstdint>
#include <vector>

class HostParamQueue
{
public:
    struct Change
    {
        int32_t time;      // samples from the start of the next vector to run
        uint32_t paramId;  // host id
        double value;      // host value
    };

    // Distinct (vector, parameter) pairs held at once: a 4096-frame block of
    // changes to 126 parameters in each of its 65 vectors.
    static constexpr size_t kCapacity = 8192;

    HostParamQueue();

    // Adds a change in time order (after changes of the same time). A change to
    // a parameter that already has one in the same vector replaces that one's
    // value: only the last value in a vector is ever applied. False, and
    // nothing held, when full: the caller then applies the change at once.
    bool push(const Change& change);

    // Calls apply(change) for every change of the coming vector (time 0..63) in
    // time order, drops them and counts the rest 64 samples earlier. Returns
    // how many were applied.
    template <class Apply> size_t takeVector(Apply&& apply)
    {
        size_t n = 0;
        while (n < mChanges.size() && mChanges[n].time < kVectorSize)
            apply(mChanges[n++]);
        dropFront(n);
        for (Change& c : mChanges)
            c.time -= kVectorSize;
        return n;
    }

    // Calls apply(change) for every held change in time order and empties the
    // queue. Returns how many were applied.
    template <class Apply> size_t takeAll(Apply&& apply)
    {
        const size_t n = mChanges.size();
        for (const Change& c : mChanges)
            apply(c);
        mChanges.clear();
        return n;
    }

    size_t size() const { return mChanges.size(); }
    bool empty() const { return mChanges.empty(); }

private:
    static constexpr int32_t kVectorSize = 64;
    void dropFront(size_t n);

    std::vector<Change> mChanges; // in time order; capacity kCapacity
};
