/*
 * Checks makeParameterProjection, which turns a description tree into a pair of functions:
 * normalizedToReal maps a control value to the parameter's real value and realToNormalized maps
 * back. One case table drives both directions across list, log, zero_thresh, bisquare and linear
 * descriptions, including flat ranges and wrongly typed keys; further tests check a wide log round
 * trip and that a default pair is the identity and is replaced whole by a move.
 */
#include "core/params/ParameterProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace kq
{
namespace
{

// Selects which of the two projection functions a case calls.
enum Direction
{
    kToReal,
    kToNormalized
};

struct ProjectionCase
{
    const char* what;
    // Name/value pairs passed to makeValueTree to build the description.
    std::initializer_list<NamedValue> description;
    Direction direction;
    float input;
    float expected;
    // 0 demands exact equality; anything else is the EXPECT_NEAR bound.
    float tolerance;
};

// Log (20, 20000): 20 * 1000^0.5 = 632.456; log with zero_thresh (1, 1000): 1000^0.5 = 31.623.
const ProjectionCase kCases[] = {
    {"list of three at 0.5", {{"units", "list"}, {"listitems", "a/b/c"}}, kToReal, 0.5f, 1.f, 0.f},
    {"list of three at 1", {{"units", "list"}, {"listitems", "a/b/c"}}, kToReal, 1.f, 2.f, 0.f},
    {"list of three back from 2",
     {{"units", "list"}, {"listitems", "a/b/c"}},
     kToNormalized,
     2.f,
     1.f,
     0.f},
    {"list is fractional between items",
     {{"units", "list"}, {"listitems", "a/b/c"}},
     kToReal,
     0.25f,
     0.5f,
     0.f},
    {"list of one item", {{"units", "list"}, {"listitems", "a"}}, kToReal, 0.7f, 0.f, 0.f},
    {"list of one item, inverse",
     {{"units", "list"}, {"listitems", "a"}},
     kToNormalized,
     5.f,
     0.f,
     0.f},
    {"list without items", {{"units", "list"}}, kToReal, 1.f, 0.f, 0.f},
    // Lists filled in at run time count "num_items" when there are no "listitems".
    {"num_items 5 at 0.5", {{"units", "list"}, {"num_items", 5}}, kToReal, 0.5f, 2.f, 0.f},
    {"num_items 5 back from 3", {{"units", "list"}, {"num_items", 5}}, kToNormalized, 3.f, 0.75f, 0.f},
    {"num_items 1 is constant 0", {{"units", "list"}, {"num_items", 1}}, kToReal, 0.7f, 0.f, 0.f},
    {"num_items negative is no items", {{"units", "list"}, {"num_items", -4}}, kToNormalized, 2.f, 0.f, 0.f},
    {"listitems win over num_items",
     {{"units", "list"}, {"listitems", "a/b/c"}, {"num_items", 5}},
     kToReal,
     1.f,
     2.f,
     0.f},
    {"num_items without units list is not a list",
     {{"num_items", 5}, {"range", {0.f, 10.f}}},
     kToReal,
     0.5f,
     5.f,
     0.f},
    {"list with non-text items", {{"units", "list"}, {"listitems", 3}}, kToReal, 1.f, 0.f, 0.f},
    {"empty part is skipped",
     {{"units", "list"}, {"listitems", "on//off"}},
     kToReal,
     1.f,
     1.f,
     0.f},
    {"list ignores range and log",
     {{"units", "list"}, {"listitems", "a/b/c"}, {"range", {10.f, 20.f}}, {"log", 1}},
     kToReal,
     1.f,
     2.f,
     0.f},
    {"log 0", {{"log", 1}, {"range", {20.f, 20000.f}}}, kToReal, 0.f, 20.f, 1e-3f},
    {"log 1", {{"log", 1}, {"range", {20.f, 20000.f}}}, kToReal, 1.f, 20000.f, 0.05f},
    {"log 0.5", {{"log", 1}, {"range", {20.f, 20000.f}}}, kToReal, 0.5f, 632.456f, 0.01f},
    {"log inverse 632.46",
     {{"log", 1}, {"range", {20.f, 20000.f}}},
     kToNormalized,
     632.456f,
     0.5f,
     1e-5f},
    {"log inverse 20000",
     {{"log", 1}, {"range", {20.f, 20000.f}}},
     kToNormalized,
     20000.f,
     1.f,
     1e-5f},
    {"log with offset at 0",
     {{"log", 1}, {"range", {20.f, 20000.f}}, {"offset", -20.f}},
     kToReal,
     0.f,
     0.f,
     1e-3f},
    {"log with offset inverse 0",
     {{"log", 1}, {"range", {20.f, 20000.f}}, {"offset", -20.f}},
     kToNormalized,
     0.f,
     0.f,
     1e-6f},
    {"log with int offset",
     {{"log", 1}, {"range", {20.f, 20000.f}}, {"offset", 5}},
     kToReal,
     0.f,
     25.f,
     1e-3f},
    {"zero_thresh 0 snaps to 0",
     {{"log", 1}, {"zero_thresh", 1}, {"range", {1.f, 1000.f}}},
     kToReal,
     0.f,
     0.f,
     0.f},
    {"zero_thresh 0.5",
     {{"log", 1}, {"zero_thresh", 1}, {"range", {1.f, 1000.f}}},
     kToReal,
     0.5f,
     31.6228f,
     1e-3f},
    {"zero_thresh inverse inside threshold",
     {{"log", 1}, {"zero_thresh", 1}, {"range", {1.f, 1000.f}}},
     kToNormalized,
     1.0005f,
     0.f,
     0.f},
    {"zero_thresh inverse 1000",
     {{"log", 1}, {"zero_thresh", 1}, {"range", {1.f, 1000.f}}},
     kToNormalized,
     1000.f,
     1.f,
     1e-6f},
    {"zero_thresh inverse below range",
     {{"log", 1}, {"zero_thresh", 1}, {"range", {1.f, 1000.f}}},
     kToNormalized,
     -3.f,
     0.f,
     0.f},
    {"zero_thresh degenerate range gives lo + offset",
     {{"log", 1}, {"zero_thresh", 1}, {"range", {4.f, 4.f}}, {"offset", 1.f}},
     kToReal,
     0.7f,
     5.f,
     0.f},
    {"log lo 0 gives the offset",
     {{"log", 1}, {"range", {0.f, 10.f}}, {"offset", 3.f}},
     kToReal,
     0.6f,
     3.f,
     0.f},
    {"log lo 0 inverse gives 0",
     {{"log", 1}, {"range", {0.f, 10.f}}},
     kToNormalized,
     7.f,
     0.f,
     0.f},
    {"log flat range gives lo", {{"log", 1}, {"range", {3.f, 3.f}}}, kToReal, 0.2f, 3.f, 0.f},
    {"log flat range inverse gives lo",
     {{"log", 1}, {"range", {3.f, 3.f}}},
     kToNormalized,
     9.f,
     3.f,
     0.f},
    {"bisquare 0.75", {{"bisquare", 1}, {"range", {-1.f, 1.f}}}, kToReal, 0.75f, 0.25f, 0.f},
    {"bisquare 0.25", {{"bisquare", 1}, {"range", {-1.f, 1.f}}}, kToReal, 0.25f, -0.25f, 0.f},
    {"bisquare inverse 0.25",
     {{"bisquare", 1}, {"range", {-1.f, 1.f}}},
     kToNormalized,
     0.25f,
     0.75f,
     0.f},
    {"bisquare inverse 0",
     {{"bisquare", 1}, {"range", {-1.f, 1.f}}},
     kToNormalized,
     0.f,
     0.5f,
     0.f},
    {"bisquare ignores offset",
     {{"bisquare", 1}, {"range", {-1.f, 1.f}}, {"offset", 9.f}},
     kToReal,
     1.f,
     1.f,
     0.f},
    {"bisquare flat range inverse",
     {{"bisquare", 1}, {"range", {2.f, 2.f}}},
     kToNormalized,
     4.f,
     0.f,
     0.f},
    {"log wins over bisquare",
     {{"log", 1}, {"bisquare", 1}, {"range", {20.f, 20000.f}}},
     kToReal,
     0.f,
     20.f,
     1e-3f},
    {"linear reversed at 0", {{"range", {5.f, -5.f}}}, kToReal, 0.f, 5.f, 0.f},
    {"linear reversed inverse 0", {{"range", {5.f, -5.f}}}, kToNormalized, 0.f, 0.5f, 0.f},
    {"linear extrapolates", {{"range", {0.f, 10.f}}}, kToReal, 1.5f, 15.f, 0.f},
    {"linear ignores offset", {{"range", {0.f, 10.f}}, {"offset", 3.f}}, kToReal, 0.5f, 5.f, 0.f},
    {"linear flat range inverse", {{"range", {2.f, 2.f}}}, kToNormalized, 7.f, 0.f, 0.f},
    {"range int 3 reads (0, 0)", {{"range", 3}}, kToReal, 0.7f, 0.f, 0.f},
    {"range int 3 inverse", {{"range", 3}}, kToNormalized, 0.7f, 0.f, 0.f},
    {"one-element range is (lo, 0)", {{"range", Value({4.f})}}, kToReal, 0.25f, 3.f, 0.f},
    {"no keys: identity", {}, kToReal, 0.3f, 0.3f, 1e-7f},
    {"no keys: identity inverse", {}, kToNormalized, 0.3f, 0.3f, 1e-7f},
    {"log 0.5 is not set",
     {{"log", 0.5f}, {"range", {20.f, 20000.f}}},
     kToReal,
     0.5f,
     10010.f,
     0.f},
    {"units other than list are display only",
     {{"units", "Hz"}, {"range", {0.f, 2.f}}},
     kToReal,
     0.5f,
     1.f,
     0.f},
};

// Lists take precedence over range and log: with n items the real value is x * (n - 1), unrounded,
// so three items map 0.5 to 1 and 0.25 to 0.5, and 2 maps back to 2 / 2 = 1. Items come from
// splitting "listitems" on '/', skipping empty parts, so "on//off" has two; without listitems,
// "num_items" counts instead, 5 giving 0.5 * 4 = 2 and 3 / 4 = 0.75. Zero, one or negatively many
// items, or non-text listitems, give 0 both ways.
TEST(ParameterProjection, CasesTable)
{
    // Log maps x to lo * (hi / lo)^x + offset, so (20, 20000) at 0.5 is 20 * 1000^0.5 = 632.456
    // and offset 5 moves 0 to 25; lo 0 yields just the offset forward and 0 back. With
    // zero_thresh, x = 0 snaps to exactly 0, and over (1, 1000) real values just above the bottom,
    // like 1.0005, or below it, like -3, map back to 0.
    for (const ProjectionCase& c : kCases)
    {
        const ParameterDescription description = makeValueTree(c.description);
        // Bisquare rescales x to -1..1, squares it keeping the sign and maps the result onto the
        // range, ignoring offset: over (-1, 1), 0.75 becomes 0.5, then 0.25, and 0.25 becomes
        // -0.25. Log wins when both keys are set.
        const ParameterProjection pair = makeParameterProjection(description);
        // Linear is lo + x * (hi - lo) with no clamping or offset: reversed (5, -5) maps 0 to 5,
        // and 1.5 over (0, 10) gives 15. A range that is not a float list reads as (0, 0) and a
        // one-element list as (lo, 0), so (4) maps 0.25 to 3; with no keys the pair is the
        // identity. A flag of 0.5 reads as unset, so log 0.5 on (20, 20000) is linear: 10010.
        const float y = c.direction == kToReal ? pair.normalizedToReal(c.input)
                                               : pair.realToNormalized(c.input);
        if (c.tolerance == 0.f)
            EXPECT_EQ(y, c.expected) << c.what;
        else
            EXPECT_NEAR(y, c.expected, c.tolerance) << c.what;
    }
}

TEST(ParameterProjection, LogRoundTripsAcrossTheRange)
{
    // 0.0002 to 60 spans a ratio of 300000, so each step of 0.01 must come back within 2e-5 across
    // more than five decades.
    const ParameterDescription description =
        makeValueTree({{"log", 1}, {"range", {0.0002f, 60.f}}});
    const ParameterProjection pair = makeParameterProjection(description);
    for (int i = 0; i <= 100; ++i)
    {
        const float x = i / 100.f;
        EXPECT_NEAR(pair.realToNormalized(pair.normalizedToReal(x)), x, 2e-5f) << x;
    }
}

TEST(ParameterProjection, DefaultPairIsIdentityAndMovesAsAPair)
{
    ParameterProjection pair;
    EXPECT_EQ(pair.normalizedToReal(0.37f), 0.37f);
    EXPECT_EQ(pair.realToNormalized(-12.f), -12.f);
    ParameterProjection log =
        makeParameterProjection(makeValueTree({{"log", 1}, {"range", {1.f, 100.f}}}));
    // Move-assignment replaces both directions together: the 1..100 log pair gives sqrt(100) = 10
    // at 0.5 and maps 10 back to 0.5.
    pair = std::move(log);
    EXPECT_NEAR(pair.normalizedToReal(0.5f), 10.f, 1e-4f);
    EXPECT_NEAR(pair.realToNormalized(10.f), 0.5f, 1e-6f);
}

} // namespace
} // namespace kq
