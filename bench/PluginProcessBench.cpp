// The plug-in's process at 48 kHz with all 8 voices sounding and dense host
// automation (four parameters every 32 frames), in host blocks of 32 and 512
// frames. "realtime_factor" is seconds of audio made per second of work.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "plugin/PluginEntry.h"
#include "tools/TestHost.h"

namespace
{

constexpr double kRate = 48000.;
constexpr uint32_t kAutomationSpacing = 32;

void processBlocks(benchmark::State& state)
{
    const auto blockSize = static_cast<uint32_t>(state.range(0));
    const auto module = testhost::ClapModule::fromEntry(&rovovClapEntry());
    testhost::PluginInstance p(*module);
    if (!p.start(kRate, blockSize))
    {
        state.SkipWithError("the plug-in did not start");
        return;
    }

    const clap_id voices = p.paramId("input/voices");
    const clap_id automated[4] = {p.paramId("osc/index"), p.paramId("filter/cutoff"),
                                  p.paramId("osc/timbre"), p.paramId("out/reverb")};
    testhost::InputEvents notes;
    notes.paramValue(0, voices, 7.); // the item "8"
    for (int16_t k = 0; k < 8; ++k)
        notes.noteOn(0, static_cast<int16_t>(45 + 3 * k), 0.8, k);
    p.process(blockSize, &notes);

    // A cycle of 64 blocks of automation, built before timing.
    std::vector<testhost::InputEvents> cycle(64);
    clap_param_info_t info[4]{};
    for (int i = 0; i < 4; ++i)
        for (uint32_t n = 0; n < p.params()->count(p.plugin()); ++n)
            if (p.params()->get_info(p.plugin(), n, &info[i]) && info[i].id == automated[i]) break;
    uint64_t t = 0;
    for (auto& in : cycle)
    {
        for (uint32_t offset = 0; offset < blockSize;
             offset += kAutomationSpacing, t += kAutomationSpacing)
            for (int i = 0; i < 4; ++i)
            {
                const double x = 0.5 + 0.5 * std::sin(static_cast<double>(t) * 1e-4 * (i + 1));
                in.paramValue(offset, automated[i],
                              info[i].min_value + x * (info[i].max_value - info[i].min_value));
            }
    }

    size_t block = 0;
    for (auto _ : state)
    {
        p.process(blockSize, &cycle[block++ % cycle.size()]);
        benchmark::DoNotOptimize(p.outputs[0].data());
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / kRate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(processBlocks)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond);
