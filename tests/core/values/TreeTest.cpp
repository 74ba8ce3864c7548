/*
 * Tests the generic Tree and its PropertyTree, PathIndexTree and PointerListTree forms: path
 * lookup, intermediate nodes, typed accessors with defaults, makeValueTree, pre-order iteration
 * and depth, copy and move, and ownership of payloads. A slash-separated path maps to one node per
 * element, and each node holds a value plus its children. visitedPaths records the path of every
 * node the iterator stops on, so iteration order can be compared against expected lists.
 */
#include "core/values/Tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/values/PointerListTree.h"
#include "core/values/PropertyTree.h"

namespace kq
{
namespace
{

// Uses the iterator directly rather than a range for loop, so getCurrentPath is available at each
// stop.
std::vector<std::string> visitedPaths(const PropertyTree& t)
{
    std::vector<std::string> out;
    for (auto it = t.begin(); it != t.end(); ++it)
        out.push_back(it.getCurrentPath().toText().toString());
    return out;
}

TEST(TreeTest, AbsentPathReadsOneSharedUndefinedValue)
{
    PropertyTree t;
    // A missing path returns a reference to one shared undefined Value, so the same address comes
    // back for different missing paths and no node is added.
    const Value& a = t.valueAt(Path("no/such"));
    const Value& b = t.valueAt("other");
    EXPECT_FALSE(static_cast<bool>(a));
    EXPECT_EQ(&a, &b);
    EXPECT_FALSE(t.has(Path("no"))); // lookups create nothing
}

TEST(TreeTest, IntermediateNodesArePresentWithoutValue)
{
    PropertyTree t;
    // Setting a deep path creates every node above it; those nodes exist with an undefined value,
    // which floatAt reads as 0 rather than the default, while a path with no node gives the
    // default 5.
    t.setFloatProperty("a/b/c", 2.f);
    EXPECT_TRUE(t.has(Path("a")));
    EXPECT_TRUE(t.has(Path("a/b")));
    EXPECT_TRUE(t.has(Path("a/b/c")));
    // The empty Path names the root node itself.
    EXPECT_TRUE(t.has(Path()));
    EXPECT_EQ(t.floatAt("a/b", 5.f), 0.f);
    EXPECT_EQ(t.floatAt("a/x", 5.f), 5.f);
    EXPECT_EQ(t.floatAt("a/b/c", 5.f), 2.f);
}

TEST(TreeTest, AccessorTable)
{
    PropertyTree t;
    t.setFloatProperty("half", 0.5f);
    t.setFloatProperty("onehalf", 1.5f);
    t.setTextProperty("text", Text("1"));
    t.setBoolProperty("flag", true);
    t.setBoolProperty("off", false);
    t.setIntProperty("int", 3);
    t.setProperty("one", Value({3.f}));
    t.setProperty("three", Value({1.f, 2.f, 3.f}));
    t.setCStringProperty("cstr", "abc");

    struct BoolCase
    {
        const char* path;
        bool defaultValue;
        bool expected;
    };
    // boolAt truncates a stored number to an integer, so 0.5 reads false and 1.5 true, and a text
    // value reads false; only an absent path returns the default.
    const BoolCase bools[] = {
        {"half", true, false},    // 0.5 truncates to 0
        {"onehalf", false, true}, //
        {"text", true, false},    // non-numbers read 0
        {"flag", false, true},    {"off", true, false},
        {"absent", true, true},   {"absent", false, false},
    };
    for (const auto& c : bools)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(t.boolAt(c.path, c.defaultValue), c.expected);
    }
    // flagAt takes no default and reads false both for absent paths and for values that truncate
    // to 0.
    EXPECT_TRUE(t.flagAt("flag"));
    EXPECT_FALSE(t.flagAt("half"));
    EXPECT_FALSE(t.flagAt("absent"));

    struct IntervalCase
    {
        const char* path;
        Interval expected;
    };
    const Interval def{7.f, 8.f};
    // intervalAt reads the first two floats of an array and fills a missing second one with 0; a
    // value that is not an array, such as an int, gives {0, 0}, and only an absent node gives the
    // default.
    const IntervalCase intervals[] = {
        {"one", {3.f, 0.f}},
        {"three", {1.f, 2.f}},
        {"int", {0.f, 0.f}},
        {"absent", def},
    };
    for (const auto& c : intervals)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(t.intervalAt(c.path, def), c.expected);
    }

    // textAt gives empty text for a value that is not text, and textAtOrDefault uses its default
    // only when the node is absent, not when the value has another type.
    EXPECT_EQ(t.textAt("cstr"), Text("abc"));
    EXPECT_EQ(t.textAt("int"), Text(""));
    EXPECT_EQ(t.textAtOrDefault("absent", Text("d")), Text("d"));
    EXPECT_EQ(t.textAtOrDefault("int", Text("d")), Text(""));
    // setBoolProperty stores true as the int 1, and floatAt converts a stored int to float.
    EXPECT_EQ(t.valueAt("flag"), Value(1));
    EXPECT_EQ(t.floatAt("int", 0.f), 3.f);
}

TEST(TreeTest, MakeValueTreeLaterEntryWinsAndEmptyNameAddsNothing)
{
    // Entries are applied in order, so the second a overwrites the first, and the entry with an
    // empty name leaves the root undefined. A bool becomes int 1, a double is stored as a float,
    // and the six named nodes a to e and r are all visited.
    const PropertyTree t = makeValueTree({{"a", 1},
                                          {"a", 2},
                                          {"", 5},
                                          {"b", true},
                                          {"c", 0.25},
                                          {"d", "x"},
                                          {"e", Text("y")},
                                          {"r", Value({1.f, 2.f})}});
    EXPECT_EQ(t.valueAt("a"), Value(2));
    EXPECT_FALSE(static_cast<bool>(t.getValue()));
    EXPECT_EQ(t.valueAt("b"), Value(1));
    EXPECT_EQ(t.valueAt("c"), Value(0.25f));
    EXPECT_EQ(t.valueAt("d"), Value("x"));
    EXPECT_EQ(t.valueAt("e"), Value("y"));
    EXPECT_EQ(t.valueAt("r"), Value({1.f, 2.f}));
    EXPECT_EQ(visitedPaths(t).size(), 6u);
}

TEST(TreeTest, IterationIsPreOrderInHashOrderSkippingEmptyNodes)
{
    // Keys chosen so that their hashes order them a < x and a < b (checked below).
    const Symbol a("a"), b("b"), x("x");
    ASSERT_LT(a.getHash(), b.getHash());
    PropertyTree t;
    t.setFloatProperty("b", 1.f);
    t.setFloatProperty("a/x", 2.f);
    t.setFloatProperty("a", 3.f);
    t.setFloatProperty("q/r/s", 4.f); // q and q/r have no value
    std::vector<std::string> expected;
    // Siblings visit in ascending hash order.
    std::vector<std::pair<uint64_t, std::vector<std::string>>> top = {
        {a.getHash(), {"a", "a/x"}}, {b.getHash(), {"b"}}, {Symbol("q").getHash(), {"q/r/s"}}};
    // The expected order is built by sorting the top-level names by hash and listing each subtree
    // in pre-order after its parent; q and q/r have no value, so only q/r/s appears in that group.
    std::sort(top.begin(), top.end());
    for (auto& [h, paths] : top)
        expected.insert(expected.end(), paths.begin(), paths.end());
    EXPECT_EQ(visitedPaths(t), expected);
    (void)x;
}

TEST(TreeTest, IterationOfEmptyTreeOrRootOnlyVisitsNothing)
{
    PropertyTree t;
    // Iteration skips the root and any node without a value, so a tree holding only a root value
    // still has begin equal to end.
    EXPECT_TRUE(t.begin() == t.end());
    t.setProperty(Path(), Value(1)); // the root's own value
    EXPECT_TRUE(t.begin() == t.end());
    EXPECT_EQ(t.getValue(), Value(1));
    t.add(Path(), Value(2)); // stores nothing
    EXPECT_EQ(t.getValue(), Value(1));
    t.setFloatProperty("only/deep/node", 1.f);
    auto it = t.begin();
    ASSERT_TRUE(it != t.end());
    // The depth counts path elements from the start node, 3 for only/deep/node, and the two empty
    // intermediate nodes are passed over.
    EXPECT_EQ(it.getDepth(), 3u);
    EXPECT_EQ(it.getCurrentPath(), Path("only/deep/node"));
    ++it;
    EXPECT_TRUE(it == t.end());
}

TEST(TreeTest, IteratorFromSubtreeReportsDepthBelowStart)
{
    PropertyTree t;
    t.setIntProperty("view/a", 1);
    t.setIntProperty("view/a/b", 2);
    t.setIntProperty("other", 3);
    const PropertyTree* view = t.findNode("view");
    ASSERT_NE(view, nullptr);
    std::vector<std::pair<std::string, size_t>> seen;
    // Iterating from a found subtree gives paths relative to that node and depths starting at 1,
    // and never reaches the sibling other.
    for (auto it = view->begin(); it != view->end(); ++it)
    {
        seen.push_back({it.getCurrentPath().toText().toString(), it.getDepth()});
    }
    const std::vector<std::pair<std::string, size_t>> expected = {{"a", 1}, {"a/b", 2}};
    EXPECT_EQ(seen, expected);
}

TEST(TreeTest, MoveLeavesSourceEmptyAndCopyIsDeep)
{
    PropertyTree t;
    t.setIntProperty("a/b", 1);
    t.setProperty(Path(), Value(9));
    // The copy duplicates every node, so writing to it leaves the original's a/b at 1.
    PropertyTree copy(t);
    copy.setIntProperty("a/b", 2);
    EXPECT_EQ(t.valueAt("a/b"), Value(1));

    // Move construction takes the children and the root value, leaving the source with neither.
    PropertyTree moved(std::move(t));
    EXPECT_TRUE(t.children().empty());
    EXPECT_FALSE(static_cast<bool>(t.getValue()));
    EXPECT_EQ(moved.valueAt("a/b"), Value(1));

    PropertyTree target;
    target.setIntProperty("z", 1);
    // Move assignment drops the target's old nodes, such as z, and takes over the source's.
    target = std::move(moved);
    EXPECT_FALSE(target.has(Path("z")));
    EXPECT_EQ(target.valueAt("a/b"), Value(1));
    EXPECT_TRUE(moved.children().empty());
}

TEST(TreeTest, TextPathLookupHashesOnlyAndCreatesWhenAbsent)
{
    PropertyTree t;
    const char* name = "tree_test_unregistered_name";
    // A lookup by C string only hashes the name and does not add it to the symbol table, so
    // hashOnly still yields the ? text.
    EXPECT_FALSE(static_cast<bool>(t.valueAt(name)));
    EXPECT_EQ(Symbol::hashOnly(name).getText(), Text("?")); // not registered by the lookup
    // Writing through operator[] creates the node and registers the name, after which hashOnly
    // returns the real text.
    t[name] = Value(4);
    EXPECT_EQ(Symbol::hashOnly(name).getText(), Text(name));
    EXPECT_EQ(t.valueAt(name), Value(4));
}

TEST(TreeTest, AddReplacesValueKeepsChildrenAndOwningPayloadsAreFreed)
{
    // With unique_ptr payloads the tree owns the values: add on an existing path replaces the
    // value and destroys the old one while keeping the node's children, and a missing path reads
    // as nullptr.
    Tree<std::unique_ptr<int>> owned;
    owned.add("a/b", std::make_unique<int>(1));
    owned.add("a", std::make_unique<int>(2));
    owned.add("a", std::make_unique<int>(3)); // the 2 is deleted (ASan would report a leak)
    EXPECT_EQ(*owned.valueAt("a"), 3);
    EXPECT_EQ(*owned.valueAt("a/b"), 1);
    EXPECT_EQ(owned.valueAt("x"), nullptr);
    int visited = 0;
    // The range for loop yields the payload of each node that has one, 3 and 1 here, for a sum of
    // 4.
    for (auto& p : owned)
        visited += *p;
    EXPECT_EQ(visited, 4);
    owned.add(Path(), std::make_unique<int>(5)); // destroyed, not stored
    EXPECT_EQ(owned.getValue(), nullptr);
}

TEST(TreeTest, PathIndexAndPointerListTrees)
{
    PathIndexTree index;
    // A second add replaces 3 with 4, and an absent path reads 0.
    index.add("osc/index", 3);
    index.add("osc/index", 4);
    EXPECT_EQ(index.valueAt("osc/index"), 4);
    EXPECT_EQ(index.valueAt("osc/none"), 0);

    int x = 0, y = 0;
    PointerListTree<int> lists;
    lists.append("a", std::vector<int*>{}); // just makes the node
    EXPECT_TRUE(lists.has(Path("a")));
    EXPECT_TRUE(lists.begin() == lists.end());
    // append on an existing node adds to its list in call order, so a holds &x then &y, while &y
    // also sits alone at a/b.
    lists.append("a", &x);
    lists.append("a/b", &y);
    lists.append("a", &y);
    EXPECT_EQ(lists.valueAt("a"), (std::vector<int*>{&x, &y}));
    size_t nodes = 0;
    // The iterator stops only at nodes whose list is not empty, as the earlier begin equal to end
    // showed for the empty a, so a and a/b give 2.
    for (auto it = lists.begin(); it != lists.end(); ++it)
        ++nodes;
    EXPECT_EQ(nodes, 2u);
}

TEST(TreeTest, SlashesToDashes)
{
    EXPECT_EQ(slashesToDashes(Text("env1/attack")), Text("env1-attack"));
    // Each slash becomes a dash one for one, including leading, doubled and trailing slashes.
    EXPECT_EQ(slashesToDashes(Text("/a//")), Text("-a--"));
}

} // namespace
} // namespace kq
