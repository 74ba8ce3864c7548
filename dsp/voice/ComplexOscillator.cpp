#include "dsp/voice/ComplexOscillator.h"

#include "dsp/signal/VectorMath.h"
#include "dsp/signal/VoiceLanes.h"

#include <cmath>
#include <tuple>

using kq::kFloatsPerDSPVector;
using kq::kSIMDVectorsPerDSPVector;
using kq::SignalVector;

// The pipeline in process keeps its recurrences' states in registers only
// when every piece is inlined into it.
#define KQ_FORCE_INLINE __attribute__((always_inline))

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kQuarterCycleBack = 0xC0000000u; // -2^30: the sine starts at 0, rising
constexpr size_t kDelayLength = 20065;              // rounded up to 32768
constexpr size_t kHalf = kFloatsPerDSPVector / 2;
alignas(16) constexpr float kZeros[kFloatsPerDSPVector]{};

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
    const __m128 p = _mm_cvtepi32_ps(phase);
    __m128 u = _mm_add_ps(_mm_mul_ps(p, _mm_set1_ps(2.3283064365386963e-10f)), _mm_set1_ps(0.5f));
    u = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(5.656854f)), _mm_set1_ps(1.4142135f)),
                   _mm_set1_ps(1.4142135f));
    const __m128 t = _mm_sub_ps(_mm_set1_ps(1.4142135f), _mm_and_ps(u, kq::lanes::absMask()));
    const __m128 a =
        _mm_sub_ps(_mm_set1_ps(1.f), _mm_mul_ps(_mm_mul_ps(t, t), _mm_set1_ps(0.16666667f)));
    return _mm_mul_ps(a, _mm_mul_ps(t, _mm_set1_ps(1.0606601f)));
}

// Group g of four oversampled samples: the samples themselves, or, upsampled,
// base samples 2g and 2g + 1 each taken twice.
template <bool kUpsampled> inline __m128 loadGroup(const float* p, size_t g)
{
    if constexpr (kUpsampled)
    {
        const __m128 x =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * g)));
        return _mm_unpacklo_ps(x, x);
    }
    else
    {
        return _mm_load_ps(p + 4 * g);
    }
}

// phaseIncrement of each lane of f: four lanes at a time where in range (the
// same double arithmetic on f·0.5), else the scalar path.
inline __m128i phaseIncrements(__m128 f)
{
    alignas(16) uint32_t inc[4];
    if (!kq::lanes::roundedPhaseIncrements(_mm_mul_ps(f, _mm_set1_ps(0.5f)), inc))
    {
        alignas(16) float v[4];
        _mm_store_ps(v, f);
        for (size_t k = 0; k < 4; ++k)
            inc[k] = ComplexOscillator::phaseIncrement(v[k]);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(inc));
}

// The four phases after the phase in every lane of phase advanced by each
// lane of inc in turn; phase becomes the last of them in every lane. Sums
// modulo 2^32, so the order of adding is free.
inline __m128i advancePhases(__m128i& phase, __m128i inc)
{
    __m128i x = _mm_add_epi32(inc, _mm_slli_si128(inc, 4));
    x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
    x = _mm_add_epi32(x, phase);
    phase = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    return x;
}

// Blocks of four input samples: upsampled, block b holds base samples 4b ..
// 4b + 3 and covers oversampled groups 2b and 2b + 1 (kParts = 2); otherwise
// it is group b itself. part(v, k) is a per-lane result v of the block for
// its k-th group.
template <bool kUpsampled> struct Blocks
{
    static constexpr size_t kParts = kUpsampled ? 2 : 1;
    static constexpr size_t kCount = kSIMDVectorsPerDSPVector / kParts;

    static __m128 part(__m128 v, size_t k)
    {
        if constexpr (kUpsampled)
            return k == 0 ? _mm_unpacklo_ps(v, v) : _mm_unpackhi_ps(v, v);
        else
            return v;
    }
    static __m128i part(__m128i v, size_t k)
    {
        if constexpr (kUpsampled)
            return k == 0 ? _mm_unpacklo_epi32(v, v) : _mm_unpackhi_epi32(v, v);
        else
            return v;
    }
};

struct NoFill
{
    void operator()(size_t) const {}
};
} // namespace

ComplexOscillator::ComplexOscillator() : mTables(&sharedTables()), mDelay(kDelayLength) {}

const OscTables& ComplexOscillator::sharedTables()
{
    static const OscTables tables; // thread-safe one-time construction
    return tables;
}

void ComplexOscillator::setSampleRate(float sr)
{
    mCarrierPhase = mModulatorPhase = kQuarterCycleBack;
    mSampleRate = sr;
    mFadeSlope = sr / 18000.f;
    mTimbreFilter.setCoefficients(kPi * clampf(100.f / sr, 1e-5f, 0.49f), 0.3f);
    mModFreqSmoother.b1 = std::exp(-2.f * kPi * 100.f / sr);
    mModFreqSmoother.a0 = 1.f - mModFreqSmoother.b1;
    for (OscEnvelopeFollower* f : {&mIndexFollower, &mTimbreFollower})
    {
        f->samplePeriod = 1.f / sr;
        f->updateCoefficients();
    }
}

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

template <bool kUpsampled>
KQ_FORCE_INLINE inline void ComplexOscillator::prepareCore(CoreStage& st, const CoreInputs& in)
{
    const float bw0 = in.bandwidth[0];
    const float A0 = clampf((1.f / bw0 - 1.f) * 0.02f, 0.01f, 2.5f);
    const float depth2 = (A0 * in.timbre[0] + 0.15f) * 8.f;
    st.foldBandwidth = 0.5f * bw0 * (depth2 + 0.5f * std::sqrt(0.5f * depth2));
    st.squareBandwidth = 0.5f * bw0;
    // with waveshape 0 throughout, the square takes no part in the output
    __m128 anyShape = _mm_setzero_ps();
    for (size_t b = 0; b < Blocks<kUpsampled>::kCount; ++b)
        anyShape =
            _mm_or_ps(anyShape, _mm_cmpneq_ps(_mm_load_ps(in.waveshape + 4 * b), _mm_setzero_ps()));
    st.hasSquare = _mm_movemask_ps(anyShape) != 0;
    __m128 anyTimbre = _mm_setzero_ps();
    for (size_t b = 0; b < Blocks<kUpsampled>::kCount; ++b)
        anyTimbre =
            _mm_or_ps(anyTimbre, _mm_cmpneq_ps(_mm_load_ps(in.timbre + 4 * b), _mm_setzero_ps()));
    st.hasTimbre = _mm_movemask_ps(anyTimbre) != 0;
}

template <bool kUpsampled, class Fill>
KQ_FORCE_INLINE inline void ComplexOscillator::coreFirstStage(CoreStage& st, float* modOut,
                                                              const CoreInputs& in, size_t g0,
                                                              size_t g1, Fill&& fill)
{
    using B = Blocks<kUpsampled>;
    auto load = [](const float* p, size_t g) KQ_FORCE_INLINE
    { return loadGroup<kUpsampled>(p, g); };
    auto block = [](const float* p, size_t b) KQ_FORCE_INLINE { return _mm_load_ps(p + 4 * b); };
    const __m128 fade = _mm_set1_ps(mFadeSlope), one = _mm_set1_ps(1.f), half = _mm_set1_ps(0.5f);
    const size_t b0 = g0 / B::kParts, b1 = g1 / B::kParts, groups = g1 - g0;
    alignas(16) uint32_t phase[kFloatsPerDSPVector];
    alignas(16) float inst[kFloatsPerDSPVector]; // instantaneous carrier frequency fc + dev·m
    alignas(16) float delayTimes[kFloatsPerDSPVector];
    size_t c = 0;

    // Modulator. Per-lane work on the inputs alone is done once per block.
    __m128i modPhase = _mm_set1_epi32(static_cast<int32_t>(mModulatorPhase));
    for (size_t b = b0; b < b1; ++b)
    {
        const __m128i inc = phaseIncrements(block(in.modFreq, b));
        for (size_t k = 0; k < B::kParts; ++k)
        {
            const size_t g = B::kParts * b + k;
            _mm_store_si128(reinterpret_cast<__m128i*>(phase + 4 * g),
                            advancePhases(modPhase, B::part(inc, k)));
            fill(c++);
        }
    }
    mModulatorPhase = static_cast<uint32_t>(_mm_cvtsi128_si32(modPhase));

    for (size_t b = b0; b < b1; ++b)
    {
        // amplitude falls linearly to 0 at 18 kHz
        const __m128 amp =
            clamp4(_mm_sub_ps(one, _mm_mul_ps(fade, block(in.modFreq, b))), 0.f, 1.f);
        for (size_t k = 0; k < B::kParts; ++k)
        {
            const size_t g = B::kParts * b + k;
            const __m128 sm = _mm_mul_ps(
                polySine4(_mm_load_si128(reinterpret_cast<const __m128i*>(phase + 4 * g))),
                B::part(amp, k));
            const __m128 m = _mm_add_ps(
                sm, _mm_mul_ps(_mm_sub_ps(load(in.filteredNoise, g), sm), load(in.noiseAmount, g)));
            _mm_store_ps(modOut + 4 * g, m);
            _mm_store_ps(inst + 4 * g,
                         _mm_add_ps(_mm_mul_ps(m, load(in.deviation, g)), load(in.carrierFreq, g)));
            fill(c++);
        }
    }

    // Carrier.
    __m128i carPhase = _mm_set1_epi32(static_cast<int32_t>(mCarrierPhase));
    for (size_t g = g0; g < g1; ++g)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(phase + 4 * g),
                        advancePhases(carPhase, phaseIncrements(_mm_load_ps(inst + 4 * g))));
        fill(c++);
    }
    mCarrierPhase = static_cast<uint32_t>(_mm_cvtsi128_si32(carPhase));

    // Timbre path.
    for (size_t b = b0; b < b1; ++b)
    {
        const __m128 tb = block(in.timbre, b);
        // fold depth limited by the FM bandwidth
        const __m128 A = clamp4(_mm_mul_ps(_mm_sub_ps(_mm_div_ps(one, block(in.bandwidth, b)), one),
                                           _mm_set1_ps(0.02f)),
                                0.01f, 2.5f);
        const __m128 depth = _mm_add_ps(_mm_mul_ps(A, tb), _mm_set1_ps(0.15f));
        // a quarter of the carrier period, in oversampled samples
        const __m128 quarter =
            _mm_div_ps(half, _mm_and_ps(block(in.carrierFreq, b), kq::lanes::absMask()));
        for (size_t k = 0; k < B::kParts; ++k)
        {
            const size_t g = B::kParts * b + k;
            const __m128 sc =
                polySine4(_mm_load_si128(reinterpret_cast<const __m128i*>(phase + 4 * g)));
            const __m128 s = _mm_mul_ps(
                clamp4(_mm_sub_ps(one, _mm_mul_ps(fade, _mm_load_ps(inst + 4 * g))), 0.f, 1.f), sc);
            const __m128 t = B::part(tb, k);
            // S blended toward S(3 - S²)/2
            const __m128 sat = _mm_add_ps(
                s, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(half, s),
                                                    _mm_sub_ps(_mm_set1_ps(3.f), _mm_mul_ps(s, s))),
                                         s),
                              t));
            // fold = cos(2π(0.25 + depth·sat + timbre) - π)
            const __m128 ph =
                _mm_add_ps(_mm_add_ps(_mm_set1_ps(0.25f), _mm_mul_ps(B::part(depth, k), sat)), t);
            _mm_store_ps(st.fold + 4 * g,
                         kq::lanes::cos(
                             _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.f * kPi), ph), _mm_set1_ps(kPi))));
            _mm_store_ps(st.carrier + 4 * g, s);
            _mm_store_ps(delayTimes + 4 * g, B::part(quarter, k));
            fill(c++);
        }
    }

    const size_t n0 = 4 * g0, count = 4 * groups;
    if (st.hasTimbre) mTables->squareShape(st.shaped + n0, st.fold + n0, st.foldBandwidth, groups);
    if (st.hasSquare)
    {
        mDelay.process(st.delayed + n0, st.carrier + n0, delayTimes + n0, count);
        mTables->squareShape(st.square + n0, st.carrier + n0, st.squareBandwidth, groups);
    }
    else
    {
        mDelay.write(st.carrier + n0, count);
    }
}

template <bool kUpsampled>
KQ_FORCE_INLINE inline __m128 ComplexOscillator::mixGroup(__m128 bp, const CoreStage& st,
                                                          const CoreInputs& in, size_t g)
{
    const __m128 t = loadGroup<kUpsampled>(in.timbre, g), f = _mm_load_ps(st.fold + 4 * g),
                 s = _mm_load_ps(st.carrier + 4 * g);
    const __m128 tim = _mm_add_ps(f, _mm_mul_ps(_mm_sub_ps(bp, f), t));
    const __m128 a2 = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.3f), t), s), tim);
    const __m128 w = loadGroup<kUpsampled>(in.waveshape, g);
    // without the square, waveshape is 0 throughout: the target is the square, 0
    __m128 target = _mm_setzero_ps();
    if (st.hasSquare)
    {
        const __m128 q = _mm_load_ps(st.square + 4 * g);
        // square gated by a raised cosine of the carrier
        const __m128 a3 =
            _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_set1_ps(1.f), _mm_load_ps(st.delayed + 4 * g)), q),
                       _mm_set1_ps(0.5f));
        target = kq::lanes::select(_mm_cmpgt_ps(w, _mm_setzero_ps()), a3, q);
    }
    const __m128 absW = _mm_and_ps(w, kq::lanes::absMask());
    return _mm_add_ps(a2, _mm_mul_ps(_mm_sub_ps(target, a2), absW));
}

// The vector runs as a pipeline over its four quarters Q0..Q3 (32 oversampled
// samples each), so that the latency-bound recurrences run in the gaps of the
// throughput-bound first stage: while stage q computes the first stage of Qq,
// the followers and the noise take Q(q+1)'s base samples, the timbre filter
// takes Q(q-1) and the mix Q(q-2). The last step filters and mixes Q3 and runs
// the decimators. Every value comes from the same operations, and every
// recurrence takes its samples in the same order, as in one pass after another.
ComplexOscillator::Outputs& ComplexOscillator::process(Outputs& out, const Inputs& in)
{
    constexpr size_t N = kFloatsPerDSPVector;
    constexpr size_t kQuarterBase = N / 4;   // base samples per quarter
    constexpr size_t kQuarterGroups = N / 8; // oversampled groups per quarter
    const float sr = mSampleRate;
    const float invSr = 1.f / sr;
    auto row = [&in](size_t k, size_t g) { return _mm_load_ps(in.row(k) + 4 * g); };

    // The modulator is m = sm + (noise - sm)·amount with sm = sine·amplitude.
    // With amount 0 throughout and the amplitude above 0 (so sm is never -0),
    // m is sm whatever the noise (taken as 0 then): the noise filter only has
    // to move on, which it then does in the gaps of the pipeline.
    alignas(16) float fc[N], fm[N], noiseAmount[N], fmLimited[N];
    const __m128 fmLo = _mm_set1_ps(0.001f * invSr), fmHi = _mm_set1_ps(100000.f * invSr);
    const __m128 fade = _mm_set1_ps(mFadeSlope), one = _mm_set1_ps(1.f);
    __m128 heard = _mm_setzero_ps();
    for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
    {
        const __m128 c = _mm_add_ps(row(5, g), row(6, g));
        const __m128 m = _mm_add_ps(_mm_mul_ps(row(1, g), c), row(2, g));
        const __m128 amount = _mm_mul_ps(row(0, g), row(0, g));
        _mm_store_ps(fc + 4 * g, c);
        _mm_store_ps(fm + 4 * g, m);
        _mm_store_ps(noiseAmount + 4 * g, amount);
        _mm_store_ps(fmLimited + 4 * g, clamp4(m, 40.f * invSr, 12000.f * invSr));
        heard = _mm_or_ps(heard, _mm_or_ps(_mm_cmpneq_ps(amount, _mm_setzero_ps()),
                                           _mm_cmpngt_ps(_mm_sub_ps(one, _mm_mul_ps(fade, m)),
                                                         _mm_setzero_ps())));
    }
    const bool noiseHeard = _mm_movemask_ps(heard) != 0;

    // noise low-passed at the smoothed, limited modulator frequency; the
    // filter's coefficients follow the first smoothed sample of the vector
    float smoothed = mModFreqSmoother.next(fmLimited[0], mModFreqSmoother.y);
    const float w = kPi * clampf(smoothed, 1e-5f, 0.49f);
    if (!(w == mNoiseFilterW))
    {
        mNoiseFilter.setCoefficients(w, 1.f);
        mNoiseFilterW = w;
    }

    // Followers, noise and smoother, sample by sample; a settled follower
    // outputs its state throughout.
    alignas(16) float timbre[N], index[N], filteredNoise[N];
    const bool follow = !(mTimbreFollower.settled(in.row(4)) && mIndexFollower.settled(in.row(3)));
    if (!follow)
    {
        kq::fillFloats(timbre, N, mTimbreFollower.y);
        kq::fillFloats(index, N, mIndexFollower.y);
    }
    const OscEnvelopeFollower timbreFollower = mTimbreFollower, indexFollower = mIndexFollower;
    const kq::SVFLowpass noiseFilter = mNoiseFilter;
    const kq::OnePoleLowpass smoother = mModFreqSmoother;
    kq::NoiseGenerator noise = mNoise;
    float ty = timbreFollower.y, xy = indexFollower.y;
    float n1 = noiseFilter.ic1, n2 = noiseFilter.ic2;
    const float* timbreIn = in.row(4);
    const float* indexIn = in.row(3);
    auto noiseSample = [&](size_t i) KQ_FORCE_INLINE
    { filteredNoise[i] = noiseFilter.step(noise.nextSample(), n1, n2, kq::SVFLowpass::tap); };
    // what the first stage of base sample i needs
    auto controlSample = [&](size_t i) KQ_FORCE_INLINE
    {
        if (follow)
        {
            timbre[i] = ty = timbreFollower.next(timbreIn[i], ty);
            index[i] = xy = indexFollower.next(indexIn[i], xy);
        }
        if (noiseHeard) noiseSample(i);
    };
    // what only moves state on: base sample i's noise, when not heard, and
    // the smoother's step into sample i + 1
    auto stateSample = [&](size_t i) KQ_FORCE_INLINE
    {
        if (!noiseHeard) noiseSample(i);
        if (i + 1 < N) smoothed = smoother.next(fmLimited[i + 1], smoothed);
    };

    // Deviation and FM bandwidth of base groups g0 .. g1 - 1.
    alignas(16) float dev[N], bw[N];
    auto deviationAndBandwidth = [&](size_t g0, size_t g1)
    {
        const __m128 maxCarrier = _mm_set1_ps(10000.f * invSr);
        for (size_t g = g0; g < g1; ++g)
        {
            const __m128 c = _mm_load_ps(fc + 4 * g), m = _mm_load_ps(fm + 4 * g);
            const __m128 mc = _mm_min_ps(_mm_max_ps(m, fmLo), fmHi);
            // the index never lets fc + ix·fmc pass 10 kHz, nor exceeds 11
            const __m128 indexMax = clamp4(_mm_div_ps(_mm_sub_ps(maxCarrier, c), mc), 0.f, 11.f);
            const __m128 ix =
                _mm_min_ps(_mm_max_ps(_mm_load_ps(index + 4 * g), _mm_setzero_ps()), indexMax);
            // highest significant frequency of the FM spectrum
            const __m128 spread = _mm_add_ps(
                ix, _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sqrt_ps(_mm_mul_ps(_mm_set1_ps(0.5f), ix))));
            _mm_store_ps(dev + 4 * g, _mm_mul_ps(mc, ix));
            _mm_store_ps(bw + 4 * g, _mm_add_ps(c, _mm_mul_ps(m, spread)));
        }
    };

    CoreInputs coreIn[2];
    for (size_t h = 0; h < 2; ++h)
    {
        const size_t o = kHalf * h;
        coreIn[h] = {fc + o, timbre + o, in.row(7) + o,   bw + o,
                     fm + o, dev + o,    noiseAmount + o, noiseHeard ? filteredNoise + o : kZeros};
    }
    CoreStage stage[2];
    alignas(16) float modOs[2 * N];                     // modulator at the doubled rate
    alignas(16) float mainOs[2 * N];                    // main signal at the doubled rate
    alignas(16) float bp[2 * N];                        // timbre filter output
    __m128 paths[N];                                    // decimator step results
    const kq::SVFBandpass timbreFilter = mTimbreFilter; // centred at 200 Hz at the doubled rate
    float t1 = timbreFilter.ic1, t2 = timbreFilter.ic2;
    // Oversampled sample n (0 .. 127) of the vector through the timbre filter;
    // oversampled group g (0 .. 31) mixed.
    auto filterSample = [&](size_t n) KQ_FORCE_INLINE
    {
        bp[n] = stage[n / N].hasTimbre
                    ? timbreFilter.step(stage[n / N].shaped[n % N], t1, t2, kq::SVFBandpass::tap)
                    : 0.f;
    };
    auto mix = [&](size_t g) KQ_FORCE_INLINE
    {
        const size_t h = g / kSIMDVectorsPerDSPVector, gh = g % kSIMDVectorsPerDSPVector;
        _mm_store_ps(mainOs + 4 * g,
                     mixGroup<true>(_mm_load_ps(bp + 4 * g), stage[h], coreIn[h], gh));
    };
    for (size_t i = 0; i < kQuarterBase; ++i)
        controlSample(i);
    deviationAndBandwidth(0, kQuarterBase / 4);
    for (size_t q = 0; q < 4; ++q)
    {
        const size_t h = q / 2, g0 = kQuarterGroups * (q % 2);
        if (q % 2 == 0) prepareCore<true>(stage[h], coreIn[h]);
        coreFirstStage<true>(stage[h], modOs + N * h, coreIn[h], g0, g0 + kQuarterGroups,
                             [&](size_t c) KQ_FORCE_INLINE
                             {
                                 // c = 0 .. 31: a filter sample each, a control
                                 // or state sample every other, a mix every fourth
                                 if (q >= 1) filterSample(4 * kQuarterGroups * (q - 1) + c);
                                 if (c % 2 == 1 && q < 3)
                                     controlSample(kQuarterBase * (q + 1) + c / 2);
                                 if (c % 2 == 0) stateSample(kQuarterBase * q + c / 2);
                                 if (c % 4 == 3 && q >= 2) mix(kQuarterGroups * (q - 2) + c / 4);
                             });
        if (q < 3) deviationAndBandwidth(kQuarterBase / 4 * (q + 1), kQuarterBase / 4 * (q + 2));
    }
    // Last step: Q3's filter and mix and the rest of Q2's mix, with the
    // decimators going through the vector's 32 groups four at a time, each
    // mixed by the time it is reached.
    HalfBandDecimator::Pair decimators(mMainDecimator, mModDecimator);
    // decimator steps 2g and 2g + 1 (step n takes oversampled samples 2n and
    // 2n + 1 of both signals)
    auto decimate = [&](size_t g) KQ_FORCE_INLINE
    {
        for (size_t n = 2 * g; n < 2 * g + 2; ++n)
            paths[n] = decimators.step(_mm_movelh_ps(
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mainOs + 2 * n))),
                _mm_castsi128_ps(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(modOs + 2 * n)))));
    };
    for (size_t j = 0; j < kQuarterGroups; ++j)
    {
        const size_t g = 3 * kQuarterGroups + j;
        for (size_t n = 4 * g; n < 4 * g + 4; ++n)
            filterSample(n);
        mix(g);
        if (j < kQuarterGroups / 2)
        {
            mix(2 * kQuarterGroups + 2 * j);
            mix(2 * kQuarterGroups + 2 * j + 1);
        }
        for (size_t k = 4 * j; k < 4 * j + 4; ++k)
            decimate(k);
    }
    if (follow)
    {
        mTimbreFollower.y = ty;
        mIndexFollower.y = xy;
    }
    mNoise = noise;
    mNoiseFilter.ic1 = n1;
    mNoiseFilter.ic2 = n2;
    mModFreqSmoother.y = smoothed;
    mTimbreFilter.ic1 = t1;
    mTimbreFilter.ic2 = t2;

    float* out0 = out.row(0);
    float* out1 = out.row(1);
    float* out2 = out.row(2);
    decimators.finish(paths, out0, out1);
    for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
        _mm_store_ps(out2 + 4 * g,
                     _mm_add_ps(_mm_mul_ps(_mm_load_ps(out1 + 4 * g), _mm_load_ps(dev + 4 * g)),
                                _mm_load_ps(fc + 4 * g)));
    return out;
}

void ComplexOscillator::processOversampled(SignalVector& output, const SignalVector& fc,
                                           const SignalVector& timbre, const SignalVector& ws,
                                           const SignalVector& bw, const SignalVector& fm,
                                           const SignalVector& dev, const SignalVector& noiseAmount,
                                           const SignalVector& filteredNoise, SignalVector& modOut)
{
    const CoreInputs in{fc.data(), timbre.data(), ws.data(),          bw.data(),
                        fm.data(), dev.data(),    noiseAmount.data(), filteredNoise.data()};
    CoreStage st;
    prepareCore<false>(st, in);
    coreFirstStage<false>(st, modOut.data(), in, 0, kSIMDVectorsPerDSPVector, NoFill{});
    const kq::SVFBandpass filter = mTimbreFilter;
    float s1 = filter.ic1, s2 = filter.ic2;
    for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
    {
        alignas(16) float bp[4];
        for (size_t k = 0; k < 4; ++k)
            bp[k] = st.hasTimbre ? filter.step(st.shaped[4 * g + k], s1, s2, kq::SVFBandpass::tap)
                                 : 0.f;
        _mm_store_ps(output.data() + 4 * g, mixGroup<false>(_mm_load_ps(bp), st, in, g));
    }
    mTimbreFilter.ic1 = s1;
    mTimbreFilter.ic2 = s2;
}

namespace
{
using kq::kVoiceLanes;
using kq::LaneFloats;
using kq::LaneUints;

alignas(16) constexpr float kZeros2[2 * kFloatsPerDSPVector]{};

// OscEnvelopeFollower::next in lanes, operation for operation.
struct LaneFollower
{
    LaneFloats fallFast, fallSlow, rise, threshold, slope;

    KQ_LANE_INLINE LaneFloats next(LaneFloats in, LaneFloats state) const
    {
        const LaneFloats d = in - state;
        LaneFloats c = (threshold - state) * slope;
        c = c > 0.f ? (c < 1.f ? c : kq::laneSplat(1.f)) : LaneFloats{};
        const LaneFloats fall = (1.f - c) * fallFast + c * fallSlow;
        const LaneFloats falling = (fall * 2.f + 0.f * rise) * 0.5f;
        const LaneFloats rising = (fall * 0.f + 2.f * rise) * 0.5f;
        return state + (d < 0.f ? falling : rising) * d;
    }
};

// SVFSection::step in lanes; returns the low-pass (s2 + t2) or band-pass
// (s1 + t1) tap.
template <bool kBandpass> struct LaneSVF
{
    LaneFloats g0, g1, g2;

    KQ_LANE_INLINE LaneFloats step(LaneFloats x, LaneFloats& s1, LaneFloats& s2) const
    {
        const LaneFloats t0 = x - s2;
        const LaneFloats t1 = g0 * t0 + g1 * s1;
        const LaneFloats t2 = g2 * t0 + g0 * s1;
        const LaneFloats y = kBandpass ? s1 + t1 : s2 + t2;
        s1 += 2.f * t1;
        s2 += 2.f * t2;
        return y;
    }
};

// NoiseGenerator::nextSample in lanes.
KQ_LANE_INLINE LaneFloats nextNoise(LaneUints& state)
{
    state = state * 1664525u + 1013904223u;
    const LaneUints bits = (state >> 9) | 0x3F800000u;
    LaneFloats f;
    std::memcpy(&f, &bits, sizeof f);
    return f * 2.f - 3.f;
}

// One HalfBandDecimator path (two allpass sections) in lanes.
struct LaneAllpassPair
{
    LaneFloats c0, c1, x0, y0, x1, y1;

    KQ_LANE_INLINE LaneFloats step(LaneFloats in)
    {
        const LaneFloats v0 = c0 * (in - y0) + x0;
        x0 = in;
        y0 = v0;
        const LaneFloats v1 = c1 * (v0 - y1) + x1;
        x1 = v0;
        y1 = v1;
        return v1;
    }
};
} // namespace

// Per voice, the throughput-bound work (control rows, phases, sines, fold,
// shaping, delay, mix) runs as in process, four samples at a time; the
// latency-bound recurrences (followers, noise, smoother, noise and timbre
// filters, decimators) run in lanes, one voice each. A settled follower
// followed gives its state throughout and keeps it, so all lanes follow.
KQ_LANES_TARGETS void ComplexOscillator::processLanes(ComplexOscillator* const* oscs,
                                                      const Inputs* const* inputs,
                                                      Outputs* const* outputs, size_t count)
{
    if (kq::inLaneGroups(count, [&](size_t first, size_t n)
                         { processLanes(oscs + first, inputs + first, outputs + first, n); }))
        return;
    if (count <= 1)
    {
        if (count == 1) oscs[0]->process(*outputs[0], *inputs[0]);
        return;
    }

    constexpr size_t N = kFloatsPerDSPVector;
    struct Voice
    {
        alignas(16) float fc[N], fm[N], noiseAmount[N], fmLimited[N];
        alignas(16) float timbre[N], index[N], filteredNoise[N], dev[N], bw[N];
        alignas(16) float modOs[2 * N], mainOs[2 * N], bp[2 * N];
        CoreStage stage[2];
        CoreInputs coreIn[2];
    };
    Voice voices[kVoiceLanes];
    alignas(16) float scratch[2 * N]; // unused lanes' outputs

    // Control rows, noise presence and the noise filter's coefficients.
    LaneFloats smoothed{}, smootherA0{}, smootherB1{};
    LaneFollower timbreF{}, indexF{};
    LaneFloats ty{}, xy{};
    LaneSVF<false> noiseF{};
    LaneFloats n1{}, n2{};
    LaneUints noiseState{};
    LaneSVF<true> timbreSvf{};
    LaneFloats t1{}, t2{};
    LaneAllpassPair mainA{}, mainB{}, modA{}, modB{};
    LaneFloats heldMain{}, heldMod{};
    bool noiseHeard[kVoiceLanes]{};
    const float* timbreIn[kVoiceLanes];
    const float* indexIn[kVoiceLanes];
    const float* fmLimitedIn[kVoiceLanes];
    float* timbreOut[kVoiceLanes];
    float* indexOut[kVoiceLanes];
    float* noiseOut[kVoiceLanes];
    for (size_t l = 0; l < kVoiceLanes; ++l)
    {
        timbreIn[l] = indexIn[l] = fmLimitedIn[l] = kq::kZeroLaneRow;
        timbreOut[l] = indexOut[l] = noiseOut[l] = scratch;
    }
    for (size_t l = 0; l < count; ++l)
    {
        ComplexOscillator& o = *oscs[l];
        const Inputs& in = *inputs[l];
        Voice& v = voices[l];
        const float invSr = 1.f / o.mSampleRate;
        auto row = [&in](size_t k, size_t g) { return _mm_load_ps(in.row(k) + 4 * g); };
        const __m128 fade = _mm_set1_ps(o.mFadeSlope), one = _mm_set1_ps(1.f);
        __m128 heard = _mm_setzero_ps();
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
        {
            const __m128 c = _mm_add_ps(row(5, g), row(6, g));
            const __m128 m = _mm_add_ps(_mm_mul_ps(row(1, g), c), row(2, g));
            const __m128 amount = _mm_mul_ps(row(0, g), row(0, g));
            _mm_store_ps(v.fc + 4 * g, c);
            _mm_store_ps(v.fm + 4 * g, m);
            _mm_store_ps(v.noiseAmount + 4 * g, amount);
            _mm_store_ps(v.fmLimited + 4 * g, clamp4(m, 40.f * invSr, 12000.f * invSr));
            heard = _mm_or_ps(heard, _mm_or_ps(_mm_cmpneq_ps(amount, _mm_setzero_ps()),
                                               _mm_cmpngt_ps(_mm_sub_ps(one, _mm_mul_ps(fade, m)),
                                                             _mm_setzero_ps())));
        }
        noiseHeard[l] = _mm_movemask_ps(heard) != 0;
        const float s0 = o.mModFreqSmoother.next(v.fmLimited[0], o.mModFreqSmoother.y);
        const float w = kPi * clampf(s0, 1e-5f, 0.49f);
        if (!(w == o.mNoiseFilterW))
        {
            o.mNoiseFilter.setCoefficients(w, 1.f);
            o.mNoiseFilterW = w;
        }
        smoothed[l] = s0;
        smootherA0[l] = o.mModFreqSmoother.a0;
        smootherB1[l] = o.mModFreqSmoother.b1;
        for (auto [lf, f, y] : {std::tuple{&timbreF, &o.mTimbreFollower, &ty},
                                std::tuple{&indexF, &o.mIndexFollower, &xy}})
        {
            lf->fallFast[l] = f->fallFast;
            lf->fallSlow[l] = f->fallSlow;
            lf->rise[l] = f->rise;
            lf->threshold[l] = f->threshold;
            lf->slope[l] = f->slope;
            (*y)[l] = f->y;
        }
        noiseF.g0[l] = o.mNoiseFilter.g0;
        noiseF.g1[l] = o.mNoiseFilter.g1;
        noiseF.g2[l] = o.mNoiseFilter.g2;
        n1[l] = o.mNoiseFilter.ic1;
        n2[l] = o.mNoiseFilter.ic2;
        noiseState[l] = o.mNoise.state;
        timbreIn[l] = in.row(4);
        indexIn[l] = in.row(3);
        fmLimitedIn[l] = v.fmLimited;
        timbreOut[l] = v.timbre;
        indexOut[l] = v.index;
        noiseOut[l] = v.filteredNoise;
    }

    // Followers, noise and smoother.
    for (size_t i = 0; i < N; ++i)
    {
        LaneFloats tIn, xIn;
        for (size_t l = 0; l < kVoiceLanes; ++l)
        {
            tIn[l] = timbreIn[l][i];
            xIn[l] = indexIn[l][i];
        }
        ty = timbreF.next(tIn, ty);
        xy = indexF.next(xIn, xy);
        const LaneFloats noise = noiseF.step(nextNoise(noiseState), n1, n2);
        for (size_t l = 0; l < kVoiceLanes; ++l)
        {
            timbreOut[l][i] = ty[l];
            indexOut[l][i] = xy[l];
            noiseOut[l][i] = noise[l];
        }
        if (i + 1 < N)
        {
            LaneFloats fIn;
            for (size_t l = 0; l < kVoiceLanes; ++l)
                fIn[l] = fmLimitedIn[l][i + 1];
            smoothed = smootherA0 * fIn + smootherB1 * smoothed;
        }
    }

    // Deviation, bandwidth and the first stage, per voice.
    const float* shaped[kVoiceLanes][2];
    float* bpOut[kVoiceLanes];
    kq::LaneInts timbreOn[2]{}; // all bits set in lane l: voice l's half has timbre
    bool anyTimbre[2]{};
    for (size_t l = 0; l < kVoiceLanes; ++l)
    {
        shaped[l][0] = shaped[l][1] = kZeros;
        bpOut[l] = scratch;
    }
    for (size_t l = 0; l < count; ++l)
    {
        ComplexOscillator& o = *oscs[l];
        const Inputs& in = *inputs[l];
        Voice& v = voices[l];
        o.mTimbreFollower.y = ty[l];
        o.mIndexFollower.y = xy[l];
        o.mNoise.state = noiseState[l];
        o.mNoiseFilter.ic1 = n1[l];
        o.mNoiseFilter.ic2 = n2[l];
        o.mModFreqSmoother.y = smoothed[l];

        const float invSr = 1.f / o.mSampleRate;
        const __m128 fmLo = _mm_set1_ps(0.001f * invSr), fmHi = _mm_set1_ps(100000.f * invSr);
        const __m128 maxCarrier = _mm_set1_ps(10000.f * invSr);
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
        {
            const __m128 c = _mm_load_ps(v.fc + 4 * g), m = _mm_load_ps(v.fm + 4 * g);
            const __m128 mc = _mm_min_ps(_mm_max_ps(m, fmLo), fmHi);
            const __m128 indexMax = clamp4(_mm_div_ps(_mm_sub_ps(maxCarrier, c), mc), 0.f, 11.f);
            const __m128 ix =
                _mm_min_ps(_mm_max_ps(_mm_load_ps(v.index + 4 * g), _mm_setzero_ps()), indexMax);
            const __m128 spread = _mm_add_ps(
                ix, _mm_mul_ps(_mm_set1_ps(0.5f), _mm_sqrt_ps(_mm_mul_ps(_mm_set1_ps(0.5f), ix))));
            _mm_store_ps(v.dev + 4 * g, _mm_mul_ps(mc, ix));
            _mm_store_ps(v.bw + 4 * g, _mm_add_ps(c, _mm_mul_ps(m, spread)));
        }
        for (size_t h = 0; h < 2; ++h)
        {
            const size_t off = kHalf * h;
            v.coreIn[h] = {v.fc + off,          v.timbre + off,
                           in.row(7) + off,     v.bw + off,
                           v.fm + off,          v.dev + off,
                           v.noiseAmount + off, noiseHeard[l] ? v.filteredNoise + off : kZeros};
            prepareCore<true>(v.stage[h], v.coreIn[h]);
            o.coreFirstStage<true>(v.stage[h], v.modOs + N * h, v.coreIn[h], 0,
                                   kSIMDVectorsPerDSPVector, NoFill{});
            if (v.stage[h].hasTimbre)
            {
                shaped[l][h] = v.stage[h].shaped;
                timbreOn[h][l] = -1;
                anyTimbre[h] = true;
            }
            else
            {
                kq::fillFloats(v.bp + N * h, N, 0.f);
            }
        }
        timbreSvf.g0[l] = o.mTimbreFilter.g0;
        timbreSvf.g1[l] = o.mTimbreFilter.g1;
        timbreSvf.g2[l] = o.mTimbreFilter.g2;
        t1[l] = o.mTimbreFilter.ic1;
        t2[l] = o.mTimbreFilter.ic2;
        bpOut[l] = v.bp;
    }

    // Timbre filter, mix and decimators; the decimators' first half runs
    // beside the filter's second half, which it does not depend on.
    // A lane whose half has no timbre keeps its state and its output of 0.
    auto filterSample = [&](size_t n) KQ_FORCE_INLINE
    {
        const size_t h = n / N;
        if (!anyTimbre[h]) return;
        LaneFloats x;
        for (size_t l = 0; l < kVoiceLanes; ++l)
            x[l] = shaped[l][h][n % N];
        LaneFloats s1 = t1, s2 = t2;
        const LaneFloats y = kq::laneSelect(timbreOn[h], timbreSvf.step(x, s1, s2), LaneFloats{});
        t1 = kq::laneSelect(timbreOn[h], s1, t1);
        t2 = kq::laneSelect(timbreOn[h], s2, t2);
        for (size_t l = 0; l < kVoiceLanes; ++l)
            bpOut[l][n] = y[l];
    };
    const float* mainIn[kVoiceLanes];
    const float* modIn[kVoiceLanes];
    float* mainOut[kVoiceLanes];
    float* modOut[kVoiceLanes];
    for (size_t l = 0; l < kVoiceLanes; ++l)
    {
        mainIn[l] = modIn[l] = kZeros2;
        mainOut[l] = modOut[l] = scratch;
    }
    // decimator step n: out[n] = (A[n] + B[n - 1]) / 2
    auto decimate = [&](size_t n) KQ_FORCE_INLINE
    {
        LaneFloats ma, mb, qa, qb;
        for (size_t l = 0; l < kVoiceLanes; ++l)
        {
            ma[l] = mainIn[l][2 * n];
            mb[l] = mainIn[l][2 * n + 1];
            qa[l] = modIn[l][2 * n];
            qb[l] = modIn[l][2 * n + 1];
        }
        const LaneFloats mainOutN = 0.5f * (mainA.step(ma) + heldMain);
        const LaneFloats modOutN = 0.5f * (modA.step(qa) + heldMod);
        heldMain = mainB.step(mb);
        heldMod = modB.step(qb);
        for (size_t l = 0; l < kVoiceLanes; ++l)
        {
            mainOut[l][n] = mainOutN[l];
            modOut[l][n] = modOutN[l];
        }
    };
    auto mixHalf = [&](size_t h) KQ_FORCE_INLINE
    {
        for (size_t l = 0; l < count; ++l)
        {
            Voice& v = voices[l];
            for (size_t gh = 0; gh < kSIMDVectorsPerDSPVector; ++gh)
            {
                const size_t g = kSIMDVectorsPerDSPVector * h + gh;
                _mm_store_ps(v.mainOs + 4 * g, mixGroup<true>(_mm_load_ps(v.bp + 4 * g), v.stage[h],
                                                              v.coreIn[h], gh));
            }
        }
    };
    auto loadDecimator = [](const HalfBandDecimator& d, size_t l, LaneAllpassPair& a,
                            LaneAllpassPair& b, LaneFloats& held)
    {
        a.c0[l] = d.a0.a;
        a.c1[l] = d.a1.a;
        a.x0[l] = d.a0.x;
        a.y0[l] = d.a0.y;
        a.x1[l] = d.a1.x;
        a.y1[l] = d.a1.y;
        b.c0[l] = d.b0.a;
        b.c1[l] = d.b1.a;
        b.x0[l] = d.b0.x;
        b.y0[l] = d.b0.y;
        b.x1[l] = d.b1.x;
        b.y1[l] = d.b1.y;
        held[l] = d.heldB;
    };
    for (size_t l = 0; l < count; ++l)
    {
        ComplexOscillator& o = *oscs[l];
        Voice& v = voices[l];
        loadDecimator(o.mMainDecimator, l, mainA, mainB, heldMain);
        loadDecimator(o.mModDecimator, l, modA, modB, heldMod);
        mainIn[l] = v.mainOs;
        modIn[l] = v.modOs;
        mainOut[l] = outputs[l]->row(0);
        modOut[l] = outputs[l]->row(1);
    }
    for (size_t n = 0; n < N; ++n)
        filterSample(n);
    mixHalf(0);
    for (size_t j = 0; j < N / 2; ++j)
    {
        filterSample(N + 2 * j);
        filterSample(N + 2 * j + 1);
        decimate(j);
    }
    for (size_t l = 0; l < count; ++l)
    {
        oscs[l]->mTimbreFilter.ic1 = t1[l];
        oscs[l]->mTimbreFilter.ic2 = t2[l];
    }
    mixHalf(1);
    for (size_t n = N / 2; n < N; ++n)
        decimate(n);

    auto storeDecimator = [](HalfBandDecimator& d, size_t l, const LaneAllpassPair& a,
                             const LaneAllpassPair& b, const LaneFloats& held)
    {
        d.a0.x = a.x0[l];
        d.a0.y = a.y0[l];
        d.a1.x = a.x1[l];
        d.a1.y = a.y1[l];
        d.b0.x = b.x0[l];
        d.b0.y = b.y0[l];
        d.b1.x = b.x1[l];
        d.b1.y = b.y1[l];
        d.heldB = held[l];
    };
    for (size_t l = 0; l < count; ++l)
    {
        ComplexOscillator& o = *oscs[l];
        const Voice& v = voices[l];
        storeDecimator(o.mMainDecimator, l, mainA, mainB, heldMain);
        storeDecimator(o.mModDecimator, l, modA, modB, heldMod);
        float* out1 = outputs[l]->row(1);
        float* out2 = outputs[l]->row(2);
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            _mm_store_ps(out2 + 4 * g, _mm_add_ps(_mm_mul_ps(_mm_load_ps(out1 + 4 * g),
                                                             _mm_load_ps(v.dev + 4 * g)),
                                                  _mm_load_ps(v.fc + 4 * g)));
    }
}
