// The engine rendering the default patch through the audio context, as the
// plug-in runs it: 1 and 8 voices sounding at 48 and 96 kHz with the reverb
// on. The "realtime" counter is seconds of audio per CPU second.
//
// Decaying tails: after the notes are released the reverb, filters and
// envelopes decay toward zero; without flush-to-zero their states become
// denormal. BM_DecayingTail times tail vectors with flush-to-zero off and on
// (and with voice sleep off, so every voice module keeps running on its tail);
// compare its time per vector with BM_Sounding.

#include "tests/support/EngineRig.h"

#include <benchmark/benchmark.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <memory>

namespace
{
using kq::test::EngineRig;

constexpr int kBlock = 512;

// Flush-to-zero and denormals-are-zero on or off while it lives.
class FloatMode
{
public:
    explicit FloatMode(bool flush) : mCsr(_mm_getcsr())
    {
        _MM_SET_FLUSH_ZERO_MODE(flush ? _MM_FLUSH_ZERO_ON : _MM_FLUSH_ZERO_OFF);
        _MM_SET_DENORMALS_ZERO_MODE(flush ? _MM_DENORMALS_ZERO_ON : _MM_DENORMALS_ZERO_OFF);
    }
    ~FloatMode() { _mm_setcsr(mCsr); }

private:
    unsigned mCsr;
};

std::unique_ptr<EngineRig> makeRig(double rate, int voices, bool sleep)
{
    auto rig = std::make_unique<EngineRig>(rate, kBlock);
    rig->set("input/voices", static_cast<float>(voices));
    rig->set("out/reverb", 0.3f);
    rig->set("system/voice_sleep", sleep ? 1.f : 0.f);
    rig->run(64);
    for (int v = 0; v < voices; ++v)
        rig->noteOn(48 + 5 * v, 0.8f);
    return rig;
}

void setCounters(benchmark::State& state, double rate)
{
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.counters["realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    state.counters["per_vector"] =
        benchmark::Counter(frames / 64., benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Args: sample rate, voices sounding.
void BM_Sounding(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const int voices = static_cast<int>(state.range(1));
    FloatMode mode(true); // as the plug-in's process sets it
    auto rig = makeRig(rate, voices, true);
    rig->run(static_cast<int>(rate * 0.2), kBlock);
    for (auto _ : state)
        rig->run(kBlock, kBlock);
    setCounters(state, rate);
}
BENCHMARK(BM_Sounding)->ArgsProduct({{48000, 96000}, {1, 8}})->Unit(benchmark::kMicrosecond);

// Args: flush-to-zero, voice sleep. 8 voices at 48 kHz, released after 0.5 s;
// 20 s of tail are rendered before the timing starts.
void BM_DecayingTail(benchmark::State& state)
{
    const double rate = 48000.;
    FloatMode mode(state.range(0) != 0);
    auto rig = makeRig(rate, 8, state.range(1) != 0);
    rig->run(static_cast<int>(rate * 0.5), kBlock);
    for (int v = 0; v < 8; ++v)
        rig->noteOff(48 + 5 * v);
    rig->run(static_cast<int>(rate * 20.), kBlock);
    for (auto _ : state)
        rig->run(kBlock, kBlock);
    setCounters(state, rate);
}
BENCHMARK(BM_DecayingTail)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"ftz", "sleep"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
