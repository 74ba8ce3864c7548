// The engine's audio path allocates nothing: every operator new made by the
// audio-side calls of a block is counted.

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/AllocationCounter.h"
#include "tests/support/SandboxedEngine.h"

namespace
{

TEST(EngineAllocation, VectorsAutomationAndParameterSyncAllocateNothing)
{
    kq::test::SandboxedEngine sandbox;
    RodezEruvi& engine = sandbox.engine;
    kq::AudioContext& context = sandbox.context;
    engine.params.setFromRealValue(kq::Path("osc/index/learn/source"), kq::Value(7.f));
    engine.params.setFromRealValue(kq::Path("osc/index/lfo/amount"), kq::Value(0.5f));
    engine.params.setFromRealValue(kq::Path("seq/quantize"), kq::Value(1.f));

    float out[4][64]{};
    float* outs[4] = {out[0], out[1], out[2], out[3]};
    auto block = [&](int b)
    {
        engine.receiveParamChanges();
        engine.setParamFromHost(kq::Path("osc/timbre"), static_cast<float>(b % 50) / 50.f);
        engine.setParamFromHost(kq::Path("input/voices"),
                                static_cast<float>(b % 8) / 7.f); // number list
        engine.setParamFromHost(kq::Path("seq/steps"),
                                static_cast<float>(b % 16) / 16.f); // integer values
        const HostMidiMessage cc{{0xB0, 7, static_cast<uint8_t>(b & 127)}};
        engine.handleHostMidiEvents(&cc, 1);
        context.updateTime(static_cast<double>(b) * 0.0267, 120.0, true);
        context.process(nullptr, outs, 64,
                        [&engine](kq::AudioContext* c)
                        { engine.processVector(c->inputs(), c->outputs(), c); });
        engine.publishParamChanges();
    };

    // the counter sees an allocation
    ASSERT_EQ(kq::test::countProbeAllocation(), 1);

    engine.syncParams();
    for (int b = 0; b < 4; ++b)
        block(b); // the first vector builds the learn map

    int allocations = 0;
    for (int b = 4; b < 400; ++b)
    {
        // main-thread changes arriving through the ring (not counted)
        engine.params.setFromRealValue(kq::Path("filter/cutoff"),
                                       kq::Value(300.f + static_cast<float>(b)));
        engine.syncParams();
        kq::test::AllocationWindow window;
        block(b);
        allocations += window.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_FALSE(engine.learnMap.empty());
}

} // namespace
