/*
 * Exercises the kq text helpers through table-driven gtest cases: number conversion to and from
 * text, trailing numbers on names and symbols, code-point search and slicing, code-point
 * replacement, split and join, white-space trimming, file-name pieces and base64. Each check turns
 * its result into a std::string with the helper s, so gtest can compare and print the exact bytes.
 * The tables pin down edge cases such as empty input, invalid bytes, multi-byte code points and
 * values too large for the output.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/text/Symbol.h"
#include "core/text/TextUtils.h"

namespace kq
{
namespace
{

// Copies exactly lengthInBytes bytes from the text's buffer, so the comparison covers the text's
// bytes and nothing after them.
std::string s(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

// Converts the pieces in order, so vector equality in the split tests also checks the order of the
// pieces.
std::vector<std::string> strings(const std::vector<Text>& texts)
{
    std::vector<std::string> out;
    for (const auto& t : texts)
        out.push_back(s(t));
    return out;
}

TEST(TextUtils, NaturalNumbers)
{
    EXPECT_EQ(s(naturalNumberToText(0)), "0");
    EXPECT_EQ(s(naturalNumberToText(42)), "42");
    // The writer accepts at most 15 decimal digits; one more digit, 1000000000000000, already
    // yields the word overflow rather than a cut-down number.
    EXPECT_EQ(s(naturalNumberToText(999999999999999ULL)), "999999999999999");
    EXPECT_EQ(s(naturalNumberToText(1000000000000000ULL)), "overflow");
    EXPECT_EQ(s(naturalNumberToText(UINT64_MAX)), "overflow");

    // The reader takes the leading digit run and stops at the first other code point, so 12ab
    // gives 12 and ab12 gives 0. A text of 16 or more code points gives UINT64_MAX whatever it
    // holds, while 16 bytes forming 8 two-byte code points stays under that limit and gives 0,
    // showing the limit counts code points, not bytes.
    const struct
    {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"", 0},
        {"12ab", 12},
        {"ab12", 0},
        {"999999999999999", 999999999999999ULL}, // 15 digits
        {"1234567890123456", UINT64_MAX},        // 16 code points, digits or not
        {"abcdefghijklmnop", UINT64_MAX},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 0}, // 8 code points
    };
    for (const auto& c : cases)
    {
        // SCOPED_TRACE labels any failure with the input text, so the failing row can be found.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textToNaturalNumber(Text(c.text)), c.value);
    }
}

TEST(TextUtils, NumbersAtTheEndOfNames)
{
    // A negative argument such as -1 appends the word overflow instead of digits.
    EXPECT_EQ(s(appendNumber(Text("patcher"), 9)), "patcher9");
    EXPECT_EQ(s(appendNumber(Text("env"), -1)), "envoverflow");
    // Only the trailing digit run is removed; an all-digit name becomes empty and a name without
    // trailing digits comes back unchanged.
    EXPECT_EQ(s(stripFinalNumber(Text("osc12"))), "osc");
    EXPECT_EQ(s(stripFinalNumber(Text("123"))), "");
    EXPECT_EQ(s(stripFinalNumber(Text("osc"))), "osc");
    EXPECT_EQ(s(stripFinalNumber(Text(""))), "");

    // getNumber reads the first digit run anywhere in the text, not the last one, so x12y3 gives
    // 12; a text without digits, including the empty text, gives 0.
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        {"x12y3", 12},
        {"abc", 0},
        {"", 0},
        {"7", 7},
        {"1\xC4\xB1"
         "2",
         1},                                // U+0131 ends the digit run
        {"n99999999999999999999", INT_MAX}, // too large for an int
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(getNumber(Text(c.text)), c.value);
    }
}

TEST(TextUtils, NumbersOnSymbols)
{
    const Symbol env("env");
    // The symbol overloads mirror the text ones: the symbol built by addFinalNumber compares equal
    // to a symbol made directly from the joined text.
    EXPECT_EQ(addFinalNumber(env, 2), Symbol("env2"));
    EXPECT_EQ(addFinalNumber(env, 2).getText(), Text("env2"));
    EXPECT_EQ(stripFinalNumber(Symbol("env12")), env);
    // A symbol with no trailing digits, and the empty symbol, come back as equal symbols.
    EXPECT_EQ(stripFinalNumber(env), env);
    EXPECT_EQ(stripFinalNumber(Symbol("")), Symbol(""));
    EXPECT_EQ(getNumber(Symbol("lfo3")), 3);
    // An unregistered symbol reads "?".
    EXPECT_EQ(addFinalNumber("text-utils unregistered"_sym, 1).getText(), Text("?1"));
}

TEST(TextUtils, SearchAndSubText)
{
    const Text t("a.b.c");
    // Positions count code points from the start, and -1 means no match, also for the default
    // empty text.
    EXPECT_EQ(t.findLast(U'.'), 3);
    EXPECT_EQ(t.findLast(U'x'), -1);
    EXPECT_EQ(Text().findLast(U'.'), -1);
    // Scans end at the first invalid code point.
    EXPECT_EQ(Text("a.\xFF.b").findLast(U'.'), 1);
    // The scan stops at the invalid byte, so the c after it is never tested and the result is -1.
    EXPECT_EQ(Text("ab\xFF"
                   "c")
                  .findFirstIf([](char32_t c) { return c == U'c'; }),
              -1);
    // The result 1 shows that a leading two-byte sequence counts as a single position.
    EXPECT_EQ(Text("\xC3\xA9"
                   "xy")
                  .findFirstIf([](char32_t c) { return c == U'x'; }),
              1);
    // findLastIf returns the last match, at 2, not the first one at 0.
    EXPECT_EQ(Text("xyx").findLastIf([](char32_t c) { return c == U'x'; }), 2);
    // The test expects an empty std::function to throw std::bad_function_call rather than return
    // -1.
    EXPECT_THROW(t.findFirstIf(std::function<bool(char32_t)>()), std::bad_function_call);

    const Text accents("\xC3\xA9t\xC3\xA9"); // 3 code points, 5 bytes
    // subText takes a half-open code-point range [start, end): 1 to 3 covers the t and the final
    // two-byte code point, three bytes in all.
    EXPECT_EQ(s(accents.subText(1, 3)), "t\xC3\xA9");
    EXPECT_EQ(s(accents.subText(0, 1)), "\xC3\xA9");
    // A range that is empty, or whose end comes before its start, gives the empty text.
    EXPECT_EQ(s(accents.subText(2, 2)), "");
    EXPECT_EQ(s(accents.subText(2, 1)), "");
    EXPECT_EQ(s(Text().subText(0, 1)), "");
    // An invalid byte inside the requested range makes the whole result empty, while the range 2
    // to 3 lies after it and returns b.
    EXPECT_EQ(s(Text("a\xFF"
                     "b")
                    .subText(0, 3)),
              "");
    EXPECT_EQ(s(Text("a\xFF"
                     "b")
                    .subText(2, 3)),
              "b"); // the stray byte lies outside
    // An end past the text gives the empty text, without reading past it.
    EXPECT_EQ(s(accents.subText(1, 99)), "");
}

TEST(TextUtils, ReplaceCodePoint)
{
    EXPECT_EQ(s(replaceCodePoint(Text("env1/attack"), U'/', U'-')), "env1-attack");
    // A stray byte in the input is written out as one fixed three-byte sequence rather than
    // copied, and the valid code points around it are still replaced.
    EXPECT_EQ(s(replaceCodePoint(Text("a\xFF"
                                      "b"),
                                 U'a', U'c')),
              "c\xE2\x98\xB9"
              "b");
    // 0xD800 is a surrogate value, not a valid code point, so it is written as that same
    // three-byte sequence.
    EXPECT_EQ(s(replaceCodePoint(Text("a/b"), U'/', 0xD800)), "a\xE2\x98\xB9"
                                                              "b");
    // Matching uses the decoded code point: the two-byte sequence whose value is 0xE9 becomes one
    // ASCII byte, so the result is one byte shorter.
    EXPECT_EQ(s(replaceCodePoint(Text("\xC3\xA9"), 0xE9, U'e')), "e");
}

TEST(TextUtils, SplitAndJoin)
{
    // Empty pieces are dropped, so leading, doubled and trailing separators add nothing, and a
    // text made only of separators gives an empty list. Any invalid byte, including a multi-byte
    // sequence cut short at the end, makes the whole result empty instead of splitting around it.
    const struct
    {
        const char* text;
        char32_t separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b,", U',', {"a", "b"}},
        {",a", U',', {"a"}},
        {"", U',', {}},
        {",,,", U',', {}},
        {"env1/attack", U'/', {"env1", "attack"}},
        {"x\ny\n", U'\n', {"x", "y"}},
        {"\xC3\xA9.\xC3\xA8", U'.', {"\xC3\xA9", "\xC3\xA8"}},
        {"\xC3\xA9\xC3\xA8", 0xE8, {"\xC3\xA9"}}, // a non-ASCII separator
        {"a,\xFF,b", U',', {}},                   // invalid anywhere: nothing
        {"a,b\xE2", U',', {}},                    // cut sequence at the end: invalid
    };
    for (const auto& c : cases)
    {
        // PrintToString escapes the raw bytes, so a failing row with invalid bytes prints
        // readably.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(strings(splitText(Text(c.text), c.separator)), c.pieces);
    }
    // joinTexts concatenates in order with no separator; an empty piece adds nothing and an empty
    // list gives the empty text.
    EXPECT_EQ(s(joinTexts({Text("a"), Text(""), Text("bc")})), "abc");
    EXPECT_EQ(s(joinTexts({})), "");
}

TEST(TextUtils, TrimWhitespace)
{
    // Trimming removes white space at both ends, covering ASCII control spaces as well as wider
    // code points, but not code points outside the white-space class. An invalid byte ends the
    // scan: before any other code point the result is empty, and otherwise the result ends at the
    // last non-space before it, so x survives and y is dropped.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\xE3\x80\x80"
         "x\xC2\xA0",
         "x"},                              // U+3000 and U+00A0
        {"\t\n\r\v\f x \xE2\x80\x8A", "x"}, // U+200A
        {"   ", ""},
        {"", ""},
        {"\xE2\x80\x8B"
         "x",
         "\xE2\x80\x8B"
         "x"},           // U+200B is not white space
        {" \xFF x", ""}, // invalid before the first other code point
        {" x \xFF y ", "x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(s(trimWhitespace(Text(c.in))), c.out);
    }
}

TEST(TextUtils, FileNamePieces)
{
    // The extension is what follows the last dot, and stripping removes that dot with it, so a
    // leading dot leaves an empty stem and a trailing dot gives an empty extension. The last path
    // element is everything after the final slash, which is empty for a name ending in a slash.
    const struct
    {
        const char* name;
        const char* stripped;
        const char* extension;
        const char* last;
    } cases[] = {
        {"a/b.c.kqpreset", "a/b.c", "kqpreset", "b.c.kqpreset"},
        {"noext", "noext", "", "noext"},
        {".hidden", "", "hidden", ".hidden"},
        {"trailing.", "trailing", "", "trailing."},
        {"dir/", "dir/", "", ""},
        {"", "", "", ""},
        {"\xC3\xA9t\xC3\xA9.scl", "\xC3\xA9t\xC3\xA9", "scl", "\xC3\xA9t\xC3\xA9.scl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s(stripFileExtension(Text(c.name))), c.stripped);
        EXPECT_EQ(s(getFileExtension(Text(c.name))), c.extension);
        EXPECT_EQ(s(getLastPathElement(Text(c.name))), c.last);
    }
}

TEST(TextUtils, Base64)
{
    // The rows cover every padding case: one byte encodes to two characters plus ==, two bytes to
    // three plus =, three bytes to four with no padding.
    const struct
    {
        std::string bytes;
        const char* encoded;
    } cases[] = {
        {"", ""},        {"M", "TQ=="},          {"Ma", "TWE="},
        {"Man", "TWFu"}, {"foobar", "Zm9vYmFy"}, {std::string("\x00\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.encoded);
        // The bytes are taken from the std::string built with an explicit length, so the zero byte
        // in the last row is kept; each row is checked in both directions.
        const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(s(base64Encode(bytes)), c.encoded);
        EXPECT_EQ(base64Decode(Text(c.encoded)), bytes);
    }
    const std::vector<uint8_t> man = {'M', 'a', 'n'};
    // Decoding stops at the first character outside the alphabet and returns what it has decoded
    // so far instead of failing.
    EXPECT_EQ(base64Decode(Text("TWFu\nTWFu")), man);           // stops at a line feed
    EXPECT_EQ(base64Decode(Text("TWFu\xC3\xA9TWFu")), man);     // and at a non-ASCII code point
    EXPECT_EQ(base64Decode(Text("TWFu\xFF")), man);             // and at a stray byte
    // One character carries only six bits, less than a byte, so nothing is returned.
    EXPECT_EQ(base64Decode(Text("T")), std::vector<uint8_t>()); // leftover bits are dropped
}

} // namespace
} // namespace kq
