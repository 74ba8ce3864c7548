// What resting instances cost the host's main thread: 16 instances (and one
// alone, to compare), editors closed, no notes, the transport stopped. Their
// audio thread processes every instance in real time (48 kHz, blocks of 256
// frames), as a host keeps doing while stopped; their main thread sleeps until
// the next timer any instance registered falls due and fires the timers that
// are due, as a host's event loop does.
//
// Counters, each a share of one core per second of wall time:
// - share_per_instance: the main thread's CPU time spent inside the plug-ins
//   (their timers and main-thread callbacks), divided by the instance count.
//   Each call is timed with the thread's CPU clock. Its two readings cost some
//   microseconds themselves (system calls, slower still right after a sleep and
//   in a virtual machine), so the loop first runs with the same wake-ups timing
//   an empty stretch instead of each call, and that floor is taken off;
// - main_thread_share: the whole main thread, the host's own loop included;
// - audio_share: the audio thread, for comparison.

#include <pthread.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bench/CpuClock.h"
#include "plugin/PluginEntry.h"
#include "tools/TestHost.h"

namespace
{

using bench::cpuSeconds;

constexpr double kSampleRate = 48000.;
constexpr uint32_t kBlock = 256;
constexpr double kSettleSeconds = 1.;
constexpr double kFloorSeconds = 3.;
constexpr double kMeasureSeconds = 5.;

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class RestingRig
{
public:
    explicit RestingRig(int instances)
    {
        mModule = testhost::ClapModule::fromEntry(&rovovClapEntry());
        for (int i = 0; i < instances; ++i)
        {
            auto instance = std::make_unique<testhost::PluginInstance>(*mModule);
            if (!instance->start(kSampleRate, kBlock)) return;
            mInstances.push_back(std::move(instance));
        }
        mAudio = std::thread([this] { audioMain(); });
        while (!mAudioStarted.load())
            std::this_thread::yield();
        mReady = true;
    }

    ~RestingRig()
    {
        mAudioRunning = false;
        if (mAudio.joinable()) mAudio.join();
        for (auto& instance : mInstances)
            instance->host().setAudioThread(std::this_thread::get_id());
        mInstances.clear();
        mModule.reset();
    }

    bool ready() const { return mReady; }
    double audioCpuSeconds() const { return mAudioCpu.load(); }

    struct Timed
    {
        double seconds{0.}; // main-thread CPU time between the readings
        int calls{0};
    };

    // The host's event loop for a while, timing each plug-in call with the
    // thread's CPU clock; with empty, the readings are taken around nothing,
    // just before the call.
    Timed runHost(double seconds, bool empty = false)
    {
        Timed timed;
        const int64_t until = steadyMs() + static_cast<int64_t>(seconds * 1000.);
        for (;;)
        {
            int64_t next = INT64_MAX;
            for (const auto& instance : mInstances)
                next = std::min(next, instance->host().nextWorkMs());
            next = std::min(next, until);
            const int64_t now = steadyMs();
            if (next > now) std::this_thread::sleep_for(std::chrono::milliseconds(next - now));
            if (steadyMs() >= until) break;
            const int64_t due = steadyMs();
            for (const auto& instance : mInstances)
            {
                if (instance->host().nextWorkMs() > due) continue;
                const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                if (!empty) instance->host().idle(instance->plugin());
                timed.seconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
                if (empty) instance->host().idle(instance->plugin());
                ++timed.calls;
            }
        }
        return timed;
    }

private:
    void audioMain()
    {
        for (auto& instance : mInstances)
            instance->host().setAudioThread(std::this_thread::get_id());
        clockid_t clock{};
        pthread_getcpuclockid(pthread_self(), &clock);
        clap_event_transport_t transport{};
        transport.header.size = sizeof(transport);
        transport.header.type = CLAP_EVENT_TRANSPORT;
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        transport.tempo = 120.;
        mAudioStarted = true;
        const auto period = std::chrono::duration<double>(kBlock / kSampleRate);
        auto next = std::chrono::steady_clock::now();
        while (mAudioRunning.load())
        {
            for (auto& instance : mInstances)
                instance->process(kBlock, nullptr, nullptr, &transport);
            mAudioCpu = cpuSeconds(clock);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }

    std::unique_ptr<testhost::ClapModule> mModule;
    std::vector<std::unique_ptr<testhost::PluginInstance>> mInstances;
    std::thread mAudio;
    std::atomic<bool> mAudioRunning{true};
    std::atomic<bool> mAudioStarted{false};
    std::atomic<double> mAudioCpu{0.};
    bool mReady{false};
};

void BM_RestingInstances(benchmark::State& state)
{
    const auto instances = static_cast<int>(state.range(0));
    RestingRig rig(instances);
    if (!rig.ready())
    {
        state.SkipWithError("an instance did not start");
        return;
    }
    rig.runHost(kSettleSeconds);
    const RestingRig::Timed floor = rig.runHost(kFloorSeconds, true);
    const double floorPerCall = floor.calls > 0 ? floor.seconds / floor.calls : 0.;
    double inside = 0., main = 0., audio = 0.;
    for (auto _ : state)
    {
        const double audio0 = rig.audioCpuSeconds();
        const double main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto wall0 = std::chrono::steady_clock::now();
        const RestingRig::Timed timed = rig.runHost(kMeasureSeconds);
        const double plugin = std::max(0., timed.seconds - floorPerCall * timed.calls);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        inside = plugin / wall;
        main = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0) / wall;
        audio = (rig.audioCpuSeconds() - audio0) / wall;
    }
    state.counters["share_per_instance"] = inside / instances;
    state.counters["main_thread_share"] = main;
    state.counters["audio_share"] = audio;
}
BENCHMARK(BM_RestingInstances)
    ->ArgName("instances")
    ->Arg(1)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
