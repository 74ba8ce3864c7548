/*
 * Tests MidiFile, which parses a Standard MIDI File image into channel messages merged across
 * tracks in tick order. It also exposes the format, division and end tick, and a tick-to-seconds
 * map. Two host helpers are tested as well: makeMidiPhrase and addParamSweep turn a parsed file or
 * a parameter range into timed CLAP events in a Phrase. Byte images come from the smf builder, so
 * each test gives its events as delta times and byte lists. Damaged images must be refused with a
 * readable reason and leave no messages, and load prefixes the reason with the path.
 */
#include "tools/MidiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "tests/support/ScratchFolder.h"
#include "tests/tools/SmfBuilder.h"
#include "tools/TestHost.h"

namespace testhost
{
namespace
{

using smf::Track;

// A format 0 song with a track name, running status, a sysex that cancels running status and a
// velocity-0 note on. Seven channel messages survive parsing, and the track ends at 96 + 96 + 48 =
// 240 ticks.
std::vector<uint8_t> formatZeroSong()
{
    Track t;
    t.meta(0, 0x03, "lead")
        .event(0, {0xC0, 5})            // program change
        .event(0, {0x90, 60, 100})      // note on
        .event(0, {64, 90})             // running status: a second note on
        .event(96, {0xB0, 1, 64})       // mod wheel
        .event(0, {0xE0, 0x00, 0x50})   // pitch bend
        .event(0, {0xF0, 0x02, 0x7E, 0xF7}) // system exclusive, cancels running status
        .event(96, {0x90, 60, 0})       // note on with velocity 0: a note-off
        .event(0, {0x80, 64, 30})
        .end(48);
    return smf::file(0, 96, {t});
}

TEST(MidiFileTest, FormatZeroKeepsEveryChannelMessageInOrder)
{
    MidiFile f;
    std::string error;
    const std::vector<uint8_t> bytes = formatZeroSong();
    ASSERT_TRUE(f.parse(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(f.format(), 0);
    EXPECT_EQ(f.trackCount(), 1);
    EXPECT_EQ(f.division(), 96);
    // Meta and sysex events are dropped. The velocity-0 note on comes back as 0x80 with velocity
    // 0x40, while the explicit 0x80 keeps its own velocity of 30.
    const std::vector<MidiMessage> expected = {
        {0, 0xC0, 5, 0},      {0, 0x90, 60, 100},    {0, 0x90, 64, 90}, {96, 0xB0, 1, 64},
        {96, 0xE0, 0, 0x50},  {192, 0x80, 60, 0x40}, {192, 0x80, 64, 30}};
    ASSERT_EQ(f.messages().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const MidiMessage& m = f.messages()[i];
        EXPECT_EQ(m.tick, expected[i].tick) << i;
        EXPECT_EQ(m.status, expected[i].status) << i;
        EXPECT_EQ(m.data1, expected[i].data1) << i;
        EXPECT_EQ(m.data2, expected[i].data2) << i;
    }
    EXPECT_EQ(f.endTick(), 240u);
    // 120 beats per minute without a tempo event: 96 ticks are half a second.
    EXPECT_DOUBLE_EQ(f.seconds(96), 0.5);
}

TEST(MidiFileTest, FormatOneMergesTracksAndFollowsTempoChanges)
{
    // At 480 ticks per beat, a's note-off falls at 960 and b's at 480 + 480 = 960, which tests the
    // tie order. The end tick is b's 480 + 480 + 480 = 1440.
    Track tempo;
    tempo.tempo(0, 1000000).tempo(480, 250000).end(); // 60 bpm, then 240 bpm at beat 1
    Track a;
    a.event(0, {0x90, 60, 100}).event(960, {0x80, 60, 0}).end();
    Track b;
    b.event(480, {0x91, 67, 90}).event(480, {0x81, 67, 0}).end(480);
    const std::vector<uint8_t> bytes = smf::file(1, 480, {tempo, a, b});
    MidiFile f;
    std::string error;
    ASSERT_TRUE(f.parse(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(f.format(), 1);
    EXPECT_EQ(f.trackCount(), 3);
    ASSERT_EQ(f.messages().size(), 4u);
    EXPECT_EQ(f.messages()[1].status, 0x91);
    // Equal ticks: the earlier track's message first.
    EXPECT_EQ(f.messages()[2].tick, 960u);
    EXPECT_EQ(f.messages()[2].status, 0x80);
    EXPECT_EQ(f.messages()[3].status, 0x81);
    EXPECT_EQ(f.endTick(), 1440u);
    // One beat at 60 bpm (1 s), then beats of 0.25 s.
    EXPECT_DOUBLE_EQ(f.seconds(0), 0.);
    EXPECT_DOUBLE_EQ(f.seconds(480), 1.);
    EXPECT_DOUBLE_EQ(f.seconds(960), 1.25);
    EXPECT_DOUBLE_EQ(f.seconds(1440), 1.5);
}

TEST(MidiFileTest, SmpteDivisionCountsTicksPerSecond)
{
    Track t;
    t.tempo(0, 1000000).event(100, {0x90, 60, 100}).end(); // tempo has no effect here
    // The high division byte is -25 as a signed byte and the low byte gives 40 ticks per frame.
    // That makes 25 * 40 = 1000 ticks per second, independent of any tempo event.
    const std::vector<uint8_t> bytes = smf::file(0, static_cast<uint16_t>((0x100 - 25) << 8 | 40), {t});
    MidiFile f;
    std::string error;
    ASSERT_TRUE(f.parse(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_DOUBLE_EQ(f.seconds(1000), 1.); // 25 frames of 40 ticks
    EXPECT_DOUBLE_EQ(f.seconds(100), 0.1);
}

TEST(MidiFileTest, UnknownChunksAndAMissingEndOfTrackAreAccepted)
{
    Track t;
    t.event(0, {0x90, 60, 100}).event(10, {0x80, 60, 0}); // no end-of-track
    std::vector<uint8_t> bytes = smf::file(0, 96, {t});
    const std::vector<uint8_t> extra = smf::chunk("XFIH", {1, 2, 3});
    // Offset 14 is just past the header, 8 bytes of tag and length plus 6 of data, so the unknown
    // chunk comes before the track.
    bytes.insert(bytes.begin() + 14, extra.begin(), extra.end());
    MidiFile f;
    std::string error;
    ASSERT_TRUE(f.parse(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(f.messages().size(), 2u);
    // Without an end-of-track event, the end tick is that of the last event, 10.
    EXPECT_EQ(f.endTick(), 10u);
}

// Damaged files: each refused with its reason.
TEST(MidiFileTest, DamagedFilesAreRefusedWithTheirReason)
{
    // The damaged copies follow the header layout. Length is at bytes 4 to 7, format at 8 to 9,
    // track count at 10 to 11 and division at 12 to 13. For example, setting byte 7 to 0x7F makes
    // the declared header length exceed the file.
    const std::vector<uint8_t> good = formatZeroSong();
    auto track = [](std::initializer_list<uint8_t> body)
    {
        Track t;
        t.bytes = body;
        return smf::file(0, 96, {t});
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    std::vector<uint8_t> bigHeader = good;
    bigHeader[7] = 0x7F;
    std::vector<uint8_t> twoDeclared = good;
    twoDeclared[8 + 1] = 1;  // format 1
    twoDeclared[8 + 3] = 2;  // 2 tracks, 1 present
    std::vector<uint8_t> formatTwo = good;
    formatTwo[9] = 2;
    std::vector<uint8_t> noTracks = good;
    noTracks[11] = 0;
    std::vector<uint8_t> zeroDivision = good;
    zeroDivision[12] = zeroDivision[13] = 0;
    std::vector<uint8_t> badSmpte = good;
    badSmpte[12] = 0xF0; // -16 frames per second
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "no MThd header"},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0}, "no MThd"},
        {"cut short", truncated, "runs past the end of the file"},
        {"header length", bigHeader, "does not fit the file"},
        {"missing track", twoDeclared, "declares 2 tracks but the file holds 1"},
        {"format 2", formatTwo, "format 2"},
        {"no tracks", noTracks, "declares no tracks"},
        {"zero division", zeroDivision, "time division of 0"},
        {"SMPTE rate", badSmpte, "SMPTE time division"},
        {"long delta", track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1}), "longer than 4 bytes"},
        {"no status", track({0x00, 60, 100}), "no running status"},
        {"data above 127", track({0x00, 0x90, 60, 0x80}), "data byte above 127"},
        {"channel message cut", track({0x00, 0x90, 60}), "channel message cut short"},
        {"sysex cut", track({0x00, 0xF0, 0x10, 1, 2}), "system-exclusive event cut short"},
        {"meta cut", track({0x00, 0xFF, 0x01, 0x20, 'a'}), "meta event cut short"},
        {"short tempo", track({0x00, 0xFF, 0x51, 0x02, 1, 2}), "tempo event shorter"},
        {"zero tempo", track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), "tempo of 0"},
        {"system common", track({0x00, 0xF2, 1, 2}), "has no place in a file"},
        {"running status after sysex",
         track({0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x00, 62, 100}), "no running status"},
        {"delta at end", track({0x00, 0x90, 60, 100, 0x10}), "ends after a delta time"},
    };
    // A refusal must also leave messages empty, so no part of a failed parse is exposed.
    for (const auto& c : cases)
    {
        MidiFile f;
        std::string error;
        EXPECT_FALSE(f.parse(c.bytes.data(), c.bytes.size(), &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(f.messages().empty()) << c.name;
    }
}

// For a missing file, the error joins the path with the system's message. For a file that exists
// but does not parse, it joins the path with a fixed phrase.
TEST(MidiFileTest, LoadNamesTheFileAndTheCause)
{
    const kq::test::ScratchFolder scratch;
    const std::string dir = scratch.str();
    MidiFile f;
    std::string error;
    EXPECT_FALSE(f.load(dir + "/no-such-song.mid", &error));
    EXPECT_NE(error.find("no-such-song.mid: No such file or directory"), std::string::npos) << error;

    const std::string bad = dir + "/rovov-damaged.mid";
    std::vector<uint8_t> bytes = formatZeroSong();
    ASSERT_GT(bytes.size(), 3u);
    bytes.erase(bytes.end() - 3, bytes.end()); // the last event cut short
    ASSERT_TRUE(smf::save(bad, bytes));
    EXPECT_FALSE(f.load(bad, &error));
    EXPECT_NE(error.find(bad + ": not a usable Standard MIDI File"), std::string::npos) << error;

    const std::string good = dir + "/rovov-good.mid";
    ASSERT_TRUE(smf::save(good, formatZeroSong()));
    EXPECT_TRUE(f.load(good, &error)) << error;
    EXPECT_EQ(f.messages().size(), 7u);
    // Removes both files, so the scratch folder holds nothing extra afterwards.
    std::filesystem::remove(bad);
    std::filesystem::remove(good);
}

// The phrase of a file: events at the tempo map's sample times, and notes and
// a sustain pedal left held at the end released there.
TEST(MidiFileTest, PhraseReleasesWhatTheFileLeavesHeld)
{
    // At 500000 microseconds per beat and 96 ticks per beat, with the 1000 passed to
    // makeMidiPhrase, 96 ticks come out as 500 time units. The end at tick 288 is therefore 1500.
    // There the held 0x93 note gets a note-off with velocity 0x40, and the channel 4 pedal is
    // lifted with value 0.
    Track t;
    t.tempo(0, 500000)
        .event(0, {0x90, 60, 100})
        .event(0, {0xB3, 64, 127})   // sustain pedal down on channel 4
        .event(96, {0x93, 67, 100})  // held past the end
        .event(96, {0x80, 60, 0})
        .end(96);
    const std::vector<uint8_t> bytes = smf::file(0, 96, {t});
    MidiFile f;
    std::string error;
    ASSERT_TRUE(f.parse(bytes.data(), bytes.size(), &error)) << error;
    const Phrase p = makeMidiPhrase(f, 1000.);
    std::vector<std::tuple<uint64_t, uint8_t, uint8_t, uint8_t>> got;
    for (const TimedEvent& e : p.events())
    {
        // Each record holds the raw bytes of a CLAP event, and the header type is checked before
        // its data is compared.
        const auto* m = reinterpret_cast<const clap_event_midi_t*>(e.record.data());
        ASSERT_EQ(m->header.type, CLAP_EVENT_MIDI);
        got.emplace_back(e.time, m->data[0], m->data[1], m->data[2]);
    }
    const std::vector<std::tuple<uint64_t, uint8_t, uint8_t, uint8_t>> expected = {
        {0, 0x90, 60, 100},    {0, 0xB3, 64, 127},   {500, 0x93, 67, 100},
        {1000, 0x80, 60, 0},   {1500, 0x83, 67, 0x40}, {1500, 0xB3, 64, 0}};
    EXPECT_EQ(got, expected);
}

TEST(MidiFileTest, ParameterSweepCoversTheWholeRange)
{
    Phrase p;
    // Sweeps parameter 7 from -2 to 6 with the 100 and 4 shown. The test expects exactly 41
    // events, with both range ends hit exactly and event 20 at time 200.
    addParamSweep(p, 7, -2., 6., false, 100., 4.);
    ASSERT_EQ(p.events().size(), 41u);
    double lo = 1e9, hi = -1e9;
    for (const TimedEvent& e : p.events())
    {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e.record.data());
        EXPECT_EQ(v->param_id, 7u);
        lo = std::min(lo, v->value);
        hi = std::max(hi, v->value);
    }
    EXPECT_EQ(lo, -2.);
    EXPECT_EQ(hi, 6.);
    EXPECT_EQ(p.events()[20].time, 200u); // the top after 2 s

    Phrase stepped;
    // With the stepped flag set, every value from 0 to 3 must be a whole number.
    addParamSweep(stepped, 3, 0., 3., true, 100., 2.);
    for (const TimedEvent& e : stepped.events())
    {
        const double v = reinterpret_cast<const clap_event_param_value_t*>(e.record.data())->value;
        EXPECT_EQ(v, std::round(v));
    }
}

} // namespace
} // namespace testhost
