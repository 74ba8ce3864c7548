/*
 * Per-voice helpers run on each 64-sample vector, mostly four samples at a time as SSE groups.
 * Parameters come either as whole rows or held at their last sample. runEnvelope uses each
 * parameter's last sample as a base, adds the voice's patcher input rows sample by sample, and
 * clamps the results into the envelope's inputs. syncedPhase advances a phase by the host's beat
 * movement and nudges it toward alignment. Pan gains come from voicePanPosition's base positions,
 * and quadPanGains combines two axis pans, skipping per-sample trigonometry when a row has not
 * moved.
 */
#include "synth/engine/VoiceRoutines.h"

#include "dsp/signal/VectorMath.h"
#include "synth/engine/RodezEruvi.h"

#include <algorithm>
#include <cmath>

namespace
{
// The last sample is a row's most recent value in this vector.
inline float lastSample(const kq::SignalVector& v)
{
    return v[kq::kFloatsPerDSPVector - 1];
}

// Rounds half away from zero.
inline float roundAway(float x)
{
    return std::round(x);
}

inline float frac(float x)
{
    return x - std::floor(x);
}

// Within 0.001 of a whole number: 2.0004 counts, 2.002 does not.
inline bool nearWhole(float x)
{
    return std::fabs(x - roundAway(x)) < 0.001f;
}

inline __m128 panAngle(__m128 p)
{
    const __m128 one = _mm_set1_ps(1.f);
    const __m128 c = _mm_min_ps(_mm_max_ps(p, _mm_set1_ps(-1.f)), one);
    // Maps −1 to 0 (cos 1, sin 0: left only), 0 to π/4 (both about 0.707) and 1 to π/2.
    return _mm_mul_ps(_mm_add_ps(c, one), _mm_set1_ps(0.7853982f));
}

// Whether all 64 samples have the same bits.
bool isConstantRow(const kq::SignalVector& x)
{
    // Compared as integers, so +0 and −0 differ, and a row of identical NaNs still counts as
    // constant.
    const __m128i first = _mm_castps_si128(_mm_set1_ps(x[0]));
    __m128i same = _mm_set1_epi32(-1);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_castps_si128(x.group(g)), first));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
} // namespace

void parameterRow(const kq::SignalVector* rows, kq::SignalVector& out, int index, bool moving)
{
    const kq::SignalVector& row = rows[index];
    // A held parameter jumps to its latest value for the whole vector instead of following it
    // sample by sample.
    if (moving)
        out = row;
    else
        out.fill(lastSample(row));
}

void parameterRow(const RodezEruvi& engine, kq::SignalVector& out, int index, bool moving)
{
    parameterRow(engine.parameterRows.data(), out, index, moving);
}

void recordMeterRange(RovovVoice& voice, int index, const kq::SignalVector& row, float factor)
{
    // When not publishing, the meters keep their last recorded values.
    if (!voice.publishing) return;
    float smallest, largest;
    kq::lanes::minMax(row, smallest, largest);
    voice.meterMin[index] = factor * smallest;
    voice.meterMax[index] = factor * largest;
}

void publishSignalVector(RodezEruvi& engine, const kq::Path& path, const kq::SignalVector& row,
                         size_t n)
{
    // n is capped at one vector's length.
    engine.publishSamples(path, row.data(), std::min(n, kq::kFloatsPerDSPVector));
}

float envelopeRepeatRate(float q, float m)
{
    // Examples: q 1, m 0 → 1 Hz; q 1, m 1 → 880, capped to 220; m −0.1 with q 1 → about 0.51 Hz; m
    // −0.1 with q 0 → about 0.127, which becomes 0. Values from 0.24975 up to 0.25 snap to 0.25.
    if (q <= 0.f && m <= 0.f) return 0.f;
    const float r = std::pow(880.f, m) * std::max(0.25f, q);
    if (r < 0.24975f) return 0.f;
    if (r > 220.f) return 220.f;
    if (r < 0.25f) return 0.25f;
    return r;
}

kq::SignalVector& runEnvelope(const EnvelopeContext& context, kq::SignalVector& out,
                              kq::EnvelopeGenerator& envelope, const EnvelopeTable& table)
{
    using E = kq::EnvelopeGenerator;
    const PatcherContext& patcher = *context.patcher;
    RovovVoice& voice = *patcher.voice;
    const kq::SignalVector* p = patcher.parameterRows;
    kq::SignalVectorRows<E::kNumInputs> in;

    kq::SignalVector row;
    // The gate is the plain sum of the trigger input, without an amount.
    patcherSum(patcher.sumContext(), row, table.trigger);
    in.setRow(E::kGate, row);

    {
        const __m128 base = _mm_set1_ps(lastSample(p[table.delayIndex]));
        const kq::SignalVector& mod = voice.inputRows[table.delayInput];
        for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
            row.setGroup(g, _mm_max_ps(_mm_add_ps(base, mod.group(g)), _mm_setzero_ps()));
        in.setRow(E::kDelay, row);
    }

    in.setRow(E::kAttack, expModulatedTime(patcher, row, table.attackIndex, table.attackInput,
                                           kEnvelopeMaxTime));
    in.setRow(E::kDecay,
              expModulatedTime(patcher, row, table.decayIndex, table.decayInput, kEnvelopeMaxTime));

    {
        const __m128 base = _mm_set1_ps(lastSample(p[table.sustainIndex]));
        const kq::SignalVector& mod = voice.inputRows[table.sustainInput];
        for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
            row.setGroup(g, _mm_min_ps(_mm_max_ps(_mm_add_ps(base, mod.group(g)), _mm_setzero_ps()),
                                       _mm_set1_ps(1.f)));
        in.setRow(E::kSustain, row);
    }

    in.setRow(E::kRelease, expModulatedTime(patcher, row, table.releaseIndex, table.releaseInput,
                                            kEnvelopeMaxRelease));

    // Repeat uses only last samples, so its rate is constant across the vector.
    row.fill(envelopeRepeatRate(lastSample(p[table.repeatIndex]),
                                lastSample(voice.inputRows[table.repeatInput])));
    in.setRow(E::kRepeat, row);

    // The note's gate row also drives the velocity input.
    in.setRow(E::kVelocity, *context.gateRow);

    out = envelope.process(in);

    if (voice.publishing)
    {
        const struct
        {
            int index;
            size_t row;
        } stages[] = {{table.delayIndex, E::kDelay},     {table.repeatIndex, E::kRepeat},
                      {table.attackIndex, E::kAttack},   {table.decayIndex, E::kDecay},
                      {table.sustainIndex, E::kSustain}, {table.releaseIndex, E::kRelease}};
        // Records the rows actually fed to the envelope, after modulation and clamping, with
        // factor 1.
        for (const auto& stage : stages)
            recordMeterRange(voice, stage.index, in.copyRow(stage.row));
    }
    return out;
}

void syncedPhase(SyncedPhaseState& state, kq::SignalVector& out, const kq::SignalVector& hostPhase,
                 float ratio, float correction)
{
    const float h = hostPhase[0];
    // Only the first sample is tested for −1.
    if (h == -1.f)
    {
        state.phase = -1.f;
        out.fill(0.f);
        return;
    }

    float step;
    if (state.phase > -1.f)
    {
        // The host's movement since the last vector is spread over 64 samples, and a wrap adds 1.
        // Example: 0.95 then 0.05 gives d 0.1 and a step of 0.0015625.
        float d = h - state.lastHostPosition;
        if (d < 0.f) d += 1.f;
        step = d / 64.f;
        state.lastHostPosition = h;
    }
    else
    {
        // Measured from this vector on: the next vector's step spans one vector.
        step = hostPhase[1] - h;
        // The phase starts aligned with the host: ratio 2 at h 0.3 gives 0.6.
        state.phase = std::fmod(ratio * h, 1.f);
        state.lastHostPosition = h;
    }

    float g = ratio * step;
    if (nearWhole(ratio) || nearWhole(1.f / ratio))
    {
        const float e =
            ratio >= 1.f ? state.phase - frac(ratio * h) : frac(state.phase / ratio) - h;
        float c = (roundAway(e) - e) * correction * 4.f;
        // For positive g, this keeps the corrected increment between half and double g, so the
        // correction can never reverse the ramp.
        c = std::min(std::max(c, -g / 2.f), g);
        g += c;
    }

    float phase = state.phase;
    for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
    {
        out[i] = phase;
        phase += g;
        if (phase > 1.f) phase -= 1.f;
    }
    // a step of more than a cycle per sample outruns the wrap above: keep the state in range
    if (!(phase >= -1.f && phase <= 2.f)) phase = std::isfinite(phase) ? phase - std::floor(phase) : 0.f;
    state.phase = phase;
}

PanPosition voicePanPosition(int positions, int v, int n)
{
    // clockwise around the square from front left
    static constexpr PanPosition kSquare[8] = {{-1.f, 1.f}, {0.f, 1.f},  {1.f, 1.f},   {1.f, 0.f},
                                               {1.f, -1.f}, {0.f, -1.f}, {-1.f, -1.f}, {-1.f, 0.f}};
    // n is at least 1 and v at least 0, so the modulo and division below stay defined.
    n = std::max(1, n);
    v = std::max(0, v);
    switch (positions)
    {
    case 1:
    {
        // Two voices go hard left and right. Otherwise voice v sits at angle 2πv/n, with voice 0
        // front center; with n = 4, voice 1 is at (1, 0), right.
        if (n == 2) return (v % 2 == 0) ? PanPosition{-1.f, 0.f} : PanPosition{1.f, 0.f};
        const float a = 6.2831855f * static_cast<float>(v % n) / static_cast<float>(n);
        return {std::sin(a), std::cos(a)};
    }
    case 2:
        // Even entries only, the corners: front left, front right, rear right, rear left.
        return kSquare[2 * (v % 4)];
    case 3:
        return kSquare[v % 8];
    default:
        return {0.f, 0.f};
    }
}

void panAxisGains(const kq::SignalVector& p, kq::SignalVector& left, kq::SignalVector& right)
{
    // a settled pan position: one angle for the whole row
    if (isConstantRow(p))
    {
        const __m128 theta = panAngle(_mm_set1_ps(p[0]));
        // _mm_cvtss_f32 takes lane 0; every lane holds the same angle.
        left.fill(_mm_cvtss_f32(kq::lanes::cos(theta)));
        right.fill(_mm_cvtss_f32(kq::lanes::sin(theta)));
        return;
    }
    kq::SignalVector theta;
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
        theta.setGroup(g, panAngle(p.group(g)));
    left = kq::vectorCos(theta);
    right = kq::vectorSin(theta);
}

void quadPanGains(const kq::SignalVector& x, const kq::SignalVector& y,
                  kq::SignalVector (&gains)[4])
{
    kq::SignalVector ax, bx, ay, by;
    panAxisGains(x, ax, bx);
    panAxisGains(y, ay, by);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        // y's sine is the front gain and its cosine the rear gain. Each axis keeps its squares
        // summing to 1, so the four squares also sum to 1. Example: x 0, y 1 gives 0.707 at each
        // front output and 0 at the rear.
        gains[0].setGroup(g, _mm_mul_ps(ax.group(g), by.group(g)));
        gains[1].setGroup(g, _mm_mul_ps(bx.group(g), by.group(g)));
        gains[2].setGroup(g, _mm_mul_ps(ax.group(g), ay.group(g)));
        gains[3].setGroup(g, _mm_mul_ps(bx.group(g), ay.group(g)));
    }
}
