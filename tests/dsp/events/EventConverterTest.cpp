#include "dsp/events/EventConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace
{

using kq::EventConverter;
using kq::EventVoice;
using kq::NoteEvent;

constexpr double kRate = 48000.;

NoteEvent on(int32_t t, uint16_t note, uint8_t ch = 1, float velocity = 0.8f)
{
    return {NoteEvent::kNoteOn, ch, note, t, static_cast<float>(note), velocity};
}
NoteEvent off(int32_t t, uint16_t note, uint8_t ch = 1)
{
    return {NoteEvent::kNoteOff, ch, note, t, static_cast<float>(note), 0.f};
}
NoteEvent pedal(int32_t t, float position)
{
    return {NoteEvent::kSustainPedal, 1, 0, t, position, 0.f};
}
NoteEvent cc(int32_t t, uint16_t number, float value, uint8_t ch = 1)
{
    return {NoteEvent::kController, ch, number, t, value, 0.f};
}
NoteEvent event(uint8_t type, uint8_t ch, uint16_t number, float value)
{
    return {type, ch, number, 0, value, 0.f};
}

// A converter at 48 kHz with 4 voices; runs vectors the way the audio context does.
class ConverterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        conv = std::make_unique<EventConverter>();
        conv->setSampleRate(kRate);
        conv->setPolyphony(4);
    }

    void setMPE()
    {
        conv->protocol = EventConverter::kMPE;
        conv->clear();
    }

    // Queues events (times inside the coming vector) and runs one vector.
    void runVector(const std::vector<NoteEvent>& events = {})
    {
        for (const NoteEvent& e : events)
            conv->addPendingEvent(e);
        conv->process();
        conv->shiftPendingTimes(64);
    }

    void runVectors(int n)
    {
        for (int i = 0; i < n; ++i)
            runVector();
    }

    const float* row(size_t voice, size_t r) const { return conv->voiceSlot(voice + 1).row(r); }
    const EventVoice& voice(size_t v) const { return conv->voiceSlot(v + 1); }

    // Index of the voice holding note n, -1 when none.
    int voiceOf(int64_t n) const
    {
        for (size_t v = 0; v < conv->getPolyphony(); ++v)
            if (voice(v).note == n) return static_cast<int>(v);
        return -1;
    }

    std::unique_ptr<EventConverter> conv;
};

// ---------------------------------------------------------------------------
// Voice allocation, stealing, round robin, sustain, unison, MIDI against MPE:
// events (one vector each, in order), then which note each voice holds and
// whether it is sounding at the end of the last vector.

struct AllocationCase
{
    const char* name;
    bool mpe;
    bool unison;
    size_t voices;
    std::vector<NoteEvent> events;
    std::vector<int64_t> notes; // per voice
    std::vector<bool> sounding; // gate > 0 at the last sample
};

void PrintTo(const AllocationCase& c, std::ostream* os)
{
    *os << c.name;
}

const AllocationCase kAllocationCases[] = {
    {"round robin passes the voice freed first",
     false,
     false,
     4,
     {on(0, 60), off(0, 60), on(0, 62), on(0, 64), on(0, 65), on(0, 67)},
     {67, 62, 64, 65},
     {true, true, true, true}},
    {"all busy: the voice with the nearest note is taken over",
     false,
     false,
     4,
     {on(0, 60), on(0, 62), on(0, 64), on(0, 65), on(0, 67)},
     {60, 62, 64, 67},
     {true, true, true, true}},
    {"equal distance: the lower voice is taken over",
     false,
     false,
     4,
     {on(0, 60), on(0, 62), on(0, 64), on(0, 68), on(0, 66)},
     {60, 62, 66, 68},
     {true, true, true, true}},
    {"one voice: every new note takes it over",
     false,
     false,
     1,
     {on(0, 60), on(0, 64)},
     {64},
     {true}},
    {"a key released under the pedal keeps sounding",
     false,
     false,
     4,
     {pedal(0, 1.f), on(0, 60), off(0, 60)},
     {60, 0, 0, 0},
     {true, false, false, false}},
    {"the same key again under the pedal takes a new voice",
     false,
     false,
     4,
     {pedal(0, 1.f), on(0, 60), off(0, 60), on(0, 60)},
     {60, 60, 0, 0},
     {true, true, false, false}},
    {"pedal release ends only the voices it held",
     false,
     false,
     4,
     {pedal(0, 1.f), on(0, 60), off(0, 60), on(0, 62), pedal(0, 0.f)},
     {0, 62, 0, 0},
     {false, true, false, false}},
    {"MIDI: a note off on another channel releases the key",
     false,
     false,
     4,
     {on(0, 60, 3), on(0, 60, 4), off(0, 60, 5)},
     {0, 0, 0, 0},
     {false, false, false, false}},
    {"MPE: a note off releases only the key on its channel",
     true,
     false,
     4,
     {on(0, 60, 3), on(0, 60, 4), off(0, 60, 4)},
     {60, 0, 0, 0},
     {true, false, false, false}},
    {"all notes off with value 0 releases every voice",
     false,
     false,
     4,
     {on(0, 60), on(0, 64), cc(0, 123, 0.f)},
     {0, 0, 0, 0},
     {false, false, false, false}},
    {"all notes off with another value only stores it",
     false,
     false,
     4,
     {on(0, 60), cc(0, 123, 1.f)},
     {60, 0, 0, 0},
     {true, false, false, false}},
    {"all sound off with value 0 resets every voice",
     false,
     false,
     4,
     {on(0, 60), on(0, 64), cc(0, 120, 0.f)},
     {0, 0, 0, 0},
     {false, false, false, false}},
    {"all sound off with another value only stores it",
     false,
     false,
     4,
     {on(0, 60), cc(0, 120, 0.5f)},
     {60, 0, 0, 0},
     {true, false, false, false}},
    {"a voice playing note 0 counts as free",
     false,
     false,
     4,
     {on(0, 0), on(0, 60), on(0, 62), on(0, 64), on(0, 65)},
     {65, 60, 62, 64},
     {true, true, true, true}},
    {"unison: every voice plays the key",
     false,
     true,
     4,
     {on(0, 60)},
     {60, 60, 60, 60},
     {true, true, true, true}},
    {"unison: releasing the played key returns to the held one",
     false,
     true,
     4,
     {on(0, 60), on(0, 64), off(0, 64)},
     {60, 60, 60, 60},
     {true, true, true, true}},
    {"unison: the last key up stops every voice, pedal or not",
     false,
     true,
     4,
     {pedal(0, 1.f), on(0, 60), on(0, 64), off(0, 64), off(0, 60)},
     {0, 0, 0, 0},
     {false, false, false, false}},
};

class Allocation : public ConverterTest, public testing::WithParamInterface<AllocationCase>
{
};

TEST_P(Allocation, VoicesAfterEvents)
{
    const AllocationCase& c = GetParam();
    if (c.mpe) setMPE();
    conv->setPolyphony(c.voices);
    conv->setUnison(c.unison);
    for (const NoteEvent& e : c.events)
        runVector({e});
    for (size_t v = 0; v < c.voices; ++v)
    {
        SCOPED_TRACE(testing::Message() << "voice " << v);
        EXPECT_EQ(voice(v).note, c.notes[v]);
        EXPECT_EQ(row(v, EventVoice::kGateRow)[63] > 0.f, c.sounding[v]);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Allocation, testing::ValuesIn(kAllocationCases));

// A polyphony or protocol change resets the voices but keeps the events queued
// for the coming vectors; clear (a host reset) drops them.
TEST_F(ConverterTest, SettingsChangesKeepPendingEventsClearDropsThem)
{
    conv->addPendingEvent(on(10, 60));
    conv->addPendingEvent(on(70, 62));
    conv->setPolyphony(2);
    conv->protocol = EventConverter::kMPE;
    conv->resetVoices();
    conv->protocol = EventConverter::kMIDI;
    conv->resetVoices();
    ASSERT_EQ(conv->pendingEvents().size(), 2u);
    runVector();
    EXPECT_EQ(voiceOf(60), 0);
    runVector();
    EXPECT_EQ(voiceOf(62), 1);

    conv->addPendingEvent(on(10, 64));
    conv->clear();
    EXPECT_TRUE(conv->pendingEvents().empty());
}

TEST_F(ConverterTest, RoundRobinMovesOnEvenWhenTheFirstVoiceIsFree)
{
    std::vector<int> used;
    for (uint16_t n : {60, 61, 62, 63, 64})
    {
        runVector({on(0, n)});
        used.push_back(voiceOf(n));
        runVector({off(0, n)});
    }
    EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST_F(ConverterTest, NoteOnGateAtItsSamplePitchOneSampleLater)
{
    runVector({on(10, 60, 1, 0.75f)});
    const float* gate = row(0, EventVoice::kGateRow);
    const float* pitch = row(0, EventVoice::kPitchRow);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gate[i], 0.f) << i;
    for (int i = 10; i < 64; ++i)
        EXPECT_EQ(gate[i], 0.75f) << i;
    // the pitch glide takes one sample to start even with one step
    EXPECT_EQ(pitch[10], 0.f);
    for (int i = 11; i < 64; ++i)
        EXPECT_EQ(pitch[i], 60.f) << i;
    EXPECT_EQ(voice(0).nextGlidePitch(), 60.f);

    // on the vector's last sample: the row still holds the old pitch, the
    // sample after the vector the new one
    runVector({on(63, 67, 1, 0.75f)}); // to the next voice, fresh: pitch 0 so far
    EXPECT_EQ(row(1, EventVoice::kPitchRow)[63], 0.f);
    EXPECT_EQ(voice(1).nextGlidePitch(), 67.f);
}

TEST_F(ConverterTest, TakeoverAtTimeZeroWritesOneSampleOfGateZero)
{
    conv->setPolyphony(1);
    runVector({on(0, 60)});
    runVector({on(0, 62, 1, 0.5f)});
    const float* gate = row(0, EventVoice::kGateRow);
    EXPECT_EQ(gate[0], 0.f);
    EXPECT_EQ(gate[1], 0.5f);

    runVector({on(20, 64, 1, 0.25f)});
    EXPECT_EQ(gate[18], 0.5f);
    EXPECT_EQ(gate[19], 0.f);
    EXPECT_EQ(gate[20], 0.25f);
}

TEST_F(ConverterTest, GlideOf100MillisecondsIsLinearOver4800Samples)
{
    conv->setPolyphony(1);
    conv->setGlide(0.1f);
    runVector({on(0, 60)}); // glides up from 0 as well
    runVectors(80);
    runVector({off(0, 60)});
    runVector({on(0, 72)}); // same voice: glides from 60
    std::vector<float> pitch;
    for (int i = 0; i < 64; ++i)
        pitch.push_back(row(0, EventVoice::kPitchRow)[i]);
    for (int v = 0; v < 76; ++v) // 4864 samples
    {
        runVector();
        for (int i = 0; i < 64; ++i)
            pitch.push_back(row(0, EventVoice::kPitchRow)[i]);
    }
    // sample 0 takes the increment; sample k is 60 + 12·k/4800 up to sample 4800
    // (within the rounding of 4800 float additions, below a cent)
    EXPECT_EQ(pitch[0], 60.f);
    for (int k : {1, 1200, 2400, 3600, 4799})
        EXPECT_NEAR(pitch[k], 60.f + 12.f * k / 4800.f, 1e-2f) << k;
    EXPECT_NEAR(pitch[2400] - pitch[1200], pitch[3600] - pitch[2400], 1e-2f);
    EXPECT_EQ(pitch[4800], 72.f);
    EXPECT_EQ(pitch[4863], 72.f);
}

TEST_F(ConverterTest, UnisonGlidesLegatoAndReturnsToHeldKeys)
{
    conv->setUnison(true);
    conv->setGlide(0.01f);
    struct Step
    {
        NoteEvent event;
        float pitchTarget; // every voice
        bool glides;
        bool sounding;
    };
    const Step steps[] = {
        {on(0, 60), 60.f, false, true}, {on(0, 64), 64.f, true, true},
        {on(0, 67), 67.f, true, true},  {off(0, 67), 64.f, true, true},
        {off(0, 64), 60.f, true, true}, {off(0, 60), 60.f, true, false},
    };
    for (const Step& s : steps)
    {
        runVector({s.event});
        for (size_t v = 0; v < 4; ++v)
        {
            SCOPED_TRACE(testing::Message() << "event type " << int(s.event.type) << " note "
                                            << s.event.number << " voice " << v);
            EXPECT_EQ(voice(v).pitchTarget, s.pitchTarget);
            EXPECT_EQ(row(v, EventVoice::kGateRow)[63] > 0.f, s.sounding);
            if (s.sounding)
            {
                EXPECT_EQ(voice(v).glideSteps > 1, s.glides);
            }
        }
        runVectors(10);
    }
}

TEST_F(ConverterTest, PedalReleaseEndsTheVoiceAtItsCurrentPosition)
{
    runVector({pedal(0, 1.f), on(0, 60)});
    // released at 10 under the pedal (the voice advances to 10), pedal up at 30:
    // the release happens where the voice stands, sample 10, not at 30
    runVector({off(10, 60), pedal(30, 0.f)});
    const float* gate = row(0, EventVoice::kGateRow);
    for (int i = 0; i < 10; ++i)
        EXPECT_GT(gate[i], 0.f) << i;
    for (int i = 10; i < 64; ++i)
        EXPECT_EQ(gate[i], 0.f) << i;
}

TEST_F(ConverterTest, TimeRowCountsFromTheNoteOnVector)
{
    runVector({pedal(0, 0.f)});
    EXPECT_EQ(row(0, EventVoice::kTimeRow)[63], 0.f); // before the first note
    // a note on restarts the count before the voice advances to the note's
    // sample: the count runs from the start of the note's vector
    runVector({on(32, 60)});
    EXPECT_FLOAT_EQ(row(0, EventVoice::kTimeRow)[0], 1.f / 48000.f);
    EXPECT_FLOAT_EQ(row(0, EventVoice::kTimeRow)[63], 64.f / 48000.f);
    runVector({off(0, 60)});
    EXPECT_FLOAT_EQ(row(0, EventVoice::kTimeRow)[63],
                    128.f / 48000.f); // counts on after the note off
    runVector({on(0, 61)});
    runVector({on(0, 62)});
    runVector({on(0, 63)});
    runVector({on(0, 64)}); // back on voice 0: the count restarts
    EXPECT_FLOAT_EQ(row(0, EventVoice::kTimeRow)[63], 64.f / 48000.f);
}

TEST_F(ConverterTest, RowsUntouchedBeforeTheFirstEvent)
{
    kq::fillFloats(conv->voiceSlot(1).rows.row(EventVoice::kGateRow), 64, 5.f);
    runVectors(3);
    EXPECT_EQ(row(0, EventVoice::kGateRow)[0], 5.f);
    EXPECT_EQ(row(0, EventVoice::kVoiceRow)[0], 0.f);
    EXPECT_EQ(conv->voiceSlot(0).row(EventVoice::kVoiceRow)[0], -1.f);
    EXPECT_EQ(row(3, EventVoice::kVoiceRow)[63], 3.f);
}

TEST_F(ConverterTest, LaterEventsWaitForTheirVector)
{
    runVector({on(70, 60)}); // sample 6 of the next vector
    EXPECT_EQ(conv->pendingEvents().size(), 1u);
    EXPECT_EQ(row(0, EventVoice::kGateRow)[63], 0.f);
    runVector();
    EXPECT_TRUE(conv->pendingEvents().empty());
    EXPECT_EQ(row(0, EventVoice::kGateRow)[5], 0.f);
    EXPECT_GT(row(0, EventVoice::kGateRow)[6], 0.f);
}

// With the list full and nothing that could run first, an event that ends notes takes the
// place of the latest event that does not; anything else is dropped. The list never grows
// past its capacity.
TEST_F(ConverterTest, FullListMakesRoomForEventsThatEndNotes)
{
    const size_t capacity = EventConverter::kPendingCapacity;
    runVector({pedal(0, 1.f)}); // so that a release changes what sounds
    for (size_t i = 0; i < capacity; ++i)
        ASSERT_TRUE(conv->addPendingEvent(on(static_cast<int32_t>(i % 64), 60)));
    ASSERT_FALSE(conv->addPendingEvent(off(63, 60)));

    EXPECT_FALSE(conv->addPendingEventMakingRoom(cc(1, 7, 0.5f))) << "not an ending: dropped";
    struct Case
    {
        const char* what;
        NoteEvent event;
    } endings[] = {{"note off", off(10, 61)},
                   {"pedal release", pedal(20, 0.f)},
                   {"all notes off", cc(30, 123, 0.f)},
                   {"all sound off", cc(40, 120, 0.f)}};
    for (const Case& c : endings)
    {
        EXPECT_TRUE(conv->addPendingEventMakingRoom(c.event)) << c.what;
        EXPECT_EQ(conv->pendingEvents().size(), capacity) << c.what;
    }
    // the latest note ons went, in time order
    const auto& pending = conv->pendingEvents();
    EXPECT_EQ(pending.back().type, NoteEvent::kNoteOn);
    EXPECT_EQ(pending.back().time, 63);
    EXPECT_EQ(std::count_if(pending.begin(), pending.end(),
                            [](const NoteEvent& e) { return e.type == NoteEvent::kNoteOn; }),
              static_cast<std::ptrdiff_t>(capacity - std::size(endings)));
    EXPECT_EQ(conv->pendingEvents().capacity(), capacity);

    // every pending note off runs; the held note 42 is released
    conv->clear();
    runVector({pedal(0, 0.f), on(0, 42)});
    ASSERT_EQ(conv->noteState(42).state, 1);
    for (size_t i = 0; i < capacity; ++i)
        ASSERT_TRUE(conv->addPendingEvent(on(1, 50)));
    EXPECT_TRUE(conv->addPendingEventMakingRoom(off(2, 42)));
    runVector();
    EXPECT_EQ(conv->noteState(42).state, 0);
}

// A full list of note-ending events still takes a new one: the events that repeat
// earlier ones are dropped to make room, and an event that repeats one is taken as
// done. What sounds after the vector is what it would have been without them.
TEST_F(ConverterTest, FullListOfEndingsDropsRepeatsForANewEnding)
{
    const size_t capacity = EventConverter::kPendingCapacity;
    runVector({on(0, 42), on(0, 43)});
    for (size_t i = 0; i < capacity; ++i)
        ASSERT_TRUE(conv->addPendingEvent(off(0, static_cast<uint16_t>(i % 100))));
    EXPECT_TRUE(conv->addPendingEventMakingRoom(off(5, 42))) << "a repeat, taken as done";
    EXPECT_EQ(conv->pendingEvents().size(), capacity);
    EXPECT_TRUE(conv->addPendingEventMakingRoom(off(5, 120))) << "a new key: repeats make room";
    EXPECT_EQ(conv->pendingEvents().size(), 101u); // keys 0..99 once, then 120
    EXPECT_EQ(conv->pendingEvents().capacity(), capacity);
    runVector();
    EXPECT_EQ(conv->noteState(42).state, 0);
    EXPECT_EQ(conv->noteState(43).state, 0);
    EXPECT_EQ(voiceOf(42), -1);
    EXPECT_EQ(voiceOf(43), -1);
}

// What counts as repeating a pending event: one that, placed after the pending
// list, would change nothing. The backward look at one event and the pass over the
// whole list agree on every case.
TEST_F(ConverterTest, RepeatsAreEventsThatWouldChangeNothing)
{
    struct Case
    {
        const char* what;
        bool sustainBefore; // the pedal as the vectors so far left it
        std::vector<NoteEvent> pending;
        NoteEvent candidate;
        bool repeats;
    };
    const Case cases[] = {
        {"the same note off", false, {off(0, 60)}, off(1, 60), true},
        {"a note off on another channel", false, {off(0, 60, 1)}, off(1, 60, 2), false},
        {"a note off after the key's note on", false, {off(0, 60), on(1, 60)}, off(2, 60), false},
        {"a note off after a channel pressure", false,
         {off(0, 60), {NoteEvent::kChannelPressure, 1, 0, 1, 0.5f, 0.f}}, off(2, 60), false},
        {"a note off after another key's note on", false, {off(0, 60), on(1, 61)}, off(2, 60),
         true},
        {"a first note off", false, {on(0, 60)}, off(1, 60), false},
        {"a pedal release with the pedal up", false, {}, pedal(0, 0.f), true},
        {"a pedal release with the pedal down", true, {}, pedal(0, 0.f), false},
        {"a pedal press after a press", false, {pedal(0, 1.f)}, pedal(1, 0.9f), true},
        {"a pedal release after a press", false, {pedal(0, 1.f)}, pedal(1, 0.f), false},
        {"an all notes off with only endings between", true,
         {cc(0, 123, 0.f), off(1, 60), pedal(1, 0.f)}, cc(2, 123, 0.f), true},
        {"an all notes off after a note on", false, {cc(0, 123, 0.f), on(1, 60)}, cc(2, 123, 0.f),
         false},
        {"an all sound off after a controller", false, {cc(0, 120, 0.f), cc(1, 74, 0.5f)},
         cc(2, 120, 0.f), false},
        {"an all notes off that does not act", false, {cc(0, 123, 0.f)}, cc(1, 123, 0.5f), false},
        {"a controller", false, {cc(0, 74, 0.5f)}, cc(1, 74, 0.5f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        conv->clear();
        runVector({pedal(0, c.sustainBefore ? 1.f : 0.f)});
        ASSERT_EQ(conv->sustain(), c.sustainBefore);
        for (const NoteEvent& e : c.pending)
            conv->addPendingEvent(e);
        EXPECT_EQ(conv->repeatsPendingEvent(c.candidate, c.pending.size()), c.repeats);
        conv->addPendingEvent(c.candidate);
        EXPECT_EQ(conv->dropRepeatedPendingEvents(), c.repeats ? 1u : 0u);
        EXPECT_EQ(conv->pendingEvents().size(), c.pending.size() + (c.repeats ? 0 : 1));
    }
}

TEST_F(ConverterTest, UnknownTypesAreIgnored)
{
    runVector({on(0, 60)});
    runVector({event(10, 1, 60, 1.f), event(2, 1, 62, 60.f), event(3, 1, 60, 0.f),
               event(200, 1, 60, 1.f)});
    EXPECT_EQ(voice(0).note, 60);
    EXPECT_GT(row(0, EventVoice::kGateRow)[63], 0.f);
    EXPECT_EQ(voiceOf(62), -1);
}

// ---------------------------------------------------------------------------
// Smoother lengths: the voice smoothers take max(1, int(float(rate·0.02f)/64))
// vectors, the controller slots int(float(int(rate·0.02f))/64). At 48 kHz
// float(959.99998) is 960.0 (15 vectors) but int(959.99998) is 959 (14).

struct SmootherCase
{
    double rate;
    int voiceVectors;
    int controllerVectors;
};

void PrintTo(const SmootherCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

const SmootherCase kSmootherCases[] = {
    {22050., 6, 6}, {44100., 13, 13}, {48000., 15, 14}, {96000., 30, 29}};

class SmootherLength : public ConverterTest, public testing::WithParamInterface<SmootherCase>
{
};

TEST_P(SmootherLength, VoiceAndControllerRamps)
{
    const SmootherCase& c = GetParam();
    conv->setSampleRate(c.rate);
    runVector({on(0, 60)});
    // one controller-74 event starts the voice's ramp and controller slot 74's ramp
    runVector({cc(0, 74, 0.5f)});
    int voiceAt = -1, slotAt = -1;
    for (int v = 1; v <= 100 && (voiceAt < 0 || slotAt < 0); ++v)
    {
        if (v > 1) runVector();
        if (voiceAt < 0 && std::fabs(row(0, EventVoice::kController74Row)[63] - 0.5f) < 1e-5f)
            voiceAt = v;
        if (slotAt < 0 && std::fabs(conv->controllerSlot(74).output[63] - 0.5f) < 1e-5f) slotAt = v;
    }
    EXPECT_EQ(voiceAt, c.voiceVectors);
    EXPECT_EQ(slotAt, c.controllerVectors);
    EXPECT_EQ(voice(0).bendSmoother.steps, c.voiceVectors);
    EXPECT_EQ(conv->controllerSlot(0).smoother.steps, c.controllerVectors);
}

INSTANTIATE_TEST_SUITE_P(Table, SmootherLength, testing::ValuesIn(kSmootherCases));

// ---------------------------------------------------------------------------
// Expressions under MIDI and MPE: voice 0 plays 60 on channel 3, voice 1 plays
// 64 on channel 4; one more event in the next vector; settled row values.

struct ExpressionCase
{
    const char* name;
    bool mpe;
    std::vector<NoteEvent> events;
    size_t row;
    float voice0;
    float voice1;
};

void PrintTo(const ExpressionCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr float kMIDIBend = 7.f / 12.f; // bend range 7 at construction: 7/12 per full bend
constexpr float kMPEBend = 24.f / 12.f; // MPE bend range 24: 2 per full bend

const ExpressionCase kExpressionCases[] = {
    {"MIDI bend moves every voice",
     false,
     {event(7, 5, 0, 0.5f)},
     EventVoice::kBendRow,
     0.5f * kMIDIBend,
     0.5f * kMIDIBend},
    {"MPE bend moves the voice on its channel",
     true,
     {event(7, 3, 0, 0.5f)},
     EventVoice::kBendRow,
     0.5f * kMPEBend,
     0.f},
    {"MPE channel-1 bend moves every voice with the plain range",
     true,
     {event(7, 1, 0, 0.5f)},
     EventVoice::kBendRow,
     0.5f * kMIDIBend,
     0.5f * kMIDIBend},
    {"MPE bend on channel 0 does nothing",
     true,
     {event(7, 0, 0, 0.5f)},
     EventVoice::kBendRow,
     0.f,
     0.f},
    {"MIDI pressure adds polyphonic and channel pressure",
     false,
     {event(8, 1, 60, 0.25f), event(9, 1, 0, 0.5f)},
     EventVoice::kPressureRow,
     0.75f,
     0.5f},
    {"MPE ignores polyphonic pressure",
     true,
     {event(8, 3, 60, 0.25f)},
     EventVoice::kPressureRow,
     0.f,
     0.f},
    {"MPE channel pressure goes to the voice on its channel",
     true,
     {event(9, 4, 0, 0.5f)},
     EventVoice::kPressureRow,
     0.f,
     0.5f},
    {"MIDI controller 74 moves every voice",
     false,
     {cc(0, 74, 0.5f, 9)},
     EventVoice::kController74Row,
     0.5f,
     0.5f},
    {"MIDI controller 73", false, {cc(0, 73, 0.25f)}, EventVoice::kController73Row, 0.25f, 0.25f},
    {"MIDI mod controller 16", false, {cc(0, 16, 0.5f)}, EventVoice::kModRow, 0.5f, 0.5f},
    {"MPE controller 74 on a voice channel",
     true,
     {cc(0, 74, 0.5f, 3)},
     EventVoice::kController74Row,
     0.5f,
     0.f},
    {"MPE controller 74 on channel 1 has no effect",
     true,
     {cc(0, 74, 0.5f, 1)},
     EventVoice::kController74Row,
     0.f,
     0.f},
    {"MPE mod controller on channel 1 moves every voice",
     true,
     {cc(0, 16, 0.5f, 1)},
     EventVoice::kModRow,
     0.5f,
     0.5f},
    {"tuning expression of one note, any channel",
     false,
     {event(11, 0, 64, 0.5f)},
     EventVoice::kBendRow,
     0.f,
     0.5f},
    {"tuning expression on another channel misses",
     true,
     {event(11, 3, 64, 0.5f)},
     EventVoice::kBendRow,
     0.f,
     0.f},
    {"pressure expression", true, {event(12, 3, 60, 0.5f)}, EventVoice::kPressureRow, 0.5f, 0.f},
    {"brightness expression",
     false,
     {event(13, 4, 64, 0.5f)},
     EventVoice::kController74Row,
     0.f,
     0.5f},
};

class Expression : public ConverterTest, public testing::WithParamInterface<ExpressionCase>
{
};

TEST_P(Expression, SettledRows)
{
    const ExpressionCase& c = GetParam();
    if (c.mpe) setMPE();
    runVector({on(0, 60, 3), on(0, 64, 4)});
    ASSERT_EQ(voiceOf(60), 0);
    ASSERT_EQ(voiceOf(64), 1);
    runVector(c.events);
    runVectors(20); // longer than any smoother at 48 kHz
    EXPECT_FLOAT_EQ(row(0, c.row)[63], c.voice0);
    EXPECT_FLOAT_EQ(row(1, c.row)[63], c.voice1);
}

INSTANTIATE_TEST_SUITE_P(Table, Expression, testing::ValuesIn(kExpressionCases));

TEST_F(ConverterTest, MPEBendBeforeTheNoteIsUnsmoothedLaterBendIsSmoothed)
{
    setMPE();
    runVector({event(7, 3, 0, 0.5f)});
    runVector({on(0, 60, 3)});
    // the channel's bend reaches the new voice in its first vector, unsmoothed
    EXPECT_FLOAT_EQ(row(0, EventVoice::kBendRow)[0], 0.5f * kMPEBend);

    runVector({event(7, 3, 0, 1.f)});
    EXPECT_LT(row(0, EventVoice::kBendRow)[63], kMPEBend); // ramping over 15 vectors
    runVectors(13);
    EXPECT_LT(row(0, EventVoice::kBendRow)[63], kMPEBend);
    runVector();
    EXPECT_FLOAT_EQ(row(0, EventVoice::kBendRow)[63], kMPEBend);
}

TEST_F(ConverterTest, NoteZeroGetsNoExpressions)
{
    runVector({on(0, 0)});
    runVector({event(13, 0, 0, 0.5f)});
    runVectors(20);
    EXPECT_GT(row(0, EventVoice::kGateRow)[63], 0.f);
    EXPECT_EQ(row(0, EventVoice::kController74Row)[63], 0.f);
}

TEST_F(ConverterTest, PressureFallsToZeroWithTheGate)
{
    runVector({on(0, 60)});
    runVector({event(8, 1, 60, 0.5f)});
    runVectors(20);
    EXPECT_FLOAT_EQ(row(0, EventVoice::kPressureRow)[63], 0.5f);
    runVector({off(0, 60)});
    runVectors(20);
    EXPECT_EQ(row(0, EventVoice::kPressureRow)[63], 0.f);
}

TEST_F(ConverterTest, DriftStartsFromTheSlotSeed)
{
    conv->setDrift(1.f);
    runVector({on(0, 60)});
    // slot 2 starts from 2·232 = 464; one LCG step gives 1786243823, whose
    // bits >> 9 | 0x3F800000 are 1.4158922f: target 1.4158922·2 - 3
    EXPECT_FLOAT_EQ(conv->voiceSlot(2).driftTarget, -0.16821551f);
    // the second step (1568152450 → -0.26977229) sets the period: (0.26977 + 1)·48000·8
    EXPECT_EQ(conv->voiceSlot(2).driftPeriod, 487592);
    // drift moves the pitch by at most amount · 0.02
    runVectors(400);
    const float p = row(0, EventVoice::kPitchRow)[63];
    EXPECT_NE(p, 60.f);
    EXPECT_NEAR(p, 60.f, 0.02f);
}

TEST_F(ConverterTest, AbsurdRatesAndTimesStayDefined)
{
    // lengths derived from the rate saturate instead of overflowing
    for (double rate : {1e12, -48000., std::numeric_limits<double>::quiet_NaN()})
    {
        conv->setSampleRate(rate);
        conv->setGlide(std::numeric_limits<float>::quiet_NaN());
        runVector({on(0, 60), on(-5, 62), on(64000, 64)});
        runVectors(3);
    }
    conv->setSampleRate(kRate);
    conv->setGlide(1e9f);
    runVector({on(0, 65)});
    ASSERT_GE(voiceOf(65), 0);
    EXPECT_EQ(voice(static_cast<size_t>(voiceOf(65))).glideSteps,
              std::numeric_limits<int32_t>::max());
}

TEST_F(ConverterTest, ClearKeepsTheNotesTableButFreesTheVoices)
{
    runVector({on(0, 60)});
    conv->clear();
    EXPECT_EQ(conv->noteState(60).state, 1);
    EXPECT_EQ(voice(0).note, 0);
    EXPECT_EQ(conv->roundRobinPosition(), 0);
    runVector();
    EXPECT_EQ(row(0, EventVoice::kGateRow)[0], 0.f);
}

} // namespace
