/*
 * Checks the built parameter description list against its fixed contract. It compares path names
 * and their order with a golden text file, then checks per-description flags and keys, group
 * sizes, the trailing block of lock parameters, and the values a tree reports once each parameter
 * holds its normalized default. SetUpTestSuite builds one list and one tree for the whole suite,
 * and every test reads those shared objects, so a test that changed them would affect the tests
 * after it. Each description's "name" text serves both as its lookup key and, through
 * pathFromText, as its path in the tree.
 */
#include "synth/params/ParameterList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "core/params/ParameterGroups.h"
#include "core/params/ParameterTree.h"
#include "synth/params/MeterParamTable.h"

namespace
{

using kq::Path;
using kq::Value;

// Returns the description's "name" entry as a std::string. The tests use it as the key for find
// and compare it with the golden lines and with the round-tripped path text.
std::string nameOf(const kq::PropertyTree& d)
{
    return d.textAt(Path("name")).toString();
}

// The list as the engine holds it: every description added under its "name"
// path, then every parameter set to its normalized default.
class ParameterListTest : public ::testing::Test
{
protected:
    // Runs once before the first test. All descriptions are added before any value is set, so each
    // default is looked up in a tree that already holds the whole list.
    static void SetUpTestSuite()
    {
        list = new ParameterDescriptionList(makeParameterDescriptions());
        tree = new kq::ParameterTree;
        for (const auto& d : *list)
            tree->addDescription(kq::pathFromText(d->textAt(Path("name"))), *d);
        for (const auto& d : *list)
        {
            const Path path = kq::pathFromText(d->textAt(Path("name")));
            // The default goes in as a normalized value, so the real value that
            // DefaultsReadBackFromTheTree reads back is the tree's conversion of it, not a
            // separately stored real number.
            tree->setFromNormalizedValue(path, kq::getParameterDefault(*tree, path));
        }
    }
    // Runs after the last test and deletes both objects that SetUpTestSuite created; the pointers
    // are left dangling, not reset to null.
    static void TearDownTestSuite()
    {
        delete tree;
        delete list;
    }

    // Linear scan by name text. It returns nullptr when no description has that name, and
    // DescriptionDetailsTable relies on this to show that some paths, such as locks for unlockable
    // parameters, are absent.
    static const kq::PropertyTree* find(const std::string& name)
    {
        for (const auto& d : *list)
            if (nameOf(*d) == name) return d.get();
        return nullptr;
    }

    // Owned by the fixture. They are only valid between SetUpTestSuite and TearDownTestSuite, and
    // they are null before the suite starts.
    static ParameterDescriptionList* list;
    static kq::ParameterTree* tree;
};

ParameterDescriptionList* ParameterListTest::list = nullptr;
kq::ParameterTree* ParameterListTest::tree = nullptr;

// Uses the source directory from the environment variable when it is set. Otherwise it falls back
// to the data folder next to this file's __FILE__ path, which only resolves if the build records a
// usable path there.
std::filesystem::path goldenPathsFile()
{
    if (const char* source = std::getenv("ROVOV_SOURCE_DIR"))
        return std::filesystem::path(source) / "tests/synth/data/parameter_paths.txt";
    return std::filesystem::path(__FILE__).parent_path() / "data/parameter_paths.txt";
}

// Host automation, presets and the plug-in state refer to parameters by these
// paths, and the list order decides the order of several stored forms: any
// change to the list must be deliberate. To accept one, copy the printed file
// over tests/synth/data/parameter_paths.txt.
TEST_F(ParameterListTest, PathsAndOrderMatchTheGoldenList)
{
    std::vector<std::string> actual;
    for (const auto& d : *list)
        actual.push_back(nameOf(*d));

    std::vector<std::string> golden;
    // If the file cannot be opened, golden stays empty, so both the list comparison and the count
    // check below fail instead of passing vacuously.
    std::ifstream in(goldenPathsFile());
    // Blank lines are skipped, so a trailing newline or spacing lines in the golden file do not
    // count as entries.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) golden.push_back(line);

    // On a mismatch the built list is written to the temp directory, so it can be copied over the
    // golden file, and the first differing index is reported.
    if (actual != golden)
    {
        const auto written = std::filesystem::temp_directory_path() / "parameter_paths.actual.txt";
        std::ofstream out(written);
        for (const auto& name : actual)
            out << name << '\n';
        // Stops at the first difference. For example, golden a,b,c against built a,x,c stops at i
        // = 1. If one list is a prefix of the other, i ends at the shorter length and that side
        // prints "<end>".
        size_t i = 0;
        while (i < actual.size() && i < golden.size() && actual[i] == golden[i])
            ++i;
        ADD_FAILURE() << "parameter list differs from " << goldenPathsFile() << " first at index "
                      << i << ": built '" << (i < actual.size() ? actual[i] : "<end>")
                      << "', golden '" << (i < golden.size() ? golden[i] : "<end>")
                      << "'; the built list is in " << written;
    }
    // Checked even when the lists match, so the golden file and kNumParameterDescriptions have to
    // change together.
    EXPECT_EQ(golden.size(), static_cast<size_t>(kNumParameterDescriptions));
}

TEST_F(ParameterListTest, BuildsDistinctNamedDescriptionsOfAtMostFourElements)
{
    ASSERT_EQ(list->size(), static_cast<size_t>(kNumParameterDescriptions));
    std::set<std::string> names;
    for (const auto& d : *list)
    {
        const std::string name = nameOf(*d);
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        // The name must parse into at most four path elements and print back to exactly the same
        // text. A name that does not survive the round trip would be stored under a different path
        // than its text says.
        const Path path = kq::pathFromText(kq::Text(name.c_str()));
        EXPECT_LE(path.size(), 4u) << name;
        EXPECT_EQ(kq::pathText(path).toString(), name);
        // Confirms SetUpTestSuite registered every description in the shared tree under its parsed
        // path.
        EXPECT_NE(tree->findDescription(path), nullptr) << name;
    }
    // A second build gives the same list.
    const ParameterDescriptionList again = makeParameterDescriptions();
    // The build has to be repeatable: a second call must give the same names in the same order.
    ASSERT_EQ(again.size(), list->size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(nameOf(*again[i]), nameOf(*(*list)[i]));
}

TEST_F(ParameterListTest, FlagsAreStoredAsIntZeroOrOne)
{
    for (const auto& d : *list)
    {
        for (const char* flag :
             {"log", "zero_thresh", "integer_values", "use_list_values_as_int", "automatable",
              "view_param", "persistent", "lockable", "lfoable", "learnable", "maxinfinity"})
        {
            // Absent flags are allowed. A flag that is present must be an int holding 0 or 1, so a
            // bool, a float or a 2 fails.
            if (!d->has(Path(flag))) continue;
            const Value& v = d->valueAt(Path(flag));
            EXPECT_EQ(v.getType(), Value::kInt) << nameOf(*d) << " " << flag;
            EXPECT_TRUE(v.getIntValue() == 0 || v.getIntValue() == 1) << nameOf(*d) << " " << flag;
        }
    }
}

TEST_F(ParameterListTest, GroupCountsAndLocksComeOutOfTheList)
{
    // Fixed expectations: adding or removing a parameter in any of these groups means updating the
    // matching count.
    EXPECT_EQ(kq::paramsInGroup(*tree, kq::kAutomatableGroup).size(), 551u);
    EXPECT_EQ(kq::paramsInGroup(*tree, kq::kProcessorStateGroup).size(), 553u);
    EXPECT_EQ(kq::paramsInGroup(*tree, kq::kViewStateGroup).size(), 235u);
    EXPECT_EQ(kq::paramsInGroup(*tree, kq::kLfoableGroup).size(), 72u);
    EXPECT_EQ(kq::paramsInGroup(*tree, kq::kLearnableGroup).size(), 72u);

    int notPersistent = 0, learnInputs = 0;
    for (const auto& d : *list)
    {
        // With true as the fallback, a description without "persistent" counts as persistent, so
        // only an explicit 0 is counted here.
        if (!d->boolAt(Path("persistent"), true)) ++notPersistent;
        const Path path = kq::pathFromText(d->textAt(Path("name")));
        // Requires more than two elements ending in learn/input, for example
        // osc/index/learn/input. The test expects these to match the 73 non-persistent
        // descriptions.
        if (path.size() > 2 && path[path.size() - 2] == kq::Symbol("learn") &&
            path.last() == kq::Symbol("input"))
            ++learnInputs;
    }
    EXPECT_EQ(notPersistent, 73);
    EXPECT_EQ(learnInputs, 73);

    // Locks: the last 78 descriptions, one per lockable parameter, in list order.
    std::vector<std::string> lockable;
    for (const auto& d : *list)
    {
        // A parameter is lockable when it is lockable and persistent (both default to true when
        // absent) and is not a view parameter (default false).
        if (d->boolAt(Path("lockable"), true) && d->boolAt(Path("persistent"), true) &&
            !d->boolAt(Path("view_param"), false))
            lockable.push_back(nameOf(*d));
    }
    ASSERT_EQ(lockable.size(), 78u);
    std::vector<std::string> locks;
    for (const auto& d : *list)
    {
        const std::string name = nameOf(*d);
        // Strips the five-character "/lock" suffix, so "osc/index/lock" gives "osc/index".
        // Requiring size > 5 excludes a bare "/lock".
        if (name.size() > 5 && name.compare(name.size() - 5, 5, "/lock") == 0)
            locks.push_back(name.substr(0, name.size() - 5));
    }
    EXPECT_EQ(locks, lockable);
    // The locks fill the last 78 slots in order. With N descriptions, lock i sits at index N - 78
    // + i.
    for (size_t i = 0; i < 78; ++i)
        EXPECT_EQ(nameOf(*(*list)[kNumParameterDescriptions - 78 + i]), lockable[i] + "/lock");
    EXPECT_EQ(lockable.front(), "input/glide");
    EXPECT_EQ(lockable[3], "scale_file"); // kept although the host never sees it
    EXPECT_EQ(lockable.back(), "master/tune");

    // Marking: exactly the described meter parameters are lfoable and learnable.
    for (const auto& d : *list)
    {
        // meterParamIndex returns a negative value for paths with no meter row. Being lfoable and
        // learnable must coincide exactly with having one.
        const bool meter = meterParamIndex(kq::pathFromText(d->textAt(Path("name")))) >= 0;
        EXPECT_EQ(d->boolAt(Path("lfoable"), false), meter) << nameOf(*d);
        EXPECT_EQ(d->boolAt(Path("learnable"), false), meter) << nameOf(*d);
    }
}

TEST_F(ParameterListTest, DefaultsReadBackFromTheTree)
{
    struct Case
    {
        const char* path;
        Value real;
        Value normalized;
        float tolerance; // 0: values compared bit for bit
    };
    // Log normalized values are ln(v / lo) / ln(hi / lo): osc/pitch 220 in 27.5..3520 is
    // ln 8 / ln 128 = 3/7; delay/frequency 110 in 0.859375..3520 is ln 128 / ln 4096 = 7/12;
    // per-parameter lfo/rate 1 in 1/64..64 is 1/2; lfo/ratio's 0.5 is 0.125 * 64^0.5 = 1.
    const Case cases[] = {
        {"input/glide", Value(0.f), Value(0.f), 0.f}, // bottom of a zero-threshold range
        {"seq/rate", Value(0.f), Value(0.f), 0.f},
        {"env1/repeat", Value(0.f), Value(0.f), 0.f},
        {"osc/pitch_lin_p", Value(0.f), Value(0.f), 0.f},
        {"seq/steps", Value(16), Value(1.f), 0.f}, // integer_values
        {"input/voices", Value(4.f), Value(3.f / 7.f), 1e-6f},
        {"input/mpe_bend_range", Value(24.f), Value(0.5f), 0.f},
        {"gate/mode", Value(1.f), Value(0.5f), 0.f}, // "lopass"
        {"seq/trig", Value(0.f), Value(0.f), 0.f},
        {"out/positions", Value(0.f), Value(0.f), 0.f},
        {"input/protocol", Value(0), Value(0), 0.f}, // list index given as "default"
        {"input/bend_units", Value(1), Value(1), 0.f},
        {"gui/animation", Value(3), Value(3), 0.f},
        {"system/voice_sleep", Value(1), Value(1), 0.f},
        {"osc/pitch", Value(220.f), Value(3.f / 7.f), 1e-3f},
        {"delay/frequency", Value(110.f), Value(7.f / 12.f), 1e-3f},
        {"filter/cutoff", Value(20000.f), Value(1.f), 0.05f},
        {"env1/attack", Value(0.0002f), Value(0.f), 1e-6f},
        {"env2/attack", Value(0.001f), Value(0.127617f), 1e-5f}, // ln 5 / ln 300000
        {"filter/mix", Value(-1.f), Value(0.f), 0.f},
        {"out/gain", Value(-6.f), Value(0.9f), 1e-6f},
        {"master/tune", Value(440.f), Value(0.5f), 0.f},
        {"gate/level_p", Value(1.f), Value(1.f), 0.f},
        {"delay/input_p", Value(0.5f), Value(0.75f), 0.f},
        {"seq/value7", Value(0.f), Value(0.f), 0.f},
        {"seq/pulse_tie15", Value(0.f), Value(0.f), 0.f},
        {"osc/index/lfo/shape", Value(0.f), Value(0.f), 0.f},
        {"osc/index/lfo/rate", Value(1.f), Value(0.5f), 1e-5f},
        {"osc/index/lfo/ratio", Value(1.f), Value(0.5f), 1e-5f},
        {"osc/index/lfo/amount", Value(0.f), Value(0.5f), 0.f},
        {"osc/pitch_lin/lfo/amount", Value(0.f), Value(0.5f), 0.f},
        {"osc/index/learn/source", Value(0.f), Value(0.f), 0.f},
        {"osc/index/learn/amount", Value(0.f), Value(0.5f), 0.f},
        {"osc/index/learn/input", Value(0.f), Value(0.f), 0.f},
        {"osc/index/lock", Value(0.f), Value(0.f), 0.f},
        {"scale_file", Value("12-equal.scl"), Value("12-equal.scl"), 0.f},
        {"current_patch", Value("Rovov default.kqpreset"), Value("Rovov default.kqpreset"), 0.f},
        {"view_size", Value({800.f, 560.f}), Value({800.f, 560.f}), 0.f},
    };
    for (const Case& c : cases)
    {
        const Value& real = tree->getRealValue(Path(c.path));
        const Value& normalized = tree->getNormalizedValue(Path(c.path));
        // A zero tolerance means an exact Value comparison, used for ints, text, blobs-like
        // vectors and defaults that convert without rounding.
        if (c.tolerance == 0.f)
        {
            EXPECT_EQ(real, c.real) << c.path;
            EXPECT_EQ(normalized, c.normalized) << c.path;
        }
        else
        {
            // Types are checked separately because EXPECT_NEAR only sees the float payloads.
            EXPECT_EQ(real.getType(), c.real.getType()) << c.path;
            EXPECT_EQ(normalized.getType(), c.normalized.getType()) << c.path;
            // The real tolerance is relative plus 1e-6, so zero expectations still pass. For
            // filter/cutoff, 0.05 × 20000 + 1e-6 allows about ±1000. The normalized tolerance
            // below is absolute: 0.05 there.
            EXPECT_NEAR(real.getFloatValue(), c.real.getFloatValue(),
                        c.tolerance * std::fabs(c.real.getFloatValue()) + 1e-6f)
                << c.path;
            EXPECT_NEAR(normalized.getFloatValue(), c.normalized.getFloatValue(), c.tolerance)
                << c.path;
        }
    }
}

TEST_F(ParameterListTest, DefaultPatcherMatrixDecodesToItsWords)
{
    // The default matrix is a 512-byte blob, read as 64 words of 8 bytes each. Its normalized form
    // must be the identical blob.
    const Value& matrix = tree->getRealValue(Path("patcher_matrix"));
    ASSERT_EQ(matrix.getType(), Value::kBlob);
    ASSERT_EQ(matrix.size(), 512u);
    EXPECT_EQ(tree->getNormalizedValue(Path("patcher_matrix")), matrix);
    for (int word = 0; word < 64; ++word)
    {
        uint64_t w = 0;
        // Builds the word from the highest byte down, so byte word*8 ends up lowest. For example,
        // a 0x08 in byte 3 of word 0 gives 0x08 << 24 = 1 << 27.
        for (int b = 7; b >= 0; --b)
            w = (w << 8) | matrix.data()[word * 8 + b]; // little-endian
        uint64_t expected = 0;
        // Only words 0, 1 and 14 carry bits. Every other word must decode to zero.
        if (word == 0) expected = uint64_t{1} << 27; // pitch -> osc/pitch_exp_p
        if (word == 1)
            expected = (uint64_t{1} << 6) | (uint64_t{1} << 14); // gate -> both envelope triggers
        if (word == 14) expected = uint64_t{1} << 30;            // envelope 1 -> gate/level_p
        EXPECT_EQ(w, expected) << "word " << word;
    }
}

TEST_F(ParameterListTest, DescriptionDetailsTable)
{
    struct Case
    {
        const char* path;
        const char* key;
        Value value;
    };
    const Case cases[] = {
        {"lfo/shape", "listitems", Value("sine/saw/square/tri")},
        {"osc/index/lfo/shape", "listitems", Value("sine/saw/square/tri/noise")},
        {"osc/index/lfo/shape", "host_group", Value("osc/lfos")},
        {"env1/attack/lfo/amount", "host_group", Value("env1/lfos")},
        {"osc/pitch_lin/lfo/rate", "host_group", Value("osc/lfos")},
        {"osc/pitch_lin/lfo/sync", "listitems", Value("free/sync")},
        {"osc/index/lfo/rate", "lockable", Value(0)},
        {"env1/release", "range", Value({0.0002f, 60.01f})},
        {"env1/release", "maxinfinity", Value(1)},
        {"env2/release", "infinity_above", Value(60.0005f)},
        {"gate/level_p", "range", Value({0.f, 1.f})},
        {"filter/out_p", "range", Value({-0.5f, 0.5f})},
        {"osc/offset_p", "units", Value("Hz")},
        {"osc/pitch_lin_p", "zero_thresh", Value(1)},
        {"seq/value0", "automatable", Value(1)},
        {"seq/pulse_accent3", "lockable", Value(0)},
        {"seq/steps", "integer_values", Value(1)},
        {"input/voices", "real_default", Value(4)},
        {"gate/mode", "real_default", Value(1)},
        {"input/glide", "real_default", Value(0.005f)},
        {"osc/index/learn/input", "num_items", Value(0)},
        {"osc/index/learn/input", "persistent", Value(0)},
        {"osc/index/learn/source", "view_param", Value(1)},
        {"seq/rate/lock", "listitems", Value("off/on")},
        {"seq/rate/lock", "units", Value("list")},
        {"view_size", "view_param", Value(1)},
        {"patcher_matrix", "automatable", Value(0)},
        {"env2/xvel", "real_default", Value(0.f)},
        {"env1/xvel", "real_default", Value(1.f)},
    };
    for (const Case& c : cases)
    {
        const kq::PropertyTree* d = find(c.path);
        ASSERT_NE(d, nullptr) << c.path;
        // Compares the stored Value itself, so the key's type must match too: Value(1) for flags,
        // float pairs for ranges, text for lists.
        EXPECT_EQ(d->valueAt(Path(c.key)), c.value) << c.path << " " << c.key;
    }
    // Absent keys.
    EXPECT_FALSE(find("osc/index/lfo/ratio")->has(Path("real_default")));
    EXPECT_FALSE(find("osc/index/lfo/amount")->has(Path("default")));
    // find returns nullptr here because no description carries this name.
    EXPECT_EQ(find("osc/pitch_lin"), nullptr); // a meter row without a parameter
    // None of these parameters gets a lock description, whether because they are view-only, not
    // persistent, marked unlockable or otherwise excluded by the rule above.
    for (const char* noLock :
         {"seq/rate_p", "seq/value3", "seq/pulse0", "osc/index/lfo/rate", "osc/index/learn/amount",
          "gui/theme", "input/protocol", "patcher_matrix", "view_size", "current_patch"})
        EXPECT_EQ(find(std::string(noLock) + "/lock"), nullptr) << noLock;
}

} // namespace
