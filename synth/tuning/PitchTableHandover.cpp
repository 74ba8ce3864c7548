#include "synth/tuning/PitchTableHandover.h"

void PitchTableHandover::publish(const TuningTable& table)
{
    Block& block = pitchTableBuffers[pitchWriterIndex];
    block.pitch = table.pitch;
    block.mapped = table.mapped;
    // Release: the block's content is visible to the reader that acquires it.
    pitchWriterIndex =
        pitchHandover.exchange(pitchWriterIndex | kFresh, std::memory_order_acq_rel) & kIndexMask;
}

bool PitchTableHandover::take(TuningTable& live)
{
    if (!(pitchHandover.load(std::memory_order_relaxed) & kFresh)) return false;
    // Acquire: the writer's copy into the block happened before.
    pitchReaderIndex =
        pitchHandover.exchange(pitchReaderIndex, std::memory_order_acq_rel) & kIndexMask;
    const Block& block = pitchTableBuffers[pitchReaderIndex];
    live.pitch = block.pitch;
    live.mapped = block.mapped;
    return true;
}
