// MIDI learn across threads: the audio thread scans controllers and program
// changes while the main thread starts and ends learning and takes the caught
// controller and the pending program. Only atomics cross.

#include "synth/engine/RodezEruvi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

TEST(MidiLearnThreadTest, LearningAndHandOversRaceFree)
{
    auto engine = std::make_unique<RodezEruvi>();
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            const HostMidiMessage block[] = {{{0xB1, 20, 64}}, {{0xC0, 7, 0}}};
            for (int i = 0; i < 20000; ++i)
                engine->handleHostMidiEvents(block, 2);
            done.store(true);
        });
    int programs = 0;
    const kq::Path target("osc/index");
    while (!done.load())
    {
        engine->setLearnTarget(target);
        engine->caughtController.exchange(0);
        if (engine->pendingProgram.exchange(-1) >= 0) ++programs;
        engine->clearLearnTarget();
    }
    audio.join();
    if (engine->pendingProgram.exchange(-1) >= 0) ++programs;
    EXPECT_GT(programs, 0);
    engine->setLearnTarget(target);
    const HostMidiMessage one[] = {{{0xB1, 20, 64}}};
    engine->handleHostMidiEvents(one, 1);
    EXPECT_EQ(engine->caughtController.exchange(0), 256 + 20);
}

} // namespace
