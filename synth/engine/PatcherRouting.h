#pragma once

// The patcher of a voice: 16 modulation sources reach 48 patcher inputs
// through the engine's 16 patcher masks (word s = source s, bit k = input k).
// The 45 amount inputs are scaled by their amount parameter ("osc/index_p"
// for "osc/index"), ramped linearly over about 25 ms; the trigger inputs 0, 6
// and 14 carry the plain sum of their sources. Everything here runs on the
// audio thread inside the engine's vector processing and allocates nothing,
// except the table set-up of initPatcherAmountPaths. [audio-thread]

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "dsp/voice/EnvelopeGenerator.h"
#include "dsp/signal/SignalVector.h"
#include "synth/engine/RovovVoice.h"

#include <array>
#include <cstdint>

// The ramped amount of one patcher input, shared by all voices. Stepped once
// per vector before the voices run (stepPatcherAmount); the voices read the
// ramp from start to end across the vector.
struct PatcherAmount
{
    kq::Path path; // the amount parameter; empty for the trigger inputs
    float current{0.f};
    float target{0.f};
    float step{0.f}; // per vector
    int32_t vectorsLeft{0};
    float start{0.f}; // value at the end of the previous vector
    float end{0.f};   // value at the end of this vector

    // The amount at sample i of this vector: start + (end − start)·(i + 1)/64.
    float at(size_t i) const { return start + (end - start) * (static_cast<float>(i + 1) / 64.f); }
};

// The same record under the name the vector processing uses.
using PatcherAmountRamp = PatcherAmount;

struct PatcherInputInfo
{
    int input;              // patcher input index 1..47 (not 6 or 14)
    const char* amountPath; // "osc/index_p"
};

inline constexpr int kNumPatcherAmountInputs = 45;

// The 45 amount inputs in stepping order.
extern const std::array<PatcherInputInfo, kNumPatcherAmountInputs> PatcherInputTable;

// Module groups, each gathered by one applyPatcherGroup call in this order.
namespace PatcherModuleGroups
{
inline constexpr std::array<int, 3> seq{1, 2, 3};
inline constexpr std::array<int, 2> lfo{5, 4};
inline constexpr std::array<int, 7> env1{7, 8, 9, 10, 11, 12, 13};
inline constexpr std::array<int, 7> env2{15, 16, 17, 18, 19, 20, 21};
inline constexpr std::array<int, 8> osc{22, 23, 24, 25, 26, 27, 28, 29};
inline constexpr std::array<int, 2> gate{30, 31};
inline constexpr std::array<int, 6> delay{32, 33, 34, 35, 36, 37};
inline constexpr std::array<int, 5> filter{39, 47, 38, 40, 46};
inline constexpr std::array<int, 5> out{41, 42, 43, 44, 45};
} // namespace PatcherModuleGroups

// Ramp length in vectors: max(1, int(sampleRate × 0.025 / 64)); 17 at 44.1 kHz.
int patcherAmountRampLength(double sampleRate);

// Gives every record of the table its amount path (amounts: 48 records by
// input index). Parses paths. [main-thread]
void initPatcherAmountPaths(PatcherAmount* amounts);

// One vector of one ramp toward value: a changed value (NaN counts as
// changed) restarts the ramp from the current value over rampLength vectors;
// the last step lands exactly on the target.
void stepPatcherAmount(PatcherAmount& amount, float value, int rampLength);

// stepPatcherAmount for every PatcherInputTable row in table order, with the
// real value of its amount parameter (amounts: 48 records by input index).
void stepPatcherAmounts(PatcherAmount* amounts, const kq::ParameterTree& parameters,
                        int rampLength);
// The same with the amount parameters' real values looked up once: values[k]
// is the tree's real value of input k's amount path (bindPatcherAmounts).
void stepPatcherAmounts(PatcherAmount* amounts, const kq::Value* const* values, int rampLength);
// The real value of each input's amount parameter in the tree, by input
// index (null for the trigger inputs); the tree keeps its values in place.
void bindPatcherAmounts(const PatcherAmount* amounts, const kq::ParameterTree& parameters,
                        const kq::Value** values);

// The masks turned around, once per vector for all voices: word k of sources
// has bit s set when source s is patched to input k (bit k mod 64 of mask s).
void patcherInputSources(const uint64_t* masks, uint32_t* sources);

// What the trigger sum needs: the masks and the voice's source rows.
struct PatcherSumContext
{
    const uint64_t* masks; // 16 words
    const RovovVoice* voice;
    const uint32_t* inputSources; // 48 words, patcherInputSources of masks
};

// What the routing operations need of the engine and the voice.
struct PatcherContext
{
    const uint64_t* masks;                 // 16 words
    const PatcherAmount* amounts;          // 48 records by input index
    const kq::SignalVector* parameterRows; // 73 rows by MeterParamTable index
    RovovVoice* voice;
    const uint32_t* inputSources; // 48 words, patcherInputSources of masks

    PatcherSumContext sumContext() const { return {masks, voice, inputSources}; }
};

// Sum of the source rows patched to input k (bit k mod 64 of each mask),
// without amount; zeros when none. Returns out.
kq::SignalVector& patcherSum(const PatcherSumContext& context, kq::SignalVector& out, int k);

// Input row k of the voice = patcherSum(k) × the amount ramp of input k; a
// row of zeros for an input without cords, whatever its amount.
void gatherPatcherInput(const PatcherContext& context, int k);

// gatherPatcherInput for each listed input, in order.
template <size_t N>
inline void applyPatcherGroup(const PatcherContext& context, const std::array<int, N>& inputs)
{
    for (size_t j = 0; j < N; ++j)
    {
        const int k = inputs[j];
        if (context.inputSources[k] == 0)
            context.voice->inputRows[k].fill(0.f); // no cord: zeros, as gatherPatcherInput gives
        else
            gatherPatcherInput(context, k);
    }
}

// An envelope's level row: x = clamp(P + I, 0, 2) with P the level parameter's
// row and I its input row (metered while the voice publishes), times
// ((velocity − 1)·xvel + 1)·scale, velocity being the envelope's latched one.
kq::SignalVector& modulatedLevel(const PatcherContext& context, kq::SignalVector& out,
                                 const kq::EnvelopeGenerator& envelope, float xvel, int levelIndex,
                                 int input, float scale = 2.f);

// An envelope time in seconds, one value for the row:
// clamp(max(0.0002, p) × (maximum / 0.0002)^m, 0.0002, maximum) with p, m the
// last samples of the parameter row and of the input row.
kq::SignalVector& expModulatedTime(const PatcherContext& context, kq::SignalVector& out,
                                   int timeIndex, int input, float maximum);
