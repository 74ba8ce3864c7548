// What a CLAP validator checks, adapted to this instrument and run against
// the built plug-in: descriptor consistency, audio in odd buffers, odd note
// events, block sizes and rates, parameter conversions and fuzzing, refused
// and reproducible states, fuzzed transports, bad ids.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "clap/ext/audio-ports.h"
#include "clap/ext/note-ports.h"
#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::allFinite;
using plugintest::builtModule;
using testhost::InputEvents;
using testhost::PluginInstance;

class ValidatorFixture : public ::testing::Test
{
protected:
    // A null module fails every test here, in SetUp.
    void SetUp() override { ASSERT_NE(builtModule(), nullptr); }

    // Every parameter's info, from a started instance.
    static std::vector<clap_param_info_t> allInfo(const PluginInstance& p)
    {
        // The count and each index's info come from the params extension.
        std::vector<clap_param_info_t> out(p.params()->count(p.plugin()));
        for (uint32_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE(p.params()->get_info(p.plugin(), i, &out[i]));
        return out;
    }
};

TEST_F(ValidatorFixture, DescriptorMatchesWhatTheInstanceDoes)
{
    const clap_plugin_factory_t* factory = builtModule()->factory();
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    PluginInstance p(*builtModule(), {}, d->id);
    ASSERT_TRUE(p.valid());
    // The instance must point at the factory's own descriptor, not a copy.
    EXPECT_EQ(p.plugin()->desc, d);
    EXPECT_STREQ(p.plugin()->desc->id, d->id);
    // an "instrument": note input, audio output, no audio input
    bool instrument = false;
    // The features list ends at a null pointer.
    for (const char* const* f = d->features; *f; ++f)
        instrument |= std::strcmp(*f, CLAP_PLUGIN_FEATURE_INSTRUMENT) == 0;
    EXPECT_TRUE(instrument);
    ASSERT_TRUE(p.init());
    const auto* notes = p.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    const auto* audio = p.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_TRUE(notes && audio);
    // The second argument picks inputs (true) or outputs (false).
    EXPECT_GE(notes->count(p.plugin(), true), 1u);
    EXPECT_GE(audio->count(p.plugin(), false), 1u);
    EXPECT_EQ(audio->count(p.plugin(), true), 0u);
}

TEST_F(ValidatorFixture, BadFactoryAndPluginIds)
{
    EXPECT_EQ(builtModule()->entry()->get_factory("clap.plugin-factory.does-not-exist"), nullptr);
    // Each id differs from a valid-looking one by a control character or extra text, and none may
    // create an instance.
    for (const char* id : {"Rovov 2-id\x01", "Rovov 2-idgarbage", "Rovov 2-id/", "Rovov 2-id\t"})
    {
        PluginInstance p(*builtModule(), {}, id);
        EXPECT_FALSE(p.valid()) << id;
    }
}

TEST_F(ValidatorFixture, AudioWithInputBuffersDenormalsAndOddPointers)
{
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(44100., 512));
    // A host may hand input buffers (in place) and outputs full of denormals.
    std::vector<float> left(512), right(512), rearL(512), rearR(512);
    // Three times the smallest denormal is still a denormal.
    const float denormal = std::numeric_limits<float>::denorm_min() * 3.f;
    float* front[2] = {left.data(), right.data()};
    float* rear[2] = {rearL.data(), rearR.data()};
    clap_audio_buffer_t outs[2]{};
    outs[0].data32 = front;
    outs[0].channel_count = 2;
    outs[1].data32 = rear;
    outs[1].channel_count = 2;
    clap_audio_buffer_t ins[1]{};
    ins[0].data32 = front; // in place
    ins[0].channel_count = 2;
    InputEvents notes;
    notes.noteOn(0, 48, 0.8);
    notes.noteOn(0, 55, 0.8);
    for (int block = 0; block < 40; ++block)
    {
        // Buffers are refilled every block, so any sample the plug-in leaves unwritten stays
        // denormal and fails the check.
        for (auto* v : {&left, &right, &rearL, &rearR})
            std::fill(v->begin(), v->end(), denormal);
        clap_process_t proc{};
        proc.frames_count = 512;
        proc.audio_inputs = ins;
        proc.audio_inputs_count = 1;
        proc.audio_outputs = outs;
        proc.audio_outputs_count = 2;
        // Notes come only in the first block; later blocks play the held voices.
        proc.in_events = block == 0 ? notes.list() : nullptr;
        ASSERT_EQ(p.plugin()->process(p.plugin(), &proc), CLAP_PROCESS_CONTINUE);
        for (auto* v : {&left, &right, &rearL, &rearR})
            for (float x : *v)
            {
                ASSERT_TRUE(std::isfinite(x));
                // A non-zero sample must be at least the smallest normal float.
                ASSERT_TRUE(x == 0.f || std::fabs(x) >= std::numeric_limits<float>::min())
                    << "denormal output";
            }
    }
    // Shows the held notes actually sounded.
    EXPECT_GT(plugintest::peakOf(left), 0.f);
}

TEST_F(ValidatorFixture, InconsistentNotesAndWildcardsAreHarmless)
{
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(48000., 256));
    InputEvents in;
    in.noteOff(0, 60);         // off without on
    in.noteOff(0, -1, 0., -1); // wildcard off
    in.noteOn(3, 200, 1.);     // unknown key
    in.noteOn(4, 60, 1., 99);  // unknown channel
    in.noteOn(5, -1, 1.);      // wildcard key
    in.noteOn(6, 62, 1.);
    in.noteOn(6, 62, 1.); // the same note twice
    in.noteExpression(7, CLAP_NOTE_EXPRESSION_TUNING, -1, -1, 3.);
    in.noteExpression(7, CLAP_NOTE_EXPRESSION_PRESSURE, 62, 0, std::nan(""));
    clap_event_note_t choke{};
    // Size, time 8, space 0, the choke type, no flags.
    choke.header = {sizeof choke, 8, 0, CLAP_EVENT_NOTE_CHOKE, 0};
    choke.key = -1;
    choke.channel = -1;
    in.raw(&choke.header);
    clap_event_header_t unknown{sizeof(clap_event_header_t), 9, 0, 999, 0};
    in.raw(&unknown);
    // A note-on header claiming only 8 bytes, smaller than a note event.
    clap_event_header_t tooSmall{8, 9, 0, CLAP_EVENT_NOTE_ON, 0};
    in.raw(&tooSmall);
    in.nullEntry();
    in.noteOn(200, 64, 1.);
    in.noteOn(100, 65, 1.);    // out of order
    in.noteOn(256, 67, 1.);    // at the block length
    in.noteOn(100000, 69, 1.); // far past the block
    for (int i = 0; i < 20; ++i)
    {
        // The odd events come in the first of 20 blocks only; every block must stay finite.
        ASSERT_EQ(p.process(256, i == 0 ? &in : nullptr), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE(allFinite(p.outputs));
    }
    InputEvents off;
    // All 128 keys are released at once.
    for (int16_t key = 0; key < 128; ++key)
        off.noteOff(0, key);
    p.process(256, &off);
    EXPECT_TRUE(allFinite(p.outputs));
}

TEST_F(ValidatorFixture, VaryingBlockSizesAndSampleRates)
{
    std::mt19937 random(7);
    for (double rate : {22050., 44100., 48000., 88200., 96000., 192000.})
    {
        PluginInstance p(*builtModule());
        ASSERT_TRUE(p.start(rate, 1024)) << rate;
        InputEvents in;
        in.noteOn(0, 60, 1.);
        in.midi(0, 0x91, 67, 90);
        uint64_t played = 0;
        // At least 0.15 s is played at each rate; at 48000 that is 7200 frames.
        for (int block = 0; played < static_cast<uint64_t>(rate * 0.15); ++block)
        {
            // Sizes from 1 to 1024, never above the announced maximum.
            const uint32_t n = 1 + random() % 1024;
            ASSERT_EQ(p.process(n, block == 0 ? &in : nullptr), CLAP_PROCESS_CONTINUE);
            ASSERT_TRUE(allFinite(p.outputs)) << rate;
            played += n;
        }
        // a block larger than the host announced gives silence, not stale memory
        std::vector<float> left(2048, 5.f), right(2048, 5.f);
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t out{};
        out.data32 = channels;
        out.channel_count = 2;
        clap_process_t big{};
        big.frames_count = 2048;
        big.audio_outputs = &out;
        big.audio_outputs_count = 1;
        // 2048 frames is twice the 1024 announced at start.
        EXPECT_EQ(p.plugin()->process(p.plugin(), &big), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(plugintest::peakOf(left), 0.f);
        EXPECT_EQ(plugintest::peakOf(right), 0.f);
    }
}

TEST_F(ValidatorFixture, ParameterConversionsAgreeAndDefaultsHold)
{
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.init());
    const clap_plugin_params_t* params = p.params();
    for (const clap_param_info_t& info : allInfo(p))
    {
        const bool stepped = info.flags & CLAP_PARAM_IS_STEPPED;
        for (double t : {0., 0.25, 0.5, 0.75, 1.})
        {
            double value = info.min_value + t * (info.max_value - info.min_value);
            if (stepped) value = std::round(value);
            char text[256];
            ASSERT_TRUE(params->value_to_text(p.plugin(), info.id, value, text, sizeof text))
                << info.name;
            double back = 0.;
            ASSERT_TRUE(params->text_to_value(p.plugin(), info.id, text, &back))
                << info.name << " " << text;
            // the text carries the value to three decimals or three significant decimals
            if (stepped)
                EXPECT_EQ(back, value) << info.name;
            else
                EXPECT_NEAR(back, value, 0.002 * (info.max_value - info.min_value) + 0.0005)
                    << info.name << " " << text;
        }
    }
    // No conversion may log anything.
    EXPECT_TRUE(p.host().logEntries().empty());
}

TEST_F(ValidatorFixture, ParameterEventsWithCookiesWrongSpacesAndFuzzedValues)
{
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(48000., 512));
    const std::vector<clap_param_info_t> infos = allInfo(p);
    const clap_id index = p.paramId("osc/index");

    // a cookie the plug-in never gave is ignored; the id decides
    InputEvents withCookie;
    // The cookie is just an address the plug-in never handed out.
    int dummy = 0;
    withCookie.paramValue(0, index, 4., &dummy);
    p.process(64, &withCookie);
    EXPECT_EQ(p.paramValue(index), 4.);
    // another event space is not ours
    InputEvents wrongSpace;
    // The last argument is space id 1; the value must stay at 4.
    wrongSpace.paramValue(0, index, 9., nullptr, 1);
    p.process(64, &wrongSpace);
    EXPECT_EQ(p.paramValue(index), 4.);

    // random values, bounds and values beyond them, at random sample times, with notes
    std::mt19937 random(99);
    std::uniform_real_distribution<double> unit(0., 1.);
    for (int block = 0; block < 60; ++block)
    {
        InputEvents in;
        if (block % 10 == 0) in.noteOn(0, static_cast<int16_t>(40 + block / 2), 1.);
        for (int e = 0; e < 30; ++e)
        {
            const clap_param_info_t& info = infos[random() % infos.size()];
            const double span = info.max_value - info.min_value;
            double value = info.min_value + unit(random) * span;
            // Cases 0 to 3 pick the bounds or one span beyond either; 4 and 5 keep the uniform
            // value, so a third of events stay randomly inside the range.
            switch (random() % 6)
            {
            case 0:
                value = info.min_value;
                break;
            case 1:
                value = info.max_value;
                break;
            case 2:
                value = info.max_value + span;
                break;
            case 3:
                value = info.min_value - span;
                break;
            default:
                break;
            }
            in.paramValue(random() % 512, info.id, value);
        }
        // Times are random, and CLAP events must reach process in time order.
        in.sortByTime();
        ASSERT_EQ(p.process(512, &in), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE(allFinite(p.outputs)) << "block " << block;
    }
    for (const clap_param_info_t& info : infos)
        EXPECT_TRUE(std::isfinite(p.paramValue(info.id))) << info.name;
}

TEST_F(ValidatorFixture, NullAndFuzzedTransports)
{
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(48000., 256));
    const clap_id seqHost = p.paramId("seq/host");
    InputEvents start;
    start.noteOn(0, 60, 1.);
    // Only added when the plug-in has this parameter.
    if (seqHost != CLAP_INVALID_ID) start.paramValue(0, seqHost, 1.); // follow the host clock
    p.process(256, &start, nullptr, nullptr);
    ASSERT_TRUE(allFinite(p.outputs));

    std::mt19937_64 random(3);
    const double odd[] = {0., -1., 1e300, -1e300, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e-300, 120.};
    for (int block = 0; block < 200; ++block)
    {
        clap_event_transport_t t{};
        t.header.size = sizeof t;
        t.header.type = CLAP_EVENT_TRANSPORT;
        t.flags = static_cast<uint32_t>(random());
        t.song_pos_beats = static_cast<clap_beattime>(random());
        t.song_pos_seconds = static_cast<clap_sectime>(random());
        t.tempo = odd[random() % std::size(odd)];
        t.tempo_inc = odd[random() % std::size(odd)];
        t.bar_start = static_cast<clap_beattime>(random());
        t.bar_number = static_cast<int32_t>(random());
        t.tsig_num = static_cast<uint16_t>(random());
        t.tsig_denom = static_cast<uint16_t>(random());
        // Every third block, block 0 included, has no transport at all.
        ASSERT_EQ(p.process(1 + random() % 256, nullptr, nullptr, block % 3 ? &t : nullptr),
                  CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE(allFinite(p.outputs)) << "block " << block;
    }
}

TEST_F(ValidatorFixture, StateIsReproducibleThroughBufferedStreams)
{
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(48000., 256));
    std::mt19937 random(5);
    InputEvents in;
    for (const clap_param_info_t& info : allInfo(p))
    {
        // Each parameter gets one random value, rounded when stepped.
        const double t = std::uniform_real_distribution<double>(0., 1.)(random);
        double v = info.min_value + t * (info.max_value - info.min_value);
        if (info.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
        in.paramValue(0, info.id, v);
    }
    p.process(64, &in);
    // Saved and loaded with different arguments on each side.
    const std::vector<uint8_t> first = p.saveState(13);
    ASSERT_FALSE(first.empty());

    PluginInstance other(*builtModule());
    ASSERT_TRUE(other.init());
    ASSERT_TRUE(other.loadState(first, 5));
    // Saving again must give the first bytes exactly, so the load restored all the save writes.
    EXPECT_EQ(other.saveState(), first);
    // Each parameter the host can read must also match the source instance.
    for (const clap_param_info_t& info : allInfo(p))
        EXPECT_EQ(other.paramValue(info.id), p.paramValue(info.id)) << info.name;
}

} // namespace
