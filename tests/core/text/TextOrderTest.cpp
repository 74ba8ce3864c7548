#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/TextOrder.h"

namespace kq
{
namespace
{

std::string s(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

TEST(TextOrder, ComposeCombiningMarks)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"e\xCC\x81", "\xC3\xA9"},                 // e + U+0301 -> U+00E9
        {"A\xCC\x80", "\xC3\x80"},                 // A + U+0300 -> U+00C0
        {"I\xCC\x87", "\xC4\xB0"},                 // I + U+0307 -> U+0130
        {"y\xCC\x88", "\xC3\xBF"},                 // y + U+0308 -> U+00FF
        {"z\xCC\x8C", "\xC5\xBE"},                 // z + U+030C -> U+017E
        {"t\xCC\xA7", "\xC5\xA3"},                 // t + U+0327 -> U+0163
        {"q\xCC\x81", "q\xCC\x81"},                // q has no acute form: both kept
        {"e\xCC\x81\xCC\x81", "\xC3\xA9\xCC\x81"}, // one mark absorbed per letter
        {"\xC3\xA9\xCC\x81", "\xC3\xA9\xCC\x81"},  // the base must be ASCII
        {"\xCC\x81"
         "e",
         "\xCC\x81"
         "e"},              // a mark before its letter stays
        {"a\xFF", "a\xFF"}, // no 0xCC/0xCD byte: returned unchanged
        {"\xFF"
         "e\xCC\x81",
         "\xEF\xBF\xBD\xC3\xA9"}, // otherwise cleaned first
        {"e\xCC", "e\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(s(composeCombiningMarks(Text(c.in.data(), c.in.size()))), c.out);
    }
}

TEST(TextOrder, CollatePairs)
{
    const struct
    {
        const char* a;
        const char* b;
        bool aLess;
        bool bLess;
    } cases[] = {
        {"apple", "apricot", true, false},
        {"apricot", "Apple", true, false}, // case at the first differing letter decides
        {"ab", "Aa", true, false},         // ...before any later letter
        {"Apple", "banana", true, false},
        {"e", "\xC3\xA9", true, false}, // accents only break a tie
        {"\xC3\xA9t\xC3\xA9", "etf", true, false},
        {"e\xCC\x81", "\xC3\xA9", false, false}, // composed first: equal
        {"app", "apple", true, false},           // a prefix first
        {"same", "same", false, false},
        {"", "", false, false},
        {"", "a", true, false},
        {"\xC3\xB8", "a", true, false}, // U+00F8 is not in the table: a negative byte value
        {"z", "\xC5\x8B", true, false}, // U+014B beyond 0xFF: by code point
        {"a\xFF", "ab", false, false},  // an invalid code point ends with false
        {"\xC3\x85ngstr\xC3\xB6m", "angstrom", false, true}, // A-ring sorts with A, after a
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::string(c.a) + " | " + c.b));
        EXPECT_EQ(collateLess(Text(c.a), Text(c.b)), c.aLess);
        EXPECT_EQ(collateLess(Text(c.b), Text(c.a)), c.bLess);
    }
}

TEST(TextOrder, CollateSortsFileNames)
{
    std::vector<Text> names = {Text("banana"),
                               Text("Eclair"),
                               Text("apricot"),
                               Text("\xC3\xA9"
                                    "clair"),
                               Text("Apple"),
                               Text("eclair"),
                               Text("apple")};
    std::sort(names.begin(), names.end(), collateLess);
    std::vector<std::string> sorted;
    for (const auto& n : names)
        sorted.push_back(s(n));
    EXPECT_EQ(sorted, (std::vector<std::string>{"apple", "apricot", "Apple", "banana", "eclair",
                                                "\xC3\xA9"
                                                "clair",
                                                "Eclair"}));
}

TEST(TextOrder, NaturalOrder)
{
    const struct
    {
        const char* a;
        const char* b;
        bool aLess;
        bool bLess;
    } cases[] = {
        {"item2", "item10", true, false},
        {"item02", "item2", false, false}, // leading zeros do not count
        {"a01", "a1", false, false},
        {"0", "00", false, false},
        {"Item", "item", true, false}, // bytes: 'I' < 'i'
        {"", "a", true, false},
        {"", "", false, false},
        {"a", "a1", true, false},
        {"x9y", "x10a", true, false},
        {"file7a", "file007b", true, false},
        {"n123456789012345678901234567890", "n123456789012345678901234567891", true, false},
        {"osc/index", "osc/index2", true, false},
        {"\xC3\xA9", "z", false, true}, // unsigned bytes: 0xC3 after 'z'
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(naturalTextLess(std::string(c.a), std::string(c.b)), c.aLess);
        EXPECT_EQ(naturalTextLess(std::string(c.b), std::string(c.a)), c.bLess);
        EXPECT_EQ(naturalTextLess(Text(c.a), Text(c.b)), c.aLess);
    }
}

} // namespace
} // namespace kq
