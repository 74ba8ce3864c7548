// The editor opens and closes on the main thread while the audio thread hands
// host automation to it at full rate: no push may reach a deleted editor, and
// the audio thread never waits for the main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "clap/ext/gui.h"
#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::instanceOf;
using plugintest::linkedModule;
using testhost::InputEvents;
using testhost::PluginInstance;

TEST(EditorLifetime, AutomationOnTheAudioThreadNeverMeetsADeletedEditor)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 64));
    RovovClapPlugin* self = instanceOf(p);
    const auto* gui = p.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const clap_id index = p.paramId("osc/index");
    const clap_id gain = p.paramId("out/gain");
    ASSERT_NE(index, CLAP_INVALID_ID);
    ASSERT_NE(gain, CLAP_INVALID_ID);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio(
        [&]
        {
            p.host().setAudioThread(std::this_thread::get_id());
            InputEvents in;
            for (long block = 0; !stop.load(std::memory_order_relaxed); ++block)
            {
                in.clear();
                // Several changes per block, as fast as the thread runs.
                for (uint32_t t = 0; t < 64; t += 8)
                {
                    in.paramValue(t, index, static_cast<double>((block + t) % 4));
                    in.paramValue(t + 1, gain, static_cast<double>((block + t) % 10) / 10.);
                }
                p.process(64, &in);
                blocks.fetch_add(1, std::memory_order_relaxed);
            }
        });

    // The editor exists for a moment, then goes, many times over; sometimes
    // long enough for pushes to land in it.
    int cyclesWithMessages = 0;
    for (int cycle = 0; cycle < 300; ++cycle)
    {
        ASSERT_TRUE(gui->create(p.plugin(), CLAP_WINDOW_API_X11, false));
        ASSERT_NE(self->view, nullptr);
        if (cycle % 30 == 0)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (self->view->incomingMessages.empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (!self->view->incomingMessages.empty()) ++cyclesWithMessages;
        }
        if (cycle % 3 == 0)
            gui->destroy(p.plugin());
        // otherwise the next create replaces this editor without a destroy
    }
    gui->destroy(p.plugin());
    EXPECT_EQ(self->view, nullptr);
    const long before = blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), before) << "the audio thread stalled";
    EXPECT_EQ(cyclesWithMessages, 10) << "host automation did not reach the open editor";
}

} // namespace
