// This build's plug-in against another build of it, side by side in one run:
// 8 held voices of the default patch at 48 and 96 kHz, rendered by the two
// .clap files in turn (which goes first alternates from round to round, so
// that a change of machine load falls on both alike). Each benchmark
// iteration is one round; the counters are the medians over the rounds:
// "baseline_ms" and "current_ms", CPU time per second of audio, and "speedup", the
// baseline's median over the current one's.
//
// The baseline is the .clap named by ROVOV_BASELINE_CLAP (tools/engine-versus.sh
// builds one from a commit); without it this build is compared with itself.
// ROVOV_CURRENT_CLAP replaces this build's plug-in.
//
// BM_SoundVersusBaseline renders the demo phrase (at 48 and 96 kHz) and the
// block-size identity phrase (the demo phrase under dense automation of five
// parameters) with both and reports the largest difference of any sample.

#include <benchmark/benchmark.h>

#include "tools/TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace
{
using testhost::ClapModule;
using testhost::PluginInstance;

constexpr uint32_t kBlock = 512;
constexpr double kSecondsPerRun = 1.0; // audio rendered per timed run

std::string currentPath()
{
    const char* p = std::getenv("ROVOV_CURRENT_CLAP");
    return p && *p ? p : testhost::builtPluginPath();
}

std::string baselinePath()
{
    const char* p = std::getenv("ROVOV_BASELINE_CLAP");
    return p && *p ? p : currentPath();
}

std::unique_ptr<ClapModule> loadModule(const std::string& path, benchmark::State& state)
{
    std::string error;
    auto m = ClapModule::load(path, &error);
    if (!m) state.SkipWithError(("cannot load " + path + ": " + error).c_str());
    return m;
}

// A started instance with 8 voices held on the default patch, past their attack.
std::unique_ptr<PluginInstance> heldVoices(const ClapModule& module, double rate)
{
    auto p = std::make_unique<PluginInstance>(module);
    if (!p->start(rate, kBlock)) return nullptr;
    testhost::InputEvents notes;
    notes.paramValue(0, p->paramId("input/voices"), 7.); // the item "8"
    for (int16_t k = 0; k < 8; ++k)
        notes.noteOn(0, static_cast<int16_t>(45 + 3 * k), 0.8, k);
    p->process(kBlock, &notes);
    for (int i = 0; i < static_cast<int>(rate * 0.2) / static_cast<int>(kBlock); ++i)
        p->process(kBlock);
    return p;
}

// This thread's CPU seconds: time spent waiting for a core shared with
// other work is not counted.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU seconds taken to render kSecondsPerRun of audio.
double timeRun(PluginInstance& p, double rate)
{
    const int blocks = static_cast<int>(rate * kSecondsPerRun) / static_cast<int>(kBlock);
    const double t0 = threadSeconds();
    for (int i = 0; i < blocks; ++i)
        p.process(kBlock);
    benchmark::DoNotOptimize(p.outputs[0].data());
    return threadSeconds() - t0;
}

double median(std::vector<double> x)
{
    std::sort(x.begin(), x.end());
    const size_t n = x.size();
    return n == 0 ? 0. : (n % 2 ? x[n / 2] : 0.5 * (x[n / 2 - 1] + x[n / 2]));
}

// Args: sample rate.
void BM_EngineVersusBaseline(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const auto baseModule = loadModule(baselinePath(), state);
    const auto currentModule = loadModule(currentPath(), state);
    if (!baseModule || !currentModule) return;
    const auto base = heldVoices(*baseModule, rate);
    const auto current = heldVoices(*currentModule, rate);
    if (!base || !current)
    {
        state.SkipWithError("a plug-in did not start");
        return;
    }
    std::vector<double> baseTimes, currentTimes;
    bool baseFirst = true;
    for (auto _ : state)
    {
        if (baseFirst)
        {
            baseTimes.push_back(timeRun(*base, rate));
            currentTimes.push_back(timeRun(*current, rate));
        }
        else
        {
            currentTimes.push_back(timeRun(*current, rate));
            baseTimes.push_back(timeRun(*base, rate));
        }
        baseFirst = !baseFirst;
    }
    const double b = median(baseTimes), c = median(currentTimes);
    state.counters["baseline_ms"] = 1000. * b / kSecondsPerRun;
    state.counters["current_ms"] = 1000. * c / kSecondsPerRun;
    state.counters["speedup"] = c > 0. ? b / c : 0.;
}
BENCHMARK(BM_EngineVersusBaseline)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(96000)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

double hostValueAt(const PluginInstance& p, clap_id id, double x)
{
    clap_param_info_t info{};
    for (uint32_t i = 0; i < p.params()->count(p.plugin()); ++i)
        if (p.params()->get_info(p.plugin(), i, &info) && info.id == id) break;
    return info.min_value + (info.max_value - info.min_value) * x;
}

// Args: sample rate, automated (0: the demo phrase as the test host renders
// it; 1: the block-size identity phrase, 1.2 s).
std::vector<std::vector<float>> renderWith(const ClapModule& module, double rate, bool automated)
{
    PluginInstance p(module);
    if (!p.start(rate, kBlock)) return {};
    testhost::Phrase phrase = testhost::makeDemoPhrase(rate, p.paramId("osc/index"));
    uint64_t frames = phrase.length() + static_cast<uint64_t>(1.5 * rate);
    if (automated)
    {
        frames = static_cast<uint64_t>(1.2 * rate);
        const char* names[] = {"osc/timbre", "filter/cutoff", "out/gain", "osc/ratio",
                               "gate/decay"};
        for (size_t k = 0; k < std::size(names); ++k)
        {
            const clap_id id = p.paramId(names[k]);
            for (uint64_t t = 5 * k; t < frames; t += 37 + 11 * k)
            {
                const double x = 0.5 + 0.45 * std::sin(static_cast<double>(t) * 0.0007 * (k + 1));
                phrase.param(t, id, hostValueAt(p, id, x));
            }
        }
        phrase.param(frames * 30001 / 57600, p.paramId("input/voices"), 7.);
    }
    return testhost::renderPhrase(p, phrase, automated ? 64 : kBlock, frames);
}

void BM_SoundVersusBaseline(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool automated = state.range(1) != 0;
    const auto baseModule = loadModule(baselinePath(), state);
    const auto currentModule = loadModule(currentPath(), state);
    if (!baseModule || !currentModule) return;
    double difference = 0., peak = 0.;
    for (auto _ : state)
    {
        const auto a = renderWith(*baseModule, rate, automated);
        const auto b = renderWith(*currentModule, rate, automated);
        if (a.size() != 4 || b.size() != 4)
        {
            state.SkipWithError("a plug-in did not start");
            return;
        }
        for (size_t c = 0; c < 4; ++c)
            for (size_t i = 0; i < a[c].size(); ++i)
            {
                difference = std::max(difference, std::fabs(double(a[c][i]) - double(b[c][i])));
                peak = std::max(peak, std::fabs(double(a[c][i])));
            }
    }
    state.counters["max_difference"] = difference;
    state.counters["peak"] = peak;
}
BENCHMARK(BM_SoundVersusBaseline)
    ->ArgNames({"rate", "automated"})
    ->Args({48000, 0})
    ->Args({96000, 0})
    ->Args({48000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
