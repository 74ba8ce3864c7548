/*
 * A feedback delay loop. For each sample it writes input times level, plus the fed-back output,
 * plus a little noise into a power-of-two delay line. It reads the line back at a delay set by a
 * smoothed frequency, with a first-order allpass for the fraction, then runs a peaking biquad
 * redesigned every 16 samples, a polynomial saturator and fixed low-pass and high-pass biquads;
 * that result is fed back. Loop<V> holds the state either as float for one waveguide or as
 * LaneFloats for kVoiceLanes waveguides: load copies a Waveguide into a lane, run steps one
 * vector, and store copies the lane back. setSampleRate sizes the line, sets the fixed
 * coefficients and clears.
 */
#include "dsp/voice/Waveguide.h"

#include "dsp/signal/VectorMath.h"
#include "dsp/signal/VoiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

namespace kq
{

namespace
{
constexpr size_t kN = kFloatsPerDSPVector;
constexpr double kTwoPi = 6.283185307179586;

// Smallest power of two at least n; 0 and 1 give 1, and 96000 gives 131072.
size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The unsigned type that holds the noise state for each sample type: uint32_t for float, LaneUints
// for LaneFloats.
template <class V> struct UintOf;
template <> struct UintOf<float>
{
    using Type = uint32_t;
};
template <> struct UintOf<LaneFloats>
{
    using Type = LaneUints;
};

template <class V> KQ_LANE_INLINE V splat(float x)
{
    // Adding to a zero V broadcasts x for both float and LaneFloats.
    return V{} + x;
}

KQ_LANE_INLINE int32_t selectInt(bool c, int32_t a, int32_t b)
{
    return c ? a : b;
}
KQ_LANE_INLINE LaneInts selectInt(LaneInts c, LaneInts a, LaneInts b)
{
    return c ? a : b;
}

// Lane l of a state value; a scalar is its own lane 0.
template <class T> KQ_LANE_INLINE T& laneOf(T& v, size_t)
{
    return v;
}
KQ_LANE_INLINE float& laneOf(LaneFloats& v, size_t l)
{
    // l must be below kVoiceLanes.
    return reinterpret_cast<float*>(&v)[l];
}
KQ_LANE_INLINE uint32_t& laneOf(LaneUints& v, size_t l)
{
    return reinterpret_cast<uint32_t*>(&v)[l];
}

// lanes::exp2 on eight lanes, operation for operation.
KQ_LANE_INLINE LaneFloats laneExp2(LaneFloats x)
{
    // Multiplying by ln 2 lets the rest compute e^x. The argument is clamped to ±88.376 before
    // scaling.
    x = x * 0.6931472f;
    const LaneFloats hi = laneSplat(88.3762626647949f), lo = laneSplat(-88.3762626647949f);
    x = x < hi ? x : hi;
    x = x > lo ? x : lo;
    // Rounds x·log2(e) to the nearest integer by adding 0.5 and flooring. Truncation rounds toward
    // zero, so 1 is subtracted where the truncated value lies above fx; for example -1.3 truncates
    // to -1 and becomes -2.
    LaneFloats fx = x * 1.44269504088896341f + 0.5f;
    const LaneFloats t = laneToFloat(laneTruncate(fx));
    fx = t - (t > fx ? laneSplat(1.f) : LaneFloats{});
    // fx·ln 2 is subtracted in two parts, which keeps the remainder accurate.
    x = x - fx * 0.693359375f;
    x = x - fx * -2.12194440e-4f;
    const LaneFloats z = x * x;
    LaneFloats p = laneSplat(1.9875691500e-4f);
    p = p * x + 1.3981999507e-3f;
    p = p * x + 8.3334519073e-3f;
    p = p * x + 4.1665795894e-2f;
    p = p * x + 1.6666665459e-1f;
    p = p * x + 5.0000001201e-1f;
    p = p * z + x + 1.f;
    // Builds 2^fx by placing fx + 127 in the float's exponent field; memcpy copies the bits
    // unchanged.
    const LaneInts n = (laneTruncate(fx) + 127) << 23;
    LaneFloats scale;
    std::memcpy(&scale, &n, sizeof scale);
    return p * scale;
}

// 2^x of every element, as vectorExp2.
KQ_LANE_INLINE void exp2InPlace(float* x)
{
    // Aligned loads and stores, so x must be 16-byte aligned.
    for (size_t j = 0; j < kN; j += 4)
        _mm_store_ps(x + j, lanes::exp2(_mm_load_ps(x + j)));
}
KQ_LANE_INLINE void exp2InPlace(LaneFloats* x)
{
    for (size_t j = 0; j < kN; ++j)
        x[j] = laneExp2(x[j]);
}

// Row-major rows (row l = lane l) to lane-major vectors: out[n][l] = rows[l][n].
KQ_LANE_INLINE void rowsToLanes(const float* const* rows, LaneFloats* out)
{
    // Works in 4×4 blocks, so kN and kVoiceLanes must both be multiples of 4. After the transpose,
    // r0 holds sample n of lanes h..h+3.
    for (size_t n = 0; n < kN; n += 4)
        for (size_t h = 0; h < kVoiceLanes; h += 4)
        {
            __m128 r0 = _mm_loadu_ps(rows[h] + n), r1 = _mm_loadu_ps(rows[h + 1] + n);
            __m128 r2 = _mm_loadu_ps(rows[h + 2] + n), r3 = _mm_loadu_ps(rows[h + 3] + n);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(reinterpret_cast<float*>(out + n) + h, r0);
            _mm_storeu_ps(reinterpret_cast<float*>(out + n + 1) + h, r1);
            _mm_storeu_ps(reinterpret_cast<float*>(out + n + 2) + h, r2);
            _mm_storeu_ps(reinterpret_cast<float*>(out + n + 3) + h, r3);
        }
}

// The inverse: rows[l][n] = in[n][l].
KQ_LANE_INLINE void lanesToRows(const LaneFloats* in, float* const* rows)
{
    for (size_t n = 0; n < kN; n += 4)
        for (size_t h = 0; h < kVoiceLanes; h += 4)
        {
            __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(in + n) + h);
            __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(in + n + 1) + h);
            __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(in + n + 2) + h);
            __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(in + n + 3) + h);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(rows[h] + n, r0);
            _mm_storeu_ps(rows[h + 1] + n, r1);
            _mm_storeu_ps(rows[h + 2] + n, r2);
            _mm_storeu_ps(rows[h + 3] + n, r3);
        }
}

// One delay line: sample n of the vector is written at base + n, and read k
// samples before the next write position.
struct OneLine
{
    // mask is the buffer size minus one, and the size is a power of two.
    float* data;
    uint64_t mask;
    uint64_t base;

    KQ_LANE_INLINE void write(size_t n, float x) const { data[(base + n) & mask] = x; }
    KQ_LANE_INLINE float read(size_t n, int32_t k) const
    {
        // k is widened through int64, so negative offsets wrap in uint64 before masking. Example:
        // with base 0, n 0 and k 3, the read is at -2 & mask, the sample written two steps before
        // n.
        return data[(base + n + 1 - static_cast<uint64_t>(static_cast<int64_t>(k))) & mask];
    }
};

// One line per lane, each as OneLine. Masks stay below 2^32, so positions
// taken modulo 2^32 give the same masked index.
struct LaneLines
{
    float* data[kVoiceLanes];
    LaneUints mask;
    LaneUints base; // low 32 bits

    KQ_LANE_INLINE void write(size_t n, LaneFloats x) const
    {
        const LaneUints at = (base + static_cast<uint32_t>(n)) & mask;
        // Each lane has its own buffer, so writes and reads go lane by lane.
        for (size_t l = 0; l < kVoiceLanes; ++l)
            data[l][at[l]] = x[l];
    }
    KQ_LANE_INLINE LaneFloats read(size_t n, LaneInts k) const
    {
        // k's bits are taken as unsigned, so the subtraction wraps modulo 2^32 like the positions
        // do.
        const LaneUints at =
            (base + static_cast<uint32_t>(n + 1) - reinterpret_cast<const LaneUints&>(k)) & mask;
        LaneFloats r;
        for (size_t l = 0; l < kVoiceLanes; ++l)
            r[l] = data[l][at[l]];
        return r;
    }
};
} // namespace

template <class V> struct Waveguide::Loop
{
    using Uint = typename UintOf<V>::Type;

    struct Filter
    {
        V b0, b1, b2, a1, a2;
        V x1, x2, y1, y2;

        // y = b0·x + b1·x1 + b2·x2 - a1·y1 - a2·y2
        KQ_LANE_INLINE V process(V x)
        {
            const V y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        // Copies coefficients only, so a redesigned filter keeps its history.
        KQ_LANE_INLINE void setCoefficients(const Filter& f)
        {
            b0 = f.b0;
            b1 = f.b1;
            b2 = f.b2;
            a1 = f.a1;
            a2 = f.a2;
        }
        KQ_LANE_INLINE void setCoefficients(size_t l, const Biquad& f)
        {
            laneOf(b0, l) = f.b0;
            laneOf(b1, l) = f.b1;
            laneOf(b2, l) = f.b2;
            laneOf(a1, l) = f.a1;
            laneOf(a2, l) = f.a2;
        }
        // Coefficients and history both; store writes both back.
        KQ_LANE_INLINE void load(size_t l, const Biquad& f)
        {
            setCoefficients(l, f);
            laneOf(x1, l) = f.x1;
            laneOf(x2, l) = f.x2;
            laneOf(y1, l) = f.y1;
            laneOf(y2, l) = f.y2;
        }
        KQ_LANE_INLINE void store(size_t l, Biquad& f)
        {
            f.b0 = laneOf(b0, l);
            f.b1 = laneOf(b1, l);
            f.b2 = laneOf(b2, l);
            f.a1 = laneOf(a1, l);
            f.a2 = laneOf(a2, l);
            f.x1 = laneOf(x1, l);
            f.x2 = laneOf(x2, l);
            f.y1 = laneOf(y1, l);
            f.y2 = laneOf(y2, l);
        }
    };

    // The rows the loop reads every sample.
    struct Rows
    {
        // Each row holds kN values of V, one per sample.
        const V* audio;
        const V* inputLevel;
        const V* feedback;
        const V* drive;
        const V* frequency;
        const V* frequencyExp;
    };

    Uint noiseState;
    // linePeak is not loaded: run overwrites it with the largest absolute value written to the
    // line in the vector.
    V feedback, smoothedFrequency, smoothedExponent, allpassX1, allpassY1, linePeak;
    Filter peak, lowpass, highpass;
    // Per-waveguide constants from setSampleRate, carried in lanes so that each lane keeps its own
    // rate and line size.
    V freqSmoothA, freqSmoothE, expSmoothA, expSmoothB, sampleRate, bufferSize;

    // Lane l from g's state.
    KQ_LANE_INLINE void load(size_t l, const Waveguide& g)
    {
        laneOf(noiseState, l) = g.mNoiseState;
        laneOf(feedback, l) = g.mFeedback;
        laneOf(smoothedFrequency, l) = g.mSmoothedFrequency;
        laneOf(smoothedExponent, l) = g.mSmoothedExponent;
        laneOf(allpassX1, l) = g.mAllpassX1;
        laneOf(allpassY1, l) = g.mAllpassY1;
        peak.load(l, g.mPeak);
        lowpass.load(l, g.mLowpass);
        highpass.load(l, g.mHighpass);
        laneOf(freqSmoothA, l) = g.mFreqSmoothA;
        laneOf(freqSmoothE, l) = g.mFreqSmoothE;
        laneOf(expSmoothA, l) = g.mExpSmoothA;
        laneOf(expSmoothB, l) = g.mExpSmoothB;
        laneOf(sampleRate, l) = g.mSampleRate;
        laneOf(bufferSize, l) = g.mBufferSize;
    }

    // Lane l's state back into g, which then stands one vector later.
    KQ_LANE_INLINE void store(size_t l, Waveguide& g)
    {
        g.mNoiseState = laneOf(noiseState, l);
        g.mFeedback = laneOf(feedback, l);
        g.mSmoothedFrequency = laneOf(smoothedFrequency, l);
        g.mSmoothedExponent = laneOf(smoothedExponent, l);
        g.mAllpassX1 = laneOf(allpassX1, l);
        g.mAllpassY1 = laneOf(allpassY1, l);
        g.mLinePeak = laneOf(linePeak, l);
        peak.store(l, g.mPeak);
        lowpass.store(l, g.mLowpass);
        highpass.store(l, g.mHighpass);
        // Advances by the kN samples run wrote at base + 0..kN-1. The counter moves in whole
        // vectors, so its value modulo 16 stays the redesign phase.
        g.mWriteIndex += kN;
        g.mSampleCounter += kN;
    }

    // One vector into out. phase is the sample counter modulo 16 at its start;
    // design(n) returns a Filter with the peaking filter's coefficients from
    // sample n's controls.
    template <class Line, class Design>
    KQ_LANE_INLINE void run(const Rows& in, V* out, uint32_t phase, const Line& line,
                            Design&& design)
    {
        // exponent smoothing first, so that 2^s runs over whole vectors
        alignas(32) V ratio[kN];
        // One-pole smoothing of the exponent row: s = A·input + B·s.
        V s = smoothedExponent;
        for (size_t i = 0; i < kN; ++i)
        {
            s = expSmoothA * in.frequencyExp[i] + expSmoothB * s;
            ratio[i] = s;
        }
        smoothedExponent = s;
        // ratio[i] becomes 2^s, the factor that multiplies sample i's frequency.
        exp2InPlace(ratio);

        // The states live in locals during the loop: stores into the lines
        // cannot alias them, so they stay in registers.
        Uint noise = noiseState;
        V fb = feedback, frequency = smoothedFrequency;
        V allpassX = allpassX1, allpassY = allpassY1;
        Filter peakFilter = peak, lp = lowpass, hp = highpass;
        const V smoothE = freqSmoothE, smoothA = freqSmoothA;
        const V rate = sampleRate, longest = bufferSize;
        V largest = V{};
        for (size_t i = 0; i < kN; ++i)
        {
            // input plus feedback, with a little noise, into the line
            const V x =
                in.audio[i] * in.inputLevel[i] + laneMin(in.feedback[i], splat<V>(1.f)) * fb;
            // The same linear congruential step as the noise generator. Bits 9..31 fill the
            // mantissa of a float in [1, 2), and ·2 - 3 maps it to [-1, 1).
            noise = noise * 1664525u + 1013904223u;
            const Uint bits = (noise >> 9) | 0x3F800000u;
            V d;
            std::memcpy(&d, &bits, sizeof d);
            d = d * 2.f - 3.f;
            const V written = x + d * kNoiseLevel;
            line.write(i, written);
            // Largest absolute sample written in the vector; it becomes linePeak.
            largest = laneMax(largest, laneAbs(written));

            // smoothed frequency to delay length, 2.5 samples at the shortest
            frequency = smoothE * frequency + smoothA * (in.frequency[i] * ratio[i]);
            const V t = rate / (frequency + 0.01f) - 1.f;
            const V v = laneSelect(t < 2.5f, splat<V>(2.5f), laneMin(longest, t));

            // integer read position k (at least 2) and allpass fraction w in [0.5, 1.5);
            // v <= 2^30, so int32 holds it
            const auto whole = laneTruncate(v);
            // Example: v = 108.09 gives whole 108 and phi 0.09, which is below 0.5, so k = 107 and
            // w = 1.09. v = 2.5 gives k = 2 and w = 0.5.
            const V phi = v - laneToFloat(whole);
            const auto below = phi < 0.5f;
            const auto k = selectInt(below, whole - 1, whole);
            const V w = laneSelect(below, phi + 1.f, phi);
            const V r = line.read(i, k);

            // first-order allpass: y = m·r + x1 - m·y1, m = (1 - w) / (1 + w)
            const V m = (1.f - w) / (1.f + w);
            const V y = m * r + allpassX - m * allpassY;
            allpassX = r;
            allpassY = y;

            // peaking filter, redesigned every 16 samples
            if (((phase + i) & 15) == 0) peakFilter.setCoefficients(design(i));
            const V p = peakFilter.process(y);

            // saturator: (1 - q/4 + q²/64)·1.3061224·((3 - q)·p + 0.05·q)·(drive + 0.75)·0.5,
            // q = clamp(2p)²
            const V c = laneMin(laneMax(2.f * p, splat<V>(-2.828427f)), splat<V>(2.828427f));
            const V q = c * c;
            const V u = (1.f - q * 0.25f + q * q * (1.f / 64.f)) * 1.3061224f *
                        ((3.f - q) * p + 0.05f * q) * (in.drive[i] + 0.75f) * 0.5f;

            // loop filters; the result is fed back
            const V o = hp.process(lp.process(u));
            fb = o;
            out[i] = o * 0.5f;
        }
        // Locals go back into the loop state for store to copy out.
        noiseState = noise;
        feedback = fb;
        smoothedFrequency = frequency;
        allpassX1 = allpassX;
        allpassY1 = allpassY;
        peak = peakFilter;
        lowpass = lp;
        highpass = hp;
        linePeak = largest;
    }
};

void Waveguide::setSampleRate(float sampleRate)
{
    mSampleRate = sampleRate;
    const double sr = sampleRate;

    // Twice the rate, limited to 1..2^30 and rounded up to a power of two: 48000 Hz gives 131072
    // samples, about 2.73 s.
    const double twice = std::clamp(2.0 * sr, 1.0, 1073741824.0);
    const size_t size = nextPowerOfTwo(static_cast<size_t>(static_cast<int64_t>(twice)));
    // Reallocates only when the size changes; clear below zeroes the buffer in either case.
    if (size != mBuffer.size()) mBuffer.assign(size, 0.f);
    mMask = size - 1;
    mBufferSize = static_cast<float>(size);

    // one-pole frequency smoothing at 160 Hz
    const double e = std::exp(-kTwoPi * 160.0 / sr);
    // At 48000 Hz, e ≈ 0.9793.
    mFreqSmoothE = static_cast<float>(e);
    mFreqSmoothA = static_cast<float>(1.0 - e);

    // exponent smoothing, independent of the rate
    const double b = std::exp(-kTwoPi / 8.0);
    mExpSmoothB = static_cast<float>(b);
    mExpSmoothA = static_cast<float>(1.0 - b);

    // low-pass at 0.15 × the rate folded below 73333 Hz, Q 0.33, fixed gain ≈ 0.72
    {
        // Halving folds the rate to at most 73333 Hz. At 48000, 96000 and 192000 Hz the cutoff is
        // 7200 Hz; at 88200 Hz it is 6615 Hz.
        double x = sr;
        while (x > 73333.33)
            x *= 0.5;
        const double w = kTwoPi * 0.15 * x / sr;
        const double alpha = std::sin(w) * 0.5 / 0.33;
        const double n = 1.0 / (1.0 + alpha);
        // g depends on no rate, so the low-pass gain is the same at every sample rate.
        const double g = (1.0 / (1.0 + std::sin(0.3 * kTwoPi * 0.5) * 0.5 / 0.33) + 1.0) * 0.5;
        const double cw = std::cos(w);
        // Numerator and denominator are divided by 1 + alpha, so a0 is 1.
        mLowpass.b0 = mLowpass.b2 = static_cast<float>((1.0 - cw) / 2.0 * n * g);
        mLowpass.b1 = static_cast<float>((1.0 - cw) * n * g);
        mLowpass.a1 = static_cast<float>(-2.0 * cw * n);
        mLowpass.a2 = static_cast<float>((1.0 - alpha) * n);
    }

    // high-pass at 40 Hz, Q 0.33
    {
        const double w = 251.32742 / sr;
        const double alpha = std::sin(w) * 0.5 / 0.33;
        const double n = 1.0 / (1.0 + alpha);
        const double cw = std::cos(w);
        mHighpass.b0 = mHighpass.b2 = static_cast<float>((1.0 + cw) / 2.0 * n);
        mHighpass.b1 = static_cast<float>(-(1.0 + cw) * n);
        mHighpass.a1 = static_cast<float>(-2.0 * cw * n);
        mHighpass.a2 = static_cast<float>((1.0 - alpha) * n);
    }

    // Resizing or not, the line and all filter states start from zero.
    clear();
}

// The noise state and all coefficients are kept.
void Waveguide::clear()
{
    std::fill(mBuffer.begin(), mBuffer.end(), 0.f);
    mWriteIndex = 0;
    mFeedback = 0.f;
    mAllpassX1 = mAllpassY1 = 0.f;
    mSampleCounter = 0;
    mSmoothedFrequency = 0.f;
    mSmoothedExponent = 0.f;
    mPeak.clearState();
    mLowpass.clearState();
    mHighpass.clearState();
    mLinePeak = 0.f;
}

// Peaking filter at frequency (Hz) with gain gainDb; 0 dB passes unchanged.
void Waveguide::designPeak(Biquad& peak, float frequency, float gainDb) const
{
    // fc lies in 10 Hz..rate/4. A NaN frequency fails the comparison and std::min returns its
    // first argument, so NaN gives rate/4.
    const float fc = frequency < 10.f ? 10.f : std::min(mSampleRate * 0.25f, frequency);
    const float w = static_cast<float>(kTwoPi) * fc / mSampleRate;
    const float h = gainDb;
    const float h2 = h * h;
    // Larger gains in either direction narrow the bandwidth; at 0 dB alpha is sin(w)/0.04.
    const float alpha = std::sin(w) / (2.f * 0.02f * (h2 + 1.f));
    // At h = 0 both a and b are 1, so b0 = 1 and the numerator matches the denominator. Example: h
    // = 6 gives a = 1.444 and b = 0.6616, a centre gain a/b ≈ 2.18.
    const float a = 0.002f * h2 + 0.062f * h + 1.f;
    const float b = 0.0016f * h2 - 0.066f * h + 1.f;
    const float n = 1.f / (1.f + b * alpha);
    peak.b0 = (1.f + a * alpha) * n;
    // b1 and a1 are always equal in this design.
    peak.b1 = peak.a1 = -2.f * std::cos(w) * n;
    peak.b2 = (1.f - a * alpha) * n;
    peak.a2 = (1.f - b * alpha) * n;
}

SignalVector& Waveguide::process(SignalVector& out, const SignalVectorRows<kNumInputs>& inputs)
{
    // Only before setSampleRate has sized the line: the output is zero and no state moves.
    if (mBuffer.empty())
    {
        out.fill(0.f);
        return out;
    }

    const float* peakFreq = inputs.row(kPeakFrequency);
    const float* peakGain = inputs.row(kPeakGain);
    const float* peakExp = inputs.row(kPeakFreqExp);
    const Loop<float>::Rows rows{inputs.row(kAudio),     inputs.row(kInputLevel),
                                 inputs.row(kFeedback),  inputs.row(kDrive),
                                 inputs.row(kFrequency), inputs.row(kFrequencyExp)};
    Loop<float> loop{};
    loop.load(0, *this);
    // The phase is the sample counter modulo 16, and the line's write base is mWriteIndex.
    loop.run(rows, out.data(), mSampleCounter & 15, OneLine{mBuffer.data(), mMask, mWriteIndex},
             [&](size_t n)
             {
                 Biquad design;
                 designPeak(design, peakFreq[n] * std::exp2(peakExp[n]), peakGain[n]);
                 // Only the coefficients of f are used, because run copies coefficients alone into
                 // its filter.
                 Loop<float>::Filter f{};
                 f.setCoefficients(0, design);
                 return f;
             });
    loop.store(0, *this);
    return out;
}

KQ_LANES_TARGETS void Waveguide::processLanes(Waveguide* const* guides,
                                              const SignalVectorRows<kNumInputs>* const* inputs,
                                              SignalVector* const* outputs, size_t count)
{
    // inLaneGroups may call back with sub-ranges (first, n), each recursing here; when it returns
    // true this call has nothing more to do.
    if (inLaneGroups(count, [&](size_t first, size_t n)
                     { processLanes(guides + first, inputs + first, outputs + first, n); }))
        return;

    // Lanes take the waveguides with a line that agree with the first on the
    // sample counter modulo 16 (all do: it advances by whole vectors from 0),
    // so that the peaking filters are redesigned at the same samples; any
    // other runs on its own.
    Waveguide* lane[kVoiceLanes];
    const SignalVectorRows<kNumInputs>* laneIn[kVoiceLanes];
    SignalVector* laneOut[kVoiceLanes];
    size_t used = 0;
    for (size_t i = 0; i < count; ++i)
    {
        Waveguide& g = *guides[i];
        // A waveguide without a line gets a zero output through process. One whose redesign phase
        // differs from the first lane's also runs alone.
        if (g.mBuffer.empty() ||
            (used > 0 && (g.mSampleCounter & 15) != (lane[0]->mSampleCounter & 15)))
        {
            g.process(*outputs[i], *inputs[i]);
            continue;
        }
        lane[used] = &g;
        laneIn[used] = inputs[i];
        laneOut[used] = outputs[i];
        ++used;
    }
    // With at most one lane the scalar path is used.
    if (used <= 1)
    {
        if (used == 1) lane[0]->process(*laneOut[0], *laneIn[0]);
        return;
    }

    // The rows of Loop::Rows, in its order.
    constexpr size_t kRows = 6;
    // The order must match Loop::Rows, because in[0..5] are passed to it by position.
    constexpr Input kRowInputs[kRows] = {kAudio, kInputLevel, kFeedback,
                                         kDrive, kFrequency,  kFrequencyExp};

    // Unused lanes run from zeros, on a short spare line, into a spare row.
    Loop<LaneFloats> loop{};
    alignas(16) float spareLine[4]{};
    SignalVector spareOut;
    LaneLines lines;
    const float* rows[kRows][kVoiceLanes];
    float* outRows[kVoiceLanes];
    for (size_t l = 0; l < kVoiceLanes; ++l)
    {
        if (l < used)
        {
            const Waveguide& g = *lane[l];
            loop.load(l, g);
            lines.data[l] = lane[l]->mBuffer.data();
            // Masks are below 2^30, so 32 bits hold them; the write index keeps only its low 32
            // bits.
            lines.mask[l] = static_cast<uint32_t>(g.mMask);
            lines.base[l] = static_cast<uint32_t>(g.mWriteIndex);
            for (size_t r = 0; r < kRows; ++r)
                rows[r][l] = laneIn[l]->row(kRowInputs[r]);
            outRows[l] = laneOut[l]->data();
        }
        else
        {
            lines.data[l] = spareLine;
            lines.mask[l] = 3;
            lines.base[l] = 0;
            for (size_t r = 0; r < kRows; ++r)
                rows[r][l] = kZeroLaneRow;
            outRows[l] = spareOut.data();
        }
    }

    // Each input row is transposed once into lane-major in[r][n].
    alignas(32) LaneFloats in[kRows][kN];
    for (size_t r = 0; r < kRows; ++r)
        rowsToLanes(rows[r], in[r]);
    alignas(32) LaneFloats out[kN];
    // lane[0]'s phase holds for every used lane, since the selection above matched them all on the
    // counter modulo 16.
    loop.run(Loop<LaneFloats>::Rows{in[0], in[1], in[2], in[3], in[4], in[5]}, out,
             lane[0]->mSampleCounter & 15, lines,
             [&](size_t n)
             {
                 // Lanes not in use keep the zero coefficients of f, so their peaking filters
                 // output zero.
                 Loop<LaneFloats>::Filter f{};
                 for (size_t l = 0; l < used; ++l)
                 {
                     const SignalVectorRows<kNumInputs>& rows = *laneIn[l];
                     Biquad design;
                     lane[l]->designPeak(
                         design, rows.row(kPeakFrequency)[n] * std::exp2(rows.row(kPeakFreqExp)[n]),
                         rows.row(kPeakGain)[n]);
                     f.setCoefficients(l, design);
                 }
                 return f;
             });
    // Used lanes go to their own output rows; unused lanes write into spareOut.
    lanesToRows(out, outRows);
    // store also advances each waveguide's write index and sample counter by one vector.
    for (size_t l = 0; l < used; ++l)
        loop.store(l, *lane[l]);
}

} // namespace kq
