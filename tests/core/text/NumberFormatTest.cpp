#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "core/text/NumberFormat.h"

namespace kq
{
namespace
{

std::string s(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

struct FormatCase
{
    float value;
    int width;
    int precision;
    bool sign;
    Symbol mode;
    const char* expected;
};

// Width 2 and precision 3 as the dials use them: the width grows to precision + 1 = 4 and the
// decimals shrink so that the integer digits ceil(log10(|v| + 1)) fit.
const FormatCase kCases[] = {
    {0.5f, 2, 3, false, "default"_sym, "0.500"},
    {12.5f, 2, 3, false, "default"_sym, "12.50"},
    {0.0f, 2, 3, false, "default"_sym, "0.000"},
    {1234567.0f, 2, 3, false, "default"_sym, "1234567"},
    {-0.5f, 2, 3, false, "default"_sym, "-0.500"},
    {0.5f, 2, 3, true, "default"_sym, "+0.500"},
    {1.0f, 6, 1, false, "default"_sym, "1.0   "}, // left-justified in the width
    {1.5f, 2, 3, false, "ratio"_sym, "3/2"},
    {2.0f, 2, 3, false, "ratio"_sym, "2/1"},
    {0.25f, 2, 3, false, "ratio"_sym, "1/4"},
    {0.3f, 2, 3, false, "ratio"_sym, "0.300"},
    {440.0f, 2, 3, false, "pitch1"_sym, "440.0\nA4"},
    {55.0f, 2, 3, false, "pitch1"_sym, "55.00\nA1"},
    {441.0f, 2, 3, true, "pitch1"_sym, "441.0"}, // off the note: no sign either
    {440.0f, 2, 3, false, "pitch2"_sym, "440.0\nA3"},
    {261.63f, 2, 3, false, "pitch2"_sym, "261.6\nC3"}, // 27.5 * 2^(39/12) = 261.626
    {27.5f, 2, 3, false, "pitch2"_sym, "27.50\nA0"},
    {441.0f, 2, 3, false, "pitch2"_sym, "441.0"},
    {-6.0f, 2, 1, false, "db"_sym, "-6.0dB"},
    {6.0f, 2, 1, true, "db"_sym, "+6.0dB"},
    {1.0f, 2, 3, false, "no such mode"_sym, ""},
};

TEST(NumberFormat, Modes)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::PrintToString(std::string(c.expected)));
        EXPECT_EQ(s(formatNumber(c.value, c.width, c.precision, c.sign, c.mode)), c.expected);
    }
}

TEST(NumberFormat, SemitonesBelowTheLowestNoteStayInsideTheNoteTable)
{
    // 25.9468 Hz is one semitone below A at 27.5 Hz (27.5 * 2^(-1/12) = 25.9565, within the
    // 0.01 tolerance once the semitone count rounds toward zero): G#, octave (-1 - 3) / 12 = 0.
    EXPECT_EQ(s(formatNumber(25.94683f, 2, 3, false, "pitch2"_sym)), "25.95\nG#0");
    // 15 semitones below: F#, octave (-15 - 3) / 12 = -1.
    EXPECT_EQ(s(formatNumber(11.55522f, 2, 3, false, "pitch2"_sym)), "11.56\nF#-1");
    // Values without a pitch at all print as plain numbers (padded to the width 4).
    for (Symbol mode : {"pitch1"_sym, "pitch2"_sym})
    {
        EXPECT_EQ(s(formatNumber(0.0f, 2, 3, false, mode)), "0.000");
        EXPECT_EQ(s(formatNumber(-440.0f, 2, 3, false, mode)), "-440.0");
        EXPECT_EQ(s(formatNumber(std::numeric_limits<float>::infinity(), 2, 3, false, mode)),
                  "inf ");
        EXPECT_EQ(s(formatNumber(std::nanf(""), 2, 3, false, mode)), "nan ");
        EXPECT_LE(formatNumber(1e-40f, 2, 3, false, mode).lengthInBytes(), 15u);
    }
}

TEST(NumberFormat, OutputIsBoundedToFifteenBytes)
{
    const Text big = formatNumber(1e20f, 2, 3, false, "default"_sym);
    EXPECT_EQ(big.lengthInBytes(), 15u);
    EXPECT_EQ(s(big), "100000002004087"); // the float nearest 1e20 is 100000002004087734272
    const int extremes[] = {INT_MIN, -1, 0, 15, 1000, INT_MAX};
    for (Symbol mode : {"default"_sym, "ratio"_sym, "pitch1"_sym, "pitch2"_sym, "db"_sym})
    {
        for (int width : extremes)
        {
            for (int precision : extremes)
            {
                for (float v : {0.1234f, -3.4e38f, 3.4e38f, 440.0f, 1e-30f})
                {
                    const Text t = formatNumber(v, width, precision, true, mode);
                    ASSERT_LE(t.lengthInBytes(), 15u);
                    ASSERT_GT(t.lengthInBytes(), 0u);
                }
            }
        }
    }
}

} // namespace
} // namespace kq
