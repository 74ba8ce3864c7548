// process allocates nothing once the instance is running: notes, MIDI,
// automation, transport and editor changes going out included.

#include <gtest/gtest.h>

#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/AllocationCounter.h"

namespace
{

using plugintest::instanceOf;
using plugintest::linkedModule;
using testhost::InputEvents;
using testhost::OutputEvents;
using testhost::PluginInstance;

// An output list that only counts what it is given.
struct CountingOutput
{
    // ctx points at this object so tryPush can reach the counter. A copied CountingOutput would
    // still point at the original.
    clap_output_events_t list{this, tryPush};
    int pushed = 0;
    // Accepts every event and stores none, so pushing adds no allocation inside the counted
    // window.
    static bool tryPush(const clap_output_events_t* l, const clap_event_header_t*)
    {
        ++static_cast<CountingOutput*>(l->ctx)->pushed;
        return true;
    }
};

TEST(PluginAllocation, ProcessAllocatesNothing)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 512));
    const clap_id index = p.paramId("osc/index");
    const clap_id freq = p.paramId("lfo/freq");
    const clap_id voices = p.paramId("input/voices");
    clap_event_transport_t transport{};
    transport.header.size = sizeof transport;
    transport.header.type = CLAP_EVENT_TRANSPORT;
    transport.flags =
        CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 128.;

    // Everything the blocks below use is made before counting starts.
    std::vector<InputEvents> blocks(40);
    // Forty prebuilt blocks mix notes, raw MIDI note-on, control change, pitch bend, automation of
    // three parameters, pressure expression and offs, so the counted loop only reads them.
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        InputEvents& in = blocks[b];
        in.noteOn(0, static_cast<int16_t>(48 + b % 24), 0.8);
        in.midi(10, 0x90, static_cast<uint8_t>(60 + b % 12), 100);
        in.midi(20, 0xB0, 1, static_cast<uint8_t>(b * 3));
        in.midi(30, 0xE0, 0, static_cast<uint8_t>(b));
        in.paramValue(40, index, 0.1 * static_cast<double>(b));
        in.paramValue(50, freq, static_cast<double>(b) / 40.);
        in.paramValue(60, voices, static_cast<double>(b % 8));
        in.noteExpression(70, CLAP_NOTE_EXPRESSION_PRESSURE, 60, -1, 0.5);
        in.noteOff(300, static_cast<int16_t>(48 + (b + 20) % 24));
        in.midi(310, 0x80, static_cast<uint8_t>(60 + (b + 6) % 12), 0);
    }
    OutputEvents out;
    // Eight warm-up blocks with the first event set let any first-use allocation happen before
    // counting starts.
    for (int warm = 0; warm < 8; ++warm)
        p.process(512, &blocks[0], &out, &transport);
    p.outputs.assign(4, std::vector<float>(512));

    // The counted loop calls the plug-in's process directly with a clap_process_t built here, so
    // only the plug-in's own work runs inside each window.
    RovovClapPlugin* self = instanceOf(p);
    std::vector<float> channels[4];
    for (auto& c : channels)
        c.assign(512, 0.f);
    float* front[2] = {channels[0].data(), channels[1].data()};
    float* rear[2] = {channels[2].data(), channels[3].data()};
    // Two stereo output ports backed by channels 0–1 and 2–3; both sizes are fixed before
    // counting.
    clap_audio_buffer_t buffers[2]{};
    buffers[0].data32 = front;
    buffers[0].channel_count = 2;
    buffers[1].data32 = rear;
    buffers[1].channel_count = 2;
    clap_process_t proc{};
    proc.frames_count = 512;
    proc.transport = &transport;
    proc.audio_outputs = buffers;
    proc.audio_outputs_count = 2;
    CountingOutput counting;
    proc.out_events = &counting.list;

    size_t allocations = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        // Blocks 0, 10, 20 and 30 each carry one editor change, four in all, whose outgoing events
        // are counted by CountingOutput.
        if (b % 10 == 0) // an editor change to go out in this block
            self->handleViewMessage(kq::Message(kq::Path("set_param/osc/index"), kq::Value(1.f)));
        proc.in_events = blocks[b].list();
        kq::test::AllocationWindow window; // counts this thread only
        p.plugin()->process(p.plugin(), &proc);
        allocations += static_cast<size_t>(window.count());
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(counting.pushed, 12); // four editor changes, three events each
    // Non-silent output shows the zero count did not come from processing nothing.
    EXPECT_GT(plugintest::peakOf(channels[0]), 0.f);
}

} // namespace
