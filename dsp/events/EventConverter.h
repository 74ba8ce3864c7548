#pragma once

// Turns the timed kq::NoteEvent records of one event input into control
// signals for up to 16 voices, one 64-sample vector per process call. Gates
// and pitches change at their event's exact sample; controller-like values
// are smoothed over about 20 ms; pitch can glide; every voice drifts slowly.
// Notes go to free voices round-robin; with none free the voice holding the
// nearest note is taken over. Protocol "MIDI": bend and controllers of any
// channel apply to all voices; "MPE": each voice follows its note's channel
// and channel 1 carries values common to all voices.
// Construct and setSampleRate on the main thread (not while processing);
// everything else runs on the audio thread inside kq::AudioContext::process.

#include "core/text/Symbol.h"
#include "dsp/events/ControllerSlot.h"
#include "dsp/events/EventQueue.h"
#include "dsp/events/EventVoice.h"
#include "dsp/events/NoteEvent.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kq
{

class EventConverter
{
public:
    static constexpr size_t kVoiceSlots = 17; // slot 0 channel-wide, slots 1..16 voices 0..15
    static constexpr size_t kMaxVoices = kVoiceSlots - 1;
    static constexpr size_t kControllerSlots = 129; // 0..127 by number, 128 channel pressure
    static constexpr size_t kChannelPressureSlot = 128;
    // Most events held at once, reserved at construction: a full event queue
    // (EventQueue::kSlots - 1) plus as many host events and left-overs of
    // earlier blocks. Events beyond it are refused.
    static constexpr size_t kPendingCapacity = 2 * EventQueue::kSlots;
    static constexpr size_t kNotes = 128;
    static constexpr Symbol kMIDI = Symbol::hashOnly("MIDI");
    static constexpr Symbol kMPE = Symbol::hashOnly("MPE");

    struct NoteState
    {
        int32_t state{0}; // 0 released, 1 held, 2 released while the sustain pedal is down
        float pitch{0.f}; // value of its last note on
        int32_t order{0}; // order stamp of its last note on
    };

    struct MPEChannelState
    {
        float bend{0.f};
        float mod{0.f};
        float controller73{0.f};
        float controller74{0.f};
        float pressure{0.f};
    };

    EventConverter();

    // Written by the engine; call resetVoices after changing the protocol.
    Symbol protocol;           // "MIDI" or "MPE"
    int32_t modController{16}; // controller number that drives the mod row

    // Empties the pending list, then resetVoices.
    void clear();
    // Resets every voice slot and the MPE channel state; the pending events
    // (they belong to the coming vectors), the notes table, the sustain flag and
    // the order counter are kept.
    void resetVoices();
    // resetVoices, then voices used = min(n, 16); pending events are kept.
    void setPolyphony(size_t n);
    size_t getPolyphony() const { return mVoicesUsed; }
    // Full-scale bend in units of 1/12 of row 8 (the engine passes 12 × semitones).
    void setPitchBendRange(float r) { mBendRange = r; }
    void setMPEBendRange(float r) { mMPEBendRange = r; }
    // Glide time in seconds, for every slot from its next vector.
    void setGlide(float seconds);
    void setDrift(float amount);
    void setUnison(bool on) { mUnison = on; }
    bool unison() const { return mUnison; }

    // Stores the rate here and in every slot, marking the slots for refresh. [main-thread]
    void setSampleRate(double rate);

    // Inserts an event at the upper bound of (time, type) and marks the
    // converter active. Never allocates: with kPendingCapacity events pending
    // the event is refused and false returned (the caller runs the events
    // so far and offers it again, or makes room).
    bool addPendingEvent(const NoteEvent& event);
    // addPendingEvent for when no vector can be run first: the pending events
    // all belong to one vector. With the list full:
    // - an event that repeats one already pending (repeatsPendingEvent) would
    //   change nothing: it is taken as done;
    // - otherwise the pending events that repeat earlier ones are dropped to
    //   make room;
    // - failing that, an event that ends notes (releasesNotes) takes the place
    //   of the latest pending event that does not.
    // Any other event is dropped: false. A note off, a sustain pedal release or
    // an all-notes-off that changes what sounds is therefore never lost: the
    // distinct ones (a note off per key and channel, one pedal state, two
    // controllers) fit the list many times over. Never allocates.
    bool addPendingEventMakingRoom(const NoteEvent& event);
    // Note offs, sustain pedal releases and the all-notes-off and all-sound-off
    // controllers that act (value 0): losing one would leave notes sounding.
    static bool releasesNotes(const NoteEvent& event);
    // Whether the event, placed before pending event `at`, would change nothing
    // after the pending events before it: a note off of a key and channel whose
    // note off is already pending with no note on of that key (nor a channel
    // pressure on that channel) in between; a pedal message that repeats the
    // pedal state then in force; an all-notes-off or all-sound-off that repeats
    // one pending with only note-ending events in between.
    bool repeatsPendingEvent(const NoteEvent& event, size_t at) const;
    // Drops every pending event that repeats an earlier one (as above), keeping
    // the order of the rest; returns how many went. Allocates nothing.
    size_t dropRepeatedPendingEvents();
    // Lowers the time of every pending event by n samples.
    void shiftPendingTimes(int32_t n);
    const std::vector<NoteEvent>& pendingEvents() const { return mPending; }
    bool hasEvents() const { return mHasEvents; }

    // One vector: applies the pending events with time 0..63, then runs the
    // slots and controllers. Does nothing before the first event or without a rate.
    void process();

    // Applies one event to the converter state (types 1, 4..9, 11..13).
    void handleEvent(const NoteEvent& event);
    void noteOn(const NoteEvent& event);
    void noteOff(const NoteEvent& event);
    void sustainPedal(const NoteEvent& event);
    void controllerChange(const NoteEvent& event);
    void pitchBend(const NoteEvent& event);
    void polyPressure(const NoteEvent& event);
    void channelPressure(const NoteEvent& event);
    void noteExpression(const NoteEvent& event);

    // Copies a voice channel's stored MPE values into a slot (jumping the
    // smoothers when the slot's note started in this vector).
    void applyMPEChannelState(size_t slot, uint8_t channel);
    // True under "MPE" for channels 2..16.
    bool isMPEVoiceChannel(uint8_t channel) const;

    EventVoice& voiceSlot(size_t slot) { return mVoices[slot]; }
    const EventVoice& voiceSlot(size_t slot) const { return mVoices[slot]; }
    const ControllerSlot& controllerSlot(size_t c) const { return mControllers[c]; }
    const NoteState& noteState(size_t n) const { return mNotes[n]; }
    const MPEChannelState& mpeChannelState(size_t channel) const { return mMPEChannels[channel]; }
    int32_t roundRobinPosition() const { return mRoundRobin; }
    bool sustain() const { return mSustain; }
    double sampleRate() const { return mSampleRate; }
    float pitchBendRange() const { return mBendRange; }
    float mpeBendRange() const { return mMPEBendRange; }

private:
    bool isMPE() const { return protocol == kMPE; }
    size_t heldNoteCount() const;
    size_t chooseVoice(NoteEvent& event);
    // Sets field on every used slot holding a note on channel, jumping smoother
    // for notes that started in this vector.
    void setChannelVoices(uint8_t channel, float value, float EventVoice::*field,
                          SignalGlide EventVoice::*smoother);
    void setMPEChannelController(uint8_t channel, uint32_t c, float x);

    std::vector<EventVoice> mVoices;
    std::vector<ControllerSlot> mControllers;
    std::array<NoteState, kNotes> mNotes{};
    std::array<MPEChannelState, kVoiceSlots> mMPEChannels{};
    std::vector<NoteEvent> mPending;
    // dropRepeatedPendingEvents' working state, kept here so the audio thread
    // needs neither the heap nor a large stack: per key and channel the list
    // position + 1 of the last note off, per key of the last note on, per
    // channel of the last channel pressure.
    std::array<std::array<uint32_t, kVoiceSlots>, kNotes> mLastOffAt{};
    std::array<uint32_t, kNotes> mLastOnAt{};
    std::array<uint32_t, kVoiceSlots> mLastPressureAt{};
    size_t mVoicesUsed{0};
    int32_t mRoundRobin{-1}; // slot last chosen by the free-voice search
    bool mSustain{false};
    double mSampleRate{0.};
    float mBendRange{7.f};
    float mMPEBendRange{24.f};
    bool mUnison{false};
    int32_t mOrderCounter{1};
    bool mHasEvents{false};
};

} // namespace kq
