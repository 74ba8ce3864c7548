#pragma once

// Lock-free hand-over of tuning tables from the main thread to the audio thread.
//
// Three blocks of pitches and mapped flags; the writer, the reader and the
// block in the middle each own one, so the indices are always a permutation of
// 0, 1, 2. The writer fills its block and swaps it into the middle; the reader
// swaps its block for the middle one when that holds a table it has not taken.
// Neither side waits, the writer never writes the block being read, and a
// reader that falls behind takes only the newest table.

#include <array>
#include <atomic>

#include "synth/tuning/TuningTable.h"

class PitchTableHandover
{
public:
    // One table's content as it travels between the threads (2304 bytes).
    struct Block
    {
        std::array<double, TuningTable::kNotes> pitch{};
        std::array<bool, TuningTable::kNotes> mapped{};
    };

    // [main-thread] Copies the table's pitches and flags and makes them the
    // newest table. Calls must not overlap.
    void publish(const TuningTable& table);

    // [audio-thread] When a table waits that was not taken yet, copies its
    // pitches and flags into live (name and description untouched) and returns
    // true. Never allocates or blocks.
    bool take(TuningTable& live);

private:
    static constexpr int kFresh = 4; // set in pitchHandover while its block holds an untaken table
    static constexpr int kIndexMask = 3;

    std::array<Block, 3> pitchTableBuffers{};
    int pitchWriterIndex{0};           // main thread only
    std::atomic<int> pitchHandover{1}; // index of the middle block, plus kFresh
    int pitchReaderIndex{2};           // audio thread only

    static_assert(std::atomic<int>::is_always_lock_free);
};
