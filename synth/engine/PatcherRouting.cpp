/*
 * Turns the engine's patcher masks into per-input source sets and per-input amount ramps, and
 * fills each voice's input rows from its source rows. The order per vector is: patcherInputSources
 * transposes the masks once, stepPatcherAmounts advances every amount ramp once, then for each
 * voice applyPatcherGroup or gatherPatcherInput sums the patched source rows and scales them by
 * the ramp. The amount records and the transposed sources are shared by all voices and only read
 * while voices run. modulatedLevel and expModulatedTime then combine a module's parameter row with
 * its gathered input row.
 */
#include "synth/engine/PatcherRouting.h"

#include "dsp/signal/VectorMath.h"

#include <algorithm>
#include <cmath>

const std::array<PatcherInputInfo, kNumPatcherAmountInputs> PatcherInputTable{{
    {1, "seq/rate_p"},         {2, "seq/steps_p"},      {3, "seq/offset_p"},
    {5, "lfo/freq_p"},         {4, "lfo/level_p"},      {7, "env1/delay_p"},
    {8, "env1/repeat_p"},      {9, "env1/attack_p"},    {10, "env1/decay_p"},
    {11, "env1/sustain_p"},    {12, "env1/release_p"},  {13, "env1/level_p"},
    {16, "env2/repeat_p"},     {15, "env2/delay_p"},    {17, "env2/attack_p"},
    {18, "env2/decay_p"},      {19, "env2/sustain_p"},  {20, "env2/release_p"},
    {21, "env2/level_p"},      {22, "osc/noise_p"},     {23, "osc/ratio_p"},
    {24, "osc/offset_p"},      {25, "osc/index_p"},     {26, "osc/timbre_p"},
    {27, "osc/pitch_exp_p"},   {28, "osc/pitch_lin_p"}, {29, "osc/waveshape_p"},
    {30, "gate/level_p"},      {31, "gate/q_p"},        {39, "filter/cutoff_p"},
    {38, "filter/mix_p"},      {40, "filter/q_p"},      {46, "filter/out_p"},
    {47, "filter/cutoff2_p"},  {32, "delay/input_p"},   {33, "delay/peakfreq_p"},
    {34, "delay/drive_p"},     {35, "delay/peakres_p"}, {36, "delay/feedback_p"},
    {37, "delay/frequency_p"}, {41, "out/reverb_p"},    {42, "out/reverb_size_p"},
    {43, "out/pan_x_p"},       {44, "out/pan_y_p"},     {45, "out/gain_p"},
}};

int patcherAmountRampLength(double sampleRate)
{
    // Rounded down and never below one vector: 44100 × 0.025 / 64 = 17.2 gives 17, and a rate
    // under 2560 Hz would give 0 and is raised to 1.
    return std::max(1, static_cast<int>(sampleRate * 0.025 / 64.0));
}

void initPatcherAmountPaths(PatcherAmount* amounts)
{
    // Records are indexed by input number, so those of trigger inputs 0, 6 and 14 keep an empty
    // path.
    for (const PatcherInputInfo& row : PatcherInputTable)
        amounts[row.input].path = kq::Path(row.amountPath);
}

void stepPatcherAmount(PatcherAmount& amount, float value, int rampLength)
{
    // A zero or negative length is treated as 1, so the step below never divides by zero.
    const int n = std::max(1, rampLength);
    // Starting this vector at the last vector's end keeps the ramp continuous across vectors.
    amount.start = amount.end;
    // An unchanged value leaves a running ramp alone. Example: current 0, new value 1, n 17 gives
    // step 1/17, and the 17th vector lands on 1.
    if (!(value == amount.target))
    {
        amount.target = value;
        amount.vectorsLeft = n;
        // Measured from current, not from the old target, so a change mid-ramp continues from
        // where the ramp stands without a jump.
        amount.step = (value - amount.current) / static_cast<float>(n);
    }
    if (amount.vectorsLeft > 0)
    {
        // The last vector assigns the target instead of adding the step, so accumulated rounding
        // never leaves the ramp short.
        if (--amount.vectorsLeft == 0)
            amount.current = amount.target;
        else
            amount.current += amount.step;
    }
    amount.end = amount.current;
}

void stepPatcherAmounts(PatcherAmount* amounts, const kq::ParameterTree& parameters, int rampLength)
{
    for (const PatcherInputInfo& row : PatcherInputTable)
    {
        PatcherAmount& amount = amounts[row.input];
        // Looks each path up in the tree every vector; the overload below reads values bound once
        // instead.
        stepPatcherAmount(amount, parameters.getRealValue(amount.path).getFloatValue(), rampLength);
    }
}

void stepPatcherAmounts(PatcherAmount* amounts, const kq::Value* const* values, int rampLength)
{
    for (const PatcherInputInfo& row : PatcherInputTable)
        stepPatcherAmount(amounts[row.input], values[row.input]->getFloatValue(), rampLength);
}

void bindPatcherAmounts(const PatcherAmount* amounts, const kq::ParameterTree& parameters,
                        const kq::Value** values)
{
    // All 48 are cleared first so the trigger inputs read as null.
    for (int k = 0; k < kNumPatcherInputs; ++k)
        values[k] = nullptr;
    for (const PatcherInputInfo& row : PatcherInputTable)
        values[row.input] = &parameters.getRealValue(amounts[row.input].path);
}

void patcherInputSources(const uint64_t* masks, uint32_t* sources)
{
    for (int k = 0; k < kNumPatcherInputs; ++k)
    {
        uint32_t bits = 0;
        // Bit k of mask s becomes bit s of word k: mask 3 with bit 5 set gives word 5 the value 8.
        for (int s = 0; s < kNumPatcherSources; ++s)
            bits |= static_cast<uint32_t>((masks[s] >> k) & 1u) << s;
        sources[k] = bits;
    }
}

namespace
{
// Adds the source rows patched to input k into out; false when none is.
bool sumSources(const uint32_t* inputSources, const RovovVoice& voice, kq::SignalVector& out, int k)
{
    uint32_t sources = inputSources[k]; // bit s: source s is patched to input k
    if (!sources)
    {
        out.fill(0.f);
        return false;
    }
    // The lowest patched source is copied rather than added to zeros, saving a pass. With sources
    // 0b1010, row 1 is copied, then row 3 is added.
    out = voice.sourceRows[__builtin_ctz(sources)];
    // Clears the lowest set bit, the source just used.
    sources &= sources - 1;
    for (; sources; sources &= sources - 1)
    {
        const kq::SignalVector& src = voice.sourceRows[__builtin_ctz(sources)];
        for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
            out.setGroup(g, _mm_add_ps(out.group(g), src.group(g)));
    }
    return true;
}

inline float lastSample(const kq::SignalVector& v)
{
    // The value at the end of the vector.
    return v[kq::kFloatsPerDSPVector - 1];
}
} // namespace

kq::SignalVector& patcherSum(const PatcherSumContext& context, kq::SignalVector& out, int k)
{
    // The result is ignored: out holds zeros when nothing is patched.
    sumSources(context.inputSources, *context.voice, out, k);
    return out;
}

void gatherPatcherInput(const PatcherContext& context, int k)
{
    kq::SignalVector& row = context.voice->inputRows[k];
    // An unpatched input keeps the zeros sumSources wrote and skips the multiply.
    if (!sumSources(context.inputSources, *context.voice, row, k)) return;
    const PatcherAmount& amount = context.amounts[k];
    const __m128 start = _mm_set1_ps(amount.start);
    const __m128 delta = _mm_set1_ps(amount.end - amount.start);
    const __m128 step4 = _mm_set1_ps(4.f / 64.f);
    // Each lane starts at (i + 1)/64 and advances by 4/64 per group, so sample i is scaled by the
    // same value as PatcherAmount::at(i).
    __m128 fraction = _mm_setr_ps(1.f / 64.f, 2.f / 64.f, 3.f / 64.f, 4.f / 64.f);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        const __m128 a = _mm_add_ps(start, _mm_mul_ps(delta, fraction));
        row.setGroup(g, _mm_mul_ps(row.group(g), a));
        fraction = _mm_add_ps(fraction, step4);
    }
}

kq::SignalVector& modulatedLevel(const PatcherContext& context, kq::SignalVector& out,
                                 const kq::EnvelopeGenerator& envelope, float xvel, int levelIndex,
                                 int input, float scale)
{
    RovovVoice& voice = *context.voice;
    const kq::SignalVector& p = context.parameterRows[levelIndex];
    const kq::SignalVector& in = voice.inputRows[input];
    const __m128 lo = _mm_setzero_ps();
    const __m128 hi = _mm_set1_ps(2.f);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
        out.setGroup(g, _mm_min_ps(_mm_max_ps(_mm_add_ps(p.group(g), in.group(g)), lo), hi));
    if (voice.publishing)
        kq::lanes::minMax(out, voice.meterMin[levelIndex], voice.meterMax[levelIndex]);
    // Example: velocity 0.5, xvel 1, scale 2 give gain 1; with xvel 0 the gain is 2 whatever the
    // velocity.
    const float gain = ((envelope.latchedVelocity() - 1.f) * xvel + 1.f) * scale;
    const __m128 g4 = _mm_set1_ps(gain);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
        out.setGroup(g, _mm_mul_ps(out.group(g), g4));
    return out;
}

kq::SignalVector& expModulatedTime(const PatcherContext& context, kq::SignalVector& out,
                                   int timeIndex, int input, float maximum)
{
    constexpr float kShortest = 0.0002f;
    // Only the last samples are read, so the time is one value for the whole vector.
    const float p = std::max(kShortest, lastSample(context.parameterRows[timeIndex]));
    const float m = lastSample(context.voice->inputRows[input]);
    // pow(x, 0) is exactly 1: an unpatched time skips the call
    const float r = m == 0.f ? p : p * std::pow(maximum / kShortest, m);
    float value = r;
    // A negative m can push r below the shortest time, and a large one above the maximum.
    if (r > maximum)
        value = maximum;
    else if (r < kShortest)
        value = kShortest;
    out.fill(value);
    return out;
}
