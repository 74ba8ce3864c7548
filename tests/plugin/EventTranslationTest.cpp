// Host events to engine note events.

#include <gtest/gtest.h>

#include <cmath>

#include "plugin/EventTranslation.h"
#include "tools/TestHost.h"

namespace
{

const clap_event_header_t* first(const testhost::InputEvents& events)
{
    return events.list()->get(events.list(), 0);
}

// One row's expected translation: when made is false, translateNoteEvent must return false and no
// other field is checked.
struct Expected
{
    bool made;
    uint8_t type;
    uint8_t channel;
    uint16_t number;
    float value;
    float value2;
};

// The expectation for any event that must produce no engine event.
constexpr Expected kNothing{false, 0, 0, 0, 0.f, 0.f};

// Beyond the listed fields, the output's time must equal the header's time cast to int32_t, so
// every row also checks that the timestamp is carried over.
void expectEvent(const clap_event_header_t* header, const Expected& e, const char* what)
{
    kq::NoteEvent out;
    // ASSERT stops here on a wrong return, so the fields of an output that was never filled are
    // not compared.
    ASSERT_EQ(translateNoteEvent(header, out), e.made) << what;
    if (!e.made) return;
    EXPECT_EQ(out.type, e.type) << what;
    EXPECT_EQ(out.channel, e.channel) << what;
    EXPECT_EQ(out.number, e.number) << what;
    EXPECT_EQ(out.value, e.value) << what;
    EXPECT_EQ(out.value2, e.value2) << what;
    EXPECT_EQ(out.time, static_cast<int32_t>(header->time)) << what;
}

TEST(EventTranslation, ClapNotes)
{
    // The rows show the mapping: type 1 is a note on and 4 a note off, channel is the CLAP channel
    // plus one (3 gives 4, 15 gives 16), number and value both hold the key, and value2 the
    // velocity. A key or channel of -1, a key above 127 or a channel above 15 gives nothing.
    const struct
    {
        bool on;
        int16_t key, channel;
        double velocity;
        Expected e;
    } cases[] = {
        {true, 60, 3, 0.5, {true, 1, 4, 60, 60.f, 0.5f}},
        {false, 60, 3, 0.25, {true, 4, 4, 60, 60.f, 0.25f}},
        {true, 0, 0, 1., {true, 1, 1, 0, 0.f, 1.f}},
        {true, 127, 15, 0., {true, 1, 16, 127, 127.f, 0.f}},
        {true, -1, 0, 0.5, kNothing},  // wildcard key
        {true, 60, -1, 0.5, kNothing}, // wildcard channel
        {false, -1, -1, 0.5, kNothing},
        {true, 128, 0, 0.5, kNothing},
        {true, 60, 16, 0.5, kNothing},
        {true, 60, 0, 1.7, {true, 1, 1, 60, 60.f, 1.f}}, // velocity kept in 0..1
        {true, 60, 0, std::nan(""), {true, 1, 1, 60, 60.f, 0.f}},
    };
    for (const auto& c : cases)
    {
        testhost::InputEvents in;
        // Every note uses note id 17; only key, channel, velocity and direction vary.
        if (c.on)
            in.noteOn(17, c.key, c.velocity, c.channel);
        else
            in.noteOff(17, c.key, c.velocity, c.channel);
        expectEvent(first(in), c.e, c.on ? "note on" : "note off");
    }
}

TEST(EventTranslation, NoteExpressions)
{
    // Pressure, tuning and brightness become types 12, 11 and 13, with the expression value 0.75
    // passed into value unchanged. A channel of -1 becomes channel 0 rather than being refused,
    // unlike a key of -1.
    const struct
    {
        int32_t expression;
        int16_t key, channel;
        Expected e;
    } cases[] = {
        {CLAP_NOTE_EXPRESSION_PRESSURE, 60, -1, {true, 12, 0, 60, 0.75f, 0.f}},
        {CLAP_NOTE_EXPRESSION_TUNING, 61, 2, {true, 11, 3, 61, 0.75f, 0.f}},
        {CLAP_NOTE_EXPRESSION_BRIGHTNESS, 62, 15, {true, 13, 16, 62, 0.75f, 0.f}},
        {CLAP_NOTE_EXPRESSION_VOLUME, 60, 0, kNothing},
        {CLAP_NOTE_EXPRESSION_PAN, 60, 0, kNothing},
        {CLAP_NOTE_EXPRESSION_VIBRATO, 60, 0, kNothing},
        {CLAP_NOTE_EXPRESSION_EXPRESSION, 60, 0, kNothing},
        {99, 60, 0, kNothing},
        {CLAP_NOTE_EXPRESSION_PRESSURE, -1, 0, kNothing},
        {CLAP_NOTE_EXPRESSION_PRESSURE, 60, 16, kNothing},
    };
    for (const auto& c : cases)
    {
        testhost::InputEvents in;
        in.noteExpression(5, c.expression, c.key, c.channel, 0.75);
        expectEvent(first(in), c.e, "expression");
    }
}

TEST(EventTranslation, MidiMessages)
{
    // The status byte's high nibble picks the message and its low nibble the channel, plus one:
    // 0x93 gives channel 4 and 0x8F channel 16. Pitch bend joins d2 as the high 7 bits and d1 as
    // the low ones around 8192, so d2 = 64 gives 0, both 0 give -1 and both 127 give 8191 / 8192.
    // Status 0x40 has no high bit, so it is not a status. In the last row 200 keeps 72 and 255
    // keeps 127.
    const struct
    {
        uint8_t status, d1, d2;
        Expected e;
    } cases[] = {
        {0x90, 60, 127, {true, 1, 1, 60, 60.f, 1.f}},
        {0x93, 60, 0, {true, 4, 4, 60, 60.f, 0.f}}, // note on with velocity 0 is a note off
        {0x8F, 61, 64, {true, 4, 16, 61, 61.f, 64.f * kMidiValueScale}},
        {0xA2, 60, 127, {true, 8, 3, 60, 1.f, 0.f}},
        {0xB0, 64, 127, {true, 5, 1, 0, 1.f, 0.f}},
        {0xB0, 1, 64, {true, 6, 1, 1, 64.f * kMidiValueScale, 0.f}},
        {0xD5, 127, 0, {true, 9, 6, 0, 1.f, 0.f}},
        {0xE0, 0, 64, {true, 7, 1, 0, 0.f, 0.f}},
        {0xE0, 0, 0, {true, 7, 1, 0, -1.f, 0.f}},
        {0xE0, 127, 127, {true, 7, 1, 0, 8191.f / 8192.f, 0.f}},
        {0xC0, 5, 0, kNothing}, // program change: the engine's MIDI scan takes it
        {0xF8, 0, 0, kNothing},
        {0xF0, 1, 2, kNothing},
        {0x40, 60, 100, kNothing},
        {0x90, 200, 255, {true, 1, 1, 72, 72.f, 1.f}}, // data bytes keep their 7 bits
    };
    for (const auto& c : cases)
    {
        testhost::InputEvents in;
        in.midi(9, c.status, c.d1, c.d2);
        expectEvent(first(in), c.e, "midi");
    }
}

TEST(EventTranslation, MalformedAndForeignEventsMakeNothing)
{
    kq::NoteEvent out;
    // A null header gives false rather than being read.
    EXPECT_FALSE(translateNoteEvent(nullptr, out));

    // a note whose declared size is too small to hold a note
    testhost::InputEvents in;
    in.noteOn(0, 60, 1.);
    clap_event_note_t note;
    std::memcpy(&note, first(in), sizeof note);
    // The copy keeps a note's type but declares only a header's size, so its note fields must not
    // be read.
    note.header.size = sizeof(clap_event_header_t);
    EXPECT_FALSE(translateNoteEvent(&note.header, out));

    // a record that declares fewer bytes than a header holds only its size
    testhost::InputEvents stub;
    // Declared size 4 is smaller than the header itself; all three readers must refuse it before
    // looking at the type.
    const clap_event_header_t declaredShort{4, 0, 0, CLAP_EVENT_MIDI, 0};
    stub.raw(&declaredShort);
    EXPECT_FALSE(translateNoteEvent(first(stub), out));
    EXPECT_EQ(asParamValueEvent(first(stub)), nullptr);
    HostMidiMessage midi;
    EXPECT_FALSE(readMidiEvent(first(stub), midi));

    // the same record in another event space means something else
    note.header.size = sizeof note;
    // Space id 7 is not the core event space, so a record otherwise a valid note must be refused.
    note.header.space_id = 7;
    EXPECT_FALSE(translateNoteEvent(&note.header, out));

    // parameter, transport and unknown types are not notes
    testhost::InputEvents other;
    other.paramValue(0, 1, 0.5);
    EXPECT_FALSE(translateNoteEvent(first(other), out));
    // Type 200 is no known core event type.
    clap_event_header_t unknown{sizeof(clap_event_header_t), 0, 0, 200, 0};
    EXPECT_FALSE(translateNoteEvent(&unknown, out));

    // parameter values: core space, full size, finite value
    EXPECT_NE(asParamValueEvent(first(other)), nullptr);
    testhost::InputEvents wrongSpace, notFinite;
    // The last argument is the event's space id, here 3.
    wrongSpace.paramValue(0, 1, 0.5, nullptr, 3);
    notFinite.paramValue(0, 1, std::nan(""));
    EXPECT_EQ(asParamValueEvent(first(wrongSpace)), nullptr);
    EXPECT_EQ(asParamValueEvent(first(notFinite)), nullptr);
}

} // namespace
