// The plug-in's process at 48 kHz, 8 voices sounding, blocks of 256 frames:
// quiet (Arg 0), and while a second thread in the main thread's place keeps
// loading host states and presets (Arg 1). "worst_block_us" is the longest
// single block seen, "mean_block_us" the average; a block lasts 5333 us.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "core/text/Text.h"
#include "plugin/PluginEntry.h"
#include "plugin/RovovClapPlugin.h"
#include "synth/engine/Presets.h"
#include "tools/TestHost.h"

namespace
{

constexpr double kRate = 48000.;
// 256 frames at 48 kHz last 256 / 48000 s, about 5.333 ms, which is the 5333 us budget that
// worst_block_us is read against.
constexpr uint32_t kBlock = 256;

void processWhileLoading(benchmark::State& state)
{
    // Arg 0 times the blocks alone; Arg 1 adds the loading thread.
    const bool loading = state.range(0) != 0;
    namespace fs = std::filesystem;
    // HOME and XDG_DATA_HOME point into a temporary folder, so the presets saved and loaded below
    // are looked up there; the folder is removed at the end, with any error ignored.
    const fs::path folder = fs::temp_directory_path() / "rovov-load-bench";
    fs::create_directories(folder / "data");
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);

    const auto module = testhost::ClapModule::fromEntry(&rovovClapEntry());
    testhost::HostOptions options;
    // The host's thread check is off because, with Arg 1, a second thread makes main-thread calls
    // while this thread is processing.
    options.threadCheck = false;
    testhost::PluginInstance p(*module, options);
    if (!p.start(kRate, kBlock))
    {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    // The engine is reached through the plug-in object because the preset save and load calls act
    // on the engine directly, not through the host.
    RodezEruvi& engine = *RovovClapPlugin::fromClap(p.plugin())->synth;

    // Two sounds as states and as presets.
    testhost::InputEvents setup;
    setup.paramValue(0, p.paramId("input/voices"), 7.); // the item "8"
    setup.paramValue(0, p.paramId("osc/index"), 2.);
    // Each setup block is processed before the state is saved and the preset written, so both hold
    // the values just sent.
    p.process(kBlock, &setup);
    const std::vector<uint8_t> stateA = p.saveState();
    engine.savePresetAs(kq::Text("Bench A"));
    // After clearing, the second sound changes only osc/index and out/reverb; the voice count set
    // for the first sound stays.
    setup.clear();
    setup.paramValue(0, p.paramId("osc/index"), 7.);
    setup.paramValue(0, p.paramId("out/reverb"), 0.6);
    p.process(kBlock, &setup);
    const std::vector<uint8_t> stateB = p.saveState();
    engine.savePresetAs(kq::Text("Bench B"));

    testhost::InputEvents notes;
    notes.paramValue(0, p.paramId("input/voices"), 7.);
    // The eight notes go to keys 45, 48, …, 66 (45 + 3 * 7), with note ids 0 to 7.
    for (int16_t k = 0; k < 8; ++k)
        notes.noteOn(0, static_cast<int16_t>(45 + 3 * k), 0.8, k);
    p.process(kBlock, &notes);

    // stop is only a flag with no data behind it, so relaxed loads are enough; loads counts the
    // finished loads for the "loads" counter.
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::thread mainThread;
    if (loading)
        mainThread = std::thread(
            [&]
            {
                for (int i = 0; !stop.load(std::memory_order_relaxed); ++i)
                {
                    // The thread cycles through state A, preset B, state B, preset A, so each load
                    // switches to the other sound.
                    switch (i % 4)
                    {
                    case 0:
                        p.loadState(stateA);
                        break;
                    case 1:
                        loadPresetByName(engine, kq::Text("Bench B"), true);
                        break;
                    case 2:
                        p.loadState(stateB);
                        break;
                    default:
                        loadPresetByName(engine, kq::Text("Bench A"), true);
                        break;
                    }
                    ++loads;
                }
            });

    double worst = 0., total = 0.;
    int64_t blocks = 0;
    for (auto _ : state)
    {
        // Each block is timed with steady_clock, which is wall time like UseRealTime. A block held
        // up while the loading thread works is counted in full.
        const auto start = std::chrono::steady_clock::now();
        p.process(kBlock);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        benchmark::DoNotOptimize(p.outputs[0].data());
        worst = std::max(worst, us);
        total += us;
        ++blocks;
    }
    // The thread must be stopped and joined before the counters are set and the folder is removed,
    // because it uses p, engine, the saved states and the folder's presets by reference.
    stop = true;
    if (mainThread.joinable()) mainThread.join();
    state.counters["worst_block_us"] = worst;
    state.counters["mean_block_us"] = blocks ? total / static_cast<double>(blocks) : 0.;
    state.counters["loads"] = loads.load();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

// Each case runs for at least 2 s, enough blocks for one slow block to show in worst_block_us.
BENCHMARK(processWhileLoading)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->UseRealTime();
