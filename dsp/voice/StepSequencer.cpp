#include "dsp/voice/StepSequencer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kq
{

namespace
{
constexpr size_t kN = kFloatsPerDSPVector;

// Bounds that keep step arithmetic within int32 for any input, NaN included.
float sanitize(float x, float lo, float hi)
{
    return x >= lo ? (x <= hi ? x : hi) : (x == x ? lo : 0.f);
}
constexpr float kMaxSteps = 4096.f;
constexpr float kMaxOffset = 65536.f;
constexpr float kMaxPosition = 1073741824.f; // 2^30: whole numbers below it convert to int32

// A whole number in int32's range as a word for wrap-around sums (anything else reads 0).
inline uint32_t stepWord(float x)
{
    return x > -kMaxPosition && x < kMaxPosition ? static_cast<uint32_t>(static_cast<int32_t>(x))
                                                 : 0u;
}

// floor without a library call for the values that fit an int32 (all but pathological inputs)
inline float fastFloor(float x)
{
    if (!(x > -1073741824.f && x < 1073741824.f)) return std::floor(x);
    const float t = static_cast<float>(static_cast<int32_t>(x));
    return t > x ? t - 1.f : t;
}

// 1 / (1 - e^-6): normalises the tie glide 1 - e^(-6m) to reach 1 at m = 1.
const float kTieScale = static_cast<float>(1.0 / (1.0 - std::exp(-6.0)));

// The sequencer runs four samples at a time. Four-lane code does per lane the
// operations of the scalar form it replaces, in the same order; std::min(a, b)
// is _mm_min_ps(b, a) and std::max(a, b) is _mm_max_ps(b, a), NaN included.

inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128i selectInt(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline bool anyLane(__m128 mask)
{
    return _mm_movemask_ps(mask) != 0;
}
inline float lane3(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}

// fastFloor; outside ±2^30 (and for NaN) floor(x) is x itself
inline __m128 fastFloor4(__m128 x)
{
    const __m128 absX = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 inRange = _mm_cmplt_ps(absX, _mm_set1_ps(1073741824.f));
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    const __m128 floored = select(_mm_cmpgt_ps(t, x), _mm_sub_ps(t, _mm_set1_ps(1.f)), t);
    return select(inRange, floored, x);
}

inline __m128 sanitize4(__m128 x, float lo, float hi)
{
    const __m128 l = _mm_set1_ps(lo), h = _mm_set1_ps(hi);
    return select(_mm_cmpge_ps(x, l), select(_mm_cmple_ps(x, h), x, h),
                  _mm_and_ps(_mm_cmpeq_ps(x, x), l));
}

// (lane 3 of carry, v0, v1, v2): the lanes of v moved up one, each beside its predecessor
inline __m128 shiftIn(__m128 v, __m128 carry)
{
    const __m128 up = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4));
    return _mm_move_ss(up, _mm_shuffle_ps(carry, carry, _MM_SHUFFLE(3, 3, 3, 3)));
}

// table[index] of four lanes; one load when all four indices are equal
inline __m128 gather(const float* table, const int32_t* index, bool uniform)
{
    if (uniform) return _mm_set1_ps(table[index[0]]);
    return _mm_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
}

// Four samples of the internal clock phase: phase = frac(phase + 16·rate).
inline __m128 internalClock(const float* rate, float& phase, float& increment)
{
    alignas(16) float inc[4];
    _mm_store_ps(inc, _mm_mul_ps(_mm_set1_ps(16.f), _mm_loadu_ps(rate)));
    increment = inc[3];
    // while the sums stay in [0, 2) (the usual case), frac is one conditional subtraction
    float p[4], sum[4];
    float x = phase;
    for (int l = 0; l < 4; ++l)
    {
        sum[l] = x + inc[l];
        x = p[l] = sum[l] >= 1.f ? sum[l] - 1.f : sum[l];
    }
    const __m128 s = _mm_setr_ps(sum[0], sum[1], sum[2], sum[3]);
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(s, _mm_setzero_ps()),
                                   _mm_cmplt_ps(s, _mm_set1_ps(2.f)))) != 0xF)
    {
        x = phase;
        for (int l = 0; l < 4; ++l)
        {
            const float y = x + inc[l];
            x = (y >= 0.f && y < 2.f) ? (y >= 1.f ? y - 1.f : y) : y - fastFloor(y);
            if (!std::isfinite(x)) x = 0.f;
            p[l] = x;
        }
    }
    phase = x;
    return _mm_setr_ps(p[0], p[1], p[2], p[3]);
}

struct ClockMode
{
    bool resetOnTrigger;
    bool stepOnTrigger;
    bool clockEnable;
    bool loop;
};

// One sample of the step clock: clock phase p (0..1 per step), trigger t (0 or 1),
// s steps. Writes the position (step count plus phase) and whether the sequence
// runs (0 or 1).
template <class Clock>
[[gnu::always_inline]] inline void advanceClock(Clock& c, float p, float t, float s,
                                                const ClockMode& mode, float& position, float& run)
{
    // accumulate the clock's movement; a backwards jump of more than half a step is a wrap
    const float d = p - c.lastClockPhase;
    c.accumulatedPhase += d + (d < -0.5f ? 1.f : 0.f);
    c.lastClockPhase = p;
    const bool wrap = c.accumulatedPhase >= 1.f;
    if (wrap) c.accumulatedPhase -= 1.f;
    const bool negative = c.accumulatedPhase < 0.f;

    const bool wasRunning = c.running != 0.f;
    bool running = wasRunning && mode.clockEnable;

    const bool rising = t > 0.5f && c.lastTrigger <= 0.5f;
    c.lastTrigger = t;

    // restart: a start trigger, or (while the clock may run) the transport start or a requested
    // restart
    const bool transportStart = c.transportStart != 0.f;
    const bool restart = (rising && mode.resetOnTrigger) ||
                         ((transportStart || c.restartNow != 0.f) && mode.clockEnable);
    const bool stepTrigger = rising && mode.stepOnTrigger;
    const bool transportStepReset = transportStart && mode.stepOnTrigger;
    c.transportStart = 0.f;
    c.restartNow = 0.f;

    if (restart)
        c.accumulatedPhase = 0.f;
    else if (negative)
        c.accumulatedPhase += 1.f;

    // a restart waiting for the step boundary happens at the next wrap
    const bool reset = restart || (wrap && c.restartAtNextStep != 0.f);
    if (wrap || restart) c.restartAtNextStep = 0.f;

    const float steps = std::max(s, 1.f);
    const bool noSteps = s < 1.f;

    // step mode restarts from before step 0 when the transport starts
    const float count = transportStepReset ? -1.f : std::min(c.stepCount, steps - 1.f);
    const bool advance = (wrap && running) || stepTrigger;
    float next = count + (advance ? 1.f : 0.f);
    const bool end = next >= steps;
    if (end) next = 0.f;

    // a sequence that does not loop stays on its last step
    const bool stop = !stepTrigger && wrap && running && end && !mode.loop;
    if (stop) next = count;

    if (reset) next = 0.f;
    c.stepCount = next;
    running = reset || (running && !stop);
    c.running = running ? 1.f : 0.f;

    // the phase shown: live while running, just before the step's end once stopped
    if (running)
        c.heldPhaseValue = c.accumulatedPhase;
    else if (stop || (wasRunning && mode.stepOnTrigger))
        c.heldPhaseValue = StepSequencer::kHeldPhase;

    c.position = noSteps ? 0.f : std::max(c.stepCount, 0.f) + c.heldPhaseValue;
    position = c.position;
    run = (!noSteps && running) ? 1.f : 0.f;
}

// Four samples of the step clock. When none of them wraps, restarts, steps on a
// trigger or leaves the accumulated phase's [0, 1) range, and the running state
// cannot change, advanceClock reduces to accumulating the phase, limiting the step
// count to the steps and forming the positions; that path runs with the
// accumulation serial and the rest four lanes at a time. Otherwise advanceClock
// runs sample by sample.
template <class Clock>
[[gnu::always_inline]] inline void advanceClockFour(Clock& c, __m128 phase, __m128 trigger,
                                                    __m128 steps, const ClockMode& mode,
                                                    __m128& position, __m128& run)
{
    const bool running = c.running != 0.f;
    if (c.transportStart == 0.f && c.restartNow == 0.f && (mode.clockEnable || !running))
    {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
        const __m128 d = _mm_sub_ps(phase, shiftIn(phase, _mm_set1_ps(c.lastClockPhase)));
        alignas(16) float step[4];
        _mm_store_ps(step, _mm_add_ps(d, _mm_and_ps(_mm_cmplt_ps(d, _mm_set1_ps(-0.5f)), one)));
        const float a0 = c.accumulatedPhase + step[0];
        const float a1 = a0 + step[1];
        const float a2 = a1 + step[2];
        const float a3 = a2 + step[3];
        const __m128 accumulated = _mm_setr_ps(a0, a1, a2, a3);
        // wrap (>= 1) or negative (< 0); NaN takes neither branch in advanceClock either
        const __m128 outside =
            _mm_or_ps(_mm_cmpge_ps(accumulated, one), _mm_cmplt_ps(accumulated, zero));
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 rising =
            _mm_and_ps(_mm_cmpgt_ps(trigger, half),
                       _mm_cmple_ps(shiftIn(trigger, _mm_set1_ps(c.lastTrigger)), half));
        const bool triggers = mode.resetOnTrigger || mode.stepOnTrigger;
        if (!anyLane(outside) && !(triggers && anyLane(rising)))
        {
            // the step count only falls to the last step: count = min(count, steps - 1) + 0
            const __m128 lastStep = _mm_sub_ps(_mm_max_ps(one, steps), one);
            float n = c.stepCount;
            __m128 count;
            if (_mm_movemask_ps(_mm_cmpeq_ps(lastStep, _mm_shuffle_ps(lastStep, lastStep, 0))) ==
                0xF)
            {
                // one step count: after the first sample n <= last, and min(n, last) + 0 is n
                n = std::min(n, _mm_cvtss_f32(lastStep)) + 0.f;
                count = _mm_set1_ps(n);
            }
            else
            {
                alignas(16) float last[4], counts[4];
                _mm_store_ps(last, lastStep);
                for (int l = 0; l < 4; ++l)
                    counts[l] = n = std::min(n, last[l]) + 0.f;
                count = _mm_load_ps(counts);
            }
            const __m128 held = running ? accumulated : _mm_set1_ps(c.heldPhaseValue);
            const __m128 noSteps = _mm_cmplt_ps(steps, one);
            position = _mm_andnot_ps(noSteps, _mm_add_ps(_mm_max_ps(zero, count), held));
            run = running ? _mm_andnot_ps(noSteps, one) : zero;
            c.accumulatedPhase = a3;
            c.lastClockPhase = lane3(phase);
            c.lastTrigger = lane3(trigger);
            c.stepCount = n;
            c.heldPhaseValue = lane3(held);
            c.position = lane3(position);
            return;
        }
    }
    alignas(16) float p[4], t[4], s[4], pos[4], r[4];
    _mm_store_ps(p, phase);
    _mm_store_ps(t, trigger);
    _mm_store_ps(s, steps);
    for (int l = 0; l < 4; ++l)
        advanceClock(c, p[l], t[l], s[l], mode, pos[l], r[l]);
    position = _mm_load_ps(pos);
    run = _mm_load_ps(r);
}

// The parts of stepIndices that depend on the offset alone: k = floor(offset),
// phi = offset - k, l = (phi > 0), as integers where used so.
struct OffsetParts
{
    __m128 phi;
    __m128i k;
    __m128i l;
};

[[gnu::always_inline]] inline OffsetParts offsetParts(__m128 offset)
{
    const __m128 k = fastFloor4(offset);
    const __m128 phi = _mm_sub_ps(offset, k);
    return OffsetParts{
        phi, _mm_cvttps_epi32(k),
        _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(phi, _mm_setzero_ps())), _mm_set1_epi32(1))};
}

// The step at a position plus offset, the step before it (wrapping over the step
// count) and the fraction of the step.
struct StepIndices4
{
    alignas(16) int32_t current[4];
    alignas(16) int32_t previous[4];
    __m128 fraction;
    bool uniform; // all four lanes name the same current and previous step
};

[[gnu::always_inline]] inline void stepIndices(StepIndices4& r, __m128 position,
                                               const OffsetParts& offset, __m128 steps)
{
    const __m128 sum = _mm_add_ps(offset.phi, position);
    const __m128 h = fastFloor4(sum);
    const __m128i hi = _mm_cvttps_epi32(h);
    r.fraction = _mm_sub_ps(sum, h);
    const __m128i mask = _mm_set1_epi32(StepSequencer::kNumSteps - 1);
    const __m128i current = _mm_and_si128(_mm_add_epi32(offset.k, hi), mask);
    const __m128i wrapSteps = _mm_cvttps_epi32(_mm_max_ps(_mm_set1_ps(1.f), steps));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i back =
        selectInt(_mm_cmplt_epi32(hi, one), _mm_add_epi32(_mm_sub_epi32(wrapSteps, one), offset.l),
                  _mm_sub_epi32(hi, one));
    const __m128i previous = _mm_and_si128(_mm_add_epi32(offset.k, back), mask);
    _mm_store_si128(reinterpret_cast<__m128i*>(r.current), current);
    _mm_store_si128(reinterpret_cast<__m128i*>(r.previous), previous);
    // both indices fit in 4 bits: compare them as one
    const __m128i both = _mm_or_si128(_mm_slli_epi32(current, 4), previous);
    r.uniform = _mm_movemask_epi8(_mm_cmpeq_epi32(both, _mm_shuffle_epi32(both, 0))) == 0xFFFF;
}

// As stepIndices at the position delayed by delay steps, wrapped into the step count.
[[gnu::always_inline]] inline void delayedStepIndices(StepIndices4& r, __m128 position,
                                                      __m128 delay, const OffsetParts& offset,
                                                      __m128 steps)
{
    const __m128 m = _mm_max_ps(_mm_set1_ps(1.f), steps);
    const __m128 noSteps = _mm_cmplt_ps(steps, _mm_set1_ps(1.f));
    const __m128 x = _mm_sub_ps(position, _mm_andnot_ps(noSteps, delay));
    __m128 wrapped = _mm_sub_ps(x, _mm_mul_ps(fastFloor4(_mm_div_ps(x, m)), m));
    wrapped = select(_mm_cmpge_ps(wrapped, m), _mm_sub_ps(wrapped, m), wrapped);
    wrapped = select(_mm_cmplt_ps(wrapped, _mm_setzero_ps()), _mm_add_ps(wrapped, m), wrapped);
    stepIndices(r, wrapped, offset, steps);
}

// The sample-independent inputs of the value and gate outputs for one vector.
struct StepTables
{
    const float* values;
    const float* changes; // may be null
    const float* pulse;
    const float* accent;
    const float* tie;
    float glideRate;
    bool glideOff;
    float pulseWidth;
    float accentBase;
    float accentStep;
};

// e^x with the last argument and result kept: a tie glide that has reached its end
// asks for the same value sample after sample.
struct ExpMemo
{
    float x = std::numeric_limits<float>::quiet_NaN();
    float y = 0.f;
    float operator()(float a)
    {
        if (a != x)
        {
            x = a;
            y = std::exp(a);
        }
        return y;
    }
};

// The value output: the previous step's value glides into the current one,
// linearly at the glide rate or, into a step after a tied step while running,
// as 1 - e^(-6m) over the tie glide.
[[gnu::always_inline]] inline __m128 stepValue(const StepTables& t, const StepIndices4& at,
                                               __m128 tieRate, __m128 vectorFraction, __m128 run,
                                               __m128 noSteps, ExpMemo& exp)
{
    const __m128 one = _mm_set1_ps(1.f);
    const __m128 f = at.fraction;
    __m128 e = t.glideOff ? one : select(noSteps, one, _mm_mul_ps(_mm_set1_ps(t.glideRate), f));
    const __m128 tied =
        _mm_andnot_ps(_mm_cmpeq_ps(run, _mm_setzero_ps()),
                      _mm_cmpgt_ps(gather(t.tie, at.previous, at.uniform), _mm_set1_ps(0.5f)));
    if (anyLane(tied))
    {
        // m = min(f / max(min(tieRate, 1), 0.000001), 1); e = (1 - e^(-6m))·kTieScale
        const __m128 rate = _mm_max_ps(_mm_set1_ps(0.000001f), _mm_min_ps(one, tieRate));
        const __m128 m = _mm_min_ps(one, _mm_div_ps(f, rate));
        alignas(16) float arg[4], tiedE[4];
        _mm_store_ps(arg, _mm_mul_ps(_mm_set1_ps(-6.f), m));
        const int lanes = _mm_movemask_ps(tied);
        for (int l = 0; l < 4; ++l)
            tiedE[l] = (lanes >> l) & 1 ? (1.f - exp(arg[l])) * kTieScale : 0.f;
        e = select(tied, _mm_load_ps(tiedE), e);
    }
    __m128 a = gather(t.values, at.current, at.uniform);
    __m128 b = gather(t.values, at.previous, at.uniform);
    if (t.changes)
    {
        // an edited value moves across the vector instead of jumping
        a = _mm_sub_ps(a, _mm_mul_ps(vectorFraction, gather(t.changes, at.current, at.uniform)));
        b = _mm_sub_ps(b, _mm_mul_ps(vectorFraction, gather(t.changes, at.previous, at.uniform)));
    }
    return _mm_add_ps(b, _mm_mul_ps(_mm_sub_ps(a, b), _mm_min_ps(one, e)));
}

// PulseState with the gain of its current step, kept within one vector.
template <class Pulse> struct PulseRun : Pulse
{
    float gain{1.f};
    float accented{0.f};
    bool gainValid{false};
};

// The gate output: the step's pulse level while the phase is below the pulse
// width (a whole step when tied and running), raised by accent runs; a stopped
// sequencer passes the trigger. accentGate, when given, gets the gate of
// accented steps.
template <class Pulse>
[[gnu::always_inline]] inline __m128 stepPulse(const StepTables& t, PulseRun<Pulse>& state,
                                               const StepIndices4& at, __m128 trigger, __m128 run,
                                               __m128* accentGate)
{
    // consecutive accented steps, sample by sample; with one step in all four lanes
    // only the first can start a new step, and a step that goes on keeps its gain
    __m128 gains, accents;
    if (at.uniform && at.current[0] == state.lastStep && state.gainValid)
    {
        gains = _mm_set1_ps(state.gain);
        accents = _mm_set1_ps(state.accented);
    }
    else
    {
        alignas(16) float gain[4], accented[4];
        const int lanes = at.uniform ? 1 : 4;
        for (int l = 0; l < lanes; ++l)
        {
            const int32_t step = at.current[l];
            const bool accent = t.accent[step] > 0.5f;
            if (step != state.lastStep)
                state.accentRun = accent ? std::min(state.accentRun + 1.f, 16.f) : 0.f;
            state.lastStep = step;
            gain[l] =
                accent ? std::min((state.accentRun - 1.f) * t.accentStep + t.accentBase, 4.f) : 1.f;
            accented[l] = accent ? 1.f : 0.f;
        }
        state.gain = gain[lanes - 1];
        state.accented = accented[lanes - 1];
        state.gainValid = true;
        gains = at.uniform ? _mm_set1_ps(gain[0]) : _mm_load_ps(gain);
        accents = at.uniform ? _mm_set1_ps(accented[0]) : _mm_load_ps(accented);
    }
    const __m128 one = _mm_set1_ps(1.f);
    const __m128 stopped = _mm_cmpeq_ps(run, _mm_setzero_ps());
    const __m128 tied = _mm_andnot_ps(
        stopped, _mm_cmpgt_ps(gather(t.tie, at.current, at.uniform), _mm_set1_ps(0.5f)));
    const __m128 width = select(tied, one, _mm_set1_ps(t.pulseWidth));
    __m128 g = _mm_and_ps(_mm_cmpgt_ps(width, at.fraction), one);
    g = select(stopped, _mm_max_ps(trigger, g), g);
    if (accentGate) *accentGate = _mm_and_ps(_mm_cmpneq_ps(accents, _mm_setzero_ps()), g);
    return _mm_mul_ps(_mm_mul_ps(gains, gather(t.pulse, at.current, at.uniform)), g);
}

// Two-point band-limited step correction with one sample of delay: an edge
// that fell τ samples before sample i is spread over samples i and i + 1.
// Lane 3 of each member carries the last sample's state into the next group.
struct EdgeLanes
{
    __m128 previousInput;
    __m128 pendingOutput;
    __m128 high; // all bits set when high
};

[[gnu::always_inline]] inline __m128 smoothEdges(EdgeLanes& sm, __m128 x, __m128 c, __m128 dp,
                                                 __m128 width)
{
    const __m128 jump = _mm_sub_ps(x, shiftIn(x, sm.previousInput));
    const __m128 moved = _mm_cmpneq_ps(jump, _mm_setzero_ps());
    const __m128 high = _mm_cmpgt_ps(width, c);
    if (!anyLane(moved))
    {
        // no edge: each output is the previous input
        const __m128 out = shiftIn(x, sm.pendingOutput);
        sm.previousInput = sm.pendingOutput = x;
        sm.high = high;
        return out;
    }
    const __m128 wasHigh = shiftIn(high, sm.high);
    // an edge that ends a high stretch fell at c - width, one that starts it at c
    __m128 tau = select(_mm_andnot_ps(high, wasHigh), _mm_sub_ps(c, width), c);
    tau = select(_mm_cmpgt_ps(dp, _mm_setzero_ps()), _mm_div_ps(tau, dp), _mm_setzero_ps());
    tau = _mm_and_ps(
        _mm_and_ps(_mm_cmpge_ps(tau, _mm_setzero_ps()), _mm_cmplt_ps(tau, _mm_set1_ps(1.f))), tau);
    const __m128 halfJump = _mm_mul_ps(jump, _mm_set1_ps(0.5f));
    const __m128 rest = _mm_sub_ps(_mm_set1_ps(1.f), tau);
    const __m128 pending =
        select(moved, _mm_sub_ps(x, _mm_mul_ps(_mm_mul_ps(halfJump, rest), rest)), x);
    const __m128 before = shiftIn(pending, sm.pendingOutput);
    const __m128 out =
        select(moved, _mm_add_ps(before, _mm_mul_ps(_mm_mul_ps(halfJump, tau), tau)), before);
    sm.previousInput = x;
    sm.pendingOutput = pending;
    sm.high = high;
    return out;
}

EdgeLanes edgeLanes(float previousInput, float pendingOutput, bool high)
{
    return EdgeLanes{_mm_set1_ps(previousInput), _mm_set1_ps(pendingOutput),
                     high ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps()};
}

// true when all 64 samples of row have the same bits
bool constantRow(const float* row)
{
    const __m128i first = _mm_castps_si128(_mm_set1_ps(row[0]));
    __m128i same = _mm_set1_epi32(-1);
    for (size_t i = 0; i < kN; i += 4)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_castps_si128(_mm_loadu_ps(row + i)), first));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
} // namespace

void StepSequencer::reset()
{
    mClockPhase = 0.f;
    mClock = ClockState{};
    mLoop = false;
    mPulseState1 = PulseState{};
    mPulseState2 = PulseState{};
    mEdgeSmoother1 = EdgeSmoother{};
    mEdgeSmoother2 = EdgeSmoother{};
    mPreviousClockPhase = 0.f;
}

void StepSequencer::setRunMode(bool loop, int32_t triggerMode)
{
    const bool running = loop && triggerMode != kTriggerStep;
    const bool wasRunning = mLoop && mTriggerMode != kTriggerStep;
    if (running && !wasRunning)
    {
        if (restartAtNextStepOnLoop)
            mClock.restartAtNextStep = 1.f;
        else
            mClock.restartNow = 1.f;
    }
    if (!running)
    {
        mClock.restartAtNextStep = 0.f;
        mClock.restartNow = 0.f;
    }
    mTriggerMode = triggerMode;
    mLoop = loop;
}

void StepSequencer::setStepArrays(const float* values, const float* changes, const float* pulse,
                                  const float* accent, const float* tie)
{
    mValues = values ? values : kSilentSteps;
    mValueChanges = changes;
    mPulse = pulse ? pulse : kSilentSteps;
    mAccent = accent ? accent : kSilentSteps;
    mTie = tie ? tie : kSilentSteps;
}

void StepSequencer::process(const SignalVectorRows<kNumInputs>& inputs,
                            SignalVectorRows<kNumOutputs>& outputs)
{
    const float* rateIn = inputs.row(kClockRate);
    const float* externalIn = inputs.row(kExternalPhase);
    const float* triggerIn = inputs.row(kTrigger);
    const float* stepsIn = inputs.row(kNumStepsInput);
    const float* offsetIn = inputs.row(kOffset);
    float* gate1 = outputs.row(kGate1);
    float* value1 = outputs.row(kValue1);
    float* gate2 = outputs.row(kGate2);
    float* value2 = outputs.row(kValue2);
    float* accentGate = outputs.row(kAccentGate);

    const ClockMode mode{mTriggerMode == kTriggerStart, mTriggerMode == kTriggerStep,
                         mTriggerMode != kTriggerStep, mLoop};
    const float vDelay = sanitize(valueDelay, -kMaxSteps, kMaxSteps);
    const float gDelay = sanitize(pulseDelay, -kMaxSteps, kMaxSteps);
    const bool valueDelayed = vDelay != 0.f;
    const bool pulseDelayed = gDelay != 0.f;
    const __m128 valueDelay4 = _mm_set1_ps(vDelay), pulseDelay4 = _mm_set1_ps(gDelay);
    const StepTables tables{mValues,   mValueChanges, mPulse,     mAccent,    mTie,
                            glideRate, glideOff,      pulseWidth, accentBase, accentStep};
    const __m128 width = _mm_set1_ps(pulseWidth);
    const __m128 tieGlide = _mm_set1_ps(tieGlideLength);
    const __m128 one = _mm_set1_ps(1.f);
    // an external phase that is NaN holds the last phase of the previous vector
    const __m128 heldPhase = _mm_set1_ps(mPreviousClockPhase);
    // steps and the offset's parts once per vector where their rows do not move
    auto stepsOf = [](__m128 x)
    { return _mm_cvtepi32_ps(_mm_cvttps_epi32(sanitize4(x, 0.f, kMaxSteps))); };
    const bool stepsConstant = constantRow(stepsIn);
    const __m128 fixedSteps = stepsOf(_mm_set1_ps(stepsIn[0]));
    const bool offsetConstant = constantRow(offsetIn);
    const __m128 fixedOffset = sanitize4(_mm_set1_ps(offsetIn[0]), -kMaxOffset, kMaxOffset);
    const OffsetParts fixedOffsetParts = offsetParts(fixedOffset);

    // state, kept in locals through the vector
    float clockPhase = mClockPhase;
    float clockIncrement = mClockIncrement;
    ClockState clock = mClock;
    PulseRun<PulseState> pulse1{mPulseState1}, pulse2{mPulseState2};
    EdgeLanes edges1 =
        edgeLanes(mEdgeSmoother1.previousInput, mEdgeSmoother1.pendingOutput, mEdgeSmoother1.high);
    EdgeLanes edges2 =
        edgeLanes(mEdgeSmoother2.previousInput, mEdgeSmoother2.pendingOutput, mEdgeSmoother2.high);
    __m128 lastPhase = heldPhase;
    __m128 offset = _mm_setzero_ps();
    ExpMemo exp;
    StepIndices4 at, atValue, atPulse;

    for (size_t i = 0; i < kN; i += 4)
    {
        // clock phase; its increment since the previous sample, wrapped into [0, 1)
        __m128 phase;
        if (externalClock)
        {
            // kept within ±kMaxSteps so the accumulated phase and positions stay bounded
            const __m128 ext = _mm_loadu_ps(externalIn + i);
            phase = select(_mm_cmpeq_ps(ext, ext), sanitize4(ext, -kMaxSteps, kMaxSteps), heldPhase);
        }
        else
        {
            phase = internalClock(rateIn + i, clockPhase, clockIncrement);
        }
        __m128 increment = _mm_sub_ps(phase, shiftIn(phase, lastPhase));
        increment = select(_mm_cmplt_ps(increment, _mm_setzero_ps()), _mm_add_ps(increment, one),
                           increment);
        lastPhase = phase;
        const __m128 tieRate = _mm_mul_ps(increment, tieGlide);

        const __m128 trigger =
            _mm_and_ps(_mm_cmpgt_ps(_mm_loadu_ps(triggerIn + i), _mm_setzero_ps()), one);
        const __m128 steps = stepsConstant ? fixedSteps : stepsOf(_mm_loadu_ps(stepsIn + i));
        offset = offsetConstant ? fixedOffset
                                : sanitize4(_mm_loadu_ps(offsetIn + i), -kMaxOffset, kMaxOffset);
        const OffsetParts parts = offsetConstant ? fixedOffsetParts : offsetParts(offset);

        __m128 position, running;
        advanceClockFour(clock, phase, trigger, steps, mode, position, running);

        // values and gates from the (delayed) positions
        const __m128 noSteps = _mm_cmplt_ps(steps, one);
        // 1 - (n + 1)/64 for sample n
        const __m128 sampleNumber = _mm_cvtepi32_ps(
            _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(i + 1)), _mm_setr_epi32(0, 1, 2, 3)));
        constexpr float kInvN = 1.f / static_cast<float>(kN);
        const __m128 vectorFraction = _mm_sub_ps(one, _mm_mul_ps(sampleNumber, _mm_set1_ps(kInvN)));

        stepIndices(at, position, parts, steps);
        const __m128 v1 = stepValue(tables, at, tieRate, vectorFraction, running, noSteps, exp);
        __m128 v2 = v1;
        if (valueDelayed)
        {
            delayedStepIndices(atValue, position, valueDelay4, parts, steps);
            v2 = stepValue(tables, atValue, tieRate, vectorFraction, running, noSteps, exp);
        }
        _mm_storeu_ps(value1 + i, v1);
        _mm_storeu_ps(value2 + i, v2);

        __m128 accent;
        const __m128 g1 = stepPulse(tables, pulse1, at, trigger, running, &accent);
        const StepIndices4* atGate2 = &at;
        if (pulseDelayed)
        {
            delayedStepIndices(atPulse, position, pulseDelay4, parts, steps);
            atGate2 = &atPulse;
        }
        const __m128 g2 = stepPulse(tables, pulse2, *atGate2, trigger, running, nullptr);
        _mm_storeu_ps(accentGate + i, accent);

        // band-limited gate edges
        _mm_storeu_ps(gate1 + i, smoothEdges(edges1, g1, at.fraction, increment, width));
        _mm_storeu_ps(gate2 + i, smoothEdges(edges2, g2, atGate2->fraction, increment, width));
    }

    if (!externalClock)
    {
        mClockPhase = clockPhase;
        mClockIncrement = clockIncrement;
    }
    mPreviousClockPhase = lane3(lastPhase);
    mClock = clock;
    mPulseState1 = pulse1;
    mPulseState2 = pulse2;
    mEdgeSmoother1 = EdgeSmoother{lane3(edges1.previousInput), lane3(edges1.pendingOutput),
                                  (_mm_movemask_ps(edges1.high) & 8) != 0};
    mEdgeSmoother2 = EdgeSmoother{lane3(edges2.previousInput), lane3(edges2.pendingOutput),
                                  (_mm_movemask_ps(edges2.high) & 8) != 0};

    // displayed step, summed with wrap-around so no position can overflow it
    const float o = lane3(offset);
    const float k = fastFloor(o);
    const uint32_t sum =
        stepWord(k) + stepWord(fastFloor(sanitize(o - k + mClock.position, -kMaxPosition, kMaxPosition)));
    mCurrentStep = static_cast<int32_t>(sum & static_cast<uint32_t>(kNumSteps - 1));
}

} // namespace kq
