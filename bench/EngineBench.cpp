// Cost of the engine's per-vector work with no voice sounding (the voices
// asleep after their quiet time), with the editor's published signals off and
// on; the same with the voice processing left out (the engine's own share:
// modulators, ramps, reverb, output stage, publishing); and the main thread's
// idle parameter sync (861 parameters compared).

#include <benchmark/benchmark.h>

#include "dsp/events/AudioContext.h"
#include "synth/engine/RodezEruvi.h"

namespace
{

// The engine without its voices.
class VoicelessEngine : public RodezEruvi
{
public:
    int processVoices(std::vector<kq::SignalVector>&, kq::AudioContext*) override { return 0; }
};

template <class Engine> struct EngineRig
{
    explicit EngineRig(double rate)
    {
        context.setSampleRate(rate);
        engine.setSampleRate(rate);
        engine.syncParams();
        // run past the voices' quiet time so that every voice sleeps
        for (int v = 0; v < engine.sleepThreshold + 16; ++v)
            vector();
    }
    void vector() { engine.processVector(context.inputs(), context.outputs(), &context); }

    Engine engine;
    kq::AudioContext context{0, 4, 1};
};

template <class Engine> void BM_ProcessVectorSilent(benchmark::State& state)
{
    EngineRig<Engine> rig(static_cast<double>(state.range(0)));
    rig.engine.publishing.store(state.range(1) != 0);
    std::vector<float> drained;
    int64_t n = 0;
    for (auto _ : state)
    {
        rig.vector();
        benchmark::DoNotOptimize(rig.context.outputs()[0][0]);
        if (++n % 64 == 0 && state.range(1) != 0)
        {
            state.PauseTiming(); // the editor drains its scopes once per frame
            if (kq::SignalMonitor* m = rig.engine.publishedSignals.find(kq::Path("out_scope")))
                m->drain(drained);
            state.ResumeTiming();
        }
    }
    // real-time factor: seconds of audio per second of processing
    state.counters["x_realtime"] = benchmark::Counter(
        64.0 / static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProcessVectorSilent<RodezEruvi>)
    ->ArgNames({"rate", "publish"})
    ->Args({48000, 0})
    ->Args({48000, 1})
    ->Args({96000, 0})
    ->Args({96000, 1});
BENCHMARK(BM_ProcessVectorSilent<VoicelessEngine>)
    ->ArgNames({"rate", "publish"})
    ->Args({48000, 0})
    ->Args({48000, 1});

void BM_SyncParamsIdle(benchmark::State& state)
{
    EngineRig<RodezEruvi> rig(48000.0);
    for (auto _ : state)
        rig.engine.syncParams();
}
BENCHMARK(BM_SyncParamsIdle);

} // namespace
