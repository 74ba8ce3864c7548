/*
 * Checks how a parameter description's numeric flags decide group membership, how paramsInGroup
 * collects the paths of matching parameters from a ParameterTree, and how filterPersistentValues
 * keeps only values whose parameter is persistent or has no description. Descriptions are built
 * with makeValueTree from name/value pairs; the listing test compares against a manual walk of the
 * same tree so it does not depend on hash order.
 */
#include "core/params/ParameterGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace kq
{
namespace
{

// Flags default to persistent and automatable; view_param moves a parameter out of automatable and
// processor state into view state, persistent 0 removes it from every group, and learnable or
// lfoable add their groups without removing automatable.
TEST(ParameterGroups, MembershipTable)
{
    struct Case
    {
        const char* what;
        std::initializer_list<NamedValue> flags;
        bool automatable, processorState, viewState, learnable, lfoable, either;
    };
    // Flag values are read as integers: 0.5 truncates to 0 and 1.5 to 1, and text reads as 0, so
    // "yes" makes a parameter non-persistent.
    const Case cases[] = {
        {"no flags", {}, true, true, false, false, false, false},
        {"view_param alone", {{"view_param", 1}}, false, false, true, false, false, false},
        {"not persistent", {{"persistent", 0}}, false, false, false, false, false, false},
        {"not persistent view param",
         {{"persistent", 0}, {"view_param", 1}},
         false,
         false,
         false,
         false,
         false,
         false},
        {"not automatable", {{"automatable", 0}}, false, true, false, false, false, false},
        {"persistent 0.5 reads 0",
         {{"persistent", 0.5f}},
         false,
         false,
         false,
         false,
         false,
         false},
        {"view_param 1.5 reads 1", {{"view_param", 1.5f}}, false, false, true, false, false, false},
        {"persistent as text reads 0",
         {{"persistent", "yes"}},
         false,
         false,
         false,
         false,
         false,
         false},
        {"learnable", {{"learnable", 1}}, true, true, false, true, false, true},
        {"lfoable", {{"lfoable", true}}, true, true, false, false, true, true},
        {"both", {{"lfoable", 1}, {"learnable", 1}}, true, true, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        const ParameterDescription d = makeValueTree(c.flags);
        EXPECT_EQ(paramIsInGroup(d, kAutomatableGroup), c.automatable) << c.what;
        EXPECT_EQ(paramIsInGroup(d, kProcessorStateGroup), c.processorState) << c.what;
        EXPECT_EQ(paramIsInGroup(d, kViewStateGroup), c.viewState) << c.what;
        EXPECT_EQ(paramIsInGroup(d, kLearnableGroup), c.learnable) << c.what;
        EXPECT_EQ(paramIsInGroup(d, kLfoableGroup), c.lfoable) << c.what;
        EXPECT_EQ(paramIsInGroup(d, kLearnableOrLfoableGroup), c.either) << c.what;
    }
    // Group symbols compare equal to their plain names.
    EXPECT_EQ(kAutomatableGroup, Symbol("automatable"));
    EXPECT_EQ(kProcessorStateGroup, Symbol("processor_state"));
}

TEST(ParameterGroups, UnknownGroupSaysSoAndIsFalse)
{
    // The unknown-group message goes to stdout and is captured so it can be compared exactly,
    // trailing space included.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(paramIsInGroup(ParameterDescription(), Symbol("no_such_group")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "paramIsInGroup: unknown mode! \n");
}

TEST(ParameterGroups, ParamsInGroupFollowsTreeOrderAndNames)
{
    ParameterTree tree;
    // An empty tree yields an empty list.
    EXPECT_TRUE(paramsInGroup(tree, kAutomatableGroup).empty());

    // Added in an order unrelated to the hashes.
    const char* const names[] = {"zeta/a", "alpha/b", "mid/c", "alpha/a", "q"};
    for (const char* name : names)
        tree.addDescription(Path(name), makeValueTree({{"name", name}}));
    // Left out of automatable by persistent 0.
    tree.addDescription(Path("hidden"), makeValueTree({{"name", "hidden"}, {"persistent", 0}}));
    // The path comes from "name", not from the position in the tree.
    tree.addDescription(Path("pos/x"), makeValueTree({{"name", "elsewhere/y"}, {"view_param", 1}}));
    // A description with no "name" still counts and is listed under the empty path.
    tree.addDescription(Path("nameless"), makeValueTree({{"view_param", 1}}));

    const std::vector<Path> automatable = paramsInGroup(tree, kAutomatableGroup);
    std::vector<Path> expected;
    // The expected list follows the tree's own const iteration order; for these entries the tree
    // path and "name" agree, so only order and membership are compared.
    for (auto it = tree.descriptions.cbegin(); it != tree.descriptions.cend(); ++it)
        if (paramIsInGroup(**it, kAutomatableGroup)) expected.push_back(it.getCurrentPath());
    EXPECT_EQ(automatable, expected);
    // The five named entries: hidden is not persistent, and the two view params are not
    // automatable.
    ASSERT_EQ(automatable.size(), 5u);
    for (const char* name : names)
        EXPECT_NE(std::find(automatable.begin(), automatable.end(), Path(name)), automatable.end());
    // Pre-order with siblings by hash: the order differs from the insertion order here.
    std::vector<Path> insertion(std::begin(names), std::end(names));
    EXPECT_NE(automatable, insertion);

    // paramsInGroup also accepts the descriptions subtree directly.
    const std::vector<Path> view = paramsInGroup(tree.descriptions, kViewStateGroup);
    ASSERT_EQ(view.size(), 2u);
    EXPECT_NE(std::find(view.begin(), view.end(), Path("elsewhere/y")), view.end());
    EXPECT_NE(std::find(view.begin(), view.end(), Path()), view.end()); // no "name": the empty path
}

TEST(ParameterGroups, FilterPersistentValuesDropsOnlyNonPersistentParameters)
{
    ParameterTree tree;
    tree.addDescription(Path("keep"), makeValueTree({{"name", "keep"}}));
    tree.addDescription(Path("drop"), makeValueTree({{"name", "drop"}, {"persistent", 0}}));
    // 0.5 reads as persistent 0, so this value is dropped as well.
    tree.addDescription(Path("half"), makeValueTree({{"name", "half"}, {"persistent", 0.5f}}));
    tree.addDescription(Path("view"), makeValueTree({{"name", "view"}, {"view_param", 1}}));
    const PropertyTree values = makeValueTree(
        {{"keep", 1.f}, {"drop", 2.f}, {"half", 3.f}, {"view", 4.f}, {"unknown/x", "text"}});

    // A value with no matching description, like unknown/x, is kept, and a view param stays
    // because it defaults to persistent.
    const PropertyTree kept = filterPersistentValues(tree, values);
    EXPECT_EQ(kept.valueAt(Path("keep")), Value(1.f));
    EXPECT_FALSE(kept.has(Path("drop")));
    EXPECT_FALSE(kept.has(Path("half")));
    EXPECT_EQ(kept.valueAt(Path("view")), Value(4.f));
    EXPECT_EQ(kept.valueAt(Path("unknown/x")), Value("text"));
    EXPECT_EQ(values.valueAt(Path("drop")), Value(2.f)); // the input is untouched
}

} // namespace
} // namespace kq
