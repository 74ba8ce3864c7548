/*
 * Tests of valueTreeToJSON, JSONToText, textToJSON and JSONToValueTree, checked through cJSON.
 * Writing gives one object member per valued node, keyed by its full slash path. Reading also
 * walks nested objects and joins their keys into paths. Tables fix how each value kind comes back
 * and which JSON inputs give nothing. Further tests cover the 15-segment path limit, hash
 * collisions, KeyFilter use and JSONHolder moves.
 */
#include "core/values/ValueTreeJSON.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/text/SymbolRegistry.h"
#include "tests/support/RandomValueTrees.h"
#include "tests/support/ValuePrinting.h"

namespace kq
{
namespace
{

using testing::flattenTree;

// Turns text into cJSON and then into a tree in one step.
PropertyTree readJSONText(const char* text)
{
    return JSONToValueTree(textToJSON(Text(text)));
}

bool isEmptyTree(const PropertyTree& t)
{
    return t.children().empty() && !t.getValue();
}

TEST(ValueTreeJSONTest, EmptyTreeAndUnparsableText)
{
    const Text printed = JSONToText(valueTreeToJSON(PropertyTree()));
    // The empty object prints in formatted style, with a newline between the braces.
    EXPECT_EQ(printed, Text("{\n}"));
    EXPECT_TRUE(isEmptyTree(readJSONText("{}")));
    // Unparsable and empty text both read as an empty tree.
    EXPECT_TRUE(isEmptyTree(readJSONText("not json")));
    EXPECT_TRUE(isEmptyTree(readJSONText("")));
    // Bad text still gives an object, not a null holder.
    EXPECT_TRUE(cJSON_IsObject(textToJSON(Text("{broken")).get()));
}

TEST(ValueTreeJSONTest, WritesOneMemberPerValuedNode)
{
    PropertyTree t;
    t.setFloatProperty("osc/index", 0.5f);
    t.setIntProperty("voices", 8);
    t.setTextProperty("name", Text("Bell"));
    t.setProperty(Path(), Value(1)); // the root's value is not written
    const JSONHolder json = valueTreeToJSON(t);
    const cJSON* root = json.get();
    ASSERT_TRUE(cJSON_IsObject(root));
    // Three members, because the root's value adds none.
    EXPECT_EQ(cJSON_GetArraySize(root), 3);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(root, "osc/index")->valuedouble, 0.5);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(root, "voices")->valuedouble, 8.0);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(root, "name")->valuestring, "Bell");
    // Formatted print: newlines and tab indentation.
    EXPECT_EQ(JSONToText(valueTreeToJSON(makeValueTree({{"a", 1}}))), Text("{\n\t\"a\":\t1\n}"));
}

TEST(ValueTreeJSONTest, ValueKindsTable)
{
    const uint8_t blob[] = {1, 2, 3};
    struct Case
    {
        const char* name;
        Value written;
        Value readBack;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"int comes back as float", Value(3), Value(3.f)},
        {"float", Value(0.1f), Value(0.1f)},
        {"text", Value("hello"), Value("hello")},
        {"blob", Value(blob, 3), Value(blob, 3)},
        {"text that looks like a blob", Value("!BLOB!AQID"), Value(blob, 3)},
        {"float array", Value({1.f, -2.5f}), Value({1.f, -2.5f})},
        {"empty float array", Value(std::vector<float>{}), Value(std::vector<float>{})},
        {"NaN in an array reads 0", Value({1.f, nan}), Value({1.f, 0.f})},
        {"NaN float is dropped", Value(nan), Value()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PropertyTree t;
        t.setProperty("v", c.written);
        // Goes through printed text, not only the cJSON tree, so each case covers both printing
        // and parsing.
        const PropertyTree back = JSONToValueTree(textToJSON(JSONToText(valueTreeToJSON(t))));
        EXPECT_EQ(back.valueAt("v"), c.readBack);
    }
    PropertyTree t;
    t.setProperty("b", Value(blob, 3));
    // A blob is written as text: the "!BLOB!" prefix followed by the base64 of its bytes.
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(valueTreeToJSON(t).get(), "b")->valuestring,
                 "!BLOB!AQID");
}

TEST(ValueTreeJSONTest, ReadingTable)
{
    struct Case
    {
        const char* json;
        const char* path;
        Value expected;
    };
    // Nested objects join keys into a path, and a later member for the same path wins. Empty
    // segments are dropped, and non-number array items read as 0. Booleans and null give no value,
    // and a number beyond float range reads as infinity. A top-level array adds the members of its
    // object elements, and text after the JSON is ignored.
    const Case cases[] = {
        {R"({"a": {"b": [1, 2]}})", "a/b", Value({1.f, 2.f})},
        {R"({"a/b": "x", "a": {"b": "y"}})", "a/b", Value("y")},
        {R"({"/a//b/": 1})", "a/b", Value(1.f)},
        {R"({"a": [1, "x", null, 3]})", "a", Value({1.f, 0.f, 0.f, 3.f})},
        {R"({"t": true, "f": false, "n": null, "k": 2})", "k", Value(2.f)},
        {R"({"big": 1e300})", "big", Value(std::numeric_limits<float>::infinity())},
        {R"([{"inner": 4}, 5, "s"])", "inner", Value(4.f)},
        {R"({"a": 1} trailing)", "a", Value(1.f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(readJSONText(c.json).valueAt(c.path), c.expected);
    }
    // "///" has no segments left, and true and null carry no value, so nothing is stored.
    EXPECT_TRUE(isEmptyTree(readJSONText(R"({"///": 1, "t": true, "n": null})")));
    // Of the top-level array only the object's member counts; the number, the text and the nested
    // array give nothing.
    EXPECT_EQ(flattenTree(readJSONText(R"([{"inner": 4}, 5, "s", [1]])")).size(), 1u);
}

TEST(ValueTreeJSONTest, PathsDeeperThan15AreCut)
{
    std::string json;
    // Builds 20 nested objects, with e0 outermost and the number 1 innermost.
    for (int i = 0; i < 20; ++i)
        json += "{\"e" + std::to_string(i) + "\": ";
    json += "1";
    json += std::string(20, '}');
    const PropertyTree t = readJSONText(json.c_str());
    const auto flat = flattenTree(t);
    ASSERT_EQ(flat.size(), 1u);
    // Only the outer 15 keys, e0 to e14, form the path.
    EXPECT_EQ(flat[0].first.size(), 15u);
    EXPECT_EQ(flat[0].first.last(), Symbol("e14"));
}

TEST(ValueTreeJSONTest, RandomTreesRoundTrip)
{
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i)
    {
        const PropertyTree t = testing::makeRandomValueTree(rng, {.jsonSafe = true});
        // Expected: ints come back as floats.
        PropertyTree expected = t;
        for (auto it = expected.begin(); it != expected.end(); ++it)
        {
            if (it->getType() == Value::kInt) *it = Value(static_cast<float>(it->getIntValue()));
        }
        const PropertyTree back = JSONToValueTree(textToJSON(JSONToText(valueTreeToJSON(t))));
        ASSERT_EQ(flattenTree(back), flattenTree(expected)) << "tree " << i;
    }
}

TEST(ValueTreeJSONTest, SymbolHashCollisionGivesEmptyTree)
{
    // Registers a different text under the hash of "collide_json", so a key using it finds that
    // hash already taken.
    testing::registerTextUnderHash(symbolHash("collide_json"), "not_collide_json");
    PropertyTree result;
    EXPECT_NO_THROW(result = readJSONText(R"({"ok": 1, "a/collide_json": 2})"));
    // The valid "ok" member is lost too: a collision empties the whole result.
    EXPECT_TRUE(isEmptyTree(result));
}

// A filter keeps the members it knows, nested ones included; the others are left out unread,
// counted, and none of their names is registered.
TEST(ValueTreeJSONTest, FilterKeepsKnownMembersAndRegistersNothing)
{
    const Path knownFlat("filter-json/flat"), knownNested("filter-json/nested/leaf");
    // Taken before the read, so any symbol the read made would show in the size.
    const size_t before = SymbolRegistry::instance().size();
    KeyFilter filter([&](const Path& p, std::string_view)
                     { return p == knownFlat || p == knownNested; });
    // A flat made-up key, the flat known key, a nested object holding the known leaf and a made-up
    // text, and a made-up object whose only member is a boolean.
    const PropertyTree read = JSONToValueTree(
        textToJSON(Text(R"({"filter-json/made-up-1": 1, "filter-json/flat": 2,
                            "filter-json": {"nested": {"leaf": [3], "made-up-2": "x"}},
                            "made-up-3": {"made-up-4": true}})")),
        &filter);
    EXPECT_EQ(SymbolRegistry::instance().size(), before);
    EXPECT_EQ(flattenTree(read).size(), 2u);
    EXPECT_EQ(read.valueAt(knownFlat), Value(2.f));
    EXPECT_EQ(read.valueAt(knownNested), Value(std::vector<float>{3.f}));
    EXPECT_EQ(filter.leftOut(), 2u) << "a boolean is no value, left out or not";
    // The first one left out, in document order.
    EXPECT_EQ(filter.firstLeftOut(), "filter-json/made-up-1");

    testing::registerTextUnderHash(symbolHash("collide_json_filter"), "not_collide_json_filter");
    // Accepts everything, so only the collision can empty the result.
    KeyFilter collided([](const Path&, std::string_view) { return true; });
    EXPECT_TRUE(isEmptyTree(
        JSONToValueTree(textToJSON(Text(R"({"a": 1, "collide_json_filter": 2})")), &collided)));
}

TEST(ValueTreeJSONTest, HolderMovesOwnership)
{
    JSONHolder a = textToJSON(Text("[1, 2]"));
    const cJSON* root = a.get();
    // Move construction hands over the same cJSON pointer, and the move assignment below does the
    // same.
    JSONHolder b(std::move(a));
    EXPECT_EQ(b.get(), root);
    JSONHolder c;
    c = std::move(b);
    EXPECT_EQ(c.get(), root);
    EXPECT_TRUE(cJSON_IsArray(c.get()));
}

} // namespace
} // namespace kq
