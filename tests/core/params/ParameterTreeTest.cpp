/*
 * Tests for ParameterTree, which keeps one description per parameter path next to two value trees,
 * one of real values and one of normalized values, and converts between them with a projection
 * built from each description. Every write through the tree fills both value trees and moves a
 * change counter. Reads, conversions and adding descriptions leave the counter where it is. The
 * tests trace conversion tables and out-of-range, unknown-path and non-number inputs. They also
 * cover defaults read from descriptions, ownership of descriptions, node creation by lookups and
 * slots, and the order of the description walk.
 */
#include "core/params/ParameterTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/text/TextUtils.h"

namespace kq
{
namespace
{

// Each test starts from a fresh tree with six descriptions; "mod/freq" makes "mod" an intermediate
// node that has no description of its own.
class ParameterTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Linear range 0..10: normalized 0.5 gives real 5, and real 2.5 gives normalized 0.25.
        tree.addDescription(Path("lin"), makeValueTree({{"name", "lin"}, {"range", {0.f, 10.f}}}));
        // The four list items are read as numbers. A normalized value picks the item index n * (4
        // - 1), truncated: 0.5 gives index 1.5, then 1, then item 2. Real 4 sits at index 2, so
        // its normalized value is 2 / 3.
        tree.addDescription(Path("pow"), makeValueTree({{"name", "pow"},
                                                        {"units", "list"},
                                                        {"listitems", "1/2/4/8"},
                                                        {"use_list_values_as_int", 1}}));
        // Integer values: normalized 0.57 gives 5.7, which is cut to the int 5.
        tree.addDescription(
            Path("int"),
            makeValueTree({{"name", "int"}, {"range", {0.f, 10.f}}, {"integer_values", 1}}));
        // Log range 1..1000 with a zero threshold: real 10 gives ln 10 / ln 1000 = 1/3, and values
        // just above the bottom snap to 0.
        tree.addDescription(
            Path("zt"),
            makeValueTree(
                {{"name", "zt"}, {"range", {1.f, 1000.f}}, {"log", 1}, {"zero_thresh", 1}}));
        tree.addDescription(Path("zt_offset"), makeValueTree({{"name", "zt_offset"},
                                                              {"range", {1.f, 1000.f}},
                                                              {"log", 1},
                                                              {"zero_thresh", 1},
                                                              {"offset", 2.f}}));
        // Log range 20..20000, so normalized 0.5 is the geometric middle, sqrt(20 * 20000) =
        // 632.456.
        tree.addDescription(
            Path("mod/freq"),
            makeValueTree({{"name", "mod/freq"}, {"range", {20.f, 20000.f}}, {"log", 1}}));
    }

    // Shorthand for reading the stored value at a path given as text.
    const Value& real(const char* path) const { return tree.getRealValue(Path(path)); }
    const Value& normalized(const char* path) const { return tree.getNormalizedValue(Path(path)); }

    ParameterTree tree;
};

TEST_F(ParameterTreeTest, ConversionsTable)
{
    // One conversion: toReal chooses normalizedToReal, otherwise realToNormalized.
    struct Case
    {
        const char* path;
        bool toReal;
        Value input;
        float expected;
    };
    // Every failure case yields 0: an unknown path, a node without a description, a list value
    // that matches no item, and a non-number input.
    const Case cases[] = {
        {"lin", true, Value(0.5f), 5.f},
        {"lin", false, Value(2.5f), 0.25f},
        {"lin", false, Value(5), 0.5f}, // an int reads as its float
        {"pow", true, Value(1.f), 8.f},
        {"pow", true, Value(0.5f), 2.f}, // index 1.5 truncated to 1
        {"pow", true, Value(0.f), 1.f},
        {"pow", false, Value(4.f), 2.f / 3.f},
        {"pow", false, Value(3.f), 0.f}, // no item is 3
        {"pow", false, Value(8), 1.f},
        {"unknown", true, Value(0.5f), 0.f},
        {"unknown", false, Value(0.5f), 0.f},
        {"mod", true, Value(0.5f), 0.f},   // an intermediate node has no description
        {"lin", true, Value("text"), 0.f}, // non-numbers read as 0
    };
    for (const Case& c : cases)
    {
        // The failure message prints the input as a float, so a text input shows as 0.
        const float y = c.toReal ? tree.normalizedToReal(Path(c.path), c.input)
                                 : tree.realToNormalized(Path(c.path), c.input);
        EXPECT_FLOAT_EQ(y, c.expected)
            << c.path << (c.toReal ? " to real " : " to normalized ") << c.input.getFloatValue();
    }
}

// Out-of-range normalized values pick the last item when too high and the first item when too low;
// NaN also picks the first item.
TEST_F(ParameterTreeTest, ListNumbersStayInsideTheItemListForOutOfRangeNormalizedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float normalized;
        float expected;
    };
    const Case cases[] = {{1.5f, 8.f},  {100.f, 8.f}, {inf, 8.f},
                          {-0.5f, 1.f}, {-inf, 1.f},  {nan, 1.f}};
    for (const Case& c : cases)
        EXPECT_EQ(tree.normalizedToReal(Path("pow"), Value(c.normalized)), c.expected)
            << c.normalized;
    // A list of number items without any item reads 0.
    tree.addDescription(Path("none"),
                        makeValueTree({{"units", "list"}, {"use_list_values_as_int", 1}}));
    // With no items there is nothing to pick, so the result is 0.
    EXPECT_EQ(tree.normalizedToReal(Path("none"), Value(0.5f)), 0.f);
}

// realValueFromNormalized returns a Value whose kind follows the description: an int for integer
// parameters, a float otherwise.
TEST_F(ParameterTreeTest, RealValueFromNormalized)
{
    EXPECT_EQ(tree.realValueFromNormalized(Path("int"), Value(0.57f)), Value(5));
    // Truncation goes toward zero: -5.7 gives -5, not -6.
    EXPECT_EQ(tree.realValueFromNormalized(Path("int"), Value(-0.57f)), Value(-5)); // toward zero
    EXPECT_EQ(tree.realValueFromNormalized(Path("lin"), Value(0.5f)), Value(5.f));
    EXPECT_EQ(tree.realValueFromNormalized(Path("pow"), Value(1.f)), Value(8.f));
    // An unknown path gives an undefined Value, which reads as false.
    EXPECT_FALSE(tree.realValueFromNormalized(Path("unknown"), Value(0.5f)));
    // Non-floats pass unchanged, even with a description.
    for (const Value& v : {Value(), Value(3), Value("abc"), Value({1.f, 2.f})})
        EXPECT_EQ(tree.realValueFromNormalized(Path("lin"), v), v);
}

// Each set operation writes both trees, so real and normalized always describe the same setting.
TEST_F(ParameterTreeTest, SetOperationsKeepBothValuesInStep)
{
    tree.setFromRealValue(Path("lin"), Value(2.5f));
    EXPECT_EQ(normalized("lin"), Value(0.25f));
    EXPECT_EQ(real("lin"), Value(2.5f));

    tree.setFromNormalizedValue(Path("lin"), Value(0.5f));
    EXPECT_EQ(normalized("lin"), Value(0.5f));
    EXPECT_EQ(real("lin"), Value(5.f));

    tree.setFromNormalizedValue(Path("int"), Value(0.57f));
    EXPECT_EQ(real("int"), Value(5));

    // An int real value is kept as an int in the real tree, while the normalized tree gets 2/3.
    tree.setFromRealValue(Path("pow"), Value(4));
    EXPECT_FLOAT_EQ(normalized("pow").getFloatValue(), 2.f / 3.f);
    EXPECT_EQ(real("pow"), Value(4)); // the given value is stored as given

    // Text can't be projected, so it is stored unchanged in both trees.
    tree.setFromRealValue(Path("lin"), Value("text"));
    EXPECT_EQ(normalized("lin"), Value("text"));
    EXPECT_EQ(real("lin"), Value("text"));

    // An undefined value still creates the node, but the node holds an undefined value in both
    // trees.
    tree.setFromRealValue(Path("lin"), Value());
    EXPECT_TRUE(tree.normalizedValues().has(Path("lin")));
    EXPECT_FALSE(normalized("lin"));
    EXPECT_FALSE(real("lin"));
}

TEST_F(ParameterTreeTest, ZeroThresholdSnapsRealValuesAtTheBottom)
{
    // 1.0005 lies below the threshold 1 * 1.001: normalized 0, real snapped to 0.
    tree.setFromRealValue(Path("zt"), Value(1.0005f));
    EXPECT_EQ(normalized("zt"), Value(0.f));
    EXPECT_EQ(real("zt"), Value(0.f));
    // A value inside the range is stored as given: ln 10 / ln 1000 = 1/3.
    tree.setFromRealValue(Path("zt"), Value(10.f));
    EXPECT_NEAR(normalized("zt").getFloatValue(), 1.f / 3.f, 1e-6f);
    EXPECT_EQ(real("zt"), Value(10.f));
    // With an offset the snapped real value is the offset: 0 + 2.
    tree.setFromRealValue(Path("zt_offset"), Value(2.5f));
    EXPECT_EQ(normalized("zt_offset"), Value(0.f));
    EXPECT_EQ(real("zt_offset"), Value(2.f));
}

// Unknown paths use no projection. A float set as normalized leaves the real value undefined, text
// passes to both trees, and a real float leaves normalized 0.
TEST_F(ParameterTreeTest, UnknownPathsStoreValuesUnconverted)
{
    tree.setFromNormalizedValue(Path("nowhere/x"), Value(0.5f));
    EXPECT_EQ(tree.getNormalizedValue(Path("nowhere/x")), Value(0.5f));
    EXPECT_TRUE(tree.realValues().has(Path("nowhere/x")));
    EXPECT_FALSE(tree.getRealValue(Path("nowhere/x")));

    tree.setFromNormalizedValue(Path("nowhere/t"), Value("t"));
    EXPECT_EQ(tree.getRealValue(Path("nowhere/t")), Value("t"));

    tree.setFromRealValue(Path("nowhere/y"), Value(7.f));
    EXPECT_EQ(tree.getRealValue(Path("nowhere/y")), Value(7.f));
    EXPECT_EQ(tree.getNormalizedValue(Path("nowhere/y")), Value(0.f)); // no projection: 0
}

// Each leaf of the given tree is taken as a real value. Leaves with a description are converted:
// 632.456 on the log range 20..20000 gives 0.5. Other leaves are stored as given.
TEST_F(ParameterTreeTest, SetFromValueTreeSetsRealValuesOfEveryNode)
{
    PropertyTree values =
        makeValueTree({{"lin", 2.5f}, {"mod/freq", 632.456f}, {"other/thing", "x"}});
    tree.setFromValueTree(values);
    EXPECT_EQ(normalized("lin"), Value(0.25f));
    EXPECT_NEAR(normalized("mod/freq").getFloatValue(), 0.5f, 1e-5f);
    EXPECT_EQ(real("mod/freq"), Value(632.456f));
    EXPECT_EQ(real("other/thing"), Value("x"));
    EXPECT_EQ(normalized("other/thing"), Value("x"));
}

// Every value write moves the change count, so a follower can skip a tree nobody
// wrote; reads, conversions and descriptions leave it where it is.
TEST_F(ParameterTreeTest, EveryValueWriteMovesTheChangeCount)
{
    // Reads the counter before and after the step; any increase counts as a move.
    const auto moves = [this](auto&& step)
    {
        const uint64_t before = tree.changeCount();
        step();
        return tree.changeCount() > before;
    };
    EXPECT_TRUE(moves([&] { tree.setFromRealValue(Path("lin"), Value(2.f)); }));
    // A write counts even when it stores the value already there.
    EXPECT_TRUE(moves([&] { tree.setFromRealValue(Path("lin"), Value(2.f)); })) << "the same value";
    EXPECT_TRUE(moves([&] { tree.setFromNormalizedValue(Path("pow"), Value(0.5f)); }));
    EXPECT_TRUE(moves([&] { tree.setFromValueTree(makeValueTree({{"int", 3.f}})); }));
    EXPECT_TRUE(moves([&] { tree.storeValues(Path("nowhere"), Value(1.f), Value(1.f)); }));
    // Assigning a fresh tree must still leave the count above the value read before.
    EXPECT_TRUE(moves([&] { tree = ParameterTree(); }));

    // Reads, conversions, lookups and a new description together must not raise the count.
    EXPECT_FALSE(moves(
        [&]
        {
            (void)tree.getRealValue(Path("lin"));
            (void)tree.realToNormalized(Path("lin"), Value(5.f));
            (void)tree.findDescription(Path("lin"));
            tree.addDescription(Path("new"), makeValueTree({{"name", "new"}}));
        }));
}

TEST_F(ParameterTreeTest, DefaultsTable)
{
    // Three raw bytes, base64 encoded after the "!BLOB!" prefix, are expected to read back as a
    // blob Value of those bytes.
    const std::vector<uint8_t> threeBytes{0x01, 0xfe, 0x7f};
    const Text blobDefault = concat("!BLOB!", base64Encode(threeBytes));
    // A "default" is taken as a normalized value and used as given, even on a log range.
    tree.addDescription(Path("d/plain"),
                        makeValueTree({{"default", 0.3f}, {"log", 1}, {"range", {20.f, 20000.f}}}));
    // A "real_default" is converted through the range: 632.456 on the log range 20..20000 gives
    // 0.5.
    tree.addDescription(
        Path("d/real"),
        makeValueTree({{"real_default", 632.456f}, {"log", 1}, {"range", {20.f, 20000.f}}}));
    // A description that holds only a range reads the normalized default 0.5.
    tree.addDescription(Path("d/range"), makeValueTree({{"range", {3.f, 9.f}}}));
    tree.addDescription(Path("d/blob"), makeValueTree({{"default", blobDefault}}));
    tree.addDescription(Path("d/text"), makeValueTree({{"default", "12-equal.scl"}}));
    tree.addDescription(Path("d/none"), makeValueTree({{"units", "Hz"}}));
    tree.addDescription(Path("d/undef"),
                        makeValueTree({{"default", Value()}, {"real_default", 5.f}}));
    // Real 20 on the range 0..10 gives 20 / 10 = 2, which is left above 1.
    tree.addDescription(Path("d/out"),
                        makeValueTree({{"real_default", 20.f}, {"range", {0.f, 10.f}}}));
    // Real 24 is item index 2 of the five items, so the default is 2 / (5 - 1) = 0.5.
    tree.addDescription(Path("d/list"), makeValueTree({{"real_default", 24},
                                                       {"units", "list"},
                                                       {"listitems", "0/12/24/48/96"},
                                                       {"use_list_values_as_int", 1}}));
    // Without the closing "!" the text is not a blob and stays text.
    tree.addDescription(Path("d/prefix"), makeValueTree({{"default", "!BLOB"}}));

    struct Case
    {
        const char* path;
        Value expected;
    };
    const Case cases[] = {
        {"d/plain", Value(0.3f)}, // used unchanged, even for a log parameter
        {"d/range", Value(0.5f)}, // only a range
        {"d/blob", Value(threeBytes.data(), threeBytes.size())}, // base64 after the prefix
        {"d/text", Value("12-equal.scl")},
        {"d/none", Value()},
        {"d/undef", Value()},    // a present "default" wins even when undefined
        {"d/out", Value(2.f)},   // not clamped
        {"d/list", Value(0.5f)}, // item 2 of 5
        {"d/prefix", Value("!BLOB")},
        {"unknown", Value()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getParameterDefault(tree, Path(c.path)), c.expected) << c.path;
    EXPECT_NEAR(getParameterDefault(tree, Path("d/real")).getFloatValue(), 0.5f, 1e-5f);
}

// A second description replaces the first and its projection, but stored values are not converted
// again: normalized stays 0.25, while 0.5 now maps to 50.
TEST_F(ParameterTreeTest, AddingADescriptionAgainReplacesItAndKeepsTheValues)
{
    tree.setFromRealValue(Path("lin"), Value(2.5f));
    tree.addDescription(Path("lin"), makeValueTree({{"name", "lin"}, {"range", {0.f, 100.f}}}));
    EXPECT_EQ(real("lin"), Value(2.5f));
    EXPECT_EQ(normalized("lin"), Value(0.25f));
    EXPECT_FLOAT_EQ(tree.findProjection(Path("lin")).normalizedToReal(0.5f), 50.f);
    EXPECT_EQ(tree.findDescription(Path("lin"))->intervalAt(Path("range"), {}),
              (Interval{0.f, 100.f}));
}

// The tree keeps its own copy of the description, so later edits to the local one don't reach it.
TEST_F(ParameterTreeTest, DescriptionsAreOwnedCopies)
{
    ParameterDescription description = makeValueTree({{"range", {0.f, 4.f}}});
    tree.addDescription(Path("copy"), description);
    description.setFloatProperty(Path("range"), 1.f);
    EXPECT_EQ(tree.findDescription(Path("copy"))->intervalAt(Path("range"), {}),
              (Interval{0.f, 4.f}));
}

// Lookups of paths without a description return null or a shared identity pair, and add no nodes
// to either tree.
TEST_F(ParameterTreeTest, LookupsOfAbsentPathsCreateNothing)
{
    EXPECT_EQ(tree.findDescription(Path("mod")), nullptr); // intermediate node
    EXPECT_EQ(tree.findDescription(Path("no/where")), nullptr);
    const ParameterProjection& pair = tree.findProjection(Path("no/where"));
    EXPECT_EQ(pair.normalizedToReal(0.3f), 0.3f);
    EXPECT_EQ(pair.realToNormalized(123.f), 123.f);
    // Both absent paths get the very same pair object.
    EXPECT_EQ(&pair, &tree.findProjection(Path("else"))); // one shared default pair
    EXPECT_FALSE(tree.projections.has(Path("no")));
    EXPECT_FALSE(tree.descriptions.has(Path("no")));
}

// A slot lookup creates every node along the path, with a null description and an identity
// projection.
TEST_F(ParameterTreeTest, SlotsCreateNodesWithEmptyPayloads)
{
    std::unique_ptr<ParameterDescription>& slot = tree.descriptionSlot(Path("new/param"));
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(tree.descriptions.has(Path("new")));
    EXPECT_EQ(tree.projectionSlot(Path("new/param")).normalizedToReal(0.25f), 0.25f);

    tree.insertDescription(Path("new/param"),
                           std::make_unique<ParameterDescription>(makeValueTree({{"x", 1}})));
    // A second insert at the same path replaces the first description.
    tree.insertDescription(Path("new/param"),
                           std::make_unique<ParameterDescription>(makeValueTree({{"x", 2}})));
    EXPECT_EQ(tree.findDescription(Path("new/param"))->valueAt(Path("x")), Value(2));
    // Inserting at the empty path discards the given description and leaves the root payload null.
    tree.insertDescription(Path(),
                           std::make_unique<ParameterDescription>()); // deleted, nothing stored
    EXPECT_EQ(tree.descriptions.getValue(), nullptr);

    // Adding at the root leaves the root's identity pair in place; adding at "a/b" stores the zero
    // pair there, and "a" keeps the identity pair.
    ProjectionTree projections;
    projections.add(Path(), ParameterProjection{zeroCurve, zeroCurve});
    EXPECT_EQ(projections.getValue().normalizedToReal(0.5f), 0.5f); // root untouched
    projections.add(Path("a/b"), ParameterProjection{zeroCurve, zeroCurve});
    EXPECT_EQ(projections.valueAt(Path("a/b")).normalizedToReal(0.5f), 0.f);
    EXPECT_EQ(projections.valueAt(Path("a")).normalizedToReal(0.5f),
              0.5f); // intermediate: default pair
}

// The walk visits the six described parameters, each exactly once, and skips the bare "mod" node.
TEST_F(ParameterTreeTest, DescriptionWalkVisitsEveryParameterOnceInHashOrder)
{
    std::vector<Path> visited;
    for (auto it = descriptionTreeBegin(tree.descriptions); it != tree.descriptions.cend(); ++it)
        visited.push_back(it.getCurrentPath());
    ASSERT_EQ(visited.size(), 6u);
    for (const Path& p : visited)
        EXPECT_NE(tree.findDescription(p), nullptr) << pathText(p).getText();
    // Top-level keys come in ascending hash order; "mod" comes with its child "mod/freq".
    for (size_t i = 1; i < visited.size(); ++i)
    {
        // Only neighbouring top-level entries are compared, because "mod/freq" sits two levels
        // deep.
        if (visited[i].size() == 1 && visited[i - 1].size() == 1)
        {
            EXPECT_LT(visited[i - 1][0].getHash(), visited[i][0].getHash());
        }
    }
}

} // namespace
} // namespace kq
