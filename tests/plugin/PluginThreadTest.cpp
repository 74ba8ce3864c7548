// The host's two threads at once: the audio thread processes notes and
// automation while the main thread runs timers and callbacks, reads values,
// sends editor changes and saves the state.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::instanceOf;
using plugintest::linkedModule;
using testhost::InputEvents;
using testhost::OutputEvents;
using testhost::PluginInstance;

// The whole exchange runs twice, once with host timer support and once without, against the linked
// module so the instance itself can be reached.
TEST(PluginThreads, AudioAndMainThreadsMeetOnlyThroughRingsAndFlags)
{
    for (bool hostTimers : {true, false})
    {
        testhost::HostOptions options;
        options.timerSupport = hostTimers;
        PluginInstance p(linkedModule(), options);
        ASSERT_TRUE(p.start(48000., 256));
        RovovClapPlugin* self = instanceOf(p);
        const clap_id index = p.paramId("osc/index");
        const clap_id gain = p.paramId("out/gain");

        std::atomic<bool> done{false};
        std::atomic<int> eventsOut{0};
        // The audio thread runs 120 blocks of 256 frames: a note on or off every 8 blocks, an
        // index automation point at sample 5 and a MIDI control change at sample 7.
        std::thread audio(
            [&]
            {
                // Registers this thread as the audio thread, so the host's thread checks can tell
                // the two threads apart.
                p.host().setAudioThread(std::this_thread::get_id());
                for (int block = 0; block < 120; ++block)
                {
                    InputEvents in;
                    if (block % 16 == 0) in.noteOn(0, static_cast<int16_t>(50 + block % 20), 0.9);
                    if (block % 16 == 8) in.noteOff(0, static_cast<int16_t>(50 + (block - 8) % 20));
                    // (block % 11) * 0.5 runs from 0 to 5, which is why the main thread expects
                    // every value it reads to lie in that range.
                    in.paramValue(5, index, (block % 11) * 0.5);
                    in.midi(7, 0xB0, 1, static_cast<uint8_t>(block % 128));
                    OutputEvents out;
                    p.process(256, &in, &out);
                    eventsOut += static_cast<int>(out.size());
                }
                done = true;
            });

        int sent = 0;
        // Until the audio thread finishes, the main thread idles the host, reads the index, sends
        // up to 20 editor gain changes and sometimes saves the state.
        while (!done)
        {
            p.host().idle(p.plugin());
            double v = 0.;
            p.params()->get_value(p.plugin(), index, &v);
            EXPECT_TRUE(v >= 0. && v <= 5.) << v;
            if (sent < 20)
            {
                self->handleViewMessage(
                    kq::Message(kq::Path("set_param/out/gain"), kq::Value(-3.f - sent)));
                ++sent;
            }
            // True whenever sent is a multiple of 5, so once all 20 changes are sent, every
            // further pass also saves.
            if (sent % 5 == 0)
            {
                EXPECT_FALSE(p.saveState().empty());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        audio.join();
        // every editor change still queued goes out with the next block
        OutputEvents rest;
        p.process(64, nullptr, &rest);
        // Each editor change must produce three output events; adding the final block's events to
        // those from the loop shows that none was lost.
        EXPECT_EQ(eventsOut + static_cast<int>(rest.size()), 3 * sent);
        // Block 119 is the last to carry automation: 119 % 11 = 9, so the index must be 4.5.
        EXPECT_EQ(p.paramValue(index), (119 % 11) * 0.5);
        EXPECT_TRUE(std::isfinite(p.paramValue(gain)));
    }
}

} // namespace
