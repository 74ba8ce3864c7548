/*
 * Implements the header's number, code-point, splitting, trimming, file-name and base64 helpers as
 * stateless free functions over kq::Text. The int and Symbol variants go through intToText,
 * trailingDigitBytes and the Text overloads, so each Symbol result is built from a Text result.
 * Code points come from Text's iterator, and replaceCodePoint and splitText check each one with
 * isValidCodePoint. Base64 works on ASCII only, through a lookup table built at compile time from
 * the alphabet.
 */
#include "core/text/TextUtils.h"

#include <climits>
#include <cstring>

namespace kq
{

namespace
{

constexpr char32_t kFrowningFace = 0x2639;

inline bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// Exclusive bound: every value below it has at most 15 digits, so it fits the 16-byte buffer in
// naturalNumberToText.
constexpr uint64_t kNumberTextLimit = 1000000000000000ULL; // 10^15: more than 15 digits

// Text of n widened from an int with its sign: negative values read as huge and give "overflow".
Text intToText(int n)
{
    // Going through int64_t first sign-extends, so -1 becomes 18446744073709551615, which is at
    // least kNumberTextLimit, while 42 stays 42.
    return naturalNumberToText(static_cast<uint64_t>(static_cast<int64_t>(n)));
}

size_t trailingDigitBytes(const Text& text)
{
    const char* p = text.getText();
    size_t n = text.lengthInBytes();
    // Scans bytes backward. An ASCII digit byte never appears inside a multi-byte UTF-8 sequence,
    // so the count is a clean byte cut: for "ab12", n stops at 2 and 2 is returned.
    while (n > 0 && p[n - 1] >= '0' && p[n - 1] <= '9')
        --n;
    return text.lengthInBytes() - n;
}

} // namespace

uint64_t textToNaturalNumber(const Text& text)
{
    // The test counts code points, not digits, so "12" followed by 14 letters also gives
    // UINT64_MAX. At 15 or fewer digits the value stays below 10^15, so the loop cannot overflow.
    if (text.lengthInCodePoints() >= 16) return UINT64_MAX;
    uint64_t value = 0;
    for (char32_t c : text)
    {
        if (!isDigit(c)) break;
        value = value * 10 + (c - U'0');
    }
    return value;
}

Text naturalNumberToText(uint64_t n)
{
    if (n >= kNumberTextLimit) return Text("overflow");
    char buf[16];
    // Digits are written from the end of the buffer backward, least significant first: 305 writes
    // '5', '0', '3', and p ends at the '3'. The do-while makes 0 print as "0".
    char* p = buf + sizeof(buf);
    do
    {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    return Text(p, static_cast<size_t>(buf + sizeof(buf) - p));
}

Text appendNumber(Text text, int n)
{
    return concat(text, intToText(n));
}

Text stripFinalNumber(Text text)
{
    const size_t digits = trailingDigitBytes(text);
    if (digits == 0) return text;
    return Text(text.getText(), text.lengthInBytes() - digits);
}

int getNumber(Text text)
{
    auto it = text.begin();
    const auto end = text.end();
    while (it != end && !isDigit(*it))
        ++it;
    int64_t value = 0;
    for (; it != end && isDigit(*it); ++it)
    {
        value = value * 10 + (*it - U'0');
        // Checking after every digit keeps value at or below 10 * INT_MAX + 9, far inside int64_t,
        // so the clamp is exact: "9999999999" returns INT_MAX.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

Symbol addFinalNumber(Symbol symbol, int n)
{
    return Symbol(concat(symbol.getText(), intToText(n)));
}

Symbol stripFinalNumber(Symbol symbol)
{
    const Text& text = symbol.getText();
    if (trailingDigitBytes(text) == 0) return symbol;
    return Symbol(stripFinalNumber(Text(text)));
}

int getNumber(Symbol symbol)
{
    return getNumber(symbol.getText());
}

Text replaceCodePoint(const Text& text, char32_t from, char32_t to)
{
    // Each code point the iterator yields uses at least one input byte and encodes to at most 4
    // bytes (U+2639 takes 3), so 4 per input byte plus 4 spare bounds the output.
    std::vector<char> out(text.lengthInBytes() * 4 + 4);
    char* o = out.data();
    const char32_t written = isValidCodePoint(to) ? to : kFrowningFace;
    for (char32_t c : text)
    {
        if (c == from)
            o = encodeUTF8(written, o);
        else
            o = encodeUTF8(isValidCodePoint(c) ? c : kFrowningFace, o);
    }
    return Text(out.data(), static_cast<size_t>(o - out.data()));
}

std::vector<Text> splitText(Text text, char32_t separator)
{
    std::vector<Text> pieces;
    auto it = text.begin();
    const auto end = text.end();
    const char* start = it.getPosition();
    for (; it != end; ++it)
    {
        const char32_t c = *it;
        // An invalid code point anywhere throws away the pieces already gathered.
        if (!isValidCodePoint(c)) return {};
        if (c == separator)
        {
            // A leading separator or two adjacent ones give an empty range, which is skipped:
            // "/a//b/" split on '/' gives "a" and "b".
            if (it.getPosition() > start)
                pieces.emplace_back(start, static_cast<size_t>(it.getPosition() - start));
            // sequenceLength moves past every byte of a multi-byte separator.
            start = it.getPosition() + it.sequenceLength();
        }
    }
    // The piece after the last separator, which the loop never emits.
    if (end.getPosition() > start)
        pieces.emplace_back(start, static_cast<size_t>(end.getPosition() - start));
    return pieces;
}

Text joinTexts(const std::vector<Text>& texts)
{
    size_t total = 0;
    for (const Text& t : texts)
        total += t.lengthInBytes();
    std::vector<char> out;
    out.reserve(total);
    for (const Text& t : texts)
        out.insert(out.end(), t.getText(), t.getText() + t.lengthInBytes());
    return Text(out.data(), out.size());
}

bool isNotWhitespace(char32_t c)
{
    switch (c)
    {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return false;
    default:
        return !(c >= 0x2000 && c <= 0x200A);
    }
}

Text trimWhitespace(const Text& text)
{
    const int first = text.findFirstIf(isNotWhitespace);
    if (first < 0) return Text();
    const int last = text.findLastIf(isNotWhitespace);
    // The end argument is one past the last kept code point: for "  ab " first is 2 and last is 3,
    // giving subText(2, 4).
    return text.subText(first, last + 1);
}

Text stripFileExtension(const Text& text)
{
    const int dot = text.findLast(U'.');
    if (dot < 0) return text;
    return text.subText(0, dot);
}

Text getFileExtension(const Text& text)
{
    const int dot = text.findLast(U'.');
    if (dot < 0) return Text();
    return text.subText(dot + 1, static_cast<int>(text.lengthInCodePoints()));
}

Text getLastPathElement(const Text& text)
{
    const int slash = text.findLast(U'/');
    if (slash < 0) return text;
    return text.subText(slash + 1, static_cast<int>(text.lengthInCodePoints()));
}

namespace
{
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Base64Table
{
    int8_t value[256];
    constexpr Base64Table() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    }
};
constexpr Base64Table kBase64Table;
} // namespace

Text base64Encode(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return Text();
    std::vector<char> out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    uint32_t bits = 0;
    int bitCount = 0;
    for (uint8_t b : bytes)
    {
        bits = (bits << 8) | b;
        bitCount += 8;
        // After this loop fewer than 6 bits are pending, so older bits shifted out of the 32-bit
        // accumulator are never still needed.
        while (bitCount >= 6)
        {
            bitCount -= 6;
            out.push_back(kBase64Alphabet[(bits >> bitCount) & 0x3F]);
        }
    }
    // Leftover 2 or 4 bits are zero-filled to a full 6-bit group. One input byte gives 2
    // characters plus "==", and two bytes give 3 characters plus "=".
    if (bitCount > 0) out.push_back(kBase64Alphabet[(bits << (6 - bitCount)) & 0x3F]);
    while (out.size() % 4 != 0)
        out.push_back('=');
    return Text(out.data(), out.size());
}

std::vector<uint8_t> base64Decode(const Text& text)
{
    std::vector<uint8_t> out;
    out.reserve(text.lengthInBytes() * 3 / 4);
    uint32_t bits = 0;
    int bitCount = 0;
    for (char32_t c : text)
    {
        // Rejects non-ASCII before c indexes the 256-entry table.
        if (c >= 0x80) break;
        const int v = kBase64Table.value[c];
        if (v < 0) break;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        bitCount += 6;
        // bitCount is below 8 before each 6-bit group, so each character adds at most one byte:
        // four characters yield three bytes.
        if (bitCount >= 8)
        {
            bitCount -= 8;
            out.push_back(static_cast<uint8_t>((bits >> bitCount) & 0xFF));
        }
    }
    return out;
}

} // namespace kq
