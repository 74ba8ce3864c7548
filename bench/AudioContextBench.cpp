// The audio context's block step with 8 voices of events: notes, bends,
// pressure and controllers on every block, for host blocks of 32, 512 and
// 4096 frames. The callback only reads the voice rows, so the time is the
// context's own (rings, clock, event conversion).

#include "dsp/events/AudioContext.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

using kq::AudioContext;
using kq::NoteEvent;

void addVoiceEvents(AudioContext& context, int32_t frames, int block)
{
    // every block: 8 voices move their pressure and one bend and controller;
    // every fourth block the 8 notes are released and played again
    const int32_t spacing = frames / 8 > 0 ? frames / 8 : 1;
    for (int v = 0; v < 8; ++v)
    {
        const auto note = static_cast<uint16_t>(48 + v * 3 + (block / 4) % 5);
        const int32_t t = (v * spacing) % frames;
        if (block % 4 == 0)
        {
            context.addEvent({NoteEvent::kNoteOff, 1, static_cast<uint16_t>(note - 1), t, 0.f, 0.f},
                             0);
            context.addEvent({NoteEvent::kNoteOn, 1, note, t, static_cast<float>(note), 0.8f}, 0);
        }
        context.addEvent({NoteEvent::kPolyPressure, 1, note, t, 0.1f * static_cast<float>(v), 0.f},
                         0);
    }
    context.addEvent({NoteEvent::kPitchBend, 1, 0, 0, 0.25f * static_cast<float>(block % 3), 0.f},
                     0);
    context.addEvent({NoteEvent::kController, 1, 74, frames / 2, 0.5f, 0.f}, 0);
}

void BM_AudioContextBlock(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    AudioContext context(0, 4, 1);
    context.setSampleRate(48000.);
    context.setup(0, 4, 4096 + 64, 1);
    context.clear();
    context.converter(0).setPolyphony(8);
    context.converter(0).setGlide(0.02f);
    context.converter(0).setDrift(0.5f);

    std::vector<std::vector<float>> buffers(4, std::vector<float>(static_cast<size_t>(frames)));
    float* outputs[] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    int block = 0;
    double position = 0.;
    for (auto _ : state)
    {
        context.updateTime(position, 120., true);
        addVoiceEvents(context, frames, block++);
        context.process(
            nullptr, outputs, frames,
            [](AudioContext* c)
            {
                kq::SignalVector sum;
                for (size_t v = 0; v < 8; ++v)
                {
                    const kq::EventVoice* voice = c->getVoice(v, 0);
                    sum += kq::SignalVector::fromFloats(voice->row(kq::EventVoice::kGateRow)) *
                           kq::SignalVector::fromFloats(voice->row(kq::EventVoice::kPitchRow));
                }
                for (kq::SignalVector& out : c->outputs())
                    out = sum;
            });
        position += frames / 24000.;
        benchmark::DoNotOptimize(buffers[0].data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(BM_AudioContextBlock)->Arg(32)->Arg(512)->Arg(4096);

} // namespace
