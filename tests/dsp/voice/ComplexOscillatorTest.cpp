#include "dsp/voice/ComplexOscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{

using kq::kFloatsPerDSPVector;
using kq::SignalVector;

constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 FFT; size must be a power of two.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wn = 1.0;
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// Power spectrum (bins 0..n/2) of a block, no window: callers render whole periods.
std::vector<double> powerSpectrum(const std::vector<float>& x)
{
    std::vector<std::complex<double>> a(x.begin(), x.end());
    fft(a);
    std::vector<double> p(x.size() / 2 + 1);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = std::norm(a[i]);
    return p;
}

// Power in non-harmonic bins below bandEdge relative to all harmonic bins
// (multiples of fundamentalBin, DC excluded), in dB.
double inharmonicToHarmonicDb(const std::vector<double>& p, size_t fundamentalBin, size_t bandEdge)
{
    double harmonic = 0, other = 0;
    for (size_t i = 1; i < p.size(); ++i)
    {
        if (i % fundamentalBin == 0)
            harmonic += p[i];
        else if (i < bandEdge)
            other += p[i];
    }
    return 10.0 * std::log10(other / harmonic);
}

struct Settings
{
    float carrierHz = 440.f;
    float ratio = 1.f;
    float offsetHz = 0.f;
    float index = 0.f;
    float timbre = 0.f;
    float waveshape = 0.f;
    float noise = 0.f;
};

struct Rig
{
    explicit Rig(float sr) : sampleRate(sr)
    {
        osc.setSampleRate(sr);
        osc.reset();
    }

    void set(const Settings& s)
    {
        in.setRow(0, SignalVector(s.noise));
        in.setRow(1, SignalVector(s.ratio));
        in.setRow(2, SignalVector(s.offsetHz / sampleRate));
        in.setRow(3, SignalVector(s.index));
        in.setRow(4, SignalVector(s.timbre));
        in.setRow(5, SignalVector(s.carrierHz / sampleRate));
        in.setRow(6, SignalVector(0.f));
        in.setRow(7, SignalVector(s.waveshape));
    }

    // Renders the given number of samples (whole vectors) of output row `row`.
    std::vector<float> render(size_t samples, size_t row = 0)
    {
        std::vector<float> r;
        r.reserve(samples);
        while (r.size() < samples)
        {
            osc.process(out, in);
            r.insert(r.end(), out.row(row), out.row(row) + kFloatsPerDSPVector);
        }
        r.resize(samples);
        return r;
    }

    float sampleRate;
    ComplexOscillator osc;
    ComplexOscillator::Inputs in;
    ComplexOscillator::Outputs out;
};

TEST(OscillatorCore, PolynomialSineAndPhaseIncrement)
{
    EXPECT_NEAR(ComplexOscillator::polySine(0xC0000000u), 0.f, 1e-6f); // -2^30
    EXPECT_NEAR(ComplexOscillator::polySine(0), 1.f, 1e-6f);
    EXPECT_NEAR(ComplexOscillator::polySine(0x80000000u), -1.f, 1e-6f); // -2^31
    // a cubic of a triangle: within 2.1 % of the cosine of the phase everywhere
    for (uint32_t k = 0; k < 256; ++k)
    {
        const uint32_t p = k << 24;
        const double theta = 2.0 * kPi * static_cast<int32_t>(p) / 4294967296.0;
        EXPECT_NEAR(ComplexOscillator::polySine(p), std::cos(theta), 0.021) << k;
    }
    // half a cycle per base-rate sample is a quarter cycle per oversampled sample
    EXPECT_EQ(ComplexOscillator::phaseIncrement(0.5f), 0x40000000u);
    EXPECT_EQ(ComplexOscillator::phaseIncrement(-0.5f), 0xC0000000u);
    EXPECT_EQ(ComplexOscillator::phaseIncrement(0.f), 0u);
    // out-of-range and NaN frequencies stay defined
    (void)ComplexOscillator::phaseIncrement(std::numeric_limits<float>::quiet_NaN());
    (void)ComplexOscillator::phaseIncrement(1e30f);
}

TEST(ComplexOscillator, PlainCarrierIs440HzAtExpectedPeak)
{
    constexpr float kSr = 48000.f;
    Rig rig(kSr);
    rig.set({});
    rig.render(4800); // decimator and followers settle
    const std::vector<float> y = rig.render(48000);

    // frequency from the rising zero crossings, interpolated
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < y.size(); ++i)
    {
        if (y[i - 1] < 0.f && y[i] >= 0.f)
        {
            const double t = static_cast<double>(i - 1) + y[i - 1] / (y[i - 1] - y[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 400);
    const double hz = (crossings - 1) * kSr / (last - first);
    EXPECT_NEAR(hz, 440.0, 0.01);

    // periodic: one 440 Hz period of 48000/440 samples later the signal repeats
    // (the period is not a whole number of samples: compare 11 periods = 1200 samples)
    double maxDiff = 0, peak = 0;
    for (size_t i = 0; i + 1200 < y.size(); ++i)
    {
        maxDiff = std::max(maxDiff, std::abs(static_cast<double>(y[i + 1200] - y[i])));
        peak = std::max(peak, std::abs(static_cast<double>(y[i])));
    }
    EXPECT_LT(maxDiff, 1e-4);

    // timbre 0, waveshape 0: out = sin(0.3π·S) with S the carrier under the
    // 18 kHz fade, S peak = 1 - 440/18000, so peak = sin(0.3π·0.975556) = 0.7954
    const double expected = std::sin(0.3 * kPi * (1.0 - 440.0 / 18000.0));
    EXPECT_NEAR(peak, expected, 2e-3);
}

TEST(ComplexOscillator, FrequencyOutputIsCarrierPlusDeviationTimesModulator)
{
    constexpr float kSr = 48000.f;
    struct Case
    {
        Settings s;
        double expectedIx; // conditioned index after the follower settles
    } cases[] = {
        {{220.f, 2.f, 0.f, 3.f}, 3.0},
        {{440.f, 1.5f, 30.f, 20.f}, 11.0},                   // index limited to 11
        {{2000.f, 1.f, 0.f, 20.f}, (10000.0 - 2000) / 2000}, // limited by the 10 kHz bound
        {{12000.f, 1.f, 0.f, 5.f}, 0.0},                     // carrier above 10 kHz: no FM
        {{-300.f, 1.f, 0.f, 4.f}, 4.0},                      // through zero
    };
    for (const Case& c : cases)
    {
        Rig rig(kSr);
        rig.set(c.s);
        for (int v = 0; v < 30; ++v)
            rig.osc.process(rig.out, rig.in);
        const double fc = c.s.carrierHz / kSr;
        const double fm = c.s.ratio * fc + c.s.offsetHz / kSr;
        const double fmc = std::clamp(fm, 0.001 / kSr, 100000.0 / kSr);
        const double dev = fmc * c.expectedIx;
        for (int v = 0; v < 10; ++v)
        {
            rig.osc.process(rig.out, rig.in);
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            {
                const double m = rig.out.row(1)[i];
                ASSERT_NEAR(rig.out.row(2)[i], fc + dev * m, 1e-6 * (std::abs(fc) + dev) + 1e-12)
                    << c.s.carrierHz;
            }
        }
    }
}

TEST(ComplexOscillator, NoiseAmountReplacesModulator)
{
    Rig rig(48000.f);
    Settings s;
    s.index = 2.f;
    s.noise = 0.f;
    rig.set(s);
    const std::vector<float> pure = rig.render(4800, 1);
    // pure sine modulator at 440 Hz, amplitude below 1 (18 kHz fade)
    float peak = 0;
    for (float v : pure)
        peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 1.f - 440.f / 18000.f, 2e-3f);

    s.noise = 1.f;
    rig.set(s);
    const std::vector<float> noisy = rig.render(48000, 1);
    // no longer periodic at 440 Hz
    double diff = 0, power = 0;
    const size_t period = 48000 * 11 / 440; // 1200 samples = 11 periods
    for (size_t i = 0; i + period < noisy.size(); ++i)
    {
        diff += std::pow(noisy[i + period] - noisy[i], 2);
        power += noisy[i] * noisy[i];
    }
    EXPECT_GT(power, 0.0);
    EXPECT_GT(diff, power); // uncorrelated: difference power about twice the signal power
}

// Level of a unit sine at oversampled frequency f (cycles per oversampled
// sample) after the decimator, in dB.
double decimatorGainDb(double f)
{
    HalfBandDecimator d;
    double phase = 0, sumSq = 0;
    size_t count = 0;
    for (int v = 0; v < 200; ++v)
    {
        SignalVector halves[2];
        for (SignalVector& h : halves)
            for (float& x : h)
            {
                x = static_cast<float>(std::sin(2.0 * kPi * phase));
                phase = std::fmod(phase + f, 1.0);
            }
        const SignalVector out = d.process(halves[0], halves[1]);
        if (v < 50) continue; // settle
        for (float y : out)
            sumSq += static_cast<double>(y) * y;
        count += kFloatsPerDSPVector;
    }
    return 10.0 * std::log10(2.0 * sumSq / static_cast<double>(count));
}

// At 96 kHz in: flat to 20 kHz, -3 dB at 24 kHz, and from 29 kHz (which
// folds to 19 kHz) up the stopband is equiripple. Measured: passband within
// 0.001 dB, 28 kHz at -47 dB, 29..48 kHz at most -69.0 dB.
TEST(HalfBandDecimator, PassbandAndStopband)
{
    double passWorst = 0, stopWorst = -1000;
    for (double hz = 50; hz <= 20000; hz += 250)
        passWorst = std::max(passWorst, std::abs(decimatorGainDb(hz / 96000)));
    for (double hz = 29000; hz < 48000; hz += 250)
        stopWorst = std::max(stopWorst, decimatorGainDb(hz / 96000));
    EXPECT_LT(passWorst, 0.001);
    EXPECT_NEAR(decimatorGainDb(0.25), -3.01, 0.05);
    EXPECT_LT(stopWorst, -68.5);
    std::printf("decimator: passband deviation %.4f dB, stopband from 29 kHz %.1f dB\n", passWorst,
                stopWorst);
}

// A high-index FM sweep of carriers (ratio 1, index 20 before limiting, so
// every sideband lies on a harmonic of the carrier). Each carrier sits on an
// odd bin of an 8192-sample window, so whatever folds at 24 kHz (or at 48 kHz
// inside the oversampled core) lands between harmonics. Measured: inharmonic
// power below 20 kHz relative to the harmonics (20..24 kHz is the decimators'
// transition band, where folded components stay above 20 kHz).
// The same core output decimated naively (every second sample) shows what the
// half-band decimators remove. Measured at 48 kHz over the sweep (timbre 0
// and 1): worst -68.9 dB with the decimators, -51.7 dB decimated naively; per
// carrier the decimators gain 14..20 dB wherever the naive figure is above
// -80 dB. What remains is folded
// at 96 kHz inside the oversampled core, before any decimation.
TEST(ComplexOscillator, HighIndexFmSweepAliasRejection)
{
    constexpr float kSr = 48000.f;
    constexpr size_t kN = 8192;
    constexpr size_t kBandEdge = kN * 20000 / 48000;
    const size_t bins[] = {17, 69, 171, 341, 597, 853, 1365}; // 100 Hz .. 8 kHz, all odd
    double worst = -1000, worstNaive = -1000;
    for (size_t k : bins)
    {
        const float fc = static_cast<float>(k) / kN; // cycles per sample
        Settings s;
        s.carrierHz = fc * kSr;
        s.index = 20.f;
        for (float timbre : {0.f, 1.f})
        {
            s.timbre = timbre;
            Rig rig(kSr);
            rig.set(s);
            rig.render(kN);

            // the core alone with the conditioned controls, naive decimation
            ComplexOscillator core;
            core.setSampleRate(kSr);
            core.reset();
            const float ix = std::min(20.f, std::clamp((10000.f / kSr - fc) / fc, 0.f, 11.f));
            const float bw = fc + fc * (ix + 0.5f * std::sqrt(0.5f * ix));
            const SignalVector vfc(fc), vt(timbre), vws(0.f), vbw(bw), vdev(fc * ix), zero(0.f);
            std::vector<float> naive;
            SignalVector o, m;
            while (naive.size() < 2 * kN)
            {
                core.processOversampled(o, vfc, vt, vws, vbw, vfc, vdev, zero, zero, m);
                for (size_t i = 0; i < kFloatsPerDSPVector; i += 2)
                    naive.push_back(o[i]);
            }
            naive.erase(naive.begin(), naive.begin() + kN);
            const double decimated =
                inharmonicToHarmonicDb(powerSpectrum(rig.render(kN)), k, kBandEdge);
            const double naiveDb = inharmonicToHarmonicDb(powerSpectrum(naive), k, kBandEdge);
            EXPECT_TRUE(decimated < naiveDb - 10.0 || decimated < -80.0)
                << "carrier bin " << k << ", timbre " << timbre << ": " << decimated
                << " dB, naive " << naiveDb;
            worst = std::max(worst, decimated);
            worstNaive = std::max(worstNaive, naiveDb);
        }
    }
    EXPECT_LT(worst, -65.0);
    std::printf(
        "alias-to-signal below 20 kHz, worst over the sweep: %.1f dB (naive decimation %.1f dB)\n",
        worst, worstNaive);
}

TEST(ComplexOscillator, ResetKeepsFollowersAndIsIdempotent)
{
    Rig a(48000.f), b(48000.f);
    Settings s;
    s.index = 3.f;
    s.timbre = 0.7f;
    s.waveshape = 0.4f;
    a.set(s);
    b.set(s);
    a.render(2048);
    b.render(2048);
    a.osc.reset();
    b.osc.reset();
    b.osc.reset();
    EXPECT_EQ(a.render(1024), b.render(1024));
}

TEST(ComplexOscillator, ExtremeInputsStayFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Settings cases[] = {
        {0.f, 1.f, 0.f, 5.f, 1.f, 1.f, 0.f}, // carrier 0: delay time clamped
        {20000.f, 1.f, 0.f, 20.f, 1.f, -1.f, 1.f},
        {440.f, 1.f, 0.f, 20.f, 1.f, 1.f, 1.f},
        {440.f, -3.f, 0.f, 20.f, 1.f, 1.f, 0.5f},
    };
    for (const Settings& s : cases)
    {
        Rig rig(48000.f);
        rig.set(s);
        for (float v : rig.render(4096))
            ASSERT_TRUE(std::isfinite(v));
    }
    // non-finite controls must not read outside tables or buffers
    for (float bad : {nan, inf, -inf})
    {
        Rig rig(48000.f);
        Settings s;
        s.timbre = 1.f;
        s.waveshape = 1.f;
        rig.set(s);
        rig.in.setRow(5, SignalVector(bad));
        rig.render(256);
        rig.in.setRow(5, SignalVector(0.01f));
        rig.in.setRow(7, SignalVector(bad));
        rig.render(256);
    }
}

// process against its parts run one after another: followers, smoother and
// noise filter each over the whole vector, processOversampled on each half of
// the upsampled controls, then the decimators. process interleaves these and
// leaves out work whose result goes unused (settled followers, noise at
// amount 0, the square at waveshape 0), so both must agree bit for bit over
// controls that take every such path, on and off.
class SequentialOscillator
{
public:
    explicit SequentialOscillator(float sr) : mSr(sr)
    {
        mCore.setSampleRate(sr);
        mCore.reset();
        mSmoother.b1 = std::exp(-2.f * kPiF * 100.f / sr);
        mSmoother.a0 = 1.f - mSmoother.b1;
        for (OscEnvelopeFollower* f : {&mIndex, &mTimbre})
        {
            f->samplePeriod = 1.f / sr;
            f->updateCoefficients();
        }
    }

    void process(ComplexOscillator::Outputs& out, const ComplexOscillator::Inputs& in)
    {
        const float invSr = 1.f / mSr;
        // min and max as the four-lane instructions take them (the second
        // operand on ties), so that signed zeros agree
        auto max = [](float x, float y) { return x > y ? x : y; };
        auto min = [](float x, float y) { return x < y ? x : y; };
        auto clamp = [&](float x, float lo, float hi) { return min(max(x, lo), hi); };
        const SignalVector timbre = mTimbre.process(in.copyRow(4));
        const SignalVector index = mIndex.process(in.copyRow(3));
        SignalVector fc, fm, dev, bw, amount, fmLimited;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
        {
            const float c = in.row(5)[i] + in.row(6)[i];
            const float m = in.row(1)[i] * c + in.row(2)[i];
            const float mc = clamp(m, 0.001f * invSr, 100000.f * invSr);
            const float ix = min(max(index[i], 0.f), clamp((10000.f * invSr - c) / mc, 0.f, 11.f));
            fc[i] = c;
            fm[i] = m;
            dev[i] = mc * ix;
            bw[i] = c + m * (ix + 0.5f * std::sqrt(0.5f * ix));
            amount[i] = in.row(0)[i] * in.row(0)[i];
            fmLimited[i] = clamp(m, 40.f * invSr, 12000.f * invSr);
        }
        const SignalVector smoothed = mSmoother.process(fmLimited);
        const float w = smoothed[0] > 1e-5f ? (smoothed[0] < 0.49f ? smoothed[0] : 0.49f) : 1e-5f;
        mNoiseFilter.setCoefficients(kPiF * w, 1.f);
        const SignalVector noise = mNoiseFilter.process(mNoise.process());

        SignalVector main[2], mod[2];
        const SignalVector waveshape = in.copyRow(7);
        for (size_t h = 0; h < 2; ++h)
            mCore.processOversampled(main[h], upsampled(fc, h), upsampled(timbre, h),
                                     upsampled(waveshape, h), upsampled(bw, h), upsampled(fm, h),
                                     upsampled(dev, h), upsampled(amount, h), upsampled(noise, h),
                                     mod[h]);
        const SignalVector out1 = mModDecimator.process(mod[0], mod[1]);
        out.setRow(0, mMainDecimator.process(main[0], main[1]));
        out.setRow(1, out1);
        out.setRow(2, out1 * dev + fc);
    }

private:
    static constexpr float kPiF = 3.14159265358979f;

    // oversampled half h: samples 2j and 2j + 1 both take sample 32h + j
    static SignalVector upsampled(const SignalVector& v, size_t h)
    {
        SignalVector r;
        for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
            r[i] = v[kFloatsPerDSPVector / 2 * h + i / 2];
        return r;
    }

    float mSr;
    ComplexOscillator mCore;
    OscEnvelopeFollower mIndex, mTimbre;
    kq::OnePoleLowpass mSmoother;
    kq::NoiseGenerator mNoise;
    kq::SVFLowpass mNoiseFilter;
    HalfBandDecimator mMainDecimator, mModDecimator;
};

TEST(ComplexOscillator, ProcessMatchesItsPartsInSequence)
{
    uint32_t seed = 12345;
    auto uniform = [&seed](float lo, float hi)
    {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) * (1.f / 16777216.f);
    };
    // one control row: held at a value (often one of the given round values,
    // so that followers settle), or ramping between two values
    auto fill = [&](float* row, float lo, float hi, std::initializer_list<float> held)
    {
        const float pick = uniform(0.f, 1.f);
        if (pick < 0.5f)
        {
            const size_t k = static_cast<size_t>(uniform(0.f, static_cast<float>(held.size())));
            const float v = held.begin()[std::min(k, held.size() - 1)];
            std::fill(row, row + kFloatsPerDSPVector, v);
        }
        else if (pick < 0.7f)
        {
            std::fill(row, row + kFloatsPerDSPVector, uniform(lo, hi));
        }
        else
        {
            const float a = uniform(lo, hi), b = uniform(lo, hi);
            for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
                row[i] = a + (b - a) * static_cast<float>(i) / 63.f;
        }
    };
    for (float sr : {44100.f, 48000.f, 96000.f})
    {
        ComplexOscillator osc;
        osc.setSampleRate(sr);
        osc.reset();
        SequentialOscillator reference(sr);
        ComplexOscillator::Inputs in;
        ComplexOscillator::Outputs out, expected;
        for (int v = 0; v < 400; ++v)
        {
            if (v % 4 == 0) // controls held for four vectors at a time
            {
                fill(in.row(0), 0.f, 1.f, {0.f});
                fill(in.row(1), 0.25f, 4.f, {1.f, 2.f, 40.f}); // 40: modulator faded out
                fill(in.row(2), -200.f / sr, 200.f / sr, {0.f});
                fill(in.row(3), 0.f, 20.f, {0.f, 3.f});
                fill(in.row(4), 0.f, 1.f, {0.f, 0.5f, 1.f});
                fill(in.row(5), 5.f / sr, 3000.f / sr, {220.f / sr});
                fill(in.row(6), -50.f / sr, 50.f / sr, {0.f});
                fill(in.row(7), -1.f, 1.f, {0.f, -1.f, 1.f});
            }
            osc.process(out, in);
            reference.process(expected, in);
            ASSERT_EQ(std::memcmp(out.data(), expected.data(), sizeof(float) * out.kFloats), 0)
                << "sample rate " << sr << ", vector " << v;
        }
    }
}

// processLanes against the same oscillators run one by one through process:
// each oscillator has its own sample rate, history and inputs (held rows that
// let followers settle, ramps, noise on and off, waveshape 0 and not), and
// every output row must match bit for bit; one more vector through process on
// both copies then shows that every state matched too.
TEST(ComplexOscillator, ProcessLanesMatchesProcessPerOscillator)
{
    constexpr float kRates[] = {44100.f, 48000.f, 96000.f, 32000.f, 88200.f};
    for (size_t count : {1u, 3u, 8u, 11u})
    {
        uint32_t seed = 777u + static_cast<uint32_t>(count);
        auto uniform = [&seed](float lo, float hi)
        {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<float>(seed >> 8) * (1.f / 16777216.f);
        };
        auto fill = [&](float* row, float lo, float hi, std::initializer_list<float> held)
        {
            const float pick = uniform(0.f, 1.f);
            if (pick < 0.4f)
            {
                const size_t k = static_cast<size_t>(uniform(0.f, static_cast<float>(held.size())));
                std::fill(row, row + kFloatsPerDSPVector,
                          held.begin()[std::min(k, held.size() - 1)]);
            }
            else if (pick < 0.6f)
            {
                std::fill(row, row + kFloatsPerDSPVector, uniform(lo, hi));
            }
            else
            {
                const float a = uniform(lo, hi), b = uniform(lo, hi);
                for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
                    row[i] = a + (b - a) * static_cast<float>(i) / 63.f;
            }
        };
        std::vector<ComplexOscillator> lanes(count), single(count);
        std::vector<ComplexOscillator::Inputs> in(count);
        std::vector<ComplexOscillator::Outputs> out(count), expected(count);
        std::vector<ComplexOscillator*> oscPtrs(count);
        std::vector<const ComplexOscillator::Inputs*> inPtrs(count);
        std::vector<ComplexOscillator::Outputs*> outPtrs(count);
        auto newInputs = [&](size_t v)
        {
            const float sr = lanes[v].sampleRate();
            fill(in[v].row(0), 0.f, 1.f, {0.f});
            fill(in[v].row(1), 0.25f, 4.f, {1.f, 2.f, 40.f}); // 40: modulator faded out
            fill(in[v].row(2), -200.f / sr, 200.f / sr, {0.f});
            fill(in[v].row(3), 0.f, 20.f, {0.f, 3.f});
            fill(in[v].row(4), 0.f, 1.f, {0.f, 0.5f, 1.f});
            fill(in[v].row(5), 5.f / sr, 3000.f / sr, {220.f / sr});
            fill(in[v].row(6), -50.f / sr, 50.f / sr, {0.f});
            fill(in[v].row(7), -1.f, 1.f, {0.f, -1.f, 1.f});
        };
        for (size_t v = 0; v < count; ++v)
        {
            lanes[v].setSampleRate(kRates[v % std::size(kRates)]);
            lanes[v].reset();
            // a history of its own: v % 4 vectors
            for (size_t k = 0; k < v % 4; ++k)
            {
                newInputs(v);
                lanes[v].process(out[v], in[v]);
            }
            single[v] = lanes[v];
            oscPtrs[v] = &lanes[v];
            inPtrs[v] = &in[v];
            outPtrs[v] = &out[v];
        }
        for (int vec = 0; vec < 60; ++vec)
        {
            for (size_t v = 0; v < count; ++v)
                if ((vec + static_cast<int>(v)) % 3 == 0) newInputs(v);
            ComplexOscillator::processLanes(oscPtrs.data(), inPtrs.data(), outPtrs.data(), count);
            for (size_t v = 0; v < count; ++v)
            {
                single[v].process(expected[v], in[v]);
                ASSERT_EQ(
                    std::memcmp(out[v].data(), expected[v].data(), sizeof(float) * out[v].kFloats),
                    0)
                    << count << " oscillators, vector " << vec << ", oscillator " << v;
            }
        }
        for (size_t v = 0; v < count; ++v)
        {
            newInputs(v);
            lanes[v].process(out[v], in[v]);
            single[v].process(expected[v], in[v]);
            ASSERT_EQ(
                std::memcmp(out[v].data(), expected[v].data(), sizeof(float) * out[v].kFloats), 0)
                << count << " oscillators: state of oscillator " << v;
        }
    }
}

} // namespace
