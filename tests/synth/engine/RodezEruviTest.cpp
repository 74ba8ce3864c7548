/*
 * Checks the RodezEruvi synth engine: its construction state, published signal monitors, patcher
 * masks, learn map, and the input settings applied on the first audio vector. Further tests cover
 * sample-rate lengths, amount ramps and target latching, output gain, scope and meter publishing,
 * voice and sequencer resets, scale handover, note filtering and listener messages.
 * `EngineFixture` points HOME and XDG_DATA_HOME into a scratch folder and drives the engine
 * through an AudioContext one 64-sample vector at a time, calling `syncParams` first so that
 * main-thread changes reach the audio copy. `ProbeEngine` swaps voice rendering for a known signal
 * so the output stage can be measured on its own. The last tests cover the base `kq::Synth`
 * default processing and `PublishedSignalTree`.
 */
#include "synth/engine/RodezEruvi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "dsp/events/AudioContext.h"
#include "synth/params/ParameterList.h"
#include "synth/engine/UndoHistory.h"
#include "synth/tuning/UserScaleLoading.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SynthTestData.h"

namespace
{

// Adds a known signal to the outputs in place of the voices, so the output
// stage can be measured on its own: row r, sample i gets (r + 1)·0.25 + i/256.
// With addGainMod set it also contributes that gain modulation.
class ProbeEngine : public RodezEruvi
{
public:
    // Returns and counts every active voice, but with `onlyFirstVoice` set only voice 0 writes the
    // probe and gain modulation, so the outputs hold one copy of the probe whatever the voice
    // count. For example, with four active voices `voiceCalls` grows by 4 per vector, while voice
    // 0 alone adds `gainModValue` and bumps `gainModCount` once.
    int processVoices(std::vector<kq::SignalVector>& outputs, kq::AudioContext*) override
    {
        int ran = 0;
        for (int voice = 0; voice < voiceCount; ++voice)
        {
            if (!isVoiceActive(voice)) continue;
            ++ran;
            ++voiceCalls;
            if (voice != 0 && onlyFirstVoice) continue;
            for (size_t r = 0; r < outputs.size(); ++r)
                for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
                    outputs[r][i] += probeLevel * ((static_cast<float>(r) + 1.f) * 0.25f +
                                                   static_cast<float>(i) / 256.f);
            if (addGainMod)
            {
                gainModSum = gainModSum + kq::SignalVector(gainModValue);
                ++gainModCount;
            }
        }
        return ran;
    }
    // Matches what `processVoices` writes at `probeLevel` 1, so dividing an output sample by it
    // gives the applied gain; for example r = 2, i = 32 gives 0.75 + 0.125 = 0.875.
    static float probeSample(size_t r, size_t i)
    {
        return (static_cast<float>(r) + 1.f) * 0.25f + static_cast<float>(i) / 256.f;
    }

    // Accumulates over every vector since construction, not per vector.
    int voiceCalls{0};
    bool onlyFirstVoice{true};
    float probeLevel{1.f};
    bool addGainMod{false};
    float gainModValue{0.f};
};

// User folders in a scratch folder (no editor defaults, scales written by the test)
// and an audio context that runs the engine one vector at a time.
class EngineFixture : public ::testing::Test
{
protected:
    // Members are initialized in declaration order, so `scratch` exists before its path is used
    // for HOME and XDG_DATA_HOME. `outs` then points at the four rows of `out`.
    EngineFixture()
        : home("HOME", (scratch.path() / "home").c_str()),
          xdg("XDG_DATA_HOME", (scratch.path() / "data").c_str())
    {
        for (size_t r = 0; r < 4; ++r)
            outs[r] = out[r];
    }

    template <class Engine> void start(Engine& engine, double rate = 44100.0)
    {
        // The context and the engine are given the same rate so the event timing and the engine's
        // derived lengths agree.
        context.setSampleRate(rate);
        engine.setSampleRate(rate);
    }

    // Main-thread changes reach the audio side, then one vector runs.
    void vector(RodezEruvi& engine)
    {
        // Syncing first lets a value changed through `set` take effect in this very vector.
        engine.syncParams();
        // Passes no inputs and four output rows of 64 frames; the callback runs one engine vector
        // against the context's buffers.
        context.process(nullptr, outs, 64,
                        [&engine](kq::AudioContext* c)
                        { engine.processVector(c->inputs(), c->outputs(), c); });
    }
    void vectors(RodezEruvi& engine, int n)
    {
        for (int k = 0; k < n; ++k)
            vector(engine);
    }
    static void set(RodezEruvi& engine, const char* path, float real)
    {
        engine.params.setFromRealValue(kq::Path(path), kq::Value(real));
    }

    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment home;
    kq::test::ScopedEnvironment xdg;
    // Four outputs, matching `out` and `outs`.
    kq::AudioContext context{0, 4, 1};
    float out[4][64]{};
    float* outs[4]{};
};

using RodezEruviTest = EngineFixture;

TEST_F(RodezEruviTest, ConstructedEngineHoldsEveryDescriptionAtItsDefault)
{
    RodezEruvi engine;
    const ParameterDescriptionList list = makeParameterDescriptions();
    // Both counts are checked first so that the index loop below maps one to one; `paramSync`
    // slots follow the description list order.
    ASSERT_EQ(list.size(), 861u);
    ASSERT_EQ(engine.paramSync.size(), 861);
    for (size_t i = 0; i < list.size(); ++i)
    {
        const kq::Path path(list[i]->textAt(kq::Path("name")));
        SCOPED_TRACE(path.toText().getText());
        EXPECT_EQ(engine.paramSync.pathOf(static_cast<int>(i)), path);
        ASSERT_NE(engine.params.findDescription(path), nullptr);
        const kq::Value normalized = kq::getParameterDefault(engine.params, path);
        EXPECT_EQ(engine.params.getNormalizedValue(path), normalized);
        EXPECT_EQ(engine.params.getRealValue(path),
                  engine.params.realValueFromNormalized(path, normalized));
        // the audio thread's copy starts equal
        EXPECT_EQ(engine.audioParams.getRealValue(path), engine.params.getRealValue(path));
        EXPECT_NE(engine.audioParams.findDescription(path), nullptr);
    }
}

TEST_F(RodezEruviTest, ConstructionStartValues)
{
    RodezEruvi engine;
    // These are the values before any sample rate is set: rate 0, ramp and latch of 1, and a
    // pending learn-map rebuild so the first vector builds the map.
    EXPECT_EQ(engine.protocol, -1);
    EXPECT_EQ(engine.voicesInUse, 8);
    EXPECT_EQ(engine.modController, 1);
    EXPECT_TRUE(engine.voiceSleepEnabled);
    EXPECT_EQ(engine.amountRampLength, 1);
    EXPECT_EQ(engine.latchPeriod, 1);
    EXPECT_TRUE(engine.learnMapRebuildRequested.load());
    EXPECT_FALSE(engine.voiceResetRequested.load());
    EXPECT_EQ(engine.pendingProgram.load(), -1);
    EXPECT_EQ(engine.caughtController.load(), 0);
    EXPECT_TRUE(engine.learnTarget.empty());
    EXPECT_TRUE(engine.learnMap.empty());
    EXPECT_EQ(engine.sampleRate, 0.f);
    EXPECT_FALSE(engine.publishing.load());
    const TuningTable equal;
    EXPECT_EQ(engine.tuningTable.pitch, equal.pitch);
    ASSERT_NE(engine.undoHistory, nullptr);
    EXPECT_EQ(engine.undoHistory->trackedPath, kq::Path("current_patch"));
    // Each modulator belongs to the meter table row with the same index, and each patcher amount
    // sits at its input's enum position.
    for (size_t i = 0; i < kNumMeterParams; ++i)
        EXPECT_EQ(engine.modulators[i].parameterPath, kq::Path(MeterParamTable[i].paramPath));
    for (const PatcherInputInfo& row : PatcherInputTable)
        EXPECT_EQ(engine.patcherAmounts[static_cast<size_t>(row.input)].path,
                  kq::Path(row.amountPath));
}

TEST_F(RodezEruviTest, PublishedSignalsHaveTheirPathsAndSizes)
{
    RodezEruvi engine;
    struct Expected
    {
        std::string path;
        int frameSize, frames, channels, decimation;
    };
    std::vector<Expected> table;
    // Expected layout: 16 patcher inputs, the sequencer and voice signals, one meter per meter
    // row, and a scope with two channels per row channel only where the row has channels.
    for (int n = 1; n <= 16; ++n)
        table.push_back({"patcher_in_" + std::to_string(n), 1, 8, 1, 0});
    table.push_back({"seq_step", 1, 1, 8, 0});
    table.push_back({"seq_values", 64, 1, 16, 0});
    table.push_back({"input_envs", 1, 1, 8, 0});
    table.push_back({"voice_awake", 1, 1, 8, 0});
    for (const MeterParamInfo& row : MeterParamTable)
    {
        table.push_back({row.meterPath, 1, 1, 1, 4});
        if (row.channels > 0)
            table.push_back({std::string(row.paramPath) + "/scope", 64, 1, 2 * row.channels, 0});
    }
    table.push_back({"out_scope", 2048, 1, 4, 0});

    for (const Expected& e : table)
    {
        SCOPED_TRACE(e.path);
        const kq::SignalMonitor* monitor = engine.publishedSignals.find(kq::Path(e.path.c_str()));
        ASSERT_NE(monitor, nullptr);
        EXPECT_EQ(monitor->frameSize(), e.frameSize);
        EXPECT_EQ(monitor->channels(), e.channels);
        EXPECT_EQ(monitor->decimation(), e.decimation);
        // Capacity must hold at least frameSize × frames × channels floats; for out_scope that is
        // 2048 × 1 × 4.
        EXPECT_GE(monitor->capacity(), static_cast<size_t>(e.frameSize * e.frames * e.channels));
    }
    size_t count = 0;
    for (auto it = engine.publishedSignals.begin(); it != engine.publishedSignals.end(); ++it)
        ++count;
    // Equal counts show no monitor exists beyond the table.
    EXPECT_EQ(count, table.size());
    // Spot checks: a row with 8 channels gives a 16-channel scope, one with a single channel gives
    // 2, and a row with no channels gets no scope.
    EXPECT_EQ(engine.publishedSignals.find(kq::Path("osc/index/scope"))->channels(), 16);
    EXPECT_EQ(engine.publishedSignals.find(kq::Path("seq/range/scope"))->channels(), 2);
    EXPECT_EQ(engine.publishedSignals.find(kq::Path("seq/value3/scope")), nullptr);
}

TEST_F(RodezEruviTest, PatcherMasksComeFromTheDefaultMatrix)
{
    RodezEruvi engine;
    // pitch -> "osc/pitch_exp_p" (27); gate -> both envelope triggers (6, 14);
    // envelope 1 -> "gate/level_p" (30)
    uint64_t expected[16]{};
    expected[0] = 1ull << 27;
    expected[1] = (1ull << 6) | (1ull << 14);
    expected[14] = 1ull << 30;
    for (size_t w = 0; w < 16; ++w)
        EXPECT_EQ(engine.patcherRowMasks[w], expected[w]) << w;
    // Running a vector must not rewrite the default masks.
    start(engine);
    vector(engine);
    for (size_t w = 0; w < 16; ++w)
        EXPECT_EQ(engine.patcherRowMasks[w], expected[w]) << w;
}

TEST_F(RodezEruviTest, PatcherMatrixShorterThan512BytesIsIgnored)
{
    RodezEruvi engine;
    start(engine);
    vector(engine);
    // 511 bytes is one short of the 512 needed, so the default mask for word 0 stays even though
    // byte 0 is set.
    std::vector<uint8_t> bytes(511, 0);
    bytes[0] = 0xff;
    engine.params.setFromRealValue(kq::Path("patcher_matrix"),
                                   kq::Value(bytes.data(), bytes.size()));
    vector(engine);
    EXPECT_EQ(engine.patcherRowMasks[0], 1ull << 27);

    bytes.assign(512, 0);
    // Byte 25 is the second byte of word 3, and bit 1 of that byte is bit 9 of the word, so each
    // mask word is read as 8 little-endian bytes; every other word is now zero.
    bytes[8 * 3 + 1] = 0x02; // word 3, bit 9
    engine.params.setFromRealValue(kq::Path("patcher_matrix"),
                                   kq::Value(bytes.data(), bytes.size()));
    vector(engine); // takes effect in this vector
    EXPECT_EQ(engine.patcherRowMasks[0], 0u);
    EXPECT_EQ(engine.patcherRowMasks[3], 1ull << 9);

    // a text value leaves the last good masks
    engine.params.setFromRealValue(kq::Path("patcher_matrix"), kq::Value("nonsense"));
    vector(engine);
    EXPECT_EQ(engine.patcherRowMasks[3], 1ull << 9);
}

TEST_F(RodezEruviTest, LearnMapIsBuiltFromTheLearnSources)
{
    RodezEruvi engine;
    start(engine);
    set(engine, "osc/timbre/learn/source", 263.f); // channel 2, controller 7
    set(engine, "osc/index/learn/source", 263.9f); // truncated to 263
    set(engine, "env1/attack/learn/source", 7.f);
    set(engine, "gate/q/learn/source", -4.f); // not learned
    // The learn source is read as 128 × channel + controller: 263 gives channel 2, controller 7.
    // The fraction in 263.9 is dropped and the negative source is left out.
    vector(engine);                           // the first vector rebuilds the map
    ASSERT_EQ(engine.learnMap.size(), 2u);
    ASSERT_EQ(engine.learnMap.count(263), 1u);
    // table order: "osc/index" (row 37) before "osc/timbre" (row 38)
    const std::vector<kq::Path> expected{kq::Path("osc/index/learn/input"),
                                         kq::Path("osc/timbre/learn/input")};
    EXPECT_EQ(engine.learnMap[263], expected);
    EXPECT_EQ(engine.learnMap[7], std::vector<kq::Path>{kq::Path("env1/attack/learn/input")});

    // a changed source takes effect once a rebuild is requested
    set(engine, "env1/attack/learn/source", 0.f);
    // Changing a source alone does not rebuild, so controller 7 is still mapped until a rebuild is
    // requested.
    vector(engine);
    EXPECT_EQ(engine.learnMap.count(7), 1u);
    engine.learnMapRebuildRequested.store(true);
    vector(engine);
    EXPECT_EQ(engine.learnMap.count(7), 0u);
}

TEST_F(RodezEruviTest, FirstVectorAppliesTheInputSettings)
{
    ProbeEngine engine;
    start(engine);
    int mtsNotices = 0;
    // Counts only processor updates to the MTS popup address, to count how often the tuning-source
    // check reports.
    engine.listener = [&mtsNotices](kq::Message m)
    {
        if (m.address == kq::Path("do/update_mts_popup") && m.isProcessorUpdate()) ++mtsNotices;
    };
    kq::EventConverter& converter = context.converter(0);
    // The converter starts at MPE so the test can see the protocol default forcing it back to
    // MIDI.
    converter.protocol = kq::EventConverter::kMPE;
    // Every voice starts asleep with a nonzero sleep counter, to show what the first-vector reset
    // changes.
    for (RovovVoice& voice : engine.voices)
    {
        voice.awake = false;
        voice.sleepCounter = 9;
    }
    set(engine, "input/bend", 2.f);
    set(engine, "input/mod", 200.f); // limited to 127
    vector(engine);

    // The default protocol setting 0 maps to MIDI; the bend setting gives the range of 24 checked
    // below, and the mod controller is clamped to 127.
    EXPECT_EQ(engine.protocol, 0);
    EXPECT_EQ(converter.protocol, kq::EventConverter::kMIDI);
    EXPECT_FLOAT_EQ(converter.pitchBendRange(), 24.f);
    EXPECT_EQ(engine.modController, 127);
    EXPECT_EQ(converter.modController, 127);
    EXPECT_EQ(engine.voicesInUse, 4); // "input/voices" default
    EXPECT_EQ(converter.getPolyphony(), 4u);
    // All eight voices start asleep, yet four run, matching `voicesInUse` of 4; the reset still
    // leaves `awake` false.
    EXPECT_EQ(engine.voiceCalls, 4);
    EXPECT_EQ(engine.activeVoiceCount, 4);
    for (const RovovVoice& voice : engine.voices)
    {
        EXPECT_FALSE(voice.awake); // a reset leaves a sleeping voice asleep
        EXPECT_EQ(voice.sleepCounter, 0);
    }
    EXPECT_FALSE(engine.learnMapRebuildRequested.load());
    // The engine installs its note filter in the context, with itself as the filter's data.
    EXPECT_EQ(context.noteFilterData, &engine);
    EXPECT_NE(context.noteFilter, nullptr);
    EXPECT_EQ(mtsNotices, 1); // the first check reports once

    // nothing changes: no further notice for the next 1024 checks
    vectors(engine, 1100);
    EXPECT_EQ(mtsNotices, 1);
}

TEST_F(RodezEruviTest, SampleRateSetsRampLatchAndSleepLengths)
{
    struct Case
    {
        double rate;
        int ramp, latch, sleep;
    };
    const Case cases[] = {
        {44100, 17, 1, 2049}, {48000, 18, 1, 2049}, {96000, 37, 2, 4097}, {192000, 75, 4, 8193}};
    for (const Case& c : cases)
    {
        RodezEruvi engine;
        engine.setSampleRate(c.rate);
        EXPECT_EQ(engine.amountRampLength, c.ramp) << c.rate;
        EXPECT_EQ(engine.latchPeriod, c.latch) << c.rate;
        EXPECT_EQ(engine.glides[5].steps, c.latch) << c.rate;
        EXPECT_EQ(engine.sleepThreshold, c.sleep) << c.rate;
        EXPECT_FLOAT_EQ(engine.sampleRate, static_cast<float>(c.rate));
        EXPECT_FLOAT_EQ(engine.inverseSampleRate, static_cast<float>(1.0 / c.rate));
        // The tie glide is 50 ms in samples, for example 44100 × 0.05 = 2205.
        EXPECT_FLOAT_EQ(engine.voices[3].sequencer.tieGlideLength,
                        static_cast<float>(c.rate * 0.05));
    }
}

TEST_F(RodezEruviTest, AmountRampTakes17EqualStepsAt44100)
{
    RodezEruvi engine;
    start(engine);
    vector(engine);
    // Index 25 is the amount for `osc/index_p`, as the next line confirms.
    const PatcherAmount& amount = engine.patcherAmounts[25]; // "osc/index_p"
    ASSERT_EQ(amount.path, kq::Path("osc/index_p"));
    EXPECT_EQ(amount.end, 0.f);
    set(engine, "osc/index_p", 1.f);
    // Each vector's start equals the previous end, and the end rises by 1/17 per vector; the 17th
    // step lands exactly on 1.
    for (int k = 1; k <= 17; ++k)
    {
        const float before = amount.end;
        vector(engine);
        EXPECT_EQ(amount.start, before);
        if (k < 17)
            EXPECT_NEAR(amount.end, k / 17.f, 1e-6f) << k;
        else
            EXPECT_EQ(amount.end, 1.f); // lands exactly
    }
    // Once it arrives, start and end both stay at the target.
    vector(engine);
    EXPECT_EQ(amount.start, 1.f);
    EXPECT_EQ(amount.end, 1.f);
}

TEST_F(RodezEruviTest, ModulatorTargetsLatchEverySecondVectorAt96k)
{
    RodezEruvi engine;
    start(engine, 96000.0);
    ASSERT_EQ(engine.latchPeriod, 2);
    // Index 57 in `targetValues`, `latestValues` and `parameterRows` belongs to `out/gain`.
    constexpr size_t kGain = 57; // "out/gain"
    vectors(engine, 40);         // settle on the default
    set(engine, "out/gain", -30.f);
    // At 96 kHz the target latches on even-numbered vectors from here; the glide spans two
    // vectors, so the row end is the midpoint on a latch and the target one vector later.
    float lastTarget = engine.targetValues[kGain];
    for (int n = 0; n < 40; ++n)
    {
        const float targetBefore = engine.targetValues[kGain];
        vector(engine);
        const float latest = engine.latestValues[kGain];
        const float target = engine.targetValues[kGain];
        const float rowEnd = engine.parameterRows[kGain][63];
        if (n % 2 == 0)
        {
            // latched: the glide is halfway there at the end of this vector
            EXPECT_EQ(target, latest) << n;
            EXPECT_NEAR(rowEnd, 0.5f * (targetBefore + target), 1e-3f) << n;
        }
        else
        {
            EXPECT_EQ(target, lastTarget) << n;   // held
            EXPECT_FLOAT_EQ(rowEnd, target) << n; // and reached
        }
        lastTarget = target;
    }
    EXPECT_FLOAT_EQ(engine.targetValues[kGain], -30.f);
}

// 10^((dB + 6) / 20)
float gainOf(float dB)
{
    // The clamp keeps the level in [−60, 0] dB, and the +6 dB offset maps −6 dB to gain 1; 0 dB
    // gives 10^0.3 ≈ 1.995.
    return std::pow(10.f, (std::clamp(dB, -60.f, 0.f) + 6.f) / 20.f);
}

TEST_F(RodezEruviTest, OutputGainWithoutVoiceContributions)
{
    struct Case
    {
        float gain;
        float gainMod; // per contributing voice; none when 0
    };
    // gain mod m: dB = clamp(30·m + g, −60, 0)
    const Case cases[] = {{-6.f, 0.f},  {-20.f, 0.f},  {-60.f, 0.f}, {0.f, 0.f},
                          {-6.f, 0.1f}, {-30.f, -2.f}, {-3.f, 1.f}};
    // Worked cases: −30 with a mod of −2 gives −90, clamped to −60, so the gain is 10^(−54/20) ≈
    // 0.002; −3 with a mod of 1 gives 27, clamped to 0.
    for (const Case& c : cases)
    {
        ProbeEngine engine;
        start(engine);
        // Gain mod is contributed only for nonzero cases, matching "none when 0".
        engine.addGainMod = c.gainMod != 0.f;
        engine.gainModValue = c.gainMod;
        set(engine, "out/gain", c.gain);
        vectors(engine, 60); // ramp (17), glide and the 100 Hz smoother settle
        const float expected = gainOf(30.f * c.gainMod + c.gain);
        // Samples 0, 21, 42 and 63 of every row are checked against a relative tolerance of 2e-4.
        for (size_t r = 0; r < 4; ++r)
            for (size_t i = 0; i < 64; i += 21)
                EXPECT_NEAR(context.outputs()[r][i] / ProbeEngine::probeSample(r, i), expected,
                            2e-4f * expected)
                    << c.gain << " " << c.gainMod;
    }
}

TEST_F(RodezEruviTest, ReverbSizeComesFromTheParameterWhenNoVoiceContributes)
{
    RodezEruvi engine;
    start(engine);
    set(engine, "out/reverb_size", 0.8f);
    // 100 vectors give the size glide time to settle, so 0.8 should scale to 1.6.
    vectors(engine, 100);
    // 2 × size scales every line once the reverb's size glide has settled
    EXPECT_NEAR(engine.reverb.currentSizeScale()[63], 1.6f, 1e-4f);
}

TEST_F(RodezEruviTest, OutScopeReceives64FramesPerVector)
{
    ProbeEngine engine;
    start(engine);
    vectors(engine, 30); // the smoothed gain ramps up from normalized 0 after construction
    kq::SignalMonitor* scope = engine.publishedSignals.find(kq::Path("out_scope"));
    ASSERT_NE(scope, nullptr);
    // Nothing reaches the scope until `publishing` is set.
    EXPECT_EQ(scope->getReadAvailable(), 0u); // not publishing
    engine.publishing.store(true);
    vectors(engine, 3);
    // 3 vectors × 64 frames × 4 outputs = 768 floats.
    ASSERT_EQ(scope->getReadAvailable(), 3u * 64u * 4u);
    std::vector<float> frames;
    scope->drain(frames);
    ASSERT_EQ(frames.size(), 768u);
    // the last vector's frames: four outputs per sample, interleaved (gain 1 at −6 dB)
    for (size_t i = 0; i < 64; ++i)
        for (size_t r = 0; r < 4; ++r)
            EXPECT_NEAR(frames[512 + 4 * i + r], ProbeEngine::probeSample(r, i), 1e-5f);
}

TEST_F(RodezEruviTest, PublishedMetersAndSeqValues)
{
    ProbeEngine engine;
    start(engine);
    engine.publishing.store(true);
    set(engine, "seq/value2", 0.75f);
    vectors(engine, 32);
    // meters: decimation 4, one value every 16 vectors
    kq::SignalMonitor* meter = engine.publishedSignals.find(kq::Path("seq/value2/meter"));
    // 32 vectors at one value per 16 give two meter values.
    EXPECT_EQ(meter->getReadAvailable(), 2u);
    std::vector<float> values;
    meter->drain(values);
    EXPECT_FLOAT_EQ(values.back(), 0.75f);
    kq::SignalMonitor* seqValues = engine.publishedSignals.find(kq::Path("seq_values"));
    seqValues->drain(values);
    // `seq_values` frames hold 16 channels, so channel 2 of the last frame is `seq/value2`.
    ASSERT_EQ(values.size() % 16, 0u);
    EXPECT_FLOAT_EQ(values[values.size() - 16 + 2], 0.75f);
    // voice slots at and above the voices in use
    kq::SignalMonitor* steps = engine.publishedSignals.find(kq::Path("seq_step"));
    steps->drain(values);
    ASSERT_GE(values.size(), 8u);
    // With 4 voices in use, slot 7 is unused and reads NaN, while slot 0 holds a real step.
    EXPECT_TRUE(std::isnan(values[values.size() - 1]));
    EXPECT_FALSE(std::isnan(values[values.size() - 8]));
    // an 8-channel scope shows the smoothed value for unused slots
    kq::SignalMonitor* scope = engine.publishedSignals.find(kq::Path("out/gain/scope"));
    scope->drain(values);
    ASSERT_GE(values.size(), 16u);
    // The last two values are the final channels of a 16-channel frame, belonging to unused slots,
    // which show the default −6.
    EXPECT_NEAR(values[values.size() - 1], -6.f, 1e-4f);
    EXPECT_NEAR(values[values.size() - 2], -6.f, 1e-4f);
}

TEST_F(RodezEruviTest, ProtocolChangeResetsVoicesButNotSequencers)
{
    ProbeEngine engine;
    start(engine);
    vector(engine);
    for (RovovVoice& voice : engine.voices)
    {
        // Sequencers are left looping and voices asleep, to show what the protocol change resets.
        voice.sequencer.setRunMode(true, 0);
        voice.awake = false;
    }
    context.converter(0).protocol = kq::EventConverter::kMIDI;
    set(engine, "input/protocol", 1.f);
    vector(engine);
    // Setting 1 maps to MPE and setting 0 maps back to MIDI.
    EXPECT_EQ(context.converter(0).protocol, kq::EventConverter::kMPE);
    for (const RovovVoice& voice : engine.voices)
    {
        // Sequencers keep looping, so a protocol reset leaves them alone.
        EXPECT_TRUE(voice.sequencer.loop());
        EXPECT_FALSE(voice.awake); // a reset leaves a sleeping voice asleep
    }
    set(engine, "input/protocol", 0.f);
    vector(engine);
    EXPECT_EQ(context.converter(0).protocol, kq::EventConverter::kMIDI);
}

TEST_F(RodezEruviTest, RaisingVoicesResetsOnlyTheNewSequencers)
{
    ProbeEngine engine;
    start(engine);
    vector(engine); // 4 voices
    for (RovovVoice& voice : engine.voices)
        voice.sequencer.setRunMode(true, 0);
    set(engine, "input/voices", 6.f);
    vector(engine);
    EXPECT_EQ(engine.voicesInUse, 6);
    EXPECT_EQ(context.converter(0).getPolyphony(), 6u);
    // Only slots 4 and 5, the ones newly brought into use, have their sequencers reset; the rest
    // keep looping.
    for (size_t v = 0; v < 8; ++v)
        EXPECT_EQ(engine.voices[v].sequencer.loop(), v < 4 || v > 5) << v;

    for (RovovVoice& voice : engine.voices)
    {
        voice.sequencer.setRunMode(true, 0);
        voice.awake = false;
    }
    set(engine, "input/voices", 2.f);
    vector(engine);
    // Lowering to 2 voices resets no sequencer and wakes no voice.
    for (const RovovVoice& voice : engine.voices)
    {
        EXPECT_TRUE(voice.sequencer.loop());
        EXPECT_FALSE(voice.awake); // a reset leaves a sleeping voice asleep
    }
}

TEST_F(RodezEruviTest, VoiceResetRequestResetsEveryVoice)
{
    ProbeEngine engine;
    start(engine);
    vector(engine);
    for (size_t v = 0; v < engine.voices.size(); ++v)
    {
        RovovVoice& voice = engine.voices[v];
        voice.sequencer.setRunMode(true, 0);
        // Even-numbered voices start awake and odd ones asleep, to check that a reset keeps each
        // voice's state.
        voice.awake = v % 2 == 0;
        voice.sleepCounter = 5;
        voice.fresh = false;
    }
    engine.voiceResetRequested.store(true);
    vector(engine);
    // The request flag is cleared once served, so the reset runs once.
    EXPECT_FALSE(engine.voiceResetRequested.load());
    for (size_t v = 0; v < engine.voices.size(); ++v)
    {
        const RovovVoice& voice = engine.voices[v];
        EXPECT_FALSE(voice.sequencer.loop());
        // a reset neither wakes a sleeping voice nor puts an awake one to sleep
        EXPECT_EQ(voice.awake, v % 2 == 0) << v;
        EXPECT_EQ(voice.sleepCounter, 0);
        EXPECT_TRUE(voice.fresh);
    }
}

TEST_F(RodezEruviTest, SequencerStepsFollowRangeAndQuantization)
{
    ProbeEngine engine;
    start(engine);
    set(engine, "seq/range", 48.f); // r = 4 octaves
    set(engine, "seq/value5", 0.3f);
    set(engine, "seq/pulse_tie5", 1.f);
    // With a range of 48 the span is 4 octaves, so value 0.3 becomes 0.3 × 4 = 1.2 octaves. The
    // tie setting goes to `pulseTie`, not `pulse`, and after settling nothing is flagged as
    // changed.
    vectors(engine, 20);
    EXPECT_NEAR(engine.seqSteps.values[5], 1.2f, 1e-5f);
    EXPECT_EQ(engine.seqSteps.pulseTie[5], 1.f);
    EXPECT_EQ(engine.seqSteps.pulse[5], 0.f);
    EXPECT_FALSE(engine.seqSteps.changed);

    // 12-equal: the highest note not above 1.2 octaves is note 83 (14/12)
    set(engine, "seq/quantize", 1.f);
    vector(engine);
    EXPECT_NEAR(engine.seqSteps.values[5], 14.f / 12.f, 1e-6f);
    EXPECT_TRUE(engine.seqSteps.changed);
    // The delta is the quantized value minus the raw one, 14/12 − 1.2.
    EXPECT_NEAR(engine.seqSteps.valueDeltas[5], 14.f / 12.f - 1.2f, 1e-5f);

    // a table whose every note lies above the value quantizes to 0
    TuningTable high;
    // Every pitch is 5.0 octaves, above 1.2, so no note qualifies.
    high.pitch.fill(5.0);
    engine.pitchHandover.publish(high);
    vector(engine);
    EXPECT_EQ(engine.seqSteps.values[5], 0.f);
}

TEST_F(RodezEruviTest, TwoScaleLoadsBeforeAVectorDeliverOnlyTheSecond)
{
    // Both scale files are written under the scratch data folder, which the fixture made the XDG
    // data home.
    scratch.write("data/Revozur Labs/Scales/first.scl",
                  kq::test::readSynthTestData("just-major.scl"));
    scratch.write("data/Revozur Labs/Scales/second.scl",
                  "! five\nfive equal\n5\n!\n240.\n480.\n720.\n960.\n2/1\n");
    // The tables loaded directly serve as expected values and must differ from each other and from
    // the default.
    const TuningTable second =
        loadUserScale(kq::Text("Revozur Labs"), kq::Text("Rovov"), kq::Text("second.scl"));
    const TuningTable first =
        loadUserScale(kq::Text("Revozur Labs"), kq::Text("Rovov"), kq::Text("first.scl"));
    ASSERT_NE(second.pitch, first.pitch);
    ASSERT_NE(second.pitch, TuningTable().pitch);

    RodezEruvi engine;
    start(engine);
    vector(engine);
    engine.params.setFromRealValue(kq::Path("scale_file"), kq::Value("first.scl"));
    // Two loads before a vector: the handover keeps only the latest table.
    engine.loadScale();
    engine.params.setFromRealValue(kq::Path("scale_file"), kq::Value("second.scl"));
    engine.loadScale();
    vector(engine);
    EXPECT_EQ(engine.tuningTable.pitch, second.pitch);
    EXPECT_EQ(engine.tuningTable.mapped, second.mapped);

    // a missing file hands over 12-equal
    engine.params.setFromRealValue(kq::Path("scale_file"), kq::Value("missing.scl"));
    engine.loadScale();
    vector(engine);
    EXPECT_EQ(engine.tuningTable.pitch, TuningTable().pitch);
}

TEST_F(RodezEruviTest, StateRestoreRequestsResetAndRebuild)
{
    RodezEruvi engine;
    start(engine);
    vector(engine);
    std::vector<std::string> sent;
    engine.listener = [&sent](kq::Message m) { sent.push_back(m.address.toText().getText()); };
    set(engine, "osc/index/learn/source", 12.f);
    set(engine, "osc/index", 0.9f);
    // A restore must request a voice reset and a learn-map rebuild and announce a new history
    // state; the next vector then serves both and syncs the new value.
    engine.onStateRestored();
    EXPECT_TRUE(engine.voiceResetRequested.load());
    EXPECT_TRUE(engine.learnMapRebuildRequested.load());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "do/history_state"), sent.end());
    vector(engine);
    EXPECT_EQ(engine.learnMap.count(12), 1u);
    EXPECT_FLOAT_EQ(engine.audioParams.getRealValue(kq::Path("osc/index")).getFloatValue(), 0.9f);
}

TEST_F(RodezEruviTest, ListenerMessages)
{
    RodezEruvi engine;
    std::vector<kq::Message> sent;
    engine.listener = [&sent](kq::Message m) { sent.push_back(std::move(m)); };
    engine.sendUpdateHostParams();
    engine.sendUpdateCollection();
    engine.sendParam(kq::Path("out/gain"));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].address, kq::Path("do/update_host_params"));
    // The host-params update carries no value.
    EXPECT_FALSE(static_cast<bool>(sent[0].value));
    EXPECT_EQ(sent[1].address, kq::Path("do/update_collection"));
    EXPECT_EQ(sent[1].value, kq::Value("presets"));
    EXPECT_EQ(sent[2].address, kq::Path("set_param/out/gain"));
    EXPECT_EQ(sent[2].value, engine.params.getRealValue(kq::Path("out/gain")));
    for (const kq::Message& m : sent)
        EXPECT_TRUE(m.isProcessorUpdate());

    sent.clear();
    engine.broadcastParams();
    // One message per parameter, 861 in all.
    EXPECT_EQ(sent.size(), 861u);
    engine.listener = nullptr;
    engine.sendUpdateHostParams(); // no listener: nothing, no crash
}

TEST_F(RodezEruviTest, NoteFilterDropsUnmappedNotesWithoutMtsEsp)
{
    RodezEruvi engine;
    TuningTable partial;
    // Only note 61 is marked unmapped; every other entry keeps the default.
    partial.mapped[61] = false;
    engine.pitchHandover.publish(partial);
    start(engine);
    vector(engine);
    kq::NoteEvent event;
    event.type = kq::NoteEvent::kNoteOn;
    event.channel = 1;
    // Notes 60 and 255 pass, 61 is dropped, and 256 is dropped as well, which pins the top of the
    // accepted note range.
    for (const auto& [note, dropped] :
         std::vector<std::pair<int, bool>>{{60, false}, {61, true}, {255, false}, {256, true}})
    {
        event.number = static_cast<uint16_t>(note);
        EXPECT_EQ(RodezEruvi::noteFilter(&engine, event), dropped) << note;
    }
}

// The base default: clears the outputs and runs every active voice; nothing without a context.
class CountingSynth : public kq::Synth
{
public:
    // Five voices, of which `isVoiceActive` leaves out voice 2.
    CountingSynth() : kq::Synth(5) {}
    void processVoice(int voice, kq::EventVoice*, std::vector<kq::SignalVector>&,
                      std::vector<kq::SignalVector>& outputs, kq::AudioContext*) override
    {
        outputs[0][0] += 1.f;
        ran.push_back(voice);
    }
    bool isVoiceActive(int voice) const override { return voice != 2; }
    std::vector<int> ran;
};

TEST(SynthTest, DefaultProcessVectorRunsTheActiveVoices)
{
    CountingSynth synth;
    kq::AudioContext context(0, 2, 1);
    std::vector<kq::SignalVector> inputs;
    std::vector<kq::SignalVector> outputs(2, kq::SignalVector(7.f));
    // Without a context nothing runs and the outputs keep their 7s.
    synth.processVector(inputs, outputs, nullptr);
    EXPECT_EQ(outputs[1][5], 7.f); // untouched
    EXPECT_FALSE(synth.anyVoiceActive());
    // With a context the outputs are cleared, then the four active voices each add 1 to
    // `outputs[0][0]`.
    synth.processVector(inputs, outputs, &context);
    EXPECT_EQ(synth.ran, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(synth.activeVoiceCount, 4);
    EXPECT_TRUE(synth.anyVoiceActive());
    EXPECT_EQ(outputs[0][0], 4.f);
    EXPECT_EQ(outputs[1][5], 0.f);

    // the default message handling stores "set_param" values
    synth.params.addDescription(kq::Path("a/b"),
                                kq::makeValueTree({{"range", kq::Value({0.f, 10.f})}}));
    // A `set_param` message stores 4; a `do` message to the same path is ignored.
    synth.handleMessage(kq::Message(kq::Path("set_param/a/b"), kq::Value(4.f)));
    synth.handleMessage(kq::Message(kq::Path("do/a/b"), kq::Value(9.f)));
    EXPECT_EQ(synth.params.getRealValue(kq::Path("a/b")), kq::Value(4.f));
}

TEST(PublishedSignalTreeTest, AddReplacesAndDeletes)
{
    kq::PublishedSignalTree tree;
    // A second add at the same path replaces the first monitor.
    tree.add(kq::Path("a/b"), std::make_unique<kq::SignalMonitor>(1, 1, 1, 0));
    tree.add(kq::Path("a/b"), std::make_unique<kq::SignalMonitor>(64, 1, 2, 0));
    ASSERT_NE(tree.find(kq::Path("a/b")), nullptr);
    EXPECT_EQ(tree.find(kq::Path("a/b"))->channels(), 2);
    EXPECT_EQ(tree.find(kq::Path("a")), nullptr); // a node without a monitor
    EXPECT_EQ(tree.find(kq::Path("x")), nullptr);
    // Adding at the root path stores nothing, and indexing a new path creates an empty node that
    // holds no monitor.
    tree.add(kq::Path(), std::make_unique<kq::SignalMonitor>(1, 1, 1, 0));
    EXPECT_EQ(tree.find(kq::Path()), nullptr); // nothing stored at the root
    EXPECT_EQ(tree[kq::Path("c")], nullptr);   // created empty
}

} // namespace
