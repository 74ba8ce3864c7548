/*
 * Checks the meter parameter table against its own lookups. meterChannelsForParam gives each whole
 * parameter path its channel count (0, 1 or 8) and gives 0 for unknown or partial paths. Each
 * row's index equals its position, its meter path is its parameter path plus "/meter", and
 * meterParamIndex maps the path back to the row. Pinned rows tie the table order to the voices'
 * parameter-row numbers.
 */
#include "synth/params/MeterParamTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// "osc" and "osc/index/lfo" read 0 like "no/such", so only a full table path counts; step values
// such as "seq/value3" are table rows that still report 0 channels.
TEST(MeterParamTable, ChannelsForParamTable)
{
    struct Case
    {
        const char* path;
        int channels;
    };
    const Case cases[] = {
        {"osc/index", 8},  {"seq/pw", 1},      {"seq/value3", 0},    {"osc/pitch_lin", 8},
        {"filter/out", 8}, {"env1/repeat", 8}, {"gate/decay", 1},    {"lfo/noise", 1},
        {"no/such", 0},    {"osc", 0},         {"osc/index/lfo", 0}, {"seq/value15", 0},
        {"out/gain", 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meterChannelsForParam(kq::Path(c.path)), c.channels) << c.path;
}

TEST(MeterParamTable, RowsAreIndexedAndMeterPathsFollowTheParameterPaths)
{
    std::set<std::string> seen;
    // Nine slots so a channel count of 8 indexes directly; the ASSERT below ends the test before
    // any other count could index past the array.
    int perChannelCount[9] = {};
    for (int i = 0; i < kNumMeterParams; ++i)
    {
        const MeterParamInfo& row = MeterParamTable[i];
        EXPECT_EQ(row.index, i);
        EXPECT_EQ(std::string(row.meterPath), std::string(row.paramPath) + "/meter");
        EXPECT_TRUE(seen.insert(row.paramPath).second) << row.paramPath;
        EXPECT_EQ(meterParamIndex(kq::Path(row.paramPath)), i);
        // ASSERT rather than EXPECT: a failure here stops the test, so the increment that follows
        // never runs with an out-of-range count.
        ASSERT_TRUE(row.channels == 0 || row.channels == 1 || row.channels == 8);
        ++perChannelCount[row.channels];
    }
    // 16 step values without a scope; 12 single-value rows; the other 45 per voice.
    EXPECT_EQ(perChannelCount[0], 16);
    EXPECT_EQ(perChannelCount[1], 12);
    EXPECT_EQ(perChannelCount[8], 45);
    // Row numbers are parameter-row numbers of the voices: pin some.
    EXPECT_STREQ(MeterParamTable[0].paramPath, "seq/value0");
    // The sixteen step values fill rows 0 to 15, so the first scoped row is 16.
    EXPECT_STREQ(MeterParamTable[16].paramPath, "seq/rate");
    EXPECT_STREQ(MeterParamTable[40].paramPath, "osc/pitch_lin");
    EXPECT_STREQ(MeterParamTable[57].paramPath, "out/gain");
    EXPECT_STREQ(MeterParamTable[58].paramPath, "seq/pw");
    EXPECT_STREQ(MeterParamTable[72].paramPath, "filter/out");
}
