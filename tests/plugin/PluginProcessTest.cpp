// The audio road: notes to sound, host automation to the engine, editor
// changes to the host, the floating-point state, and block-size independence.

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::builtModule;
using plugintest::instanceOf;
using plugintest::linkedModule;
using plugintest::peakOf;
using testhost::InputEvents;
using testhost::OutputEvents;
using testhost::PluginInstance;

class ProcessFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(builtModule(), nullptr);
        p = std::make_unique<PluginInstance>(*builtModule());
        ASSERT_TRUE(p->start(48000., 512));
    }
    std::unique_ptr<PluginInstance> p;
};

// Output trails input by one 64-sample vector: a note at sample 0 is silent in
// the first vector and sounds in the second, on both stereo ports.
TEST_F(ProcessFixture, NotesSoundAfterOneVectorOnBothPorts)
{
    for (int source = 0; source < 2; ++source)
    {
        p->reset();
        InputEvents in;
        if (source == 0)
            in.noteOn(0, 60, 1.0, 0, -1); // note id -1, as hosts send them
        else
            in.midi(0, 0x90, 60, 127);
        p->process(64, &in);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(peakOf(p->outputs[c]), 0.f) << source << c;
        p->process(64);
        for (int c = 0; c < 4; ++c)
            EXPECT_GT(peakOf(p->outputs[c]), 0.f) << "source " << source << " channel " << c;

        InputEvents off;
        if (source == 0)
            off.noteOff(0, 60);
        else
            off.midi(0, 0x80, 60, 0);
        p->process(64, &off);
    }
}

TEST_F(ProcessFixture, ProcessRestoresTheFloatingPointControlState)
{
    InputEvents in;
    in.noteOn(0, 60, 1.0);
    const unsigned int before = _mm_getcsr();
    for (unsigned int mxcsr : {0x1f80u, 0x3f80u, 0x9fc0u}) // default, round down, FTZ and DAZ set
    {
        _mm_setcsr(mxcsr);
        p->process(100, &in);
        const unsigned int after = _mm_getcsr();
        _mm_setcsr(before);
        EXPECT_EQ(after & ~0x3fu, mxcsr & ~0x3fu); // the exception flag bits 0-5 may be raised
    }
}

TEST_F(ProcessFixture, AutomationReachesTheEngine)
{
    const clap_id gain = p->paramId("out/gain");
    const clap_id voices = p->paramId("input/voices");
    ASSERT_NE(gain, CLAP_INVALID_ID);
    ASSERT_NE(voices, CLAP_INVALID_ID);

    auto render = [gain](double dB)
    {
        PluginInstance fresh(*builtModule());
        EXPECT_TRUE(fresh.start(48000., 4096));
        InputEvents in;
        in.paramValue(0, gain, dB);
        in.noteOn(0, 57, 1.0);
        fresh.process(512, &in);
        EXPECT_EQ(fresh.paramValue(gain), dB); // read back at once on the main thread
        fresh.process(4096);                   // the gain's smoothing settles
        fresh.process(512);
        return peakOf(fresh.outputs[0]);
    };
    const float loud = render(0.);
    const float quiet = render(-40.);
    ASSERT_GT(loud, 0.f);
    // 40 dB less gain is a factor of 100 in level
    EXPECT_NEAR(quiet / loud, 0.01f, 0.001f);

    InputEvents in;
    in.paramValue(10, voices, 5.); // the item "6"
    p->process(64, &in);
    EXPECT_EQ(p->paramValue(voices), 5.);
}

TEST(PluginProcess, AutomationOfAListOfNumbersGivesTheEngineTheItemsNumber)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));
    RovovClapPlugin* self = instanceOf(p);
    InputEvents in;
    in.paramValue(0, p.paramId("input/voices"), 1.); // "2"
    p.process(128, &in);
    EXPECT_EQ(self->synth->audioParams.getRealValue(kq::Path("input/voices")).getFloatValue(), 2.f);
    EXPECT_EQ(self->synth->voicesInUse, 2);
    EXPECT_EQ(p.paramValue(p.paramId("input/voices")), 1.);
    EXPECT_EQ(self->synth->params.getRealValue(kq::Path("input/voices")).getFloatValue(), 2.f);
}

TEST(PluginProcess, EditorChangesLeaveAsGestureBeginValueEnd)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));
    RovovClapPlugin* self = instanceOf(p);
    const clap_id index = p.paramId("osc/index");
    const clap_id freq = p.paramId("lfo/freq");
    self->handleViewMessage(
        kq::Message(kq::Path("set_param/osc/index"), kq::Value(2.5f), kq::Message::kGestureBegin));
    self->handleViewMessage(kq::Message(kq::Path("set_param/lfo/freq"), kq::Value(220.f)));
    // view parameters, values from the processor and non-parameters stay inside
    self->handleViewMessage(kq::Message(kq::Path("set_param/gui/theme"), kq::Value(1.f)));
    self->handleViewMessage(kq::Message(kq::Path("set_param/osc/ratio"), kq::Value(2.f),
                                        kq::Message::kProcessorUpdate));
    self->handleViewMessage(kq::Message(kq::Path("do/undo_gesture")));
    EXPECT_EQ(p.host().flushRequests.load(), 2);

    // a block without an output list keeps them queued
    clap_process_t bare{};
    float l[64], r[64];
    float* channels[2] = {l, r};
    clap_audio_buffer_t out{};
    out.data32 = channels;
    out.channel_count = 2;
    bare.frames_count = 64;
    bare.audio_outputs = &out;
    bare.audio_outputs_count = 1;
    EXPECT_EQ(p.plugin()->process(p.plugin(), &bare), CLAP_PROCESS_CONTINUE);

    OutputEvents events;
    p.process(64, nullptr, &events);
    ASSERT_EQ(events.size(), 6u);
    const clap_id ids[2] = {index, freq};
    const double values[2] = {2.5, 1.}; // lfo/freq is seen normalized: 220 Hz is its top
    for (int k = 0; k < 2; ++k)
    {
        const auto* begin = reinterpret_cast<const clap_event_param_gesture_t*>(events.at(3 * k));
        const auto* value = reinterpret_cast<const clap_event_param_value_t*>(events.at(3 * k + 1));
        const auto* end = reinterpret_cast<const clap_event_param_gesture_t*>(events.at(3 * k + 2));
        EXPECT_EQ(begin->header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ(begin->header.size, 20u);
        EXPECT_EQ(begin->param_id, ids[k]);
        EXPECT_EQ(value->header.type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ(value->header.size, 56u);
        EXPECT_EQ(value->header.time, 0u);
        EXPECT_EQ(value->header.space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ(value->param_id, ids[k]);
        EXPECT_EQ(value->note_id, -1);
        EXPECT_EQ(value->port_index, -1);
        EXPECT_EQ(value->channel, -1);
        EXPECT_EQ(value->key, -1);
        EXPECT_EQ(value->cookie, nullptr);
        EXPECT_NEAR(value->value, values[k], 1e-6);
        EXPECT_EQ(end->header.type, CLAP_EVENT_PARAM_GESTURE_END);
        EXPECT_EQ(end->param_id, ids[k]);
    }
    OutputEvents later;
    p.process(64, nullptr, &later);
    EXPECT_EQ(later.size(), 0u);

    // the params flush sends them too
    self->handleViewMessage(kq::Message(kq::Path("set_param/osc/index"), kq::Value(1.f)));
    OutputEvents flushed;
    InputEvents none;
    p.params()->flush(p.plugin(), none.list(), flushed.list());
    EXPECT_EQ(flushed.size(), 3u);
}

TEST(PluginProcess, BlocksWithoutOutputsOrWithOnePortStillContinue)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));

    // no outputs: the events are not even looked at
    struct CountingList
    {
        clap_input_events_t list{this, size, get};
        int calls = 0;
        static uint32_t size(const clap_input_events_t* l)
        {
            ++static_cast<CountingList*>(l->ctx)->calls;
            return 0;
        }
        static const clap_event_header_t* get(const clap_input_events_t*, uint32_t)
        {
            return nullptr;
        }
    } counting;
    clap_process_t none{};
    none.frames_count = 64;
    none.in_events = &counting.list;
    EXPECT_EQ(p.plugin()->process(p.plugin(), &none), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(counting.calls, 0);
    EXPECT_EQ(p.plugin()->process(p.plugin(), nullptr), CLAP_PROCESS_CONTINUE);

    // only the front port, mono, and then stereo
    InputEvents in;
    in.noteOn(0, 64, 1.);
    std::vector<float> left(256, 7.f), right(256, 7.f);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t front{};
    front.data32 = channels;
    front.channel_count = 1;
    clap_process_t block{};
    block.frames_count = 256;
    block.audio_outputs = &front;
    block.audio_outputs_count = 1;
    block.in_events = in.list();
    EXPECT_EQ(p.plugin()->process(p.plugin(), &block), CLAP_PROCESS_CONTINUE);
    EXPECT_GT(peakOf(left, 64), 0.f);
    EXPECT_EQ(right, std::vector<float>(256, 7.f)); // not given to the plug-in: untouched
    front.channel_count = 2;
    block.in_events = nullptr;
    EXPECT_EQ(p.plugin()->process(p.plugin(), &block), CLAP_PROCESS_CONTINUE);
    EXPECT_GT(peakOf(right), 0.f);
}

// The same phrase of CLAP notes and MIDI (transport stopped, no automation;
// its first chord at time zero of the first block) gives the same samples
// whatever the host's block size.
TEST(PluginProcess, OutputIsBitwiseIdenticalAcrossBlockSizes)
{
    ASSERT_NE(builtModule(), nullptr);
    const testhost::Phrase phrase = testhost::makeDemoPhrase(48000., CLAP_INVALID_ID);
    const uint64_t frames = 67200; // 1.4 s: chords, melody notes on and off, the mod wheel
    clap_event_transport_t stopped{};
    stopped.header.size = sizeof stopped;
    stopped.header.type = CLAP_EVENT_TRANSPORT;
    stopped.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    stopped.tempo = 100.;

    std::vector<std::vector<float>> reference;
    for (uint32_t block : {64u, 1u, 100u, 256u, 4096u})
    {
        PluginInstance p(*builtModule());
        ASSERT_TRUE(p.start(48000., std::max(block, 64u)));
        const auto out = testhost::renderPhrase(p, phrase, block, frames, &stopped);
        if (reference.empty())
        {
            reference = out;
            ASSERT_GT(testhost::measureLevels(out).rms, 1e-3);
            ASSERT_GT(peakOf(out[0], 0, 2400), 0.01f); // the chord at time zero sounds
            continue;
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(std::memcmp(out[c].data(), reference[c].data(), frames * sizeof(float)), 0)
                << "block " << block << " channel " << c;
    }
}

} // namespace
