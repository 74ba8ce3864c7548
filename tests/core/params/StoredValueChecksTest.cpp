/*
 * Tests for the stored-value checks. checkedStoredValue takes one real value for a described
 * parameter. It keeps numbers, clamping them into the range or the list, and truncates integer
 * parameters. It refuses NaN, infinities, wrong kinds, wrong pair shapes and overlong text by
 * returning an undefined Value. checkedStoredValues runs this over a whole tree. Refused values
 * become the parameter default, non-persistent and undescribed values are dropped, and each kind
 * of problem gives one warning. Its output passes a second check unchanged and without warnings.
 */
#include "core/params/StoredValueChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/ValuePrinting.h"

namespace kq
{
namespace
{

// The fixture registers nine descriptions, each under the path held in its own "name".
class StoredValueChecks : public ::testing::Test
{
protected:
    StoredValueChecks()
    {
        add({{"name", "m/linear"}, {"range", {-2.f, 3.f}}, {"real_default", 1.f}});
        add({{"name", "m/steps"}, {"range", {0.f, 16.f}}, {"real_default", 8.f},
             {"integer_values", 1}});
        add({{"name", "m/glide"}, {"range", {0.01f, 5.f}}, {"log", 1}, {"zero_thresh", 1},
             {"real_default", 0.f}});
        add({{"name", "m/list"}, {"units", "list"}, {"listitems", "a/b/c"}, {"real_default", 1}});
        add({{"name", "m/numbers"}, {"units", "list"}, {"listitems", "1/2/4/8"},
             {"use_list_values_as_int", 1}, {"default", 0.f}});
        add({{"name", "m/name"}, {"default", "init"}});
        add({{"name", "m/size"}, {"default", {800.f, 560.f}}});
        add({{"name", "m/code"}, {"real_default", 0.f}});
        add({{"name", "m/live"}, {"real_default", 0.f}, {"persistent", 0}});
    }
    void add(std::initializer_list<NamedValue> values)
    {
        const PropertyTree description = makeValueTree(values);
        tree.addDescription(Path(description.textAt(Path("name"))), description);
    }
    // clamped is optional; when given, it reports whether the value was moved into range.
    Value checked(const char* path, const Value& v, bool* clamped = nullptr)
    {
        return checkedStoredValue(tree, Path(path), v, clamped);
    }

    ParameterTree tree;
};

TEST_F(StoredValueChecks, NumbersAreClampedOrSnappedAndUnusableValuesRefused)
{
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* path;
        Value in;
        Value out; // undefined: refused
        bool clamped;
    };
    // Truncation is not a clamp: 9.7 on the integer steps gives 9 with the flag false. The text
    // list a/b/c has indices 0..2, so 2.5 clamps to 2 while 1.4 is kept. A glide of 0 is kept
    // despite the range starting at 0.01. A pair refuses any item that is NaN or 0.
    const Case cases[] = {
        {"m/linear", Value(2.5f), Value(2.5f), false},
        {"m/linear", Value(7.f), Value(3.f), true},
        {"m/linear", Value(-1e30f), Value(-2.f), true},
        {"m/linear", Value(2), Value(2), false},
        {"m/linear", Value(9), Value(3), true},
        {"m/linear", Value(nan), Value(), false},
        {"m/linear", Value(inf), Value(), false},
        {"m/linear", Value("2"), Value(), false},
        {"m/linear", Value({1.f}), Value(), false},
        {"m/steps", Value(9.7f), Value(9.f), false},
        {"m/steps", Value(9), Value(9), false},
        {"m/steps", Value(99.f), Value(16.f), true},
        {"m/glide", Value(0.f), Value(0.f), false},
        {"m/glide", Value(9.f), Value(5.f), true},
        {"m/list", Value(1.4f), Value(1.4f), false},
        {"m/list", Value(2.5f), Value(2.f), true},
        {"m/list", Value(2), Value(2), false},
        {"m/list", Value(-3.f), Value(0.f), true},
        {"m/list", Value(nan), Value(), false},
        {"m/numbers", Value(5.f), Value(4.f), true},
        {"m/numbers", Value(100), Value(8), true},
        {"m/numbers", Value(2.f), Value(2.f), false},
        {"m/name", Value("lead"), Value("lead"), false},
        {"m/name", Value(std::string(5000, 'x').c_str()), Value(), false},
        {"m/name", Value(1.f), Value(), false},
        {"m/size", Value({900.f, 600.f}), Value({900.f, 600.f}), false},
        {"m/size", Value({900.f, nan}), Value(), false},
        {"m/size", Value({900.f}), Value(), false},
        {"m/size", Value({0.f, 600.f}), Value(), false},
        {"m/code", Value(515.f), Value(515.f), false},
        {"m/code", Value(inf), Value(), false},
        {"m/code", Value("cc"), Value(), false},
        {"m/unknown", Value(1.f), Value(), false},
    };
    for (const Case& c : cases)
    {
        // The flag starts opposite to the expected value, so each case proves the function wrote
        // it.
        bool clamped = !c.clamped;
        EXPECT_EQ(checked(c.path, c.in, &clamped), c.out) << c.path << " " << ::testing::PrintToString(c.in);
        EXPECT_EQ(clamped, c.clamped) << c.path << " " << ::testing::PrintToString(c.in);
    }
}

TEST_F(StoredValueChecks, ATreeKeepsDescribedPersistentValuesAndWarnsOncePerKind)
{
    PropertyTree in;
    in.setProperty(Path("m/linear"), Value(std::nanf("")));
    in.setProperty(Path("m/name"), Value(3.f));
    in.setProperty(Path("m/list"), Value(9.f));
    in.setProperty(Path("m/steps"), Value(-4.f));
    in.setProperty(Path("m/live"), Value(0.5f));
    in.setProperty(Path("x/one"), Value(1.f));
    in.setProperty(Path("x/two"), Value(std::string(100000, 'z').c_str()));
    std::vector<std::string> warnings;
    // Warnings go to the callback, each prefixed with the given name.
    const PropertyTree out = checkedStoredValues(tree, in, "test",
                                                 [&](const std::string& w) { warnings.push_back(w); });

    // The NaN is refused and replaced by the real default 1; likewise the number given for the
    // text name becomes "init".
    EXPECT_EQ(out.valueAt(Path("m/linear")), Value(1.f)); // the default
    EXPECT_EQ(out.valueAt(Path("m/name")), Value("init"));
    EXPECT_EQ(out.valueAt(Path("m/list")), Value(2.f));
    EXPECT_EQ(out.valueAt(Path("m/steps")), Value(0.f));
    // m/live is described with persistent 0, so it is dropped; the x/ paths have no description
    // and are dropped too.
    EXPECT_FALSE(out.has(Path("m/live")));
    EXPECT_FALSE(out.has(Path("x/one")));
    EXPECT_FALSE(out.has(Path("x/two")));
    const std::vector<std::string> expected = {
        "test: m/linear holds no usable value, set to its default",
        "test: m/name holds no usable value, set to its default",
        "test: left out 2 value(s) no parameter describes, the first x/one",
    };
    // The fourth warning covers the two clamped values, list and steps, and only its start is
    // fixed, since either could be named first.
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(warnings.begin(), warnings.begin() + 3), expected);
    EXPECT_EQ(warnings[3].rfind("test: moved 2 value(s) into their parameter's range, the first m/", 0),
              0u)
        << warnings[3];

    // what comes out goes through again unchanged and without a word
    warnings.clear();
    // The output must be a fixed point: a second pass leaves every value equal and warns about
    // nothing.
    const PropertyTree again = checkedStoredValues(tree, out, "test",
                                                   [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(warnings.empty());
    for (auto it = out.begin(); it != out.end(); ++it)
        EXPECT_EQ(again.valueAt(it.getCurrentPath()), *it);
}

} // namespace
} // namespace kq
