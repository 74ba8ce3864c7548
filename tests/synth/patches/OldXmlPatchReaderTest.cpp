/*
 * Tests reading the old XML form: only the attributes of a leading "<Rovov" start tag are read
 * into a tree of old-named values. Numeric text becomes a float and other text stays text,
 * defaults fill the names the tag lacks, and pluginVersion becomes app_version. The patcher_input
 * strings become a 496-float matrix laid out by index maps chosen from that version. Text that is
 * malformed or out of range gives an empty tree, which the upgrade turns into no patch.
 */
#include "synth/patches/OldXmlPatchReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/values/Value.h"
#include "synth/patches/OldPatchUpgrade.h"
#include "tests/support/SynthTestData.h"

namespace
{

// Counts the nodes the tree's iterator visits, to compare with the number of values the reader
// writes.
size_t valuedNodes(const kq::PropertyTree& tree)
{
    size_t n = 0;
    for (auto it = tree.begin(); it != tree.end(); ++it)
        ++n;
    return n;
}

// The connected (row, column) cells of the old matrix of a read patch.
std::vector<std::pair<int, int>> connectedCells(const kq::PropertyTree& tree)
{
    // A cell is connected above 0.5. Row i / 16 and column i % 16 follow the 16-entry row layout,
    // and ascending index gives cells sorted by row, then column.
    std::vector<std::pair<int, int>> cells;
    const std::vector<float> m = tree.valueAt("patcher_matrix/data").getFloatVector();
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i] > 0.5f) cells.emplace_back(static_cast<int>(i) / 16, static_cast<int>(i) % 16);
    return cells;
}

// Leading whitespace may include \v and \f, but after the name only space, tab, newline, carriage
// return, '>' or '/' are accepted. The name is case-sensitive and must not be followed by more
// name characters, and any text before the tag, even an XML declaration, refuses it.
TEST(OldXmlPatchReader, RecognisesTheStartTag)
{
    struct Case
    {
        const char* text;
        bool old;
    };
    const Case cases[] = {
        {"<Rovov>", true},
        {"<Rovov/>", true},
        {"<Rovov pluginVersion=\"1\">", true},
        {" \t\n\v\f\r<Rovov\n>", true},
        {"<Rovov\t", true}, // recognised; reading it then finds the tag unclosed
        {"<Rovov\r>", true},
        {"<Rovov2>", false},
        {"<Rovov_>", false},
        {"<Rovov\v>", false},
        {"<rovov>", false},
        {"<Rovo", false},
        {"<Rovov", false},
        {"x<Rovov>", false},
        {"<?xml version=\"1.0\"?><Rovov>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOldXMLPatch(c.text), c.old) << c.text;
    // Null text is no old patch, and reading it gives an empty tree.
    EXPECT_FALSE(isOldXMLPatch(nullptr));
    EXPECT_TRUE(readOldXMLPatch(nullptr).children().empty());
}

// A bare, self-closing or whitespace-padded tag gives the same defaults, and text after the tag is
// ignored.
TEST(OldXmlPatchReader, BareTagGivesTheOldDefaults)
{
    for (const char* text : {"<Rovov>", "<Rovov/>", "\n  <Rovov \n/>trailing text"})
    {
        const kq::PropertyTree tree = readOldXMLPatch(text);
        // 98 defaults, 16 step values, 16 pulses and the version.
        EXPECT_EQ(valuedNodes(tree), 98u + 32u + 1u) << text;
        EXPECT_EQ(tree.valueAt("app_version"), kq::Value(0.f));
        EXPECT_FALSE(tree.valueAt("patcher_matrix/data")) << "no columns and version 0: no matrix";
        EXPECT_EQ(tree.valueAt("key_glide"), kq::Value(0.01f));
        EXPECT_EQ(tree.valueAt("env1_attack"), kq::Value(0.001f));
        EXPECT_EQ(tree.valueAt("filter_mix"), kq::Value(-1.f));
        EXPECT_EQ(tree.valueAt("env2_repeat"), kq::Value(0.4296875f));
        EXPECT_EQ(tree.valueAt("key_bend_mpe"), kq::Value(48.f));
        EXPECT_EQ(tree.valueAt("seq_value15"), kq::Value(0.f));
        EXPECT_EQ(tree.valueAt("seq_pulse0"), kq::Value(0.f));
    }
}

// Each case places one attribute in a tag and reads back the value under its old name.
TEST(OldXmlPatchReader, AttributeValuesAndNames)
{
    struct Case
    {
        const char* attribute; // one attribute of the tag
        const char* name;      // old name read
        kq::Value value;
    };
    // Numbers may have leading spaces, a sign, a bare trailing point and an exponent. Trailing
    // spaces, empty text, hex, inf and nan stay text, and a value too large for a float refuses
    // the whole patch. Single quotes are accepted, entities are decoded, seq_retrig is read as
    // seq_trig, scaleName always stays text under key_scale, and unknown names are kept.
    const Case cases[] = {
        {"osc_index=\"1.5\"", "osc_index", kq::Value(1.5f)},
        {"osc_index=\" 2\"", "osc_index", kq::Value(2.f)},
        {"osc_index=\"-.5\"", "osc_index", kq::Value(-0.5f)},
        {"osc_index=\"+3\"", "osc_index", kq::Value(3.f)},
        {"osc_index=\"1.\"", "osc_index", kq::Value(1.f)},
        {"osc_index=\"2.5E-1\"", "osc_index", kq::Value(0.25f)},
        {"osc_index=\"3.4e38\"", "osc_index", kq::Value(3.4e38f)},
        {"osc_index=\"2 \"", "osc_index", kq::Value("2 ")},
        {"osc_index=\"\"", "osc_index", kq::Value("")},
        {"osc_index=\"1e\"", "osc_index", kq::Value("1e")},
        {"osc_index=\"+-3\"", "osc_index", kq::Value("+-3")},
        {"osc_index=\"0x10\"", "osc_index", kq::Value("0x10")},
        {"osc_index=\"inf\"", "osc_index", kq::Value("inf")},
        {"osc_index=\"nan\"", "osc_index", kq::Value("nan")},
        {"osc_index='0.75'", "osc_index", kq::Value(0.75f)},
        {"seq_retrig=\"1\"", "seq_trig", kq::Value(1.f)},
        {"scaleName=\"A &amp; B\"", "key_scale", kq::Value("A & B")},
        {"scaleName=\"19\"", "key_scale", kq::Value("19")}, // a scale name stays text
        {"my_setting=\"x\"", "my_setting", kq::Value("x")},
    };
    for (const Case& c : cases)
    {
        const std::string text = std::string("<Rovov ") + c.attribute + ">";
        const kq::PropertyTree tree = readOldXMLPatch(text.c_str());
        EXPECT_EQ(tree.valueAt(c.name), c.value) << text;
    }

    // These attributes are read but not stored; the nonzero version alone adds the matrix, hence
    // two values beyond the defaults.
    const kq::PropertyTree ignored =
        readOldXMLPatch("<Rovov presetName=\"p\" presetDir=\"d\" scaleDir=\"s\" editor_zoom=\"2\" "
                        "pluginVersion=\"7\">");
    EXPECT_EQ(valuedNodes(ignored), 98u + 32u + 2u) << "version and matrix only";
    for (const char* name : {"presetName", "presetDir", "scaleDir", "editor_zoom", "pluginVersion"})
        EXPECT_FALSE(ignored.valueAt(name)) << name;
}

TEST(OldXmlPatchReader, Version)
{
    struct Case
    {
        const char* value;
        float version;
    };
    // The version takes the leading digits after optional spaces and sign, ignoring trailing text;
    // text without digits gives 0. It must fit in 32 unsigned bits, so the largest accepted value
    // is 4294967295.
    const Case cases[] = {{"66304", 66304.f}, {" +66304abc", 66304.f},     {"abc", 0.f}, {"", 0.f},
                          {"-0", 0.f},        {"4294967295", 4294967295.f}};
    for (const Case& c : cases)
    {
        const std::string text = std::string("<Rovov pluginVersion=\"") + c.value + "\">";
        EXPECT_EQ(readOldXMLPatch(text.c_str()).valueAt("app_version"), kq::Value(c.version))
            << text;
    }
    EXPECT_EQ(readOldXMLPatch("<Rovov pluginVersion=\"66304\" pluginVersion=\"5\">")
                  .valueAt("app_version"),
              kq::Value(5.f))
        << "the last one wins";
}

// Each text refuses the whole tree rather than yielding a partial patch.
TEST(OldXmlPatchReader, MalformedOrOutOfRangeTextGivesNoTree)
{
    const char* texts[] = {
        "<Rovov osc_index=\"1\"",      // unclosed tag
        "<Rovov osc_index=\"1>",       // unterminated value
        "<Rovov osc_index>",           // attribute without value
        "<Rovov osc_index=1>",         // unquoted
        "<Rovov osc_index=\"a & b\">", // bare '&'
        "<Rovov osc_index=\"1e39\">",  // beyond a float
        "<Rovov osc_index=\"-1e39\">",
        "<Rovov pluginVersion=\"4294967296\">", // beyond 32 bits
        "<Rovov pluginVersion=\"-1\">",
        "<Rovov2 osc_index=\"1\">", // no old patch at all
    };
    for (const char* text : texts)
        EXPECT_TRUE(readOldXMLPatch(text).children().empty()) << text;
}

// Versions from 66304 on use the final maps, and any lower version, including 0, uses the early
// ones.
TEST(OldXmlPatchReader, IndexMapsByVersion)
{
    const OldPatcherIndexMaps final = oldPatcherIndexMaps(kOldPatcherLayoutVersion);
    const OldPatcherIndexMaps early = oldPatcherIndexMaps(kOldPatcherLayoutVersion - 1);
    EXPECT_EQ(kOldPatcherLayoutVersion, 66304u);
    // Final layout: input n is column n - 1, and character i of its string is row i.
    for (int n = 1; n <= 14; ++n)
        EXPECT_EQ(final.columnOfInput[n], n - 1);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(final.rowOfCharacter[i], i);

    // Early layout: input 1 is column 0 and inputs from 6 on skip to column 7; entry 0 is never
    // read because inputs start at 1.
    const std::array<int, 15> earlyColumns = {0, 0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int n = 1; n <= 14; ++n)
        EXPECT_EQ(early.columnOfInput[n], earlyColumns[n]) << n;
    // Early rows skip rows 1, 3, 9 and 10, so the 31 characters reach rows up to 34; those past
    // the last row are dropped.
    const std::array<int, 31> earlyRows = {0,  2,  4,  5,  6,  7,  8,  11, 12, 13, 14,
                                           15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                           26, 27, 28, 29, 30, 31, 32, 33, 34};
    EXPECT_EQ(early.rowOfCharacter, earlyRows);
    EXPECT_EQ(oldPatcherIndexMaps(0).rowOfCharacter, earlyRows);
}

TEST(OldXmlPatchReader, FinalLayoutFixture)
{
    const std::string text = kq::test::readSynthTestData("oldpatch/final-layout-v66304.xml");
    const kq::PropertyTree tree = readOldXMLPatch(text.c_str());
    ASSERT_FALSE(tree.children().empty());
    EXPECT_EQ(tree.valueAt("app_version"), kq::Value(66304.f));
    EXPECT_EQ(tree.valueAt("key_scale"), kq::Value("Tom & Jerry"));
    EXPECT_EQ(tree.valueAt("seq_trig"), kq::Value(1.f));
    EXPECT_EQ(tree.valueAt("filter_cutoff"), kq::Value(1200.f));
    EXPECT_EQ(tree.valueAt("osc_waveshape"), kq::Value("sharp"));
    EXPECT_EQ(tree.valueAt("seq_pulse_tie7"), kq::Value(1.f));
    // Reading stops at the end of the start tag.
    EXPECT_FALSE(tree.valueAt("zoom")) << "nothing after the start tag is read";
    // patcher_input_1 is column 0 with rows 0 and 30; patcher_input_13 column 12 with row 5.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {5, 12}, {30, 0}};
    EXPECT_EQ(connectedCells(tree), expected);
    // The matrix is always the full 31 x 16 array, whatever the strings' lengths.
    EXPECT_EQ(tree.valueAt("patcher_matrix/data").getFloatArraySize(), 496u);
}

TEST(OldXmlPatchReader, EarlyLayoutFixture)
{
    const std::string text = kq::test::readSynthTestData("oldpatch/early-layout-v65792.xml");
    const kq::PropertyTree tree = readOldXMLPatch(text.c_str());
    EXPECT_EQ(tree.valueAt("app_version"), kq::Value(65792.f));
    // patcher_input_1 "11": characters 0, 1 -> rows 0, 2 of column 0.
    // patcher_input_2: character 26 -> row 30 of column 1; characters 27-30 -> rows 31-34, dropped.
    // patcher_input_6: character 7 -> row 11 of column 7.
    // patcher_input_12: characters 2, 6 -> rows 4, 8 of column 13.
    // patcher_input_13 and _14 map to columns 14 and 15; _0 and _15 are no columns.
    const std::vector<std::pair<int, int>> expected = {{0, 0},  {2, 0},  {4, 13},
                                                       {8, 13}, {11, 7}, {30, 1}};
    EXPECT_EQ(connectedCells(tree), expected);
    EXPECT_EQ(tree.valueAt("key_scale"), kq::Value("19"));
}

TEST(OldXmlPatchReader, UnversionedPatchUsesTheEarlyLayout)
{
    const std::string text = kq::test::readSynthTestData("oldpatch/unversioned.xml");
    const kq::PropertyTree tree = readOldXMLPatch(text.c_str());
    EXPECT_EQ(tree.valueAt("app_version"), kq::Value(0.f));
    // patcher_input_6 "01": column 7, character 1 -> row 2 (the final layout would give row 1,
    // column 5).
    const std::vector<std::pair<int, int>> expected = {{2, 7}};
    // The unversioned fixture shows the early maps at work.
    EXPECT_EQ(connectedCells(tree), expected);

    // Only columns that land in the matrix count as used: no matrix without them.
    EXPECT_FALSE(readOldXMLPatch("<Rovov patcher_input_13=\"1\" patcher_input_99=\"1\">")
                     .valueAt("patcher_matrix/data"));
    EXPECT_TRUE(readOldXMLPatch("<Rovov patcher_input_12=\"0\">").valueAt("patcher_matrix/data"));
}

} // namespace
