/*
 * Bridges host blocks of any length to 64-sample vectors. processBlock appends each block to
 * per-channel input rings. While at least 64 samples wait, it reads one vector per channel into
 * mInputs, runs the clock, the vectorSetup hook, every converter and the engine callback, and
 * writes mOutputs into the output rings. The host then reads its frames back from those rings,
 * which clear primes with one vector of zeros. Event times are re-based by mBuffered to the next
 * vector to run, and after each vector the converters shift them down by 64.
 */
#include "dsp/events/AudioContext.h"

#include <algorithm>
#include <limits>

namespace kq
{

namespace
{

// Vector length as a signed value, for arithmetic with the int32 frame counts and event times.
constexpr int32_t kVectorSize = static_cast<int32_t>(kFloatsPerDSPVector);

// Negative channel or event-input counts become zero, e.g. count(-2) is 0.
size_t count(int n)
{
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Empties a ring without copying.
void drop(SignalRingBuffer& ring)
{
    ring.discard(ring.getReadAvailable());
}

} // namespace

// mInputs and mOutputs get one vector per channel before setup sizes the rings. clear then primes
// the output rings with their vector of zeros.
AudioContext::AudioContext(int inputs, int outputs, int eventInputs)
    : mInputs(count(inputs)), mOutputs(count(outputs))
{
    setup(inputs, outputs, kDefaultMaxFrames, eventInputs);
    clear();
}

AudioContext::~AudioContext() = default;

// The rate is kept in mSampleRate as well, so setup can hand it to converters it adds later.
void AudioContext::setSampleRate(double rate)
{
    mSampleRate = rate;
    mClock.setSampleRate(rate);
    for (EventConverter& c : mConverters)
        c.setSampleRate(rate);
}

void AudioContext::setup(int inputs, int outputs, int32_t maxFrames, int eventInputs)
{
    mMaxFrames = maxFrames;
    // A block of maxFrames may meet up to 63 buffered input samples, and one
    // vector more than the block may wait in an output ring: size for both.
    const size_t ringSize = static_cast<size_t>(std::max(maxFrames, 0)) + kFloatsPerDSPVector;
    // Resizing the ring lists leaves mInputs and mOutputs alone; processBlock uses the smaller
    // count of each pair. With maxFrames 4096, each ring holds 4096 + 64 = 4160 samples.
    mInputRings.resize(count(inputs));
    mOutputRings.resize(count(outputs));
    for (SignalRingBuffer& r : mInputRings)
        r.resize(ringSize);
    for (SignalRingBuffer& r : mOutputRings)
        r.resize(ringSize);

    // Converters kept from an earlier setup keep their state. Only new ones get the stored rate,
    // and only once a rate has been set.
    const size_t oldConverters = mConverters.size();
    mConverters.resize(count(eventInputs));
    for (size_t i = oldConverters; i < mConverters.size(); ++i)
        if (mSampleRate > 0.) mConverters[i].setSampleRate(mSampleRate);

    // The queues are rebuilt on every call, so events still waiting in the old ones are gone. The
    // unique_ptr keeps each queue at a fixed address however the list changes.
    mQueues.clear();
    for (size_t i = 0; i < count(eventInputs); ++i)
        mQueues.push_back(std::make_unique<EventQueue>());
}

void AudioContext::clear()
{
    mClock.reset();
    for (EventConverter& c : mConverters)
        c.clear();
    // Samples still in the rings belong to the time before the reset: drop them,
    // so the primed vector alone makes output trail input by exactly 64 samples.
    for (SignalRingBuffer& r : mInputRings)
        drop(r);
    // A default SignalVector supplies the vector of zeros written into each emptied output ring.
    const SignalVector zeros;
    for (SignalRingBuffer& r : mOutputRings)
    {
        drop(r);
        r.write(zeros.data(), kFloatsPerDSPVector);
    }
    // No input waits after the rings are emptied, so event times again count from the next block's
    // first sample.
    mBuffered = 0;
}

void AudioContext::updateTime(double positionInBeats, double bpm, bool playing)
{
    // The clock also gets mBuffered, the samples received but not yet run as a vector.
    mClock.update(positionInBeats, bpm, playing, mBuffered);
}

bool AudioContext::addEvent(const NoteEvent& event, size_t converterIndex)
{
    return queueEvent(event, converterIndex, false);
}

bool AudioContext::addEventMakingRoom(const NoteEvent& event, size_t converterIndex)
{
    return queueEvent(event, converterIndex, true);
}

bool AudioContext::queueEvent(const NoteEvent& event, size_t converterIndex, bool makeRoom)
{
    // An unknown converter index refuses the event instead of indexing past the list.
    if (converterIndex >= mConverters.size()) return false;
    // A note on that the filter drops returns true, as if queued, but never reaches the converter.
    if (event.type == NoteEvent::kNoteOn && noteFilter && noteFilter(noteFilterData, event))
        return true;
    // Re-base to the start of the next vector to run. A time before the block
    // start counts as its first sample; the sum stays clear of int32 overflow.
    NoteEvent e = event;
    // Example: with 40 samples buffered, an event at host time 10 gets time 50, inside the coming
    // vector (0..63). An event at -5 gets 40.
    const int64_t t = std::max<int64_t>(event.time, 0) + mBuffered;
    e.time = static_cast<int32_t>(
        std::min<int64_t>(t, std::numeric_limits<int32_t>::max() - kVectorSize));
    EventConverter& converter = mConverters[converterIndex];
    return makeRoom ? converter.addPendingEventMakingRoom(e) : converter.addPendingEvent(e);
}

void AudioContext::processBlock(const float* const* inputs, float* const* outputs, int32_t frames,
                                void* callback, Trampoline call)
{
    // A rejected block returns before any state changes, so clock, queues and rings stay as they
    // were.
    if (mOutputRings.empty() || outputs == nullptr || frames > mMaxFrames || frames < 0) return;

    mClock.addBlockSamples(frames);

    // Queued events are drained before mBuffered grows, so they are timed exactly like addEvent
    // calls made before process.
    for (size_t i = 0; i < mQueues.size() && i < mConverters.size(); ++i)
    {
        NoteEvent e;
        while (mQueues[i]->pop(e))
            queueEvent(e, i, true); // nothing can run before them: room is made
    }

    const auto n = static_cast<size_t>(frames);
    // A null input table or channel pointer writes nothing. When a ring then runs short, its
    // vector is filled with zeros below.
    if (inputs != nullptr)
    {
        for (size_t ch = 0; ch < mInputRings.size(); ++ch)
            if (inputs[ch] != nullptr) mInputRings[ch].write(inputs[ch], n);
    }
    // mBuffered counts the block even for channels that wrote nothing, so every channel runs the
    // same number of vectors.
    mBuffered += frames;

    const size_t inputChannels = std::min(mInputRings.size(), mInputs.size());
    const size_t outputChannels = std::min(mOutputRings.size(), mOutputs.size());
    // Example: 40 buffered plus a block of 100 runs the loop twice (140, 76, 12), leaving 12 for
    // the next block.
    while (mBuffered >= kVectorSize)
    {
        for (size_t ch = 0; ch < inputChannels; ++ch)
        {
            SignalRingBuffer& ring = mInputRings[ch];
            if (ring.getReadAvailable() >= kFloatsPerDSPVector)
                ring.read(mInputs[ch].data(), kFloatsPerDSPVector);
            else
                mInputs[ch].fill(0.f);
        }
        // Per vector: clock, then setup hook, then converters, then callback. The hook acts before
        // this vector's events are applied, and the callback sees the converters' output.
        mClock.run();
        if (vectorSetup) vectorSetup(vectorSetupData, *this);
        for (EventConverter& c : mConverters)
            c.process();
        call(callback, this);
        for (size_t ch = 0; ch < outputChannels; ++ch)
            mOutputRings[ch].write(mOutputs[ch].data(), kFloatsPerDSPVector);
        // Events left pending move 64 samples earlier, so the next vector again starts at time 0.
        for (EventConverter& c : mConverters)
            c.shiftPendingTimes(kVectorSize);
        mBuffered -= kVectorSize;
    }

    // The outputs table is read at one pointer per output ring. For a ring fed every vector since
    // clear, 64 + frames − mBuffered samples wait here, so m is the whole block. A null channel
    // pointer discards its share to keep that ring in step.
    for (size_t ch = 0; ch < mOutputRings.size(); ++ch)
    {
        SignalRingBuffer& ring = mOutputRings[ch];
        const size_t m = std::min(ring.getReadAvailable(), n);
        if (outputs[ch] != nullptr)
            ring.read(outputs[ch], m);
        else
            ring.discard(m);
    }
}

SignalVector AudioContext::getControllerSignal(size_t controllerSlot, size_t converterIndex) const
{
    // An unknown converter or slot yields a default, all-zero vector.
    if (converterIndex >= mConverters.size() || controllerSlot >= EventConverter::kControllerSlots)
        return {};
    return mConverters[converterIndex].controllerSlot(controllerSlot).output;
}

} // namespace kq
