#pragma once

// Bridge between host blocks of any length and 64-sample vectors: host input
// goes into rings, the per-vector callback (the engine) runs once for every
// complete vector, its output vectors go into rings from which the host gets
// back as many samples as it asked for. Output trails input by exactly one
// vector. Also keeps the host-synced clock and one event converter per event
// input, which turn timed note events into per-voice signals.
// Construct, setSampleRate, setup and clear on the main thread while the host
// is not processing; process, addEvent, updateTime, getVoice and
// getControllerSignal on the audio thread. No locks, no allocation: a converter
// holds at most EventConverter::kPendingCapacity waiting events. When it is
// full, addEvent refuses: the caller runs the block up to the event (process
// with the frames before it) and offers it again; only events that crowd a
// single vector past the capacity are dropped, never one that ends notes.

#include "dsp/events/EventConverter.h"
#include "dsp/events/EventQueue.h"
#include "dsp/events/HostSyncClock.h"
#include "dsp/events/NoteEvent.h"
#include "dsp/signal/SignalRingBuffer.h"
#include "dsp/signal/SignalVector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kq
{

class AudioContext
{
public:
    // A type-1 event for which the filter returns true is dropped.
    using NoteFilter = bool (*)(void* userData, const NoteEvent& event);

    static constexpr int32_t kDefaultMaxFrames = 4096;

    // Vector lists of the given sizes, all zero; then setup with 4096 frames and clear.
    AudioContext(int inputs, int outputs, int eventInputs);
    ~AudioContext();
    AudioContext(const AudioContext&) = delete;
    AudioContext& operator=(const AudioContext&) = delete;

    // Stores the rate in the clock and every converter and slot. [main-thread]
    void setSampleRate(double rate);
    double sampleRate() const { return mSampleRate; }

    // Block limit maxFrames; rings sized for a block of maxFrames plus one
    // vector in flight; one converter and one empty queue per event input.
    // Called with the counts given to the constructor. [main-thread]
    void setup(int inputs, int outputs, int32_t maxFrames, int eventInputs);

    // Resets clock and converters and empties the rings, then primes every
    // output ring with one vector of zeros: output again trails input by exactly
    // one vector. [main-thread or host reset thread, never during process]
    void clear();

    // Host transport for this block, before process. [audio-thread]
    void updateTime(double positionInBeats, double bpm, bool playing);

    // Queues one event (time counted from the start of the coming host block)
    // for a converter, ordered by time then type. False, nothing queued, when
    // the converter's list is full; a note on the note filter drops counts as
    // taken. [audio-thread]
    bool addEvent(const NoteEvent& event, size_t converterIndex);
    // addEvent that makes room instead of refusing (see
    // EventConverter::addPendingEventMakingRoom); false when the event was
    // dropped. [audio-thread]
    bool addEventMakingRoom(const NoteEvent& event, size_t converterIndex);

    // One host block: inputs/outputs hold one pointer per channel (null channel
    // pointers allowed); for each complete vector runs the clock, vectorSetup,
    // the converters (the vector's events) and then callback(this). A block
    // longer than maxFrames, a negative count or a null output table is ignored
    // as a whole. [audio-thread]
    template <typename Callback>
    void process(const float* const* inputs, float* const* outputs, int32_t frames,
                 Callback callback)
    {
        processBlock(inputs, outputs, frames, &callback,
                     [](void* c, AudioContext* context) { (*static_cast<Callback*>(c))(context); });
    }

    // Voice slot voice + 1 of a converter; no range check. [audio-thread]
    EventVoice* getVoice(size_t voice, size_t converterIndex)
    {
        return &mConverters[converterIndex].voiceSlot(voice + 1);
    }
    // A controller slot's output; zero when the converter does not exist. [audio-thread]
    SignalVector getControllerSignal(size_t controllerSlot, size_t converterIndex) const;

    // The current vector of each channel: inputs read by the callback, outputs written by it.
    std::vector<SignalVector>& inputs() { return mInputs; }
    std::vector<SignalVector>& outputs() { return mOutputs; }
    const std::vector<SignalVector>& inputs() const { return mInputs; }
    const std::vector<SignalVector>& outputs() const { return mOutputs; }

    HostSyncClock& clock() { return mClock; }
    const HostSyncClock& clock() const { return mClock; }
    EventConverter& converter(size_t i) { return mConverters[i]; }
    size_t converterCount() const { return mConverters.size(); }
    // Lock-free producer side of a converter's queue, drained at every process call.
    EventQueue& queue(size_t i) { return *mQueues[i]; }

    int32_t maxFrames() const { return mMaxFrames; }
    // Input samples received but not yet run as a vector (0..63 between calls).
    int32_t buffered() const { return mBuffered; }

    // Installed by the engine; both read on the audio thread.
    NoteFilter noteFilter{nullptr};
    void* noteFilterData{nullptr};

    // Runs once per vector before the converters apply that vector's events, so
    // that settings it gives them (protocol, polyphony) hold for those events.
    // Installed on the main thread before processing; null for none.
    using VectorSetup = void (*)(void* userData, AudioContext& context);
    VectorSetup vectorSetup{nullptr};
    void* vectorSetupData{nullptr};

private:
    using Trampoline = void (*)(void*, AudioContext*);
    void processBlock(const float* const* inputs, float* const* outputs, int32_t frames,
                      void* callback, Trampoline call);
    bool queueEvent(const NoteEvent& event, size_t converterIndex, bool makeRoom);

    std::vector<SignalVector> mInputs;
    std::vector<SignalVector> mOutputs;
    HostSyncClock mClock;
    std::vector<EventConverter> mConverters;
    std::vector<std::unique_ptr<EventQueue>> mQueues;
    std::vector<SignalRingBuffer> mInputRings;
    std::vector<SignalRingBuffer> mOutputRings;
    double mSampleRate{0.};
    int32_t mMaxFrames{kDefaultMaxFrames};
    int32_t mBuffered{0};
};

} // namespace kq
