// Cost of one 64-sample vector of each sound-source and tone module, at 48 and
// 96 kHz, with modulated settings (index, timbre and waveshape active).

#include "dsp/ComplexOscillator.h"
#include "dsp/LowpassGate.h"
#include "dsp/VectorMath.h"
#include "dsp/VoiceFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

SignalVector slowRamp(float lo, float hi)
{
    SignalVector v;
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        v[i] = lo + (hi - lo) * static_cast<float>(i) / 63.f;
    return v;
}

void BM_ComplexOscillator(benchmark::State& state)
{
    const float sr = static_cast<float>(state.range(0));
    ComplexOscillator osc;
    osc.setSampleRate(sr);
    osc.reset();
    ComplexOscillator::Inputs in;
    ComplexOscillator::Outputs out;
    in.setRow(0, SignalVector(0.3f));
    in.setRow(1, SignalVector(1.5f));
    in.setRow(2, SignalVector(0.f));
    in.setRow(3, slowRamp(2.f, 6.f));
    in.setRow(4, slowRamp(0.2f, 0.8f));
    in.setRow(5, SignalVector(220.f / sr));
    in.setRow(7, slowRamp(-0.5f, 0.5f));
    for (auto _ : state)
    {
        osc.process(out, in);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComplexOscillator)->Arg(48000)->Arg(96000);

void BM_LowpassGate(benchmark::State& state)
{
    const float sr = static_cast<float>(state.range(0));
    LowpassGate gate;
    gate.setMode(static_cast<int>(state.range(1)));
    gate.setDecay(1.f);
    gate.setSampleRate(sr);
    LowpassGate::Inputs in;
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        in.row(0)[i] = std::sin(0.05f * static_cast<float>(i));
    in.setRow(1, slowRamp(0.2f, 1.2f));
    in.setRow(3, SignalVector(0.5f));
    float out[kFloatsPerDSPVector];
    for (auto _ : state)
    {
        gate.process(out, in);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LowpassGate)->ArgsProduct({{48000, 96000}, {0, 1, 2}});

void BM_VoiceFilter(benchmark::State& state)
{
    const float sr = static_cast<float>(state.range(0));
    VoiceFilter filter;
    filter.clear();
    VoiceFilter::Inputs in;
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        in.row(0)[i] = std::sin(0.05f * static_cast<float>(i));
    in.setRow(1, slowRamp(800.f / sr, 1200.f / sr));
    in.setRow(2, SignalVector(0.6f));
    in.setRow(3, SignalVector(-0.3f));
    float out[kFloatsPerDSPVector];
    for (auto _ : state)
    {
        filter.process(out, in);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VoiceFilter)->Arg(48000)->Arg(96000);

void BM_VectorMath(benchmark::State& state)
{
    const SignalVector x = slowRamp(-20.f, 20.f);
    for (auto _ : state)
    {
        SignalVector y = kq::vectorCos(x) + kq::vectorSin(x) + kq::vectorExp2(x);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_VectorMath);

} // namespace
