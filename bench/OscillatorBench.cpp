// Cost of one 64-sample vector of each sound-source and tone module, at 48 and
// 96 kHz, with modulated settings (index, timbre and waveshape active).

#include "dsp/voice/ComplexOscillator.h"
#include "dsp/voice/LowpassGate.h"
#include "dsp/signal/VectorMath.h"
#include "dsp/voice/VoiceFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

// The ramp runs from lo at sample 0 to hi at sample 63. For example, slowRamp(2, 6) rises by 4 /
// 63, about 0.0635, per sample.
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
    // The rows are set by index. Row 6 is left at its default.
    in.setRow(0, SignalVector(0.3f));
    in.setRow(1, SignalVector(1.5f));
    in.setRow(2, SignalVector(0.f));
    in.setRow(3, slowRamp(2.f, 6.f));
    in.setRow(4, slowRamp(0.2f, 0.8f));
    // Row 5 is a frequency in cycles per sample: 220 / 48000 ≈ 0.00458. The same 220 Hz is kept at
    // 96 kHz by dividing by sr.
    in.setRow(5, SignalVector(220.f / sr));
    in.setRow(7, slowRamp(-0.5f, 0.5f));
    for (auto _ : state)
    {
        osc.process(out, in);
        benchmark::DoNotOptimize(out.data());
    }
    // One item per iteration, so items per second is vectors per second, which
    // BM_ComplexOscillatorLanes reports per oscillator for comparison.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComplexOscillator)->Arg(48000)->Arg(96000);

void BM_LowpassGate(benchmark::State& state)
{
    const float sr = static_cast<float>(state.range(0));
    LowpassGate gate;
    // The second argument picks the mode. ArgsProduct runs all six pairs of rate and mode.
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
    // The cutoff ramp is given as a fraction of the sample rate. At 48 kHz it runs from 800 /
    // 48000 ≈ 0.0167 to 0.025; at 96 kHz the values are half, so the ramp covers the same 800–1200
    // Hz.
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
        // The three results are summed into y so that all of them are used and none is left out of
        // the timing. The inputs span −20 to 20.
        SignalVector y = kq::vectorCos(x) + kq::vectorSin(x) + kq::vectorExp2(x);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_VectorMath);

} // namespace

namespace
{

// Eight filters side by side, each with its own input and cutoff; items are voice vectors.
void BM_VoiceFilterLanes(benchmark::State& state)
{
    const float sr = static_cast<float>(state.range(0));
    constexpr size_t kCount = 8; // kq::kVoiceLanes
    VoiceFilter filters[kCount];
    VoiceFilter::Inputs in[kCount];
    // Each lane's output is one row of this 16-byte-aligned block, and outPtrs points at the rows.
    alignas(16) float out[kCount][kFloatsPerDSPVector];
    VoiceFilter* filterPtrs[kCount];
    const VoiceFilter::Inputs* inPtrs[kCount];
    float* outPtrs[kCount];
    for (size_t v = 0; v < kCount; ++v)
    {
        const float k = static_cast<float>(v);
        filters[v].clear();
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            in[v].row(0)[i] = std::sin((0.05f + 0.01f * k) * static_cast<float>(i));
        // Each lane's cutoff ramp is 100 Hz above the one before. Lane 7 runs from 1500 to 1900
        // Hz.
        in[v].setRow(1, slowRamp((800.f + 100.f * k) / sr, (1200.f + 100.f * k) / sr));
        in[v].setRow(2, SignalVector(0.6f));
        in[v].setRow(3, SignalVector(-0.3f));
        filterPtrs[v] = &filters[v];
        inPtrs[v] = &in[v];
        outPtrs[v] = out[v];
    }
    for (auto _ : state)
    {
        VoiceFilter::processLanes(filterPtrs, inPtrs, outPtrs, kCount);
        benchmark::DoNotOptimize(out);
    }
    // Items are iterations × 8, one per filter vector, so the time per item compares with
    // BM_VoiceFilter's.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_VoiceFilterLanes)->Arg(48000)->Arg(96000);

// 8 gates side by side, one mode for all; items are gate vectors, so the time
// per item compares with BM_LowpassGate's.
void BM_LowpassGateLanes(benchmark::State& state)
{
    const float sr = static_cast<float>(state.range(0));
    constexpr size_t kCount = 8; // kq::kVoiceLanes
    LowpassGate gates[kCount];
    LowpassGate::Inputs in[kCount];
    alignas(16) float out[kCount][kFloatsPerDSPVector];
    LowpassGate* gatePtrs[kCount];
    const LowpassGate::Inputs* inPtrs[kCount];
    float* outPtrs[kCount];
    for (size_t v = 0; v < kCount; ++v)
    {
        const float k = static_cast<float>(v);
        // All eight gates share the mode from the second argument, as the lanes call expects.
        gates[v].setMode(static_cast<int>(state.range(1)));
        gates[v].setDecay(1.f);
        gates[v].setSampleRate(sr);
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            in[v].row(0)[i] = std::sin((0.05f + 0.01f * k) * static_cast<float>(i));
        // The start of row 1's ramp differs per lane, 0.2 + 0.05 × k; lane 7 starts at 0.55, and
        // all end at 1.2.
        in[v].setRow(1, slowRamp(0.2f + 0.05f * k, 1.2f));
        in[v].setRow(3, SignalVector(0.5f));
        gatePtrs[v] = &gates[v];
        inPtrs[v] = &in[v];
        outPtrs[v] = out[v];
    }
    for (auto _ : state)
    {
        LowpassGate::processLanes(gatePtrs, inPtrs, outPtrs, kCount);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_LowpassGateLanes)->ArgsProduct({{48000, 96000}, {0, 1, 2}});

} // namespace

namespace
{

// Eight oscillators side by side, each with its own carrier, index and timbre
// (waveshape and noise active); items are oscillator vectors, so the time per
// item compares with BM_ComplexOscillator's.
void BM_ComplexOscillatorLanes(benchmark::State& state)
{
    const float sr = static_cast<float>(state.range(0));
    constexpr size_t kCount = 8; // kq::kVoiceLanes
    std::vector<ComplexOscillator> oscs(kCount);
    std::vector<ComplexOscillator::Inputs> in(kCount);
    std::vector<ComplexOscillator::Outputs> out(kCount);
    ComplexOscillator* oscPtrs[kCount];
    const ComplexOscillator::Inputs* inPtrs[kCount];
    ComplexOscillator::Outputs* outPtrs[kCount];
    for (size_t v = 0; v < kCount; ++v)
    {
        const float k = static_cast<float>(v);
        oscs[v].setSampleRate(sr);
        oscs[v].reset();
        in[v].setRow(0, SignalVector(0.3f));
        in[v].setRow(1, SignalVector(1.5f));
        in[v].setRow(2, SignalVector(0.f));
        // The lanes differ in three rows: row 3's ramp starts 0.1 higher per lane, row 4's ends
        // 0.05 lower, and the carriers run from 220 to 430 Hz in steps of 30.
        in[v].setRow(3, slowRamp(2.f + 0.1f * k, 6.f));
        in[v].setRow(4, slowRamp(0.2f, 0.8f - 0.05f * k));
        in[v].setRow(5, SignalVector((220.f + 30.f * k) / sr));
        in[v].setRow(7, slowRamp(-0.5f, 0.5f));
        oscPtrs[v] = &oscs[v];
        inPtrs[v] = &in[v];
        outPtrs[v] = &out[v];
    }
    for (auto _ : state)
    {
        ComplexOscillator::processLanes(oscPtrs, inPtrs, outPtrs, kCount);
        benchmark::DoNotOptimize(out.data());
    }
    // As in the other lanes benchmarks, items count oscillator vectors, eight per call.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_ComplexOscillatorLanes)->Arg(48000)->Arg(96000);

} // namespace
