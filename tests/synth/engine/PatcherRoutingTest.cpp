// Patcher routing of one voice: the amount table and groups, the amount
// ramp, group gathering, trigger sums, envelope level and envelope time.

#include "synth/engine/PatcherRouting.h"
#include "tests/support/PatcherRig.h"

#include "core/values/PropertyTree.h"
#include "synth/params/ParameterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace
{
using kq::SignalVector;
using kq::test::PatcherRig;

// The table must route amount inputs only: each row lies in 1..47 and neither envelope trigger
// input may appear. A set is used, so the 45 below is the count of distinct inputs, not of rows.
TEST(PatcherInputTableTest, CoversEveryAmountInputOnceWithItsParameter)
{
    std::set<int> inputs;
    for (const PatcherInputInfo& row : PatcherInputTable)
    {
        EXPECT_GE(row.input, 1);
        EXPECT_LE(row.input, 47);
        EXPECT_NE(row.input, kEnv1TriggerInput);
        EXPECT_NE(row.input, kEnv2TriggerInput);
        inputs.insert(row.input);
    }
    EXPECT_EQ(inputs.size(), 45u);

    // Every amount path names a parameter of the list.
    std::set<std::string> names;
    // Each parameter description supplies its `name` text. The membership check prints the amount
    // path that has no matching parameter, which makes a misspelt path easy to find.
    for (const auto& description : makeParameterDescriptions())
        names.insert(description->textAt(kq::Path("name")).getText());
    for (const PatcherInputInfo& row : PatcherInputTable)
        EXPECT_TRUE(names.count(row.amountPath)) << row.amountPath;

    // The module groups cover exactly the same inputs, each once.
    std::vector<int> grouped;
    // The generic lambda accepts any group container. The comma-separated calls below just append
    // the nine groups in order.
    auto add = [&grouped](const auto& group)
    { grouped.insert(grouped.end(), group.begin(), group.end()); };
    namespace G = PatcherModuleGroups;
    add(G::seq), add(G::lfo), add(G::env1), add(G::env2), add(G::osc), add(G::gate), add(G::delay),
        add(G::filter), add(G::out);
    std::vector<int> sorted = grouped;
    std::sort(sorted.begin(), sorted.end());
    // Equal sets mean the groups route the same inputs as the table. The grouped vector also holds
    // exactly 45 entries, so no input can sit in two groups.
    EXPECT_EQ(std::set<int>(grouped.begin(), grouped.end()), inputs);
    EXPECT_EQ(sorted.size(), 45u);

    // Stepping order pinned at a few places.
    EXPECT_EQ(PatcherInputTable[3].input, 5);
    // Fixed indices pin the table order that stepping follows. Reordering rows breaks these checks
    // even when the set of inputs is unchanged.
    EXPECT_EQ(PatcherInputTable[12].input, 16);
    EXPECT_STREQ(PatcherInputTable[29].amountPath, "filter/cutoff_p");
    EXPECT_STREQ(PatcherInputTable[44].amountPath, "out/gain_p");
}

// Worked values for int(rate × 0.025 / 64): 44100 gives 17.2, so 17; 48000 gives 18.75, so 18;
// 96000 gives 37.5, so 37. At 1000 or 0 the quotient rounds to 0, yet the result is 1, so a ramp
// never lasts fewer than one vector.
TEST(PatcherAmountTest, RampLengthIsAbout25Milliseconds)
{
    // int(rate × 0.025 / 64)
    const struct
    {
        double rate;
        int vectors;
    } cases[] = {{44100., 17}, {48000., 18}, {96000., 37}, {192000., 75}, {1000., 1}, {0., 1}};
    for (const auto& c : cases)
        EXPECT_EQ(patcherAmountRampLength(c.rate), c.vectors) << c.rate;
}

// With length 17 and target 1, each step copies the old end into start and moves end by 1/17. The
// seventeenth step must land exactly on 1, with no rounding left over. Further steps then hold
// start and end at the target.
TEST(PatcherAmountTest, ChangeReachesTargetExactlyAfterRampLengthInEqualSteps)
{
    PatcherAmount a;
    for (int k = 1; k <= 17; ++k)
    {
        const float before = a.end;
        stepPatcherAmount(a, 1.f, 17);
        EXPECT_EQ(a.start, before);
        if (k < 17)
        {
            EXPECT_NEAR(a.end, k / 17.f, 1e-6f) << k;
        }
    }
    EXPECT_EQ(a.end, 1.f);
    stepPatcherAmount(a, 1.f, 17);
    EXPECT_EQ(a.start, 1.f);
    EXPECT_EQ(a.end, 1.f);
}

// After five steps end is 5/17. A new target of −1 starts a fresh 17-step ramp from that value, so
// the first step adds (−1 − 5/17)/17. Seventeen steps in all land exactly on −1.
TEST(PatcherAmountTest, SecondChangeRestartsFromCurrentValue)
{
    PatcherAmount a;
    for (int k = 0; k < 5; ++k)
        stepPatcherAmount(a, 1.f, 17);
    const float reached = a.end;
    EXPECT_NEAR(reached, 5.f / 17.f, 1e-6f);
    stepPatcherAmount(a, -1.f, 17);
    EXPECT_NEAR(a.end, reached + (-1.f - reached) / 17.f, 1e-6f);
    for (int k = 1; k < 17; ++k)
        stepPatcherAmount(a, -1.f, 17);
    EXPECT_EQ(a.end, -1.f);
}

// `at(i)` blends start into end with weight (i + 1)/64. Sample 0 is therefore already 1/64 of the
// way, sample 31 is 32/64 = 0.5, and sample 63 equals end exactly, so consecutive vectors join
// without a jump.
TEST(PatcherAmountTest, AmountMovesLinearlyAcrossTheVector)
{
    PatcherAmount a;
    a.start = 0.f;
    a.end = 1.f;
    EXPECT_FLOAT_EQ(a.at(0), 1.f / 64.f);
    EXPECT_FLOAT_EQ(a.at(31), 0.5f);
    EXPECT_EQ(a.at(63), 1.f);
}

// With ramp length 1, a single step moves end straight to the tree's value. The env1 trigger slot
// has an empty path because triggers carry no amount.
TEST(PatcherAmountTest, StepsEveryRecordFromTheParameterTree)
{
    kq::ParameterTree tree;
    PatcherAmount amounts[kNumPatcherInputs];
    initPatcherAmountPaths(amounts);
    EXPECT_EQ(amounts[25].path, kq::Path("osc/index_p"));
    EXPECT_TRUE(amounts[kEnv1TriggerInput].path.empty());
    tree.setFromRealValue(kq::Path("osc/index_p"), kq::Value(2.f));
    stepPatcherAmounts(amounts, tree, 1);
    EXPECT_EQ(amounts[25].end, 2.f);
    EXPECT_EQ(amounts[24].end, 0.f); // absent parameter reads 0
}

// Source 4 would add 100 to every sample if it leaked in, so it checks that only patched sources
// are summed. Worked sample i = 63: (63 + 0.5) × 64/64 = 63.5. At i = 0 the result is 0.5 × 1/64.
TEST(PatcherGroupTest, SumsPatchedSourcesTimesTheAmountRamp)
{
    PatcherRig rig;
    rig.setSource(2, [](size_t i) { return static_cast<float>(i); });
    rig.setSource(3, [](size_t) { return 0.5f; });
    rig.setSource(4, [](size_t) { return 100.f; }); // not patched
    rig.patch(2, 25);
    rig.patch(3, 25);
    rig.setAmount(25, 0.f, 1.f);
    applyPatcherGroup(rig.context(), PatcherModuleGroups::osc);
    const SignalVector& row = rig.voice->inputRows[25];
    for (size_t i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(row[i], (static_cast<float>(i) + 0.5f) * (static_cast<float>(i + 1) / 64.f))
            << i;
}

// The amount end is NAN, which would spread into any product. The row still comes out as exact
// zeros, so an input with no cords is written without reading its amount, and the 7s left from
// before are replaced.
TEST(PatcherGroupTest, InputWithoutCordsIsZeroWhateverItsAmount)
{
    PatcherRig rig;
    rig.voice->inputRows[22].fill(7.f); // stale content is overwritten
    for (int s = 0; s < 16; ++s)
        rig.setSource(s, [](size_t) { return 1.f; });
    rig.setAmount(22, 5.f, NAN);
    applyPatcherGroup(rig.context(), PatcherModuleGroups::osc);
    EXPECT_EQ(rig.voice->inputRows[22], SignalVector(0.f));
}

// Every mask has only bits 48..63 set, and no input row receives anything, so those high bits
// select no source. After patching sources 5 and 6 into input 30, the sources are rebuilt from the
// masks. Source 5, now all zeros, adds nothing, and source 6 gives 1 × amount 1, so the high bits
// still select nothing.
TEST(PatcherGroupTest, ZeroSourceContributesNothingAndHighMaskBitsSelectNothing)
{
    PatcherRig rig;
    for (int s = 0; s < 16; ++s)
    {
        rig.setSource(s, [](size_t) { return 1.f; });
        rig.masks[s] = ~uint64_t{0} << 48; // bits 48..63 only
    }
    for (int k = 0; k < kNumPatcherInputs; ++k)
        rig.setAmount(k, 1.f, 1.f);
    const PatcherContext c = rig.context();
    namespace G = PatcherModuleGroups;
    applyPatcherGroup(c, G::seq), applyPatcherGroup(c, G::lfo), applyPatcherGroup(c, G::env1),
        applyPatcherGroup(c, G::env2), applyPatcherGroup(c, G::osc), applyPatcherGroup(c, G::gate),
        applyPatcherGroup(c, G::delay), applyPatcherGroup(c, G::filter),
        applyPatcherGroup(c, G::out);
    for (int k = 0; k < kNumPatcherInputs; ++k)
        EXPECT_EQ(rig.voice->inputRows[k], SignalVector(0.f)) << k;

    rig.voice->sourceRows[5].fill(0.f);
    rig.patch(5, 30);
    rig.patch(6, 30);
    patcherInputSources(rig.masks, rig.sources); // as the engine does every vector
    applyPatcherGroup(c, G::gate);
    EXPECT_EQ(rig.voice->inputRows[30], SignalVector(1.f));
}

// The trigger's amount is 0, yet the sum comes through unscaled, and the 3s already in `out` are
// overwritten rather than added to. The trigger input row stays zero. The env2 trigger has no
// cords, so its sum is all zeros.
TEST(PatcherSumTest, TriggerSumHasNoAmountAndLeavesTheInputRowAlone)
{
    PatcherRig rig;
    rig.setSource(1, [](size_t i) { return i < 10 ? 0.f : 0.8f; });
    rig.setSource(8, [](size_t) { return 0.25f; });
    rig.patch(1, kEnv1TriggerInput);
    rig.patch(8, kEnv1TriggerInput);
    rig.setAmount(kEnv1TriggerInput, 0.f, 0.f);
    SignalVector out(3.f);
    patcherSum(rig.context().sumContext(), out, kEnv1TriggerInput);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(out[i], (i < 10 ? 0.f : 0.8f) + 0.25f);
    EXPECT_EQ(rig.voice->inputRows[kEnv1TriggerInput], SignalVector(0.f));
    patcherSum(rig.context().sumContext(), out, kEnv2TriggerInput);
    EXPECT_EQ(out, SignalVector(0.f));
}

// Worked from the cases: the result is clamp(level + input, 0, 2) × ((velocity − 1) × xvel + 1) ×
// 2. With velocity 0.5: level 1, input 0.25 and xvel 1 give 1.25 × 0.5 × 2 = 1.25. Level 1.5 with
// input 1 gives 2.5, clamped to 2, so the result is 4.
TEST(ModulatedLevelTest, ClampsAndScalesByVelocityAmount)
{
    constexpr int kLevel = 26; // "env1/level"
    constexpr int kInput = 13;
    // An envelope that has latched velocity 0.5.
    kq::EnvelopeGenerator env;
    env.init(44100.f);
    kq::SignalVectorRows<kq::EnvelopeGenerator::kNumInputs> in;
    // Processing one vector with velocity 0.5 is how the envelope latches it. The assert stops the
    // test if latching did not happen, because every expected value depends on it.
    in.setRow(kq::EnvelopeGenerator::kVelocity, SignalVector(0.5f));
    env.process(in);
    ASSERT_EQ(env.latchedVelocity(), 0.5f);

    const struct
    {
        float level, input, xvel, expected;
    } cases[] = {
        {1.f, 0.f, 0.f, 2.f},     // 2 × 1 whatever the velocity
        {1.f, 0.25f, 1.f, 1.25f}, // 2 × 0.5 × 1.25
        {1.5f, 1.f, 0.f, 4.f},    // clamped at 2
        {0.5f, -1.f, 1.f, 0.f},   // clamped at 0
        {1.f, 0.f, 0.5f, 1.5f},   // ((0.5 − 1) × 0.5 + 1) × 2
    };
    for (const auto& c : cases)
    {
        PatcherRig rig;
        rig.rows[kLevel].fill(c.level);
        rig.voice->inputRows[kInput].fill(c.input);
        SignalVector out;
        modulatedLevel(rig.context(), out, env, c.xvel, kLevel, kInput);
        EXPECT_EQ(out, SignalVector(c.expected)) << c.level << " " << c.input << " " << c.xvel;
    }
}

// The level row runs from −1 to 3. While `publishing` is false the meters stay at 0. Once it is
// set, they record 0 and 2, the range after clamping, not the raw −1 and 3.
TEST(ModulatedLevelTest, RecordsClampedRangeOnlyWhilePublishing)
{
    constexpr int kLevel = 33; // "env2/level"
    kq::EnvelopeGenerator env;
    PatcherRig rig;
    for (size_t i = 0; i < 64; ++i)
        rig.rows[kLevel][i] = -1.f + 4.f * static_cast<float>(i) / 63.f;
    SignalVector out;
    modulatedLevel(rig.context(), out, env, 0.f, kLevel, 21);
    EXPECT_EQ(rig.voice->meterMin[kLevel], 0.f);
    EXPECT_EQ(rig.voice->meterMax[kLevel], 0.f);
    rig.voice->publishing = true;
    modulatedLevel(rig.context(), out, env, 0.f, kLevel, 21);
    EXPECT_EQ(rig.voice->meterMin[kLevel], 0.f);
    EXPECT_EQ(rig.voice->meterMax[kLevel], 2.f);
}

// Worked from the cases: the time is clamp(parameter, 0.0002, maximum) × (maximum/0.0002)^input,
// then clamped again to [0.0002, maximum]. For example, 0.001 with input −0.5 gives about
// 0.001/548 and is raised to 0.0002, and 1 with input +1 and maximum 60.01 exceeds it and is cut
// to 60.01. The whole output vector holds one value.
TEST(ExpModulatedTimeTest, ScalesByTheWholeRangePerUnitOfInput)
{
    constexpr int kAttack = 22;
    constexpr int kInput = 9;
    const struct
    {
        float parameter, input, maximum, expected;
    } cases[] = {
        {0.5f, 0.f, 60.f, 0.5f},
        {0.f, 0.f, 60.f, 0.0002f},                        // floor of the parameter
        {100.f, 0.f, 60.f, 60.f},                         // limited to the maximum
        {0.f, 0.5f, 60.f, 0.0002f * std::sqrt(300000.f)}, // 0.0002 × (60 / 0.0002)^0.5
        {0.0002f, 1.f, 60.f, 60.f},                       // +1: the whole range
        {60.f, -1.f, 60.f, 0.0002f},                      // −1: divided by it
        {1.f, 1.f, 60.01f, 60.01f},
        {0.001f, -0.5f, 60.f, 0.0002f}, // below the floor
    };
    for (const auto& c : cases)
    {
        PatcherRig rig;
        rig.rows[kAttack].fill(c.parameter);
        rig.voice->inputRows[kInput].fill(c.input);
        SignalVector out;
        expModulatedTime(rig.context(), out, kAttack, kInput, c.maximum);
        EXPECT_NEAR(out[0], c.expected, c.expected * 1e-5f) << c.parameter << " " << c.input;
        EXPECT_EQ(out, SignalVector(out[0]));
    }
}

// Only sample 63 of the parameter row and the input row is read. There the input is 0, so the time
// is 0.25 × ratio^0 = 0.25, even though every earlier sample would give a different result.
TEST(ExpModulatedTimeTest, UsesOnlyTheLastSamples)
{
    PatcherRig rig;
    rig.rows[23].fill(5.f);
    rig.rows[23][63] = 0.25f;
    rig.voice->inputRows[10].fill(1.f);
    rig.voice->inputRows[10][63] = 0.f;
    SignalVector out;
    expModulatedTime(rig.context(), out, 23, 10, 60.f);
    EXPECT_EQ(out, SignalVector(0.25f));
}

} // namespace
