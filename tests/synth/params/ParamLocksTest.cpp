/*
 * Tests the parameter lock helpers. A lock lives at the base path plus "/lock", where an "lfo" or
 * "learn" entry maps to its owning parameter, so those entries share that parameter's lock. The
 * fixture tree holds two lock entries (both view parameters, starting at 0), a parameter without
 * one and a view parameter. The tests go through setting, toggling and reading locks (above 0.5 is
 * locked), clearing them, and copying or filtering values so that locked parameters are left out.
 */
#include "synth/params/ParamLocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/params/ParameterTree.h"
#include "core/values/PropertyTree.h"
#include "tests/support/ValuePrinting.h"

namespace
{

using kq::Path;
using kq::Value;

// Turns a Path into a std::string so it can be compared with literals and sorted.
std::string text(const Path& p)
{
    return p.toText().toString();
}

// A small tree: two sound parameters with lock entries, one without, a view
// parameter.
class ParamLocksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        add("osc/index", {{"range", {0.f, 1.f}}});
        add("osc/index/lfo/rate", {{"range", {0.f, 10.f}}});
        add("osc/index/learn/amount", {{"range", {-1.f, 1.f}}, {"view_param", 1}});
        add("osc/index/lock", {{"range", {0.f, 1.f}}, {"view_param", 1}});
        add("env1/attack", {{"range", {0.f, 1.f}}});
        add("env1/attack/lock", {{"range", {0.f, 1.f}}, {"view_param", 1}});
        add("filter/cutoff", {{"range", {0.f, 1.f}}});
        add("gui/theme", {{"range", {0.f, 3.f}}, {"view_param", 1}});
        // Both lock entries start at 0, so every parameter starts unlocked.
        tree.setFromRealValue(Path("osc/index/lock"), Value(0.f));
        tree.setFromRealValue(Path("env1/attack/lock"), Value(0.f));
    }

    // Each description also carries its own path as its "name" property before it is added to the
    // tree.
    void add(const char* path, std::initializer_list<kq::NamedValue> values)
    {
        kq::PropertyTree d = kq::makeValueTree(values);
        d.setCStringProperty(Path("name"), path);
        tree.addDescription(Path(path), d);
    }

    kq::ParameterTree tree;
};

// The cases fit one rule: with at least three elements and "lfo" or "learn" second-to-last, the
// last two elements are dropped; otherwise the path is its own base, e.g. "lfo/rate" has only two
// elements and "a/lfo/b/c" has "lfo" in the wrong place.
TEST(ParamLockPaths, BaseAndLockPathFollowTheLfoAndLearnRule)
{
    struct Case
    {
        const char* path;
        const char* base;
    };
    const Case cases[] = {
        {"osc/index", "osc/index"},
        {"osc/index/lfo/rate", "osc/index"},
        {"osc/index/learn/amount", "osc/index"},
        {"env1/lfo/rate", "env1"}, // three elements, middle "lfo"
        {"env1/learn/x", "env1"},  // three elements, middle "learn"
        {"osc/lfo", "osc/lfo"},    // two elements keep their own base
        {"lfo/rate", "lfo/rate"},
        {"a/lfo/b/c", "a/lfo/b/c"}, // "lfo" not second-to-last
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(text(lockBasePath(Path(c.path))), c.base) << c.path;
        // The lock path is always base plus "/lock", including for paths that keep themselves as
        // base, e.g. "osc/lfo" gives "osc/lfo/lock".
        EXPECT_EQ(text(lockPathOf(Path(c.path))), std::string(c.base) + "/lock") << c.path;
    }
}

// Lockable needs "lockable" and "persistent" non-zero and "view_param" zero, with defaults 1, 1
// and 0, so an empty description is lockable; any non-zero integer such as 2 counts as on.
TEST(ParamLockPaths, LockableRuleReadsThreeFlagsWithDefaults)
{
    struct Case
    {
        kq::PropertyTree description;
        bool lockable;
    };
    const Case cases[] = {
        {kq::makeValueTree({}), true},
        {kq::makeValueTree({{"lockable", 0}}), false},
        {kq::makeValueTree({{"persistent", 0}}), false},
        {kq::makeValueTree({{"view_param", 1}}), false},
        {kq::makeValueTree({{"lockable", 0.5f}}), false},   // a float is truncated to 0
        {kq::makeValueTree({{"view_param", "yes"}}), true}, // text reads 0
        {kq::makeValueTree({{"lockable", 2}, {"persistent", 1}, {"view_param", 0}}), true},
    };
    // The case index is streamed so a failure names its row.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(isLockableParam(cases[i].description), cases[i].lockable) << i;
}

// Setting the lock through the learn entry writes 1 to "osc/index/lock", which the base parameter
// and its LFO entry then both read.
TEST_F(ParamLocksTest, LfoAndLearnEntriesShareTheirParametersLock)
{
    setParamLock(tree, Path("osc/index/learn/amount"), true);
    EXPECT_EQ(tree.getRealValue(Path("osc/index/lock")), Value(1.f));
    EXPECT_TRUE(isParamLocked(tree, Path("osc/index")));
    EXPECT_TRUE(isParamLocked(tree, Path("osc/index/lfo/rate")));
    EXPECT_FALSE(isParamLocked(tree, Path("env1/attack")));
    // No lock entry reads unlocked.
    EXPECT_FALSE(isParamLocked(tree, Path("filter/cutoff")));
}

// Toggling reads the current lock: 0.3 counts as unlocked and becomes 1, 0.7 counts as locked and
// becomes 0; 0.5 exactly reads unlocked, so the test is strictly above one half.
TEST_F(ParamLocksTest, ToggleReadsAboveHalfAsLocked)
{
    const Path lock("osc/index/lock");
    tree.storeValues(lock, Value(0.3f), Value(0.3f));
    toggleParamLock(tree, Path("osc/index"));
    EXPECT_EQ(tree.getRealValue(lock), Value(1.f));
    tree.storeValues(lock, Value(0.7f), Value(0.7f));
    toggleParamLock(tree, Path("osc/index"));
    EXPECT_EQ(tree.getRealValue(lock), Value(0.f));
    tree.storeValues(lock, Value(0.5f), Value(0.5f));
    EXPECT_FALSE(isParamLocked(tree, Path("osc/index")));
}

// Every lock entry is returned whether it was set or not (env1's was already 0); the order is not
// fixed, so the names are sorted before comparing.
TEST_F(ParamLocksTest, ClearAllLocksReturnsEveryLockEntryLockedOrNot)
{
    setParamLock(tree, Path("osc/index"), true);
    const std::vector<Path> cleared = clearAllLocks(tree);
    std::vector<std::string> names;
    for (const Path& p : cleared)
        names.push_back(text(p));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"env1/attack/lock", "osc/index/lock"}));
    EXPECT_FALSE(isParamLocked(tree, Path("osc/index")));
    EXPECT_EQ(tree.getRealValue(Path("osc/index/lock")), Value(0.f));

    // A tree with no lock entries clears nothing and leaves other values as they were.
    kq::ParameterTree noLocks;
    noLocks.addDescription(Path("a"), kq::makeValueTree({}));
    noLocks.setFromRealValue(Path("a"), Value(0.25f));
    EXPECT_TRUE(clearAllLocks(noLocks).empty());
    EXPECT_EQ(noLocks.getRealValue(Path("a")), Value(0.25f));
}

// "osc/index/lock" survives the copy because its own base is itself (the middle element is not
// "lfo" or "learn") and "osc/index/lock/lock" does not exist, so it reads unlocked; paths unknown
// to the tree are copied as well.
TEST_F(ParamLocksTest, CopyUnlockedValuesAndFilterLeaveLockedParametersOut)
{
    setParamLock(tree, Path("osc/index"), true);
    const kq::PropertyTree source = kq::makeValueTree({{"osc/index", 0.9f},
                                                       {"osc/index/lfo/rate", 3.f},
                                                       {"osc/index/lock", 0.f},
                                                       {"env1/attack", 0.4f},
                                                       {"unknown/path", 1.f}});
    const kq::PropertyTree copy = copyUnlockedValues(tree, source);
    // valueAt tests false where the copy holds nothing at that path.
    EXPECT_FALSE(copy.valueAt(Path("osc/index")));
    EXPECT_FALSE(copy.valueAt(Path("osc/index/lfo/rate")));
    EXPECT_EQ(copy.valueAt(Path("osc/index/lock")), Value(0.f)); // a lock entry is never locked
    EXPECT_EQ(copy.valueAt(Path("env1/attack")), Value(0.4f));
    EXPECT_EQ(copy.valueAt(Path("unknown/path")), Value(1.f));

    // The filter returns true for paths that may pass, i.e. unlocked ones.
    const ParamPathFilter unlocked = makeUnlockedFilter(tree);
    EXPECT_FALSE(unlocked(Path("osc/index/learn/amount")));
    EXPECT_TRUE(unlocked(Path("env1/attack")));
    setParamLock(tree, Path("osc/index"), false); // the filter reads the tree live
    EXPECT_TRUE(unlocked(Path("osc/index")));
}

} // namespace
