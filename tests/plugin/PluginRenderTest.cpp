// What a host renders from a fresh instance: notes of the very first block,
// automation in the notes' time frame whatever the block size, silence until
// played, no lasting DC, and notes whose first vector carries their own pitch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::builtModule;
using plugintest::instanceOf;
using plugintest::linkedModule;
using plugintest::peakOf;
using testhost::InputEvents;
using testhost::PluginInstance;

constexpr double kRate = 48000.;
constexpr size_t kVector = 64;

// The host value at fraction x of a parameter's range.
double hostValueAt(const PluginInstance& p, clap_id id, double x)
{
    clap_param_info_t info{};
    for (uint32_t i = 0; i < p.params()->count(p.plugin()); ++i)
        if (p.params()->get_info(p.plugin(), i, &info) && info.id == id) break;
    return info.min_value + (info.max_value - info.min_value) * x;
}

// Mean of channel samples [from, to).
double meanOf(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.;
    for (size_t i = from; i < to; ++i)
        sum += x[i];
    return sum / static_cast<double>(to - from);
}

// A note in the very first process call of a fresh instance sounds, whatever
// its source, offset or the block's length; output trails input by one vector,
// so everything before the vector after the note's own is exactly silent.
TEST(PluginRender, NotesOfTheFirstBlockSound)
{
    ASSERT_NE(builtModule(), nullptr);
    struct Case
    {
        bool midi;
        uint32_t time;
        uint32_t block;
    } cases[] = {{false, 0, 512}, {true, 0, 512},  {false, 37, 512},
                 {true, 200, 512}, {false, 0, 64}, {true, 0, 1000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.midi ? "MIDI" : "CLAP") << " note at " << c.time
                                        << " in a block of " << c.block);
        PluginInstance p(*builtModule());
        ASSERT_TRUE(p.start(kRate, 1024));
        InputEvents in;
        if (c.midi)
            in.midi(c.time, 0x90, 60, 120);
        else
            in.noteOn(c.time, 60, 0.95);
        std::vector<float> left;
        for (uint32_t played = 0; played < 9600; played += c.block)
        {
            p.process(c.block, played == 0 ? &in : nullptr);
            left.insert(left.end(), p.outputs[0].begin(), p.outputs[0].end());
        }
        const size_t sounding = (c.time / kVector + 1) * kVector;
        EXPECT_EQ(peakOf(left, 0, sounding), 0.f);
        EXPECT_GT(peakOf(left, sounding, 9600), 0.01f);
    }
}

// A change of polyphony or protocol keeps the notes queued for its block: a
// host's "input/voices" change at the time of a note, and a protocol change
// reaching the engine just before a block of notes.
TEST(PluginRender, SettingsChangesKeepTheBlocksNotes)
{
    {
        PluginInstance p(linkedModule());
        ASSERT_TRUE(p.start(kRate, 1024));
        InputEvents in;
        in.paramValue(100, p.paramId("input/voices"), 5.); // "6"
        in.noteOn(100, 60, 0.9);
        in.noteOn(300, 64, 0.9);
        p.process(1024, &in);
        p.process(1024);
        EXPECT_EQ(instanceOf(p)->synth->voicesInUse, 6);
        int held = 0;
        for (size_t slot = 1; slot <= 6; ++slot)
            held += instanceOf(p)->audioContext->converter(0).voiceSlot(slot).note != 0;
        EXPECT_EQ(held, 2);
        EXPECT_GT(peakOf(p.outputs[0]), 0.01f);
    }
    {
        PluginInstance p(linkedModule());
        ASSERT_TRUE(p.start(kRate, 1024));
        p.process(1024); // the first vector applied "MIDI"
        RodezEruvi& engine = *instanceOf(p)->synth;
        engine.params.setFromRealValue(kq::Path("input/protocol"), kq::Value(1.f)); // "MPE"
        engine.syncParams();
        InputEvents in;
        in.noteOn(10, 62, 0.9, 1); // MIDI channel 2, an MPE voice channel
        p.process(1024, &in);
        EXPECT_EQ(engine.protocol, 1);
        EXPECT_GT(peakOf(p.outputs[0]), 0.01f);
    }
}

// The demo phrase (a chord at time zero of the first block, MIDI melody, mod
// wheel) with dense automation of five parameters renders bitwise the same for
// any host block size: each change acts at the vector holding its time.
TEST(PluginRender, AutomationIsBitwiseIdenticalAcrossBlockSizes)
{
    ASSERT_NE(builtModule(), nullptr);
    const uint64_t frames = 57600; // 1.2 s
    std::vector<std::vector<float>> reference;
    for (uint32_t block : {64u, 1u, 100u, 256u, 4096u})
    {
        SCOPED_TRACE(testing::Message() << "block " << block);
        PluginInstance p(*builtModule());
        ASSERT_TRUE(p.start(kRate, std::max(block, 64u)));
        testhost::Phrase phrase = testhost::makeDemoPhrase(kRate, p.paramId("osc/index"));
        const char* names[] = {"osc/timbre", "filter/cutoff", "out/gain", "osc/ratio",
                               "gate/decay"};
        for (size_t k = 0; k < std::size(names); ++k)
        {
            const clap_id id = p.paramId(names[k]);
            ASSERT_NE(id, CLAP_INVALID_ID) << names[k];
            // every 37 + 11k samples, at times that fall anywhere in a vector
            const uint64_t step = 37 + 11 * k;
            for (uint64_t t = 5 * k; t < frames; t += step)
            {
                const double x = 0.5 + 0.45 * std::sin(static_cast<double>(t) * 0.0007 * (k + 1));
                phrase.param(t, id, hostValueAt(p, id, x));
            }
        }
        // one polyphony change (it resets the voices) in the middle of a vector
        phrase.param(30001, p.paramId("input/voices"), 7.);
        const auto out = testhost::renderPhrase(p, phrase, block, frames);
        if (reference.empty())
        {
            reference = out;
            // the chord at time zero of the first block sounds in the first 50 ms
            ASSERT_GT(peakOf(out[0], 0, 2400), 0.01f);
            continue;
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(std::memcmp(out[c].data(), reference[c].data(), frames * sizeof(float)), 0)
                << "channel " << c;
    }
}

// A change waiting for its vector is never lost and never overtakes a later
// one: a flush outside process applies it first and then its own changes at
// once; a reset or deactivation applies it too.
TEST(PluginRender, ChangesWaitingForTheirVectorAreKept)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(kRate, 1024));
    const clap_id index = p.paramId("osc/index");
    const clap_id ratio = p.paramId("osc/ratio");
    // After a block that fills whole vectors, a change at sample 90 or later of a
    // 100-frame block belongs to the block's second vector, which has to wait.
    uint64_t played = 0;
    auto lateChanges = [&p, &played](std::vector<std::pair<clap_id, double>> changes)
    {
        if (played % kVector != 0) p.process(static_cast<uint32_t>(kVector - played % kVector));
        InputEvents in;
        uint32_t time = 90;
        for (const auto& [id, value] : changes)
            in.paramValue(time++, id, value);
        p.process(100, &in);
        played = 100;
    };

    lateChanges({{index, 4.}, {ratio, 3.}});
    EXPECT_EQ(p.paramValue(index), 0.); // not yet: one vector of latency
    InputEvents flush;
    flush.paramValue(0, ratio, 5.); // later than the waiting 3
    testhost::OutputEvents out;
    p.params()->flush(p.plugin(), flush.list(), out.list());
    EXPECT_EQ(p.paramValue(index), 4.);
    EXPECT_EQ(p.paramValue(ratio), 5.);

    lateChanges({{index, 6.}});
    p.reset();
    EXPECT_EQ(p.paramValue(index), 6.);

    played = 0; // the reset emptied the buffers
    lateChanges({{index, 7.}});
    p.stopProcessing();
    p.deactivate();
    EXPECT_EQ(p.paramValue(index), 7.);
}

// A flood of 5,000 short notes (10,000 events) in the first 256-frame block loses no event:
// rendered in one block (the engine's event list fills and the block is rendered in parts) it is
// bitwise the render of the same notes over four 64-frame blocks (where the list never fills),
// and it falls silent after the release as one note does. Even all 10,000 at one time, past
// what one vector can hold, leave no note sounding: note offs are never the events dropped.
TEST(PluginRender, EventFloodInOneBlockLosesNoNoteOff)
{
    ASSERT_NE(builtModule(), nullptr);
    constexpr uint64_t kFrames = 2 * 48000;
    constexpr size_t kTailFrom = kFrames - 12000; // the last 250 ms
    const auto render = [](const testhost::Phrase& phrase, uint32_t block)
    {
        PluginInstance p(*builtModule());
        EXPECT_TRUE(p.start(kRate, 256));
        return testhost::renderPhrase(p, phrase, block, kFrames);
    };
    testhost::Phrase spread, together, one;
    for (int k = 0; k < 5000; ++k)
    {
        const auto key = static_cast<int16_t>(36 + k % 48);
        spread.note(static_cast<uint64_t>(k) * 250 / 5000, 3, key, 0.9);
        together.note(0, 0, key, 0.9);
    }
    ASSERT_EQ(spread.events().size(), 10000u);
    one.note(0, 3, 60, 0.9);

    const auto oneBlock = render(spread, 256);
    const auto quarterBlocks = render(spread, 64);
    ASSERT_GT(peakOf(oneBlock[0], 0, 4800), 0.01f) << "the flood sounds";
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(std::memcmp(oneBlock[c].data(), quarterBlocks[c].data(), kFrames * sizeof(float)),
                  0)
            << "channel " << c;

    // A single note's release dies away well within the render; so does the flood's.
    const auto single = render(one, 256);
    const auto atOnce = render(together, 256);
    ASSERT_GT(peakOf(single[0], 0, 4800), 0.01f);
    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        const float silent = std::max(4.f * peakOf(single[c], kTailFrom), 1e-5f);
        EXPECT_LE(peakOf(oneBlock[c], kTailFrom), silent);
        EXPECT_LE(peakOf(atOnce[c], kTailFrom), silent);
    }
}

// Floods of note-ending messages at one MIDI tick, more than the engine's list of
// pending events holds, leave no note sounding: repeats of a note off, of the
// pedal's state or of a key nobody plays make room for the message that ends the
// held note. Each shape falls silent after its release as it does without the
// flood.
TEST(PluginRender, FloodsOfNoteEndingMessagesLeaveNothingSounding)
{
    ASSERT_NE(builtModule(), nullptr);
    constexpr uint64_t kFrames = 2 * 48000;
    constexpr size_t kTailFrom = kFrames - 12000; // the last 250 ms
    constexpr uint64_t kTick = 12000;             // the flood's tick, 250 ms in
    constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80, kController = 0xB0, kPedal = 64;
    struct Shape
    {
        const char* what;
        void (*before)(testhost::Phrase&); // the notes played before the flood
        uint8_t floodStatus, floodData1, floodData2;
        void (*after)(testhost::Phrase&); // the message that ends what sounds
    };
    const Shape shapes[] = {
        {"note offs of another key, then the held note's off",
         [](testhost::Phrase& p) { p.midi(0, kNoteOn, 61, 100); }, kNoteOff, 60, 0,
         [](testhost::Phrase& p) { p.midi(kTick, kNoteOff, 61, 0); }},
        {"pedal releases with the pedal up, then the held note's off",
         [](testhost::Phrase& p) { p.midi(0, kNoteOn, 60, 100); }, kController, kPedal, 0,
         [](testhost::Phrase& p) { p.midi(kTick, kNoteOff, 60, 0); }},
        {"pedal presses with the pedal down, then its release",
         [](testhost::Phrase& p)
         {
             p.midi(0, kController, kPedal, 127);
             p.midi(0, kNoteOn, 60, 100);
             p.midi(4800, kNoteOff, 60, 0);
         },
         kController, kPedal, 127,
         [](testhost::Phrase& p) { p.midi(kTick, kController, kPedal, 0); }},
        {"note offs of an idle key, then four held notes' offs",
         [](testhost::Phrase& p)
         {
             for (uint8_t key : {60, 64, 67, 71})
                 p.midi(0, kNoteOn, key, 100);
         },
         kNoteOff, 30, 0,
         [](testhost::Phrase& p)
         {
             for (uint8_t key : {60, 64, 67, 71})
                 p.midi(kTick, kNoteOff, key, 0);
         }},
    };
    const auto render = [](const testhost::Phrase& phrase)
    {
        PluginInstance p(*builtModule());
        EXPECT_TRUE(p.start(kRate, 256));
        return testhost::renderPhrase(p, phrase, 256, kFrames);
    };
    for (const Shape& shape : shapes)
    {
        testhost::Phrase plain;
        shape.before(plain);
        shape.after(plain);
        const auto reference = render(plain);
        ASSERT_GT(peakOf(reference[0], 0, kTick), 0.01f) << shape.what << ": the notes sound";
        for (int flood : {4096, 5000})
        {
            SCOPED_TRACE(testing::Message() << shape.what << ", " << flood << " messages");
            testhost::Phrase phrase;
            shape.before(phrase);
            for (int k = 0; k < flood; ++k)
                phrase.midi(kTick, shape.floodStatus, shape.floodData1, shape.floodData2);
            shape.after(phrase);
            const auto flooded = render(phrase);
            for (int c = 0; c < 2; ++c)
                EXPECT_LE(peakOf(flooded[c], kTailFrom),
                          std::max(4.f * peakOf(reference[c], kTailFrom), 1e-5f))
                    << "channel " << c;
        }
    }
}

// A new instance is silent until played: every sample exactly zero for three
// seconds, after a reset too; then a note sounds.
TEST(PluginRender, NewInstanceIsSilentUntilPlayed)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(kRate, 4096));
    for (int b = 0; b < 36; ++b)
    {
        if (b == 18) p.reset();
        p.process(4096);
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(peakOf(p.outputs[c]), 0.f) << "block " << b << " channel " << c;
    }
    InputEvents in;
    in.noteOn(0, 57, 0.9);
    p.process(4096, &in);
    EXPECT_GT(peakOf(p.outputs[0]), 0.01f);
}

// The demo phrase, automating "osc/index" as the demo does, carries no lasting
// DC: frequency modulation at the default whole-number ratio puts a sideband at
// 0 Hz whose level follows the index (before the voices' 5 Hz high-pass the
// whole render's mean was −0.18 and 50 ms stretches reached −0.35).
TEST(PluginRender, DemoPhraseHasNoLastingDC)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(kRate, 256));
    const testhost::Phrase phrase = testhost::makeDemoPhrase(kRate, p.paramId("osc/index"));
    const uint64_t frames = static_cast<uint64_t>(6.5 * kRate);
    const auto out = testhost::renderPhrase(p, phrase, 256, frames);
    ASSERT_GT(testhost::measureLevels(out).rms, 0.05);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        EXPECT_LT(std::fabs(meanOf(out[c], 0, frames)), 0.002);
        for (size_t s = 0; s + 48000 <= frames; s += 24000) // one-second stretches
            EXPECT_LT(std::fabs(meanOf(out[c], s, s + 48000)), 0.02) << "at " << s;
        for (size_t s = 0; s + 2400 <= frames; s += 1200) // 50 ms stretches
            EXPECT_LT(std::fabs(meanOf(out[c], s, s + 2400)), 0.1) << "at " << s;
    }
}

// The pitch source row of a voice in the vector of its note on: the note's own
// pitch, for a fresh voice and for a voice that played another note before.
TEST(PluginRender, NoteOnVectorCarriesTheNotesPitch)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(kRate, 1024));
    RodezEruvi& engine = *instanceOf(p)->synth;
    InputEvents in;
    in.paramValue(0, p.paramId("input/voices"), 0.); // "1": every note on voice 0
    p.process(64, &in);

    struct Step
    {
        int16_t key;
        uint32_t time;
    } steps[] = {{81, 20}, {69, 0}, {57, 63}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "key " << s.key << " at " << s.time);
        InputEvents note;
        note.noteOn(s.time, s.key, 0.9);
        p.process(64, &note); // exactly the vector of the note on
        // in octaves relative to 440 Hz (12-equal, no bend or drift)
        const float expected = static_cast<float>(s.key - 69) / 12.f;
        EXPECT_FLOAT_EQ(engine.voices[0].sourceRows[0][0], expected);
        // the carrier frequency from the vector's first sample: "osc/pitch" 220 Hz ×
        // 2^(pitch source), patched with amount 1, in cycles per sample
        const double hz = 220. * std::exp2(expected);
        EXPECT_NEAR(engine.voices[0].rows.oscIn.row(5)[0] * kRate, hz, hz * 1e-4);
        p.process(256);
    }
}

} // namespace
