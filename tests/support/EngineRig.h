#pragma once

// A headless engine behind an audio context, as the plug-in drives it: notes
// and parameter changes go in, host blocks of four channels come out and are
// appended to per-channel buffers. Header only: include it from tests that
// link the synth layer.

#include "core/text/Path.h"
#include "core/values/Value.h"
#include "dsp/events/AudioContext.h"
#include "dsp/events/NoteEvent.h"
#include "synth/engine/RodezEruvi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kq::test
{

class EngineRig
{
public:
    static constexpr int kChannels = 4;

    explicit EngineRig(double sampleRate = 44100., int maxFrames = 1024)
        : EngineRig(std::make_unique<RodezEruvi>(), sampleRate, maxFrames)
    {
    }

    // Drives the given engine (a test's subclass).
    EngineRig(std::unique_ptr<RodezEruvi> driven, double sampleRate, int maxFrames)
        : engine(std::move(driven)), context(0, kChannels, 1), rate(sampleRate)
    {
        engine->setSampleRate(sampleRate);
        context.setSampleRate(sampleRate);
        context.setup(0, kChannels, maxFrames, 1);
        context.clear();
        engine->attachTo(context); // input settings before each vector's notes
        block.resize(static_cast<size_t>(kChannels));
        for (auto& c : block)
            c.assign(static_cast<size_t>(maxFrames), 0.f);
    }

    // Sets a parameter's real value on the main side and hands it to the audio side.
    void set(const char* path, float real)
    {
        engine->params.setFromRealValue(kq::Path(path), kq::Value(real));
        engine->syncParams();
    }

    void noteOn(int note, float velocity = 0.8f, int time = 0, uint8_t channel = 1)
    {
        context.addEvent({kq::NoteEvent::kNoteOn, channel, static_cast<uint16_t>(note), time,
                          static_cast<float>(note), velocity},
                         0);
    }
    void noteOff(int note, int time = 0, uint8_t channel = 1)
    {
        context.addEvent({kq::NoteEvent::kNoteOff, channel, static_cast<uint16_t>(note), time,
                          static_cast<float>(note), 0.f},
                         0);
    }

    // Renders frames samples in host blocks of blockSize, appending every channel to out.
    void render(int frames, int blockSize = 64) { process(frames, blockSize, true); }
    // As render, without keeping the output: allocates nothing.
    void run(int frames, int blockSize = 64) { process(frames, blockSize, false); }
    // The last block of channel c that run or render produced.
    const std::vector<float>& lastBlock(int c) const { return block[static_cast<size_t>(c)]; }

    void renderSeconds(double seconds, int blockSize = 64)
    {
        render(static_cast<int>(std::lround(seconds * rate)), blockSize);
    }

    std::unique_ptr<RodezEruvi> engine;
    kq::AudioContext context;
    double rate;
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(kChannels);
    int64_t vectors{0};

private:
    void process(int frames, int blockSize, bool keep)
    {
        while (frames > 0)
        {
            const int n = std::min({frames, blockSize, static_cast<int>(block[0].size())});
            float* outputs[kChannels];
            for (int c = 0; c < kChannels; ++c)
                outputs[c] = block[static_cast<size_t>(c)].data();
            context.updateTime(0., 120., false);
            context.process(nullptr, outputs, n,
                            [this](kq::AudioContext* c)
                            {
                                engine->processVector(c->inputs(), c->outputs(), c);
                                ++vectors;
                            });
            if (keep)
                for (int c = 0; c < kChannels; ++c)
                    out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(),
                                                       outputs[c], outputs[c] + n);
            frames -= n;
        }
    }

    std::vector<std::vector<float>> block;
};

// Largest magnitude of x over [begin, end).
inline float peak(const std::vector<float>& x, size_t begin, size_t end)
{
    float p = 0.f;
    for (size_t i = begin; i < std::min(end, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// Root mean square of x over [begin, end).
inline double rms(const std::vector<float>& x, size_t begin, size_t end)
{
    double sum = 0.;
    end = std::min(end, x.size());
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.;
}

// Fundamental in Hz from the rising zero crossings of x over [begin, end),
// each located by linear interpolation; 0 with fewer than two crossings.
inline double zeroCrossingFrequency(const std::vector<float>& x, size_t begin, size_t end,
                                    double rate)
{
    double first = -1., last = -1.;
    int count = 0;
    end = std::min(end, x.size());
    for (size_t i = begin + 1; i < end; ++i)
    {
        if (x[i - 1] < 0.f && x[i] >= 0.f)
        {
            const double t =
                static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (count == 0) first = t;
            last = t;
            ++count;
        }
    }
    return count >= 2 ? (count - 1) * rate / (last - first) : 0.;
}

} // namespace kq::test
