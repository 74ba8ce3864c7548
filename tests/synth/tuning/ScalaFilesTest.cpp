/*
 * Tests the reading of Scala scale and keyboard-mapping texts and the building of a ScalaTuning
 * from the two. The parser tests feed literal file texts and either check the parsed fields or
 * check that malformed text is refused with a non-empty error. The tuning tests parse a scale and
 * a mapping first, then after ScalaTuning::build check each key's log-scaled frequency and scale
 * position, or check that build refuses. Pitches are compared in cents, with ratios converted by
 * ratioCents.
 */
#include "synth/tuning/ScalaFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "synth/tuning/ScalaTuning.h"

namespace
{

using kq::KeyboardMapping;
using kq::ScalaScale;

// Converts a frequency ratio to cents as 1200 × log2(r), so 2/1 gives 1200 and 3/2 gives about
// 701.955.
double ratioCents(double r)
{
    return 1200.0 * std::log2(r);
}

TEST(ScalaFiles, ReadsCentsRatiosAndIntegersWithTrailingText)
{
    // Lines starting with '!' are skipped, and the description is trimmed of surrounding spaces.
    // The count and each pitch may be followed by text after a space or tab.
    const char* text = "! name.scl\n"
                       "!\n"
                       "  Mixed pitch lines  \n"
                       " 6 ! notes\n"
                       "!\n"
                       "100.0\n"
                       "  -50.5 cents below\n"
                       "3/2 fifth.\n"
                       "5. \n"
                       ".25\n"
                       "3\tthe twelfth\n";
    ScalaScale scale;
    std::string error;
    ASSERT_TRUE(kq::parseScalaScale(text, scale, &error)) << error;
    EXPECT_EQ(scale.description, "Mixed pitch lines");
    ASSERT_EQ(scale.noteCount(), 6);
    EXPECT_DOUBLE_EQ(scale.cents[0], 100.0);
    EXPECT_DOUBLE_EQ(scale.cents[1], -50.5);
    EXPECT_NEAR(scale.cents[2], ratioCents(1.5), 1e-9); // '.' in trailing text: still a ratio
    // A pitch with a '.' is read as cents and one without as a ratio, so "5." is 5 cents while "3"
    // is the ratio 3/1, about 1901.955 cents.
    EXPECT_DOUBLE_EQ(scale.cents[3], 5.0);
    EXPECT_DOUBLE_EQ(scale.cents[4], 0.25);
    EXPECT_NEAR(scale.cents[5], ratioCents(3.0), 1e-9);
}

TEST(ScalaFiles, LineEndsAndByteOrderMarkDoNotMatter)
{
    const std::string lines[] = {"!c", "Desc", "2", "9/8", "1200.0"};
    for (const char* end : {"\n", "\r\n", "\r"})
    {
        // Each variant starts with the byte order mark, which must be skipped before the first
        // comment line is recognised.
        std::string text = "\xEF\xBB\xBF";
        for (const std::string& line : lines)
            text += line + end;
        ScalaScale scale;
        // end[0] is printed as a number because the line-end characters would not show in the
        // message.
        ASSERT_TRUE(kq::parseScalaScale(text, scale)) << "line end " << int(end[0]);
        EXPECT_EQ(scale.description, "Desc");
        ASSERT_EQ(scale.noteCount(), 2);
        EXPECT_NEAR(scale.cents[0], ratioCents(9.0 / 8.0), 1e-9);
        EXPECT_DOUBLE_EQ(scale.cents[1], 1200.0);
    }
}

TEST(ScalaFiles, BlankDescriptionIsAllowed)
{
    ScalaScale scale;
    // The empty second line still counts as the description, so "1" is the count and "2/1" the
    // single pitch of 1200 cents.
    ASSERT_TRUE(kq::parseScalaScale("!\n\n1\n2/1\n", scale));
    EXPECT_EQ(scale.description, "");
    EXPECT_DOUBLE_EQ(scale.cents[0], 1200.0);
}

TEST(ScalaFiles, MalformedScalesAreRefusedWithAReason)
{
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"comments only", "! a\n! b\n"},
        {"no count", "Desc\n"},
        {"count not a number", "Desc\ntwelve\n100.0\n"},
        {"count with fraction", "Desc\n1.5\n100.0\n"},
        {"zero count", "Desc\n0\n"},
        {"negative count", "Desc\n-3\n100.0\n"},
        {"absurd count", "Desc\n999999999\n100.0\n"},
        {"too few pitches", "Desc\n3\n100.0\n200.0\n"},
        {"too many pitches", "Desc\n1\n100.0\n200.0\n"},
        {"word pitch", "Desc\n1\nfifth\n"},
        {"zero denominator", "Desc\n1\n3/0\n"},
        {"zero numerator", "Desc\n1\n0/2\n"},
        {"negative ratio", "Desc\n1\n-3/2\n"},
        {"missing denominator", "Desc\n1\n3/\n"},
        {"huge integer", "Desc\n1\n123456789012345678901234567890\n"},
        {"two points", "Desc\n1\n1.2.3\n"},
        {"lone point", "Desc\n1\n.\n"},
        {"exponent", "Desc\n1\n1.0e400\n"},
        {"glued text", "Desc\n1\n3/2x\n"},
        {"too large", std::string(kq::kMaxScalaTextBytes + 1, ' ')},
    };
    // Each text must fail and leave an explanation in error. The cases cover the count line
    // (missing, not an integer, zero, negative or too large), pitch lines that disagree with the
    // count, and pitches that are words, bad ratios, out-of-range numbers or numbers with text
    // glued on. The last case is text longer than kMaxScalaTextBytes.
    for (const auto& c : cases)
    {
        ScalaScale scale;
        std::string error;
        EXPECT_FALSE(kq::parseScalaScale(c.text, scale, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ScalaFiles, ReadsKeyboardMappingWithUnmappedKeys)
{
    // The lines give the size, the first and last key, the middle key, the reference key and
    // frequency, the formal octave degree, then the entries, where 'x' or 'X' marks an unmapped
    // key. Fewer entries than the size are accepted, and keys holds only those given.
    const char* text = "! map\r\n"
                       "5 ! size\r\n"
                       "10\r\n"
                       "100\r\n"
                       "62\r\n"
                       "69\r\n"
                       "440 Hz\r\n"
                       "3\r\n"
                       "0\r\n"
                       "x\r\n"
                       "X ! also unmapped\r\n"
                       "2\r\n"; // the fifth entry is left out: unmapped
    KeyboardMapping map;
    std::string error;
    ASSERT_TRUE(kq::parseKeyboardMapping(text, map, &error)) << error;
    EXPECT_EQ(map.mapSize, 5);
    EXPECT_EQ(map.firstNote, 10);
    EXPECT_EQ(map.lastNote, 100);
    EXPECT_EQ(map.middleNote, 62);
    EXPECT_EQ(map.referenceNote, 69);
    EXPECT_DOUBLE_EQ(map.referenceFrequency, 440.0);
    EXPECT_EQ(map.octaveDegree, 3);
    const std::vector<int> expected = {0, KeyboardMapping::kUnmapped, KeyboardMapping::kUnmapped,
                                       2};
    EXPECT_EQ(map.keys, expected);
}

TEST(ScalaFiles, MalformedMappingsAreRefused)
{
    // This is a valid seven-line header for a 12-entry mapping, reused by the entry cases below.
    const char* header = "12\n0\n127\n60\n69\n440.0\n12\n";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"header cut short", "12\n0\n127\n60\n"},
        {"no octave degree", "12\n0\n127\n60\n69\n440.0\n"},
        {"negative size", "-1\n0\n127\n60\n69\n440.0\n12\n"},
        {"absurd size", "100000\n0\n127\n60\n69\n440.0\n12\n"},
        {"last before first", "12\n100\n10\n60\n69\n440.0\n12\n"},
        {"middle note beyond the keys", "12\n0\n127\n300\n69\n440.0\n12\n"},
        {"zero frequency", "12\n0\n127\n60\n69\n0.0\n12\n"},
        {"negative frequency", "12\n0\n127\n60\n69\n-440\n12\n"},
        {"word frequency", "12\n0\n127\n60\n69\nA\n12\n"},
        {"entry not a degree", std::string(header) + "0\ny\n"},
        {"negative entry", std::string(header) + "0\n-1\n"},
        {"more entries than the size", "1\n0\n127\n60\n60\n440.0\n1\n0\n1\n"},
        {"too large", std::string(kq::kMaxScalaTextBytes + 1, ' ')},
    };
    for (const auto& c : cases)
    {
        KeyboardMapping map;
        std::string error;
        EXPECT_FALSE(kq::parseKeyboardMapping(c.text, map, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Under the default mapping the 12-tone equal scale puts key 69 at 440 Hz,
// i.e. log-scaled frequency k / 12 for every key.
TEST(ScalaTuning, EqualScaleUnderDefaultMappingIsStandardPitch)
{
    ScalaScale scale;
    ASSERT_TRUE(kq::parseScalaScale("12-tone equal\n12\n100.\n200.\n300.\n400.\n500.\n600.\n"
                                    "700.\n800.\n900.\n1000.\n1100.\n2/1\n",
                                    scale));
    kq::ScalaTuning tuning;
    ASSERT_TRUE(kq::ScalaTuning::build(scale, kq::defaultKeyboardMapping(), tuning));
    for (int k = 0; k < kq::ScalaTuning::kKeys; ++k)
    {
        EXPECT_NEAR(tuning.logScaledFrequency(k), k / 12.0, 1e-12) << k;
        // scalePosition counts degrees from the middle key 60, wrapped into 0 to 11; the second
        // modulo keeps keys below 60 positive, so key 59 gives ((−1 % 12) + 12) % 12 = 11.
        EXPECT_EQ(tuning.scalePosition(k), ((k - 60) % 12 + 12) % 12) << k;
    }
    // Since every key k sits at k / 12, this also pins kLogScaledA440 to 69 / 12 on this scale.
    EXPECT_NEAR(tuning.logScaledFrequency(69), kq::ScalaTuning::kLogScaledA440, 1e-12);
}

// A three-note pattern over a 5-note scale: the formal octave (degree 2) moves
// each repetition of the pattern, not the scale's period.
TEST(ScalaTuning, MapPatternRepeatsByTheFormalOctave)
{
    ScalaScale scale;
    ASSERT_TRUE(kq::parseScalaScale("five\n5\n100.0\n300.0\n500.0\n700.0\n1200.0\n", scale));
    KeyboardMapping map;
    // The mapping has a three-entry pattern over keys 0 to 127, with middle and reference key 60
    // at 440 Hz, its formal octave at degree 2, and entries 0, 4 and 6.
    ASSERT_TRUE(kq::parseKeyboardMapping("3\n0\n127\n60\n60\n440.0\n2\n0\n4\n6\n", map));
    kq::ScalaTuning tuning;
    ASSERT_TRUE(kq::ScalaTuning::build(scale, map, tuning));
    const double at60 = kq::ScalaTuning::kLogScaledA440;
    // key 61: degree 4 (700 cents); key 62: degree 6 = period + degree 1 (1300 cents);
    // key 63: the pattern again, one formal octave (300 cents) up; key 59: degree 6 less 300.
    EXPECT_NEAR(tuning.logScaledFrequency(60), at60, 1e-12);
    EXPECT_NEAR(tuning.logScaledFrequency(61), at60 + 700.0 / 1200, 1e-12);
    EXPECT_NEAR(tuning.logScaledFrequency(62), at60 + 1300.0 / 1200, 1e-12);
    EXPECT_NEAR(tuning.logScaledFrequency(63), at60 + 300.0 / 1200, 1e-12);
    EXPECT_NEAR(tuning.logScaledFrequency(59), at60 + 1000.0 / 1200, 1e-12);
    // Degree 6 wraps into the 5-note scale as position 1, one period up.
    EXPECT_EQ(tuning.scalePosition(62), 1);
}

TEST(ScalaTuning, RefusesMappingsThatCannotBeTuned)
{
    ScalaScale scale;
    ASSERT_TRUE(kq::parseScalaScale("three\n3\n400.0\n700.0\n1200.0\n", scale));
    const struct
    {
        const char* what;
        const char* kbm;
    } cases[] = {
        {"reference key unmapped", "2\n0\n127\n60\n61\n440.0\n0\n0\nx\n"},
        {"reference key beyond the entries", "2\n0\n127\n60\n61\n440.0\n0\n0\n"},
        {"octave degree beyond the scale", "1\n0\n127\n60\n60\n440.0\n4\n0\n"},
    };
    // Each mapping parses on its own but cannot be built against the three-note scale. Reference
    // key 61 lands on 'x' in the first case and past the only entry in the second, and octave
    // degree 4 exceeds the scale's three degrees in the third.
    for (const auto& c : cases)
    {
        KeyboardMapping map;
        ASSERT_TRUE(kq::parseKeyboardMapping(c.kbm, map)) << c.what;
        kq::ScalaTuning tuning;
        std::string error;
        EXPECT_FALSE(kq::ScalaTuning::build(scale, map, tuning, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ScalaTuning, RefusesPitchesThatAreNotFinite)
{
    // A period of 1e306 cents overflows 195 periods above the middle key (key 255).
    ScalaScale scale;
    // The single pitch is 1 followed by 306 zeros; the ".0" makes it cents rather than a ratio.
    ASSERT_TRUE(kq::parseScalaScale("huge\n1\n1" + std::string(306, '0') + ".0\n", scale));
    kq::ScalaTuning tuning;
    // build must refuse here rather than store a frequency that is not finite for the high keys.
    EXPECT_FALSE(kq::ScalaTuning::build(scale, kq::defaultKeyboardMapping(), tuning));
}

} // namespace
