// Old patches loaded through the engine: as preset files and pasted from the
// clipboard, they set the sound parameters and the patcher matrix as the
// upgrade says, reach the audio side, and a refused patch changes nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/params/ParameterGroups.h"
#include "synth/patches/OldPatchUpgrade.h"
#include "synth/patches/OldXmlPatchReader.h"
#include "synth/engine/RodezEruvi.h"
#include "synth/engine/UndoHistory.h"
#include "tests/support/EngineRig.h"
#include "tests/support/EngineStateFixture.h"
#include "tests/support/SynthTestData.h"

namespace
{

using kq::Path;
using kq::Text;
using kq::Value;

// Single-bit mask. i must be in 0..63, or the shift is undefined.
constexpr uint64_t bit(int i)
{
    return uint64_t{1} << i;
}

// Rebuilds the matrix words from the blob, with byte b of word w going to bits 8b to 8b+7
// (little-endian). A blob of the wrong size fails the test and returns all-zero words, so the
// caller's comparison fails as well.
PatcherMatrixWords wordsOf(const Value& blob)
{
    PatcherMatrixWords words{};
    EXPECT_EQ(blob.getBlobSize(), 512u);
    if (blob.getBlobSize() != 512u) return words;
    for (size_t w = 0; w < words.size(); ++w)
        for (size_t b = 0; b < 8; ++b)
            words[w] |= uint64_t{blob.getBlobData()[w * 8 + b]} << (8 * b);
    return words;
}

class OldPatchLoadTest : public kq::test::EngineStateFixture
{
protected:
    // Writes the preset below presetsFolder with ".kqpreset" appended. The name may include a
    // subfolder: "Old/Bell" becomes Old/Bell.kqpreset, and the Old folder is created first.
    void writePreset(const std::string& name, const std::string& content)
    {
        const std::filesystem::path path = presetsFolder() / (name + ".kqpreset");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // The processor-state values of an engine, for comparing before and after.
    static std::vector<std::pair<std::string, Value>> soundOf(const RodezEruvi& engine)
    {
        std::vector<std::pair<std::string, Value>> sound;
        for (const Path& p : kq::paramsInGroup(engine.params, kq::kProcessorStateGroup))
            sound.emplace_back(kq::pathText(p).toString(), engine.params.getRealValue(p));
        return sound;
    }

    static void expectNear(const RodezEruvi& engine, const char* path, float expected)
    {
        const Value& v = engine.params.getRealValue(Path(path));
        EXPECT_NEAR(v.getFloatValue(), expected, 1e-5f) << path;
    }

    // Read from the shared test data for each test object, so every test starts from the
    // unmodified fixture text.
    const std::string finalLayout = kq::test::readSynthTestData("oldpatch/final-layout-v66304.xml");
    const std::string earlyLayout = kq::test::readSynthTestData("oldpatch/early-layout-v65792.xml");
    const std::string oldJson = kq::test::readSynthTestData("oldpatch/old-json.kqpreset");
};

TEST_F(OldPatchLoadTest, OldXmlPresetLoadsUpgraded)
{
    writePreset("Old/Bell", finalLayout);
    auto engine = makeEngine();
    // The preset is loaded by setting current_patch to its name without the extension.
    setParam(*engine, "current_patch", Value("Old/Bell"));

    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("Old/Bell"));
    expectNear(*engine, "osc/index", 0.35f);
    expectNear(*engine, "osc/pitch", 110.f);
    expectNear(*engine, "env1/release", 60.f);
    expectNear(*engine, "env1/attack", 0.0002f);
    expectNear(*engine, "env2/repeat", 0.9f);
    expectNear(*engine, "env2/repeat_p", 0.5f);
    expectNear(*engine, "env2/decay", 0.3f);
    expectNear(*engine, "delay/frequency", 220.f);
    expectNear(*engine, "out/gain", -6.f);
    expectNear(*engine, "seq/value3", 0.25f);
    EXPECT_EQ(real(*engine, "scale_file"), Value("Tom & Jerry.scl"));
    // Words not listed are zero, so this also requires every other word to be empty.
    EXPECT_EQ(wordsOf(real(*engine, "patcher_matrix")),
              (PatcherMatrixWords{bit(1) | bit(43), bit(0) | bit(14), 0, 0, 0, 0, 0, 0, bit(6), 0,
                                  0, 0, 0, 0, bit(9)}));
    // The whole load must form a single undo step and send a single host-parameter update, not one
    // per changed value.
    EXPECT_EQ(engine->undoHistory->size(), 1u) << "one undo step for the whole load";
    EXPECT_EQ(sentTo("do/update_host_params").size(), 1u);
}

TEST_F(OldPatchLoadTest, OldJsonPresetLoadsUpgraded)
{
    writePreset("json", oldJson);
    auto engine = makeEngine();
    setParam(*engine, "current_patch", Value("json"));
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("json"));
    expectNear(*engine, "osc/index", 0.5f);
    expectNear(*engine, "seq/host", 1.f);
    expectNear(*engine, "lfo/level_p", -1.f);
    EXPECT_EQ(real(*engine, "scale_file"), Value("mine.SCL.scl"));
    EXPECT_EQ(wordsOf(real(*engine, "patcher_matrix")),
              (PatcherMatrixWords{bit(5), bit(6) | bit(14), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  bit(9)}));
}

TEST_F(OldPatchLoadTest, PastedOldPatchReachesTheAudioSide)
{
    kq::test::EngineRig rig;
    clipboard.setText(earlyLayout);
    command(*rig.engine, "paste_from_clipboard");

    // Word by word as the upgrade gives it (see the early-layout upgrade test).
    const PatcherMatrixWords expected{
        bit(1) | bit(3), bit(6) | bit(43), 0, 0, 0, 0, 0, 0,
        bit(22),         bit(14),          0, 0, 0, 0, 0, bit(5) | bit(16)};
    EXPECT_EQ(wordsOf(real(*rig.engine, "patcher_matrix")), expected);
    expectNear(*rig.engine, "env2/sustain", 1.f);
    expectNear(*rig.engine, "env2/repeat", 0.f);
    expectNear(*rig.engine, "env2/xvel", 0.f);
    EXPECT_EQ(real(*rig.engine, "scale_file"), Value("19.scl"));

    // syncParams and one rendered block move the values to the audio side. The row masks and
    // audioParams checked below are the audio-side copies.
    rig.engine->syncParams();
    rig.noteOn(60);
    rig.render(256);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(rig.engine->patcherRowMasks[w], expected[static_cast<size_t>(w)]) << "word " << w;
    EXPECT_NEAR(rig.engine->audioParams.getRealValue(Path("env2/sustain")).getFloatValue(), 1.f,
                1e-6f);
}

TEST_F(OldPatchLoadTest, RefusedOldPatchLeavesTheSoundAlone)
{
    // Malformed or out-of-range inputs in both XML and JSON form. Each must be refused without
    // touching anything.
    const std::string refused[] = {
        "<Rovov osc_index=\"9\"",                       // unclosed tag
        "<Rovov osc_index=\"9\" env1_attack=\"1e39\">", // beyond a float
        "<Rovov osc_index=9>",                          // unquoted value
        "{\"app_version\": 1, \"patcher_matrix\": {\"data\": [1e39]}, \"osc_index\": 9}",
        "{\"app_version\": 1, \"patcher_matrix\": {\"data\": [1]}, \"osc_index\": 1e999}",
    };
    for (const std::string& text : refused)
    {
        // A fresh engine for each input, so an effect of one refusal cannot hide or cause a
        // difference in the next.
        auto engine = makeEngine();
        // osc/index is set to 2 first, so the 9 in a refused patch would show up as a change. This
        // expectation also relies on a direct setFromRealValue adding no undo step.
        engine->params.setFromRealValue(Path("osc/index"), Value(2.f));
        const auto before = soundOf(*engine);
        const Value patchBefore = real(*engine, "current_patch");

        clipboard.setText(text);
        command(*engine, "paste_from_clipboard");
        // The same text is then tried as a preset file on the same engine, so both routes must
        // refuse it.
        writePreset("refused", text);
        setParam(*engine, "current_patch", Value("refused"));

        EXPECT_EQ(soundOf(*engine), before) << text;
        EXPECT_EQ(real(*engine, "current_patch"), patchBefore) << text;
        EXPECT_EQ(engine->undoHistory->size(), 0u) << text;
    }
}

} // namespace
