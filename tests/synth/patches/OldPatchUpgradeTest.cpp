/*
 * Tests the conversion of old patches, read from an XML start tag or from an old JSON tree, into
 * the current property tree. Values are renamed, limited, rounded or derived, envelope-modulation
 * amounts are recomputed on a log scale, and the old 31-row matrix is packed into 64-bit words
 * stored as a 512-byte blob. wordsOf unpacks that blob, makeWords builds the expected words, and
 * expectValues checks lists of path/value pairs. Fixture tests cover whole patches of each old
 * form and version, and table tests cover recognition, edge cases, matrix packing and the amount
 * formula.
 */
#include "synth/patches/OldPatchUpgrade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/params/ParameterGroups.h"
#include "core/values/ValueTreeJSON.h"
#include "synth/patches/OldXmlPatchReader.h"
#include "synth/params/ParameterList.h"
#include "synth/engine/PatcherRouting.h"
#include "tests/support/SynthTestData.h"
#include "tests/support/ValuePrinting.h"

namespace
{

// Unpacks the "patcher_matrix" blob of the upgraded tree into words; 512 bytes hold 64 words of 8
// bytes each.
PatcherMatrixWords wordsOf(const kq::PropertyTree& upgraded)
{
    PatcherMatrixWords words{};
    const kq::Value& blob = upgraded.valueAt("patcher_matrix");
    EXPECT_EQ(blob.getType(), kq::Value::kBlob);
    EXPECT_EQ(blob.getBlobSize(), 512u);
    // A missing or wrong-sized blob has already failed the test; returning all-zero words keeps
    // the loop below from reading past the blob's data.
    if (blob.getBlobSize() != 512u) return words;
    // Little-endian: byte w*8+b supplies bits 8b to 8b+7 of word w, so bytes 01 00 00 00 00 00 00
    // 00 give word value 1. Widening to uint64_t before the shift keeps shifts of up to 56 from
    // overflowing.
    for (size_t w = 0; w < words.size(); ++w)
        for (size_t b = 0; b < 8; ++b)
            words[w] |= uint64_t{blob.getBlobData()[w * 8 + b]} << (8 * b);
    return words;
}

// Single-bit mask; the 64-bit type lets inputs above 31, such as 43, be shifted without overflow.
constexpr uint64_t bit(int i)
{
    return uint64_t{1} << i;
}

// Words not listed stay zero; a repeated index keeps the last mask given for it.
PatcherMatrixWords makeWords(std::initializer_list<std::pair<int, uint64_t>> words)
{
    PatcherMatrixWords w{};
    for (const auto& [index, mask] : words)
        w[static_cast<size_t>(index)] = mask;
    return w;
}

// One expectation: a path of the upgraded tree and its value; an empty kq::Value expects the path
// to hold no value.
struct Expected
{
    const char* path;
    kq::Value value;
};

// Checks every expectation and tags each failure with the label and the path, so one table of
// cases reports exactly which entry differs.
void expectValues(const kq::PropertyTree& tree, const std::vector<Expected>& expected,
                  const char* label)
{
    for (const Expected& e : expected)
    {
        const kq::Value& got = tree.valueAt(e.path);
        // Floats match within 1e-5 because the expected amounts are recomputed with std::log.
        // Every other pairing, including a float against a missing value, needs exact equality, so
        // an absent or mistyped value still fails.
        if (e.value.getType() == kq::Value::kFloat && got.getType() == kq::Value::kFloat)
            EXPECT_NEAR(got.getFloatValue(), e.value.getFloatValue(), 1e-5f)
                << label << ": " << e.path;
        else
            EXPECT_EQ(got, e.value) << label << ": " << e.path;
    }
}

// Reads a fixture, parses its start tag and upgrades it; text the reader refuses gives an empty
// tree, and its upgrade is an empty tree too.
kq::PropertyTree upgradeXmlFixture(const char* name)
{
    const std::string text = kq::test::readSynthTestData(name);
    return upgradeOldPatch(readOldXMLPatch(text.c_str()));
}

// ln(300000), the range of the current envelope-time modulation.
const float kLnRange = std::log(300000.f);

// ---- whole patches of each old form and version ----

TEST(OldPatchUpgrade, FinalLayoutXmlPatch)
{
    // Version 66304 equals kOldPatcherLayoutVersion, so this fixture's matrix is read with the
    // final index maps.
    const kq::PropertyTree p = upgradeXmlFixture("oldpatch/final-layout-v66304.xml");
    expectValues(
        p,
        {
            {"scale_file", kq::Value("Tom & Jerry.scl")},
            {"osc/pitch", kq::Value(110.f)},
            {"osc/index", kq::Value(0.35f)},
            {"osc/ratio", kq::Value(2.f)},
            {"osc/pitch_lin_p", kq::Value(0.f)}, // 4 < 5
            {"osc/waveshape", kq::Value("sharp")},
            {"filter/cutoff", kq::Value(1200.f)},
            {"env1/attack", kq::Value(0.0002f)}, // 0 raised
            {"env1/decay", kq::Value(2.5f)},
            {"env1/sustain", kq::Value(0.25f)},
            {"env1/release", kq::Value(60.f)}, // 75 lowered
            // env1/attack_p: m 0.5, t 0.0002, input 9 driven from word 14 (depth 2):
            // ln((2 * 0.5 + 0.0002) / 0.0002) / (2 ln 300000) = ln 5001 / 25.2231 = 0.337682
            {"env1/attack_p", kq::Value(std::log(5001.f) / (2.f * kLnRange))},
            // env1/decay_p: m -1, t 2.5, depth 1: ln(1.5 / 2.5) / ln 300000 = -0.040504
            {"env1/decay_p", kq::Value(std::log(1.5f / 2.5f) / kLnRange)},
            {"env1/trig_select", kq::Value(2.f)},
            {"env1/xvel", kq::Value(0.f)},  // pulse-triggered
            {"env1/level", kq::Value(1.f)}, // old default
            {"env2/attack", kq::Value(0.02f)},
            {"env2/attack_p", kq::Value(0.f)}, // 0 stays 0
            {"env2/sustain", kq::Value(0.f)},
            {"env2/release", kq::Value(0.3f)},
            {"env2/decay", kq::Value(0.3f)},    // from the release
            {"env2/repeat", kq::Value(0.9f)},   // survives: sustain off, above the threshold
            {"env2/repeat_p", kq::Value(0.5f)}, // 4.8906798 / log2(880)
            {"env2/xenv1", kq::Value(1.f)},     // 2 > 1.5
            {"env2/xvel", kq::Value(0.f)},      // old default
            {"input/voices", kq::Value(6.f)},   // 5.5 rounded away from zero
            {"input/glide", kq::Value(0.01f)},
            {"seq/host", kq::Value(0.f)}, // the old default of seq_host wins over seq_local
            {"seq/trig", kq::Value(1.f)}, // from seq_retrig
            {"seq/value3", kq::Value(0.25f)},
            {"seq/value4", kq::Value(0.f)},
            {"seq/pulse5", kq::Value(1.f)},
            {"seq/pulse_tie7", kq::Value(1.f)},
            {"lfo/level_p", kq::Value(1.f)}, // 3 limited
            {"delay/frequency", kq::Value(220.f)},
            {"delay/wet_out", kq::Value(2.f)},
            {"out/pan_x", kq::Value(-0.5f)},
            {"filter/out", kq::Value(0.7f)},
            {"master/tune", kq::Value(440.f)},
            {"delay/rovov1_compat", kq::Value(1.f)},
            {"out/reverb_size", kq::Value(0.5f)},
            {"out/gain", kq::Value(-6.f)},
        },
        "final layout");
    // Names the upgrade must drop: preset and editor settings, the version, values consumed by a
    // conversion such as seq_local, and unknown names in both their underscore and slash forms.
    for (const char* gone : {"unknown_thing", "unknown/thing", "presetName", "editor_width",
                             "app_version", "seq_local", "key_mod_mpe_x", "seq/local"})
        EXPECT_FALSE(p.valueAt(gone)) << gone;

    // Column 0 -> word 0: rows 0 and 30 -> inputs 1 and 43. Column 12 -> word 14:
    // row 5 -> input 9. Triggers: envelope 1 from the pulse (word 8, bit 6), envelope
    // 2 from the gate (word 1, bit 14), the sequencer trigger (word 1, bit 0).
    EXPECT_EQ(wordsOf(p),
              makeWords({{0, bit(1) | bit(43)}, {1, bit(0) | bit(14)}, {8, bit(6)}, {14, bit(9)}}));
}

// Version 65792 is below the layout version, so its matrix strings are read with the early maps;
// word 1 keeps bit 6 because envelope 1 stays gate-triggered.
TEST(OldPatchUpgrade, EarlyLayoutXmlPatch)
{
    const kq::PropertyTree p = upgradeXmlFixture("oldpatch/early-layout-v65792.xml");
    expectValues(p,
                 {
                     {"scale_file", kq::Value("19.scl")},
                     {"env1/attack", kq::Value(0.5f)},
                     {"env1/attack_p", kq::Value(0.f)},
                     {"env2/sustain", kq::Value(1.f)},
                     {"env2/repeat", kq::Value(0.f)}, // no repeat with the sustain on
                     {"env2/repeat_p", kq::Value(0.f)},
                     {"env2/decay", kq::Value(0.01f)},
                     {"env2/xvel", kq::Value(0.f)},
                     {"env1/xvel", kq::Value(1.f)},
                     {"osc/pitch_lin_p", kq::Value(7.f)},
                     {"seq/trig", kq::Value(0.f)},
                 },
                 "early layout");
    // Cells (row, column) of the old matrix, read with the early maps: (0,0) (2,0)
    // -> word 0 inputs 1, 3; (30,1) -> word 1 input 43; (11,7) -> word 8 input 22;
    // (4,13) (8,13) -> word 15 inputs 5, 16. Triggers: envelope 1 from the gate,
    // envelope 2 from the pulse (word 9, bit 14).
    EXPECT_EQ(wordsOf(p), makeWords({{0, bit(1) | bit(3)},
                                     {1, bit(6) | bit(43)},
                                     {8, bit(22)},
                                     {9, bit(14)},
                                     {15, bit(5) | bit(16)}}));
}

// With no pluginVersion the version reads as 0, which also selects the early maps. Word 1, bits 6
// and 14, holds the gate triggers of both envelopes.
TEST(OldPatchUpgrade, UnversionedXmlPatch)
{
    const kq::PropertyTree p = upgradeXmlFixture("oldpatch/unversioned.xml");
    EXPECT_EQ(p.valueAt("osc/index"), kq::Value(1.f));
    // (row 2, column 7) -> word 8, input 3 ("seq/offset_p").
    EXPECT_EQ(wordsOf(p), makeWords({{1, bit(6) | bit(14)}, {8, bit(3)}}));
}

TEST(OldPatchUpgrade, OldJsonPatch)
{
    const std::string text = kq::test::readSynthTestData("oldpatch/old-json.kqpreset");
    const kq::PropertyTree old = kq::JSONToValueTree(kq::textToJSON(kq::Text(text.c_str())));
    // An ASSERT, so the upgrade is never checked against a tree the recogniser would not treat as
    // an old JSON patch.
    ASSERT_TRUE(isOldJSONPatch(old));
    const kq::PropertyTree p = upgradeOldPatch(old);
    expectValues(p,
                 {
                     {"osc/index", kq::Value(0.5f)},
                     {"osc/pitch_lin_p", kq::Value(6.f)},
                     {"seq/host", kq::Value(1.f)}, // seq_local 0 without seq_host
                     {"scale_file", kq::Value("mine.SCL.scl")},
                     {"input/voices", kq::Value(3.f)},
                     {"lfo/level_p", kq::Value(-1.f)},
                     {"env1/attack", kq::Value(1.f)},
                     // m 0.3, t 1, input 9 driven from word 15 (depth 2):
                     // ln(1.6) / (2 ln 300000) = 0.018634
                     {"env1/attack_p", kq::Value(std::log(1.6f) / (2.f * kLnRange))},
                     {"env1/release", kq::Value(0.5f)}, // defaults of values the patch lacks
                     {"env2/attack", kq::Value(0.001f)},
                     {"env2/release", kq::Value(0.01f)},
                     {"env2/decay", kq::Value(0.01f)},
                     {"env2/repeat", kq::Value(0.f)}, // at the threshold, not above it
                     {"env2/repeat_p", kq::Value(0.f)},
                     {"env2/sustain", kq::Value(0.f)}, // a text reads 0
                     {"env2/xenv1", kq::Value(0.f)},
                     {"seq/trig", kq::Value(0.f)},
                     {"seq/value12", kq::Value(0.75f)},
                 },
                 "old JSON");
    // Values absent from the current parameters, such as filter/cutoff here, and names that only
    // resemble step values are dropped.
    for (const char* gone : {"filter/cutoff", "current_patch", "seq/valuable", "app_version"})
        EXPECT_FALSE(p.valueAt(gone)) << gone;
    // A 94-value matrix: (0,0) holds 0.5 (not connected), (3,14) is an unused
    // column, (4,0) -> word 0 input 5, (5,13) -> word 15 input 9.
    EXPECT_EQ(wordsOf(p), makeWords({{0, bit(5)}, {1, bit(6) | bit(14)}, {15, bit(9)}}));
}

// ---- tables and structure ----

TEST(OldPatchUpgrade, RecognisesOldJsonPatches)
{
    // 496 floats is the old matrix of 31 rows of 16 entries. The cases show that recognition needs
    // a numeric app_version and a float array at patcher_matrix/data of any length, even empty.
    const kq::Value matrix(std::vector<float>(496, 0.f));
    struct Case
    {
        const char* label;
        kq::PropertyTree tree;
        bool old;
    };
    const Case cases[] = {
        {"version and matrix",
         kq::makeValueTree({{"app_version", 1.f}, {"patcher_matrix/data", matrix}}), true},
        {"empty matrix array",
         kq::makeValueTree(
             {{"app_version", 1.f}, {"patcher_matrix/data", kq::Value(std::vector<float>{})}}),
         true},
        {"version as text",
         kq::makeValueTree({{"app_version", "1.0"}, {"patcher_matrix/data", matrix}}), false},
        {"no matrix", kq::makeValueTree({{"app_version", 1.f}}), false},
        {"current matrix blob",
         kq::makeValueTree({{"app_version", 1.f}, {"patcher_matrix", "!BLOB!AAAA"}}), false},
        {"matrix as a float",
         kq::makeValueTree({{"app_version", 1.f}, {"patcher_matrix/data", 1.f}}), false},
        {"current patch", kq::makeValueTree({{"osc/index", 1.f}}), false},
    };
    // Each case's label names it in a failure.
    for (const Case& c : cases)
        EXPECT_EQ(isOldJSONPatch(c.tree), c.old) << c.label;
}

// Each case upgrades a small old tree and checks only its listed paths, so one rule is tested per
// case.
TEST(OldPatchUpgrade, EdgeCases)
{
    // The smallest float above the repeat threshold; together with the case at the threshold it
    // shows that a repeat survives only when strictly greater.
    const float justAbove = std::nextafter(0.43011722f, 1.f);
    // Any infinite float in the old tree makes the upgrade return no patch. Even under an unknown
    // name this removes out/gain, which is otherwise always written.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* label;
        kq::PropertyTree old;
        std::vector<Expected> expected;
    };
    // Rules these cases fix: ".scl" is appended unless the name ends exactly in ".scl", and an
    // empty name gives "12-equal.scl". A sustain counts as on only above 0.5, and a sustained
    // envelope loses its repeat. Repeat modulation is limited to [-1, 1], times to [0.0002, 60]
    // inclusive. Voices round half away from zero. seq_local above 0.5 means the local sequencer,
    // a present seq_host wins, and a text seq_local writes nothing. Linear pitch modulation below
    // 5 becomes 0, and xenv1 is 1 only above 1.5. Text values pass through unchanged.
    const Case cases[] = {
        {"scale name without extension",
         kq::makeValueTree({{"key_scale", "mine"}}),
         {{"scale_file", kq::Value("mine.scl")}}},
        {"scale name with extension",
         kq::makeValueTree({{"key_scale", "mine.scl"}}),
         {{"scale_file", kq::Value("mine.scl")}}},
        {"extension compared exactly",
         kq::makeValueTree({{"key_scale", "mine.SCL"}}),
         {{"scale_file", kq::Value("mine.SCL.scl")}}},
        {"short scale name",
         kq::makeValueTree({{"key_scale", "cl"}}),
         {{"scale_file", kq::Value("cl.scl")}}},
        {"empty scale name",
         kq::makeValueTree({{"key_scale", ""}}),
         {{"scale_file", kq::Value("12-equal.scl")}}},
        {"sustained envelope does not repeat",
         kq::makeValueTree({{"env2_sustain", 1.f}, {"env2_repeat", 0.9f}, {"env2_repeat_p", 3.f}}),
         {{"env2/sustain", kq::Value(1.f)},
          {"env2/repeat", kq::Value(0.f)},
          {"env2/repeat_p", kq::Value(0.f)}}},
        {"repeat at the threshold",
         kq::makeValueTree({{"env2_repeat", 0.43011722f}}),
         {{"env2/repeat", kq::Value(0.f)}, {"env2/repeat_p", kq::Value(0.f)}}},
        {"repeat just above the threshold",
         kq::makeValueTree({{"env2_repeat", justAbove}}),
         {{"env2/repeat", kq::Value(justAbove)},
          {"env2/repeat_p", kq::Value(1.f / std::log2(880.f))}}},
        {"repeat modulation limited",
         kq::makeValueTree({{"env2_repeat", 0.9f}, {"env2_repeat_p", -50.f}}),
         {{"env2/repeat_p", kq::Value(-1.f)}}},
        {"sustain 0.5 is off",
         kq::makeValueTree({{"env2_sustain", 0.5f}}),
         {{"env2/sustain", kq::Value(0.f)}}},
        {"zero amount is left alone",
         kq::makeValueTree({{"env1_attack_p", 0.f}, {"env1_attack", 3.f}}),
         {{"env1/attack_p", kq::Value(0.f)}}},
        // ln((0.5 + 0.0002) / 0.0002) / ln 300000 = ln 2501 / 12.6115 = 0.620
        {"amount with a zero time",
         kq::makeValueTree({{"env1_attack_p", 0.5f}, {"env1_attack", 0.f}}),
         {{"env1/attack", kq::Value(0.0002f)},
          {"env1/attack_p", kq::Value(std::log(2501.f) / kLnRange)}}},
        // Without a time the default 0.001 s applies: ln(0.002 / 0.001) / ln 300000.
        {"amount without a time",
         kq::makeValueTree({{"env1_attack_p", 0.001f}}),
         {{"env1/attack_p", kq::Value(std::log(2.f) / kLnRange)}}},
        // A text time counts as 1 s: ln(1.5) / ln 300000.
        {"amount with a text time",
         kq::makeValueTree({{"env1_decay_p", 0.5f}, {"env1_decay", "slow"}}),
         {{"env1/decay_p", kq::Value(std::log(1.5f) / kLnRange)},
          {"env1/decay", kq::Value("slow")}}},
        {"limits are inclusive",
         kq::makeValueTree(
             {{"env1_release", 60.f}, {"env1_attack", 0.0002f}, {"lfo_level_p", 1.f}}),
         {{"env1/release", kq::Value(60.f)},
          {"env1/attack", kq::Value(0.0002f)},
          {"lfo/level_p", kq::Value(1.f)}}},
        {"voices halves away from zero",
         kq::makeValueTree({{"key_voices", -2.5f}}),
         {{"input/voices", kq::Value(-3.f)}}},
        {"voices rounded down",
         kq::makeValueTree({{"key_voices", 2.4f}}),
         {{"input/voices", kq::Value(2.f)}}},
        {"voices as text untouched",
         kq::makeValueTree({{"key_voices", "four"}}),
         {{"input/voices", kq::Value("four")}}},
        {"local sequencer",
         kq::makeValueTree({{"seq_local", 1.f}}),
         {{"seq/host", kq::Value(0.f)}}},
        {"host sequencer",
         kq::makeValueTree({{"seq_local", 0.5f}}),
         {{"seq/host", kq::Value(1.f)}}},
        {"seq_host wins",
         kq::makeValueTree({{"seq_local", 0.f}, {"seq_host", 0.f}}),
         {{"seq/host", kq::Value(0.f)}}},
        {"seq_local as text",
         kq::makeValueTree({{"seq_local", "yes"}}),
         {{"seq/host", kq::Value()}}},
        {"linear pitch modulation below 5",
         kq::makeValueTree({{"osc_pitch_lin_p", 4.99f}}),
         {{"osc/pitch_lin_p", kq::Value(0.f)}}},
        {"linear pitch modulation of 5",
         kq::makeValueTree({{"osc_pitch_lin_p", 5.f}}),
         {{"osc/pitch_lin_p", kq::Value(5.f)}}},
        {"xenv1 1.5", kq::makeValueTree({{"env2_xenv1", 1.5f}}), {{"env2/xenv1", kq::Value(0.f)}}},
        {"xenv1 1.6", kq::makeValueTree({{"env2_xenv1", 1.6f}}), {{"env2/xenv1", kq::Value(1.f)}}},
        {"sequencer trigger as text",
         kq::makeValueTree({{"seq_trig", "1"}}),
         {{"seq/trig", kq::Value(0.f)}}},
        {"two-element paths are never copied",
         kq::makeValueTree(
             {{"osc/index", 3.f}, {"osc_index/x", 3.f}, {"patcher_matrix/data", kq::Value({1.f})}}),
         {{"osc/index", kq::Value()}, {"patcher_matrix/data", kq::Value()}}},
        {"step values and pulses",
         kq::makeValueTree({{"seq_value", 1.f},
                            {"seq_valu", 2.f},
                            {"seq_pulse_accent3", 1.f},
                            {"seq_values", 4.f}}),
         {{"seq/value", kq::Value(1.f)},
          {"seq/valu", kq::Value()},
          {"seq/pulse_accent3", kq::Value(1.f)},
          {"seq/values", kq::Value(4.f)}}},
        {"only unknown names",
         kq::makeValueTree({{"no_such_setting", 1.f}}),
         {{"env1/attack", kq::Value(0.001f)},
          {"env1/release", kq::Value(0.5f)},
          {"env2/attack", kq::Value(0.001f)},
          {"env2/release", kq::Value(0.01f)},
          {"env2/decay", kq::Value(0.01f)},
          {"env2/repeat", kq::Value(0.f)},
          {"env2/repeat_p", kq::Value(0.f)},
          {"env2/sustain", kq::Value(0.f)},
          {"env2/xenv1", kq::Value(0.f)},
          {"seq/trig", kq::Value(0.f)},
          {"out/gain", kq::Value(-6.f)},
          {"no_such_setting", kq::Value()}}},
        {"infinite value in an unknown name is still refused",
         kq::makeValueTree({{"no_such_setting", inf}}),
         {{"out/gain", kq::Value()}}},
        {"infinite time refuses the patch",
         kq::makeValueTree({{"env1_attack", inf}, {"osc_index", 1.f}}),
         {{"osc/index", kq::Value()}, {"patcher_matrix", kq::Value()}}},
        {"infinite matrix entry refuses the patch",
         kq::makeValueTree({{"osc_index", 1.f}, {"patcher_matrix/data", kq::Value({0.f, -inf})}}),
         {{"osc/index", kq::Value()}}},
    };
    // Every case goes through the full upgrade.
    for (const Case& c : cases)
        expectValues(upgradeOldPatch(c.old), c.expected, c.label);
}

// A tree without values gives no patch, so an empty upgrade result can be used as a "nothing to
// apply" signal.
TEST(OldPatchUpgrade, TreeWithoutValuesIsNoPatch)
{
    EXPECT_TRUE(upgradeOldPatch(kq::PropertyTree()).children().empty());
    // The upgrade of a refused XML text is no patch either, so nothing gets applied.
    EXPECT_TRUE(upgradeOldPatch(readOldXMLPatch("<Rovov osc_index=\"1\"")).children().empty());
}

// A bare tag yields only the XML defaults, whose matrix strings connect nothing; the words hold
// just the gate triggers of both envelopes, in word 1, bits 6 and 14.
TEST(OldPatchUpgrade, BareXmlTagHasOnlyTheGateTriggers)
{
    const kq::PropertyTree p = upgradeOldPatch(readOldXMLPatch("<Rovov>"));
    EXPECT_EQ(wordsOf(p), makeWords({{1, bit(6) | bit(14)}}));
    // The comparison is strictly greater, so this default below the threshold loses its repeat.
    EXPECT_EQ(p.valueAt("env2/repeat"), kq::Value(0.f))
        << "old default 0.4296875 is below the threshold";
    EXPECT_EQ(p.valueAt("env2/repeat_p"), kq::Value(0.f));
    EXPECT_EQ(p.valueAt("filter/mix"), kq::Value(-1.f));
    EXPECT_EQ(p.valueAt("seq/host"), kq::Value(0.f));
}

// Checks that every upgraded path names a known parameter and that none of them is filtered out as
// non-persistent.
TEST(OldPatchUpgrade, RenamedValuesLandOnPersistentParameters)
{
    // Every old name has an XML default, so the bare tag exercises all 94 renames.
    const kq::PropertyTree p = upgradeOldPatch(readOldXMLPatch("<Rovov scaleName=\"x\">"));
    kq::ParameterTree params;
    // Parameter descriptions are keyed by their own "name" text, so findDescription below resolves
    // upgraded paths against the current parameter names.
    for (const auto& d : makeParameterDescriptions())
        params.addDescription(kq::Path(d->textAt(kq::Path("name"))), *d);
    // A set, so the count below counts distinct paths.
    std::set<std::string> paths;
    for (auto it = p.begin(); it != p.end(); ++it)
    {
        const kq::Path path = it.getCurrentPath();
        paths.insert(kq::pathText(path).toString());
        const kq::ParameterDescription* description = params.findDescription(path);
        EXPECT_NE(description, nullptr) << kq::pathText(path).getText();
    }
    // 94 renamed names, 32 step values and pulses, "scale_file", and "env2/decay",
    // "delay/rovov1_compat", "out/reverb_size", "out/gain", "patcher_matrix".
    EXPECT_EQ(paths.size(), 94u + 32u + 1u + 5u);
    // filterPersistentValues must keep every upgraded value; any value dropped here would be lost
    // when a patch is saved.
    size_t persistent = 0;
    const kq::PropertyTree kept = kq::filterPersistentValues(params, p);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        ++persistent;
    EXPECT_EQ(persistent, paths.size());
}

// For each old row, the input of its amount parameter is looked up in PatcherInputTable and
// compared with kOldPatcherRowInputs. A name missing from the table leaves -1 and fails; with
// duplicate names, the last matching row wins.
TEST(OldPatchUpgrade, OldRowsFeedTheAmountInputsOfTheirParameters)
{
    // The old destinations in row order, by the name of their current amount parameter.
    const char* const kRowParams[kOldPatcherRows] = {
        "seq/rate_p",       "seq/steps_p",       "seq/offset_p",    "lfo/level_p",
        "lfo/freq_p",       "env1/attack_p",     "env1/decay_p",    "env1/release_p",
        "env2/repeat_p",    "env2/delay_p",      "env2/attack_p",   "osc/noise_p",
        "osc/ratio_p",      "osc/offset_p",      "osc/index_p",     "osc/timbre_p",
        "osc/pitch_exp_p",  "osc/pitch_lin_p",   "osc/waveshape_p", "gate/level_p",
        "delay/input_p",    "delay/peakfreq_p",  "delay/drive_p",   "delay/peakres_p",
        "delay/feedback_p", "delay/frequency_p", "filter/cutoff_p", "filter/mix_p",
        "filter/q_p",       "out/reverb_p",      "out/pan_x_p"};
    for (int r = 0; r < kOldPatcherRows; ++r)
    {
        int input = -1;
        for (const PatcherInputInfo& row : PatcherInputTable)
            if (std::strcmp(row.amountPath, kRowParams[r]) == 0) input = row.input;
        EXPECT_EQ(kOldPatcherRowInputs[static_cast<size_t>(r)], input) << kRowParams[r];
    }
    // The 14 old columns land on words 0 to 15, skipping words 7 and 13.
    const std::array<int, 14> words = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14, 15};
    EXPECT_EQ(kOldPatcherColumnWords, words);
}

// Connecting every row in every old column must set all row-input bits in each of the 14 column
// words and nothing elsewhere. Entries are row-major at r*16+c, so entries 14 and 15 of each row
// stay unset.
TEST(OldPatchUpgrade, MatrixConversion)
{
    std::vector<float> m(kOldPatcherValues, 0.f);
    for (int r = 0; r < kOldPatcherRows; ++r)
        for (int c = 0; c < kOldPatcherColumns; ++c)
            m[static_cast<size_t>(r * 16 + c)] = 1.f;
    PatcherMatrixWords all{};
    oldPatcherMatrixToMasks(m.data(), m.size(), all);
    uint64_t rowBits = 0;
    for (int input : kOldPatcherRowInputs)
        rowBits |= bit(input);
    for (int w = 0; w < 64; ++w)
    {
        // Words fed by an old column: below 16, except 7 and 13.
        const bool fed = w < 16 && w != 7 && w != 13;
        EXPECT_EQ(all[static_cast<size_t>(w)], fed ? rowBits : 0u) << "word " << w;
    }

    // Entries past the array's end count as unconnected; null reads nothing.
    PatcherMatrixWords some{};
    oldPatcherMatrixToMasks(m.data(), 17, some); // row 0 and column 0 of row 1
    EXPECT_EQ(some[0], bit(1) | bit(2));
    EXPECT_EQ(some[15], bit(1));
    // A null array leaves the words as they were rather than clearing them.
    oldPatcherMatrixToMasks(nullptr, 496, some);
    EXPECT_EQ(some[0], bit(1) | bit(2));
}

// Input depth is 2 when the input's bit is set in word 14 or 15, and 1 otherwise; word 13 does not
// count. Inputs outside 0 to 63 give 1 instead of an out-of-range shift.
TEST(OldPatchUpgrade, InputDepthAndAmountConversion)
{
    const PatcherMatrixWords words = makeWords({{13, bit(9)}, {14, bit(10)}, {15, bit(12)}});
    EXPECT_EQ(patcherInputDepth(9, words), 1);
    EXPECT_EQ(patcherInputDepth(10, words), 2);
    EXPECT_EQ(patcherInputDepth(12, words), 2);
    EXPECT_EQ(patcherInputDepth(17, words), 1);
    EXPECT_EQ(patcherInputDepth(-1, words), 1);
    EXPECT_EQ(patcherInputDepth(64, words), 1);

    struct Case
    {
        float amount, time;
        int depth;
        float expected;
    };
    // Result is ln(s / t) / (depth * ln 300000). Here t is the time limited to [0.0002, 60], and s
    // is t + depth * amount limited to the same range. For amount 1, time 1, depth 2: ln(3 / 1) /
    // (2 ln 300000). Results therefore lie in [-1/depth, 1/depth].
    const Case cases[] = {
        {1.f, 1.f, 1, std::log(2.f) / kLnRange},
        {1.f, 1.f, 2, std::log(3.f) / (2.f * kLnRange)},
        {-0.5f, 1.f, 1, std::log(0.5f) / kLnRange},
        {-5.f, 1.f, 1, std::log(0.0002f) / kLnRange}, // sum limited to 0.0002 s
        {100.f, 0.0002f, 1, 1.f},                     // ln(300000) / ln(300000)
        {100.f, 0.f, 1, 1.f},                         // time limited to 0.0002 s
        {100.f, 120.f, 1, 0.f},                       // 60 s to 60 s
        {-100.f, 60.f, 1, -1.f},                      // ln(1 / 300000) / ln(300000)
    };
    for (const Case& c : cases)
        EXPECT_NEAR(convertEnvelopeModAmount(c.amount, c.time, c.depth), c.expected, 1e-6f)
            << c.amount << " " << c.time << " " << c.depth;
}

} // namespace
