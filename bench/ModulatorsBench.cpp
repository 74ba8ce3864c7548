// Cost of one 64-sample vector of each modulation module, the waveguide and
// the output reverb, at 48 kHz.

#include "dsp/voice/EnvelopeGenerator.h"
#include "dsp/reverb/OutputReverb.h"
#include "dsp/voice/StepSequencer.h"
#include "dsp/voice/VoiceLFO.h"
#include "dsp/voice/Waveguide.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

constexpr float kRate = 48000.f;
// kN is the length of one vector, which is the unit every benchmark here processes per iteration.
constexpr size_t kN = kq::kFloatsPerDSPVector;

void BM_EnvelopeGenerator(benchmark::State& state)
{
    kq::EnvelopeGenerator env;
    env.init(kRate);
    kq::SignalVectorRows<kq::EnvelopeGenerator::kNumInputs> in;
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kAttack), kN, 0.01f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kDecay), kN, 0.2f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kSustain), kN, 0.5f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kRelease), kN, 0.3f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kRepeat), kN, 3.f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kVelocity), kN, 0.8f);
    size_t v = 0;
    for (auto _ : state)
    {
        // The gate toggles every 200 vectors: vectors 0–199 are off and 200–399 are on. 200
        // vectors × 64 samples is 12800 samples, about 0.27 s at 48 kHz, so the timing covers both
        // attacks and releases.
        kq::fillFloats(in.row(kq::EnvelopeGenerator::kGate), kN, (v++ / 200) % 2 ? 1.f : 0.f);
        benchmark::DoNotOptimize(env.process(in));
    }
}
BENCHMARK(BM_EnvelopeGenerator);

void BM_StepSequencer(benchmark::State& state)
{
    // Arg 1 sets nonzero value and pulse delays, so the delayed paths are timed as well.
    const bool delayed = state.range(0) != 0;
    kq::StepSequencer seq;
    float values[kq::StepSequencer::kNumSteps], pulse[kq::StepSequencer::kNumSteps];
    float accent[kq::StepSequencer::kNumSteps], tie[kq::StepSequencer::kNumSteps];
    for (int k = 0; k < kq::StepSequencer::kNumSteps; ++k)
    {
        values[k] = static_cast<float>(k) * 0.1f;
        pulse[k] = 1.f;
        // Accents fall on steps 0, 3, 6, 9, 12 and 15, ties on steps 0, 5, 10 and 15, so both
        // kinds occur within the 16 steps.
        accent[k] = k % 3 == 0 ? 1.f : 0.f;
        tie[k] = k % 5 == 0 ? 1.f : 0.f;
    }
    seq.setStepArrays(values, nullptr, pulse, accent, tie);
    seq.glideOff = false;
    seq.glideRate = 8.f;
    seq.accentStep = 0.5f;
    if (delayed)
    {
        seq.valueDelay = 0.5f;
        seq.pulseDelay = 1.25f;
    }
    seq.setRunMode(true, kq::StepSequencer::kTriggerNone);
    kq::SignalVectorRows<kq::StepSequencer::kNumInputs> in;
    kq::SignalVectorRows<kq::StepSequencer::kNumOutputs> out;
    // The rate is given per sample as a fraction of the whole 16-step cycle: 8 / 16 = 0.5 cycles
    // per second, divided by 48000 it is about 1.04e-5 per sample.
    kq::fillFloats(in.row(kq::StepSequencer::kClockRate), kN,
                   8.f / kRate / 16.f); // 8 steps per second
    kq::fillFloats(in.row(kq::StepSequencer::kNumStepsInput), kN, 16.f);
    kq::fillFloats(in.row(kq::StepSequencer::kOffset), kN, 0.25f);
    for (auto _ : state)
    {
        seq.process(in, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StepSequencer)->Arg(0)->Arg(1)->ArgName("delayed");

void BM_VoiceLFO(benchmark::State& state)
{
    kq::VoiceLFO lfo;
    lfo.setSampleRate(kRate);
    lfo.init();
    kq::SignalVectorRows<kq::VoiceLFO::kNumInputs> in;
    kq::SignalVectorRows<kq::VoiceLFO::kNumOutputs> out;
    // Frequency is in cycles per sample: 3 Hz / 48000 = 6.25e-5.
    kq::fillFloats(in.row(kq::VoiceLFO::kFrequency), kN, 3.f / kRate);
    kq::fillFloats(in.row(kq::VoiceLFO::kLevel), kN, 1.f);
    kq::fillFloats(in.row(kq::VoiceLFO::kNoise), kN, 0.3f);
    // DenseRange(0, 3) times each of the shape values 0, 1, 2 and 3 in its own run.
    kq::fillFloats(in.row(kq::VoiceLFO::kShape), kN, static_cast<float>(state.range(0)));
    for (auto _ : state)
    {
        lfo.process(out, in);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_VoiceLFO)->DenseRange(0, 3)->ArgName("shape");

void BM_Waveguide(benchmark::State& state)
{
    kq::Waveguide wg;
    wg.setSampleRate(kRate);
    kq::SignalVectorRows<kq::Waveguide::kNumInputs> in;
    // The audio input is the same 64-sample stretch of a sine, 0.05 rad per sample, in every
    // vector.
    for (size_t i = 0; i < kN; ++i)
        in.row(kq::Waveguide::kAudio)[i] = std::sin(0.05f * static_cast<float>(i));
    kq::fillFloats(in.row(kq::Waveguide::kFrequency), kN, 220.f);
    kq::fillFloats(in.row(kq::Waveguide::kFeedback), kN, 0.9f);
    kq::fillFloats(in.row(kq::Waveguide::kDrive), kN, 0.5f);
    kq::fillFloats(in.row(kq::Waveguide::kPeakFrequency), kN, 800.f);
    kq::fillFloats(in.row(kq::Waveguide::kPeakGain), kN, 6.f);
    kq::fillFloats(in.row(kq::Waveguide::kInputLevel), kN, 0.5f);
    kq::SignalVector out;
    for (auto _ : state)
        benchmark::DoNotOptimize(wg.process(out, in).data());
}
BENCHMARK(BM_Waveguide);

void BM_OutputReverb(benchmark::State& state)
{
    kq::OutputReverb reverb;
    reverb.setSampleRate(kRate);
    kq::SignalVectorRows<kq::OutputReverb::kNumOutputs> out;
    kq::SignalVector send;
    for (size_t i = 0; i < kN; ++i)
        send[i] = std::sin(0.1f * static_cast<float>(i)) * 0.3f;
    size_t v = 0;
    for (auto _ : state)
    {
        // a size that keeps gliding, so the crossfaded taps keep moving
        const float size = 0.5f + 0.4f * std::sin(static_cast<float>(v++) * 0.01f);
        // The size swings between 0.1 and 0.9. Its period is 2π / 0.01, about 628 vectors.
        reverb.process(out, send, size);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_OutputReverb);

// Eight waveguides side by side; per_voice is the time of one voice's vector.
void BM_WaveguideLanes(benchmark::State& state)
{
    constexpr size_t kCount = 8;
    // processLanes takes arrays of pointers, so each array is filled with the address of its own
    // element. Each lane gets its own frequency (220, 230, …, 290 Hz) and its own sine input,
    // shifted by j samples.
    kq::Waveguide wg[kCount];
    kq::SignalVectorRows<kq::Waveguide::kNumInputs> in[kCount];
    kq::SignalVector out[kCount];
    kq::Waveguide* guides[kCount];
    const kq::SignalVectorRows<kq::Waveguide::kNumInputs>* inputs[kCount];
    kq::SignalVector* outputs[kCount];
    for (size_t j = 0; j < kCount; ++j)
    {
        wg[j].setSampleRate(kRate);
        for (size_t i = 0; i < kN; ++i)
            in[j].row(kq::Waveguide::kAudio)[i] = std::sin(0.05f * static_cast<float>(i + j));
        kq::fillFloats(in[j].row(kq::Waveguide::kFrequency), kN, 220.f + 10.f * j);
        kq::fillFloats(in[j].row(kq::Waveguide::kFeedback), kN, 0.9f);
        kq::fillFloats(in[j].row(kq::Waveguide::kDrive), kN, 0.5f);
        kq::fillFloats(in[j].row(kq::Waveguide::kPeakFrequency), kN, 800.f);
        kq::fillFloats(in[j].row(kq::Waveguide::kPeakGain), kN, 6.f);
        kq::fillFloats(in[j].row(kq::Waveguide::kInputLevel), kN, 0.5f);
        guides[j] = &wg[j];
        inputs[j] = &in[j];
        outputs[j] = &out[j];
    }
    for (auto _ : state)
    {
        kq::Waveguide::processLanes(guides, inputs, outputs, kCount);
        benchmark::DoNotOptimize(out[0].data());
    }
    // With kIsIterationInvariantRate and kInvert the counter is time / (8 × iterations), one
    // voice's share of a call.
    state.counters["per_voice"] = benchmark::Counter(
        kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaveguideLanes);

// A held note without repeat: the level settles on the sustain, as in a sustained chord.
void BM_EnvelopeGeneratorHeld(benchmark::State& state)
{
    kq::EnvelopeGenerator env;
    env.init(kRate);
    kq::SignalVectorRows<kq::EnvelopeGenerator::kNumInputs> in;
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kGate), kN, 1.f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kAttack), kN, 0.01f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kDecay), kN, 0.2f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kSustain), kN, 0.5f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kRelease), kN, 0.3f);
    kq::fillFloats(in.row(kq::EnvelopeGenerator::kVelocity), kN, 0.8f);
    // The 1000 untimed vectors are 64000 samples, about 1.33 s at 48 kHz, so the timed vectors
    // start from the settled level.
    for (int v = 0; v < 1000; ++v)
        env.process(in);
    for (auto _ : state)
        benchmark::DoNotOptimize(env.process(in));
}
BENCHMARK(BM_EnvelopeGeneratorHeld);

} // namespace
