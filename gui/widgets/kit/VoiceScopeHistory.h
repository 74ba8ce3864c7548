#pragma once

// The per-voice history behind the voice scopes of dials and sliders: for each
// voice two rings of the newest 128 frames of a pair of normalized values (a
// voice's low and high), fed from a published scope signal, plus the change
// tracking that keeps a steady scope from redrawing forever. Rings are sized
// once, at the first signal; nothing allocates after that. [main-thread]

#include <array>
#include <cstddef>

#include "core/params/Projection.h"
#include "core/values/Value.h"
#include "dsp/signal/SignalRingBuffer.h"

namespace kq
{

class VoiceScopeHistory
{
public:
    static constexpr int kMaxVoices = 16;
    static constexpr int kFrames = 128;

    // ringCount voices' rings are sized (and can be fed), at most kMaxVoices.
    explicit VoiceScopeHistory(int ringCount);

    // One scope signal: frames of 2 × voices floats (per voice its low and
    // high, in real units, mapped through realToNormalized); trailing floats
    // of an incomplete frame are ignored, and so is a value without a whole
    // frame or that is no float array. voices outside 1..ringCount is ignored.
    // The first call sizes the rings; when that fails the signal is dropped
    // and sizing is tried again with the next one. Returns whether the owner
    // should redraw: a voice moved by more than 1e-4 (or this is the first
    // signal), or fewer than 128 frames have passed since the last move.
    bool add(const Value& value, int voices, const Projection& realToNormalized);

    bool ready() const { return mReady; }
    bool received() const { return mReceived; }
    int redrawCountdown() const { return mRedrawCountdown; }
    float lastLow(int voice) const { return mLastLow[static_cast<size_t>(voice)]; }
    float lastHigh(int voice) const { return mLastHigh[static_cast<size_t>(voice)]; }
    size_t lowAvailable(int voice) const { return mLow[static_cast<size_t>(voice)].getReadAvailable(); }

    // Copies the voice's newest points frames, oldest first, into lowBuffer()
    // (and into highBuffer() when its high ring holds as many; otherwise that
    // buffer keeps what it had). False, copying nothing, when the low ring
    // holds fewer than points or the voice or count is out of range.
    bool copyNewest(int voice, int points);
    const float* lowBuffer() const { return mLowBuffer.data(); }
    const float* highBuffer() const { return mHighBuffer.data(); }

private:
    bool sizeRings();

    int mRingCount;
    std::array<SignalRingBuffer, kMaxVoices> mLow;
    std::array<SignalRingBuffer, kMaxVoices> mHigh;
    std::array<float, kFrames> mLowBuffer{};
    std::array<float, kFrames> mHighBuffer{};
    std::array<float, kMaxVoices> mLastLow{};
    std::array<float, kMaxVoices> mLastHigh{};
    bool mReady{false};
    bool mReceived{false};
    int mRedrawCountdown{0};
};

} // namespace kq
