// Headless renders of the engine through the audio context, judged by
// measured properties: silence before the first vector, pitch, decay,
// repeatability, voice sleep and voice placement.

#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using kq::test::EngineRig;
using kq::test::peak;
using kq::test::rms;
using kq::test::zeroCrossingFrequency;

constexpr double kRate = 44100.;
// −90 dBFS
constexpr float kMinus90dB = 3.1622776e-5f;

size_t samples(double seconds)
{
    return static_cast<size_t>(seconds * kRate);
}

bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

// The first sample from which x stays at or below level to its end.
size_t settlesBelow(const std::vector<float>& x, float level)
{
    size_t i = x.size();
    while (i > 0 && std::fabs(x[i - 1]) <= level)
        --i;
    return i;
}

TEST(VoiceRenderTest, DefaultPatchPlaysTheNoteInStereo)
{
    EngineRig rig(kRate);
    rig.noteOn(69); // at time zero of the first vector, which also sets the input protocol
    rig.render(64);
    EXPECT_EQ(rig.engine->voices[0].sourceRows[1][63], 0.8f);
    rig.renderSeconds(0.6);
    const auto& left = rig.out[0];
    const auto& right = rig.out[1];

    // Output trails input by one vector.
    EXPECT_EQ(peak(left, 0, 64), 0.f);
    EXPECT_EQ(peak(right, 0, 64), 0.f);

    for (const auto& channel : rig.out)
        EXPECT_TRUE(allFinite(channel));
    EXPECT_GT(rms(left, samples(0.1), samples(0.6)), 0.01);
    EXPECT_GT(rms(right, samples(0.1), samples(0.6)), 0.01);
    EXPECT_LE(peak(left, 0, left.size()), 4.f);

    // "osc/pitch" 220 Hz × 2^(pitch source), patched with amount 1: note 69 sounds at 220 Hz.
    const double f = zeroCrossingFrequency(left, samples(0.2), samples(0.6), kRate);
    EXPECT_NEAR(f, 220., 220. * 0.005);
}

TEST(VoiceRenderTest, FundamentalFollowsTheNote)
{
    const struct
    {
        int note;
        double hz; // 220 × 2^((note − 69) / 12)
    } cases[] = {{57, 110.}, {69, 220.}, {76, 329.6276}, {81, 440.}};
    double previous = 0.;
    for (const auto& c : cases)
    {
        EngineRig rig(kRate);
        rig.render(64);
        rig.noteOn(c.note);
        rig.renderSeconds(0.6);
        const double f = zeroCrossingFrequency(rig.out[0], samples(0.2), samples(0.6), kRate);
        EXPECT_NEAR(f, c.hz, c.hz * 0.005) << c.note;
        if (c.note == 81)
        {
            EXPECT_NEAR(f / previous, 2.0, 0.01) << "an octave up doubles";
        }
        previous = c.note == 69 ? f : previous;
    }
}

TEST(VoiceRenderTest, NoteOffDecaysBelowMinus90dB)
{
    const struct
    {
        float reverb;
        double tail; // seconds rendered after the note off
        double limit;
    } cases[] = {
        {0.f, 1.5, 1.2}, // envelope 1 releases in 1 s (the default) and closes the gate
        {0.5f, 7.5, 7.}, // the reverb (size 0.5) rings on
    };
    for (const auto& k : cases)
    {
        const float reverb = k.reverb;
        EngineRig rig(kRate);
        rig.set("input/voices", 1.f);
        rig.set("out/reverb", reverb);
        rig.render(64);
        rig.noteOn(60);
        rig.renderSeconds(0.5);
        rig.noteOff(60);
        rig.renderSeconds(k.tail);
        const size_t noteOff = samples(0.5);
        for (int c = 0; c < 4; ++c)
        {
            const auto& x = rig.out[static_cast<size_t>(c)];
            EXPECT_GT(peak(x, noteOff - samples(0.1), noteOff), 0.01f);
            const double settled =
                static_cast<double>(settlesBelow(x, kMinus90dB) - noteOff) / kRate;
            EXPECT_LT(settled, k.limit) << "reverb " << reverb << " channel " << c;
        }
    }
}

TEST(VoiceRenderTest, IdenticalRunsAreBitwiseIdenticalAcrossBlockSizes)
{
    auto run = [](int blockSize)
    {
        EngineRig rig(kRate);
        rig.set("out/reverb", 0.3f);
        rig.set("lfo/level", 0.5f);
        rig.render(64);
        rig.noteOn(60, 0.7f);
        rig.noteOn(64, 0.9f);
        rig.render(20000, blockSize);
        rig.noteOff(60);
        rig.noteOff(64);
        rig.render(20000, blockSize);
        return rig.out;
    };
    const auto a = run(64);
    const auto b = run(64);
    const auto c = run(37); // events land at the same sample: the block size must not matter
    for (size_t ch = 0; ch < 4; ++ch)
    {
        ASSERT_EQ(a[ch].size(), b[ch].size());
        EXPECT_EQ(std::memcmp(a[ch].data(), b[ch].data(), a[ch].size() * sizeof(float)), 0) << ch;
        ASSERT_EQ(a[ch].size(), c[ch].size());
        EXPECT_EQ(std::memcmp(a[ch].data(), c[ch].data(), a[ch].size() * sizeof(float)), 0) << ch;
    }
}

// The engine's voices one at a time, each through processVoice alone: the
// reference for the block, which runs their audio modules side by side.
class OneVoiceAtATimeEngine : public RodezEruvi
{
public:
    int processVoices(std::vector<kq::SignalVector>& outputs, kq::AudioContext* context) override
    {
        std::vector<kq::SignalVector> noInputs;
        int active = 0;
        for (int v = 0; v < voiceCount; ++v)
        {
            kq::EventVoice* signals = context->getVoice(static_cast<size_t>(v), 0);
            if (!isVoiceActive(v)) continue;
            processVoice(v, signals, noInputs, outputs, context);
            ++active;
        }
        return active;
    }
};

// Side by side, voices keep their own states: eight voices, some asleep while
// others play, through all three gate modes, sound exactly as they do one at a
// time. At 11025 Hz a quiet voice sleeps after 513 vectors.
TEST(VoiceRenderTest, VoicesSideBySideSoundAsVoicesOneAtATime)
{
    constexpr double rate = 11025.;
    auto run = [](std::unique_ptr<RodezEruvi> engine)
    {
        EngineRig rig(std::move(engine), rate, 1024);
        rig.set("input/voices", 8.f);
        rig.set("out/reverb", 0.3f);
        rig.set("lfo/level", 0.5f);
        rig.render(64 * 520, 256); // every voice asleep
        rig.noteOn(60, 0.7f);
        rig.noteOn(64, 0.9f);
        rig.render(3000, 256);
        rig.set("gate/mode", 1.f);
        for (int note : {67, 71, 74})
            rig.noteOn(note, 0.5f);
        rig.render(3000, 256);
        int asleep = 0;
        for (const RovovVoice& voice : rig.engine->voices)
            asleep += voice.awake ? 0 : 1;
        rig.set("gate/mode", 2.f);
        rig.noteOff(60);
        for (int note : {48, 50, 53, 55})
            rig.noteOn(note, 1.f);
        rig.render(3000, 256);
        return std::make_pair(rig.out, asleep);
    };
    const auto [lanes, lanesAsleep] = run(std::make_unique<RodezEruvi>());
    const auto [single, singleAsleep] = run(std::make_unique<OneVoiceAtATimeEngine>());
    EXPECT_EQ(lanesAsleep, 3); // while five voices played, before the last notes woke them
    EXPECT_EQ(singleAsleep, 3);
    EXPECT_GT(peak(lanes[0], 0, lanes[0].size()), 0.01f);
    for (size_t ch = 0; ch < 4; ++ch)
    {
        ASSERT_EQ(lanes[ch].size(), single[ch].size());
        EXPECT_EQ(
            std::memcmp(lanes[ch].data(), single[ch].data(), lanes[ch].size() * sizeof(float)), 0)
            << ch;
    }
}

// Voice sleep: a voice that cannot sound falls asleep after exactly
// sleepThreshold quiet vectors; at 44.1 kHz the delay line holds 2^17 samples,
// so the threshold is 2^17 / 64 + 1 = 2049 vectors.
TEST(VoiceSleepTest, QuietVoiceSleepsAfterExactly2049Vectors)
{
    EngineRig rig(kRate);
    ASSERT_EQ(rig.engine->sleepThreshold, 2049);
    // voices start asleep, and nothing wakes them
    rig.render(64 * 100);
    for (const RovovVoice& v : rig.engine->voices)
        EXPECT_FALSE(v.awake);
    // sleep off for one vector wakes every voice; from then on they are quiet
    rig.set("system/voice_sleep", 0.f);
    rig.render(64);
    rig.set("system/voice_sleep", 1.f);
    rig.render(64 * 2048);
    const int inUse = rig.engine->voicesInUse; // "input/voices", 4 by default
    ASSERT_GE(inUse, 1);
    for (int v = 0; v < inUse; ++v)
    {
        EXPECT_TRUE(rig.engine->voices[v].awake);
        EXPECT_EQ(rig.engine->voices[v].sleepCounter, 2048);
    }
    rig.render(64);
    for (int v = 0; v < inUse; ++v)
        EXPECT_FALSE(rig.engine->voices[v].awake) << v;

    // A note wakes its voice at once.
    rig.noteOn(69);
    rig.render(64 * 4);
    EXPECT_TRUE(rig.engine->voices[0].awake);
    EXPECT_EQ(rig.engine->voices[0].sleepCounter, 0);
}

// Below 44.1 kHz the delay line is shorter and so is the wait: at 11025 Hz
// the line holds 2^15 samples and a quiet voice sleeps after 513 vectors.
constexpr double kLowRate = 11025.;
constexpr int kLowRateThreshold = 513;

TEST(VoiceSleepTest, SleepSettingOffKeepsEveryVoiceAwake)
{
    EngineRig rig(kLowRate);
    ASSERT_EQ(rig.engine->sleepThreshold, kLowRateThreshold);
    rig.set("system/voice_sleep", 0.f);
    rig.render(64 * (kLowRateThreshold + 50));
    for (int v = 0; v < rig.engine->voicesInUse; ++v) // the voices in use run
    {
        EXPECT_TRUE(rig.engine->voices[v].awake) << v;
        EXPECT_EQ(rig.engine->voices[v].sleepCounter, 0) << v;
    }
}

TEST(VoiceSleepTest, WhatKeepsAHeldVoiceAwake)
{
    const struct
    {
        const char* path;
        float value;
        bool sleeps;
    } cases[] = {
        {"osc/carrier_out", 0.f, true}, // held but silent: sleeps
        {"filter/q", 0.95f, false},     // a resonant filter may ring
        {"delay/feedback", 1.f, false}, // loop gain 1 × 2 × 1.25 × 0.75 > 0.9
        {"osc/carrier_out", 0.5f, false},
    };
    for (const auto& c : cases)
    {
        EngineRig rig(kLowRate);
        rig.set("input/voices", 1.f);
        rig.set("osc/carrier_out", 0.f);
        rig.set(c.path, c.value);
        rig.render(64);
        rig.noteOn(69);
        rig.render(64 * (kLowRateThreshold + 20));
        EXPECT_EQ(rig.engine->voices[0].awake, !c.sleeps) << c.path << " " << c.value;
    }
}

// The sequencer (source rows 7-11) and the LFO (rows 12 and 13) run only
// while something reads them: a cord from one of their outputs, or the editor,
// which shows every source row while it publishes. Rows not rewritten keep the
// marker put into them before the vector.
TEST(VoiceModuleSkipTest, SequencerAndLfoRunOnlyWhileRead)
{
    const struct
    {
        const char* what;
        int source; // patched to "filter/cutoff_p" (input 39); -1: no cord
        bool publish;
        bool sequencerRuns;
        bool lfoRuns;
    } cases[] = {
        {"nothing reads them", -1, false, false, false},
        {"the editor publishes", -1, true, true, true},
        {"a cord from the sequencer's accent gate", 7, false, true, false},
        {"a cord from the sequencer's second value", 10, false, true, false},
        {"a cord from the LFO's second output", 13, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EngineRig rig(kRate);
        rig.set("input/voices", 1.f);
        rig.set("seq/rate", 2.f);
        rig.render(64);
        rig.noteOn(60);
        rig.render(640);
        RodezEruvi& engine = *rig.engine;
        if (c.source >= 0) engine.patcherRowMasks[c.source] |= uint64_t{1} << 39;
        engine.publishing.store(c.publish);
        RovovVoice& voice = engine.voices[0];
        for (int s = 7; s <= 13; ++s)
            voice.sourceRows[s].fill(NAN);
        rig.render(64);
        for (int s = 7; s <= 13; ++s)
            EXPECT_EQ(std::isnan(voice.sourceRows[s][0]), s <= 11 ? !c.sequencerRuns : !c.lfoRuns)
                << "source row " << s;
    }
}

// Energy of each of the four outputs over the rendered note.
std::array<double, 4> channelLevels(const EngineRig& rig)
{
    std::array<double, 4> level{};
    for (size_t c = 0; c < 4; ++c)
        level[c] = rms(rig.out[c], samples(0.1), rig.out[c].size());
    return level;
}

TEST(VoicePlacementTest, PositionsForOneTwoAndEightVoices)
{
    // {front left, front right, rear left, rear right} present or silent.
    const struct
    {
        int voices;
        float positions; // 1 circle, 2 corners, 3 edges
        int notes;       // voices 0 .. notes − 1 sound
        bool fl, fr, rl, rr;
    } cases[] = {
        {1, 1.f, 1, true, true, false, false},  // circle, one voice: front centre
        {2, 1.f, 1, true, false, true, false},  // circle, two voices: voice 0 hard left
        {8, 2.f, 1, true, false, false, false}, // corners: voice 0 front left
        {8, 3.f, 2, true, true, false, false},  // edges: front left and front centre
    };
    for (const auto& c : cases)
    {
        EngineRig rig(kRate);
        rig.set("input/voices", static_cast<float>(c.voices));
        rig.set("out/positions", c.positions);
        rig.render(64);
        for (int n = 0; n < c.notes; ++n)
            rig.noteOn(60 + 4 * n);
        rig.renderSeconds(0.4);
        const auto level = channelLevels(rig);
        const bool expected[4] = {c.fl, c.fr, c.rl, c.rr};
        for (size_t k = 0; k < 4; ++k)
        {
            if (expected[k])
            {
                EXPECT_GT(level[k], 0.01)
                    << c.voices << " voices, positions " << c.positions << ", output " << k;
            }
            else
            {
                EXPECT_LT(level[k], 1e-5)
                    << c.voices << " voices, positions " << c.positions << ", output " << k;
            }
        }
    }
}

TEST(VoicePlacementTest, TwoVoicesOnACircleSitLeftAndRight)
{
    EngineRig rig(kRate);
    rig.set("input/voices", 2.f);
    rig.set("out/positions", 1.f);
    rig.render(64);
    rig.noteOn(60);
    rig.noteOn(67);
    rig.renderSeconds(0.4);
    const auto level = channelLevels(rig);
    EXPECT_GT(level[0], 0.01);
    EXPECT_GT(level[1], 0.01);
    // each voice reaches only its own side
    EXPECT_GT(zeroCrossingFrequency(rig.out[1], samples(0.1), samples(0.4), kRate),
              1.4 * zeroCrossingFrequency(rig.out[0], samples(0.1), samples(0.4), kRate));
}

} // namespace
