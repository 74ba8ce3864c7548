// Proves that the engine's audio path allocates nothing: allocations are
// counted while an AllocationWindow is open. Only the learn-map rebuild, which
// runs on request, may allocate.

#include "tests/support/AllocationCounter.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kq::test::AllocationWindow;
using kq::test::EngineRig;

TEST(VoiceAllocationTest, WindowCountsAllocations)
{
    AllocationWindow window;
    std::vector<int> v(10);
    EXPECT_GE(window.count(), 1);
}

TEST(VoiceAllocationTest, AudioPathAllocatesNothing)
{
    EngineRig rig(48000.);
    rig.engine->publishing.store(true); // meters, scopes and signals too
    rig.set("input/voices", 8.f);
    rig.set("out/reverb", 0.4f);
    rig.set("lfo/level", 0.5f);
    rig.set("seq/rate", 4.f);
    rig.set("osc/index/learn/source", 74.f);
    rig.set("osc/index/learn/amount", 0.5f);
    rig.set("out/positions", 1.f);
    rig.engine->learnMapRebuildRequested.store(true);
    rig.run(64 * 4); // first vectors: protocol, voice count, learn map
    ASSERT_EQ(rig.engine->learnMap.count(74), 1u);

    const HostMidiMessage midi[] = {
        {{0xB0, 74, 100}}, {{0xB0, 1, 3}}, {{0xC2, 5, 0}}, {{0x90, 60, 90}}};
    float loudest = 0.f;
    AllocationWindow window;
    for (int note = 0; note < 10; ++note)
    {
        rig.engine->handleHostMidiEvents(midi, 4);
        rig.noteOn(48 + 3 * note, 0.5f + 0.05f * note, 17);
        rig.run(4000, 100);
        loudest = std::max(loudest, kq::test::peak(rig.lastBlock(0), 0, 100));
    }
    for (int note = 0; note < 10; ++note)
        rig.noteOff(48 + 3 * note, 5);
    rig.run(48000 * 2, 512); // release, reverb tail, voices falling asleep, an MTS-ESP check
    const int count = window.count();
    EXPECT_EQ(count, 0);
    EXPECT_GT(loudest, 0.01f) << "the voices sounded";
    EXPECT_EQ(rig.engine->pendingProgram.load(), 5);
    EXPECT_GT(rig.engine->parameterRows[37][63], 0.f) << "the learned controller moved osc/index";
}

} // namespace
