// The engine's parameter trees under two threads: vectors and host automation
// on an audio thread while the main thread sets parameters, handles messages,
// loads values and scales and reads published signals.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/messages/Message.h"
#include "core/values/PropertyTree.h"
#include "tests/support/SandboxedEngine.h"

namespace
{

TEST(EngineThread, AudioAndMainThreadsShareTheParametersSafely)
{
    kq::test::SandboxedEngine sandbox;
    RodezEruvi& engine = sandbox.engine;
    kq::AudioContext& context = sandbox.context;

    constexpr int kBlocks = 150; // two vectors each
    const kq::Path automated("osc/timbre");
    std::atomic<bool> audioDone{false};
    // Written only by the audio thread; the main thread reads it after join, which makes the last
    // write visible.
    float lastAutomation = 0.f;

    // The audio thread repeats the host's order per block: receive, automate, MIDI, process,
    // publish.
    std::thread audio(
        [&]
        {
            float out[4][128]{};
            float* outs[4] = {out[0], out[1], out[2], out[3]};
            for (int b = 0; b < kBlocks; ++b)
            {
                engine.receiveParamChanges();
                // Cycles 0.00 to 0.99; the last block, b = 149, leaves 0.49.
                lastAutomation = static_cast<float>(b % 100) / 100.f;
                engine.setParamFromHost(automated, lastAutomation);
                const HostMidiMessage cc{{0xB0, 7, static_cast<uint8_t>(b & 127)}};
                engine.handleHostMidiEvents(&cc, 1);
                context.process(nullptr, outs, 128,
                                [&engine](kq::AudioContext* c)
                                { engine.processVector(c->inputs(), c->outputs(), c); });
                engine.publishParamChanges();
            }
            // Ends the main thread's loop once every block is done.
            audioDone.store(true);
        });

    // main thread
    std::vector<float> drained;
    int round = 0;
    const kq::Path setParam("set_param");
    // Main-thread work runs for as long as the audio thread does, so each round overlaps with
    // blocks.
    while (!audioDone.load())
    {
        // x cycles through 0.0 to 0.9 across rounds.
        const float x = static_cast<float>(round % 10) / 10.f;
        engine.params.setFromRealValue(kq::Path("osc/index"), kq::Value(x));
        engine.params.setFromRealValue(kq::Path("osc/index/learn/source"), kq::Value(7.f));
        engine.handleMessage(kq::Message(setParam + kq::Path("out/reverb"), kq::Value(x)));
        kq::PropertyTree values;
        values.setFloatProperty(kq::Path("filter/cutoff"), 200.f + 100.f * x);
        // Voices cycle from 2 to 8.
        values.setFloatProperty(kq::Path("input/voices"), 2.f + static_cast<float>(round % 7));
        engine.params.setFromValueTree(values);
        // Every 20th round reloads the scale and requests a learn map rebuild, as after the editor
        // changes a source.
        if (round % 20 == 0)
        {
            engine.loadScale();
            engine.learnMapRebuildRequested.store(true);
        }
        // Pushes this round's main-side changes toward the audio side.
        engine.syncParams();
        // Published monitors are looked up each round and drained only when present.
        if (kq::SignalMonitor* m = engine.publishedSignals.find(kq::Path("out_scope")))
            m->drain(drained);
        if (kq::SignalMonitor* m = engine.publishedSignals.find(kq::Path("osc/index/meter")))
            m->drain(drained);
        ++round;
        std::this_thread::yield();
    }
    // Joining before the checks ensures no block is still running.
    audio.join();

    // Quiet again: both sides settle on the same values, and the last automation
    // value is the one the main side holds.
    for (int k = 0; k < 3; ++k)
    {
        // Three quiet rounds of sync, receive and publish let changes in both directions get
        // through.
        engine.syncParams();
        engine.receiveParamChanges();
        engine.publishParamChanges();
    }
    // A final sync brings the last audio-side publication to the main side.
    engine.syncParams();
    EXPECT_GT(round, 0);
    // The main side ends up holding the last host automation value in normalized form.
    EXPECT_FLOAT_EQ(engine.params.getNormalizedValue(automated).getFloatValue(), lastAutomation);
    for (int i = 0; i < engine.paramSync.size(); ++i)
    {
        const kq::Path& path = engine.paramSync.pathOf(i);
        const kq::Value& v = engine.params.getRealValue(path);
        // Only float and int values are compared between the two trees; text values are skipped.
        if (v.getType() != kq::Value::kFloat && v.getType() != kq::Value::kInt) continue;
        EXPECT_EQ(v, engine.audioParams.getRealValue(path)) << path.toText().getText();
    }
}

} // namespace
