/*
 * Turns timed note events into per-voice signal rows, one 64-sample vector per process call.
 * Events wait in a list sorted by time, then type, capped at kPendingCapacity; when it is full,
 * addPendingEventMakingRoom drops repeats or, for an event that ends notes, evicts a pending one
 * that ends none. process applies the events timed inside the vector through handleEvent, whose
 * handlers update mNotes, the voices, the controller slots and the MPE channel states. It then
 * runs the voices and slots and adds channel pressure, or in MPE the master voice's rows, onto
 * voice slots 1..mVoicesUsed.
 */
#include "dsp/events/EventConverter.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kq
{

namespace
{

constexpr int32_t kVectorSize = static_cast<int32_t>(kFloatsPerDSPVector);
constexpr uint32_t kAllSoundOff = 120;
constexpr uint32_t kAllNotesOff = 123;
constexpr uint8_t kMPEMasterChannel = 1;

// Note numbers above 127 share key 127, so per-key indexes stay in 0..127; e.g. 300 maps to 127.
int64_t clampNote(uint16_t number)
{
    return std::min<int64_t>(number, 127);
}

bool isPedalDown(const NoteEvent& e)
{
    // Above one half counts as down; exactly 0.5 is up.
    return e.value > 0.5f;
}

// The all-sound-off and all-notes-off controllers act only at value 0.
bool isAllOff(const NoteEvent& e)
{
    return e.type == NoteEvent::kController &&
           (e.number == kAllSoundOff || e.number == kAllNotesOff) && e.value == 0.f;
}

// A takeover note on, which chooseVoice produces, counts as a note on for the repeat checks.
bool isNoteOnEvent(const NoteEvent& e)
{
    return e.type == NoteEvent::kNoteOn || e.type == NoteEvent::kNoteOnTakeover;
}

// The pending list's order: time, then type.
bool pendsBefore(const NoteEvent& a, const NoteEvent& b)
{
    // At equal times the lower type value is applied first.
    return a.time < b.time || (a.time == b.time && a.type < b.type);
}

} // namespace

// Each voice slot is built with its own index. The reserve means inserts up to kPendingCapacity
// never reallocate.
EventConverter::EventConverter() : protocol("MIDI")
{
    mVoices.reserve(kVoiceSlots);
    for (size_t i = 0; i < kVoiceSlots; ++i)
        mVoices.emplace_back(static_cast<int32_t>(i));
    mControllers.resize(kControllerSlots);
    mPending.reserve(kPendingCapacity);
}

void EventConverter::clear()
{
    // Pending events are dropped as well as voice state; setPolyphony keeps them.
    mPending.clear();
    resetVoices();
}

void EventConverter::resetVoices()
{
    for (EventVoice& v : mVoices)
        v.clear();
    mMPEChannels.fill(MPEChannelState{});
    // With mRoundRobin 0, the next free-voice search starts at slot 1.
    mRoundRobin = 0;
}

void EventConverter::setPolyphony(size_t n)
{
    resetVoices();
    // All voices are reset before the count changes; counts above kMaxVoices are capped.
    mVoicesUsed = std::min(n, kMaxVoices);
}

void EventConverter::setGlide(float seconds)
{
    for (EventVoice& v : mVoices)
    {
        v.glideTime = seconds;
        v.needsRefresh = true;
    }
}

void EventConverter::setDrift(float amount)
{
    for (EventVoice& v : mVoices)
        v.driftAmount = amount;
}

void EventConverter::setSampleRate(double rate)
{
    mSampleRate = rate;
    for (EventVoice& v : mVoices)
        v.setSampleRate(rate);
    for (ControllerSlot& c : mControllers)
        c.setSampleRate(rate);
}

// A full list refuses without change. upper_bound inserts after entries of equal time and type, so
// those keep arrival order.
bool EventConverter::addPendingEvent(const NoteEvent& event)
{
    if (mPending.size() >= kPendingCapacity) return false;
    mHasEvents = true;
    mPending.insert(std::upper_bound(mPending.begin(), mPending.end(), event, pendsBefore), event);
    return true;
}

// Ends notes: every note off, a pedal release, and an all-off controller at value 0.
bool EventConverter::releasesNotes(const NoteEvent& event)
{
    switch (event.type)
    {
    case NoteEvent::kNoteOff:
        return true;
    case NoteEvent::kSustainPedal:
        return !isPedalDown(event);
    case NoteEvent::kController:
        return isAllOff(event);
    default:
        return false;
    }
}

// Whether event, inserted at position at, would change nothing given the pending events before it;
// the nearest match walking back decides. A note off repeats an earlier off for the same key and
// channel unless a note on for the key or pressure on the channel lies between. A pedal event
// repeats the nearest pending pedal state, or mSustain if none is pending.
bool EventConverter::repeatsPendingEvent(const NoteEvent& event, size_t at) const
{
    at = std::min(at, mPending.size());
    switch (event.type)
    {
    case NoteEvent::kNoteOff:
    {
        const int64_t key = clampNote(event.number);
        // i-- > 0 walks from at − 1 down to 0 without unsigned wrap.
        for (size_t i = at; i-- > 0;)
        {
            const NoteEvent& e = mPending[i];
            if (isNoteOnEvent(e) && clampNote(e.number) == key) return false;
            if (e.type == NoteEvent::kChannelPressure && e.channel == event.channel) return false;
            if (e.type == NoteEvent::kNoteOff && clampNote(e.number) == key &&
                e.channel == event.channel)
                return true;
        }
        return false;
    }
    case NoteEvent::kSustainPedal:
        for (size_t i = at; i-- > 0;)
            if (mPending[i].type == NoteEvent::kSustainPedal)
                return isPedalDown(mPending[i]) == isPedalDown(event);
        return mSustain == isPedalDown(event);
    case NoteEvent::kController:
        if (!isAllOff(event)) return false;
        // An all-off repeats an earlier one of its number only if nothing between ends no notes.
        for (size_t i = at; i-- > 0;)
        {
            const NoteEvent& e = mPending[i];
            if (e.type == NoteEvent::kController && e.number == event.number && isAllOff(e))
                return true;
            if (!releasesNotes(e)) return false;
        }
        return false;
    default:
        return false;
    }
}

// Returns the number dropped. Example: [pedal down, off 60 ch1, off 60 ch1, pedal down] with
// mSustain false keeps the first two. The second off repeats (no note on 60 or pressure between),
// and the second pedal down repeats the first.
size_t EventConverter::dropRepeatedPendingEvents()
{
    // One pass in list order, the order the events will be applied in: each
    // event is judged against what is in force after the ones before it.
    for (auto& channels : mLastOffAt)
        channels.fill(0);
    mLastOnAt.fill(0);
    mLastPressureAt.fill(0);
    bool sustain = mSustain;
    uint32_t lastAllOffAt[2] = {0, 0}; // all sound off, all notes off
    uint32_t lastOtherAt = 0;          // the last event that ends no notes

    size_t kept = 0;
    for (size_t i = 0; i < mPending.size(); ++i)
    {
        const NoteEvent& e = mPending[i];
        // Positions count from 1, so 0 in the tables means none seen.
        const auto at = static_cast<uint32_t>(i + 1);
        // Channels past kVoiceSlots − 1 share the last column.
        const size_t channel = std::min<size_t>(e.channel, kVoiceSlots - 1);
        bool repeated = false;
        if (e.type == NoteEvent::kNoteOff)
        {
            const auto key = static_cast<size_t>(clampNote(e.number));
            const uint32_t previous = mLastOffAt[key][channel];
            repeated =
                previous != 0 && previous > mLastOnAt[key] && previous > mLastPressureAt[channel];
            mLastOffAt[key][channel] = at;
        }
        else if (isNoteOnEvent(e))
        {
            mLastOnAt[static_cast<size_t>(clampNote(e.number))] = at;
        }
        else if (e.type == NoteEvent::kChannelPressure)
        {
            mLastPressureAt[channel] = at;
        }
        else if (e.type == NoteEvent::kSustainPedal)
        {
            repeated = isPedalDown(e) == sustain;
            sustain = isPedalDown(e);
        }
        else if (isAllOff(e))
        {
            uint32_t& previous = lastAllOffAt[e.number == kAllNotesOff ? 1 : 0];
            repeated = previous != 0 && previous > lastOtherAt;
            previous = at;
        }
        // lastOtherAt is the latest kept event that ends no notes; an all-off repeats only if none
        // came since the previous one of its kind.
        if (!releasesNotes(e) && !repeated) lastOtherAt = at;
        // kept never passes i, so the list compacts in place.
        if (!repeated) mPending[kept++] = e;
    }
    const size_t dropped = mPending.size() - kept;
    mPending.resize(kept); // shrinking never allocates
    return dropped;
}

// Tries, in order: a plain insert; true without inserting when the event repeats what is in force
// at its position; dropping repeats and retrying; then, only for an event that ends notes,
// evicting the last pending event that ends none. Otherwise false.
bool EventConverter::addPendingEventMakingRoom(const NoteEvent& event)
{
    if (addPendingEvent(event)) return true;
    const auto at = static_cast<size_t>(
        std::upper_bound(mPending.begin(), mPending.end(), event, pendsBefore) - mPending.begin());
    if (repeatsPendingEvent(event, at)) return true;
    if (dropRepeatedPendingEvents() > 0) return addPendingEvent(event);
    if (!releasesNotes(event)) return false;
    // Walking from the end removes the latest non-releasing event by time and type, keeping the
    // earlier ones.
    for (size_t i = mPending.size(); i-- > 0;)
        if (!releasesNotes(mPending[i]))
        {
            mPending.erase(mPending.begin() + static_cast<std::ptrdiff_t>(i));
            return addPendingEvent(event);
        }
    return false;
}

void EventConverter::shiftPendingTimes(int32_t n)
{
    for (NoteEvent& e : mPending)
        e.time -= n;
}

void EventConverter::process()
{
    // Nothing runs until an event has arrived and a rate is set. mHasEvents stays set, so later
    // vectors run even with an empty list.
    if (!mHasEvents || mSampleRate == 0.) return;

    for (EventVoice& v : mVoices)
        v.beginVector();

    // the list is in time order: the events of this vector are a prefix
    size_t applied = 0;
    // Example: times [10, 63, 64, 200] apply the first two. 64 and 200 stay and after
    // shiftPendingTimes(64) become 0 and 136.
    while (applied < mPending.size() && mPending[applied].time < kVectorSize)
    {
        handleEvent(mPending[applied]);
        ++applied;
    }
    mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(applied));

    const bool mpe = isMPE();
    // Slot 0 uses the plain bend range; in MPE the used voices take mMPEBendRange.
    mVoices[0].run(mBendRange);
    for (size_t s = 1; s <= mVoicesUsed; ++s)
        mVoices[s].run(mpe ? mMPEBendRange : mBendRange);

    for (ControllerSlot& c : mControllers)
        c.process();

    // Outside MPE, the smoothed channel pressure slot is added to each voice's pressure row. In
    // MPE, the master voice's pitch, bend, 73, 74, pressure and mod rows are added to each voice,
    // so master-channel messages reach every note.
    if (!mpe)
    {
        const SignalVector& channelPressure = mControllers[kChannelPressureSlot].output;
        for (size_t s = 1; s <= mVoicesUsed; ++s)
        {
            float* row = mVoices[s].rows.row(EventVoice::kPressureRow);
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
                row[i] += channelPressure[i];
        }
    }
    else
    {
        static constexpr size_t kSharedRows[] = {
            EventVoice::kPitchRow,        EventVoice::kBendRow,     EventVoice::kController73Row,
            EventVoice::kController74Row, EventVoice::kPressureRow, EventVoice::kModRow};
        const EventVoice& master = mVoices[0];
        for (size_t s = 1; s <= mVoicesUsed; ++s)
        {
            for (size_t k : kSharedRows)
            {
                const float* src = master.rows.row(k);
                float* dest = mVoices[s].rows.row(k);
                for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
                    dest[i] += src[i];
            }
        }
    }
}

void EventConverter::handleEvent(const NoteEvent& event)
{
    switch (event.type)
    {
    case NoteEvent::kNoteOn:
        noteOn(event);
        break;
    case NoteEvent::kNoteOff:
        noteOff(event);
        break;
    case NoteEvent::kSustainPedal:
        sustainPedal(event);
        break;
    case NoteEvent::kController:
        controllerChange(event);
        break;
    case NoteEvent::kPitchBend:
        pitchBend(event);
        break;
    case NoteEvent::kPolyPressure:
        polyPressure(event);
        break;
    case NoteEvent::kChannelPressure:
        channelPressure(event);
        break;
    case NoteEvent::kNoteTuning:
    case NoteEvent::kNotePressure:
    case NoteEvent::kNoteBrightness:
        noteExpression(event);
        break;
    default:
        break;
    }
}

size_t EventConverter::heldNoteCount() const
{
    return static_cast<size_t>(std::count_if(mNotes.begin(), mNotes.end(),
                                             [](const NoteState& n) { return n.state == 1; }));
}

// Example with 4 voices and mRoundRobin 2: slots 3, 4, 1, 2 are tried in turn, and the first with
// note 0 is chosen and remembered.
size_t EventConverter::chooseVoice(NoteEvent& event)
{
    const auto n = static_cast<int64_t>(mVoicesUsed);
    // free voice, round-robin from the slot after the last one chosen
    int64_t candidate = mRoundRobin;
    for (int64_t tried = 0; tried < n; ++tried)
    {
        ++candidate;
        // mRoundRobin 0 after a reset, or above a reduced count, wraps to slot 1.
        if (candidate > n || candidate < 1) candidate = 1;
        if (mVoices[static_cast<size_t>(candidate)].note == 0)
        {
            mRoundRobin = static_cast<int32_t>(candidate);
            return static_cast<size_t>(candidate);
        }
    }
    // none free: take over the voice with the nearest note (lowest slot on ties)
    const int64_t number = clampNote(event.number);
    int64_t best = 1024;
    size_t chosen = 1;
    for (size_t s = 1; s <= mVoicesUsed; ++s)
    {
        const int64_t d = std::llabs(number - mVoices[s].note);
        if (d < best)
        {
            best = d;
            chosen = s;
        }
    }
    event.type = NoteEvent::kNoteOnTakeover;
    return chosen;
}

void EventConverter::noteOn(const NoteEvent& event)
{
    const int64_t n = clampNote(event.number);
    // The key is recorded before the voice-count check, so held notes are tracked even with no
    // voices. mOrderCounter gives each press a rising order for the glide back in noteOff.
    mNotes[static_cast<size_t>(n)] = {1, event.value, mOrderCounter++};
    if (mVoicesUsed == 0) return;

    if (mUnison)
    {
        // the first note of a phrase restarts time and does not glide; later ones glide legato
        const size_t held = heldNoteCount();
        for (size_t s = 1; s <= mVoicesUsed; ++s)
        {
            mVoices[s].applyNoteEvent(event, n, held != 1, held == 1);
            applyMPEChannelState(s, event.channel);
        }
        return;
    }

    NoteEvent e = event;
    const size_t slot = chooseVoice(e);
    mVoices[slot].applyNoteEvent(e, n, true, true);
    applyMPEChannelState(slot, event.channel);
}

void EventConverter::noteOff(const NoteEvent& event)
{
    // Releasing a note on a channel clears that channel's stored pressure.
    if (event.channel < kVoiceSlots) mMPEChannels[event.channel].pressure = 0.f;
    const int64_t n = clampNote(event.number);
    // Under the pedal the key becomes 2 (released, sustained), otherwise 0; a pedal release turns
    // 2 into 0.
    mNotes[static_cast<size_t>(n)].state = mSustain ? 2 : 0;

    if (mUnison)
    {
        if (mVoicesUsed == 0) return;
        // Last key up: every voice gets the note off. If the released key is the one voice 1
        // sounds, the voices move to the held key with the highest order, keeping voice 1's gate.
        if (heldNoteCount() == 0)
        {
            for (size_t s = 1; s <= mVoicesUsed; ++s)
                mVoices[s].applyNoteEvent(event, 0, true, true);
        }
        else if (n == mVoices[1].note)
        {
            // glide back to the most recently pressed key still held
            size_t b = 0;
            int32_t bestOrder = std::numeric_limits<int32_t>::min();
            bool found = false;
            for (size_t k = 0; k < kNotes; ++k)
            {
                if (mNotes[k].state == 1 && (!found || mNotes[k].order > bestOrder))
                {
                    b = k;
                    bestOrder = mNotes[k].order;
                    found = true;
                }
            }
            NoteEvent back = event;
            back.type = NoteEvent::kNoteOn;
            back.value = mNotes[b].pitch;
            back.value2 = mVoices[1].gate;
            for (size_t s = 1; s <= mVoicesUsed; ++s)
                mVoices[s].applyNoteEvent(back, static_cast<int64_t>(b), true, true);
        }
        return;
    }

    NoteEvent off = event;
    // Under the pedal voices get a sustained note off. In MPE only a voice on the event's channel
    // matches, so one key on two channels releases separately.
    off.type = mSustain ? NoteEvent::kNoteOffSustained : NoteEvent::kNoteOff;
    const bool mpe = isMPE();
    for (size_t s = 1; s <= mVoicesUsed; ++s)
    {
        EventVoice& v = mVoices[s];
        if (v.note == n && (!mpe || v.channel == event.channel))
            v.applyNoteEvent(off, n, true, true);
    }
}

void EventConverter::sustainPedal(const NoteEvent& event)
{
    mSustain = isPedalDown(event);
    // Pedal release sends a note off to each voice flagged pedalHeld, and sustained keys become
    // released.
    if (mSustain) return;
    // released at each voice's current position in this vector
    NoteEvent off;
    off.type = NoteEvent::kNoteOff;
    for (size_t s = 1; s <= mVoicesUsed; ++s)
        if (mVoices[s].pedalHeld) mVoices[s].applyNoteEvent(off, 0, true, true);
    for (NoteState& note : mNotes)
        if (note.state == 2) note.state = 0;
}

void EventConverter::controllerChange(const NoteEvent& event)
{
    uint32_t c = event.number;
    const float x = event.value;
    // Numbers up to kChannelPressureSlot store into their own slot. Higher ones land in the
    // channel pressure slot and are handled as that number below.
    if (c <= kChannelPressureSlot)
    {
        mControllers[c].value = x;
        // All sound off at 0 clears every voice, the master too; all notes off at 0 sends each a
        // note off. Other values only store the slot value.
        if (c == kAllSoundOff)
        {
            if (x == 0.f)
            {
                for (EventVoice& v : mVoices)
                    v.clear();
                mRoundRobin = 0;
            }
            return;
        }
        if (c == kAllNotesOff)
        {
            if (x == 0.f)
            {
                NoteEvent off = event;
                off.type = NoteEvent::kNoteOff;
                for (EventVoice& v : mVoices)
                    v.applyNoteEvent(off, 0, false, true);
            }
            return;
        }
    }
    else
    {
        mControllers[kChannelPressureSlot].value = x;
        c = kChannelPressureSlot;
    }

    // Outside MPE, the mod controller, 73 and 74 go straight to every used voice.
    if (!isMPE())
    {
        for (size_t s = 1; s <= mVoicesUsed; ++s)
        {
            EventVoice& v = mVoices[s];
            if (c == static_cast<uint32_t>(modController)) v.mod = x;
            if (c == 73)
                v.controller73 = x;
            else if (c == 74)
                v.controller74 = x;
        }
        return;
    }

    // On the MPE master channel only mod is taken, into slot 0.
    if (event.channel == kMPEMasterChannel)
    {
        if (c == static_cast<uint32_t>(modController)) mVoices[0].mod = x;
        return;
    }
    setMPEChannelController(event.channel, c, x);
}

// Stored per voice channel (2..16) so later notes start from it; voices already on the channel are
// set now.
void EventConverter::setMPEChannelController(uint8_t channel, uint32_t c, float x)
{
    const bool isMod = c == static_cast<uint32_t>(modController);
    if (isMPEVoiceChannel(channel))
    {
        MPEChannelState& state = mMPEChannels[channel];
        if (isMod) state.mod = x;
        if (c == 73)
            state.controller73 = x;
        else if (c == 74)
            state.controller74 = x;
    }
    if (isMod) setChannelVoices(channel, x, &EventVoice::mod, &EventVoice::modSmoother);
    if (c == 73)
        setChannelVoices(channel, x, &EventVoice::controller73, &EventVoice::controller73Smoother);
    else if (c == 74)
        setChannelVoices(channel, x, &EventVoice::controller74, &EventVoice::controller74Smoother);
}

// Sets the field on each sounding voice of the channel. A voice flagged newNote also has its
// smoother jumped to the value.
void EventConverter::setChannelVoices(uint8_t channel, float value, float EventVoice::*field,
                                      SignalGlide EventVoice::*smoother)
{
    for (size_t s = 1; s <= mVoicesUsed; ++s)
    {
        EventVoice& v = mVoices[s];
        if (v.note == 0 || v.channel != channel) continue;
        v.*field = value;
        if (v.newNote) EventVoice::jump(v.*smoother, value);
    }
}

void EventConverter::pitchBend(const NoteEvent& event)
{
    const float v = event.value;
    if (!isMPE())
    {
        for (size_t s = 1; s <= mVoicesUsed; ++s)
            mVoices[s].bend = v;
        return;
    }
    // In MPE, channel 0 bends nothing and channel 1 bends the master voice, whose rows process
    // adds to every voice.
    if (event.channel == 0) return;
    if (event.channel == kMPEMasterChannel)
    {
        mVoices[0].bend = v;
        return;
    }
    if (isMPEVoiceChannel(event.channel)) mMPEChannels[event.channel].bend = v;
    setChannelVoices(event.channel, v, &EventVoice::bend, &EventVoice::bendSmoother);
}

void EventConverter::polyPressure(const NoteEvent& event)
{
    // Poly pressure is ignored in MPE and otherwise matched by note number on every used voice.
    if (isMPE()) return;
    for (size_t s = 1; s <= mVoicesUsed; ++s)
        if (mVoices[s].note == static_cast<int64_t>(event.number))
            mVoices[s].pressure = event.value;
}

void EventConverter::channelPressure(const NoteEvent& event)
{
    const float v = event.value;
    if (!isMPE())
    {
        // Outside MPE only the slot value is set; process adds the slot's smoothed output to every
        // voice.
        mControllers[kChannelPressureSlot].value = v;
        return;
    }
    if (event.channel == 0) return;
    if (event.channel == kMPEMasterChannel)
    {
        mVoices[0].pressure = v;
        return;
    }
    if (isMPEVoiceChannel(event.channel)) mMPEChannels[event.channel].pressure = v;
    setChannelVoices(event.channel, v, &EventVoice::pressure, &EventVoice::pressureSmoother);
}

void EventConverter::noteExpression(const NoteEvent& event)
{
    const int64_t n = clampNote(event.number);
    // Tuning by default, pressure or brightness (controller 74) by type. A voice with note 0 holds
    // no note and never matches.
    const uint8_t c = event.channel; // 0: any channel
    for (size_t s = 1; s <= mVoicesUsed; ++s)
    {
        EventVoice& v = mVoices[s];
        if (v.note == 0 || v.note != n || (c != 0 && v.channel != c)) continue;
        float EventVoice::*field = &EventVoice::tuning;
        SignalGlide EventVoice::*smoother = &EventVoice::tuningSmoother;
        if (event.type == NoteEvent::kNotePressure)
        {
            field = &EventVoice::pressure;
            smoother = &EventVoice::pressureSmoother;
        }
        else if (event.type == NoteEvent::kNoteBrightness)
        {
            field = &EventVoice::controller74;
            smoother = &EventVoice::controller74Smoother;
        }
        v.*field = event.value;
        if (v.newNote) EventVoice::jump(v.*smoother, event.value);
    }
}

void EventConverter::applyMPEChannelState(size_t slot, uint8_t channel)
{
    // A note on an MPE voice channel takes that channel's last bend, mod, 73, 74 and pressure, so
    // expression sent before the note on applies from its start.
    if (!isMPEVoiceChannel(channel)) return;
    const MPEChannelState& state = mMPEChannels[channel];
    EventVoice& v = mVoices[slot];
    v.bend = state.bend;
    v.mod = state.mod;
    v.controller73 = state.controller73;
    v.controller74 = state.controller74;
    v.pressure = state.pressure;
    if (v.newNote)
    {
        EventVoice::jump(v.bendSmoother, state.bend);
        EventVoice::jump(v.modSmoother, state.mod);
        EventVoice::jump(v.controller73Smoother, state.controller73);
        EventVoice::jump(v.controller74Smoother, state.controller74);
        EventVoice::jump(v.pressureSmoother, state.pressure);
    }
}

bool EventConverter::isMPEVoiceChannel(uint8_t channel) const
{
    // Channel 1 is the master, so only 2..16 are voice channels, and only in MPE mode.
    return isMPE() && channel >= 2 && channel <= 16;
}

} // namespace kq
