/*
 * Generates an FM voice: a modulator sine, crossfaded toward low-passed noise, sets the
 * instantaneous frequency of a carrier sine, and the carrier then runs through a timbre path of
 * saturation, a cosine fold, a band-passed square and a gated square, blended by waveshape.
 * process works out base-rate frequencies, limits and the noise from the input rows. It then runs
 * processOversampled on each half of the vector, with every sample repeated once for the doubled
 * rate, and two half-band decimators turn the halves back into one vector. Phases are wrapping
 * 32-bit accumulators. Phases, filters, delay line and decimators keep their state between calls,
 * and every instance reads the same tables.
 */
#include "dsp/ComplexOscillator.h"

#include "dsp/VectorMath.h"

#include <cmath>

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kQuarterCycleBack = 0xC0000000u; // -2^30: the sine starts at 0, rising
constexpr size_t kDelayLength = 20065;              // rounded up to 32768

// A NaN x fails the x > lo test, so it returns lo.
inline float clampf(float x, float lo, float hi)
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

inline __m128 clamp4(__m128 x, float lo, float hi)
{
    return _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(lo)), _mm_set1_ps(hi));
}

// polySine on four phases, operation for operation.
inline __m128 polySine4(__m128i phase)
{
    // The signed view of the phase, scaled and offset by 0.5, gives a fraction in [0, 1). That
    // fraction is folded into a triangle t and shaped by the cubic t·(1 - t²/6).
    const __m128 p = _mm_cvtepi32_ps(phase);
    __m128 u = _mm_add_ps(_mm_mul_ps(p, _mm_set1_ps(2.3283064365386963e-10f)), _mm_set1_ps(0.5f));
    u = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(5.656854f)), _mm_set1_ps(1.4142135f)),
                   _mm_set1_ps(1.4142135f));
    const __m128 t = _mm_sub_ps(_mm_set1_ps(1.4142135f), _mm_and_ps(u, kq::lanes::absMask()));
    const __m128 a =
        _mm_sub_ps(_mm_set1_ps(1.f), _mm_mul_ps(_mm_mul_ps(t, t), _mm_set1_ps(0.16666667f)));
    return _mm_mul_ps(a, _mm_mul_ps(t, _mm_set1_ps(1.0606601f)));
}

// phaseIncrement of every sample of f into inc: four lanes at a time where they
// are in range (the same double arithmetic on f·0.5), else the scalar path.
void phaseIncrements(uint32_t* inc, const SignalVector& f)
{
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        const __m128 h = _mm_mul_ps(f.group(g), _mm_set1_ps(0.5f));
        if (kq::lanes::roundedPhaseIncrements(h, inc + 4 * g)) continue;
        // One out-of-range lane sends all four lanes of the group through the scalar
        // phaseIncrement on the unhalved frequency.
        for (size_t k = 4 * g; k < 4 * g + 4; ++k)
            inc[k] = ComplexOscillator::phaseIncrement(f[k]);
    }
}

// Oversampled half h of v: samples 2j and 2j + 1 both take base sample 32h + j.
SignalVector upsampleHalf(const SignalVector& v, size_t h)
{
    SignalVector r;
    // Half h reads base samples 32h onward. Each load of (a, b, c, d) becomes (a, a, b, b) and (c,
    // c, d, d), so 32 base samples fill 64 oversampled ones.
    const float* src = v.data() + h * (kFloatsPerDSPVector / 2);
    for (size_t g = 0; g < kFloatsPerDSPVector / 8; ++g)
    {
        const __m128 x = _mm_loadu_ps(src + 4 * g);
        r.setGroup(2 * g, _mm_unpacklo_ps(x, x));
        r.setGroup(2 * g + 1, _mm_unpackhi_ps(x, x));
    }
    return r;
}
} // namespace

// OscDelayLine rounds this length up to a power of two.
ComplexOscillator::ComplexOscillator() : mTables(&sharedTables()), mDelay(kDelayLength) {}

const OscTables& ComplexOscillator::sharedTables()
{
    static const OscTables tables; // thread-safe one-time construction
    return tables;
}

void ComplexOscillator::setSampleRate(float sr)
{
    // Changing the rate also restarts both phases. Frequencies are in cycles per base sample, so
    // fade·f equals the frequency in Hz / 18000: 9 kHz fades to 0.5.
    mCarrierPhase = mModulatorPhase = kQuarterCycleBack;
    mSampleRate = sr;
    mFadeSlope = sr / 18000.f;
    mTimbreFilter.setCoefficients(kPi * clampf(100.f / sr, 1e-5f, 0.49f), 0.3f);
    // A one-pole smoother with unity gain at DC, because a0 + b1 = 1.
    mModFreqSmoother.b1 = std::exp(-2.f * kPi * 100.f / sr);
    mModFreqSmoother.a0 = 1.f - mModFreqSmoother.b1;
    // updateCoefficients reads samplePeriod, so the period must be set first.
    for (OscEnvelopeFollower* f : {&mIndexFollower, &mTimbreFollower})
    {
        f->samplePeriod = 1.f / sr;
        f->updateCoefficients();
    }
}

// Sample rate and coefficients stay as they are, and so do the followers' states and the noise
// source.
void ComplexOscillator::reset()
{
    mCarrierPhase = mModulatorPhase = kQuarterCycleBack;
    mModFreqSmoother.y = 0.f;
    mNoiseFilter.clear();
    mTimbreFilter.clear();
    mDelay.clear();
    mMainDecimator.reset();
    mModDecimator.reset();
}

ComplexOscillator::Outputs& ComplexOscillator::process(Outputs& out, const Inputs& in)
{
    const float sr = mSampleRate;
    const float invSr = 1.f / sr;
    // Row 0 is squared into the noise amount, rows 5 and 6 sum to the carrier frequency, row 1
    // scales the carrier and row 2 adds to it to give the modulator, and row 7 is the waveshape.
    const SignalVector row0 = in.copyRow(0), row1 = in.copyRow(1), row2 = in.copyRow(2);
    const SignalVector row5 = in.copyRow(5), row6 = in.copyRow(6), row7 = in.copyRow(7);

    const SignalVector timbre = mTimbreFollower.process(in.copyRow(4));
    const SignalVector index = mIndexFollower.process(in.copyRow(3));

    SignalVector fc, fm, dev, bw, noiseAmount, fmLimited;
    const __m128 fmLo = _mm_set1_ps(0.001f * invSr), fmHi = _mm_set1_ps(100000.f * invSr);
    const __m128 maxCarrier = _mm_set1_ps(10000.f * invSr);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        const __m128 c = _mm_add_ps(row5.group(g), row6.group(g));
        const __m128 m = _mm_add_ps(_mm_mul_ps(row1.group(g), c), row2.group(g));
        // The modulator frequency is clamped to at least 0.001 Hz, so the division below never
        // divides by zero.
        const __m128 mc = _mm_min_ps(_mm_max_ps(m, fmLo), fmHi);
        // the index never lets fc + ix·fmc pass 10 kHz, nor exceeds 11
        const __m128 indexMax = clamp4(_mm_div_ps(_mm_sub_ps(maxCarrier, c), mc), 0.f, 11.f);
        const __m128 ix = _mm_min_ps(_mm_max_ps(index.group(g), _mm_setzero_ps()), indexMax);
        // highest significant frequency of the FM spectrum
        const __m128 spread = _mm_add_ps(
            ix, _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sqrt_ps(_mm_mul_ps(_mm_set1_ps(0.5f), ix))));
        fc.setGroup(g, c);
        fm.setGroup(g, m);
        dev.setGroup(g, _mm_mul_ps(mc, ix));
        bw.setGroup(g, _mm_add_ps(c, _mm_mul_ps(m, spread)));
        noiseAmount.setGroup(g, _mm_mul_ps(row0.group(g), row0.group(g)));
        // Noise-filter cutoff between 40 Hz and 12 kHz.
        fmLimited.setGroup(g, clamp4(m, 40.f * invSr, 12000.f * invSr));
    }

    // noise low-passed at the smoothed, limited modulator frequency
    const SignalVector smoothed = mModFreqSmoother.process(fmLimited);
    // The first sample of the vector sets the noise filter for the whole vector.
    mNoiseFilter.setCoefficients(kPi * clampf(smoothed[0], 1e-5f, 0.49f), 1.f);
    const SignalVector filteredNoise = mNoiseFilter.process(mNoise.process());

    SignalVector mainHalf[2], modHalf[2];
    // Half 0 must run before half 1, because phases, filters and delay carry straight from one
    // half into the next.
    for (size_t h = 0; h < 2; ++h)
    {
        processOversampled(mainHalf[h], upsampleHalf(fc, h), upsampleHalf(timbre, h),
                           upsampleHalf(row7, h), upsampleHalf(bw, h), upsampleHalf(fm, h),
                           upsampleHalf(dev, h), upsampleHalf(noiseAmount, h),
                           upsampleHalf(filteredNoise, h), modHalf[h]);
    }
    const SignalVector out0 = mMainDecimator.process(mainHalf[0], mainHalf[1]);
    const SignalVector out1 = mModDecimator.process(modHalf[0], modHalf[1]);
    out.setRow(0, out0);
    out.setRow(1, out1);
    // The decimated modulator rebuilds the carrier's instantaneous frequency at the base rate.
    out.setRow(2, out1 * dev + fc);
    return out;
}

void ComplexOscillator::processOversampled(SignalVector& output, const SignalVector& fc,
                                           const SignalVector& timbre, const SignalVector& ws,
                                           const SignalVector& bw, const SignalVector& fm,
                                           const SignalVector& dev, const SignalVector& noiseAmount,
                                           const SignalVector& filteredNoise, SignalVector& modOut)
{
    // Phases advance sample by sample; everything else is computed four lanes
    // at a time with the same float operations as phaseIncrement and polySine.
    alignas(16) uint32_t inc[kFloatsPerDSPVector];
    alignas(16) uint32_t phase[kFloatsPerDSPVector];
    const float fadeSlope = mFadeSlope;
    const __m128 fade = _mm_set1_ps(fadeSlope), one = _mm_set1_ps(1.f);

    phaseIncrements(inc, fm);
    // Unsigned overflow wraps the phase, one full cycle per 2^32. The stored phase is the one
    // after the last sample.
    uint32_t modPhase = mModulatorPhase;
    for (size_t n = 0; n < kFloatsPerDSPVector; ++n)
        phase[n] = modPhase += inc[n];
    mModulatorPhase = modPhase;

    SignalVector inst; // instantaneous carrier frequency fc + dev·m
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        // amplitude falls linearly to 0 at 18 kHz
        const __m128 amp = clamp4(_mm_sub_ps(one, _mm_mul_ps(fade, fm.group(g))), 0.f, 1.f);
        const __m128 sm = _mm_mul_ps(
            polySine4(_mm_load_si128(reinterpret_cast<const __m128i*>(phase + 4 * g))), amp);
        // noiseAmount 0 keeps the faded sine and 1 gives pure noise.
        const __m128 m = _mm_add_ps(
            sm, _mm_mul_ps(_mm_sub_ps(filteredNoise.group(g), sm), noiseAmount.group(g)));
        modOut.setGroup(g, m);
        inst.setGroup(g, _mm_add_ps(_mm_mul_ps(m, dev.group(g)), fc.group(g)));
    }

    // The carrier's phase increments come from the modulated frequency, so the modulation acts on
    // frequency, not phase.
    phaseIncrements(inc, inst);
    uint32_t carPhase = mCarrierPhase;
    for (size_t n = 0; n < kFloatsPerDSPVector; ++n)
        phase[n] = carPhase += inc[n];
    mCarrierPhase = carPhase;

    SignalVector sc;
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
        sc.setGroup(g, polySine4(_mm_load_si128(reinterpret_cast<const __m128i*>(phase + 4 * g))));

    // Timbre path, four samples at a time.
    SignalVector S, foldArg, delayTimes;
    const __m128 half = _mm_set1_ps(0.5f);
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        const __m128 s = _mm_mul_ps(
            clamp4(_mm_sub_ps(one, _mm_mul_ps(fade, inst.group(g))), 0.f, 1.f), sc.group(g));
        const __m128 t = timbre.group(g);
        // fold depth limited by the FM bandwidth
        const __m128 A =
            clamp4(_mm_mul_ps(_mm_sub_ps(_mm_div_ps(one, bw.group(g)), one), _mm_set1_ps(0.02f)),
                   0.01f, 2.5f);
        // S blended toward S(3 - S²)/2
        const __m128 sat = _mm_add_ps(
            s, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(half, s),
                                                _mm_sub_ps(_mm_set1_ps(3.f), _mm_mul_ps(s, s))),
                                     s),
                          t));
        const __m128 depth = _mm_add_ps(_mm_mul_ps(A, t), _mm_set1_ps(0.15f));
        // fold = cos(2π(0.25 + depth·sat + timbre) - π)
        const __m128 phase = _mm_add_ps(_mm_add_ps(_mm_set1_ps(0.25f), _mm_mul_ps(depth, sat)), t);
        foldArg.setGroup(g,
                         _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.f * kPi), phase), _mm_set1_ps(kPi)));
        S.setGroup(g, s);
        // a quarter of the carrier period, in oversampled samples
        delayTimes.setGroup(g, _mm_div_ps(half, _mm_and_ps(fc.group(g), kq::lanes::absMask())));
    }
    const SignalVector fold = kq::vectorCos(foldArg);

    // These scalars use only the first sample, so one squareShape bandwidth covers the whole
    // vector. depth2 is eight times that sample's fold depth, spread as in process.
    const float A0 = clampf((1.f / bw[0] - 1.f) * 0.02f, 0.01f, 2.5f);
    const float depth2 = (A0 * timbre[0] + 0.15f) * 8.f;
    const float bw2 = 0.5f * bw[0] * (depth2 + 0.5f * std::sqrt(0.5f * depth2));
    const SignalVector sq1 = mTables->squareShape(fold, bw2);
    const SignalVector bp = mTimbreFilter.process(sq1); // centred at 200 Hz at the doubled rate
    const SignalVector dl = mDelay.process(S, delayTimes);
    // with waveshape 0 throughout, the square takes no part in the output
    __m128 anyShape = _mm_setzero_ps();
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
        anyShape = _mm_or_ps(anyShape, _mm_cmpneq_ps(ws.group(g), _mm_setzero_ps()));
    const SignalVector sq =
        _mm_movemask_ps(anyShape) ? mTables->squareShape(S, 0.5f * bw[0]) : SignalVector();

    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
    {
        const __m128 t = timbre.group(g), f = fold.group(g), s = S.group(g), q = sq.group(g);
        // The fold is blended toward its band-passed square by timbre, and a little saturated
        // carrier is added.
        const __m128 tim = _mm_add_ps(f, _mm_mul_ps(_mm_sub_ps(bp.group(g), f), t));
        const __m128 a2 = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.3f), t), s), tim);
        // square gated by a raised cosine of the carrier
        const __m128 a3 = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(one, dl.group(g)), q), half);
        const __m128 w = ws.group(g);
        // A positive waveshape targets the delay-gated square and a negative one the plain square.
        // |w| is the crossfade from a2: w = -0.5 gives half a2, half square.
        const __m128 target = kq::lanes::select(_mm_cmpgt_ps(w, _mm_setzero_ps()), a3, q);
        const __m128 absW = _mm_and_ps(w, kq::lanes::absMask());
        output.setGroup(g, _mm_add_ps(a2, _mm_mul_ps(_mm_sub_ps(target, a2), absW)));
    }
}
