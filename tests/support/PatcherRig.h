#pragma once

// A voice, the engine's shared patcher data (masks, amount ramps, parameter
// rows) and a patcher context over them, for tests of the voice routines.
// Header only: include it from tests that link the synth layer.

#include "dsp/signal/SignalVector.h"
#include "synth/params/MeterParamTable.h"
#include "synth/engine/PatcherRouting.h"
#include "synth/engine/RovovVoice.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kq::test
{

struct PatcherRig
{
    std::unique_ptr<RovovVoice> voice = std::make_unique<RovovVoice>();
    uint64_t masks[16]{};
    PatcherAmount amounts[kNumPatcherInputs];
    kq::SignalVector rows[kNumMeterParams];

    uint32_t sources[kNumPatcherInputs]{};

    PatcherContext context()
    {
        patcherInputSources(masks, sources);
        return {masks, amounts, rows, voice.get(), sources};
    }

    void patch(int source, int input) { masks[source] |= uint64_t{1} << input; }
    void setAmount(int input, float start, float end)
    {
        amounts[input].start = start;
        amounts[input].end = end;
    }
    void setSource(int s, float (*f)(size_t))
    {
        for (size_t i = 0; i < 64; ++i)
            voice->sourceRows[s][i] = f(i);
    }
};

} // namespace kq::test
