/*
 * Checks Text, a byte string that keeps up to 15 bytes inside the object and longer content in its
 * own heap block, always followed by a NUL. The tests cover move and copy ownership, UTF-8
 * encoding from a code point, and decoding, where a malformed byte becomes one stray value. They
 * also cover cleanUTF8 replacement, conversion to and from code points and bytes, and the concat
 * helpers. heapText places the bytes under test at the end of a heap block, so that
 * AddressSanitizer flags any read past the data.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text/Text.h"

namespace kq
{
namespace
{

// Copies exactly lengthInBytes bytes, so embedded NULs and stray bytes are compared too.
std::string bytesOf(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

// A text whose bytes sit at the very end of a heap block of exactly length + 1 bytes, so that
// AddressSanitizer reports any read past the terminating NUL.
Text heapText(const std::string& bytes)
{
    // Padding goes in front so that the bytes under test stay last, where an overread would cross
    // the end of the block.
    std::string padded = bytes;
    while (padded.size() < Text::kLocalBytes)
        padded.insert(0, 1, 'x');
    return Text(padded.data(), padded.size());
}

TEST(Text, StorageLocalUpTo15BytesAndExactHeapBlockBeyond)
{
    // Fifteen bytes still fit inside the object, and index 15 holds the terminating NUL.
    const Text t15("123456789012345");
    EXPECT_TRUE(t15.isStoredLocally());
    EXPECT_EQ(t15.lengthInBytes(), 15u);
    EXPECT_EQ(t15.getText()[15], 0);

    const Text t16("1234567890123456");
    EXPECT_FALSE(t16.isStoredLocally());
    EXPECT_EQ(t16.lengthInBytes(), 16u);
    EXPECT_STREQ(t16.getText(), "1234567890123456");

    const Text empty;
    EXPECT_EQ(empty.lengthInBytes(), 0u);
    EXPECT_TRUE(empty.isStoredLocally());
    EXPECT_STREQ(empty.getText(), "");
    // Text(nullptr) is expected to equal a default-constructed empty text.
    EXPECT_EQ(Text(nullptr), empty);

    const char withNul[] = {'a', 0, 'b'};
    const Text kept(withNul, 3);
    EXPECT_EQ(kept.lengthInBytes(), 3u);
    // The length counts the embedded NUL, and another NUL still follows the third byte.
    EXPECT_EQ(kept.getText()[3], 0);
    EXPECT_NE(kept, Text("a"));
}

TEST(Text, MoveAndCopy)
{
    for (const char* source : {"123456789012345", "1234567890123456", ""})
    {
        SCOPED_TRACE(source);
        Text a(source);
        // Records the heap pointer before the move, to check that the block is handed over rather
        // than copied.
        const char* heapBlock = a.isStoredLocally() ? nullptr : a.getText();
        Text b(std::move(a));
        EXPECT_STREQ(b.getText(), source);
        // After a move, the source is empty, NUL-terminated and back on local storage.
        EXPECT_EQ(a.lengthInBytes(), 0u);
        EXPECT_STREQ(a.getText(), "");
        EXPECT_TRUE(a.isStoredLocally());
        if (heapBlock)
        {
            EXPECT_EQ(b.getText(), heapBlock) << "a long text hands over its block";
        }

        // The target already owns a heap block, so move assignment must deal with replacing it.
        Text c("previous content of more than 16 bytes");
        c = std::move(b);
        EXPECT_STREQ(c.getText(), source);
        EXPECT_EQ(b.lengthInBytes(), 0u);

        Text d("x");
        d = c;
        EXPECT_EQ(d, c);
        EXPECT_STREQ(c.getText(), source);
        if (!c.isStoredLocally())
        {
            // A copy of a heap-stored text gets its own block instead of sharing the source's
            // pointer.
            EXPECT_NE(d.getText(), c.getText());
        }
        const Text& alias = d;
        // Self-assignment through a reference must leave the content unchanged.
        d = alias;
        EXPECT_EQ(d, c);
    }
}

TEST(Text, FromCodePoint)
{
    const struct
    {
        char32_t cp;
        const char* bytes;
    } cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xE2\x98\xB9"}, // surrogates and values past U+10FFFF become U+2639
        {0xDFFF, "\xE2\x98\xB9"},
        {0x110000, "\xE2\x98\xB9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<uint32_t>(c.cp));
        // For example, 0xE9 encodes as the two bytes C3 A9, and 0x10FFFF is the largest value that
        // still gets four bytes.
        EXPECT_EQ(bytesOf(Text(c.cp)), std::string(c.bytes));
    }
}

TEST(Text, EqualityIsByBytes)
{
    EXPECT_EQ(Text("abc"), Text("abc"));
    EXPECT_NE(Text("abc"), Text("Abc"));
    // e + combining acute and precomposed e-acute look the same but are different bytes.
    EXPECT_NE(Text("e\xCC\x81"), Text("\xC3\xA9"));
    EXPECT_NE(Text("ab"), Text("abc"));
}

TEST(Text, CodePointCountAndIteration)
{
    const struct
    {
        std::string bytes;
        std::vector<char32_t> codePoints;
    } cases[] = {
        {"", {}},
        {"abc", {U'a', U'b', U'c'}},
        {"\xF0\x9F\x8E\xB9", {0x1F3B9}}, // one four-byte sequence
        {"\xFF", {0xFFFFFFFF}},          // a byte that cannot lead: one stray value
        {"\x80"
         "a",
         {0xFFFFFF80, U'a'}},              // stray continuation byte
        {"a\xE2\x82", {U'a', 0xFFFFFFE2}}, // sequence cut by the end: one stray value
        {"\xC0\x80", {0}},                 // overlong forms decode as written
        {"\xED\xA0\x80", {0xD800}},        // so do encoded surrogates
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const Text t(c.bytes.data(), c.bytes.size());
        // Stray values are counted like code points, so "\x80a" counts as 2.
        EXPECT_EQ(t.lengthInCodePoints(), c.codePoints.size());
        EXPECT_EQ(textToCodePoints(t), c.codePoints);
    }
}

TEST(Text, TruncatedSequenceAtTheEndIsNeverReadPast)
{
    // Each lead byte announces more bytes than remain; the text sits at the end of its heap
    // block, so an overrun shows under AddressSanitizer.
    for (const char* tail : {"\xC3", "\xE2", "\xE2\x82", "\xF0", "\xF0\x9F", "\xF0\x9F\x8E"})
    {
        SCOPED_TRACE(testing::PrintToString(std::string(tail)));
        const Text t = heapText(tail);
        size_t steps = 0;
        for (auto it = t.begin(); it != t.end(); ++it)
        {
            (void)*it;
            // Guards against an iterator that never advances, which would otherwise loop forever.
            ASSERT_LT(++steps, 64u);
        }
        // For example, with the tail "\xE2\x82", the kLocalBytes-2 padding bytes are one step
        // each, and the cut sequence is one more step, for kLocalBytes-1 in all.
        EXPECT_EQ(steps, Text::kLocalBytes - std::strlen(tail) + 1);
        // The stray value is the lead byte with all higher bits set, as with 0xFFFFFF80 above.
        EXPECT_EQ(textToCodePoints(t).back(), 0xFFFFFF00u | static_cast<unsigned char>(tail[0]));
        const Text cleaned = cleanUTF8(t);
        // Each byte of the cut tail becomes a three-byte replacement, so two tail bytes add 6 to
        // the padding length.
        EXPECT_EQ(cleaned.lengthInBytes(),
                  Text::kLocalBytes - std::strlen(tail) + 3 * std::strlen(tail));
    }
}

TEST(Text, CleanUTF8)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"A\xFF"
         "B",
         "A\xEF\xBF\xBD"
         "B"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // encoded surrogate
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // cut by the end
        {"\xC0\x80", "\xC0\x80"},                                 // overlong: kept
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // > U+10FFFF
        {"\xE2"
         "A"
         "\x82",
         "\xEF\xBF\xBD"
         "A"
         "\xEF\xBF\xBD"},                                         // broken by an ASCII byte
        {"\xC3\xA9\xF0\x9F\x8E\xB9", "\xC3\xA9\xF0\x9F\x8E\xB9"}, // well formed: unchanged
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(bytesOf(cleanUTF8(Text(c.in.data(), c.in.size()))), c.out);
        // Mirrors heapText, which prepends 'x' only while the input is shorter than kLocalBytes.
        const size_t pad = c.in.size() < Text::kLocalBytes ? Text::kLocalBytes - c.in.size() : 0;
        EXPECT_EQ(bytesOf(cleanUTF8(heapText(c.in))), std::string(pad, 'x') + c.out);
    }
}

TEST(Text, CodePointsToTextReplacesInvalidValues)
{
    // Invalid values here become EF BF BD, unlike Text(char32_t), which writes E2 98 B9 for them.
    EXPECT_EQ(bytesOf(codePointsToText({U'A', 0xD800, 0x110000})), "A\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(bytesOf(codePointsToText({})), "");
    // Each pair sits on a boundary between UTF-8 lengths: 0x7F takes one byte, 0x80 to 0x7FF two,
    // 0x800 to 0xFFFF three, and 0x10000 four.
    EXPECT_EQ(bytesOf(codePointsToText({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000})),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80");
}

TEST(Text, BytesRoundTrip)
{
    // A NUL and 0xFF are included to show that bytesToText keeps bytes as they are, with no UTF-8
    // checks.
    const std::vector<uint8_t> bytes = {0x61, 0x00, 0xFF, 0x62};
    const Text t = bytesToText(bytes);
    EXPECT_EQ(t.lengthInBytes(), 4u);
    EXPECT_EQ(textToBytes(t), bytes);
    EXPECT_EQ(bytesToText({}), Text());
    EXPECT_TRUE(textToBytes(Text()).empty());
}

TEST(Text, ConcatSizesOnceAndSkipsEmptyParts)
{
    EXPECT_EQ(concat2(Text("ab"), Text("cd")), Text("abcd"));
    EXPECT_EQ(concat3(Text(""), Text("x"), Text("")), Text("x"));
    const Text longer = concat5(Text("0123"), Text("4567"), Text("89ab"), Text("cdef"), Text("g"));
    EXPECT_EQ(longer, Text("0123456789abcdefg"));
    // Seventeen bytes in total, past the local limit, so the result lives on the heap.
    EXPECT_FALSE(longer.isStoredLocally());
    // Fourteen bytes fit in the local storage.
    EXPECT_TRUE(concat2(Text("0123456"), Text("89abcde")).isStoredLocally());
    EXPECT_EQ(concat8("a", "b", "c", "d", "e", "f", "g", "h"), Text("abcdefgh"));
    const char range[] = {'x', 0, 'y'};
    // The range is counted by its length, not up to its NUL, so 1 + 3 + 1 gives 5 bytes.
    EXPECT_EQ(concat(Text("<"), TextRange{range, 3}, ">").lengthInBytes(), 5u);
}

} // namespace
} // namespace kq
