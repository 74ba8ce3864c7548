#include "dsp/voice/VoiceLFO.h"

#include "dsp/signal/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kq
{

namespace
{
constexpr size_t kN = kFloatsPerDSPVector;
constexpr float kPi = 3.14159265358979f;

// Noise filter damping (Q 0.3).
constexpr float kNoiseDamping = 3.3333333f;

// Phase increment for a frequency in cycles per sample: f·2^32 rounded, as int32.
int32_t phaseIncrement(float f)
{
    double x = static_cast<double>(f) * 4294967296.0;
    if (!(x > -2147483648.0)) x = x == x ? -2147483648.0 : 0.0;
    if (x > 2147483647.0) x = 2147483647.0;
    return static_cast<int32_t>(
        static_cast<int64_t>(x + (x < 0.0 ? -0.5 : 0.5))); // half away from zero
}

// phaseIncrement of every sample of f into inc: four lanes at a time where they
// are in range (the same double arithmetic), else the scalar path.
void phaseIncrements(uint32_t* inc, const float* f)
{
    for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
    {
        if (lanes::roundedPhaseIncrements(_mm_loadu_ps(f + 4 * g), inc + 4 * g)) continue;
        for (size_t k = 4 * g; k < 4 * g + 4; ++k)
            inc[k] = static_cast<uint32_t>(phaseIncrement(f[k]));
    }
}

// Four consecutive samples of a NoiseGenerator, from the four states it steps
// through (state·1664525 + 1013904223 each step), as NoiseGenerator::nextSample
// forms them: float(1.mantissa from state >> 9)·2 - 3.
inline __m128 noiseSamples(__m128i states)
{
    const __m128i bits = _mm_or_si128(_mm_srli_epi32(states, 9), _mm_set1_epi32(0x3F800000));
    return _mm_sub_ps(_mm_mul_ps(_mm_castsi128_ps(bits), _mm_set1_ps(2.f)), _mm_set1_ps(3.f));
}

// Each lane's generator state advanced by four steps: state·a4 + c4 (mod 2^32), with
// a4 = 1664525^4 and c4 = 1013904223·(1 + a + a² + a³).
inline __m128i noiseStatesAfterFour(__m128i states)
{
    constexpr uint32_t a = 1664525u, c = 1013904223u;
    constexpr uint32_t a4 = a * a * a * a;
    constexpr uint32_t c4 = c * (1u + a + a * a + a * a * a);
    const __m128i mul = _mm_set1_epi32(static_cast<int32_t>(a4));
    // 32-bit products of lanes 0, 2 and of lanes 1, 3, then interleaved back
    const __m128i even = _mm_mul_epu32(states, mul);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(states, 32), mul);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_add_epi32(product, _mm_set1_epi32(static_cast<int32_t>(c4)));
}

// The next four states of a generator at state s.
inline __m128i noiseStates(uint32_t s)
{
    alignas(16) uint32_t st[4];
    for (uint32_t& x : st)
        x = s = s * 1664525u + 1013904223u;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(st));
}

// The shape applied to four phases in [0, 1).
template <int Shape> inline __m128 wave(__m128 x)
{
    if constexpr (Shape == VoiceLFO::kSaw) // 2x - 1
        return _mm_sub_ps(_mm_mul_ps(x, _mm_set1_ps(2.f)), _mm_set1_ps(1.f));
    else if constexpr (Shape == VoiceLFO::kSquare) // +1 for the first half, -1 for the second
        return lanes::select(_mm_cmplt_ps(x, _mm_set1_ps(0.5f)), _mm_set1_ps(1.f),
                             _mm_set1_ps(-1.f));
    else if constexpr (Shape == VoiceLFO::kTriangle) // 4x - 1 below 0.5, else 3 - 4x
    {
        const __m128 four = _mm_mul_ps(x, _mm_set1_ps(4.f));
        return lanes::select(_mm_cmplt_ps(x, _mm_set1_ps(0.5f)), _mm_sub_ps(four, _mm_set1_ps(1.f)),
                             _mm_sub_ps(_mm_set1_ps(3.f), four));
    }
    else // sin 2πx
        return lanes::sin(_mm_mul_ps(x, _mm_set1_ps(2.f * kPi)));
}
} // namespace

void VoiceLFO::setSampleRate(float sampleRate)
{
    mLowestNoiseCutoff = 20.f / sampleRate;
}

void VoiceLFO::init()
{
    mPhase = 0;
    mNoise1.reset(0);
    mNoise2.reset(kNoise2Seed);
    mNoiseFilter1.clear();
    mNoiseFilter2.clear();
    const float b1 = std::exp(-kPi);
    mSmoother1.b1 = mSmoother2.b1 = b1;
    mSmoother1.a0 = mSmoother2.a0 = 1.f - b1;
}

SignalVectorRows<VoiceLFO::kNumOutputs>&
VoiceLFO::process(SignalVectorRows<kNumOutputs>& outputs,
                  const SignalVectorRows<kNumInputs>& inputs)
{
    const float* freq = inputs.row(kFrequency);

    // shape, once per vector
    const float shapeValue = inputs.row(kShape)[0] + 0.5f;
    const int shape = std::abs(shapeValue) < 1024.f ? static_cast<int>(shapeValue) : kSine;

    // noise cutoff follows 50 × the LFO frequency, never below 20 Hz
    const float c = 50.f * freq[0];
    float cutoff = mLowestNoiseCutoff > c ? mLowestNoiseCutoff : std::min(0.5f, c);
    cutoff = std::clamp(cutoff, 0.00001f, 0.49f);
    if (cutoff != mNoiseCutoff) // the coefficients depend on the cutoff alone
    {
        mNoiseCutoff = cutoff;
        mNoiseFilter1.setCoefficients(kPi * cutoff, kNoiseDamping);
        mNoiseFilter2.g0 = mNoiseFilter1.g0;
        mNoiseFilter2.g1 = mNoiseFilter1.g1;
        mNoiseFilter2.g2 = mNoiseFilter1.g2;
    }

    // phases of both outputs: the phase after each sample (a running sum, exact in
    // wrapping 32-bit arithmetic, so formed four lanes at a time), its top 24 bits
    // as [0, 1), and that plus a quarter cycle, wrapped
    alignas(16) float p[kN], q[kN];
    alignas(16) uint32_t inc[kN];
    phaseIncrements(inc, freq);
    __m128i phase = _mm_set1_epi32(static_cast<int32_t>(mPhase));
    for (size_t i = 0; i < kN; i += 4)
    {
        __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(inc + i));
        sum = _mm_add_epi32(sum, _mm_slli_si128(sum, 4));
        sum = _mm_add_epi32(sum, _mm_slli_si128(sum, 8));
        phase = _mm_add_epi32(phase, sum);
        const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(phase, 8)),
                                    _mm_set1_ps(1.f / 16777216.f)); // 2^-24
        const __m128 y = _mm_add_ps(x, _mm_set1_ps(0.25f));
        _mm_store_ps(p + i, x);
        _mm_store_ps(q + i, lanes::select(_mm_cmpge_ps(y, _mm_set1_ps(1.f)),
                                          _mm_sub_ps(y, _mm_set1_ps(1.f)), y));
        phase = _mm_shuffle_epi32(phase, _MM_SHUFFLE(3, 3, 3, 3));
    }
    mPhase = static_cast<uint32_t>(_mm_cvtsi128_si32(phase));

    switch (shape)
    {
    case kSaw:
        render<kSaw>(outputs, inputs, p, q);
        break;
    case kSquare:
        render<kSquare>(outputs, inputs, p, q);
        break;
    case kTriangle:
        render<kTriangle>(outputs, inputs, p, q);
        break;
    default:
        render<kSine>(outputs, inputs, p, q);
        break;
    }
    return outputs;
}

// Per sample, for each output: noise·4 through its low-pass, blended with the wave
// ((noise - wave)·blend + wave), times the level, then smoothed. The two outputs
// run side by side in lanes 0 and 1 (lanes 2 and 3 carry values never read back),
// each step as in SVFSection::run and OnePoleLowpass::process; noise, waves and
// blends are formed four samples at a time between the steps, so they overlap
// the recurrences' latency.
template <int Shape>
void VoiceLFO::render(SignalVectorRows<kNumOutputs>& outputs,
                      const SignalVectorRows<kNumInputs>& inputs, const float* p, const float* q)
{
    const float* blendRow = inputs.row(kNoise);
    const float* levelRow = inputs.row(kLevel);
    float* out1 = outputs.row(kMain);
    float* out2 = outputs.row(kQuadrature);

    __m128i noise1 = noiseStates(mNoise1.state), noise2 = noiseStates(mNoise2.state);
    const __m128 g0 = _mm_setr_ps(mNoiseFilter1.g0, mNoiseFilter2.g0, 0.f, 0.f);
    const __m128 g1 = _mm_setr_ps(mNoiseFilter1.g1, mNoiseFilter2.g1, 0.f, 0.f);
    const __m128 g2 = _mm_setr_ps(mNoiseFilter1.g2, mNoiseFilter2.g2, 0.f, 0.f);
    __m128 s1 = _mm_setr_ps(mNoiseFilter1.ic1, mNoiseFilter2.ic1, 0.f, 0.f);
    __m128 s2 = _mm_setr_ps(mNoiseFilter1.ic2, mNoiseFilter2.ic2, 0.f, 0.f);
    const __m128 a0 = _mm_setr_ps(mSmoother1.a0, mSmoother2.a0, 0.f, 0.f);
    const __m128 b1 = _mm_setr_ps(mSmoother1.b1, mSmoother2.b1, 0.f, 0.f);
    __m128 y = _mm_setr_ps(mSmoother1.y, mSmoother2.y, 0.f, 0.f);

    // y = s2 + t2 with t0 = x - s2, t1 = g0·t0 + g1·s1, t2 = g2·t0 + g0·s1; s1 += 2·t1, s2 += 2·t2
    auto lowpass = [&](__m128 x)
    {
        const __m128 t0 = _mm_sub_ps(x, s2);
        const __m128 t1 = _mm_add_ps(_mm_mul_ps(g0, t0), _mm_mul_ps(g1, s1));
        const __m128 t2 = _mm_add_ps(_mm_mul_ps(g2, t0), _mm_mul_ps(g0, s1));
        const __m128 out = _mm_add_ps(s2, t2);
        s1 = _mm_add_ps(s1, _mm_add_ps(t1, t1));
        s2 = _mm_add_ps(s2, _mm_add_ps(t2, t2));
        return out;
    };
    // y = a0·x + b1·y
    auto smooth = [&](__m128 x)
    {
        y = _mm_add_ps(_mm_mul_ps(a0, x), _mm_mul_ps(b1, y));
        return y;
    };

    uint32_t lastNoise1 = 0, lastNoise2 = 0;
    for (size_t g = 0; g < kN; g += 4)
    {
        // samples g..g + 3; the ..01 and ..23 vectors interleave the outputs: (output 1,
        // output 2) of sample g, then of g + 1 (g + 2, g + 3)
        const __m128 four = _mm_set1_ps(4.f);
        const __m128 x1 = _mm_mul_ps(noiseSamples(noise1), four);
        const __m128 x2 = _mm_mul_ps(noiseSamples(noise2), four);
        lastNoise1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(noise1, 3)));
        lastNoise2 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(noise2, 3)));
        noise1 = noiseStatesAfterFour(noise1);
        noise2 = noiseStatesAfterFour(noise2);
        const __m128 x01 = _mm_unpacklo_ps(x1, x2);
        const __m128 x23 = _mm_unpackhi_ps(x1, x2);
        const __m128 a = wave<Shape>(_mm_load_ps(p + g));
        const __m128 b = wave<Shape>(_mm_load_ps(q + g));
        const __m128 blend = _mm_loadu_ps(blendRow + g);
        const __m128 level = _mm_loadu_ps(levelRow + g);

        const __m128 n0 = lowpass(x01);
        const __m128 n1 = lowpass(_mm_movehl_ps(x01, x01));
        const __m128 n2 = lowpass(x23);
        const __m128 n3 = lowpass(_mm_movehl_ps(x23, x23));

        auto mix = [](__m128 n, __m128 w, __m128 blend, __m128 level)
        { return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(n, w), blend), w), level); };
        const __m128 o01 = mix(_mm_movelh_ps(n0, n1), _mm_unpacklo_ps(a, b),
                               _mm_unpacklo_ps(blend, blend), _mm_unpacklo_ps(level, level));
        const __m128 o23 = mix(_mm_movelh_ps(n2, n3), _mm_unpackhi_ps(a, b),
                               _mm_unpackhi_ps(blend, blend), _mm_unpackhi_ps(level, level));

        const __m128 y0 = smooth(o01);
        const __m128 y1 = smooth(_mm_movehl_ps(o01, o01));
        const __m128 y2 = smooth(o23);
        const __m128 y3 = smooth(_mm_movehl_ps(o23, o23));
        const __m128 y01 = _mm_movelh_ps(y0, y1);
        const __m128 y23 = _mm_movelh_ps(y2, y3);
        _mm_storeu_ps(out1 + g, _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(out2 + g, _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    mNoise1.state = lastNoise1;
    mNoise2.state = lastNoise2;
    alignas(16) float lanes1[4], lanes2[4], lanesY[4];
    _mm_store_ps(lanes1, s1);
    _mm_store_ps(lanes2, s2);
    _mm_store_ps(lanesY, y);
    mNoiseFilter1.ic1 = lanes1[0];
    mNoiseFilter2.ic1 = lanes1[1];
    mNoiseFilter1.ic2 = lanes2[0];
    mNoiseFilter2.ic2 = lanes2[1];
    mSmoother1.y = lanesY[0];
    mSmoother2.y = lanesY[1];
}

} // namespace kq
